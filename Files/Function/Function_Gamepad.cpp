#include "Function/Function_Gamepad.h"

void InitGamepadFunctions() {}
