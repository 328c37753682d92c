// Vector sprites: shape data read from a sprite record of kind 1 and drawn
// by the vector renderer.
//
// So far the record reader hands the vector data over and nothing is kept:
// a vector sprite has its record's size, box and origin and draws nothing.
// CSprite::LoadVectorData and CSprite::FreeVectorData are members of
// CSprite (Sprite/Sprite_Class.h).
#pragma once

#include "Sprite/Sprite_Class.h"
