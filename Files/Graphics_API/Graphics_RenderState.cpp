#include "Graphics_API/Graphics_RenderState.h"

#include <SDL.h>

#include <cstring>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"

namespace {

constexpr int32_t kStages = 8;

// The values the first flush after SetDefaults overwrites; until then the
// programs see these.
constexpr SRecordedRenderState kRecordedAtStart = {
    false, 128, false, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.1f, false, 0,
    GL_ZERO, GL_ZERO, 1, 1, 1, 8, 0, 0xFFFFFFFFu,
};

SRecordedRenderState s_recorded = kRecordedAtStart;
// [state][stage], as the texture parameter routine reads them.
uint32_t s_samplerInForce[kSamplerStatesKept][kStages] = {};

// Recording never needs OpenGL; sending does, and the start-up, the frame
// step and the game end may run before any context exists.
bool CanSend() { return GL_EntryPointsLoaded() && SDL_GL_GetCurrentContext() != nullptr; }

float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void SetCapability(GLenum capability, bool on)
{
    if (on) glEnable(capability);
    else glDisable(capability);
}

// Cull mode 1 keeps counter-clockwise triangles on the window and clockwise
// ones in a render target, whose picture is stored upside down; mode 2 the
// reverse. OpenGL culls back faces, its default.
void SendCullMode(int32_t mode)
{
    if (mode != 1 && mode != 2) {
        glDisable(GL_CULL_FACE);
        return;
    }
    const bool window = Graphics_GetTargetOrientation() > 0;
    glEnable(GL_CULL_FACE);
    glFrontFace((mode == 1) == window ? GL_CCW : GL_CW);
}

void SendStencilOp()
{
    glStencilOp(Graphics_StencilOpToGL(uint32_t(s_recorded.stencilFail)),
                Graphics_StencilOpToGL(uint32_t(s_recorded.stencilDepthFail)),
                Graphics_StencilOpToGL(uint32_t(s_recorded.stencilPass)));
}

void SendStencilFunc()
{
    glStencilFunc(Graphics_ComparisonToGL(uint32_t(s_recorded.stencilFunc)), s_recorded.stencilRef,
                  s_recorded.stencilReadMask);
}

void RecordFogColour(uint32_t colour)
{
    constexpr float kByteScale = 0.003921569f;
    s_recorded.fogColour[0] = float(colour & 0xFF) * kByteScale;
    s_recorded.fogColour[1] = float((colour >> 8) & 0xFF) * kByteScale;
    s_recorded.fogColour[2] = float((colour >> 16) & 0xFF) * kByteScale;
    s_recorded.fogColour[3] = 1.0f;
}

// The states that only record; true when id was one of them.
bool RecordProgramSide(int32_t id, uint32_t value)
{
    switch (id) {
    case 5: s_recorded.alphaTestEnabled = value != 0; return true;
    case 10: s_recorded.alphaTestRef = int32_t(value); return true;
    case 13: s_recorded.fogEnabled = value != 0; return true;
    case 15: RecordFogColour(value); return true;
    case 17: s_recorded.fogStart = FloatFromBits(value); return true;
    case 18: s_recorded.fogEnd = FloatFromBits(value); return true;
    case 21: s_recorded.lightingEnabled = value != 0; return true;
    default: return false;
    }
}

// The halves of the stencil and blend calls that other states carry.
void RecordShared(int32_t id, uint32_t value)
{
    switch (id) {
    case 6: s_recorded.blendSource = Graphics_BlendFactorToGL(value); break;
    case 7: s_recorded.blendDest = Graphics_BlendFactorToGL(value); break;
    case 8: s_recorded.cullMode = int32_t(value); break;
    case 26: s_recorded.stencilFail = int32_t(value); break;
    case 27: s_recorded.stencilDepthFail = int32_t(value); break;
    case 28: s_recorded.stencilPass = int32_t(value); break;
    case 29: s_recorded.stencilFunc = int32_t(value); break;
    case 30: s_recorded.stencilRef = int32_t(value); break;
    case 31: s_recorded.stencilReadMask = value; break;
    default: break;
    }
}

void SendToGL(int32_t id, uint32_t value)
{
    switch (id) {
    case 1: SetCapability(GL_DEPTH_TEST, value != 0); break;
    case 4: glDepthMask(value != 0 ? GL_TRUE : GL_FALSE); break;
    case 6:
    case 7: glBlendFunc(s_recorded.blendSource, s_recorded.blendDest); break;
    case 8: SendCullMode(s_recorded.cullMode); break;
    case 9: glDepthFunc(Graphics_ComparisonToGL(value)); break;
    case 12: SetCapability(GL_BLEND, value != 0); break;
    case 24:
        glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
        break;
    case 25: SetCapability(GL_STENCIL_TEST, value != 0); break;
    case 26:
    case 27:
    case 28: SendStencilOp(); break;
    case 29:
    case 30:
    case 31: SendStencilFunc(); break;
    case 32: glStencilMask(value); break;
    default: break;   // 2, 3, 11, 14, 16, 19, 20, 22, 23: kept by the manager only
    }
}

} // namespace

// ------------------------------------------------------------ code tables

uint32_t Graphics_BlendFactorToGL(uint32_t code)
{
    static constexpr GLenum kFactors[] = {
        GL_ZERO,      GL_ZERO,           GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
        GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
        GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE,
    };
    return code < sizeof kFactors / sizeof kFactors[0] ? kFactors[code] : GL_ZERO;
}

uint32_t Graphics_ComparisonToGL(uint32_t code)
{
    return code >= 1 && code <= 7 ? GL_NEVER + (code - 1) : GL_ALWAYS;
}

// Codes 7 and 8 are the wrapping increment and decrement: sending the
// saturating operations would stop a count at 255 or 0 where it must wrap.
uint32_t Graphics_StencilOpToGL(uint32_t code)
{
    static constexpr GLenum kOps[] = {
        GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP,
    };
    return code < sizeof kOps / sizeof kOps[0] ? kOps[code] : GL_KEEP;
}

// ------------------------------------------------------------ apply

void Graphics_ApplyRenderState(int32_t id, uint32_t value)
{
    if (id < 1 || id > 32) return;
    if (RecordProgramSide(id, value)) return;
    RecordShared(id, value);
    if (CanSend()) SendToGL(id, value);
}

void Graphics_ApplySamplerState(int32_t stage, int32_t state, uint32_t value)
{
    if (stage < 0 || stage >= kStages || state < 0) return;
    Graphics_KeepSamplerState(stage, state, value);
    Graphics_ReapplySamplerStage(stage);
}

void Graphics_KeepSamplerState(int32_t stage, int32_t state, uint32_t value)
{
    if (stage >= 0 && stage < kStages && state >= 0 && state < kSamplerStatesKept)
        s_samplerInForce[state][stage] = value;
}

void Graphics_ReapplySamplerStage(int32_t stage)
{
    if (stage >= 0 && stage < kStages && CanSend()) GLTexture_ReapplyStage(stage);
}

// ------------------------------------------------------------ readers

const SRecordedRenderState& Graphics_GetRecordedRenderState() { return s_recorded; }

uint32_t Graphics_GetSamplerInForce(int32_t stage, int32_t state)
{
    if (stage < 0 || stage >= kStages || state < 0 || state >= kSamplerStatesKept) return 0;
    return s_samplerInForce[state][stage];
}

float Graphics_GetSamplerInForceFloat(int32_t stage, int32_t state)
{
    return FloatFromBits(Graphics_GetSamplerInForce(stage, state));
}

void Graphics_ResetRecordedRenderState()
{
    s_recorded = kRecordedAtStart;
    std::memset(s_samplerInForce, 0, sizeof s_samplerInForce);
}
