#include "Code/GarbageCollector.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Base/ZQObjectBase.h"
#include "Code/GC_Disposer.h"
#include "Code/GC_Generations.h"
#include "Code/GC_Incremental.h"
#include "Code/GC_Internal.h"
#include "Code/VM_Exec.h"
#include "Javascript/JS_StandardObjects.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable.h"

bool GC_Enabled = false;
int32_t GC_MarkCount = 0;
bool GC_Multithreaded = true;
bool GC_BarrierOn = false;
int32_t GC_GenerationLimit = kObjectGenerationCount;
double GC_FullMicrosPerObject = 0;

namespace {

// A growable array of object pointers in a memory-manager block.
struct SObjectStack {
    ZQObjectBase** items;
    int32_t count;
    int32_t capacity;
};

// False, with the stack unchanged, when it is full and cannot grow.
bool Stack_Push(SObjectStack* stack, ZQObjectBase* object, int32_t firstCapacity)
{
    if (stack->count == stack->capacity) {
        const int32_t grown = stack->capacity > 0 ? stack->capacity * 2 : firstCapacity;
        void* block = MemoryManager_Realloc(stack->items, uint64_t(grown) * sizeof(ZQObjectBase*), __FILE__, __LINE__);
        if (block == nullptr) return false;
        stack->items = static_cast<ZQObjectBase**>(block);
        stack->capacity = grown;
    }
    stack->items[stack->count++] = object;
    return true;
}

SObjectStack MarkStack = {nullptr, 0, 0};
SObjectStack OwnerStack = {nullptr, 0, 0};

constexpr int32_t kMarkStackFirstCapacity = 256;
constexpr int32_t kOwnerStackFirstCapacity = 1;

bool Collecting = false;
EGCMode Mode = kGCModeFull;
TGCRootSink RootSink = nullptr;
// Instances outside [InstanceFrom, InstanceTo) are not roots of the
// collection running.
int32_t InstanceFrom = 0;
int32_t InstanceTo = INT32_MAX;
// Whether the sweep running hands its objects to the disposer.
bool SweepToDisposer = false;

TGCRootMarker RootMarkers[kGCMaxRootMarkers] = {};
int32_t RootMarkerCount = 0;

int32_t StressCounter = 0;

}  // namespace

// ============================================================== marking ===

namespace {

// One walk's state. The stack is a copy of MarkStack, written back when the
// walk ends, and the count of objects marked is added to GC_MarkCount then:
// the hot loop keeps both out of global memory.
struct SMarkWalk {
    SObjectStack stack;
    uint32_t* bitmap;
    int32_t bitCount;
    uint32_t epoch;
    int32_t marked;
    int32_t limit;
};

void ScanChildren(SMarkWalk& walk, ZQObjectBase* object);

// Stamps an object this pass has not reached yet; false when it was, or
// when it is older than the generations collected and not forced. The
// dispose-done flag is cleared only when set, so the flags' line is not
// written back for nothing.
bool Mark(SMarkWalk& walk, ZQObjectBase* object, bool forced = false)
{
    if (object->generation > walk.limit && !forced) return false;
    if (object->markEpoch >= walk.epoch) return false;
    object->markEpoch = walk.epoch;
    walk.marked += 1;
    if ((object->flags & OBJECT_FLAG_DISPOSE_DONE) != 0) object->flags &= ~OBJECT_FLAG_DISPOSE_DONE;
    const int32_t i = object->tableIndex;
    if (i >= 0 && i < walk.bitCount) walk.bitmap[i >> 5] |= 1u << (i & 31);
    return true;
}

// Queues an object without reading it: the walk's pipeline asks for its
// memory when it takes it off the stack. An object the stack cannot take
// is marked and scanned at once.
void Visit(SMarkWalk& walk, ZQObjectBase* object)
{
    if (object == nullptr) return;
    if (walk.stack.count < walk.stack.capacity) {
        walk.stack.items[walk.stack.count++] = object;
        return;
    }
    if (!Stack_Push(&walk.stack, object, kMarkStackFirstCapacity) && Mark(walk, object)) ScanChildren(walk, object);
}

void ScanChildren(SMarkWalk& walk, ZQObjectBase* object)
{
    GC_ForEachChild(object, [&walk](ZQObjectBase* child) { Visit(walk, child); });
}

// A scan waits on a chain of loads: the object, its property map, the
// map's slots, the cells they point to. Objects taken off the stack pass
// through kPipeStages stages kPipeSpacing objects apart; each stage asks
// for the next link of the chain, so by the scan every link has had that
// many objects' time to arrive. The first stage marks (an object already
// marked leaves the pipeline there); only the last reads what it asks for.
// Order does not matter to a mark, so the delay changes nothing but timing.
constexpr int32_t kPipeSpacing = 8;
constexpr int32_t kPipeStages = 4;
constexpr int32_t kPipeSize = kPipeSpacing * kPipeStages;
static_assert((kPipeSize & (kPipeSize - 1)) == 0, "the pipeline's index wraps by mask");

// Lines of a slot array asked for ahead of a scan.
constexpr int32_t kPrefetchSlotLines = 4;

struct SMarkPipe {
    ZQObjectBase* items[kPipeSize] = {};
    uint32_t step = 0;
    int32_t inFlight = 0;
};

void PrefetchObject(ZQObjectBase* object)
{
    __builtin_prefetch(&object->prototype);
    __builtin_prefetch(&object->markEpoch, 1);
    __builtin_prefetch(&object->properties);
}

// An object an incremental round takes from its grey list enters the
// pipeline marked already, to be scanned all the same: its entry carries
// this bit (objects are aligned to more than a byte).
constexpr uintptr_t kPipeScanAnyway = 1;
static_assert(alignof(ZQObjectBase) > kPipeScanAnyway, "an object's address leaves the tag bit clear");

ZQObjectBase* Untagged(ZQObjectBase* entry)
{
    return reinterpret_cast<ZQObjectBase*>(reinterpret_cast<uintptr_t>(entry) & ~kPipeScanAnyway);
}

// Marks the object and asks for its map and slot array; false when it was
// marked already. The entry loses its tag here.
bool MarkStage(SMarkWalk& walk, ZQObjectBase*& entry)
{
    ZQObjectBase* object = entry;
    if ((reinterpret_cast<uintptr_t>(object) & kPipeScanAnyway) != 0) {
        object = entry = Untagged(object);
    } else if (!Mark(walk, object)) {
        return false;
    }
    if (object->properties != nullptr) __builtin_prefetch(object->properties);
    if (object->slots != nullptr) __builtin_prefetch(object->slots);
    return true;
}

void SlotsStage(ZQObjectBase* object)
{
    if (object->properties != nullptr) object->properties->PrefetchSlots(kPrefetchSlotLines);
}

void CellsStage(ZQObjectBase* object)
{
    if (object->properties != nullptr)
        object->properties->ForEach([](int32_t, ScriptValue* cell) { __builtin_prefetch(cell); });
}

// One step: the oldest object is scanned, those kPipeSpacing apart behind
// it move a stage on, and `next` (or nothing) enters.
void AdvancePipe(SMarkWalk& walk, SMarkPipe& pipe, ZQObjectBase* next)
{
    constexpr uint32_t kMask = kPipeSize - 1;
    const uint32_t t = pipe.step++;
    ZQObjectBase** items = pipe.items;
    if (ZQObjectBase* oldest = items[t & kMask]) {
        pipe.inFlight -= 1;
        ScanChildren(walk, oldest);
    }
    if (ZQObjectBase* o = items[(t + kPipeSpacing) & kMask]) CellsStage(o);
    if (ZQObjectBase* o = items[(t + 2 * kPipeSpacing) & kMask]) SlotsStage(o);
    ZQObjectBase*& entered = items[(t + 3 * kPipeSpacing) & kMask];
    if (entered != nullptr && !MarkStage(walk, entered)) {
        entered = nullptr;
        pipe.inFlight -= 1;
    }
    items[t & kMask] = next;
    if (next != nullptr) {
        pipe.inFlight += 1;
        PrefetchObject(Untagged(next));
    }
}

// With nothing to follow them, the objects in the pipeline are taken at
// once, oldest first (those kPipeSpacing steps in or more are marked
// already): a walk that meets few objects does not step through the whole
// pipeline for each.
void FlushPipe(SMarkWalk& walk, SMarkPipe& pipe)
{
    constexpr uint32_t kMask = kPipeSize - 1;
    for (uint32_t k = 0; k < uint32_t(kPipeSize); ++k) {
        ZQObjectBase*& o = pipe.items[(pipe.step + k) & kMask];
        if (o == nullptr) continue;
        ZQObjectBase* taken = o;
        o = nullptr;
        if (k >= uint32_t(kPipeSize - kPipeSpacing) && !MarkStage(walk, taken)) continue;
        ScanChildren(walk, taken);
    }
    pipe.inFlight = 0;
}

// Everything reachable from what the stack holds above `base`.
void DrainFrom(SMarkWalk& walk, int32_t base)
{
    SMarkPipe pipe;
    while (walk.stack.count > base || pipe.inFlight > 0) {
        if (walk.stack.count == base) {
            FlushPipe(walk, pipe);
            continue;
        }
        AdvancePipe(walk, pipe, walk.stack.items[--walk.stack.count]);
    }
}

// While root markers run, GC_MarkObject marks the root and leaves its
// children on the stack; one walk after the last marker takes them all, so
// the pipeline fills and empties once, not once for every root.
bool DeferWalks = false;

}  // namespace

// The stack may hold objects of an outer walk; this walk ends where it
// began. The object given is entered whatever its generation.
void GC_MarkObject(ZQObjectBase* object, uint32_t* bitmap, int32_t bitCount)
{
    if (object == nullptr) return;
    if (RootSink != nullptr) {
        RootSink(object);
        return;
    }
    SMarkWalk walk = {MarkStack, bitmap, bitCount, CollectionEpoch, 0, GC_GenerationLimit};
    const int32_t base = walk.stack.count;
    if (Mark(walk, object, true)) ScanChildren(walk, object);
    if (!DeferWalks && walk.stack.count > base) DrainFrom(walk, base);
    MarkStack = walk.stack;
    GC_MarkCount += walk.marked;
}

SGCMarkBatch GC_BeginMarkBatch()
{
    const SGCMarkBatch batch = {DeferWalks, MarkStack.count};
    DeferWalks = true;
    return batch;
}

void GC_EndMarkBatch(SGCMarkBatch batch, uint32_t* bitmap, int32_t bitCount)
{
    DeferWalks = batch.outer;
    if (batch.outer || MarkStack.count == batch.base) return;
    SMarkWalk walk = {MarkStack, bitmap, bitCount, CollectionEpoch, 0, GC_GenerationLimit};
    DrainFrom(walk, batch.base);
    MarkStack = walk.stack;
    GC_MarkCount += walk.marked;
}

int32_t GC_MarkSome(uint32_t* bitmap, int32_t bitCount, int32_t budget, TGCGreySource grey, TGCRootSink beyond,
                    int64_t deadline, bool* late, int32_t minimum)
{
    SMarkWalk walk = {MarkStack, bitmap, bitCount, CollectionEpoch, 0, GC_GenerationLimit};
    const int32_t base = walk.stack.count;
    SMarkPipe pipe;
    int32_t scanned = 0;
    // One test of the count an object: it reaches `look` at the budget or,
    // with a deadline, at the next reading of the clock, whichever is first.
    const int32_t limit = budget < 0 ? INT32_MAX : budget;
    int32_t look = deadline != 0 ? std::min(std::max(kGCDeadlineStride, minimum), limit) : limit;
    // Grey objects are scanned as they come, between the pipeline's steps,
    // so it stays full from one to the next; it empties only when the
    // stack and the grey objects have run out.
    for (;;) {
        if (const int32_t done = walk.marked + scanned; done >= look) {
            if (done >= limit) break;
            if (Timing_Time() >= deadline) {
                if (late != nullptr) *late = true;
                break;
            }
            look = int32_t(std::min<int64_t>(int64_t(done) + kGCDeadlineStride, limit));
        }
        if (walk.stack.count > base) {
            AdvancePipe(walk, pipe, walk.stack.items[--walk.stack.count]);
        } else if (ZQObjectBase* object = grey()) {
            AdvancePipe(walk, pipe,
                        reinterpret_cast<ZQObjectBase*>(reinterpret_cast<uintptr_t>(object) | kPipeScanAnyway));
            scanned += 1;
        } else if (pipe.inFlight > 0) {
            FlushPipe(walk, pipe);
        } else {
            break;
        }
    }
    // What the pipeline holds is marked, or about to be: it is scanned now,
    // and what is left on the stack, not yet read, goes to the sink.
    if (pipe.inFlight > 0) FlushPipe(walk, pipe);
    while (walk.stack.count > base) beyond(walk.stack.items[--walk.stack.count]);
    MarkStack = walk.stack;
    GC_MarkCount += walk.marked;
    return walk.marked + scanned;
}

void GC_MarkValue(const ScriptValue* value, uint32_t* bitmap, int32_t bitCount)
{
    const uint32_t kind = value->Kind();
    if ((kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj != nullptr)
        GC_MarkObject(value->obj, bitmap, bitCount);
}

// ================================================================ roots ===

namespace {

void MarkGlobals(uint32_t* bitmap, int32_t bitCount)
{
    GC_MarkObject(GlobalObject, bitmap, bitCount);
    GC_MarkObject(GlobalScope, bitmap, bitCount);
    for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i)
        GC_MarkObject(*JS_StandardObjectGlobals[i], bitmap, bitCount);
}

// Table entries an instance took when it registered, so that the
// instance roots are found without reading every object. Removal leaves
// its bit (the walk below clears it); once a bit could not be set the
// walk reads every entry instead.
SGCBitmap InstanceEntries;
bool InstanceEntriesWhole = true;

// An instance lives until its room deletes it, which unregisters it. An
// entry whose bit is set was reached already and is not read again.
bool MarkInstanceAt(int32_t i, uint32_t* bitmap, int32_t bitCount)
{
    if (i < bitCount && (bitmap[i >> 5] & (1u << (i & 31))) != 0) return true;
    ZQObjectBase* object = GlobalObjectTable.entries[i];
    if (object == nullptr || object->classKind != OBJECT_KIND_INSTANCE) return false;
    GC_MarkObject(object, bitmap, bitCount);
    return true;
}

void MarkInstances(uint32_t* bitmap, int32_t bitCount)
{
    const SGlobalObjectTable& t = GlobalObjectTable;
    if (t.entries == nullptr) return;
    const int32_t from = std::max(InstanceFrom, 0);
    const int32_t to = std::min(InstanceTo, t.capacity);
    if (!InstanceEntriesWhole) {
        for (int32_t i = from; i < to; ++i) MarkInstanceAt(i, bitmap, bitCount);
        return;
    }
    uint32_t* noted = InstanceEntries.words;
    GC_ForEachBit(noted, true, from, std::min(to, InstanceEntries.capacityWords * 32), [=](int32_t i) {
        if (!MarkInstanceAt(i, bitmap, bitCount)) noted[i >> 5] &= ~(1u << (i & 31));
        return true;
    });
}

void MarkAddedRoots(uint32_t* bitmap, int32_t bitCount)
{
    for (int32_t i = 0; i < RootMarkerCount; ++i) RootMarkers[i](bitmap, bitCount);
}

// Every live structure of a table marks the values it keeps.
template <typename T>
void MarkTable(T** entries, int32_t length, uint32_t* bitmap, int32_t bitCount)
{
    for (int32_t i = 0; i < length; ++i)
        if (entries[i] != nullptr) entries[i]->GCMark(GC_MarkValue, bitmap, bitCount);
}

// Data structures are global and outlive rooms, so they are roots whether
// or not a room runs. Kinds in the order map, list, stack, queue, grid,
// priority queue.
void MarkDataStructures(uint32_t* bitmap, int32_t bitCount)
{
    DS_LockMutex();
    int32_t length = 0;
    CDS_Map** maps = DS_GetMapTable(&length);
    MarkTable(maps, length, bitmap, bitCount);
    CDS_List** lists = DS_GetListTable(&length);
    MarkTable(lists, length, bitmap, bitCount);
    CDS_Stack** stacks = DS_GetStackTable(&length);
    MarkTable(stacks, length, bitmap, bitCount);
    CDS_Queue** queues = DS_GetQueueTable(&length);
    MarkTable(queues, length, bitmap, bitCount);
    CDS_Grid** grids = DS_GetGridTable(&length);
    MarkTable(grids, length, bitmap, bitCount);
    CDS_Priority** priorities = DS_GetPriorityTable(&length);
    MarkTable(priorities, length, bitmap, bitCount);
    DS_UnlockMutex();
}

constexpr TGCRootMarker kRootMarkers[] = {MarkGlobals, MarkInstances, VM_MarkRoots, MarkAddedRoots, MarkDataStructures};

// Runs the markers in one batch: each root is marked and what it holds
// left for the one walk at the end. Without a sink the walk runs under the
// generation limit the caller set.
template <size_t N>
void MarkThrough(const TGCRootMarker (&markers)[N], uint32_t* bitmap, int32_t bitCount)
{
    const SGCMarkBatch batch = GC_BeginMarkBatch();
    for (TGCRootMarker marker : markers) marker(bitmap, bitCount);
    GC_EndMarkBatch(batch, bitmap, bitCount);
}

}  // namespace

void GC_MarkRoots(uint32_t* bitmap, int32_t bitCount)
{
    MarkThrough(kRootMarkers, bitmap, bitCount);
}

namespace {

// Runs the markers with every object handed to the sink, and instances
// outside [instanceFrom, instanceTo) left out.
template <size_t N>
void GatherThrough(const TGCRootMarker (&markers)[N], TGCRootSink sink, uint32_t* bitmap, int32_t bitCount,
                   int32_t instanceFrom, int32_t instanceTo)
{
    RootSink = sink;
    InstanceFrom = instanceFrom;
    InstanceTo = instanceTo;
    MarkThrough(markers, bitmap, bitCount);
    RootSink = nullptr;
    InstanceFrom = 0;
    InstanceTo = INT32_MAX;
}

constexpr TGCRootMarker kInstanceMarker[] = {MarkInstances};

}  // namespace

void GC_NoteInstanceEntry(int32_t index)
{
    if (!InstanceEntriesWhole || index < 0) return;
    InstanceEntriesWhole = InstanceEntries.Grow(std::max(index + 1, GlobalObjectTable.capacity));
    if (InstanceEntriesWhole) InstanceEntries.words[index >> 5] |= 1u << (index & 31);
}

void GC_ForgetInstanceEntries()
{
    if (InstanceEntriesWhole && InstanceEntries.words != nullptr)
        memset(InstanceEntries.words, 0, size_t(InstanceEntries.capacityWords) * 4);
}

void GC_GatherRoots(TGCRootSink sink, uint32_t* bitmap, int32_t bitCount, int32_t instanceFrom, int32_t instanceTo)
{
    GatherThrough(kRootMarkers, sink, bitmap, bitCount, instanceFrom, instanceTo);
}

void GC_GatherInstanceRoots(TGCRootSink sink, uint32_t* bitmap, int32_t bitCount, int32_t from, int32_t to)
{
    GatherThrough(kInstanceMarker, sink, bitmap, bitCount, from, to);
}

bool GC_AddRootMarker(TGCRootMarker marker)
{
    if (marker == nullptr || RootMarkerCount == kGCMaxRootMarkers) return false;
    for (int32_t i = 0; i < RootMarkerCount; ++i)
        if (RootMarkers[i] == marker) return false;
    RootMarkers[RootMarkerCount++] = marker;
    return true;
}

bool GC_RemoveRootMarker(TGCRootMarker marker)
{
    for (int32_t i = 0; i < RootMarkerCount; ++i) {
        if (RootMarkers[i] != marker) continue;
        for (int32_t j = i + 1; j < RootMarkerCount; ++j) RootMarkers[j - 1] = RootMarkers[j];
        RootMarkers[--RootMarkerCount] = nullptr;
        return true;
    }
    return false;
}

// =========================================================== collection ===

bool GC_IsCollecting()
{
    return Collecting;
}

void GC_SetCollecting(bool collecting)
{
    Collecting = collecting;
}

uint32_t* SGCBitmap::Cleared(int32_t bits)
{
    const int32_t wanted = (bits + 31) / 32;
    if (wanted > capacityWords) {
        void* block = MemoryManager_Realloc(words, uint64_t(wanted) * 4, __FILE__, __LINE__);
        if (block == nullptr) return nullptr;
        words = static_cast<uint32_t*>(block);
        capacityWords = wanted;
    }
    if (words != nullptr) memset(words, 0, size_t(capacityWords) * 4);
    return words;
}

bool SGCBitmap::Grow(int32_t bits)
{
    const int32_t wanted = (bits + 31) / 32;
    if (wanted <= capacityWords) return true;
    void* block = MemoryManager_Realloc(words, uint64_t(wanted) * 4, __FILE__, __LINE__);
    if (block == nullptr) return false;
    words = static_cast<uint32_t*>(block);
    memset(words + capacityWords, 0, size_t(wanted - capacityWords) * 4);
    capacityWords = wanted;
    return true;
}

void SGCBitmap::Free()
{
    MemoryManager_Free(words);
    *this = SGCBitmap();
}

// Frees the objects in [from, to) whose bit is clear, walking only the
// taken entries with clear bits, of generation maxGeneration or younger, and either every
// object but script functions or the functions alone. Freeing deletes a
// function at once, and a "dispose" method of a dead object may be one of
// them, so sweeps free functions last. The table is read afresh for each
// object: a "dispose" method may grow it or take entries ahead of the walk,
// and an object registered since the marking began (creationEpoch is this
// pass's epoch) is left alone.
namespace {

// Frees the object at entry i when the sweep may; false when it passed it
// over.
bool SweepEntry(int32_t i, uint32_t epoch, int32_t maxGeneration, bool functions, int32_t* disposeKey)
{
    ZQObjectBase* object = GlobalObjectTable.entries[i];
    if (object == nullptr || object->creationEpoch == epoch || object->generation > maxGeneration) return false;
    if ((object->classKind == OBJECT_KIND_FUNCTION) != functions) return false;
    if (object->tableIndex != i) {
        ErrorConsole->Output("Entry in wrong slot - entry = %d, actual = %d\n", i, object->tableIndex);
        return false;
    }
    // An object with a slot array runs no "dispose" method on its way out,
    // so the test made before the freeing holds after it; the rest are
    // freed in one call.
    if (SweepToDisposer && object->slots != nullptr && object->slotCapacity > kGCSweepKeepsSlotsUpTo) {
        if (ZQObjectBase::FreeKeepingContents(object, disposeKey)) GC_QueueDeadObject(object);
    } else {
        ZQObjectBase::Free(object, disposeKey);
    }
    return true;
}

// Entries the sweep has found but not yet come to: their objects are
// fetched this far ahead of the freeing.
constexpr int32_t kSweepAhead = 8;

}  // namespace

int32_t GC_SweepRange(const uint32_t* bitmap, int32_t from, int32_t to, int32_t maxGeneration, bool functions,
                      int32_t limit, int32_t* next, int64_t deadline, int32_t minimum)
{
    const uint32_t epoch = CollectionEpoch;
    int32_t freed = 0;
    int32_t disposeKey = ZQObjectBase::DisposeKey();
    int32_t ahead[kSweepAhead];
    // Unsigned, so that its ring position is a mask.
    uint32_t found = 0;
    if (next != nullptr) *next = to;
    // Comes to the oldest entry found; false once the limit is reached or
    // the deadline passed.
    auto comeTo = [&](int32_t i) {
        if (!SweepEntry(i, epoch, maxGeneration, functions, &disposeKey)) return true;
        ++freed;
        if (freed < limit &&
            (deadline == 0 || freed < minimum || freed % kGCDeadlineStride != 0 || Timing_Time() < deadline))
            return true;
        if (next != nullptr) *next = i + 1;
        return false;
    };
    bool going = true;
    // Only taken entries whose bit is clear; the occupied bits are read
    // afresh for each word, as a "dispose" method may grow the table.
    const auto unmarkedTaken = [bitmap](int32_t w) { return GlobalObjectTable.occupied[w] & ~bitmap[w]; };
    GC_ForEachBitOf(from, to, unmarkedTaken, [&](int32_t i) {
        if (found >= kSweepAhead && !(going = comeTo(ahead[found % kSweepAhead]))) return false;
        if (const ZQObjectBase* object = GlobalObjectTable.entries[i]) {
            __builtin_prefetch(&object->prototype, 1);
            __builtin_prefetch(&object->creationEpoch, 1);
            __builtin_prefetch(&object->properties);
        }
        ahead[found++ % kSweepAhead] = i;
        return true;
    });
    for (uint32_t k = found > uint32_t(kSweepAhead) ? found - uint32_t(kSweepAhead) : 0; going && k < found; ++k)
        going = comeTo(ahead[k % kSweepAhead]);
    return freed;
}

void GC_Collect(ZQObjectBase*)
{
    if (!GC_Enabled || Collecting || GlobalObjectTable.entries == nullptr) return;
    GC_FinishIncremental();
    const int32_t n = GlobalObjectTable.capacity;
    const int32_t words = (n + 31) / 32;
    auto* bitmap = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(words) * 4, __FILE__, __LINE__, true));
    if (bitmap == nullptr) return;
    Collecting = true;
    // The marking and the sweep are timed, not the waits on the disposer
    // thread around the sweep.
    int64_t micros = -Timing_Time();
    CollectionEpoch += 1;
    GC_MarkCount = 0;
    GC_MarkRoots(bitmap, n);
    // Bits past the table's end count as marked, so no entry beyond it is
    // ever read.
    if (n % 32 != 0) bitmap[words - 1] |= ~0u << (n % 32);
    micros += Timing_Time();
    GC_BeginSweep();
    micros -= Timing_Time();
    int32_t freed = GC_SweepRange(bitmap, 0, n, kObjectGenerationCount, false);
    freed += GC_SweepRange(bitmap, 0, n, kObjectGenerationCount, true);
    micros += Timing_Time();
    GC_EndSweep();
    MemoryManager_Free(bitmap);
    const int64_t objects = int64_t(GC_MarkCount) + freed;
    if (objects >= kGCTimedCollectionObjects) GC_FullMicrosPerObject = double(std::max<int64_t>(micros, 0)) / double(objects);
    Collecting = false;
}

// ============================================================ disposer ===

namespace {

// Hand-back tags.
constexpr int32_t kHandBackSlots = 1;
constexpr int32_t kHandBackMap = 2;

bool HoldsOwningValue(const ScriptValue* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (values[i].HoldsOwningKind()) return true;
    return false;
}

// On the disposer thread. The object is no one's but the thread's: a slot
// array of plain values is freed here; its property map (whose cells'
// pool is the main thread's) goes back to the main thread whole, as do
// slot arrays holding strings, arrays or owned pointers.
void ClearDeadObject(void* dead, CDisposerHandBacks* handBacks)
{
    auto* object = static_cast<ZQObjectBase*>(dead);
    if (CPropertyMap* map = object->properties) {
        handBacks->Add(map, kHandBackMap, map->Count());
        object->properties = nullptr;
    }
    if (ScriptValue* slots = object->slots) {
        if (HoldsOwningValue(slots, object->slotCapacity)) {
            handBacks->Add(slots, kHandBackSlots, int32_t(object->slotCapacity));
        } else {
            MemoryManager_Free(slots);
        }
        object->slots = nullptr;
    }
    object->slotCount = 0;
    object->slotCapacity = 0;
    object->prototype = nullptr;
    object->outerScope = nullptr;
}

// On the main thread: what is left (regular-expression data) is released
// and the object joins ObjectFreeList. Most objects have nothing left.
void MergeObject(void* cleared)
{
    auto* object = static_cast<ZQObjectBase*>(cleared);
    if (object->slots != nullptr || object->properties != nullptr || object->regexCode != nullptr ||
        object->regexExtra != nullptr || object->prototype != nullptr)
        object->ClearContents();
    object->nextFree = ObjectFreeList;
    ObjectFreeList = object;
}

void MergeHandBack(const SDisposerHandBack& handBack)
{
    if (handBack.tag == kHandBackMap) {
        ZQObjectBase::RecyclePropertyMap(static_cast<CPropertyMap*>(handBack.pointer));
        return;
    }
    auto* values = static_cast<ScriptValue*>(handBack.pointer);
    for (int32_t i = 0; i < handBack.count; ++i) {
        ScriptValue& value = values[i];
        if (!value.HoldsOwningKind()) continue;
        // A string another value still holds loses one reference here; the
        // array is freed whole below, so the value itself is left as it is.
        if (value.Kind() == KIND_STRING && value.str != nullptr && value.str->refCount > 1) {
            RefCount_Lock();
            --value.str->refCount;
            RefCount_Unlock();
            continue;
        }
        ScriptValue_Free(&value);
    }
    MemoryManager_Free(values);
}

}  // namespace

void GC_MergeDisposerReady(int32_t share)
{
    GC_MergeDisposedObjects(MergeObject, MergeHandBack, share);
}

void GC_MergeDisposer()
{
    GC_FinishDisposerWork();
    GC_MergeDisposerReady();
}

void GC_BeginSweep(bool mergeFirst, bool toDisposer)
{
    if (mergeFirst) GC_MergeDisposer();
    SweepToDisposer = toDisposer && GC_Multithreaded && GC_StartDisposerThread(ClearDeadObject);
}

#if ENGINE_VALIDATE
constexpr bool kSettleByDefault = true;
#else
constexpr bool kSettleByDefault = false;
#endif
bool GC_SettleEachSweep = kSettleByDefault;

// A settled sweep checks the heap, which only holds once the cleared
// objects are back.
void GC_EndSweep()
{
    if (SweepToDisposer) GC_RequestDispose();
    SweepToDisposer = false;
    if (GC_SettleEachSweep) {
        GC_MergeDisposer();
        if (!ObjectHeap_Validate()) Hash_ReportInvalid("object heap");
    }
}

// ========================================================== owner stack ===

void GC_PushOwner(ZQObjectBase* object)
{
    if (GC_Enabled) Stack_Push(&OwnerStack, object, kOwnerStackFirstCapacity);
}

void GC_PopOwner()
{
    if (OwnerStack.count > 0) OwnerStack.count -= 1;
}

ZQObjectBase* GC_GetOwner()
{
    return OwnerStack.count > 0 ? OwnerStack.items[OwnerStack.count - 1] : nullptr;
}

// ======================================================== write barrier ===

void GC_UpdateBarrier()
{
    GC_BarrierOn = Mode == kGCModeGenerational || GC_IncrementalMarking();
}

void GC_RecordStore(ZQObjectBase* owner)
{
    if (owner == nullptr) return;
    if (Mode == kGCModeGenerational) GC_GenerationsNoteStore(owner);
    GC_IncrementalNoteStore(owner);
}

namespace {

// The rest of an instance's registration, out of the common path.
[[gnu::noinline]] void NoteRegisteredInstance(ZQObjectBase* object)
{
    GC_NoteInstanceEntry(object->tableIndex);
    GC_IncrementalNoteRegistered(object);
}

}  // namespace

// The three notes touch separate records, so their order does not matter:
// the common case (no incremental cycle running) makes no call.
void GC_NoteRegistered(ZQObjectBase* object)
{
    GC_GenerationsNoteRegistered(object);
    if (object->classKind == OBJECT_KIND_INSTANCE) NoteRegisteredInstance(object);
    else if (GC_IncrementalCycleOn) GC_IncrementalNoteRegistered(object);
}

void GC_ForgetRemembered(ZQObjectBase* object)
{
    GC_GenerationsForget(object);
}

// ================================================================ modes ===

namespace {

constexpr const char* kModeNames[] = {"full", "generational", "incremental"};

}  // namespace

void GC_SetMode(EGCMode mode)
{
    if (mode != kGCModeIncremental) GC_FinishIncremental();
    if (mode == kGCModeGenerational && Mode != kGCModeGenerational) GC_RestartGenerations();
    Mode = mode;
    GC_UpdateBarrier();
}

EGCMode GC_GetMode()
{
    return Mode;
}

bool GC_ParseMode(const char* text, EGCMode* mode)
{
    for (int32_t i = 0; text != nullptr && i < int32_t(sizeof(kModeNames) / sizeof(kModeNames[0])); ++i) {
        if (strcmp(text, kModeNames[i]) != 0) continue;
        *mode = EGCMode(i);
        return true;
    }
    return false;
}

void GC_FrameStep()
{
    switch (Mode) {
    case kGCModeGenerational:
        GC_GenerationalStep();
        break;
    case kGCModeIncremental:
        GC_IncrementalStep();
        break;
    default:
        GC_Collect(nullptr);
        break;
    }
}

void GC_ResetGenerations()
{
    GC_MergeDisposer();
    GC_StopDisposerThread();
    GC_MergeDisposer();
    if (!GC_Enabled) return;
    GC_FinishIncremental();
    for (GCGeneration& generation : GC_Generations) generation.Reset();
    GC_Policy = SGCPolicy();
}

void GC_Reset()
{
    GC_MergeDisposer();
    GC_StopDisposerThread();
    GC_MergeDisposer();
    GC_DropIncremental();
    for (GCGeneration& generation : GC_Generations) generation.Reset();
    GC_Policy = SGCPolicy();
    GC_FullMicrosPerObject = 0;
    Mode = kGCModeFull;
    GC_SettleEachSweep = kSettleByDefault;
    GC_UpdateBarrier();
}

// ============================================================= shutdown ===

// Also without the collector: objects nothing owns (an error object
// thrown and caught, a wrapper) would otherwise outlive the game.
void GC_FreeAllObjects()
{
    DisposeSwitch = false;
    for (bool freed = true; freed && GlobalObjectTable.count > 0 && GlobalObjectTable.entries != nullptr;) {
        freed = false;
        for (int32_t i = 0; i < GlobalObjectTable.capacity; ++i) {
            ZQObjectBase* object = GlobalObjectTable.entries[i];
            if (object == nullptr || object->classKind == OBJECT_KIND_INSTANCE) continue;
            ZQObjectBase::Free(object);
            freed = true;
        }
    }
    GlobalObject = nullptr;
    GlobalScope = nullptr;
    for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
    JS_LengthSlotId = -1;
    DisposeSwitch = true;
    // With no instance left the table starts again small: the next game's
    // searches and sweeps do not walk the entries this one grew to.
    GlobalObjectTable_Release();
}

// =============================================================== stress ===

namespace {

int32_t ReadStressVariable()
{
#if ENGINE_VALIDATE
    const char* text = getenv(kGCStressVariable);
    if (text == nullptr) return 0;
    char* end = nullptr;
    const long n = strtol(text, &end, 10);
    return end != text && n > 0 && n <= INT32_MAX ? int32_t(n) : 0;
#else
    return 0;
#endif
}

}  // namespace

int32_t GC_StressInterval = -1;

void GC_NoteAllocationStressed()
{
    if (GC_StressInterval < 0) GC_StressInterval = ReadStressVariable();
    if (GC_StressInterval == 0 || ++StressCounter < GC_StressInterval) return;
    StressCounter = 0;
    GC_Collect(nullptr);
}

void GC_SetStressInterval(int32_t interval)
{
    GC_StressInterval = interval > 0 ? interval : 0;
    StressCounter = 0;
}

int32_t GC_GetStressInterval()
{
    if (GC_StressInterval < 0) GC_StressInterval = ReadStressVariable();
    return GC_StressInterval;
}
