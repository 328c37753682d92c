// Vector sprites: shape data read from a sprite record of kind 1 and drawn
// by the vector renderer.
//
// So far the record reader hands the vector data over and nothing is kept:
// a vector sprite has its record's size, box and origin and draws nothing.
// CSprite::LoadVectorData and CSprite::FreeVectorData are members of
// CSprite (Sprite/Sprite_Class.h).
#pragma once

#include "Sprite/Sprite_Class.h"

// The vector renderer's anti-aliasing: the switch (off at start) and the
// level, the fringe width in screen pixels (1 at start), kept within 0..1.
void Vector_SetAntiAlias(bool enabled);
bool Vector_GetAntiAlias();
void Vector_SetAntiAliasLevel(float level);
float Vector_GetAntiAliasLevel();
// Both back to their start values (tests, game restart).
void Vector_ResetAntiAlias();
