// The miscellaneous group of built-ins: events and alarms, native calls,
// the window handles, the diagnostic built-ins, variables by name, dates
// and the game speed, registered in one fixed order; and the built-ins
// that have nothing to do on this platform (program priority, application
// title, clipboard), which leave their result undefined.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// Adds the group to the built-in table in its fixed order. The 21 native-
// call built-ins are left out in SteamMode.
void InitMiscFunctions();

// window_handle() and window_device(): ptr values of the window system's
// handle of the game's window and of its view's OpenGL context (null
// without a window).
void F_WindowHandle(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_WindowDevice(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
