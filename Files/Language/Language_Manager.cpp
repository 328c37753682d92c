#include "Language/Language_Manager.h"

bool Language_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
