#include "Function/Function_Math.h"

void Math_InitFunctions() {}
