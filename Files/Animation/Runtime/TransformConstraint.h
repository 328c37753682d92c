// A transform constraint of one skeleton: pulls its bones toward a target
// bone's rotation, position, scale and shear.
#pragma once

#include <cstdint>

struct Bone;
struct Skeleton;
struct TransformConstraintData;

struct TransformConstraint {
    TransformConstraintData* data;
    int32_t bonesCount;
    Bone** bones;  // owned table; none entries for names the skeleton lacks
    Bone* target;
    float rotateMix, translateMix, scaleMix, shearMix;
};

// Bones and target found by their definitions' names; the mixes from the
// definition.
TransformConstraint* TransformConstraint_Create(TransformConstraintData* data, const Skeleton* skeleton);
void TransformConstraint_Dispose(TransformConstraint* self);
// A step of the update cache: each bone's world rotation, position, scale
// and shear pulled toward the target's (plus the definition's offsets), each
// by its own mix; a mix of 0 leaves that part alone. Allocates nothing.
void TransformConstraint_Apply(TransformConstraint* self);
