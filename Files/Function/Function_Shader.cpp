#include "Function/Function_Shader.h"

void InitShaderFunctions() {}
