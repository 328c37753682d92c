#include "Graphics_API/RenderStateManager.h"

#include <SDL.h>

#include <cstring>

#include "Buffer/IBuffer.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Platform/Console.h"

namespace {

struct SStateSnapshot {
    uint32_t render[kRenderStateCount];
    uint32_t sampler[kSamplerSlotCount];
};

// Invariants: bit i of the render word of RenderState_Pending is set
// exactly when requested.render[i] differs from applied.render[i], or a
// resend forced it; the same for sampler slot s and bit s % 64 of sampler
// word s / 64. depth is 0-32.
struct SRenderStateManager {
    SStateSnapshot applied;
    SStateSnapshot requested;
    SStateSnapshot stack[kRenderStateStackDepth];
    int32_t depth;
    // Entry 0 has held a snapshot at least once: popping an empty stack
    // restores it. Before any push it holds zeros, which would switch off
    // every colour write.
    bool bottomFilled;
};

SRenderStateManager s_manager = {};

} // namespace

SRenderStatePending RenderState_Pending = {};

namespace {
RenderStateApplyFn s_applyRender = nullptr;
SamplerStateApplyFn s_applySampler = nullptr;

// Render states after SetDefaults; id 0 keeps its zero-filled start value.
constexpr uint32_t kFloatOne = 0x3F800000u;
constexpr uint32_t kFloatSixteen = 0x41800000u;
constexpr uint32_t kRenderDefaults[kRenderStateCount] = {
    0,  0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, 0, kFloatOne, 0, 0, 0, 0, 3,
    15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6,
};
constexpr uint32_t kSamplerDefaults[kSamplerStatesPerStage] = {1, 1, 0, 0, 1, 0, kFloatSixteen, 0, 16, 2};

constexpr uint64_t kAllRenderBits = (uint64_t(1) << kRenderStateCount) - 1;
constexpr uint64_t kAllSamplerBitsHigh = (uint64_t(1) << (kSamplerSlotCount - 64)) - 1;
constexpr uint64_t kStageZeroSamplerBits = (uint64_t(1) << kSamplerStatesPerStage) - 1;

// The setting rule: a value equal to the request changes nothing; otherwise
// the slot is dirty exactly when it now differs from what OpenGL has, so a
// return to the applied value cancels the pending change.
inline void SetSlot(uint32_t* requested, const uint32_t* applied, uint64_t* dirtyWord, int32_t slot, int32_t bit,
                    uint32_t value)
{
    if (requested[slot] == value) return;
    const uint64_t mask = uint64_t(1) << bit;
    if (value != applied[slot]) {
        *dirtyWord |= mask;
        Batch_StateChanged();
    } else {
        *dirtyWord &= ~mask;
    }
    requested[slot] = value;
}

void SetRender(int32_t id, uint32_t value)
{
    SetSlot(s_manager.requested.render, s_manager.applied.render, &RenderState_Pending.render, id, id, value);
}

void SetSampler(int32_t slot, uint32_t value)
{
    SetSlot(s_manager.requested.sampler, s_manager.applied.sampler, &RenderState_Pending.sampler[slot / 64], slot,
            slot % 64, value);
}

bool CanSend()
{
    if (s_applyRender != nullptr || s_applySampler != nullptr) return true;
    return GL_EntryPointsLoaded() && SDL_GL_GetCurrentContext() != nullptr;
}

void SendRender(int32_t id, uint32_t value)
{
    if (s_applyRender != nullptr) s_applyRender(id, value);
    else Graphics_ApplyRenderState(id, value);
}

// Sends the value through the test routine, or keeps it for its stage's
// re-application: answers the stage's bit then, 0 otherwise.
uint32_t KeepSampler(int32_t slot, uint32_t value)
{
    const int32_t stage = slot / kSamplerStatesPerStage, state = slot % kSamplerStatesPerStage;
    if (s_applySampler != nullptr) {
        s_applySampler(stage, state, value);
        return 0;
    }
    Graphics_KeepSamplerState(stage, state, value);
    return uint32_t(1) << stage;
}

void Restore(const SStateSnapshot& entry)
{
    for (int32_t id = 0; id < kRenderStateCount; ++id) SetRender(id, entry.render[id]);
    for (int32_t slot = 0; slot < kSamplerSlotCount; ++slot) SetSampler(slot, entry.sampler[slot]);
}

} // namespace

// ------------------------------------------------------------ values

void CRenderStateManager::SetDefaults()
{
    std::memcpy(s_manager.requested.render + 1, kRenderDefaults + 1, sizeof kRenderDefaults - sizeof(uint32_t));
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        std::memcpy(s_manager.requested.sampler + stage * kSamplerStatesPerStage, kSamplerDefaults,
                    sizeof kSamplerDefaults);
    s_manager.applied = s_manager.requested;
    RenderState_Pending.render = kAllRenderBits;
    RenderState_Pending.sampler[0] = ~uint64_t(0);
    RenderState_Pending.sampler[1] = kAllSamplerBitsHigh;
    Batch_StateChanged();
    s_manager.depth = 0;
    Graphics_ResetSavedDrawSettings();
}

void CRenderStateManager::SetRenderState(int32_t id, uint32_t value)
{
    if (id < 0 || id >= kRenderStateCount) return;
    SetRender(id, value);
}

void CRenderStateManager::SetSamplerState(int32_t stage, int32_t state, uint32_t value)
{
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return;
    SetSampler(stage * kSamplerStatesPerStage + state, value);
}

uint32_t CRenderStateManager::GetRenderState(int32_t id)
{
    if (id < 0 || id >= kRenderStateCount) return 0;
    return s_manager.requested.render[id];
}

uint32_t CRenderStateManager::GetSamplerState(int32_t stage, int32_t state)
{
    if (stage < 0 || stage >= kSamplerStageCount || state < 0 || state >= kSamplerStatesPerStage) return 0;
    return s_manager.requested.sampler[stage * kSamplerStatesPerStage + state];
}

// ------------------------------------------------------------ sending

void CRenderStateManager::Flush()
{
    if (!IsDirty() || !CanSend()) return;
    // Cleared before sending, so a routine that requests again while it
    // runs leaves its request dirty for the next flush.
    uint64_t pending = RenderState_Pending.render;
    RenderState_Pending.render = 0;
    for (int32_t id = 0; pending != 0; ++id, pending >>= 1) {
        if ((pending & 1) == 0) continue;
        const uint32_t value = s_manager.requested.render[id];
        SendRender(id, value);
        s_manager.applied.render[id] = value;
    }
    // Each stage's values are all kept first and the stage re-applied once
    // after, not once for every value (a resend changes ten).
    uint32_t stages = 0;
    for (int32_t word = 0; word < 2; ++word) {
        uint64_t samplers = RenderState_Pending.sampler[word];
        RenderState_Pending.sampler[word] = 0;
        for (int32_t slot = word * 64; samplers != 0; ++slot, samplers >>= 1) {
            if ((samplers & 1) == 0) continue;
            const uint32_t value = s_manager.requested.sampler[slot];
            stages |= KeepSampler(slot, value);
            s_manager.applied.sampler[slot] = value;
        }
    }
    for (int32_t stage = 0; stages != 0; ++stage, stages >>= 1)
        if ((stages & 1) != 0) Graphics_ReapplySamplerStage(stage);
}

// Stages 1-7 are re-sent only when already dirty: the texture binding
// re-applies a stage's sampler values whenever it binds there.
void CRenderStateManager::ResendAll()
{
    RenderState_Pending.render = kAllRenderBits;
    RenderState_Pending.sampler[0] |= kStageZeroSamplerBits;
    Batch_StateChanged();
    Flush();
}

void CRenderStateManager::ResendRenderStates(const int32_t* ids, int32_t count)
{
    uint64_t bits = 0;
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] >= 0 && ids[i] < kRenderStateCount) bits |= uint64_t(1) << ids[i];
    if (bits != 0) {
        RenderState_Pending.render |= bits;
        Batch_StateChanged();
    }
    Flush();
}

// ------------------------------------------------------------ stack

void CRenderStateManager::PushState()
{
    if (s_manager.depth >= kRenderStateStackDepth) {
        DebugConsole->Output("GPU state stack has run out of space\n");
        return;
    }
    s_manager.stack[s_manager.depth++] = s_manager.requested;
    s_manager.bottomFilled = true;
}

void CRenderStateManager::PopState()
{
    if (s_manager.depth == 0) {
        DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
        if (s_manager.bottomFilled) Restore(s_manager.stack[0]);
        return;
    }
    Restore(s_manager.stack[--s_manager.depth]);
}

int32_t CRenderStateManager::GetStackDepth() { return s_manager.depth; }

// ------------------------------------------------------------ dump and set-up

int32_t CRenderStateManager::WriteToBuffer(IBuffer* buffer)
{
    if (buffer == nullptr) return 0;
    int32_t written = 0;
    for (int32_t id = 1; id < kRenderStateCount; ++id) {
        if (buffer->WriteBits(s_manager.requested.render[id], 4) != 0) break;
        ++written;
    }
    return written;
}

void CRenderStateManager::SetApplyRoutines(RenderStateApplyFn render, SamplerStateApplyFn sampler)
{
    s_applyRender = render;
    s_applySampler = sampler;
}

void RenderState_Reset()
{
    s_manager = {};
    RenderState_Pending = {};
    s_applyRender = nullptr;
    s_applySampler = nullptr;
    Graphics_ResetRecordedRenderState();
    Graphics_ResetSavedDrawSettings();
    Graphics_SetTargetOrientation(1);
}
