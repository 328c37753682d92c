#include "Animation/Runtime/Bone.h"

#include <cmath>

#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Bone";

int32_t s_yDown = 0;

struct SMatrix {
    float a, b, c, d;
};

float ScaleSign(float scale) { return scale > 0 ? 1.0f : -1.0f; }

// The rotations of the parent and of its ancestors up to the first that does
// not itself inherit rotation (that one included), without their scales.
SMatrix InheritedRotation(const Bone* parent)
{
    SMatrix m = {1, 0, 0, 1};
    for (; parent != nullptr; parent = parent->parent) {
        const float radians = parent->appliedRotation * kBoneDegreesToRadians;
        const float cs = cosf(radians), sn = sinf(radians);
        float t = m.a * cs + m.b * sn;
        m.b = m.b * cs - m.a * sn;
        m.a = t;
        t = m.c * cs + m.d * sn;
        m.d = m.d * cs - m.c * sn;
        m.c = t;
        if (!parent->data->inheritRotation) break;
    }
    return m;
}

// The scales of the parent and of its ancestors up to the first that does
// not itself inherit scale (that one included), each applied in its own
// rotated frame and turned back again, so that only the scale remains.
SMatrix InheritedScale(const Bone* parent)
{
    SMatrix m = {1, 0, 0, 1};
    for (; parent != nullptr; parent = parent->parent) {
        const float radians = parent->appliedRotation * kBoneDegreesToRadians;
        const float cs = cosf(radians), sn = sinf(radians);
        const float psx = parent->scaleX, psy = parent->scaleY;
        const float za = cs * psx, zb = sn * psy, zc = sn * psx, zd = cs * psy;
        float t = m.a * za + m.b * zc;
        m.b = m.b * zd - m.a * zb;
        m.a = t;
        t = m.c * za + m.d * zc;
        m.d = m.d * zd - m.c * zb;
        m.c = t;
        const float s = psx < 0 ? sn : -sn;
        t = m.a * cs + m.b * s;
        m.b = m.b * cs - m.a * s;
        m.a = t;
        t = m.c * cs + m.d * s;
        m.d = m.d * cs - m.c * s;
        m.c = t;
        if (!parent->data->inheritScale) break;
    }
    return m;
}

void SetMatrix(Bone* self, const SMatrix& m)
{
    self->a = m.a;
    self->b = m.b;
    self->c = m.c;
    self->d = m.d;
}

void SetProduct(Bone* self, const SMatrix& p, const SMatrix& local)
{
    self->a = p.a * local.a + p.b * local.c;
    self->b = p.a * local.b + p.b * local.d;
    self->c = p.c * local.a + p.d * local.c;
    self->d = p.c * local.b + p.d * local.d;
}

// A root bone takes the skeleton's flips on its position and matrix.
void UpdateRootTransform(Bone* self, float x, float y, SMatrix local, float scaleX, float scaleY)
{
    const Skeleton* skeleton = self->skeleton;
    if (skeleton->flipX) {
        x = -x;
        local.a = -local.a;
        local.b = -local.b;
    }
    if (skeleton->flipY != s_yDown) {
        y = -y;
        local.c = -local.c;
        local.d = -local.d;
    }
    SetMatrix(self, local);
    self->worldX = x;
    self->worldY = y;
    self->worldSignX = ScaleSign(scaleX);
    self->worldSignY = ScaleSign(scaleY);
}

// The local rotation, scales and y shear of a bone's own matrix, the
// inverse of the matrix the world transform builds from them:
//   x axis (a, c) = scaleX * (cos r, sin r)
//   y axis (b, d) = scaleY * (cos(r + 90 + shearY), sin(r + 90 + shearY))
// Turned back by r, the y axis reads (-sin shearY, cos shearY) * scaleY
// with dot / scaleX and det / scaleX as its two parts (dot and det of the
// two axes), so shearY = atan2(-dot, det) when scaleY is positive. A
// mirrored matrix (det < 0) takes a negative scaleY and keeps its shear
// small. With the x axis collapsed only the y axis is left: it gives the
// rotation and scaleY, with no shear.
void SetLocalFromMatrix(Bone* self, const SMatrix& m)
{
    self->shearX = 0;
    const float scaleX = sqrtf(m.a * m.a + m.c * m.c);
    const float lengthY = sqrtf(m.b * m.b + m.d * m.d);
    if (scaleX > 0.0001f) {
        const float det = m.a * m.d - m.b * m.c, dot = m.a * m.b + m.c * m.d;
        const float side = det < 0 ? -1.0f : 1.0f;
        self->scaleX = scaleX;
        self->scaleY = side * lengthY;
        self->shearY = atan2f(-dot * side, det * side) * kBoneRadiansToDegrees;
        self->rotation = atan2f(m.c, m.a) * kBoneRadiansToDegrees;
    } else {
        self->scaleX = 0;
        self->scaleY = lengthY;
        self->shearY = 0;
        self->rotation = atan2f(m.d, m.b) * kBoneRadiansToDegrees - 90;
    }
}

}  // namespace

void Bone_SetYDown(int32_t yDown) { s_yDown = yDown; }
int32_t Bone_IsYDown() { return s_yDown; }

Bone* Bone_Create(BoneData* data, Skeleton* skeleton, Bone* parent)
{
    Bone* self = SKELETAL_NEW(Bone);
    if (self == nullptr) return nullptr;
    self->data = data;
    self->skeleton = skeleton;
    self->parent = parent;
    Bone_SetToSetupPose(self);
    return self;
}

void Bone_Dispose(Bone* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->children);
    Skeletal_Free(self);
}

void Bone_SetToSetupPose(Bone* self)
{
    const BoneData* data = self->data;
    self->x = data->x;
    self->y = data->y;
    self->rotation = data->rotation;
    self->scaleX = data->scaleX;
    self->scaleY = data->scaleY;
    self->shearX = data->shearX;
    self->shearY = data->shearY;
}

void Bone_UpdateWorldTransform(Bone* self)
{
    Bone_UpdateWorldTransformWith(self, self->x, self->y, self->rotation, self->scaleX, self->scaleY, self->shearX,
                                  self->shearY);
}

void Bone_UpdateWorldTransformWith(Bone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                   float shearX, float shearY)
{
    self->appliedRotation = rotation;
    const float rotationX = (rotation + shearX) * kBoneDegreesToRadians;
    const float rotationY = (rotation + 90 + shearY) * kBoneDegreesToRadians;
    const SMatrix local = {cosf(rotationX) * scaleX, cosf(rotationY) * scaleY, sinf(rotationX) * scaleX,
                           sinf(rotationY) * scaleY};
    const Bone* parent = self->parent;
    if (parent == nullptr) {
        UpdateRootTransform(self, x, y, local, scaleX, scaleY);
        return;
    }
    self->worldX = parent->a * x + parent->b * y + parent->worldX;
    self->worldY = parent->c * x + parent->d * y + parent->worldY;
    self->worldSignX = parent->worldSignX * ScaleSign(scaleX);
    self->worldSignY = parent->worldSignY * ScaleSign(scaleY);
    const bool inheritsRotation = self->data->inheritRotation != 0;
    const bool inheritsScale = self->data->inheritScale != 0;
    if (inheritsRotation && inheritsScale) {
        // The parent's matrix carries any flip already.
        SetProduct(self, {parent->a, parent->b, parent->c, parent->d}, local);
        return;
    }
    if (inheritsRotation) SetProduct(self, InheritedRotation(parent), local);
    else if (inheritsScale) SetProduct(self, InheritedScale(parent), local);
    else SetMatrix(self, local);
    const Skeleton* skeleton = self->skeleton;
    if (skeleton->flipX) {
        self->a = -self->a;
        self->b = -self->b;
    }
    if (skeleton->flipY != s_yDown) {
        self->c = -self->c;
        self->d = -self->d;
    }
}

float Bone_GetWorldRotationX(Bone* self) { return atan2f(self->c, self->a) * kBoneRadiansToDegrees; }
float Bone_GetWorldRotationY(Bone* self) { return atan2f(self->d, self->b) * kBoneRadiansToDegrees; }
float Bone_GetWorldScaleX(Bone* self) { return sqrtf(self->a * self->a + self->b * self->b) * self->worldSignX; }
float Bone_GetWorldScaleY(Bone* self) { return sqrtf(self->c * self->c + self->d * self->d) * self->worldSignY; }

float Bone_WorldToLocalRotationX(Bone* self)
{
    const Bone* p = self->parent;
    if (p == nullptr) return self->rotation;
    return atan2f(p->a * self->c - p->c * self->a, p->d * self->a - p->b * self->c) * kBoneRadiansToDegrees;
}

float Bone_WorldToLocalRotationY(Bone* self)
{
    const Bone* p = self->parent;
    if (p == nullptr) return self->rotation;
    return atan2f(p->a * self->d - p->c * self->b, p->d * self->b - p->b * self->d) * kBoneRadiansToDegrees;
}

void Bone_RotateWorld(Bone* self, float degrees)
{
    const float radians = degrees * kBoneDegreesToRadians;
    const float cs = cosf(radians), sn = sinf(radians);
    const float a = self->a, b = self->b, c = self->c, d = self->d;
    self->a = cs * a - sn * c;
    self->b = cs * b - sn * d;
    self->c = sn * a + cs * c;
    self->d = sn * b + cs * d;
}

void Bone_UpdateLocalTransform(Bone* self)
{
    const Bone* parent = self->parent;
    if (parent == nullptr) {
        // Undo the skeleton's flips, which the world transform put on the
        // root's position and matrix.
        const Skeleton* skeleton = self->skeleton;
        SMatrix local = {self->a, self->b, self->c, self->d};
        float x = self->worldX, y = self->worldY;
        if (skeleton != nullptr && skeleton->flipX) {
            x = -x;
            local.a = -local.a;
            local.b = -local.b;
        }
        if (skeleton != nullptr && skeleton->flipY != s_yDown) {
            y = -y;
            local.c = -local.c;
            local.d = -local.d;
        }
        self->x = x;
        self->y = y;
        SetLocalFromMatrix(self, local);
        return;
    }
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    const float parentDet = pa * pd - pb * pc;
    if (parentDet == 0) return;
    const float pid = 1 / parentDet;
    const float dx = self->worldX - parent->worldX, dy = self->worldY - parent->worldY;
    self->x = (pd * dx - pb * dy) * pid;
    self->y = (pa * dy - pc * dx) * pid;
    const float ia = pid * pd, ib = pid * pb, ic = pid * pc, id = pid * pa;
    const float a = self->a, b = self->b, c = self->c, d = self->d;
    SetLocalFromMatrix(self, {ia * a - ib * c, ia * b - ib * d, id * c - ic * a, id * d - ic * b});
    self->appliedRotation = self->rotation;
}

void Bone_WorldToLocal(Bone* self, float worldX, float worldY, float* localX, float* localY)
{
    const float det = self->a * self->d - self->b * self->c;
    if (det == 0) return;
    const float inv = 1 / det;
    const float dx = worldX - self->worldX, dy = worldY - self->worldY;
    *localX = (self->d * dx - self->b * dy) * inv;
    *localY = (self->a * dy - self->c * dx) * inv;
}

void Bone_LocalToWorld(Bone* self, float localX, float localY, float* worldX, float* worldY)
{
    *worldX = self->a * localX + self->b * localY + self->worldX;
    *worldY = self->c * localX + self->d * localY + self->worldY;
}
