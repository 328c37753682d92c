// The render-state manager: every fixed pipeline state that game code and
// the drawing routines change (depth, blending, culling, fog, alpha test,
// colour mask, stencil, lighting, and per texture stage the filters,
// address modes and mipmap settings), as numbered render states 0-35 and
// sampler states 0-9 of stages 0-7.
//
// Callers only request values. The manager remembers which requested
// values differ from what OpenGL last received and sends just those at the
// next Flush, which the vertex batch runs before any draw, so a state
// change never lands in the middle of a batch. A 32-deep stack of whole
// snapshots serves gpu_push_state / gpu_pop_state and routines that draw
// with temporary state.
//
// One global manager, all static; main thread only. Before SetDefaults
// every value is 0. Every value is one 32-bit word; real-valued states
// (fog start and end, mipmap levels and bias) hold a float's bit pattern.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t kRenderStateCount = 36;
constexpr int32_t kSamplerStageCount = 8;
constexpr int32_t kSamplerStatesPerStage = 10;
constexpr int32_t kSamplerSlotCount = kSamplerStageCount * kSamplerStatesPerStage;   // stage x 10 + state
constexpr int32_t kRenderStateStackDepth = 32;

// The states that wait for the next flush: bit i of `render` for render
// state i, bit s % 64 of sampler[s / 64] for sampler slot s (stage x 10 +
// state). Kept by the manager; read inline by IsDirty.
struct SRenderStatePending {
    uint64_t render;
    uint64_t sampler[2];
};
extern SRenderStatePending RenderState_Pending;

// Where Flush sends one state; OpenGL's translation unless replaced.
using RenderStateApplyFn = void (*)(int32_t id, uint32_t value);
using SamplerStateApplyFn = void (*)(int32_t stage, int32_t state, uint32_t value);

class CRenderStateManager {
public:
    // Both arrays to the defaults, everything dirty, the stack emptied;
    // also the drawing settings kept beside the manager. Touches no OpenGL.
    static void SetDefaults();

    // An id above 35, a stage above 7 or a state above 9 is ignored.
    static void SetRenderState(int32_t id, uint32_t value);
    static void SetSamplerState(int32_t stage, int32_t state, uint32_t value);
    // The requested value; 0 outside the ranges above.
    static uint32_t GetRenderState(int32_t id);
    static uint32_t GetSamplerState(int32_t stage, int32_t state);

    // True while some requested value has not reached OpenGL.
    static bool IsDirty()
    {
        return (RenderState_Pending.render | RenderState_Pending.sampler[0] | RenderState_Pending.sampler[1]) != 0;
    }
    // Sends the dirty states in ascending order. Without a current OpenGL
    // context (and with OpenGL's own translation) nothing is sent and the
    // states stay dirty for the next flush.
    static void Flush();
    // Sends every render state and stage 0's sampler states again, for
    // when OpenGL state may have changed behind the manager's back.
    static void ResendAll();
    // Sends the listed render states again (ids outside 0-35 ignored),
    // with whatever else is dirty: for when a drawing set only those
    // behind the manager's back.
    static void ResendRenderStates(const int32_t* ids, int32_t count);

    static void PushState();
    static void PopState();
    static int32_t GetStackDepth();

    // Appends requested render states 1-35 as 35 little-endian words;
    // answers the number of words written (35, fewer when the buffer
    // fills, 0 without a buffer).
    static int32_t WriteToBuffer(IBuffer* buffer);

    // Replaces the routines Flush sends through (null: OpenGL's
    // translation); tests count and inspect what is sent with these.
    static void SetApplyRoutines(RenderStateApplyFn render, SamplerStateApplyFn sampler);
};

// The manager, the translation's recorded values, the drawing settings
// kept beside the manager and the target orientation back to their state at program start (all zeros, empty
// stack, OpenGL's translation). Touches no OpenGL. Shutdown and tests.
void RenderState_Reset();
