#include "Function/Function_Layer.h"

void InitLayerFunctions() {}
