#include "Function/Function_Camera.h"

void InitCameraFunctions() {}
