// The keyboard and mouse built-ins (keyboard_*, mouse_*, io_*) and the
// registration of the interaction module, which also hands over to the
// dialog, high-score and gesture registrations.
//
// The built-ins own no state: they read the frame-side flags the input
// module latched for this frame and always address mouse device 0. Key
// codes 0 (vk_nokey) and 1 (vk_anykey) ask about all 256 codes at once,
// mouse buttons 0 (mb_none) and -1 (mb_any) about buttons 1 to 3. Codes
// and buttons outside those ranges answer 0 and are never an error; only
// an argument of the wrong kind is, reported by the integer getter.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// Registers, in order: the dialog block (with the high-score built-ins
// inside it), the key and mouse queries, then the fourteen joystick
// built-ins for data files of the older format or the four on-screen
// keyboard built-ins for the newer, then the clears and the built-ins that
// do nothing here; last, for the newer format only, the gesture settings.
void InitInteractionFunctions();

// The mouse queries shared with the device-mouse built-ins: result becomes
// the real 1 or 0. Button 1-3 answers its own flag of the device; mb_none
// answers 1 when none of the three has the flag, mb_any 1 when any has it;
// any other button 0.
void IO_MouseCheckButton(ScriptValue* result, int32_t button, int32_t device);
void IO_MouseCheckButtonPressed(ScriptValue* result, int32_t button, int32_t device);
void IO_MouseCheckButtonReleased(ScriptValue* result, int32_t button, int32_t device);

// keyboard_check for compiled game code, which calls it directly.
bool Fast_KeyboardCheck(int32_t key);

// keyboard_check_released for compiled game code: the function the
// built-in's entry is registered with, and its answer for a key code. A
// caller whose entry still holds that function may ask the second instead
// of calling the entry (a tracer may have put another function there).
using TFastBuiltin = void (*)(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                              ScriptValue* arguments);
extern const TFastBuiltin Fast_KeyboardCheckReleasedFunction;
bool Fast_KeyboardCheckReleased(int32_t key);

// How keyboard_key_press and keyboard_key_release reach the game's view,
// which sits above the built-ins: the view installs its fake-key handlers
// when it is made and an empty record when it goes. With none installed
// the two built-ins do nothing, as when there is no view.
struct SInteractionKeyView {
    void (*keyDown)(int32_t key) = nullptr;
    void (*keyUp)(int32_t key) = nullptr;
};
void Interaction_InstallKeyView(const SInteractionKeyView& view);
