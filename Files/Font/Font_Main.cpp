#include "Font/Font_Main.h"

int32_t Font_TexturePageSize = 1024;

void Font_Init() {}

bool Font_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
