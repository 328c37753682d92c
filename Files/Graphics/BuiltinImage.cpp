#include "Graphics/BuiltinImage.h"

void BuiltinImage_Init() {}

// No image is compiled in yet: the table's count is 0.
const uint8_t* BuiltinImage_GetData(int32_t) { return nullptr; }
int32_t BuiltinImage_GetLength(int32_t) { return 0; }
