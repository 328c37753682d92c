// The draw-state, colour and primitive built-ins, registered as a group by
// Graphic_RegisterDrawStateFunctions (Function_GraphicGroups.h), and what
// some of them do for compiled code that calls them directly with the
// arguments already integers.
#pragma once

#include <cstdint>

// draw_set_blend_mode.
void Fast_DrawSetBlendMode(int32_t mode);
// make_colour: red + green x 256 + blue x 65536 in 32-bit integer
// arithmetic, nothing masked.
int32_t Fast_MakeColour(int32_t red, int32_t green, int32_t blue);
// colour_get_red, _green and _blue: the byte by truncating division and
// remainder, so a negative colour gives 0 or below.
int32_t Fast_ColourGetRed(int32_t colour);
int32_t Fast_ColourGetGreen(int32_t colour);
int32_t Fast_ColourGetBlue(int32_t colour);
