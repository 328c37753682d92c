#include "Background/Background_Main.h"

void Background_Init() {}

bool Background_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
