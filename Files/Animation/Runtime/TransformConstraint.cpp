/*
 * Pulls bones toward a target by changing their world matrices and world positions in place. The
 * target's axes are measured once, then each bone goes through rotation, translation, scale and
 * shear in that order, the matrix steps each working on what the one before left. The world
 * transforms of the target and the bones must therefore be up to date before the constraint is
 * applied.
 */
#include "Animation/Runtime/TransformConstraint.h"

#include <cmath>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/TransformConstraint";
constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;
// An axis shorter than this is not scaled toward the target but collapsed.
constexpr float kMinimumScale = 0.00001f;

// Adds or takes off at most one full turn, which is enough for the difference of two atan2f
// results. A difference of 350 degrees becomes -10, so a bone turns the short way round.
float WrapRadians(float r)
{
    if (r > kPi) return r - kTwoPi;
    if (r < -kPi) return r + kTwoPi;
    return r;
}

// The target's matrix, with a and c as its x axis and b and d as its y axis, and the lengths of
// those two axes.
struct STarget {
    float a, b, c, d;
    float scaleX, scaleY;
};

// Turns both axes by one angle, which keeps their lengths and the angle between them. With the
// bone's x axis at 10 degrees, the target's at 50, no offset and a mix of 0.5, r is 20 degrees and
// the bone ends at 30.
void PullRotation(Bone* bone, const STarget& t, float offsetRotation, float mix)
{
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
    const float r = WrapRadians(atan2f(t.c, t.a) - atan2f(c, a) + offsetRotation * kBoneDegreesToRadians) * mix;
    const float cs = cosf(r), sn = sinf(r);
    bone->a = cs * a - sn * c;
    bone->b = cs * b - sn * d;
    bone->c = sn * a + cs * c;
    bone->d = sn * b + cs * d;
}

// The factor that takes an axis of length `length` toward `targetLength`
// plus the offset.
float ScaleFactor(float length, float targetLength, float offset, float mix)
{
    // Length 2, target 4, offset 0 and mix 0.5 give (2 + 1) / 2 = 1.5, so the axis becomes 3 long.
    // The threshold also keeps the division away from zero.
    return length > kMinimumScale ? (length + (targetLength - length + offset) * mix) / length : 0;
}

void PullScale(Bone* bone, const STarget& t, const TransformConstraintData* data, float mix)
{
    float s = ScaleFactor(sqrtf(bone->a * bone->a + bone->c * bone->c), t.scaleX, data->offsetScaleX, mix);
    bone->a *= s;
    bone->c *= s;
    s = ScaleFactor(sqrtf(bone->b * bone->b + bone->d * bone->d), t.scaleY, data->offsetScaleY, mix);
    bone->b *= s;
    bone->d *= s;
}

// The angle between the bone's axes toward the target's, keeping the
// length of the y axis.
void PullShear(Bone* bone, const STarget& t, float offsetShearY, float mix)
{
    const float b = bone->b, d = bone->d;
    const float by = atan2f(d, b);
    // The target's angle between its axes less the bone's: 90 against 60 degrees gives 30. With a
    // mix of 0.5 and no offset the y axis then turns by 15, while the x axis stays.
    float r = atan2f(t.d, t.b) - atan2f(t.c, t.a) - (by - atan2f(bone->c, bone->a));
    const float s = sqrtf(b * b + d * d);
    r = by + (WrapRadians(r) + offsetShearY * kBoneDegreesToRadians) * mix;
    bone->b = cosf(r) * s;
    bone->d = sinf(r) * s;
}

}  // namespace

TransformConstraint* TransformConstraint_Create(TransformConstraintData* data, const Skeleton* skeleton)
{
    TransformConstraint* self = SKELETAL_NEW(TransformConstraint);
    if (self == nullptr) return nullptr;
    self->data = data;
    self->rotateMix = data->rotateMix;
    self->translateMix = data->translateMix;
    self->scaleMix = data->scaleMix;
    self->shearMix = data->shearMix;
    self->bones = Skeleton_FindBones(skeleton, data->bones, data->bonesCount);
    // The count stays 0 without a table, so applying the constraint visits no bones.
    if (self->bones != nullptr) self->bonesCount = data->bonesCount;
    if (data->target != nullptr) self->target = Skeleton_FindBone(skeleton, data->target->name);
    return self;
}

void TransformConstraint_Dispose(TransformConstraint* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->bones);
    Skeletal_Free(self);
}

void TransformConstraint_Apply(TransformConstraint* self)
{
    Bone* target = self->target;
    if (target == nullptr) return;
    const TransformConstraintData* data = self->data;
    const STarget t = {target->a, target->b, target->c, target->d,
                       sqrtf(target->a * target->a + target->c * target->c),
                       sqrtf(target->b * target->b + target->d * target->d)};
    for (int32_t i = 0; i < self->bonesCount; ++i) {
        Bone* bone = self->bones[i];
        if (bone == nullptr) continue;
        if (self->rotateMix > 0) PullRotation(bone, t, data->offsetRotation, self->rotateMix);
        if (self->translateMix > 0) {
            float x = 0, y = 0;
            Bone_LocalToWorld(target, data->offsetX, data->offsetY, &x, &y);
            // Moves by a share of the remaining distance: from 10 toward 20 with a mix of 0.25
            // gives 12.5.
            bone->worldX += (x - bone->worldX) * self->translateMix;
            bone->worldY += (y - bone->worldY) * self->translateMix;
        }
        if (self->scaleMix > 0) PullScale(bone, t, data, self->scaleMix);
        if (self->shearMix > 0) PullShear(bone, t, data->offsetShearY, self->shearMix);
    }
}
