#include "Function/Function_Buffer.h"

void Buffer_InitFunctions() {}
