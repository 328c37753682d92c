#include "Function/Function_VertexBuffer.h"

void InitVertexBufferFunctions() {}

void VertexBuffer_SelectWriters(bool) {}

VertexBuffer* VertexBuffer_Get(int32_t)
{
    return nullptr;
}
