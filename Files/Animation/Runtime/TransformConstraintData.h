// The definition of a transform constraint: bones pulled toward a target's
// rotation, position, scale and shear, each by its own mix.
#pragma once

#include <cstdint>

struct BoneData;

struct TransformConstraintData {
    char* name;
    int32_t bonesCount;
    BoneData** bones;  // owned table; the bones belong to the skeleton data
    BoneData* target;
    float rotateMix, translateMix, scaleMix, shearMix;
    float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
};

// Every number 0: the skeleton reader supplies the mixes.
TransformConstraintData* TransformConstraintData_Create(const char* name);
void TransformConstraintData_Dispose(TransformConstraintData* self);
