#include "Code/GC_Incremental.h"

#include <algorithm>
#include <cstring>

#include "Code/GC_Internal.h"
#include "Platform/MemoryManager.h"

namespace {

// Owners the barrier queued lately, by a hash of their address: a store
// into the same object again finds it here and queues nothing.
constexpr int32_t kRecentOwners = 256;

struct SIncremental {
    EGCIncrementalPhase phase = EGCIncrementalPhase::kIdle;
    int32_t round = 0;
    uint32_t epoch = 0;
    SGCBitmap bitmap;
    int32_t bits = 0;
    // Objects registered when the cycle began and since; objects scanned.
    int32_t target = 0;
    int32_t born = 0;
    int32_t scanned = 0;
    int32_t sweepCursor = 0;
    int32_t sweepRound = 0;
    int32_t sweepBudget = 0;
    // Grey list: table indices, so an object freed before it is scanned
    // leaves at most an empty or reused entry behind.
    int32_t* grey = nullptr;
    int32_t greyCount = 0;
    int32_t greyCapacity = 0;
    const ZQObjectBase* recent[kRecentOwners] = {};
    bool overflowed = false;
};

SIncremental s_cycle;

void PushGrey(int32_t index)
{
    SIncremental& c = s_cycle;
    if (c.greyCount == c.greyCapacity) {
        const int32_t grown = std::max(c.greyCapacity * 2, 256);
        void* block = MemoryManager_Realloc(c.grey, uint64_t(grown) * sizeof(int32_t), __FILE__, __LINE__);
        // Without room marking cannot be whole: the cycle will free
        // nothing.
        if (block == nullptr) {
            c.overflowed = true;
            return;
        }
        c.grey = static_cast<int32_t*>(block);
        c.greyCapacity = grown;
    }
    c.grey[c.greyCount++] = index;
}

// Marks an object not yet marked in this cycle and queues it.
void Shade(ZQObjectBase* object)
{
    SIncremental& c = s_cycle;
    if (object == nullptr || object->markEpoch >= c.epoch) return;
    object->markEpoch = c.epoch;
    object->flags &= ~OBJECT_FLAG_DISPOSE_DONE;
    GC_MarkCount += 1;
    GC_SetBit(c.bitmap.words, c.bits, object->tableIndex);
    if (object->tableIndex >= 0) PushGrey(object->tableIndex);
}

// Scans queued objects until the list is empty or `budget` were scanned
// (a negative budget: until empty).
void Drain(int32_t budget)
{
    SIncremental& c = s_cycle;
    for (int32_t scanned = 0; c.greyCount > 0 && scanned != budget; ++scanned, ++c.scanned) {
        const int32_t index = c.grey[--c.greyCount];
        if (index >= GlobalObjectTable.capacity) continue;
        ZQObjectBase* object = GlobalObjectTable.entries[index];
        if (object != nullptr) GC_ForEachChild(object, Shade);
    }
}

// What is left to scan spread over the marking rounds left, so the last
// one finds little to do.
int32_t MarkBudget()
{
    const SIncremental& c = s_cycle;
    const int32_t remaining = std::max(c.target + c.born - c.scanned, c.greyCount);
    const int32_t roundsLeft = kGCIncrementalMarkRounds - c.round + 1;
    return std::max(remaining / std::max(roundsLeft, 1) + 1, kGCIncrementalMinimumBudget);
}

void Start()
{
    SIncremental& c = s_cycle;
    const int32_t n = GlobalObjectTable.capacity;
    uint32_t* bitmap = c.bitmap.Cleared(n);
    if (bitmap == nullptr) return;
    CollectionEpoch += 1;
    c.epoch = CollectionEpoch;
    c.bits = n;
    c.greyCount = 0;
    c.round = 0;
    c.target = GlobalObjectTable.count;
    c.born = 0;
    c.scanned = 0;
    c.phase = EGCIncrementalPhase::kMarking;
    GC_MarkCount = 0;
    GC_UpdateBarrier();
    GC_GatherRoots(Shade, c.bitmap.words, n, 0, n);
}

// Marks the roots again and empties the list: nothing reachable is left
// unmarked. The bits past the table's end count as marked.
void FinishMarking()
{
    SIncremental& c = s_cycle;
    GC_GatherRoots(Shade, c.bitmap.words, c.bits, 0, GlobalObjectTable.capacity);
    Drain(-1);
    if (c.bits % 32 != 0) c.bitmap.words[c.bits / 32] |= ~0u << (c.bits % 32);
    c.phase = c.overflowed ? EGCIncrementalPhase::kIdle : EGCIncrementalPhase::kSweeping;
    c.overflowed = false;
    c.sweepCursor = 0;
    c.sweepRound = 0;
    // The dead, roughly: what is registered, less what was marked and what
    // was made during the cycle; each sweep round but the last frees its
    // share.
    const int32_t dead = std::max(GlobalObjectTable.count - GC_MarkCount - c.born, 0);
    c.sweepBudget = std::max(dead / kGCIncrementalSweepRounds + 1, kGCIncrementalMinimumBudget);
    GC_UpdateBarrier();
}

// One share of the sweep, the last round whatever is left; after it, the
// dead functions.
void SweepRound()
{
    SIncremental& c = s_cycle;
    const bool last = ++c.sweepRound >= kGCIncrementalSweepRounds;
    GC_BeginSweep();
    GC_SweepRange(c.bitmap.words, c.sweepCursor, c.bits, kObjectGenerationCount, false,
                  last ? INT32_MAX : c.sweepBudget, &c.sweepCursor);
    if (c.sweepCursor >= c.bits) {
        GC_SweepRange(c.bitmap.words, 0, c.bits, kObjectGenerationCount, true);
        c.phase = EGCIncrementalPhase::kIdle;
        c.round = 0;
    }
    GC_EndSweep();
}

void Round()
{
    SIncremental& c = s_cycle;
    memset(c.recent, 0, sizeof(c.recent));
    if (c.phase == EGCIncrementalPhase::kIdle) Start();
    if (c.phase == EGCIncrementalPhase::kIdle) return;
    c.round += 1;
    if (c.phase == EGCIncrementalPhase::kSweeping) {
        SweepRound();
        return;
    }
    Drain(MarkBudget());
    if (c.greyCount == 0 || c.round >= kGCIncrementalMarkRounds) FinishMarking();
}

}  // namespace

void GC_IncrementalStep()
{
    if (!GC_Enabled || GC_IsCollecting() || GlobalObjectTable.entries == nullptr) return;
    if (s_cycle.phase == EGCIncrementalPhase::kIdle) GC_MergeDisposer();
    GC_SetCollecting(true);
    Round();
    GC_SetCollecting(false);
}

EGCIncrementalPhase GC_IncrementalPhase()
{
    return s_cycle.phase;
}

int32_t GC_IncrementalRound()
{
    return s_cycle.round;
}

bool GC_IncrementalRunning()
{
    return s_cycle.phase != EGCIncrementalPhase::kIdle;
}

void GC_FinishIncremental()
{
    if (!GC_IncrementalRunning() || GC_IsCollecting()) return;
    GC_SetCollecting(true);
    while (s_cycle.phase != EGCIncrementalPhase::kIdle) Round();
    GC_SetCollecting(false);
}

void GC_DropIncremental()
{
    SIncremental& c = s_cycle;
    c.bitmap.Free();
    MemoryManager_Free(c.grey);
    c = SIncremental();
    GC_UpdateBarrier();
}

void GC_IncrementalNoteStore(ZQObjectBase* owner)
{
    SIncremental& c = s_cycle;
    if (c.phase != EGCIncrementalPhase::kMarking || owner->markEpoch < c.epoch || owner->tableIndex < 0) return;
    const ZQObjectBase*& recent = c.recent[(reinterpret_cast<uintptr_t>(owner) >> 4) % kRecentOwners];
    if (recent == owner) return;
    recent = owner;
    PushGrey(owner->tableIndex);
}

void GC_IncrementalNoteRegistered(ZQObjectBase* object)
{
    if (s_cycle.phase != EGCIncrementalPhase::kMarking) return;
    s_cycle.born += 1;
    PushGrey(object->tableIndex);
}

bool GC_IncrementalMarking()
{
    return s_cycle.phase == EGCIncrementalPhase::kMarking;
}
