// Lights: the ambient colour and the eight lights of lit drawing.
//
// So far the matrix block's notification and the renderer light set that
// the built-in lit programs read; the script's light built-ins come later.
#pragma once

#include <cstdint>

constexpr int32_t kLightCount = 8;
constexpr int32_t kLightKindDirectional = 0;
constexpr int32_t kLightKindPoint = 1;

// The light set shaped for the built-in lit programs. Colours are red,
// green, blue, alpha floats; a directional light's vector is its direction
// (w 0) and its range 1000000; a point light's vector its position (w 1).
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

// The renderer light set back to its values at program start.
void Light_Reset();

// Told after every change of the view or world matrix. Light vectors stay
// in world space as the script defined them and are never carried through
// the view, so there is nothing to redo.
void Light_MatricesChanged();
