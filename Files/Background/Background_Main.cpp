#include "Background/Background_Main.h"

void Background_Init() {}

bool Background_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Background_Exists(int32_t) { return false; }

CBackground* Background_Get(int32_t) { return nullptr; }
