// Drawing one frame of a sprite: the plain and transformed draws of every
// instance's default drawing. The stretched, partial, four-colour,
// four-point, tiled and vector draws are CSprite members
// (Sprite/Sprite_Class.h) defined with these in Sprite_Draw.cpp.
//
// Bitmap frames go to the textured-quad writers (page-entry writers when
// the sprite has page entries, whole-texture writers with the frame's
// texture id otherwise), vector frames to CSprite::DrawVector, skeleton
// sprites to CSkeletonSprite::Draw. A writer that refuses the frame's
// image leaves "Error attempting to draw sprite <name>" on the error
// console and nothing drawn.
//
// Main thread only.
#pragma once

#include <cstdint>

class CSprite;

// Radians per degree, as angles reach the quad writers.
constexpr float kSpriteDegreesToRadians = 0.017453292f;

// The frame placed by the sprite's origin at (x, y), scaled and turned by
// `angle` degrees; skipped when it lies outside the visible rectangle.
void SpriteDraw(CSprite* sprite, int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale,
                float angle, float alpha);
// The frame placed by the sprite's origin at (x, y), white, in the current
// draw alpha; skipped when it lies outside the visible rectangle.
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);
