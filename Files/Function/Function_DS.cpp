#include "Function/Function_DS.h"

void DS_InitFunctions() {}
