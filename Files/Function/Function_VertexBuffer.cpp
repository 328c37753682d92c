#include "Function/Function_VertexBuffer.h"

void InitVertexBufferFunctions() {}

void VertexBuffer_SelectWriters(bool) {}
