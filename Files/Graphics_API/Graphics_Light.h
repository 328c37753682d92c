// Lights: the ambient colour and the eight lights of lit drawing, each
// directional or a point light with a range, switched on one by one.
//
// Two sets describe the same lights: the renderer set, shaped for the
// built-in lit programs (read at every lit draw), and the shader set,
// shaped for game shaders' light uniforms and the light getters. The
// script's light operations below keep both; the renderer operations
// alone keep only the renderer set. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kLightCount = 8;
constexpr int32_t kLightKindDirectional = 0;
constexpr int32_t kLightKindPoint = 1;
// The range a directional light is given: it reaches everything.
constexpr float kLightDirectionalRange = 1000000.0f;
// A point light's range of 0 or less becomes this in the renderer set.
constexpr float kLightMinimumRange = 0.001f;

// The light set shaped for the built-in lit programs. Colours are red,
// green, blue, alpha floats; a directional light's vector is its direction
// (w 0) and its range 1000000; a point light's vector its position (w 1).
// Invariant: lightsToCover is the larger of the enabled directional and
// enabled point counts, kept by every define and every switch.
struct SRendererLights {
    float ambient[4];
    float colour[kLightCount][4];
    float vector[kLightCount][4];
    float range[kLightCount];
    int32_t kind[kLightCount];
    int32_t enabledMask;    // bit i: light i is on
    int32_t lightsToCover;  // the larger of the enabled directional and point counts
};
extern SRendererLights RendererLights;

// The light set shaped for game shaders and the light getters.
struct SShaderLights {
    uint32_t ambient;                // the colour word as given, alpha byte included
    float direction[kLightCount][4]; // directional: towards the light, w 1; point: 0
    float position[kLightCount][4];  // point: x, y, z and the range as given; directional: 0
    float colour[kLightCount][4];    // red, green, blue, 1
    float enabled[kLightCount];      // 1 on, 0 off
    int32_t kind[kLightCount];
    bool lighting;                   // as last switched
};
extern SShaderLights ShaderLights;

// ---- renderer operations: the index is taken modulo 8; colours are
// words with red in the low byte.

void Light_SetAmbient(uint32_t colour);
// (dx, dy, dz) is stored as given, normalised or not.
void Light_DefineDirection(int32_t index, uint32_t colour, float dx, float dy, float dz);
void Light_DefinePoint(int32_t index, uint32_t colour, float x, float y, float z, float range);
void Light_Enable(int32_t index, bool on);
// Told after every change of the view or world matrix. Light vectors stay
// in world space as the script defined them and are never carried through
// the view, so there is nothing to redo.
void Light_MatricesChanged();

// ---- the script's light operations: both sets. An index outside 0-7 is
// reported as a runtime error and changes nothing (false).

void Light_ScriptDefineAmbient(int32_t colour);
// The direction is normalised; a zero (or non-finite) direction is kept as
// (0, 0, 0), a light that lights nothing.
bool Light_ScriptDefineDirection(int32_t index, float dx, float dy, float dz, int32_t colour);
bool Light_ScriptDefinePoint(int32_t index, float x, float y, float z, float range, int32_t colour);
bool Light_ScriptEnable(int32_t index, bool on);
// Lighting as a whole (render state 21).
void Light_ScriptSetLighting(bool on);

// Both sets back to their values at program start.
void Light_Reset();
