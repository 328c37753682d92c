#include "Function/Function_Action.h"

void InitActionFunctions() {}
