#include "Function/Function_VertexFormat.h"

void InitVertexFormatFunctions() {}
