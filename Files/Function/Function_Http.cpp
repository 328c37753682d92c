#include "Function/Function_Http.h"

void HTTP_InitFunctions() {}
