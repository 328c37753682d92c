// Instance geometry: the integer bounding box of an instance and the
// instance-against-instance collision test. The point, rectangle, ellipse
// and line tests are CInstance members (Base/Instance.h).
//
// The shape of an instance comes from its shape sprite: the sprite of
// mask_index when that is 0 or more, otherwise the sprite of sprite_index.
// A sprite gives its box (inclusive pixel columns and rows of a frame), its
// origin, its frame count and its collision kind; a skeleton sprite's
// instance takes its box from its skeleton instead.
//
// Every test first compares integer boxes, inclusive on all sides, so
// boxes that share only an edge column or row overlap. Precise tests then
// ask the sprite's masks or the skeleton; sprites whose collision kind is
// precise or rotated rectangle are also compared as rotated quads with a
// separating-axis test.
//
// Rounding: box edges and pixel-test positions are truncated toward zero
// when the collision tree is on and CollisionRoundBBox is off (truncation
// mode), and rounded to the nearest integer, ties to even, otherwise.
// Conversions to integers saturate at the int32 range (a NaN gives the
// lowest value), so no coordinate can make them undefined.
#pragma once

#include <cstdint>

class CInstance;
class CSprite;

// The instance's shape sprite, or null.
CSprite* Instance_GetShapeSprite(const CInstance* instance);

// Recomputes bbox_left to bbox_bottom and precise from the shape sprite
// with the instance's position, scales and angle (a one-pixel box at the
// truncated position without a shape sprite) and clears bboxDirty. With
// updateTree, the collision tree moves the instance's entry from its old
// box to the new one.
void Compute_BoundingBox(CInstance* instance, bool updateTree);

// False when self is other or either is marked. Otherwise the boxes, then,
// for precise or rotated-rectangle sprites, their rotated quads, then with
// precise set the sprites' masks or the skeletons.
bool Collision_Instance(CInstance* self, CInstance* other, bool precise);
