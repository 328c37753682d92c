// Render-state translation: one render or sampler state value at a time
// into OpenGL calls.
//
// The render-state manager calls the two apply routines from its flush,
// once per dirty state. States the programmable pipeline has no switch for
// (alpha test, fog, lighting) reach no OpenGL call: they are recorded here
// for the built-in programs, which read them as uniforms at draw time. The
// halves of glBlendFunc, glStencilOp and glStencilFunc that one state does
// not carry are recorded too, so each state can be sent alone.
//
// Main thread only. Without a current OpenGL context the routines only
// record.
#pragma once

#include <cstdint>

// Stencil operation codes 7 and 8 wrap around instead of saturating.
constexpr int32_t kStencilOpIncrWrap = 7;
constexpr int32_t kStencilOpDecrWrap = 8;

// Sampler states 0-8 are kept per stage; state 9 (mipmap use) is read from
// the manager by texture binding.
constexpr int32_t kSamplerStatesKept = 9;

// What the translation last recorded. Blend factors are OpenGL enums;
// stencil operations and the stencil comparison are the manager's codes.
struct SRecordedRenderState {
    bool alphaTestEnabled;
    int32_t alphaTestRef;   // 0-255; programs scale it by 1/255
    bool fogEnabled;
    float fogColour[4];     // red, green, blue from the colour word, alpha 1
    float fogStart;
    float fogEnd;
    bool lightingEnabled;
    int32_t cullMode;       // re-sent by the projection setters
    uint32_t blendSource;
    uint32_t blendDest;
    int32_t stencilFail;
    int32_t stencilDepthFail;
    int32_t stencilPass;
    int32_t stencilFunc;
    int32_t stencilRef;
    uint32_t stencilReadMask;
};

// Translates render state id (1-32; any other id does nothing).
void Graphics_ApplyRenderState(int32_t id, uint32_t value);
// Keeps sampler state 0-8 of stage 0-7 and re-applies the stage to the
// texture bound on it.
void Graphics_ApplySamplerState(int32_t stage, int32_t state, uint32_t value);
// The same in two halves, for several states of one stage at once: keep
// each value, then re-apply the stage once.
void Graphics_KeepSamplerState(int32_t stage, int32_t state, uint32_t value);
void Graphics_ReapplySamplerStage(int32_t stage);

const SRecordedRenderState& Graphics_GetRecordedRenderState();
// The sampler value in force on stage 0-7 for state 0-8, as last applied;
// 0 outside those ranges. Float states (5-7) hold a float's bit pattern:
// Graphics_GetSamplerInForceFloat reads them.
uint32_t Graphics_GetSamplerInForce(int32_t stage, int32_t state);
float Graphics_GetSamplerInForceFloat(int32_t stage, int32_t state);

// The OpenGL enum of a blend-factor code, a comparison code and a stencil
// operation code.
uint32_t Graphics_BlendFactorToGL(uint32_t code);
uint32_t Graphics_ComparisonToGL(uint32_t code);
uint32_t Graphics_StencilOpToGL(uint32_t code);

// The recorded values and the kept sampler values back to their state
// before the first flush. Touches no OpenGL.
void Graphics_ResetRecordedRenderState();
