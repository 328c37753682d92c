// What the collector's units share (GarbageCollector, GC_Generations,
// GC_Incremental): root gathering, the child walk, the sweep and the
// disposal of swept objects. Nothing outside the collector includes it.
#pragma once

#include <cstdint>

#include "Base/ZQObjectBase.h"
#include "Code/GarbageCollector.h"

// Handed every root in place of marking it (GC_GatherRoots).
typedef void (*TGCRootSink)(ZQObjectBase* object);

// Every root, in the order of GC_MarkRoots: to the sink when one is given,
// else marked into the bitmap. Only the instances whose table index lies in
// [instanceFrom, instanceTo) count (a generational collection knows the
// rest are older than anything it collects).
void GC_GatherRoots(TGCRootSink sink, uint32_t* bitmap, int32_t bitCount, int32_t instanceFrom, int32_t instanceTo);
// The instances alone, of table indices in [from, to).
void GC_GatherInstanceRoots(TGCRootSink sink, uint32_t* bitmap, int32_t bitCount, int32_t from, int32_t to);

// The collector's record of the table entries instances hold: an entry
// noted (at registration, and by the table's compaction) and, before a
// compaction notes them afresh, all forgotten.
void GC_NoteInstanceEntry(int32_t index);
void GC_ForgetInstanceEntries();

// Calls fn(i) for every index i in [from, to) whose bit is set in the words
// that word(w) answers, in order, until fn answers false. Each word is asked
// for when the walk comes to it.
template <typename W, typename F>
void GC_ForEachBitOf(int32_t from, int32_t to, W&& word, F&& fn)
{
    for (int32_t w = from >> 5; from < to && w <= (to - 1) >> 5; ++w) {
        uint32_t bits = word(w);
        if (w == from >> 5) bits &= ~0u << (from & 31);
        if (w == (to - 1) >> 5 && (to & 31) != 0) bits &= ~0u >> (32 - (to & 31));
        for (; bits != 0; bits &= bits - 1)
            if (!fn(w * 32 + __builtin_ctz(bits))) return;
    }
}

// Calls fn(i) for every index i in [from, to) whose bit is set (or, with
// `set` false, clear), in order, until fn answers false.
template <typename F>
void GC_ForEachBit(const uint32_t* bitmap, bool set, int32_t from, int32_t to, F&& fn)
{
    GC_ForEachBitOf(from, to, [bitmap, set](int32_t w) { return set ? bitmap[w] : ~bitmap[w]; }, fn);
}

// Marking enters no object whose generation is above this (4 at rest); the
// object GC_MarkObject is given is entered whatever its generation.
extern int32_t GC_GenerationLimit;

// Between these, GC_MarkObject marks the object it is given and leaves
// what that holds on the stack; the end walks from all of them at once, so
// many small marks cost one walk. Batches nest: an inner end leaves the
// walk to the outer one.
struct SGCMarkBatch {
    bool outer;
    int32_t base;
};
SGCMarkBatch GC_BeginMarkBatch();
void GC_EndMarkBatch(SGCMarkBatch batch, uint32_t* bitmap, int32_t bitCount);

// The next grey object of an incremental round, null when there is none.
typedef ZQObjectBase* (*TGCGreySource)();

// An incremental round's marking: scans the objects grey() gives (marked
// already, or made during the cycle) and marks and scans, through the
// same walk as a full collection, what they lead to, until about `budget`
// objects were scanned (a negative budget: until grey() runs out). The
// objects met beyond the budget, not yet read, go to `beyond`. Answers the
// objects scanned. With a deadline (Timing_Time, microseconds; 0 for none)
// it also stops once the clock passes it, *late then set; the clock is
// first read once `minimum` objects were scanned (kGCDeadlineStride, if
// more), then every kGCDeadlineStride.
int32_t GC_MarkSome(uint32_t* bitmap, int32_t bitCount, int32_t budget, TGCGreySource grey, TGCRootSink beyond,
                    int64_t deadline = 0, bool* late = nullptr, int32_t minimum = 0);

// Calls visit(child) for each object the object holds: a script function's
// scope and bound self, the prototype, the outer scope, and every property
// and slot value of kind object or accessor. Children may be null.
template <typename F>
void GC_ForEachChild(ZQObjectBase* object, F&& visit)
{
    auto value = [&visit](const ScriptValue* v) {
        const uint32_t kind = v->Kind();
        if (kind == KIND_OBJECT || kind == KIND_ACCESSOR) visit(v->obj);
    };
    if (object->classKind == OBJECT_KIND_FUNCTION) {
        const auto* function = static_cast<const CScriptRef*>(object);
        value(&function->scope);
        value(&function->boundSelf);
    }
    visit(object->prototype);
    visit(object->outerScope);
    if (object->properties != nullptr)
        object->properties->ForEach([&value](int32_t, ScriptValue* cell) { value(cell); });
    if (object->slots != nullptr) {
        for (uint32_t i = 0; i < object->slotCapacity; ++i) value(&object->slots[i]);
    }
}

// Whether a collection of any kind is running (a "dispose" method that asks
// for one gets none).
bool GC_IsCollecting();
void GC_SetCollecting(bool collecting);

// A sweep frees through these: the disposer's leftovers are merged at the
// start (unless told not to: the rounds of an incremental cycle merge a
// share each instead), swept objects go to the disposer when
// GC_Multithreaded is on and the sweep does not free them itself
// (toDisposer false), and the end hands them to its thread. GC_SweepRange answers the objects
// freed; it stops after `limit` of them, or once the clock (Timing_Time)
// passes a deadline other than 0 (read every kGCDeadlineStride objects
// freed once `minimum` were), leaving in *next the index to go on from
// (`to` when it went through).
void GC_BeginSweep(bool mergeFirst = true, bool toDisposer = true);
int32_t GC_SweepRange(const uint32_t* bitmap, int32_t from, int32_t to, int32_t maxGeneration, bool functions,
                      int32_t limit = INT32_MAX, int32_t* next = nullptr, int64_t deadline = 0, int32_t minimum = 0);
void GC_EndSweep();
// Links what the disposer has finished into ObjectFreeList without
// waiting: all of it, or the given share (GC_MergeDisposedObjects).
void GC_MergeDisposerReady(int32_t share = 1);

// Marks the bit of the table index in a bitmap of bitCount bits.
inline void GC_SetBit(uint32_t* bitmap, int32_t bitCount, int32_t index)
{
    if (index >= 0 && index < bitCount) bitmap[index >> 5] |= 1u << (index & 31);
}

// A zero-filled bitmap of at least `bits` bits kept between collections.
struct SGCBitmap {
    uint32_t* words = nullptr;
    int32_t capacityWords = 0;

    // Null without memory.
    uint32_t* Cleared(int32_t bits);
    // Room for at least `bits` bits, those set staying set and the new
    // ones clear; false without memory.
    bool Grow(int32_t bits);
    void Free();
};

// The last full collection's time (Timing_Time) over the objects it
// marked and freed, in microseconds; 0 until one of at least
// kGCTimedCollectionObjects objects was timed (a small heap's time is
// mostly what every collection costs, whatever its size). GC_Reset clears
// it.
extern double GC_FullMicrosPerObject;
constexpr int32_t kGCTimedCollectionObjects = 4096;

// The incremental cycle and the generations, as the rest of the collector
// reaches them.
bool GC_IncrementalRunning();
bool GC_IncrementalMarking();
void GC_FinishIncremental();
void GC_DropIncremental();
void GC_IncrementalNoteStore(ZQObjectBase* owner);
void GC_IncrementalNoteRegistered(ZQObjectBase* object);
// True while an incremental cycle runs (marks or sweeps): only then has
// GC_IncrementalNoteRegistered anything to note.
extern bool GC_IncrementalCycleOn;
void GC_GenerationsNoteStore(ZQObjectBase* owner);
void GC_GenerationsForget(ZQObjectBase* object);
// Every object back to generation 0, sets and statistics emptied.
void GC_RestartGenerations();
// Re-evaluates GC_BarrierOn.
void GC_UpdateBarrier();
