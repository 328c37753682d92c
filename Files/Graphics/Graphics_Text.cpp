/*
 * Placeholder text calls that read no argument and keep no state, so null text is accepted.
 */
#include "Graphics/Graphics_Text.h"

void Text_ResetState() {}

int32_t Text_StringWidth(const char*, int32_t, int32_t) { return 0; }

void Text_Draw(const char*, int32_t, int32_t, float, float) {}
