// A chain of cubic bezier curves in bone space that path constraints follow.
#pragma once

#include <cstdint>

#include "Animation/Runtime/VertexAttachment.h"

struct PathAttachment : VertexAttachment {
    int32_t lengthsLength;
    float* lengths;  // per curve, the path's length up to that curve's end
    int32_t closed;
    int32_t constantSpeed;
};

PathAttachment* PathAttachment_Create(const char* name);
void PathAttachment_ComputeWorldVertices(PathAttachment* self, Slot* slot, float* out);
void PathAttachment_ComputeWorldVerticesRange(PathAttachment* self, Slot* slot, int32_t start, int32_t count,
                                              float* out, int32_t offset);
