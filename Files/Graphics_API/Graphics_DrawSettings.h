// Drawing settings: draw colour and alpha, blending, colour write mask,
// culling, shading, fog, alpha test, per-stage texture interpolation and
// repeat, circle precision, and clearing the target. Settings are requests
// to the render-state manager; they reach OpenGL at the next batch flush.
// The primitives drawn with them are in Graphics_Primitives.h.
//
// Main thread only.
#pragma once

#include <cstdint>

// Precision (segments of circles and ellipses) is a multiple of 4 within
// these bounds.
constexpr int32_t kCirclePrecisionMin = 4;
constexpr int32_t kCirclePrecisionMax = 64;
constexpr int32_t kCirclePrecisionAtStart = 24;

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
// r | g << 8 | b << 16.
uint32_t Graphics_MakeColour(int32_t r, int32_t g, int32_t b);
// The draw alpha from a (clamped to 0-1, 255 x a truncated); the colour's
// top byte follows.
void Graphics_SetDrawAlpha(float alpha);
// (colour & 0xFFFFFF) with the draw alpha in the top byte.
uint32_t Graphics_WithDrawAlpha(uint32_t colour);

// Blend factors (render states 6, 7 and their alpha twins 34, 35): modes 0
// normal (also any unknown mode), 1 add, 2 max, 3 subtract; blending
// itself (state 12) is left as it is.
void Graphics_SetBlendMode(int32_t mode);
void Graphics_SetBlendModeExt(int32_t source, int32_t destination);
// Render state 24: r + 2g + 4b + 8a.
void Graphics_SetColourWriteEnable(bool r, bool g, bool b, bool a);
// Render state 8: 2 (cull) when on, 0 when off.
void Graphics_SetCulling(bool on);
// Render state 3: 2 smooth, 1 flat.
void Graphics_SetShading(bool smooth);
// Render state 4.
void Graphics_SetZWriteEnable(bool on);
// Remembers the fog (colour made opaque) and asks for it: state 13 on or
// off, linear mode (16 = 3) when on, colour 15, start 17 and end 18 as
// float bit patterns.
void Graphics_SetFog(bool on, uint32_t colour, float start, float end);
// Render state 5; requested only while the device is initialised.
void Graphics_SetAlphaTest(bool on);
bool Graphics_GetAlphaTest();
// Render state 10.
void Graphics_SetAlphaTestRef(uint32_t value);
uint32_t Graphics_GetAlphaTestRef();
// Linear (on) or point (off) filtering for all texture stages: every
// stage's flag, and its sampler states 0 and 1. Get answers stage 0's flag.
void Graphics_SetTextureInterpolation(bool on);
bool Graphics_GetTextureInterpolation();
// One stage's flag and filters; a stage outside 0-7 is ignored.
void Graphics_SetTextureInterpolationExt(int32_t stage, bool on);
// Wrapping (on; sampler states 2 and 3 = 0) or clamping (off; 1) for all
// stages, or one; a stage outside 0-7 is ignored. Get answers stage 0's.
void Graphics_SetTextureRepeat(bool on);
void Graphics_SetTextureRepeatExt(int32_t stage, bool on);
bool Graphics_GetTextureRepeat();
// Flushes the batch; blending with the vertex colour is always on here.
void Graphics_SetTextureBlending(bool on);
// Below 4 becomes 4, above 64 becomes 64, else rounded down to a multiple
// of 4; the unit-circle tables are rebuilt for it.
void Graphics_SetCirclePrecision(int32_t precision);
int32_t Graphics_GetCirclePrecision();
// cos and sin of 2 pi i / precision for i = 0 ... precision (the last
// entry is the full turn).
const float* Graphics_GetCircleCos();
const float* Graphics_GetCircleSin();
// After start-up and a device reset: blending on, the depth test as 3D
// mode and the wish say, the remembered fog, the default texture on stage
// 0, the start-up interpolation, stage 0's repeat for all stages, and
// every state sent again. Nothing while the device is not initialised.
void Graphics_ReapplyDrawState();
// The 3D wishes: perspective for 3D view areas (taken at the next view
// set-up) and hidden-surface removal, whose depth test (render state 1) is
// on only while 3D mode is on too. Lighting is render state 21.
void Graphics_SetPerspective(bool on);
void Graphics_SetHidden(bool on);
void Graphics_SetLighting(bool on);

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

// Colour, depth and stencil of the current target (flushing first); inside
// a surface whose texture is larger, the one-pixel border that bilinear
// sampling reads is cleared too. The alpha form takes the top byte from a
// (clamped to 0-1, 255 x a truncated).
void Graphics_DrawClear(uint32_t colour);
void Graphics_DrawClearAlpha(uint32_t colour, float alpha);

// The draw colour, alpha and circle precision as at program start (black,
// opaque, 24) (tests; SetDefaults keeps them).
void Graphics_ResetDrawSettings();
