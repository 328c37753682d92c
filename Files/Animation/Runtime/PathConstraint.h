// A path constraint of one skeleton: spreads its bones along the path
// attachment that its target slot shows.
#pragma once

#include <cstdint>

struct Bone;
struct PathAttachment;
struct PathConstraintData;
struct Skeleton;
struct Slot;

struct PathConstraint {
    PathConstraintData* data;
    int32_t bonesCount;
    Bone** bones;  // owned table; none entries for names the skeleton lacks
    Slot* target;
    float position, spacing;
    float rotateMix, translateMix;
    // Work buffers kept between updates, each replaced only when the count it
    // needs changes.
    int32_t spacesCount;
    float* spaces;
    int32_t positionsCount;
    float* positions;
    int32_t worldCount;
    float* world;
    int32_t curvesCount;
    float* curves;
    int32_t lengthsCount;
    float* lengths;
    float segments[10];
};

// Bones found by name, the target slot by name; position, spacing and mixes
// from the definition; every work buffer empty.
PathConstraint* PathConstraint_Create(PathConstraintData* data, const Skeleton* skeleton);
void PathConstraint_Dispose(PathConstraint* self);
// A step of the update cache: the bones placed along the path their target
// slot shows and turned along it. Both mixes 0, a slot showing no path, a
// path too short to hold one curve (an open path needs 6 vertices, a closed
// one 3) or a bone the skeleton lacks change nothing.
void PathConstraint_Apply(PathConstraint* self);
// The positions buffer: for each of `spacesCount` spaces (the spaces buffer)
// the point x, y and, where the point wants a tangent, its angle, after the
// position and the spaces so far; then two entries of 0. Percent position
// and spacing are fractions of the path's length in this update.
float* PathConstraint_ComputeWorldPositions(PathConstraint* self, PathAttachment* path, int32_t spacesCount,
                                            int32_t tangents, int32_t percentPosition, int32_t percentSpacing);
