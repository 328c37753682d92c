#include "Function/Function_Physics.h"

void InitPhysicsFunctions() {}
