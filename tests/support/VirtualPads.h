// Virtual game controllers for the input tests: joysticks the media library
// simulates (SDL_JoystickAttachVirtualEx), seen by the engine's gamepad
// back end at its next poll like any attached device.
//
// The first attach starts the library's controller support and lets
// joystick input through without keyboard focus (the tests' offscreen
// windows never have it); the destructor detaches every pad and puts both
// back. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A virtual pad's layout. The controller layouts number buttons and axes
// as the media library's standard controller does (SDL_CONTROLLER_BUTTON_*,
// SDL_CONTROLLER_AXIS_*).
enum class EHarnessPad : uint8_t {
    // Every button, both sticks and both triggers.
    kExtended,
    // The buttons only.
    kNoAxes,
    // A plain joystick of 4 buttons and 2 axes that the library does not
    // take as a controller until a mapping names its GUID.
    kJoystick,
};

class CVirtualPads {
public:
    CVirtualPads() = default;
    ~CVirtualPads();
    CVirtualPads(const CVirtualPads&) = delete;
    CVirtualPads& operator=(const CVirtualPads&) = delete;

    // The pad's handle: 0, 1, ... in attach order, never reused; -1 (and a
    // test failure) when the library refuses it.
    int32_t Attach(EHarnessPad layout = EHarnessPad::kExtended);
    void Detach(int32_t pad);
    // Axis values from -32768 to 32767; a trigger spans the whole range
    // and rests at -32768, where Attach puts it.
    void SetButton(int32_t pad, int32_t button, bool down);
    void SetAxis(int32_t pad, int32_t axis, int16_t value);
    // The GUID as mapping lines write it (32 lower-case hex digits).
    std::string GUID(int32_t pad) const;

private:
    struct SPad;
    SPad* Find(int32_t pad) const;

    std::vector<SPad*> m_pads;
    bool m_started = false;
    std::string m_backgroundHint;
};
