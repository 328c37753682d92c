// Game controllers through the media library's game-controller and joystick
// API: the device side of the system gamepad back end.
//
// Four slots follow the library's device order: slot i is joystick device
// i, so a device that leaves moves the ones behind it down a slot. A
// device the library can open as a game controller is opened on the first
// poll that sees it; a joystick it cannot is reported present but
// unrecognised, with its GUID, until a mapping for that GUID makes it a
// controller. The poll fills plain records; the input module turns them
// into pad updates. Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kHostGamepadSlots = 4;
constexpr int32_t kHostGamepadGUIDBytes = 16;

// The button layout every record uses (index: value, 0 or 1 since the
// library's buttons are digital):
//   0-3 A, B, X, Y; 4, 5 left and right shoulder; 6 pause; 7-10 pad up,
//   down, left, right; 11-14 A, B, X, Y pressed; 15, 16 shoulders pressed;
//   17-20 pad up, down, left, right pressed; 21, 22 left and right trigger
//   (analogue, extended controllers only).
// Pause is 1 only in the poll that sees start go down.
constexpr int32_t kHostGamepadButtons = 23;
// A standard controller has no triggers: the first 21 buttons.
constexpr int32_t kHostGamepadStandardButtons = 21;
constexpr int32_t kHostGamepadPauseButton = 6;
// Axes of an extended controller: left x, left y, right x, right y, each
// in [-1, 1] with y as the library gives it (up negative).
constexpr int32_t kHostGamepadAxes = 4;

enum EHostGamepadKind : int32_t {
    // No controller, or a joystick that is not one.
    kHostGamepadUnrecognised = 0,
    kHostGamepadStandard = 1,
    // Both sticks and both triggers.
    kHostGamepadExtended = 2,
};

struct SHostGamepadSlot {
    bool present = false;
    int32_t kind = kHostGamepadUnrecognised;
    float buttons[kHostGamepadButtons] = {};
    float axes[kHostGamepadAxes] = {};
    uint8_t guid[kHostGamepadGUIDBytes] = {};
};

// The mapping line the caller knows for a joystick GUID, empty when none.
typedef std::string (*THostGamepadMappingLookup)(const uint8_t guid[kHostGamepadGUIDBytes]);

// Starts the library's controller support (balanced by HostGamepad_Stop);
// false, with a line on the debug console, when it cannot start.
bool HostGamepad_Start();
// Closes every opened controller and stops the support started here.
void HostGamepad_Stop();
// Closes every opened controller, the support staying started: the next
// poll opens the controllers present afresh.
void HostGamepad_CloseControllers();
// Reads every slot. A present joystick that is not a controller is looked
// up by GUID (lookup may be null); a line found is given to the library,
// and the joystick is opened as a controller when the library accepts it.
// Before a start every slot reads absent.
void HostGamepad_Poll(SHostGamepadSlot slots[kHostGamepadSlots], THostGamepadMappingLookup lookup);
