#include "Function/Function_Graphic.h"

void InitGraphicFunctions() {}
