#include "Function/Function_Sound.h"

void Sound_InitFunctions() {}
