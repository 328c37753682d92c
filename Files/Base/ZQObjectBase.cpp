#include "Base/ZQObjectBase.h"

#include <pcre.h>

#include <cstring>

#include "Base/GC_Mutator.h"
#include "Base/PropertyCellsAside.h"
#include "Base/WholeMapLayouts.h"
#include "Platform/MemoryManager.h"

SGlobalObjectTable GlobalObjectTable = {nullptr, kGlobalObjectTableStart, 0, 0, nullptr};
ZQObjectBase* ObjectFreeList = nullptr;
uint32_t CollectionEpoch = 0;
int32_t ObjectHeap_CellsHeldAside = 0;
bool DisposeSwitch = true;
TObjectDeferredMaker ObjectHeap_DeferredMaker = nullptr;

// ======================================================== runtime hooks ===

namespace {

int32_t NoKey(ZQObjectBase*, const char*)
{
    return -1;
}

void NoProperty(ZQObjectBase*, ScriptValue*, const char*) {}

void NoOwnProperty(ZQObjectBase*, ScriptValue*, const char*, int32_t) {}

bool NotCallable(const ScriptValue*)
{
    return false;
}

int32_t NoCall(ZQObjectBase*, ScriptValue*, const ScriptValue*, int32_t, ScriptValue*)
{
    return 1;
}

void NoGetter(ZQObjectBase*, ScriptValue*, const ScriptValue*) {}

void NoSetter(ZQObjectBase*, const ScriptValue*, const ScriptValue*) {}

constexpr SObjectHooks kNoObjectHooks = {NoKey,       NoKey,  NoProperty, NoOwnProperty,
                                         NotCallable, NoCall, NoGetter,   NoSetter};

template <typename T>
void Take(T*& member, T* given, T* fallback)
{
    member = given != nullptr ? given : fallback;
}

}  // namespace

SObjectHooks ObjectHooks = kNoObjectHooks;

void ObjectHeap_SetHooks(const SObjectHooks& hooks)
{
    Take(ObjectHooks.nameKey, hooks.nameKey, kNoObjectHooks.nameKey);
    Take(ObjectHooks.addNameKey, hooks.addNameKey, kNoObjectHooks.addNameKey);
    Take(ObjectHooks.getProperty, hooks.getProperty, kNoObjectHooks.getProperty);
    Take(ObjectHooks.getOwnByKey, hooks.getOwnByKey, kNoObjectHooks.getOwnByKey);
    Take(ObjectHooks.isCallable, hooks.isCallable, kNoObjectHooks.isCallable);
    Take(ObjectHooks.call, hooks.call, kNoObjectHooks.call);
    Take(ObjectHooks.getAccessor, hooks.getAccessor, kNoObjectHooks.getAccessor);
    Take(ObjectHooks.setAccessor, hooks.setAccessor, kNoObjectHooks.setAccessor);
}

// ================================================== property-cell pool ===

namespace {

// Property cells, one 16-byte ScriptValue each. The pool is constant-
// initialised, set up on first use and never torn down.
CValueCellBucket PropertyCellPool;
bool PropertyCellPoolReady = false;

// Cells given back wait on a list of their own, threaded through their
// first word, and are handed out again before the pool is asked: the
// objects a game makes and drops every frame take the cells the last ones
// left, without the pool's ownership check. The pool counts them as used;
// past the limit cells go back to the pool.
constexpr int32_t kSpareCellLimit = 1 << 16;
void* SpareCells = nullptr;
int32_t SpareCellCount = 0;

ScriptValue* NewPropertyCell(uint32_t kind)
{
    void* block = SpareCells;
    if (block != nullptr) {
        SpareCells = *static_cast<void**>(block);
        --SpareCellCount;
    } else {
        if (!PropertyCellPoolReady) {
            PropertyCellPool.Init();
            PropertyCellPoolReady = true;
        }
        block = PropertyCellPool.Alloc();
    }
    auto* cell = new (block) ScriptValue();
    cell->kind = kind;
    return cell;
}

// Releases what the cell holds and gives it back.
void FreePropertyCell(ScriptValue* cell)
{
    if (cell->HoldsOwningKind()) ScriptValue_Free(cell);
    if (SpareCellCount < kSpareCellLimit) {
        *reinterpret_cast<void**>(cell) = SpareCells;
        SpareCells = cell;
        ++SpareCellCount;
        return;
    }
    PropertyCellPool.Free(cell);
}

void ReturnSpareCells()
{
    while (SpareCells != nullptr) {
        void* cell = SpareCells;
        SpareCells = *static_cast<void**>(cell);
        PropertyCellPool.Free(cell);
    }
    SpareCellCount = 0;
}

// Emptied maps of the small slot counts objects use (4 to 64), kept by
// slot count for the next objects: a map and its slot array are taken
// again in one step instead of two allocations. Each count's spare maps
// form a chain through their own empty slot arrays (CPropertyMap::SetLink),
// so keeping one writes only into the array just emptied, and the chain
// needs no table to fill first. Maps beyond the limit of their count, and
// larger maps, are freed. A collection frees tens of thousands of small
// objects at once, so the 4- and 8-slot rows keep 65,536 maps each; the
// rarer larger counts keep 8,192 (at most 8 MiB of slot arrays a row).
constexpr int32_t kSpareMapCounts = 5;
constexpr int32_t kSpareMapLimits[kSpareMapCounts] = {1 << 16, 1 << 16, 1 << 13, 1 << 13, 1 << 13};
CPropertyMap* SpareMaps[kSpareMapCounts];
int32_t SpareMapCount[kSpareMapCounts];

// The first spare map of a row, taken off its chain.
CPropertyMap* TakeSpareMap(int32_t row)
{
    CPropertyMap* map = SpareMaps[row];
    SpareMaps[row] = static_cast<CPropertyMap*>(map->TakeLink());
    --SpareMapCount[row];
    return map;
}

// The row of spare maps for a slot count, or -1.
int32_t SpareRow(int32_t capacity)
{
    const int32_t row = __builtin_ctz(uint32_t(capacity)) - 2;
    return (capacity & (capacity - 1)) == 0 && row >= 0 && row < kSpareMapCounts ? row : -1;
}

CPropertyMap* NewPropertyMap(int32_t capacity = kObjectPropertyMapSlots)
{
    const int32_t row = SpareRow(capacity);
    if (row >= 0 && SpareMaps[row] != nullptr) return TakeSpareMap(row);
    void* block = MemoryManager_Alloc(sizeof(CPropertyMap), __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    auto* map = new (block) CPropertyMap(capacity);
    if (map->Capacity() != 0) return map;
    map->~CPropertyMap();
    MemoryManager_Free(block);
    return nullptr;
}

void DeletePropertyMap(CPropertyMap* map)
{
    map->~CPropertyMap();
    MemoryManager_Free(map);
}

void FreeSpareMaps()
{
    for (int32_t row = 0; row < kSpareMapCounts; ++row) {
        while (SpareMaps[row] != nullptr) DeletePropertyMap(TakeSpareMap(row));
    }
}

// Maps of the layouts kept whole (ObjectHeap_KeepMapsWholeIn), one layout a
// place: a map whose keys sit exactly where a place's model has them, and
// whose cells hold nothing to release, is kept with its cells when its
// object lets it go, and the next bulk add of that model takes it back as
// it is, instead of copying the model into an emptied map, taking a cell
// for each key and, at the next sweep, giving every cell back one by one.
// Every new Array holds the same three keys, and a game makes the same
// literal again and again, so each one made and dropped costs a stack
// entry and a store of its cells. A place keeps its maps on a stack of its
// own, the last one kept taken first; their cells count as spare, not in
// use. Every map let go is offered to each place, so a map of another slot
// count is passed by one comparison a place, in a loop unrolled.
struct SWholePlace {
    const CPropertyMap* model;
    const int32_t* positions;
    int32_t count;
    // The model's slot count; -1, which no map has, while no layout is
    // named, so that a place without a model is passed by this one test.
    int32_t capacity = -1;
    CPropertyMap* maps[kWholeMapLimit];
};

SWholePlace WholePlaces[kWholeMapPlaces];
int32_t WholeMapCells = 0;

// The place whose model this is with a map kept, or null.
SWholePlace* KeptPlaceOf(const CPropertyMap& model)
{
    for (SWholePlace& place : WholePlaces)
        if (place.model == &model) return place.count > 0 ? &place : nullptr;
    return nullptr;
}

// Keeps the map whole when it has a place's layout and nothing to release.
bool KeepWhole(CPropertyMap* map)
{
#pragma GCC unroll 2
    for (SWholePlace& place : WholePlaces) {
        if (map->Capacity() != place.capacity || place.count >= kWholeMapLimit ||
            !map->SameLayoutAt(*place.model, place.positions,
                               [](const ScriptValue* cell) { return !cell->HoldsOwningKind(); }))
            continue;
        place.maps[place.count++] = map;
        WholeMapCells += map->Count();
        return true;
    }
    return false;
}

// The place's last kept map, off the stack (there is one). The maps kept
// before it were let go thousands of maps ago and are rarely still in the
// caches: the header of the one after next is asked for now, and the
// slots of the next one, whose header was asked for at the last take.
CPropertyMap* TakeWhole(SWholePlace& place)
{
    const int32_t top = --place.count;
    CPropertyMap* map = place.maps[top];
    if (top >= 2) __builtin_prefetch(place.maps[top - 2]);
    if (top >= 1) place.maps[top - 1]->PrefetchSlots(4);
    WholeMapCells -= map->Count();
    return map;
}

}  // namespace

int32_t ObjectHeap_PropertyCellsInUse()
{
    return PropertyCellPool.Used() - SpareCellCount - WholeMapCells;
}

// ========================================================= construction ===

ZQObjectBase::ZQObjectBase(uint32_t n, uint32_t kind)
    : slotCount(n), slotCapacity(n), markEpoch(CollectionEpoch), creationEpoch(CollectionEpoch), defaultKind(kind)
{
}

// Free and the CInstance destructor unregister before deletion; an object
// deleted any other way must not stay behind in the table.
ZQObjectBase::~ZQObjectBase()
{
    RemoveFromTable();
    ReleaseProperties();
    ReleaseSlots();
    ReleaseRegex();
    prototype = nullptr;
}

namespace {

// Cells of plain objects, which games make by the thousand: in the 256-byte
// class of the memory manager each would leave 112 bytes unused, and the
// objects a collection frees and the next ones reuse would lie spread over
// nearly twice the memory. Larger objects (functions, instances) and every
// object while the pools are off (the sanitizer build guards each object's
// own bytes) take manager blocks. Constant-initialised, set up on first use
// and never torn down.
CObjectCellBucket ObjectCellPool;
bool ObjectCellPoolReady = false;
static_assert(sizeof(ZQObjectBase) <= CObjectCellBucket::kCellSize);

}  // namespace

void* ZQObjectBase::operator new(size_t bytes) noexcept
{
    if (bytes > CObjectCellBucket::kCellSize || !MemoryManager_PoolsEnabled())
        return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
    if (!ObjectCellPoolReady) {
        ObjectCellPool.Init();
        ObjectCellPoolReady = true;
    }
    void* cell = ObjectCellPool.Alloc();
    memset(cell, 0, bytes);
    return cell;
}

void* ZQObjectBase::operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return operator new(bytes);
}

void ZQObjectBase::operator delete(void* block, size_t bytes) noexcept
{
    // A block made while the pools were off is no cell of the pool, which
    // then leaves it alone.
    if (bytes <= CObjectCellBucket::kCellSize && ObjectCellPoolReady && ObjectCellPool.Free(block)) return;
    MemoryManager_Free(block);
}

void ZQObjectBase::ResetForReuse(uint32_t n, uint32_t kind)
{
    nextFree = nullptr;
    outerScope = nullptr;
    prototype = nullptr;
    slotCount = n;
    flags = OBJECT_FLAG_EXTENSIBLE;
    visitMark = 0;
    markEpoch = CollectionEpoch;
    generation = 0;
    creationEpoch = CollectionEpoch;
    className = nullptr;
    tableIndex = -1;
    classKind = OBJECT_KIND_PLAIN;
    getOwnPropertyHook = nullptr;
    deleteHook = nullptr;
    defineOwnPropertyHook = nullptr;
    defaultKind = kind;
}

namespace {

// Slot arrays of up to kSpareSlotCells cells are kept by cell count when
// their object lets them go, chained through their first word, and handed
// to the next object asking for that many: an Array's element store made
// and dropped with it takes the one the last store left instead of going
// to the memory manager twice. The rows are bounded; PurgeFreeList frees
// them.
constexpr uint32_t kSpareSlotCells = 16;
constexpr int32_t kSpareSlotArrayLimit = 1 << 12;
void* SpareSlotArrays[kSpareSlotCells + 1];
int32_t SpareSlotArrayCount[kSpareSlotCells + 1];

// A slot array of n cells, each of the kind with payload and flags 0, or
// null. Unless fill is set, cells are left as they come.
ScriptValue* NewSlotArray(uint32_t n, uint32_t kind, bool fill)
{
    if (n == 0) return nullptr;
    ScriptValue* slots;
    if (n <= kSpareSlotCells && SpareSlotArrays[n] != nullptr) {
        void* block = SpareSlotArrays[n];
        SpareSlotArrays[n] = *static_cast<void**>(block);
        --SpareSlotArrayCount[n];
        slots = static_cast<ScriptValue*>(block);
        if (!fill) return slots;
    } else {
        void* block = MemoryManager_Alloc(uint64_t(n) * sizeof(ScriptValue), __FILE__, __LINE__, true);
        if (block == nullptr || kind == KIND_NUMBER) return static_cast<ScriptValue*>(block);
        slots = static_cast<ScriptValue*>(block);
    }
    for (uint32_t i = 0; i < n; ++i) {
        slots[i].i64 = 0;
        slots[i].flags = 0;
        slots[i].kind = kind;
    }
    return slots;
}

// Lets go of a slot array of at least capacity cells whose values are
// released.
void FreeSlotArray(ScriptValue* slots, uint32_t capacity)
{
    if (capacity - 1 < kSpareSlotCells && SpareSlotArrayCount[capacity] < kSpareSlotArrayLimit) {
        *reinterpret_cast<void**>(slots) = SpareSlotArrays[capacity];
        SpareSlotArrays[capacity] = slots;
        ++SpareSlotArrayCount[capacity];
        return;
    }
    MemoryManager_Free(slots);
}

void FreeSpareSlotArrays()
{
    for (uint32_t n = 1; n <= kSpareSlotCells; ++n) {
        while (void* block = SpareSlotArrays[n]) {
            SpareSlotArrays[n] = *static_cast<void**>(block);
            MemoryManager_Free(block);
        }
        SpareSlotArrayCount[n] = 0;
    }
}

}  // namespace

ZQObjectBase* ZQObjectBase::Alloc(uint32_t n, uint32_t kind, bool makeSlots, bool fillSlots)
{
    ZQObjectBase* object = ObjectFreeList;
    if (object != nullptr) {
        ObjectFreeList = object->nextFree;
        object->ResetForReuse(n, kind);
        // Contents were released on the way in: no slot array is left.
        if (object->slotCapacity < n) object->slotCapacity = n;
    } else {
        object = new ZQObjectBase(n, kind);
        if (object == nullptr) return nullptr;
    }
    object->slotCount = n;
    object->defaultKind = kind;
    object->classKind = OBJECT_KIND_PLAIN;
    // Cells read as the number 0 unless another default is given.
    if (makeSlots && object->slots == nullptr) {
        object->slots = NewSlotArray(n, kind != KIND_UNDEFINED ? kind : KIND_NUMBER, fillSlots);
        object->slotCapacity = object->slots != nullptr ? n : 0;
    } else if (object->slots != nullptr && kind != KIND_UNDEFINED) {
        for (uint32_t i = 0; i < object->slotCount; ++i) object->slots[i].kind = kind;
    }
    object->RegisterInTable();
    object->generation = 0;
    object->creationEpoch = CollectionEpoch;
    return object;
}

// ============================================================== release ===

void ZQObjectBase::ReleaseProperties()
{
    if (properties == nullptr) return;
    RecyclePropertyMap(properties);
    properties = nullptr;
}

void ZQObjectBase::ReleaseSlots()
{
    if (slots != nullptr) {
        ScriptValue* const array = slots;
        const uint32_t capacity = slotCapacity;
        for (ScriptValue *slot = array, *end = array + capacity; slot != end; ++slot) {
            // A text another value still holds only loses this reference
            // (a listing of names shares the names' texts): no call needed.
            // The kind word is tested whole; any other string takes the
            // general release.
            if (slot->kind == KIND_STRING) {
                if (slot->str != nullptr && RefCount_DropShared(slot->str)) continue;
            } else if (!slot->HoldsOwningKind()) {
                continue;
            }
            ScriptValue_Free(slot);
        }
        FreeSlotArray(array, capacity);
        slots = nullptr;
    }
    slotCount = 0;
    slotCapacity = 0;
}

void ZQObjectBase::ReleaseRegex()
{
    if (regexExtra != nullptr) pcre_free_study(static_cast<pcre_extra*>(regexExtra));
    if (regexCode != nullptr) pcre_free(regexCode);
    regexExtra = nullptr;
    regexCode = nullptr;
}

void ZQObjectBase::ClearContents()
{
    // Most objects have no slot array: nothing to release but the counts.
    if (slots != nullptr) {
        ReleaseSlots();
    } else {
        slotCount = 0;
        slotCapacity = 0;
    }
    ReleaseProperties();
    ReleaseRegex();
    prototype = nullptr;
}

namespace {

// Prototypes whose chains a run of frees found without "dispose", so the
// dead objects after them stop the lookup there. Only a "dispose" method
// that runs can give a chain one, and the run then looks its key up again
// (DisposeKey), which forgets them; so does the start of every run.
constexpr int32_t kDisposeFreeChains = 4;
const ZQObjectBase* DisposeFreeChains[kDisposeFreeChains];
int32_t DisposeFreeNext = 0;

bool KnownDisposeFree(const ZQObjectBase* object)
{
    for (const ZQObjectBase* chain : DisposeFreeChains)
        if (chain == object) return true;
    return false;
}

void NoteDisposeFree(const ZQObjectBase* prototype)
{
    if (prototype == nullptr || KnownDisposeFree(prototype)) return;
    DisposeFreeChains[DisposeFreeNext] = prototype;
    DisposeFreeNext = (DisposeFreeNext + 1) % kDisposeFreeChains;
}

// Whether the object's key 0 holds a deferred value (left as it is).
bool HoldsDeferred(const ZQObjectBase* object)
{
    if (object->properties == nullptr) return false;
    ScriptValue* const* cell = object->properties->FindAsIs(kObjectDeferredKey);
    return cell != nullptr && ObjectHeap_IsDeferred(*cell);
}

}  // namespace

int32_t ZQObjectBase::DisposeKey()
{
    for (const ZQObjectBase*& chain : DisposeFreeChains) chain = nullptr;
    return ObjectHooks.nameKey(nullptr, "dispose");
}

namespace {

// A borrowed view of a cell, as the runtime's own-property lookups give
// it: it holds no reference, so it releases nothing when it goes.
struct SBorrowedView {
    union {
        ScriptValue value;
    };
    SBorrowedView() : value() { value.kind = KIND_UNSET; }
    ~SBorrowedView() {}
    SBorrowedView(const SBorrowedView&) = delete;
    SBorrowedView& operator=(const SBorrowedView&) = delete;
};

}  // namespace

// The runtime's chain lookup, by a key found once. A deferred value under
// that key is found there and is no function: nothing is made for an
// object on its way out.
void ZQObjectBase::RunDispose(int32_t* key)
{
    ScriptValue method;
    if (key == nullptr) {
        ObjectHooks.getProperty(this, &method, "dispose");
    } else {
        SBorrowedView found;
        for (ZQObjectBase* o = this; o != nullptr && !KnownDisposeFree(o) && found.value.Kind() == KIND_UNSET;
             o = o->prototype) {
            if (*key == kObjectDeferredKey && HoldsDeferred(o)) return;
            ObjectHooks.getOwnByKey(o, &found.value, "dispose", *key);
        }
        if (found.value.Kind() == KIND_UNSET) NoteDisposeFree(prototype);
        if (found.value.Kind() != KIND_UNSET) method.CopyConstruct(found.value);
    }
    if (method.Kind() == KIND_UNSET || !ObjectHooks.isCallable(&method)) return;
    ScriptValue result;
    ObjectHooks.call(this, &result, &method, 0, nullptr);
    if (key != nullptr) *key = DisposeKey();
}

namespace {

// RemoveFromTable's work, written out in the frees of a sweep.
void SetOccupied(int32_t i, bool taken);

[[gnu::always_inline]] inline void Unregister(ZQObjectBase* object)
{
    SGlobalObjectTable& t = GlobalObjectTable;
    const int32_t i = object->tableIndex;
    if (i < 0 || i >= t.capacity || t.entries[i] != object) return;
    t.entries[i] = nullptr;
    SetOccupied(i, false);
    if (i < t.searchStart) t.searchStart = i;
    t.count -= 1;
    object->tableIndex = -1;
    GC_ForgetObject(object);
}

}  // namespace

bool ZQObjectBase::FreeKeepingContents(ZQObjectBase* object, int32_t* disposeKey)
{
    // Instances belong to their room, which deletes them; an object already
    // on the free list stays there once.
    if (object == nullptr || object->classKind == OBJECT_KIND_INSTANCE) return false;
    if ((object->flags & OBJECT_FLAG_ON_FREE_LIST) != 0) return false;
    Unregister(object);
    // A destroyed instance's husk lives in an instance record, which no
    // plain object may take over: it is deleted, as a function is.
    if (object->classKind == OBJECT_KIND_FUNCTION || object->classKind == OBJECT_KIND_HUSK) {
        delete object;
        return false;
    }
    object->generation = 0;
    // While no name has a key, no property is called "dispose" (the hooks
    // of the object runtime answer index names and "length" alone).
    const bool disposable = object->classKind == OBJECT_KIND_PLAIN && object->slots == nullptr;
    if (disposable && DisposeSwitch && (disposeKey == nullptr || *disposeKey >= 0)) object->RunDispose(disposeKey);
    object->flags |= OBJECT_FLAG_ON_FREE_LIST;
    object->className = nullptr;
    object->prototype = nullptr;
    return true;
}

namespace {

// Gives every cell of the map back and leaves the map empty. While the
// spare list has room for all of them, the cells are chained here and
// joined to it once at the end. Releasing a value may run other code (an
// owned object's destructor), which may free cells of its own: the chain
// so far is joined first, and the list read again after.
[[gnu::always_inline]] inline void EmptyMapCells(CPropertyMap* map)
{
    if (SpareCellCount + map->Count() > kSpareCellLimit) {
        map->Drain([](int32_t, ScriptValue* cell) { FreePropertyCell(cell); });
        return;
    }
    void* head = SpareCells;
    int32_t chained = 0;
    map->Drain([&head, &chained](int32_t, ScriptValue* cell) {
        if (cell->HoldsOwningKind()) {
            SpareCells = head;
            SpareCellCount += chained;
            chained = 0;
            ScriptValue_Free(cell);
            head = SpareCells;
        }
        *reinterpret_cast<void**>(cell) = head;
        head = cell;
        ++chained;
    });
    SpareCells = head;
    SpareCellCount += chained;
}

}  // namespace

void ZQObjectBase::ReleasePropertyMap(CPropertyMap* map)
{
    map->ForEach([](int32_t, ScriptValue* cell) { FreePropertyCell(cell); });
    DeletePropertyMap(map);
}

namespace {

// RecyclePropertyMap for a map not kept whole: out of line, so that the
// keeping costs no more than its tests.
[[gnu::noinline]] void RecycleEmptied(CPropertyMap* map)
{
    const int32_t row = SpareRow(map->Capacity());
    if (row < 0 || SpareMapCount[row] >= kSpareMapLimits[row]) return ZQObjectBase::ReleasePropertyMap(map);
    EmptyMapCells(map);
    map->SetLink(SpareMaps[row]);
    SpareMaps[row] = map;
    ++SpareMapCount[row];
}

}  // namespace

void ZQObjectBase::RecyclePropertyMap(CPropertyMap* map)
{
    if (!KeepWhole(map)) RecycleEmptied(map);
}

void ZQObjectBase::EmptyPropertyMap(CPropertyMap* map)
{
    EmptyMapCells(map);
}

void ZQObjectBase::Free(ZQObjectBase* object, int32_t* disposeKey)
{
    if (FreeKeepingContents(object, disposeKey)) FinishFree(object);
}

void ZQObjectBase::FinishFree(ZQObjectBase* object)
{
    object->ClearContents();
    object->outerScope = nullptr;
    object->nextFree = ObjectFreeList;
    ObjectFreeList = object;
}

void ObjectHeap_KeepMapsWholeIn(int32_t place, const CPropertyMap* model, const int32_t* positions)
{
    if (place < 0 || place >= kWholeMapPlaces) return;
    SWholePlace& kept = WholePlaces[place];
    // Not a place any more while its maps are emptied, so none is kept
    // again on the way.
    kept.model = nullptr;
    kept.capacity = -1;
    while (kept.count > 0) ZQObjectBase::RecyclePropertyMap(TakeWhole(kept));
    if (model == nullptr || model->Count() == 0) return;
    kept.model = model;
    kept.positions = positions;
    kept.capacity = model->Capacity();
}

void ObjectHeap_KeepMapsWhole(const CPropertyMap* model, const int32_t* positions)
{
    ObjectHeap_KeepMapsWholeIn(kWholeMapPlaceArray, model, positions);
}

void ZQObjectBase::PurgeFreeList()
{
    for (int32_t place = 0; place < kWholeMapPlaces; ++place)
        ObjectHeap_KeepMapsWholeIn(place, WholePlaces[place].model, WholePlaces[place].positions);
    while (ObjectFreeList != nullptr) {
        ZQObjectBase* object = ObjectFreeList;
        ObjectFreeList = object->nextFree;
        delete object;
    }
    FreeSpareMaps();
    FreeSpareSlotArrays();
    ReturnSpareCells();
}

// =================================================== global object table ===

namespace {

int32_t WordsFor(int32_t entries)
{
    return (entries + 31) / 32;
}

// Makes the entry array and its occupied bits on first use and grows both
// by half when full. False when no memory is left.
bool EnsureTableRoom()
{
    SGlobalObjectTable& t = GlobalObjectTable;
    if (t.entries == nullptr) {
        if (t.capacity <= 0) t.capacity = kGlobalObjectTableStart;
        t.entries = static_cast<ZQObjectBase**>(
            MemoryManager_Alloc(uint64_t(t.capacity) * sizeof(ZQObjectBase*), __FILE__, __LINE__, true));
        t.occupied = static_cast<uint32_t*>(
            MemoryManager_Alloc(uint64_t(WordsFor(t.capacity)) * 4, __FILE__, __LINE__, true));
        if (t.entries != nullptr && t.occupied != nullptr) return true;
        MemoryManager_Free(t.entries);
        MemoryManager_Free(t.occupied);
        t.entries = nullptr;
        t.occupied = nullptr;
        return false;
    }
    if (t.count < t.capacity) return true;
    const int32_t grown = t.capacity * 3 / 2;
    void* block = MemoryManager_Realloc(t.entries, uint64_t(grown) * sizeof(ZQObjectBase*), __FILE__, __LINE__);
    if (block == nullptr) return false;
    t.entries = static_cast<ZQObjectBase**>(block);
    memset(static_cast<void*>(t.entries + t.capacity), 0, size_t(grown - t.capacity) * sizeof(ZQObjectBase*));
    // The bits past the old capacity in its last word are clear already.
    block = MemoryManager_Realloc(t.occupied, uint64_t(WordsFor(grown)) * 4, __FILE__, __LINE__);
    if (block == nullptr) return false;
    t.occupied = static_cast<uint32_t*>(block);
    memset(t.occupied + WordsFor(t.capacity), 0, size_t(WordsFor(grown) - WordsFor(t.capacity)) * 4);
    t.capacity = grown;
    return true;
}

// The lowest free entry in [from, to), or -1: a word at a time, as runs of
// taken entries can be long (the objects the game keeps).
int32_t FirstFreeIn(const uint32_t* occupied, int32_t from, int32_t to)
{
    for (int32_t w = from >> 5; from < to && w <= (to - 1) >> 5; ++w) {
        uint32_t free = ~occupied[w];
        if (w == from >> 5) free &= ~0u << (from & 31);
        if (free == 0) continue;
        const int32_t i = w * 32 + __builtin_ctz(free);
        return i < to ? i : -1;
    }
    return -1;
}

// The first free entry from `from` on, wrapping round once; -1 when full.
int32_t FreeEntryFrom(const SGlobalObjectTable& t, int32_t from)
{
    const int32_t i = FirstFreeIn(t.occupied, from, t.capacity);
    return i >= 0 ? i : FirstFreeIn(t.occupied, 0, from);
}

// The general search for a free entry, growing the table when full; -1
// without memory.
[[gnu::noinline]] int32_t SearchFreeEntry()
{
    if (!EnsureTableRoom()) return -1;
    const SGlobalObjectTable& t = GlobalObjectTable;
    return FreeEntryFrom(t, t.searchStart < t.capacity ? t.searchStart : 0);
}

void SetOccupied(int32_t i, bool taken)
{
    uint32_t& word = GlobalObjectTable.occupied[i >> 5];
    word = taken ? word | (1u << (i & 31)) : word & ~(1u << (i & 31));
}

}  // namespace

void ZQObjectBase::RegisterInTable()
{
    GC_NoteAllocation();
    SGlobalObjectTable& t = GlobalObjectTable;
    // Mostly the word of searchStart has a free entry from there on: taken
    // without the general search.
    int32_t i = -1;
    const int32_t from = t.searchStart;
    if (t.entries != nullptr && t.count < t.capacity && from < t.capacity) {
        const uint32_t free = ~t.occupied[from >> 5] & (~0u << (from & 31));
        if (free != 0) i = (from & ~31) + __builtin_ctz(free);
    }
    if ((i < 0 || i >= t.capacity) && (i = SearchFreeEntry()) < 0) return;
    t.entries[i] = this;
    SetOccupied(i, true);
    t.searchStart = i;
    t.count += 1;
    tableIndex = i;
    GC_NoteRegistered(this);
}

void ZQObjectBase::RemoveFromTable()
{
    Unregister(this);
}

bool GlobalObjectTable_Release()
{
    SGlobalObjectTable& t = GlobalObjectTable;
    if (t.count != 0) return false;
    MemoryManager_Free(t.entries);
    MemoryManager_Free(t.occupied);
    t = SGlobalObjectTable{nullptr, kGlobalObjectTableStart, 0, 0, nullptr};
    return true;
}

void GlobalObjectTable_NoteCompacted(int32_t filled)
{
    SGlobalObjectTable& t = GlobalObjectTable;
    const int32_t full = filled / 32;
    memset(t.occupied, 0xFF, size_t(full) * 4);
    memset(t.occupied + full, 0, size_t(WordsFor(t.capacity) - full) * 4);
    if (filled % 32 != 0) t.occupied[full] = ~0u >> (32 - filled % 32);
    t.searchStart = filled;
}

// ======================================================= variable access ===

ScriptValue* ZQObjectBase::GetOrAddProperty(int32_t slotId)
{
    if (properties == nullptr && (properties = NewPropertyMap()) == nullptr) return nullptr;
    if (ScriptValue** found = properties->Find(slotId)) return *found;
    ScriptValue* cell = NewPropertyCell(defaultKind);
    if (properties->Insert(slotId, cell)) return cell;
    FreePropertyCell(cell);
    return nullptr;
}

ScriptValue** ObjectHeap_MakeDeferred(CPropertyMap* map)
{
    ScriptValue** found = map->FindAsIs(kObjectDeferredKey);
    if (found == nullptr || !ObjectHeap_IsDeferred(*found) || ObjectHeap_DeferredMaker == nullptr) return found;
    ZQObjectBase* owner = (*found)->obj;
    ScriptValue made = ScriptValue::Unset();
    ObjectHeap_DeferredMaker(owner, &made);
    // Making may have run a collection, and "dispose" methods with it, which
    // may have moved the entry or made the value already: it is found again,
    // and a value made meanwhile stays.
    found = map->FindAsIs(kObjectDeferredKey);
    if (found == nullptr || !ObjectHeap_IsDeferred(*found) || made.Kind() == KIND_UNSET) return found;
    memcpy(static_cast<void*>(*found), &made, sizeof made);
    GC_WriteBarrier(owner);
    return found;
}

ScriptValue* ZQObjectBase::AddNewProperty(int32_t slotId)
{
    if (properties == nullptr && (properties = NewPropertyMap()) == nullptr) return nullptr;
    ScriptValue* cell = NewPropertyCell(defaultKind);
    if (properties->Insert(slotId, cell)) return cell;
    FreePropertyCell(cell);
    return nullptr;
}

bool ZQObjectBase::AddNewPropertiesLike(const CPropertyMap& model, const int32_t* positions, ScriptValue** cells)
{
    if (slots != nullptr) return false;
    const uint32_t kind = defaultKind;
    if (SWholePlace* place = properties == nullptr ? KeptPlaceOf(model) : nullptr) {
        properties = TakeWhole(*place);
        const int32_t count = model.Count();
        for (int32_t j = 0; j < count; ++j) {
            ScriptValue* cell = properties->ValueAt(positions[j]);
            cell->i64 = 0;
            cell->flags = 0;
            cell->kind = kind;
            cells[j] = cell;
        }
        return true;
    }
    if (properties == nullptr && (properties = NewPropertyMap(model.Capacity())) == nullptr) return false;
    return properties->CopyLayoutAt(model, positions, [cells, kind](int32_t j, ScriptValue*& value) {
        value = NewPropertyCell(kind);
        cells[j] = value;
    });
}

namespace {

// A value whose copy is its bits alone: no reference to take, no owner to
// set, no store for the collector to note.
bool IsBitsCopy(const ScriptValue& value)
{
    return !value.HoldsOwningKind() && value.Kind() != KIND_OBJECT && value.Kind() != KIND_ACCESSOR;
}

}  // namespace

bool ZQObjectBase::AddNewPropertiesCopying(const CPropertyMap& model, const int32_t* positions,
                                           const ScriptValue* values, const int32_t* valueIndex, uint32_t attributes)
{
    if (slots != nullptr) return false;
    // A kept map's cells hold nothing to release: each value goes straight
    // into its cell.
    if (SWholePlace* place = properties == nullptr ? KeptPlaceOf(model) : nullptr) {
        CPropertyMap* map = TakeWhole(*place);
        properties = map;
        const int32_t count = model.Count();
        for (int32_t j = 0; j < count; ++j) {
            ScriptValue* cell = map->ValueAt(positions[j]);
            const ScriptValue& from = values[valueIndex[j]];
            if (ScriptValue::IsPlainKindWord(from.kind)) {
                cell->i64 = from.i64;
                cell->kind = from.kind;
            } else {
                cell->CopyConstruct(from);
            }
            cell->flags = attributes;
        }
        return true;
    }
    if (properties == nullptr && (properties = NewPropertyMap(model.Capacity())) == nullptr) return false;
    // The spare cells are taken off a chain held here and the list is set
    // once at the end; a copy that takes a reference or notes a store runs
    // with the list as it stands.
    void* head = SpareCells;
    int32_t taken = 0;
    const uint32_t kind = defaultKind;
    const bool made = properties->CopyLayoutAt(model, positions, [&](int32_t j, ScriptValue*& value) {
        const ScriptValue& from = values[valueIndex[j]];
        ScriptValue* cell;
        if (head != nullptr && IsBitsCopy(from)) {
            cell = static_cast<ScriptValue*>(head);
            head = *static_cast<void**>(head);
            ++taken;
            memcpy(static_cast<void*>(cell), &from, sizeof *cell);
        } else {
            SpareCells = head;
            SpareCellCount -= taken;
            taken = 0;
            cell = NewPropertyCell(kind);
            cell->CopyConstruct(from);
            head = SpareCells;
        }
        cell->flags = attributes;
        value = cell;
    });
    SpareCells = head;
    SpareCellCount -= taken;
    return made;
}

// The map takes count entries without growing when it grows as
// Insert would: at more than 0.6 of its capacity.
int32_t ZQObjectBase::ReservedMapCapacity(int32_t count)
{
    int32_t capacity = kObjectPropertyMapSlots;
    while (capacity < (1 << 20) && count > int32_t(float(capacity) * 0.6f) + 1) capacity *= 2;
    return capacity;
}

void ZQObjectBase::ReserveProperties(int32_t count)
{
    if (slots != nullptr || properties != nullptr || count <= 0) return;
    properties = NewPropertyMap(ReservedMapCapacity(count));
}

ScriptValue* ZQObjectBase::GetVariableRef(int32_t slotId)
{
    return GetOrAddProperty(slotId);
}

// An id beyond the slot array lives in the property map, so a name never
// reads past the array.
ScriptValue* ZQObjectBase::CellForSlot(int32_t slotId)
{
    if (slots != nullptr && uint32_t(slotId) < slotCapacity) return &slots[slotId];
    return GetOrAddProperty(slotId);
}

// Names are found through the object runtime's cache of the names it was
// given before (its nameKey hook, Code_Variable_FindSlot's answer).
ScriptValue* ZQObjectBase::GetPropertyByName(const char* name)
{
    const int32_t id = ObjectHooks.nameKey(this, name);
    return id >= 0 ? CellForSlot(id) : nullptr;
}

ScriptValue* ZQObjectBase::GetOrAddPropertyByName(const char* name)
{
    int32_t id = ObjectHooks.nameKey(this, name);
    if (id < 0) id = ObjectHooks.addNameKey(this, name);
    return id >= 0 ? CellForSlot(id) : nullptr;
}

bool ZQObjectBase::HasOwnProperty(const char* name)
{
    if (properties == nullptr) return false;
    const int32_t id = ObjectHooks.nameKey(this, name);
    if (id < 0) return false;
    ScriptValue* const* cell = properties->Find(id);
    return cell != nullptr && (*cell)->Kind() != KIND_UNSET;
}

// =================================================== property definition ===

ScriptValue* ZQObjectBase::DefinitionCell(const char* name)
{
    if (!IsExtensible()) return nullptr;
    ScriptValue* cell = GetOrAddPropertyByName(name);
    if (cell != nullptr && cell->HoldsOwningKind()) ScriptValue_Free(cell);
    return cell;
}

namespace {

void Store(ScriptValue* cell, uint32_t kind, uint32_t attributes)
{
    cell->kind = kind;
    cell->flags = attributes;
}

}  // namespace

void ZQObjectBase::AddObjectProperty(const char* name, ZQObjectBase* value, uint32_t attributes)
{
    if (ScriptValue* cell = DefinitionCell(name)) {
        cell->obj = value;
        Store(cell, KIND_OBJECT, attributes);
        GC_WriteBarrier(this);
    }
}

void ZQObjectBase::AddBoolProperty(const char* name, bool value, uint32_t attributes)
{
    if (ScriptValue* cell = DefinitionCell(name)) {
        cell->real = value ? 1.0 : 0.0;
        Store(cell, KIND_BOOL, attributes);
    }
}

void ZQObjectBase::AddIntProperty(const char* name, int32_t value, uint32_t attributes)
{
    AddRealProperty(name, double(value), attributes);
}

void ZQObjectBase::AddRealProperty(const char* name, double value, uint32_t attributes)
{
    if (ScriptValue* cell = DefinitionCell(name)) {
        cell->real = value;
        Store(cell, KIND_NUMBER, attributes);
    }
}

void ZQObjectBase::AddInt64Property(const char* name, int64_t value, uint32_t attributes)
{
    if (ScriptValue* cell = DefinitionCell(name)) {
        cell->i64 = value;
        Store(cell, KIND_INT64, attributes);
    }
}

void ZQObjectBase::AddStringProperty(const char* name, const char* value, uint32_t attributes)
{
    if (ScriptValue* cell = DefinitionCell(name)) {
        cell->kind = KIND_UNDEFINED;
        cell->flags = 0;
        ScriptValue_CreateString(cell, value);
        cell->flags = attributes;
    }
}

void ZQObjectBase::AddPointerProperty(const char* name, void* value, uint32_t attributes)
{
    if (ScriptValue* cell = DefinitionCell(name)) {
        cell->ptr = value;
        Store(cell, KIND_PTR, attributes);
    }
}

void ZQObjectBase::AddNullProperty(const char* name, uint32_t attributes)
{
    if (ScriptValue* cell = DefinitionCell(name)) {
        cell->i64 = 0;
        Store(cell, KIND_NULL, attributes);
    }
}

// Assign keeps the source alive when it lives in the cell being replaced.
// A copy never owns a pointed object, so the owned-pointer attribute is not
// granted to it: the object keeps its single owner.
void ZQObjectBase::AddValueProperty(const char* name, const ScriptValue* value, uint32_t attributes)
{
    if (!IsExtensible()) return;
    ScriptValue* cell = GetOrAddPropertyByName(name);
    if (cell == nullptr) return;
    GC_PushOwner(this);
    cell->Assign(*value);
    GC_PopOwner();
    cell->flags = attributes & ~VALUE_FLAG_OWNED_POINTER;
}

// Copies share strings and arrays by reference and objects by identity; an
// owned pointer stays owned by the source's cell alone.
void ZQObjectBase::CopyPropertiesFrom(const ZQObjectBase* source)
{
    if (source == this || source->properties == nullptr) return;
    // The copy shares the value a deferred cell stands for: it is made first.
    source->properties->Find(kObjectDeferredKey);
    ReleaseProperties();
    properties = NewPropertyMap();
    if (properties == nullptr) return;
    source->properties->ForEach([this](int32_t id, ScriptValue* from) {
        ScriptValue* cell = NewPropertyCell(KIND_UNDEFINED);
        cell->CopyConstruct(*from);
        if (!properties->Insert(id, cell)) FreePropertyCell(cell);
    });
}

// ============================================================ CScriptRef ===

CScriptRef::CScriptRef(uint32_t n, uint32_t kind) : ZQObjectBase(n, kind)
{
    classKind = OBJECT_KIND_FUNCTION;
    RegisterInTable();
}

CScriptRef::~CScriptRef() = default;

// ============================================================ validation ===

namespace {

bool ValidateTable(int64_t* cellsInMaps)
{
    const SGlobalObjectTable& t = GlobalObjectTable;
    if (t.entries == nullptr) return t.count == 0;
    if (t.capacity < kGlobalObjectTableStart || t.count < 0 || t.count > t.capacity) return false;
    if (t.searchStart < 0 || t.searchStart > t.capacity) return false;
    if (t.capacity % 32 != 0 && (t.occupied[t.capacity / 32] >> (t.capacity % 32)) != 0) return false;
    int32_t occupied = 0;
    for (int32_t i = 0; i < t.capacity; ++i) {
        const ZQObjectBase* o = t.entries[i];
        if (((t.occupied[i >> 5] >> (i & 31)) & 1) != (o != nullptr ? 1u : 0u)) return false;
        // Every entry below searchStart is taken, so a search from there
        // finds the lowest free entry.
        if (o == nullptr) {
            if (i < t.searchStart) return false;
            continue;
        }
        ++occupied;
        if (o->tableIndex != i || o->nextFree != nullptr || (o->flags & OBJECT_FLAG_ON_FREE_LIST) != 0) return false;
        if (o->markEpoch > CollectionEpoch || o->creationEpoch > CollectionEpoch) return false;
        if (o->generation < 0 || o->generation >= kObjectGenerationCount) return false;
        if (o->slots != nullptr && o->slotCount > o->slotCapacity) return false;
        if (o->properties != nullptr) {
            if (!o->properties->Validate()) return false;
            *cellsInMaps += o->properties->Count();
        }
    }
    return occupied == t.count;
}

bool ValidFreeObject(const ZQObjectBase* o)
{
    return o->tableIndex == -1 && (o->flags & OBJECT_FLAG_ON_FREE_LIST) != 0 && o->classKind != OBJECT_KIND_INSTANCE && o->classKind != OBJECT_KIND_FUNCTION &&
           o->slots == nullptr && o->properties == nullptr && o->prototype == nullptr && o->outerScope == nullptr &&
           o->regexCode == nullptr && o->regexExtra == nullptr;
}

// A second cursor at double speed meets the first only on a cycle.
bool ValidateFreeList()
{
    const ZQObjectBase* slow = ObjectFreeList;
    for (const ZQObjectBase* fast = ObjectFreeList; fast != nullptr && fast->nextFree != nullptr;) {
        slow = slow->nextFree;
        fast = fast->nextFree->nextFree;
        if (slow == fast) return false;
    }
    for (const ZQObjectBase* o = ObjectFreeList; o != nullptr; o = o->nextFree)
        if (!ValidFreeObject(o)) return false;
    return true;
}

}  // namespace

bool ObjectHeap_Validate()
{
    int64_t cellsInMaps = 0;
    if (!ValidateTable(&cellsInMaps) || !ValidateFreeList()) return false;
    if (!PropertyCellPoolReady) return cellsInMaps + ObjectHeap_CellsHeldAside == 0;
    return PropertyCellPool.Validate() &&
           cellsInMaps + ObjectHeap_CellsHeldAside == PropertyCellPool.Used() - SpareCellCount - WholeMapCells;
}

void ObjectHeap_SortFreeCells()
{
    ReturnSpareCells();
    if (PropertyCellPoolReady) PropertyCellPool.SortFreeList();
    if (ObjectCellPoolReady) ObjectCellPool.SortFreeList();
}
