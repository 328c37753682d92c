/*
 * Simulates game controllers through SDL's virtual joysticks and lets tests attach, drive and
 * detach them by handle. Attach starts the subsystem once, builds a device description, opens the
 * device and stores an SPad whose position in m_pads is the handle. Later calls go through Find,
 * which turns a handle into an open pad or fails the test. SDL refusals also surface as gtest
 * expectations, so callers need not check each call.
 */
#include "support/VirtualPads.h"

#include <gtest/gtest.h>

#include <SDL.h>

struct CVirtualPads::SPad {
    SDL_Joystick* joystick = nullptr;  // null once detached
    SDL_JoystickID id = -1;
};

namespace {

// Leaves desc.name unset and hands the text back through `name`, since the description holds only
// a pointer and the caller's string must outlive the attach call.
SDL_VirtualJoystickDesc Description(EHarnessPad layout, int32_t handle, std::string* name)
{
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.naxes = layout == EHarnessPad::kNoAxes ? 0 : SDL_CONTROLLER_AXIS_MAX;
    *name = "harness pad " + std::to_string(handle);
    if (layout == EHarnessPad::kJoystick) {
        // The library takes a virtual joystick as a controller only when its
        // type says so. The name goes into the GUID, so each one is new.
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.nbuttons = 4;
        desc.naxes = 2;
        desc.vendor_id = 0x1209;
        desc.product_id = 0x7001;
        *name = "harness joystick " + std::to_string(handle);
    }
    return desc;
}

// The device index of a joystick instance now; -1 when it is gone.
int32_t DeviceOf(SDL_JoystickID id)
{
    // Device indices shift as devices come and go, so the index is searched for afresh from the
    // stable instance id.
    for (int32_t i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
    return -1;
}

} // namespace

CVirtualPads::~CVirtualPads()
{
    for (int32_t i = 0; i < int32_t(m_pads.size()); ++i) {
        // Pads the test already detached are skipped, because Find would report them as a failure.
        if (m_pads[size_t(i)]->joystick != nullptr) Detach(i);
        delete m_pads[size_t(i)];
    }
    if (!m_started) return;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, m_backgroundHint.c_str());
}

int32_t CVirtualPads::Attach(EHarnessPad layout)
{
    if (!m_started) {
        // Without keyboard focus the library drops joystick input unless
        // told otherwise; the hint is read when joysticks start.
        const char* hint = SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        m_backgroundHint = hint != nullptr ? hint : "";
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        m_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        EXPECT_TRUE(m_started) << SDL_GetError();
        if (!m_started) return -1;
    }
    const int32_t handle = int32_t(m_pads.size());
    std::string name;
    SDL_VirtualJoystickDesc desc = Description(layout, handle, &name);
    desc.name = name.c_str();
    const int32_t device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    if (device < 0) return -1;
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    EXPECT_NE(joystick, nullptr) << SDL_GetError();
    // The device exists by now, so it is removed again; no handle is used up.
    if (joystick == nullptr) {
        SDL_JoystickDetachVirtual(device);
        return -1;
    }
    // Axis value 0 is the middle of a trigger's range, about half pulled. The other layouts have
    // no trigger axes: none at all, or only axes 0 and 1.
    if (layout == EHarnessPad::kExtended)
        for (int32_t trigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
            SDL_JoystickSetVirtualAxis(joystick, trigger, SDL_JOYSTICK_AXIS_MIN);
    // Entries stay in the list after Detach, which keeps later handles valid: with pad 0 detached,
    // the next Attach after pad 1 returns 2.
    m_pads.push_back(new SPad{joystick, SDL_JoystickInstanceID(joystick)});
    return handle;
}

void CVirtualPads::Detach(int32_t pad)
{
    SPad* found = Find(pad);
    if (found == nullptr) return;
    SDL_JoystickClose(found->joystick);
    // Null marks the handle as detached for Find and the destructor; the id remains for the lookup
    // below.
    found->joystick = nullptr;
    const int32_t device = DeviceOf(found->id);
    if (device >= 0) {
        EXPECT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    }
}

void CVirtualPads::SetButton(int32_t pad, int32_t button, bool down)
{
    if (SPad* found = Find(pad)) {
        EXPECT_EQ(SDL_JoystickSetVirtualButton(found->joystick, button, down ? 1 : 0), 0) << SDL_GetError();
    }
}

void CVirtualPads::SetAxis(int32_t pad, int32_t axis, int16_t value)
{
    if (SPad* found = Find(pad)) {
        EXPECT_EQ(SDL_JoystickSetVirtualAxis(found->joystick, axis, value), 0) << SDL_GetError();
    }
}

std::string CVirtualPads::GUID(int32_t pad) const
{
    SPad* found = Find(pad);
    if (found == nullptr) return "";
    // 32 hex digits and the terminating zero.
    char text[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(found->joystick), text, sizeof text);
    return text;
}

CVirtualPads::SPad* CVirtualPads::Find(int32_t pad) const
{
    if (pad < 0 || pad >= int32_t(m_pads.size()) || m_pads[size_t(pad)]->joystick == nullptr) {
        ADD_FAILURE() << "no attached pad " << pad;
        return nullptr;
    }
    return m_pads[size_t(pad)];
}
