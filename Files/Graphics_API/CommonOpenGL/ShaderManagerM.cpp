#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"

bool Shader_LoadChunk(const uint8_t*, uint32_t, const uint8_t*) { return true; }
