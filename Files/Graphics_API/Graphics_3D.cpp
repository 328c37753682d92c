/*
 * Turns 3D mode on and off, builds the view, projection and world matrices, and keeps a stack of
 * saved world matrices. Each camera or transform call fills a local 16-float array and hands it to
 * Graphics_SetMatrix; no copy of the current world is kept here, so the adders and the stack read
 * it back with Graphics_GetMatrix. The stack is one static array shared by its functions through
 * s_stackTop. Order matters for the depth: without Run_NewFormat, one set before 3D mode is on is
 * stored as 0.
 */
#include "Graphics_API/Graphics_3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Support/RunSwitches.h"

// viewStale starts true, so the first cull computes the view bounds, and Graphics_AnyDrawSwitch
// answers true until it is cleared.
SDrawSwitches Graphics_DrawSwitches = {false, false, true, false};
float CurrentDrawDepth = 0.0f;

namespace {

// Entries 0..s_stackTop are live; -1 is empty. Entries above the top keep
// stale matrices: clearing only moves the top.
float s_stack[kTransformStackSize][16];
int32_t s_stackTop = -1;

// The room cameras look from this far in front of the room plane.
constexpr float kCameraDistance = 16000.0f;
// Measured from the eye: the orthographic camera at z -16000 sees z -15999 to 16000.
constexpr float kCameraNear = 1.0f;
constexpr float kCameraFar = 32000.0f;

void SetView(const float* eye, const float* at, const float* up)
{
    float view[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Graphics_SetMatrix(MATRIX_VIEW, view);
}

// Graphics_SetMatrix also marks the culling rectangle stale.
void SetWorld(const float* m) { Graphics_SetMatrix(MATRIX_WORLD, m); }

// world = world x m: m applies after what the world already does.
void AppendToWorld(const float* m)
{
    // The product goes to a second array, so neither factor is overwritten while it is still being
    // read.
    float world[16], product[16];
    Graphics_GetMatrix(MATRIX_WORLD, world);
    Matrix_Multiply(product, world, m);
    SetWorld(product);
}

// The offsets sit in elements 12 to 14, where Graphics_TransformVertex adds them: points are row
// vectors, multiplied from the left.
void BuildTranslation(float* m, float x, float y, float z)
{
    Matrix_BuildIdentity(m);
    m[12] = x, m[13] = y, m[14] = z;
}

void BuildScaling(float* m, float x, float y, float z)
{
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = x, m[5] = y, m[10] = z, m[15] = 1.0f;
}

// The axis rotation turns the other way round from the builder's, so that
// a unit axis agrees with the x, y and z rotations.
void BuildRotationAxis(float* m, float x, float y, float z, float angle)
{
    // The axis is passed on at the length given; nothing here normalises it.
    float axis[3] = {x, y, z};
    Matrix_BuildRotationAxis(m, axis, -angle);
}

// The look-at of the room cameras: straight down the z axis onto the
// centre of (x, y, w, h), its up vector turned by angle degrees.
void SetRoomView(float x, float y, float w, float h, float angle, float distance)
{
    const float cx = x + 0.5f * w, cy = y + 0.5f * h;
    // Angle 0 gives the up vector (0, 1, 0); angle 90 makes a -pi/2 and the up vector (-1, 0, 0).
    const float a = angle * -kDegreesToRadians;
    const float eye[3] = {cx, cy, -distance}, at[3] = {cx, cy, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    SetView(eye, at, up);
}

}  // namespace

// ================================================================ mode ===

bool Graphics_Set3DMode(bool on)
{
    if (on == Graphics3DModeFlag) return true;
    // Whatever was drawn in the old mode is drawn under the old state.
    Batch_Flush();
    Graphics3DModeFlag = on;
    Graphics_SetPerspective(on);
    Graphics_SetHidden(on);
    return true;
}

// Texture_DrawQuad copies the depth into its vertices, so a change needs no flush and leaves quads
// already batched at their old depth. Leaving 3D mode does not clear the stored value; it holds
// until the next call.
void Graphics_SetDepth(float z)
{
    if (Graphics3DModeFlag || Run_NewFormat) {
        // A NaN compares false both ways; it is kept out as depth 0.
        CurrentDrawDepth = std::isnan(z) ? 0.0f : std::clamp(z, -kDrawDepthLimit, kDrawDepthLimit);
    } else {
        CurrentDrawDepth = 0.0f;
    }
}

// ============================================================= cameras ===

void Graphics_SetProjection(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                            float upY, float upZ)
{
    const float eye[3] = {fromX, fromY, fromZ}, at[3] = {toX, toY, toZ}, up[3] = {upX, upY, upZ};
    SetView(eye, at, up);
}

void Graphics_SetProjectionExt(float fromX, float fromY, float fromZ, float toX, float toY, float toZ, float upX,
                               float upY, float upZ, float angle, float aspect, float zNear, float zFar)
{
    const float eye[3] = {fromX, fromY, fromZ}, at[3] = {toX, toY, toZ}, up[3] = {upX, upY, upZ};
    SetView(eye, at, up);
    const float o = float(Graphics_GetTargetOrientation());
    float projection[16];
    Matrix_BuildPerspectiveFov(projection, angle * kDegreesToRadians * o, aspect * o, zNear, zFar);
    Graphics_SetMatrix(MATRIX_PROJECTION, projection);
    HandSetProjectionFlag = false;
}

void Graphics_SetProjectionOrtho(float x, float y, float w, float h, float angle)
{
    SetRoomView(x, y, w, h, angle, kCameraDistance);
    const float o = float(Graphics_GetTargetOrientation());
    float projection[16];
    // With o = 1 the height is negative, so room y grows down the screen although the up vector
    // points along +y.
    Matrix_BuildOrtho(projection, w, -(o * h), kCameraNear, kCameraFar);
    Graphics_SetMatrix(MATRIX_PROJECTION, projection);
    // Of the camera setters only this one turns the flag on; the two perspective ones turn it off
    // and Graphics_SetProjection leaves it alone.
    HandSetProjectionFlag = true;
}

void Graphics_SetProjectionPerspective(float x, float y, float w, float h, float angle)
{
    // The eye stands w away because the view is 1 wide at distance 1, hence w wide at the room
    // plane. For 640 by 480 the near window is 1 by 0.75, which grows to exactly 640 by 480 at z
    // 0.
    SetRoomView(x, y, w, h, angle, w);
    const float o = float(Graphics_GetTargetOrientation());
    float projection[16];
    Matrix_BuildPerspective(projection, kCameraNear, o * h / w, kCameraNear, kCameraFar);
    Graphics_SetMatrix(MATRIX_PROJECTION, projection);
    HandSetProjectionFlag = false;
}

// ========================================================== world setters ===

void Graphics_TransformSetIdentity()
{
    float m[16];
    Matrix_BuildIdentity(m);
    SetWorld(m);
}

void Graphics_TransformSetTranslation(float x, float y, float z)
{
    float m[16];
    BuildTranslation(m, x, y, z);
    SetWorld(m);
}

void Graphics_TransformSetScaling(float x, float y, float z)
{
    float m[16];
    BuildScaling(m, x, y, z);
    SetWorld(m);
}

void Graphics_TransformSetRotationX(float angle)
{
    float m[16];
    Matrix_BuildRotationX(m, angle);
    SetWorld(m);
}

void Graphics_TransformSetRotationY(float angle)
{
    float m[16];
    Matrix_BuildRotationY(m, angle);
    SetWorld(m);
}

void Graphics_TransformSetRotationZ(float angle)
{
    float m[16];
    Matrix_BuildRotationZ(m, angle);
    SetWorld(m);
}

void Graphics_TransformSetRotationAxis(float x, float y, float z, float angle)
{
    float m[16];
    BuildRotationAxis(m, x, y, z, angle);
    SetWorld(m);
}

void Graphics_TransformAddTranslation(float x, float y, float z)
{
    float m[16];
    BuildTranslation(m, x, y, z);
    AppendToWorld(m);
}

// The order of adders shows in the result: after a translation of 10 along x, scaling by 2 takes x
// 1 to 22, while scaling first gives 12.
void Graphics_TransformAddScaling(float x, float y, float z)
{
    float m[16];
    BuildScaling(m, x, y, z);
    AppendToWorld(m);
}

void Graphics_TransformAddRotationX(float angle)
{
    float m[16];
    Matrix_BuildRotationX(m, angle);
    AppendToWorld(m);
}

void Graphics_TransformAddRotationY(float angle)
{
    float m[16];
    Matrix_BuildRotationY(m, angle);
    AppendToWorld(m);
}

void Graphics_TransformAddRotationZ(float angle)
{
    float m[16];
    Matrix_BuildRotationZ(m, angle);
    AppendToWorld(m);
}

void Graphics_TransformAddRotationAxis(float x, float y, float z, float angle)
{
    float m[16];
    BuildRotationAxis(m, x, y, z, angle);
    AppendToWorld(m);
}

// =============================================================== stack ===

void Graphics_TransformStackClear() { s_stackTop = -1; }

bool Graphics_TransformStackEmpty() { return s_stackTop < 0; }

bool Graphics_TransformStackPush()
{
    // The last valid index is 50, so the test must come before the increment or the 52nd push
    // would write past the array.
    if (s_stackTop >= kTransformStackSize - 1) return false;
    ++s_stackTop;
    Graphics_GetMatrix(MATRIX_WORLD, s_stack[s_stackTop]);
    return true;
}

bool Graphics_TransformStackPop()
{
    if (s_stackTop < 0) return false;
    // The entry is loaded before the top moves down, as s_stackTop still has to name it.
    SetWorld(s_stack[s_stackTop]);
    --s_stackTop;
    return true;
}

bool Graphics_TransformStackTop()
{
    if (s_stackTop < 0) return false;
    SetWorld(s_stack[s_stackTop]);
    return true;
}

bool Graphics_TransformStackDiscard()
{
    // Only the index moves; no matrix is set, so the batch is not flushed.
    if (s_stackTop < 0) return false;
    --s_stackTop;
    return true;
}

void Graphics_TransformVertex(float* x, float* y, float* z)
{
    float w[16];
    Graphics_GetMatrix(MATRIX_WORLD, w);
    // Each result needs all three old coordinates, so they are copied before *x is overwritten.
    const float px = *x, py = *y, pz = *z;
    *x = px * w[0] + py * w[4] + pz * w[8] + w[12];
    *y = px * w[1] + py * w[5] + pz * w[9] + w[13];
    *z = px * w[2] + py * w[6] + pz * w[10] + w[14];
}

// The flag is written directly, without the flush, perspective and hidden-surface calls of
// Graphics_Set3DMode. The device's matrices and viewStale stay as they are too.
void Graphics3D_Reset()
{
    Graphics3DModeFlag = false;
    CurrentDrawDepth = 0.0f;
    HandSetProjectionFlag = false;
    s_stackTop = -1;
}
