#include "Graphics/BuiltinImage.h"

void BuiltinImage_Init() {}
