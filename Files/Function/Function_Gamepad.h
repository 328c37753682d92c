// The gamepad built-ins (gamepad_*): game code reaches the pads by index,
// 0 to gamepad_get_device_count() - 1, with its button and axis codes
// translated by the back end in use.
#pragma once

// Adds the group's built-ins to the built-in table, loads the controller
// mappings, then starts the gamepad back end.
void InitGamepadFunctions();
