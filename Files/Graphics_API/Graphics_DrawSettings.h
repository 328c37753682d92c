// Drawing settings: draw colour and alpha, texture interpolation; and the
// 2D primitives drawn in the draw colour.
//
// So far only what the game start and the application's message box use;
// the other settings and primitives come with the rendering back end.
#pragma once

#include <cstdint>

// The draw colour word: red in bits 0-7, green 8-15, blue 16-23, alpha
// 24-31. Setting the colour keeps the alpha byte.
void Graphics_SetDrawColour(uint32_t colour);
uint32_t Graphics_GetDrawColour();
// The draw alpha (0-1, clamped; 255 x alpha truncated into the colour's top
// byte) and the colour from three bytes. The first argument lands in the
// blue byte and the third in the red one.
void Graphics_SetDrawColourAlpha(int32_t blue, int32_t green, int32_t red, float alpha);
// The draw alpha as 0-1.
float Graphics_GetDrawAlpha();
// Linear (on) or point (off) filtering for all texture stages: every
// stage's flag, and its sampler states 0 and 1. Get answers stage 0's flag.
void Graphics_SetTextureInterpolation(bool on);
bool Graphics_GetTextureInterpolation();

// The settings the render-state manager's SetDefaults resets (the draw
// colour and alpha are not among them).
struct SSavedDrawSettings {
    bool hiddenWanted;          // depth testing in 3D mode
    bool perspectiveWanted;     // 3D view areas use perspective
    bool interpolation[8];      // per texture stage
    bool repeat[8];             // per texture stage
    bool fogOn;                 // the fog as last given
    uint32_t fogColour;
    float fogStart;
    float fogEnd;
};
const SSavedDrawSettings& Graphics_GetSavedDrawSettings();
// Hidden-surface removal and perspective wanted, interpolation on and
// repeat off on every stage, fog off with colour 0 from 0.0 to 1.0.
void Graphics_ResetSavedDrawSettings();

// A rectangle in the draw colour over the pixels (x1, y1) to (x2, y2), both
// corners included, in the drawable's pixels (origin top left); filled, or
// its one-pixel outline. Until the vertex batch comes it is cleared into
// the current OpenGL context at once; nothing without a context.
void Graphics_DrawRectangle(bool outline, float x1, float y1, float x2, float y2);
