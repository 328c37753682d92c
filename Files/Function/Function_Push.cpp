#include "Function/Function_Push.h"

void InitPushFunctions() {}
