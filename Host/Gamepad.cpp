#include "Host/Gamepad.h"

#include <SDL.h>

#include <cstring>

#include "Platform/Console.h"

namespace {

// A device of the first four positions opened as a controller. The mapping
// of an opened controller does not change, so its kind is read once.
struct SOpenPad {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr;
    int32_t kind = kHostGamepadStandard;
    bool startWasDown = false;
    bool seen = false;
};

bool s_started = false;
SOpenPad s_open[kHostGamepadSlots];

constexpr float kAxisScale = 1.0f / 32767.0f;

// Button index pairs of the layout: the value and its pressed copy.
struct SButtonPair {
    SDL_GameControllerButton button;
    int32_t value;
    int32_t pressed;
};

constexpr SButtonPair kButtonPairs[] = {
    {SDL_CONTROLLER_BUTTON_A, 0, 11},           {SDL_CONTROLLER_BUTTON_B, 1, 12},
    {SDL_CONTROLLER_BUTTON_X, 2, 13},           {SDL_CONTROLLER_BUTTON_Y, 3, 14},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4, 15}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5, 16},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, 7, 17},     {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 8, 18},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 9, 19},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 10, 20},
};

constexpr SDL_GameControllerAxis kExtendedAxes[] = {
    SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,        SDL_CONTROLLER_AXIS_RIGHTX,
    SDL_CONTROLLER_AXIS_RIGHTY,      SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
};

float AxisOf(SDL_GameController* controller, SDL_GameControllerAxis axis)
{
    const float value = float(SDL_GameControllerGetAxis(controller, axis)) * kAxisScale;
    return value < -1.0f ? -1.0f : value;
}

int32_t KindOf(SDL_GameController* controller)
{
    for (SDL_GameControllerAxis axis : kExtendedAxes)
        if (!SDL_GameControllerHasAxis(controller, axis)) return kHostGamepadStandard;
    return kHostGamepadExtended;
}

SOpenPad* FindOpen(SDL_JoystickID id)
{
    for (SOpenPad& pad : s_open)
        if (pad.controller != nullptr && pad.id == id) return &pad;
    return nullptr;
}

SOpenPad* Open(int32_t device, SDL_JoystickID id)
{
    for (SOpenPad& pad : s_open) {
        if (pad.controller != nullptr) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(device);
        if (controller == nullptr) return nullptr;
        pad = SOpenPad{id, controller, KindOf(controller), false, false};
        return &pad;
    }
    return nullptr;
}

void Close(SOpenPad* pad)
{
    SDL_GameControllerClose(pad->controller);
    *pad = SOpenPad{};
}

void Fill(SOpenPad* pad, SHostGamepadSlot* slot)
{
    SDL_GameController* controller = pad->controller;
    slot->kind = pad->kind;
    for (const SButtonPair& pair : kButtonPairs) {
        const float value = SDL_GameControllerGetButton(controller, pair.button) != 0 ? 1.0f : 0.0f;
        slot->buttons[pair.value] = value;
        slot->buttons[pair.pressed] = value;
    }
    const bool startDown = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_START) != 0;
    slot->buttons[kHostGamepadPauseButton] = startDown && !pad->startWasDown ? 1.0f : 0.0f;
    pad->startWasDown = startDown;
    if (pad->kind != kHostGamepadExtended) return;
    slot->buttons[21] = AxisOf(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    slot->buttons[22] = AxisOf(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    for (int32_t axis = 0; axis < kHostGamepadAxes; ++axis)
        slot->axes[axis] = AxisOf(controller, kExtendedAxes[axis]);
}

// The opened controller of a device, opening it first (and setting
// *opened) when the library takes it as one, after the caller's mapping
// for a plain joystick.
SOpenPad* ControllerOf(int32_t device, const SHostGamepadSlot& slot, THostGamepadMappingLookup lookup, bool* opened)
{
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    if (SOpenPad* pad = FindOpen(id)) return pad;
    if (SDL_IsGameController(device) == SDL_FALSE && lookup != nullptr) {
        const std::string line = lookup(slot.guid);
        if (!line.empty() && SDL_GameControllerAddMapping(line.c_str()) < 0)
            DebugConsole->Output("Gamepad: mapping refused by the controller library: %s\n", SDL_GetError());
    }
    if (SDL_IsGameController(device) == SDL_FALSE) return nullptr;
    SOpenPad* pad = Open(device, id);
    *opened = *opened || pad != nullptr;
    return pad;
}

}  // namespace

bool HostGamepad_Start()
{
    if (s_started) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        DebugConsole->Output("Gamepad: controller support did not start: %s\n", SDL_GetError());
        return false;
    }
    s_started = true;
    return true;
}

void HostGamepad_CloseControllers()
{
    for (SOpenPad& pad : s_open)
        if (pad.controller != nullptr) Close(&pad);
}

void HostGamepad_Stop()
{
    if (!s_started) return;
    HostGamepad_CloseControllers();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
}

void HostGamepad_Poll(SHostGamepadSlot slots[kHostGamepadSlots], THostGamepadMappingLookup lookup)
{
    for (int32_t i = 0; i < kHostGamepadSlots; ++i) slots[i] = SHostGamepadSlot{};
    if (!s_started) return;
    SDL_GameControllerUpdate();
    for (SOpenPad& pad : s_open) pad.seen = false;
    SOpenPad* slotPads[kHostGamepadSlots] = {};
    bool opened = false;
    const int32_t devices = SDL_NumJoysticks();
    for (int32_t i = 0; i < kHostGamepadSlots && i < devices; ++i) {
        SHostGamepadSlot& slot = slots[i];
        slot.present = true;
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
        static_assert(sizeof guid.data == kHostGamepadGUIDBytes);
        std::memcpy(slot.guid, guid.data, sizeof slot.guid);
        SOpenPad* pad = ControllerOf(i, slot, lookup, &opened);
        if (pad == nullptr) continue;
        pad->seen = true;
        slotPads[i] = pad;
    }
    // A controller that left, or moved past the fourth position, is closed;
    // coming back it starts afresh (no held start carried over).
    for (SOpenPad& pad : s_open)
        if (pad.controller != nullptr && !pad.seen) Close(&pad);
    // Opening sets a controller's triggers at rest until the device next
    // reports them, so a trigger held since before the open needs one more
    // update to read as held.
    if (opened) SDL_GameControllerUpdate();
    for (int32_t i = 0; i < kHostGamepadSlots; ++i)
        if (slotPads[i] != nullptr) Fill(slotPads[i], &slots[i]);
}
