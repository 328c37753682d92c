// An IK constraint of one skeleton: bends one bone, or a parent and its
// child, toward the world position of a target bone.
//
// Both solutions express the target in the frame of the parent of the bone
// they rotate; a root bone solves in the skeleton's own frame (identity
// matrix at the origin), and a parent whose matrix cannot be inverted
// leaves the constraint without effect. Only world transforms (and the
// applied rotation) change, never the local pose.
#pragma once

#include <cstdint>

struct Bone;
struct IkConstraintData;
struct Skeleton;

struct IkConstraint {
    IkConstraintData* data;
    int32_t bonesCount;
    Bone** bones;  // owned table; none entries for names the skeleton lacks
    Bone* target;
    int32_t bendDirection;
    float mix;
    // Ancestors of the first bone; written by the update-cache builder.
    int32_t level;
};

// Bones and target found by their definitions' names; bend direction and
// mix from the definition.
IkConstraint* IkConstraint_Create(IkConstraintData* data, const Skeleton* skeleton);
void IkConstraint_Dispose(IkConstraint* self);
// A step of the update cache: one bone turned toward the target, or a
// parent and its child bent to reach it; any other count of bones, or a bone
// or target the skeleton lacks, changes nothing.
void IkConstraint_Apply(IkConstraint* self);
// The bone's world transform recomputed with its rotation turned toward
// (targetX, targetY) by the share alpha.
void IkConstraint_Apply1(Bone* bone, float targetX, float targetY, float alpha);
// The parent's and the child's world transforms recomputed so that the
// child's end reaches for (targetX, targetY), bent the way bendDirection
// (+1 or -1) says, by the share alpha. The child's world transform is
// always recomputed, from its own pose when the solution has no effect.
void IkConstraint_Apply2(Bone* parent, Bone* child, float targetX, float targetY, int32_t bendDirection, float alpha);
