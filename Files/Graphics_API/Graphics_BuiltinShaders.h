// The built-in GLSL programs that stand in for the fixed-function pipeline:
// vertex colour times texture, linear fog, alpha test and per-vertex
// lighting with up to eight lights.
//
// Four families, each compiled up front in every combination of its
// features, so that no state change compiles anything during a frame:
//   textured (layout 24)           4 variants: fog x alpha test
//   textured 3D, unlit (layout 36) 4 variants
//   textured 3D, lit (layout 36)  16 variants: fog x alpha test x 1, 2, 4, 8 lights
//   untextured (layout 16)         4 variants
// Variant bits: 0 fog, 1 alpha test, 2-3 (lit only) the light-count step k,
// the program's light arrays holding 1 << k entries.
//
// Before each draw Batch_SelectProgram picks the program for the layout
// and the recorded render state (or takes the game's current program),
// feeds it the state as uniforms and enables the attribute arrays the draw
// needs. Main thread only, with the OpenGL context current.
#pragma once

#include <cstdint>

struct GLShaderProgram;

enum EBuiltinFamily : int32_t {
    BUILTIN_FAMILY_TEXTURED,
    BUILTIN_FAMILY_TEXTURED_3D,
    BUILTIN_FAMILY_LIT_3D,
    BUILTIN_FAMILY_UNTEXTURED,
    BUILTIN_FAMILY_COUNT
};

constexpr int32_t kBuiltinVariantFog = 1;
constexpr int32_t kBuiltinVariantAlphaTest = 2;
constexpr int32_t kBuiltinLightStepShift = 2;

// Compiles every family whose first variant is still -1; a variant that
// fails keeps -1 (the compiler's log is on the log console).
void Graphics_CreateBuiltinShaders();
// Forgets every family's programs (after the programs were deleted).
void Graphics_ResetBuiltinShaders();
// The program-table index of a family's variant; -1 when not compiled or
// out of range.
int32_t Graphics_GetBuiltinProgram(int32_t family, int32_t variant);
int32_t Graphics_BuiltinVariantCount(int32_t family);

// The program for a draw of this layout, bound and fed, with its attribute
// arrays enabled; null when none fits (the draw is then skipped).
GLShaderProgram* Batch_SelectProgram(int32_t layout);
// Disables every attribute array the last selection enabled.
void Batch_DisableAttributes();
