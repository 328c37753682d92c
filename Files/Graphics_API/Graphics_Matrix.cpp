#include "Graphics_API/Graphics_Matrix.h"

#include <cmath>
#include <cstring>

#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Platform/Console.h"

namespace {

constexpr int kMatrixFloats = 16;
constexpr uint32_t kCullModeState = 8;

// Invariant after every setter: slot 3 = world * view and slot 4 = slot 3 *
// projection, for the values last set.
float g_block[MATRICES_MAX][kMatrixFloats];
void (*g_uploader)(const float* block) = nullptr;

// ---- Vector helpers for the builders ----

// A reciprocal square root refined by one Newton step, r' = r (3 - x r^2) / 2,
// as every normalisation of the renderer does; a zero length gives a
// non-finite result, which callers accept.
float RefinedRsqrt(float lengthSquared)
{
    const float r = 1.0f / std::sqrt(lengthSquared);
    return r * (3.0f - lengthSquared * r * r) * 0.5f;
}

void Normalise(float* v)
{
    const float r = RefinedRsqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
}

void Cross(float* out, const float* a, const float* b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Written so that a NaN fails both comparisons and so counts as zero.
bool IsNonZero(float v) { return v < 0.0f || v > 0.0f; }

// The degenerate projections: zero extent or an empty depth range.
bool ProjectionIsDegenerate(float extentA, float extentB, float zNear, float zFar)
{
    return !IsNonZero(extentA) || !IsNonZero(extentB) || !(zNear < zFar || zNear > zFar);
}

// The depth row shared by both perspective builders: z' = z f / (f - n) -
// n f / (f - n) with w' = z maps z = n to depth 0 and z = f to depth 1.
void SetPerspectiveDepth(float* out, float zNear, float zFar)
{
    out[10] = zFar / (zFar - zNear);
    out[11] = 1.0f;
    out[14] = -zNear * zFar / (zFar - zNear);
    out[15] = 0.0f;
}

// ---- Block upkeep ----

void RecomputeWorldView() { Matrix_Multiply(g_block[MATRIX_WORLD_VIEW], g_block[MATRIX_WORLD], g_block[MATRIX_VIEW]); }

void RecomputeWorldViewProjection()
{
    Matrix_Multiply(g_block[MATRIX_WORLD_VIEW_PROJECTION], g_block[MATRIX_WORLD_VIEW], g_block[MATRIX_PROJECTION]);
}

// The front face depends on whether the target is the window or a render
// target, so a new projection re-sends the cull mode already in force.
void ReapplyCullMode() { Graphics_ApplyRenderState(kCullModeState, Graphics_GetRecordedRenderState().cullMode); }

void Upload()
{
    if (g_uploader != nullptr) g_uploader(&g_block[0][0]);
}

}  // namespace

float Matrix_RefinedRsqrt(float lengthSquared) { return RefinedRsqrt(lengthSquared); }

// ---- The block ----

void Graphics_SetMatrix(int32_t index, const float* m)
{
    if (index < MATRIX_VIEW || index > MATRIX_WORLD || m == nullptr) {
        DebugConsole->Output("Graphics_SetMatrix: matrix %d cannot be set\n", index);
        return;
    }
    if (!GraphicsDeviceReady) return;
    Batch_Flush();
    std::memcpy(g_block[index], m, sizeof g_block[index]);
    Graphics_InvalidateViewBounds();
    if (index == MATRIX_PROJECTION) {
        RecomputeWorldViewProjection();
        ReapplyCullMode();
    } else {
        RecomputeWorldView();
        RecomputeWorldViewProjection();
        Light_MatricesChanged();
    }
    Upload();
}

void Graphics_SetMatrices(const float* world, const float* view, const float* projection)
{
    if (!GraphicsDeviceReady) return;
    Batch_Flush();
    if (world != nullptr) std::memcpy(g_block[MATRIX_WORLD], world, sizeof g_block[MATRIX_WORLD]);
    if (view != nullptr) std::memcpy(g_block[MATRIX_VIEW], view, sizeof g_block[MATRIX_VIEW]);
    if (projection != nullptr) std::memcpy(g_block[MATRIX_PROJECTION], projection, sizeof g_block[MATRIX_PROJECTION]);
    Graphics_InvalidateViewBounds();
    const bool worldViewChanged = world != nullptr || view != nullptr;
    if (worldViewChanged) RecomputeWorldView();
    RecomputeWorldViewProjection();
    if (worldViewChanged) Light_MatricesChanged();
    if (projection != nullptr) ReapplyCullMode();
    Upload();
}

void Graphics_GetMatrix(int32_t index, float* out)
{
    if (index < 0 || index >= MATRICES_MAX) {
        DebugConsole->Output("Graphics_GetMatrix: no matrix %d\n", index);
        Matrix_BuildIdentity(out);
        return;
    }
    std::memcpy(out, g_block[index], sizeof g_block[index]);
}

const float* Graphics_GetMatrixBlock() { return &g_block[0][0]; }

void Graphics_SetMatrixUploader(void (*upload)(const float* block)) { g_uploader = upload; }

void Graphics_ResetMatrices()
{
    std::memset(g_block, 0, sizeof g_block);
    g_uploader = nullptr;
}

// ---- Builders ----

void Matrix_Multiply(float* out, const float* a, const float* b)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
}

void Matrix_BuildIdentity(float* out)
{
    std::memset(out, 0, kMatrixFloats * sizeof(float));
    out[0] = out[5] = out[10] = out[15] = 1.0f;
}

// The three axis rotations share one shape: identity with the plane of the
// two other axes (i, j) holding c at (i,i) and (j,j), -s at (i,j), s at (j,i).
static void BuildPlaneRotation(float* out, int i, int j, float degrees)
{
    const float angle = degrees * kDegreesToRadians;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    Matrix_BuildIdentity(out);
    out[i * 4 + i] = c;
    out[i * 4 + j] = -s;
    out[j * 4 + i] = s;
    out[j * 4 + j] = c;
}

void Matrix_BuildRotationX(float* out, float degrees) { BuildPlaneRotation(out, 1, 2, degrees); }
// About y the pair is (z, x): -s lands in m8 and s in m2.
void Matrix_BuildRotationY(float* out, float degrees) { BuildPlaneRotation(out, 2, 0, degrees); }
void Matrix_BuildRotationZ(float* out, float degrees) { BuildPlaneRotation(out, 0, 1, degrees); }

void Matrix_BuildRotationAxis(float* out, float* axis, float degrees)
{
    Normalise(axis);
    const float x = axis[0], y = axis[1], z = axis[2];
    const float angle = degrees * kDegreesToRadians;
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    const float t = 1.0f - c;
    std::memset(out, 0, kMatrixFloats * sizeof(float));
    out[0] = x * x * t + c;
    out[1] = x * y * t + z * s;
    out[2] = x * z * t - y * s;
    out[4] = x * y * t - z * s;
    out[5] = y * y * t + c;
    out[6] = y * z * t + x * s;
    out[8] = x * z * t + y * s;
    out[9] = y * z * t - x * s;
    out[10] = z * z * t + c;
    out[15] = 1.0f;
}

void Matrix_BuildLookAt(float* out, const float* eye, const float* at, const float* up)
{
    float zAxis[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
    Normalise(zAxis);
    float upUnit[3] = {up[0], up[1], up[2]};
    Normalise(upUnit);
    float xAxis[3];
    Cross(xAxis, upUnit, zAxis);
    Normalise(xAxis);
    float yAxis[3];
    Cross(yAxis, zAxis, xAxis);
    Normalise(yAxis);
    // The axes are the columns, so v * M gives v's coordinates along each.
    const float* axes[3] = {xAxis, yAxis, zAxis};
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row) out[row * 4 + col] = axes[col][row];
        out[12 + col] = -Dot(axes[col], eye);
    }
    out[3] = out[7] = out[11] = 0.0f;
    out[15] = 1.0f;
}

void Matrix_BuildPerspective(float* out, float width, float height, float zNear, float zFar)
{
    if (ProjectionIsDegenerate(width, height, zNear, zFar)) {
        Matrix_BuildIdentity(out);
        return;
    }
    std::memset(out, 0, kMatrixFloats * sizeof(float));
    out[0] = 2.0f * zNear / width;
    out[5] = 2.0f * zNear / height;
    SetPerspectiveDepth(out, zNear, zFar);
}

void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float zNear, float zFar)
{
    if (ProjectionIsDegenerate(fovRadians, aspect, zNear, zFar)) {
        Matrix_BuildIdentity(out);
        return;
    }
    const float t = std::tan(fovRadians * 0.5f);
    std::memset(out, 0, kMatrixFloats * sizeof(float));
    out[0] = 1.0f / t / aspect;
    out[5] = 1.0f / t;
    SetPerspectiveDepth(out, zNear, zFar);
}

void Matrix_BuildOrtho(float* out, float width, float height, float zNear, float zFar)
{
    if (ProjectionIsDegenerate(width, height, zNear, zFar)) {
        Matrix_BuildIdentity(out);
        return;
    }
    std::memset(out, 0, kMatrixFloats * sizeof(float));
    out[0] = 2.0f / width;
    out[5] = 2.0f / height;
    out[10] = 1.0f / (zFar - zNear);
    out[14] = zNear / (zNear - zFar);
    out[15] = 1.0f;
}
