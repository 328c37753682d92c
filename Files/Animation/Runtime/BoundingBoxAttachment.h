// A polygon in bone space used for bounds and collisions.
#pragma once

#include "Animation/Runtime/VertexAttachment.h"

struct BoundingBoxAttachment : VertexAttachment {};

BoundingBoxAttachment* BoundingBoxAttachment_Create(const char* name);
void BoundingBoxAttachment_ComputeWorldVertices(BoundingBoxAttachment* self, Slot* slot, float* out);
