// A bone of one skeleton: its current local pose and the world transform
// computed from it, a 2x2 matrix and a position in the skeleton's own frame
// (the skeleton's position is added by the attachments).
//
// Reals are 32-bit; angles are degrees, turned into radians by
// kBoneDegreesToRadians and back by kBoneRadiansToDegrees, with cosf, sinf,
// atan2f and sqrtf.
#pragma once

#include <cstdint>

struct BoneData;
struct Skeleton;

constexpr float kBoneDegreesToRadians = 0.017453292f;
// 180 over single-precision pi, worked out in single precision.
constexpr float kBoneRadiansToDegrees = 57.2957763671875f;

struct Bone {
    BoneData* data;
    Skeleton* skeleton;
    Bone* parent;  // none for the root
    int32_t childrenCount;
    Bone** children;  // direct children in bone order
    float x, y;
    float rotation;
    float scaleX, scaleY;
    float shearX, shearY;
    float appliedRotation;  // the rotation of the last world transform
    // A local point (lx, ly) lies at (a lx + b ly + worldX, c lx + d ly + worldY).
    float a, b, worldX;
    float c, d, worldY;
    // +1 or -1: the product of the local scale signs along the chain; a scale
    // of 0 counts as negative.
    float worldSignX, worldSignY;
    int32_t sorted;  // work flag of the update-cache builder
};

// The process-wide y-down flag, 0 at start. World y is negated for every
// skeleton whose flipY differs from it, so with 1 and flipY 0 world y grows
// downwards as screen y does.
void Bone_SetYDown(int32_t yDown);
int32_t Bone_IsYDown();

// In the definition's setup pose; the skeleton adds the children table.
Bone* Bone_Create(BoneData* data, Skeleton* skeleton, Bone* parent);
void Bone_Dispose(Bone* self);
void Bone_SetToSetupPose(Bone* self);

void Bone_UpdateWorldTransform(Bone* self);
// The world transform from the given local values, the bone's own pose left
// as it is.
void Bone_UpdateWorldTransformWith(Bone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                   float shearX, float shearY);

float Bone_GetWorldRotationX(Bone* self);
float Bone_GetWorldRotationY(Bone* self);
// From the rows of the matrix (a with b, c with d), times the world sign.
float Bone_GetWorldScaleX(Bone* self);
float Bone_GetWorldScaleY(Bone* self);
float Bone_WorldToLocalRotationX(Bone* self);
float Bone_WorldToLocalRotationY(Bone* self);
void Bone_RotateWorld(Bone* self, float degrees);

// The local pose worked back from the world transform, as if the bone
// inherited rotation and scale. A parent whose matrix cannot be inverted
// leaves the pose as it is.
void Bone_UpdateLocalTransform(Bone* self);
// A world point in the bone's frame; a matrix that cannot be inverted leaves
// the outputs as they are.
void Bone_WorldToLocal(Bone* self, float worldX, float worldY, float* localX, float* localY);
void Bone_LocalToWorld(Bone* self, float localX, float localY, float* worldX, float* worldY);
