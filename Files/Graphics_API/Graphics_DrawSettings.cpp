#include "Graphics_API/Graphics_DrawSettings.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>

#include "Graphics_API/RenderStateManager.h"

namespace {

uint32_t s_drawColour = 0xFF000000u;
constexpr SSavedDrawSettings kSavedAtStart = {
    true, true, {true, true, true, true, true, true, true, true}, {}, false, 0, 0.0f, 1.0f,
};
SSavedDrawSettings s_saved = kSavedAtStart;

uint32_t ClampByte(int32_t value) { return uint32_t(std::clamp(value, 0, 255)); }

// One pixel-aligned block cleared to the draw colour; y grows downwards,
// OpenGL's window origin is at the bottom.
void ClearBlock(int32_t left, int32_t top, int32_t width, int32_t height, int32_t drawableHeight)
{
    if (width <= 0 || height <= 0) return;
    glScissor(left, drawableHeight - (top + height), width, height);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

void Graphics_SetDrawColour(uint32_t colour) { s_drawColour = (colour & 0xFFFFFFu) | (s_drawColour & 0xFF000000u); }

uint32_t Graphics_GetDrawColour() { return s_drawColour; }

void Graphics_SetDrawColourAlpha(int32_t blue, int32_t green, int32_t red, float alpha)
{
    const float clamped = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
    const uint32_t alphaByte = uint32_t(255.0f * clamped);
    s_drawColour = ClampByte(red) | ClampByte(green) << 8 | ClampByte(blue) << 16 | alphaByte << 24;
}

float Graphics_GetDrawAlpha() { return float(s_drawColour >> 24) * 0.003921569f; }

void Graphics_SetTextureInterpolation(bool on)
{
    for (int32_t stage = 0; stage < 8; ++stage) {
        s_saved.interpolation[stage] = on;
        CRenderStateManager::SetSamplerState(stage, 0, on ? 1 : 0);
        CRenderStateManager::SetSamplerState(stage, 1, on ? 1 : 0);
    }
}

bool Graphics_GetTextureInterpolation() { return s_saved.interpolation[0]; }

const SSavedDrawSettings& Graphics_GetSavedDrawSettings() { return s_saved; }

void Graphics_ResetSavedDrawSettings() { s_saved = kSavedAtStart; }

void Graphics_DrawRectangle(bool outline, float x1, float y1, float x2, float y2)
{
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (SDL_GL_GetCurrentContext() == nullptr || window == nullptr) return;
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
    int32_t drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    // Kept just beyond any drawable, so the sizes below cannot overflow.
    const auto pixel = [](float v) { return int32_t(std::floor(std::clamp(v, -1.0f, 65536.0f))); };
    const int32_t l = pixel(std::min(x1, x2)), r = pixel(std::max(x1, x2));
    const int32_t t = pixel(std::min(y1, y2)), b = pixel(std::max(y1, y2));

    GLfloat clearColour[4];
    GLint scissorBox[4];
    const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(float(s_drawColour & 0xFF) / 255.0f, float((s_drawColour >> 8) & 0xFF) / 255.0f,
                 float((s_drawColour >> 16) & 0xFF) / 255.0f, float(s_drawColour >> 24) / 255.0f);
    const int32_t width = r - l + 1, height = b - t + 1;
    if (!outline) {
        ClearBlock(l, t, width, height, drawableHeight);
    } else {
        ClearBlock(l, t, width, 1, drawableHeight);
        ClearBlock(l, b, width, 1, drawableHeight);
        ClearBlock(l, t, 1, height, drawableHeight);
        ClearBlock(r, t, 1, height, drawableHeight);
    }
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (scissorOn == GL_FALSE) glDisable(GL_SCISSOR_TEST);
}
