#include "Function/Function_3D.h"

void Init3DFunctions() {}
