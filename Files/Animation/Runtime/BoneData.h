// The definition of one bone: its place in the hierarchy and its setup pose.
#pragma once

#include <cstdint>

struct BoneData {
    int32_t index;  // position in the skeleton data's bone table
    char* name;
    BoneData* parent;  // none for a root bone; always earlier in the table
    float length;
    float x, y;
    float rotation;  // degrees
    float scaleX, scaleY;
    float shearX, shearY;  // degrees
    int32_t inheritRotation, inheritScale;
};

// Setup pose at the origin with scale 1, inheriting rotation and scale.
BoneData* BoneData_Create(int32_t index, const char* name, BoneData* parent);
void BoneData_Dispose(BoneData* self);
