// The matrix built-ins: reading and setting the view, projection and world
// matrices, building and multiplying matrices and transforming a point on
// script arrays, a script-level matrix stack, and a view frustum that tests
// spheres for visibility.
//
// A matrix at the script level is an array whose first row holds 16
// numbers in the renderer's order (row-major, row vectors, the translation
// in elements 12-14); results are new one-row arrays. The stack and the
// planes are script data only: nothing in the renderer reads them, and
// they live for the whole run. Main thread only.
#pragma once

#include <cstdint>

// Entries 0-50; entry 0 is the base, and the stack is empty while the top
// index is 0.
constexpr int32_t kMatrixStackEntries = 51;

struct SMatrixStack {
    float entries[kMatrixStackEntries][16];
    int32_t top;   // 0 .. kMatrixStackEntries - 1
};
extern SMatrixStack MatrixStack;

// Left, right, top, bottom, near, far; each (a, b, c, d) with (a, b, c) of
// unit length once built. A point is inside a plane when a x + b y + c z + d
// is not negative.
constexpr int32_t kFrustumPlaneCount = 6;
extern float FrustumPlanes[kFrustumPlaneCount][4];

// Adds matrix_get ... frustum_test_sphere (12 names, in their order).
void Function_Matrix_Register();
// Adds the six matrix_stack_ names (data files with the version-2 flag).
void Function_Matrix_RegisterStack();

// Top index 0 and entry 0 the identity, as matrix_stack_clear leaves it.
void MatrixStack_Clear();
