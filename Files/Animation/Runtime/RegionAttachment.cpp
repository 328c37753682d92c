/*
 * Turns a trimmed atlas region into a quad and places it in the world.
 * RegionAttachment_UpdateOffset bakes size, scale, rotation and trimming into the bone-space
 * corners, which RegionAttachment_ComputeWorldVertices then puts through the bone's matrix.
 * Changes to those fields therefore show only after the offsets are updated again.
 */
#include "Animation/Runtime/RegionAttachment.h"

#include <cmath>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/RegionAttachment";

void Dispose(Attachment* attachment)
{
    RegionAttachment* self = static_cast<RegionAttachment*>(attachment);
    Attachment_Deinit(self);
    Skeletal_Free(self->path);
    Skeletal_Free(self);
}

}  // namespace

RegionAttachment* RegionAttachment_Create(const char* name)
{
    RegionAttachment* self = SKELETAL_NEW(RegionAttachment);
    if (self == nullptr) return nullptr;
    Attachment_Init(self, name, ATTACHMENT_REGION, Dispose);
    self->scaleX = 1;
    self->scaleY = 1;
    self->r = 1;
    self->g = 1;
    self->b = 1;
    self->a = 1;
    return self;
}

void RegionAttachment_SetUVs(RegionAttachment* self, float u, float v, float u2, float v2, int32_t rotate)
{
    // Both tables follow the corner order of offset; the rotated one starts a corner further
    // round, so corner 1 takes (u2, v2) instead of (u, v2).
    const float unrotated[8] = {u, v2, u, v, u2, v, u2, v2};
    const float rotated[8] = {u2, v2, u, v2, u, v, u2, v};
    const float* corners = rotate ? rotated : unrotated;
    for (int32_t i = 0; i < 8; ++i) self->uvs[i] = corners[i];
}

void RegionAttachment_UpdateOffset(RegionAttachment* self)
{
    // Skeleton units per original pixel, so the original sizes must not be 0. With width 50,
    // original width 100, offset 10, trimmed width 80 and scale 1, the factor is 0.5 and the quad
    // runs from -25 + 5 = -20 to -20 + 40 = 20.
    const float regionScaleX = self->width / float(self->regionOriginalWidth) * self->scaleX;
    const float regionScaleY = self->height / float(self->regionOriginalHeight) * self->scaleY;
    const float localX = self->width * -0.5f * self->scaleX + float(self->regionOffsetX) * regionScaleX;
    const float localY = self->height * -0.5f * self->scaleY + float(self->regionOffsetY) * regionScaleY;
    const float localX2 = localX + float(self->regionWidth) * regionScaleX;
    const float localY2 = localY + float(self->regionHeight) * regionScaleY;
    const float radians = self->rotation * kBoneDegreesToRadians;
    const float cs = cosf(radians), sn = sinf(radians);
    // Each corner is (lx cos - ly sin + x, ly cos + lx sin + y).
    const float xs[4] = {localX, localX, localX2, localX2};
    const float ys[4] = {localY, localY2, localY2, localY};
    for (int32_t i = 0; i < 4; ++i) {
        self->offset[2 * i] = xs[i] * cs + self->x - ys[i] * sn;
        self->offset[2 * i + 1] = ys[i] * cs + self->y + xs[i] * sn;
    }
}

void RegionAttachment_ComputeWorldVertices(RegionAttachment* self, Bone* bone, float* out)
{
    const Skeleton* skeleton = bone->skeleton;
    // Bone positions exclude the skeleton's own position, so it is added here.
    const float x = bone->worldX + skeleton->x, y = bone->worldY + skeleton->y;
    for (int32_t i = 0; i < 8; i += 2) {
        const float ox = self->offset[i], oy = self->offset[i + 1];
        out[i] = ox * bone->a + oy * bone->b + x;
        out[i + 1] = ox * bone->c + oy * bone->d + y;
    }
}
