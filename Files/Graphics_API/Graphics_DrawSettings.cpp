/*
 * Holds the draw colour, a remembered set of 3D, sampler and fog settings, and the unit-circle
 * tables, and turns setter calls into requests to CRenderStateManager. Setters whose value must
 * survive a device reset write s_saved as well as the request, and Graphics_ReapplyDrawState later
 * rebuilds state from that copy. The draw colour and circle tables send no render state; other
 * code fetches them through the getters. Clearing does not wait for a batch: it flushes what is
 * pending and then clears.
 */
#include "Graphics_API/Graphics_DrawSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Clear.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/RenderStateManager.h"

namespace {

constexpr int32_t kDepthTestState = 1;
constexpr int32_t kShadeModeState = 3;
constexpr int32_t kZWriteState = 4;
constexpr int32_t kAlphaTestState = 5;
constexpr int32_t kBlendSourceState = 6;
constexpr int32_t kBlendDestState = 7;
constexpr int32_t kCullModeState = 8;
constexpr int32_t kAlphaRefState = 10;
constexpr int32_t kBlendEnableState = 12;
constexpr int32_t kFogEnableState = 13;
constexpr int32_t kFogColourState = 15;
constexpr int32_t kFogModeState = 16;
constexpr int32_t kFogStartState = 17;
constexpr int32_t kFogEndState = 18;
constexpr int32_t kLightingState = 21;
constexpr int32_t kColourWriteState = 24;
constexpr int32_t kBlendSourceAlphaState = 34;
constexpr int32_t kBlendDestAlphaState = 35;
constexpr int32_t kFogLinear = 3;

constexpr int32_t kSamplerMinFilter = 0;
constexpr int32_t kSamplerMagFilter = 1;
constexpr int32_t kSamplerAddressU = 2;
constexpr int32_t kSamplerAddressV = 3;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;

// Source and destination factor codes of the four blend modes.
constexpr uint32_t kBlendModes[4][2] = {{5, 6}, {5, 2}, {5, 4}, {1, 4}};

constexpr float kPi = 3.1415927f;

uint32_t s_drawColour = 0xFF000000u;
// The values are positional, so they must follow the member order of SSavedDrawSettings. The empty
// braces leave repeat false on every stage.
constexpr SSavedDrawSettings kSavedAtStart = {
    true, true, {true, true, true, true, true, true, true, true}, {}, false, 0, 0.0f, 1.0f,
};
SSavedDrawSettings s_saved = kSavedAtStart;

// The extra entry holds the closing point: at precision 64 the loop in BuildCircleTables writes
// index 64.
struct SCircleTables {
    int32_t precision;
    float cosines[kCirclePrecisionMax + 1];
    float sines[kCirclePrecisionMax + 1];
};

// Clamping keeps a component inside its own byte once shifted: 300 becomes 255 instead of spilling
// into the next channel, and -1 becomes 0.
uint32_t ClampByte(int32_t value) { return uint32_t(std::clamp(value, 0, 255)); }

uint32_t AlphaByte(float alpha)
{
    // NaN is tested first because std::clamp would hand it through, and converting it to an
    // integer is undefined. The conversion truncates, so 0.5 gives 127.5 and then 127.
    const float clamped = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    return uint32_t(255.0f * clamped);
}

// Render states carry 32-bit integers, so a float travels as its bit pattern: 1.0 goes out as
// 0x3F800000, where a plain cast would send 1.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The precision divides the angle and bounds the writes, so it must lie between 1 and
// kCirclePrecisionMax. At 24, entry 6 is a quarter turn, with cosine about 0 and sine 1.
SCircleTables BuildCircleTables(int32_t precision)
{
    SCircleTables tables{precision, {}, {}};
    for (int32_t i = 0; i <= precision; ++i) {
        const float angle = 2.0f * kPi * float(i) / float(precision);
        tables.cosines[i] = std::cos(angle);
        tables.sines[i] = std::sin(angle);
    }
    return tables;
}
// The getters return pointers into this object, so they stay usable after a precision change but
// then read the new values.
SCircleTables s_circle = BuildCircleTables(kCirclePrecisionAtStart);

// Guards the indexing of the saved flag arrays, which have eight entries; kSamplerStageCount must
// not exceed that.
bool ValidStage(int32_t stage) { return stage >= 0 && stage < kSamplerStageCount; }

// Does no range check, so callers pass a stage that ValidStage accepts or that their loop bounds.
void ApplyInterpolation(int32_t stage, bool on)
{
    s_saved.interpolation[stage] = on;
    CRenderStateManager::SetSamplerState(stage, kSamplerMinFilter, on ? 1 : 0);
    CRenderStateManager::SetSamplerState(stage, kSamplerMagFilter, on ? 1 : 0);
}

void ApplyRepeat(int32_t stage, bool on)
{
    s_saved.repeat[stage] = on;
    CRenderStateManager::SetSamplerState(stage, kSamplerAddressU, on ? kAddressWrap : kAddressClamp);
    CRenderStateManager::SetSamplerState(stage, kSamplerAddressV, on ? kAddressWrap : kAddressClamp);
}

// The surface's texture behind the current framebuffer, null for the window
// or a framebuffer no texture owns.
const GLTexture* CurrentSurfaceTexture()
{
    const uint32_t framebuffer = RenderTarget_GetCurrentFramebuffer();
    // The window has framebuffer 0; returning here keeps a texture whose field holds 0 from being
    // taken for its surface.
    if (framebuffer == 0) return nullptr;
    for (const GLTexture* texture = GLTexture_GetList(); texture != nullptr; texture = texture->next)
        if (texture->framebuffer == int32_t(framebuffer)) return texture;
    return nullptr;
}

} // namespace

// ============================================================ draw colour

void Graphics_SetDrawColour(uint32_t colour) { s_drawColour = (colour & 0xFFFFFFu) | (s_drawColour & 0xFF000000u); }

uint32_t Graphics_GetDrawColour() { return s_drawColour; }

void Graphics_SetDrawColourAlpha(int32_t blue, int32_t green, int32_t red, float alpha)
{
    // Blue 255, green 128, red 0 and alpha 1 give 0xFFFF8000.
    s_drawColour = ClampByte(red) | ClampByte(green) << 8 | ClampByte(blue) << 16 | AlphaByte(alpha) << 24;
}

// The factor is about 1/255. Truncation on the way in makes the round trip inexact: an alpha of
// 0.5 is stored as 127 and read back as about 0.498.
float Graphics_GetDrawAlpha() { return float(s_drawColour >> 24) * 0.003921569f; }

uint32_t Graphics_MakeColour(int32_t r, int32_t g, int32_t b) { return ClampByte(r) | ClampByte(g) << 8 | ClampByte(b) << 16; }

void Graphics_SetDrawAlpha(float alpha) { s_drawColour = (s_drawColour & 0xFFFFFFu) | AlphaByte(alpha) << 24; }

uint32_t Graphics_WithDrawAlpha(uint32_t colour) { return (colour & 0xFFFFFFu) | (s_drawColour & 0xFF000000u); }

// ============================================================ render states

void Graphics_SetBlendMode(int32_t mode)
{
    // The range test comes before the lookup, so an unknown mode reads row 0 rather than memory
    // outside the table.
    const uint32_t* factors = kBlendModes[mode >= 0 && mode < 4 ? mode : 0];
    Graphics_SetBlendModeExt(int32_t(factors[0]), int32_t(factors[1]));
}

// Colour and alpha get the same pair of factors, so changing one without the other needs a
// separate request.
void Graphics_SetBlendModeExt(int32_t source, int32_t destination)
{
    CRenderStateManager::SetRenderState(kBlendSourceState, uint32_t(source));
    CRenderStateManager::SetRenderState(kBlendDestState, uint32_t(destination));
    CRenderStateManager::SetRenderState(kBlendSourceAlphaState, uint32_t(source));
    CRenderStateManager::SetRenderState(kBlendDestAlphaState, uint32_t(destination));
}

void Graphics_SetColourWriteEnable(bool r, bool g, bool b, bool a)
{
    CRenderStateManager::SetRenderState(kColourWriteState, uint32_t(r) | uint32_t(g) << 1 | uint32_t(b) << 2 |
                                                               uint32_t(a) << 3);
}

void Graphics_SetCulling(bool on) { CRenderStateManager::SetRenderState(kCullModeState, on ? 2 : 0); }

void Graphics_SetShading(bool smooth) { CRenderStateManager::SetRenderState(kShadeModeState, smooth ? 2 : 1); }

void Graphics_SetZWriteEnable(bool on) { CRenderStateManager::SetRenderState(kZWriteState, on ? 1 : 0); }

void Graphics_SetFog(bool on, uint32_t colour, float start, float end)
{
    // Forcing the top byte makes repeated calls harmless: Graphics_ReapplyDrawState passes the
    // saved colour back in and gets the same word.
    const uint32_t opaque = (colour & 0xFFFFFFu) | 0xFF000000u;
    s_saved.fogOn = on;
    s_saved.fogColour = opaque;
    s_saved.fogStart = start;
    s_saved.fogEnd = end;
    CRenderStateManager::SetRenderState(kFogEnableState, on ? 1 : 0);
    if (on) CRenderStateManager::SetRenderState(kFogModeState, kFogLinear);
    CRenderStateManager::SetRenderState(kFogColourState, opaque);
    CRenderStateManager::SetRenderState(kFogStartState, FloatBits(start));
    CRenderStateManager::SetRenderState(kFogEndState, FloatBits(end));
}

void Graphics_SetAlphaTest(bool on)
{
    // A call made before the device is initialised is dropped, not deferred, since s_saved has no
    // field for the alpha test.
    if (Graphics_IsInitialised()) CRenderStateManager::SetRenderState(kAlphaTestState, on ? 1 : 0);
}

bool Graphics_GetAlphaTest() { return CRenderStateManager::GetRenderState(kAlphaTestState) != 0; }

void Graphics_SetAlphaTestRef(uint32_t value) { CRenderStateManager::SetRenderState(kAlphaRefState, value); }

uint32_t Graphics_GetAlphaTestRef() { return CRenderStateManager::GetRenderState(kAlphaRefState); }

// ============================================================ texture stages

void Graphics_SetTextureInterpolation(bool on)
{
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) ApplyInterpolation(stage, on);
}

void Graphics_SetTextureInterpolationExt(int32_t stage, bool on)
{
    if (ValidStage(stage)) ApplyInterpolation(stage, on);
}

bool Graphics_GetTextureInterpolation() { return s_saved.interpolation[0]; }

void Graphics_SetTextureRepeat(bool on)
{
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) ApplyRepeat(stage, on);
}

void Graphics_SetTextureRepeatExt(int32_t stage, bool on)
{
    if (ValidStage(stage)) ApplyRepeat(stage, on);
}

bool Graphics_GetTextureRepeat() { return s_saved.repeat[0]; }

void Graphics_SetTextureBlending(bool) { Batch_Flush(); }

// Only the wish is stored; no render state changes here.
void Graphics_SetPerspective(bool on) { s_saved.perspectiveWanted = on; }

void Graphics_SetHidden(bool on)
{
    // The wish is kept even when 3D mode is off and the depth test is therefore requested as 0, so
    // Graphics_ReapplyDrawState can combine it with the mode again.
    s_saved.hiddenWanted = on;
    CRenderStateManager::SetRenderState(kDepthTestState, on && Graphics3DModeFlag ? 1 : 0);
}

void Graphics_SetLighting(bool on) { CRenderStateManager::SetRenderState(kLightingState, on ? 1 : 0); }

const SSavedDrawSettings& Graphics_GetSavedDrawSettings() { return s_saved; }

// Replaces only the remembered values; render states already requested stay as they are.
void Graphics_ResetSavedDrawSettings() { s_saved = kSavedAtStart; }

// ============================================================ circle precision

void Graphics_SetCirclePrecision(int32_t precision)
{
    // Both bounds are multiples of 4, so only values between them need the mask: 30 becomes 28.
    if (precision < kCirclePrecisionMin) precision = kCirclePrecisionMin;
    else if (precision > kCirclePrecisionMax) precision = kCirclePrecisionMax;
    else precision &= ~3;
    s_circle = BuildCircleTables(precision);
}

int32_t Graphics_GetCirclePrecision() { return s_circle.precision; }

const float* Graphics_GetCircleCos() { return s_circle.cosines; }

const float* Graphics_GetCircleSin() { return s_circle.sines; }

// ============================================================ device state

void Graphics_ReapplyDrawState()
{
    if (!Graphics_IsInitialised()) return;
    CRenderStateManager::SetRenderState(kBlendEnableState, 1);
    CRenderStateManager::SetRenderState(kDepthTestState, s_saved.hiddenWanted && Graphics3DModeFlag ? 1 : 0);
    Graphics_SetFog(s_saved.fogOn, s_saved.fogColour, s_saved.fogStart, s_saved.fogEnd);
    GLTexture_SetStage(0, nullptr);
    // This overwrites the saved interpolation flags of every stage with the start-up choice, so
    // settings made per stage do not survive.
    Graphics_SetTextureInterpolation(Graphics_GetStartInterpolation());
    Batch_Flush();
    Graphics_SetTextureBlending(true);
    // Stage 0 decides for all, so a different repeat setting on another stage is lost here.
    Graphics_SetTextureRepeat(s_saved.repeat[0]);
    // Comes last so that the states requested above are part of what is sent.
    CRenderStateManager::ResendAll();
}

// ============================================================ clearing

void Graphics_DrawClear(uint32_t colour)
{
    // Primitives still in the batch were drawn before the clear; flushed later, they would appear
    // on top of it.
    Batch_Flush();
    // A surface drawn with bilinear filtering samples one pixel beyond its
    // size where its texture was rounded up: clear that border too.
    int32_t viewport[4];
    Graphics_GetViewport(viewport);
    int32_t width = 0, height = 0;
    RenderTarget_GetCurrentSize(&width, &height);
    const GLTexture* surface = CurrentSurfaceTexture();
    // Widening applies only when the viewport covers the whole surface, so a clear within a
    // smaller view does not spread, and only when the texture has room to spare.
    const bool widen = surface != nullptr && viewport[0] == 0 && viewport[1] == 0 && viewport[2] == width &&
                       viewport[3] == height && (surface->width > width || surface->height > height);
    // A 100 by 128 surface in a 128 by 128 texture is cleared as 101 by 128: the minimum stops the
    // extra pixel at the texture's edge.
    if (widen)
        Graphics_SetViewport(0, 0, std::min(surface->width, width + 1), std::min(surface->height, height + 1));
    Graphics_Clear(colour, 0, kClearColour | kClearDepthStencil, 1.0f);
    // Puts back the viewport read above, so later drawing is not scaled to the widened area.
    if (widen) Graphics_SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void Graphics_DrawClearAlpha(uint32_t colour, float alpha)
{
    // The given alpha replaces the colour's own top byte; the current draw alpha plays no part.
    Graphics_DrawClear((colour & 0xFFFFFFu) | AlphaByte(alpha) << 24);
}

// Leaves s_saved and the render states alone.
void Graphics_ResetDrawSettings()
{
    s_drawColour = 0xFF000000u;
    s_circle = BuildCircleTables(kCirclePrecisionAtStart);
}
