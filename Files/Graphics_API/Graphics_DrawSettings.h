// Drawing settings: draw colour and alpha, texture interpolation.
//
// So far only what the game start sets; the other settings and the 2D
// primitives come with the rendering back end.
#pragma once

#include <cstdint>

// The draw colour word: red in bits 0-7, green 8-15, blue 16-23, alpha
// 24-31. Setting the colour keeps the alpha byte.
void Graphics_SetDrawColour(uint32_t colour);
uint32_t Graphics_GetDrawColour();
// Linear (on) or point (off) filtering for all texture stages.
void Graphics_SetTextureInterpolation(bool on);
bool Graphics_GetTextureInterpolation();
