// The five-matrix block every vertex is transformed by, and the matrix
// builders the rest of the renderer uses.
//
// A matrix is 16 floats in row-major order, m[r * 4 + c]. Vectors are rows
// multiplied on the left (v' = v * M): a translation sits in elements 12,
// 13 and 14, and A * B applies A first. OpenGL receives the same 16 floats
// untransposed, where the shaders compute M * v on column vectors; both
// readings describe the same transformation. Projections are left-handed
// and map depth to 0 (near) .. 1 (far) after the divide.
//
// Main thread only.
#pragma once

#include <cstdint>

// Slots of the block, in the order of the shaders' lc_Matrices array and of
// the script's matrix_view, matrix_projection and matrix_world. The last
// two are derived: world-view = world * view, world-view-projection =
// world-view * projection.
enum : int32_t {
    MATRIX_VIEW = 0,
    MATRIX_PROJECTION = 1,
    MATRIX_WORLD = 2,
    MATRIX_WORLD_VIEW = 3,
    MATRIX_WORLD_VIEW_PROJECTION = 4,
    MATRICES_MAX = 5,
};

// Degrees to radians, as a float: every angle-taking builder and caller
// converts with this same factor, so their results agree bit for bit.
constexpr float kDegreesToRadians = 0.017453292f;

// ---- The block ----

// Sets the view (0), projection (1) or world (2) matrix after flushing the
// vertex batch, and recomputes what derives from it. Does nothing until the
// graphics device is initialised. Other indices and a null matrix are
// refused with a console line and change nothing.
void Graphics_SetMatrix(int32_t index, const float* m);
// Sets any of world, view and projection at once (null keeps that one),
// with a single batch flush and a single upload.
void Graphics_SetMatrices(const float* world, const float* view, const float* projection);
// Copies matrix 0-4 of the block to out. Another index gives the identity
// and a console line.
void Graphics_GetMatrix(int32_t index, float* out);
// The whole block, MATRICES_MAX matrices back to back, as the programs
// upload it to lc_Matrices.
const float* Graphics_GetMatrixBlock();

// A game shader's program takes the block whenever a matrix changes. The
// shader module installs this upload; it sends the block to the current
// game shader when there is one. Null uninstalls.
void Graphics_SetMatrixUploader(void (*upload)(const float* block));

// Every matrix of the block back to zero and no uploader, as before the
// graphics start-up.
void Graphics_ResetMatrices();

// ---- Builders: each writes all 16 elements of out ----

// out = a * b; out must not alias a or b.
void Matrix_Multiply(float* out, const float* a, const float* b);
void Matrix_BuildIdentity(float* out);
void Matrix_BuildRotationX(float* out, float degrees);
void Matrix_BuildRotationY(float* out, float degrees);
void Matrix_BuildRotationZ(float* out, float degrees);
// The axis (three floats) is normalised in place: the caller's vector
// changes.
void Matrix_BuildRotationAxis(float* out, float* axis, float degrees);
// The view from eye towards at: eye goes to the origin and at onto +z.
void Matrix_BuildLookAt(float* out, const float* eye, const float* at, const float* up);
// The projections give the identity when the width (field of view) or the
// height (aspect) is 0 or when near equals far, a NaN counting as equal.
void Matrix_BuildPerspective(float* out, float width, float height, float zNear, float zFar);
void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float zNear, float zFar);
void Matrix_BuildOrtho(float* out, float width, float height, float zNear, float zFar);
// 1 / sqrt(x) refined by one Newton step, as every normalisation of the
// renderer takes it; non-finite for 0.
float Matrix_RefinedRsqrt(float lengthSquared);
