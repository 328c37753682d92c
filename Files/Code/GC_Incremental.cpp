#include "Code/GC_Incremental.h"

#include <algorithm>
#include <climits>

#include "Code/GC_Disposer.h"
#include "Code/GC_Internal.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"

bool GC_IncrementalCycleOn = false;

namespace {

struct SIncremental {
    EGCIncrementalPhase phase = EGCIncrementalPhase::kIdle;
    int32_t round = 0;
    uint32_t epoch = 0;
    // Marked objects, and objects registered during the cycle, which no
    // sweep of it frees: the sweep and the instance scan pass over both
    // without reading them.
    SGCBitmap bitmap;
    int32_t bits = 0;
    // Table indices on the grey list: an object is queued once however
    // often it is stored into before it is scanned. Grows with the table.
    SGCBitmap queued;
    int32_t queuedBits = 0;
    // Objects registered when the cycle began and since; objects scanned.
    int32_t target = 0;
    int32_t born = 0;
    int32_t scanned = 0;
    // Instances below it have been shaded as roots: every marking round
    // takes its slice of the table, the last one the rest.
    int32_t instanceCursor = 0;
    int32_t sweepCursor = 0;
    int32_t sweepRound = 0;
    int32_t sweepBudget = 0;
    // Grey list: table indices, so an object freed before it is scanned
    // leaves at most an empty or reused entry behind.
    int32_t* grey = nullptr;
    int32_t greyCount = 0;
    int32_t greyCapacity = 0;
    // Scans the last cycle made in all; objects its sweep and the last
    // one's freed.
    int32_t lastScanned = 0;
    int32_t freed = 0;
    int32_t lastFreed = 0;
    bool overflowed = false;
    // The clock (Timing_Time, microseconds) the running call stops at, 0
    // for none; the time each call of the cycle is given (RoundMicros).
    int64_t deadline = 0;
    int64_t roundMicros = 0;
    // Objects the last cycle's marking reached (0 until a cycle has
    // marked): what a full collection would mark now, about.
    int32_t lastMarked = 0;
};

SIncremental s_cycle;

// Every change of the cycle's phase goes through here, so that the flag
// the registration path tests inline follows it.
void SetPhase(SIncremental& c, EGCIncrementalPhase phase)
{
    c.phase = phase;
    GC_IncrementalCycleOn = phase != EGCIncrementalPhase::kIdle;
}

// Each call merges about an eleventh of what the last cycle swept, and at
// least this share of what the disposer has finished. The sweep's objects
// come back from the thread a few calls after it; parts of one size spread
// their merging evenly over the next cycle, where a share of what waits
// loads most the calls just after they come back.
constexpr int32_t kMergeShare = kGCIncrementalRounds;

bool TestBit(const uint32_t* bitmap, int32_t index)
{
    return (bitmap[index >> 5] & (1u << (index & 31))) != 0;
}

// Whether the index is on the grey list already; notes it when not. An
// index the bitmap cannot cover counts as not queued.
bool AlreadyQueued(int32_t index)
{
    SIncremental& c = s_cycle;
    if (index >= c.queuedBits) {
        const int32_t wanted = GlobalObjectTable.capacity;
        if (index >= wanted || !c.queued.Grow(wanted)) return false;
        c.queuedBits = wanted;
    }
    if (TestBit(c.queued.words, index)) return true;
    GC_SetBit(c.queued.words, c.queuedBits, index);
    return false;
}

void PushGrey(int32_t index)
{
    SIncremental& c = s_cycle;
    if (AlreadyQueued(index)) return;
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

// Stamps an object not yet marked in this cycle; false when it was.
bool MarkOnce(ZQObjectBase* object)
{
    SIncremental& c = s_cycle;
    if (object->markEpoch >= c.epoch) return false;
    object->markEpoch = c.epoch;
    object->flags &= ~OBJECT_FLAG_DISPOSE_DONE;
    GC_MarkCount += 1;
    GC_SetBit(c.bitmap.words, c.bits, object->tableIndex);
    return true;
}

// Marks an object not yet marked in this cycle and queues it.
void Shade(ZQObjectBase* object)
{
    if (object != nullptr && MarkOnce(object) && object->tableIndex >= 0) PushGrey(object->tableIndex);
}

// The next object on the grey list, null when it is empty: an entry whose
// object was freed (or whose index the table no longer covers) is passed
// over.
ZQObjectBase* NextGrey()
{
    SIncremental& c = s_cycle;
    while (c.greyCount > 0) {
        const int32_t index = c.grey[--c.greyCount];
        if (index < c.queuedBits) c.queued.words[index >> 5] &= ~(1u << (index & 31));
        if (index >= GlobalObjectTable.capacity) continue;
        if (ZQObjectBase* object = GlobalObjectTable.entries[index]) return object;
    }
    return nullptr;
}

// Scans queued objects and what they lead to until the list is empty or
// about `budget` were scanned (a negative budget: until empty). Every
// marked object has been scanned or is queued.
// Answers whether it stopped on the call's deadline.
bool Drain(int32_t budget, int64_t deadline = 0, int32_t minimum = 0)
{
    SIncremental& c = s_cycle;
    bool late = false;
    c.scanned += GC_MarkSome(c.bitmap.words, c.bits, budget, NextGrey, Shade, deadline, &late, minimum);
    return late;
}

// The instances of the next slice of the table as roots.
void ShadeInstances(int32_t to)
{
    SIncremental& c = s_cycle;
    to = std::min(to, c.bits);
    if (c.instanceCursor >= to) return;
    GC_GatherInstanceRoots(Shade, c.bitmap.words, c.bits, c.instanceCursor, to);
    c.instanceCursor = to;
}

// What is left to scan spread over the marking rounds left, so the last
// one finds little to do.
// The scans the cycle will make in all. The last cycle's scans foretell
// this one's; the first guesses every object registered and, for the
// objects still to come, as many a frame as came in the frames so far.
int32_t ExpectedScans()
{
    const SIncremental& c = s_cycle;
    const int32_t framesSeen = std::max(c.round - 1, 1);
    const int64_t projected = int64_t(c.target) + int64_t(c.born) * (kGCIncrementalMarkRounds - 1) / framesSeen;
    return c.lastScanned > 0 ? c.lastScanned : int32_t(std::min<int64_t>(projected, INT32_MAX));
}

// However late it runs, a marking call scans half a planned call's even
// part of the cycle's scans before it looks at the clock: a game slowed
// by whatever else runs has its marking done in about twice the planned
// calls, not put off to the last call allowed.
int32_t MarkFloor()
{
    return ExpectedScans() / (2 * kGCIncrementalMarkRounds);
}

int32_t MarkBudget()
{
    const SIncremental& c = s_cycle;
    const int32_t remaining = std::max(ExpectedScans() - c.scanned, c.greyCount);
    const int32_t roundsLeft = kGCIncrementalMarkRounds - c.round + 1;
    return std::max(remaining / std::max(roundsLeft, 1) + 1, kGCIncrementalMinimumBudget);
}

// A call's time: a fixed share of what a full collection of the heap
// would take, from the last full collection's time per object (or, before
// one was timed, a guess) and the objects the last cycle marked (or,
// before one has, every object registered). However the last cycle went,
// no call is given more; a call on a slow frame stops sooner, and the
// cycle takes more calls.
constexpr int64_t kRoundShareOfFull = 10;
constexpr int64_t kRoundMicrosFloor = 100;
constexpr double kGuessedFullMicrosPerObject = 0.05;

int64_t RoundMicros()
{
    const SIncremental& c = s_cycle;
    const double perObject = GC_FullMicrosPerObject > 0 ? GC_FullMicrosPerObject : kGuessedFullMicrosPerObject;
    const int32_t objects = c.lastMarked > 0 ? c.lastMarked : GlobalObjectTable.count;
    const double full = perObject * double(objects);
    return std::max(int64_t(full) / kRoundShareOfFull, kRoundMicrosFloor);
}

void Start()
{
    SIncremental& c = s_cycle;
    const int32_t n = GlobalObjectTable.capacity;
    uint32_t* bitmap = c.bitmap.Cleared(n);
    uint32_t* queued = c.queued.Cleared(n);
    if (bitmap == nullptr || queued == nullptr) return;
    CollectionEpoch += 1;
    c.epoch = CollectionEpoch;
    c.bits = n;
    c.queuedBits = n;
    c.greyCount = 0;
    c.round = 0;
    c.target = GlobalObjectTable.count;
    c.born = 0;
    c.scanned = 0;
    c.instanceCursor = 0;
    c.roundMicros = RoundMicros();
    SetPhase(c, EGCIncrementalPhase::kMarking);
    GC_MarkCount = 0;
    GC_UpdateBarrier();
    // Instances come a slice a round; an instance that a later slice holds
    // stays registered until then, or was no root anyway.
    GC_GatherRoots(Shade, c.bitmap.words, n, 0, 0);
}

// Marks the roots again and empties the list: once both are done in one
// call, with no store between, nothing reachable is left unmarked. A call
// that runs out of time first leaves the rest of the list to the next,
// which marks the roots again (what the stack and the globals hold is
// seen by no barrier); answers whether marking is whole. Table indices do
// not move during a cycle, so only the instances not yet passed are looked
// for; those registered since are queued.
bool FinishMarking(int64_t deadline)
{
    SIncremental& c = s_cycle;
    GC_GatherRoots(Shade, c.bitmap.words, c.bits, c.instanceCursor, c.bits);
    c.instanceCursor = c.bits;
    return !Drain(-1, deadline);
}

// Marking is whole: the bits past the table's end count as marked, and
// the sweep is planned.
void EndMarking()
{
    SIncremental& c = s_cycle;
    c.lastScanned = c.scanned;
    c.lastMarked = GC_MarkCount;
    if (c.bits % 32 != 0) c.bitmap.words[c.bits / 32] |= ~0u << (c.bits % 32);
    SetPhase(c, c.overflowed ? EGCIncrementalPhase::kIdle : EGCIncrementalPhase::kSweeping);
    c.overflowed = false;
    c.sweepCursor = 0;
    c.sweepRound = 0;
    // The dead: the objects registered that were neither marked nor made
    // during the marking (a count, so that the call that ends the marking
    // does not read the whole table); each planned sweep round frees its
    // even share, so the last one is left little.
    const int32_t dead = std::max(GlobalObjectTable.count - GC_MarkCount - c.born, 0);
    c.sweepBudget = std::max(dead / kGCIncrementalSweepRounds + 1, kGCIncrementalMinimumBudget);
    GC_UpdateBarrier();
}

// One share of the sweep, from the last planned round whatever is left;
// after it, the dead functions. A round stops at the call's deadline once
// it has freed a kGCIncrementalRoundsAtMost-th of its share, and the sweep
// then takes more rounds, up to kGCIncrementalRoundsAtMost times those
// planned, the last of which frees what is left (little, by then) whatever
// the clock says. The dead pile up over the whole cycle, so a larger least
// share would make the sweep's calls the cycle's longest.
void SweepRound()
{
    SIncremental& c = s_cycle;
    ++c.sweepRound;
    const bool planned = c.sweepRound < kGCIncrementalSweepRounds;
    const bool final = c.sweepRound >= kGCIncrementalRoundsAtMost * kGCIncrementalSweepRounds;
    GC_BeginSweep(false, false);
    c.freed += GC_SweepRange(c.bitmap.words, c.sweepCursor, c.bits, kObjectGenerationCount, false,
                             planned ? c.sweepBudget : INT32_MAX, &c.sweepCursor, final ? 0 : c.deadline,
                             c.sweepBudget / kGCIncrementalRoundsAtMost);
    if (c.sweepCursor >= c.bits) {
        c.freed += GC_SweepRange(c.bitmap.words, 0, c.bits, kObjectGenerationCount, true);
        c.lastFreed = c.freed;
        c.freed = 0;
        SetPhase(c, EGCIncrementalPhase::kIdle);
        c.round = 0;
    }
    GC_EndSweep();
}

// The share of what waits that comes to a call's part of the last
// cycle's sweep, or kMergeShare's when that is more.
int32_t MergeShare()
{
    const int32_t part = s_cycle.lastFreed / kGCIncrementalRounds + 1;
    return std::clamp(GC_DisposedWaiting() / part, 1, kMergeShare);
}

// One call; a timed one, begun when the clock read `start`, stops on time.
void Round(bool timed, int64_t start)
{
    SIncremental& c = s_cycle;
    if (c.phase == EGCIncrementalPhase::kIdle) Start();
    if (c.phase == EGCIncrementalPhase::kIdle) return;
    c.round += 1;
    c.deadline = timed ? start + c.roundMicros : 0;
    if (c.phase == EGCIncrementalPhase::kSweeping) {
        SweepRound();
        return;
    }
    // The last marking round the cycle may take finishes whatever the clock
    // says.
    if (c.round >= kGCIncrementalRoundsAtMost * kGCIncrementalMarkRounds) c.deadline = 0;
    // The planned rounds take their share of the marking and a slice of
    // the instances each; the rounds after them, as much as their time
    // allows. Once the list is empty, the roots are marked again and the
    // list emptied once more, in the same call if time is left.
    const int32_t slice = (c.bits + kGCIncrementalMarkRounds - 1) / kGCIncrementalMarkRounds;
    ShadeInstances(std::min(c.round, kGCIncrementalMarkRounds) * slice);
    const int32_t budget = c.round < kGCIncrementalMarkRounds ? MarkBudget() : -1;
    if (Drain(budget, c.deadline, MarkFloor()) || c.greyCount > 0) return;
    if (FinishMarking(c.deadline)) EndMarking();
}

}  // namespace

void GC_IncrementalStep()
{
    if (!GC_Enabled || GC_IsCollecting() || GlobalObjectTable.entries == nullptr) return;
    // The table was released and made again: what the cycle knows of it is
    // gone.
    if (GC_IncrementalRunning() && GlobalObjectTable.capacity < s_cycle.bits) GC_DropIncremental();
    GC_MergeDisposerReady(MergeShare());
    GC_SetCollecting(true);
    Round(true, Timing_Time());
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

int32_t GC_IncrementalScanned()
{
    return s_cycle.scanned;
}

bool GC_IncrementalRunning()
{
    return s_cycle.phase != EGCIncrementalPhase::kIdle;
}

void GC_FinishIncremental()
{
    if (!GC_IncrementalRunning() || GC_IsCollecting()) return;
    GC_SetCollecting(true);
    while (s_cycle.phase != EGCIncrementalPhase::kIdle) Round(false, 0);
    GC_SetCollecting(false);
}

void GC_DropIncremental()
{
    SIncremental& c = s_cycle;
    c.bitmap.Free();
    c.queued.Free();
    MemoryManager_Free(c.grey);
    c = SIncremental();
    GC_IncrementalCycleOn = false;
    GC_UpdateBarrier();
}

void GC_IncrementalNoteStore(ZQObjectBase* owner)
{
    SIncremental& c = s_cycle;
    if (c.phase != EGCIncrementalPhase::kMarking || owner->markEpoch < c.epoch || owner->tableIndex < 0) return;
    PushGrey(owner->tableIndex);
}

void GC_IncrementalNoteRegistered(ZQObjectBase* object)
{
    SIncremental& c = s_cycle;
    if (c.phase == EGCIncrementalPhase::kIdle) return;
    GC_SetBit(c.bitmap.words, c.bits, object->tableIndex);
    if (c.phase != EGCIncrementalPhase::kMarking) return;
    c.born += 1;
    PushGrey(object->tableIndex);
}

bool GC_IncrementalMarking()
{
    return s_cycle.phase == EGCIncrementalPhase::kMarking;
}
