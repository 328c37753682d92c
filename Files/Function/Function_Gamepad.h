// The gamepad built-ins (gamepad_*): game code reaches the pads by index,
// 0 to gamepad_get_device_count() - 1, with its button and axis codes
// translated by the back end in use.
#pragma once

#include "Code/Code_Function.h"

// Adds the group's built-ins to the built-in table, loads the controller
// mappings, then starts the gamepad back end.
void InitGamepadFunctions();

// Whether the function is the runner's own gamepad_is_supported,
// gamepad_axis_value, gamepad_button_check or gamepad_button_check_released:
// the queries a game asks over and over, which read the pads and change no
// game variable.
bool Gamepad_IsOwnQuery(TBuiltinFunction function);
