#include "Function/Function_Misc.h"

void InitMiscFunctions() {}
