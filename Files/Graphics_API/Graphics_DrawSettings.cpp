#include "Graphics_API/Graphics_DrawSettings.h"

namespace {

uint32_t s_drawColour = 0xFF000000u;
bool s_interpolate = false;

} // namespace

void Graphics_SetDrawColour(uint32_t colour) { s_drawColour = (colour & 0xFFFFFFu) | (s_drawColour & 0xFF000000u); }

uint32_t Graphics_GetDrawColour() { return s_drawColour; }

void Graphics_SetTextureInterpolation(bool on) { s_interpolate = on; }

bool Graphics_GetTextureInterpolation() { return s_interpolate; }
