// A textured quad placed in its bone's frame, cut from an atlas region that
// may be trimmed or stored rotated.
//
// Corners are numbered in the unrotated frame: 1 (left, low y), 2 (left,
// high y), 3 (right, high y), 4 (right, low y); `offset` and `uvs` hold
// them as x, y and u, v pairs in that order.
#pragma once

#include <cstdint>

#include "Animation/Runtime/Attachment.h"

struct AtlasRegion;
struct Bone;

struct RegionAttachment : Attachment {
    char* path;  // the atlas region name looked up
    float x, y;
    float scaleX, scaleY;
    float rotation;  // degrees
    float width, height;  // skeleton units
    float r, g, b, a;
    AtlasRegion* rendererObject;
    int32_t regionOffsetX, regionOffsetY;  // pixels trimmed at the left and bottom
    int32_t regionWidth, regionHeight;     // trimmed size
    int32_t regionOriginalWidth, regionOriginalHeight;
    float offset[8];  // corners in bone space
    float uvs[8];
};

// Scale 1, white.
RegionAttachment* RegionAttachment_Create(const char* name);
// A rotated region's corners take the texture rectangle turned a quarter.
void RegionAttachment_SetUVs(RegionAttachment* self, float u, float v, float u2, float v2, int32_t rotate);
// The corners from position, scale, rotation and size, moved in by the
// region's trimmed margins.
void RegionAttachment_UpdateOffset(RegionAttachment* self);
// The four corners in world space, the skeleton's position included, as
// eight floats in corner order.
void RegionAttachment_ComputeWorldVertices(RegionAttachment* self, Bone* bone, float* out);
