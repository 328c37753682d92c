// The sprite and background drawing built-ins, and the direct forms that
// compiled game code calls without the built-in table.
//
// The direct forms check the sprite as the built-ins do: a sprite index
// that names no sprite is reported ("Trying to draw non-existing
// sprite.") and draws nothing, and Fast_DrawSpritePart refuses vector and
// skeleton sprites. Their negative subimage takes the instance's image
// index truncated toward zero, where the built-ins round it down.
//
// Main thread only, while drawing.
#pragma once

#include <cstdint>

class CInstance;

void Fast_DrawSelf(CInstance* instance);
void Fast_DrawSprite(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y);
void Fast_DrawSpriteExt(CInstance* instance, int32_t sprite, int32_t subimage, float x, float y, float xscale,
                        float yscale, float angle, uint32_t colour, float alpha);
void Fast_DrawSpritePart(CInstance* instance, int32_t sprite, int32_t subimage, float left, float top, float width,
                         float height, float x, float y);

// The frame a built-in's subimage names: a negative one is the instance's
// image index rounded down (frame 0 without an instance); any other is
// passed on for the sprite to wrap.
int32_t SpriteDraw_Subimage(const CInstance* instance, int32_t subimage);

// The report of a built-in given a sprite kind it cannot use:
// "<builtin>: not supported for vector sprites" for a vector sprite,
// "... for skeleton based sprites" for a skeleton sprite (not fatal).
void SpriteDraw_ReportUnsupported(const char* builtin, int32_t kind);
