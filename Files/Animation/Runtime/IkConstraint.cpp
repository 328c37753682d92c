#include "Animation/Runtime/IkConstraint.h"

#include <cfloat>
#include <cmath>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/IkConstraint";
constexpr float kPi = 3.1415927f;

// A world point in the frame of `parent`: the skeleton's own frame for a
// root bone. False when the parent's matrix cannot be inverted.
bool ToParentFrame(const Bone* parent, float x, float y, float* localX, float* localY)
{
    if (parent == nullptr) {
        *localX = x;
        *localY = y;
        return true;
    }
    const float determinant = parent->a * parent->d - parent->b * parent->c;
    if (determinant == 0) return false;
    const float id = 1 / determinant;
    x -= parent->worldX;
    y -= parent->worldY;
    *localX = (x * parent->d - y * parent->b) * id;
    *localY = (y * parent->a - x * parent->c) * id;
    return true;
}

float WrapOnce(float degrees)
{
    if (degrees > 180) return degrees - 360;
    if (degrees < -180) return degrees + 360;
    return degrees;
}

struct SBendAngles {
    float a1, a2;  // the parent's and the child's angles, radians
};

// The two-bone solution for a uniformly scaled parent: the law of cosines,
// the cosine clamped so that a target out of reach straightens the chain.
SBendAngles SolveUniform(float tx, float ty, float l1, float l2, int32_t bendDirection)
{
    float cosine = (tx * tx + ty * ty - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (cosine < -1) cosine = -1;
    else if (cosine > 1) cosine = 1;
    const float a2 = acosf(cosine) * float(bendDirection);
    const float adjacent = l1 + l2 * cosine, opposite = l2 * sinf(a2);
    return {atan2f(ty * adjacent - tx * opposite, tx * adjacent + ty * opposite), a2};
}

// Without a solution on the ellipse the child's end can trace, the closest
// or the farthest point of it, whichever the target is nearer to.
SBendAngles SolveExtremes(float ta, float dd, float l1, float a, float b, int32_t bendDirection)
{
    const float aa = a * a, bb = b * b, bend = float(bendDirection);
    float minAngle = 0, minDist = FLT_MAX, minX = 0, minY = 0;
    float maxAngle = 0, maxDist = 0, maxX = 0, maxY = 0;
    float x = l1 + a, dist = x * x;
    if (dist > maxDist) maxAngle = 0, maxDist = dist, maxX = x;
    x = l1 - a;
    dist = x * x;
    if (dist < minDist) minAngle = kPi, minDist = dist, minX = x;
    const float angle = acosf(-a * l1 / (aa - bb));
    x = a * cosf(angle) + l1;
    const float y = b * sinf(angle);
    dist = x * x + y * y;
    if (dist < minDist) minAngle = angle, minDist = dist, minX = x, minY = y;
    if (dist > maxDist) maxAngle = angle, maxDist = dist, maxX = x, maxY = y;
    if (dd <= (minDist + maxDist) / 2) return {ta - atan2f(minY * bend, minX), minAngle * bend};
    return {ta - atan2f(maxY * bend, maxX), maxAngle * bend};
}

// The two-bone solution for a parent scaled unequally along its axes: the
// child's end moves on an ellipse, met with the target's circle through a
// quadratic.
SBendAngles SolveNonUniform(float tx, float ty, float l1, float l2, float psx, float psy, int32_t bendDirection)
{
    const float a = psx * l2, b = psy * l2, ta = atan2f(ty, tx);
    const float aa = a * a, bb = b * b, ll = l1 * l1, dd = tx * tx + ty * ty;
    const float c0 = bb * ll + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa;
    const float d = c1 * c1 - 4 * c2 * c0;
    if (d >= 0) {
        float q = sqrtf(d);
        if (c1 < 0) q = -q;
        q = -(c1 + q) / 2;
        const float r0 = q / c2, r1 = c0 / q;
        const float r = fabsf(r0) < fabsf(r1) ? r0 : r1;
        if (r * r <= dd) {
            const float y = sqrtf(dd - r * r) * float(bendDirection);
            return {ta - atan2f(y, r), atan2f(y / psy, (r - l1) / psx)};
        }
    }
    return SolveExtremes(ta, dd, l1, a, b, bendDirection);
}

}  // namespace

IkConstraint* IkConstraint_Create(IkConstraintData* data, const Skeleton* skeleton)
{
    IkConstraint* self = SKELETAL_NEW(IkConstraint);
    if (self == nullptr) return nullptr;
    self->data = data;
    self->bendDirection = data->bendDirection;
    self->mix = data->mix;
    self->bones = Skeleton_FindBones(skeleton, data->bones, data->bonesCount);
    if (self->bones != nullptr) self->bonesCount = data->bonesCount;
    if (data->target != nullptr) self->target = Skeleton_FindBone(skeleton, data->target->name);
    return self;
}

void IkConstraint_Dispose(IkConstraint* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->bones);
    Skeletal_Free(self);
}

void IkConstraint_Apply(IkConstraint* self)
{
    const Bone* target = self->target;
    if (target == nullptr) return;
    if (self->bonesCount == 1 && self->bones[0] != nullptr) {
        IkConstraint_Apply1(self->bones[0], target->worldX, target->worldY, self->mix);
    } else if (self->bonesCount == 2 && self->bones[0] != nullptr && self->bones[1] != nullptr) {
        IkConstraint_Apply2(self->bones[0], self->bones[1], target->worldX, target->worldY, self->bendDirection,
                            self->mix);
    }
}

void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, float alpha)
{
    float localX = 0, localY = 0;
    if (!ToParentFrame(bone->parent, targetX, targetY, &localX, &localY)) return;
    const float tx = localX - bone->x, ty = localY - bone->y;
    float rotation = atan2f(ty, tx) * kBoneRadiansToDegrees - bone->shearX - bone->rotation;
    if (bone->scaleX < 0) rotation += 180;
    rotation = WrapOnce(rotation);
    Bone_UpdateWorldTransformWith(bone, bone->x, bone->y, bone->rotation + rotation * alpha, bone->scaleX,
                                  bone->scaleY, bone->shearX, bone->shearY);
}

// Negative scales are solved as positive ones: a negative parent x scale
// turns the parent half round and flips the child's bend, a negative parent
// y scale flips the bend again, a negative child x scale turns the child
// half round.
void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY, int32_t bendDirection, float alpha)
{
    if (alpha == 0) {
        Bone_UpdateWorldTransform(child);
        return;
    }
    const float px = parent->x, py = parent->y;
    float psx = parent->scaleX, psy = parent->scaleY, csx = child->scaleX;
    float offset1 = 0, offset2 = 0, sign2 = 1;
    if (psx < 0) psx = -psx, offset1 = 180, sign2 = -1;
    if (psy < 0) psy = -psy, sign2 = -sign2;
    if (csx < 0) csx = -csx, offset2 = 180;
    // Unequal parent scales leave the child's local y out of the solution
    // and out of its world transform.
    const bool uniform = fabsf(psx - psy) <= 0.0001f;
    const float cx = child->x, cy = uniform ? child->y : 0;
    const float cwx = parent->a * cx + parent->b * cy + parent->worldX;
    const float cwy = parent->c * cx + parent->d * cy + parent->worldY;
    float tx = 0, ty = 0, dx = 0, dy = 0;
    if (!ToParentFrame(parent->parent, targetX, targetY, &tx, &ty) ||
        !ToParentFrame(parent->parent, cwx, cwy, &dx, &dy)) {
        Bone_UpdateWorldTransform(child);
        return;
    }
    tx -= px, ty -= py, dx -= px, dy -= py;
    const float l1 = sqrtf(dx * dx + dy * dy), l2 = child->data->length * csx;
    const SBendAngles angles = uniform ? SolveUniform(tx, ty, l1, l2 * psx, bendDirection)
                                       : SolveNonUniform(tx, ty, l1, l2, psx, psy, bendDirection);
    const float os = atan2f(cy, cx) * sign2;
    const float r1 = WrapOnce((angles.a1 - os) * kBoneRadiansToDegrees + offset1 - parent->rotation);
    Bone_UpdateWorldTransformWith(parent, px, py, parent->rotation + r1 * alpha, parent->scaleX, parent->scaleY, 0, 0);
    const float r2 =
        WrapOnce(((angles.a2 + os) * kBoneRadiansToDegrees - child->shearX) * sign2 + offset2 - child->rotation);
    Bone_UpdateWorldTransformWith(child, cx, cy, child->rotation + r2 * alpha, child->scaleX, child->scaleY,
                                  child->shearX, child->shearY);
}
