// The definition of an IK constraint: one or two bones bent toward a target.
#pragma once

#include <cstdint>

struct BoneData;

struct IkConstraintData {
    char* name;
    int32_t bonesCount;
    BoneData** bones;  // owned table; the bones belong to the skeleton data
    BoneData* target;
    int32_t bendDirection;  // 1 or -1
    float mix;
};

// Bend direction 1, mix 1, no bones.
IkConstraintData* IkConstraintData_Create(const char* name);
void IkConstraintData_Dispose(IkConstraintData* self);
