#include "Object/Object_Class.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/Event.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OBJECT_POISON_ARENA 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(OBJECT_POISON_ARENA)
#define OBJECT_POISON_ARENA 1
#endif
#if defined(OBJECT_POISON_ARENA)
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uint32_t kObjectDefaultFlags = kObjectFlagVisible | kObjectFlagCollisionTree;

// ------------------------------------------------------------ record ---
// An object record, u32 words at these offsets (booleans: non-zero true):
//    0 name (string offset)   4 sprite word    8 visible     12 solid
//   16 depth                 20 persistent    24 parent     28 mask
// From format version 6 the physics fields follow:
//   32 uses physics   36 sensor   40 shape   44 density (f32)
//   48 restitution (f32)   52 group   56 linear damping (f32)
//   60 angular damping (f32)   64 point count p
// and from version 9:
//   68 friction (f32)   72 awake   76 kinematic
// then p pairs of f32 x, y, then the event table. Below version 6 the
// event table starts at 32.
//
// The event table: a u32 type count, one u32 file offset per type (type 0
// first; only types below 15 are read; 0: no events of that type); at each
// offset a u32 record count and that many u32 record offsets; a record is
// its i32 subtype followed by the handler's action list (CEvent).
constexpr uint32_t kRecordName = 0;
constexpr uint32_t kRecordSprite = 4;
constexpr uint32_t kRecordVisible = 8;
constexpr uint32_t kRecordSolid = 12;
constexpr uint32_t kRecordDepth = 16;
constexpr uint32_t kRecordPersistent = 20;
constexpr uint32_t kRecordParent = 24;
constexpr uint32_t kRecordMask = 28;
constexpr uint32_t kRecordPhysics = 32;
constexpr uint32_t kRecordPointsV6 = 68;
constexpr uint32_t kRecordPointsV9 = 80;

constexpr uint8_t kFormatPhysics = 6;
constexpr uint8_t kFormatPhysicsMaterial = 9;
// What objects of versions 6 to 8 get for the fields those lack.
constexpr float kDefaultFriction = 0.2f;

// The sprite word: when bits 28 to 30 are clear, bit 31 is a marker and
// the rest the sprite index; otherwise (-1 and other negatives) the word
// is the index.
constexpr uint32_t kSpriteHighBits = 0x70000000u;
constexpr uint32_t kSpriteMarkerBit = 0x80000000u;

float WordFloat(const uint8_t* p)
{
    const uint32_t bits = DataImage_Word(p);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// ------------------------------------------------------- instance lists ---

// Lists shorter than this are walked; from this length on they keep an
// index.
constexpr int32_t kObjectListIndexFrom = 32;

// The last index number handed out; 0 is never one.
uint32_t LastIndexNumber = 0;

SObjectListEntry& EntryAt(SObjectListEntries& entries, int32_t k)
{
    return k < SObjectListEntries::kInPlace ? entries.inPlace[k] : entries.more[k - SObjectListEntries::kInPlace];
}

// The instance's live entry for the list, null when it has none.
SObjectListEntry* FindEntry(SObjectListEntries& entries, const SObjectInstanceList& list)
{
    for (int32_t k = 0; k < entries.count; ++k) {
        SObjectListEntry& entry = EntryAt(entries, k);
        if (entry.list == &list && entry.index == list.index) return &entry;
    }
    return nullptr;
}

// Makes the node the one the list's index names for the instance. An entry
// for the same list, live or void, is reused, so a list never has two.
// False when no memory is left for a new entry.
bool SetEntry(SObjectListEntries& entries, const SObjectInstanceList& list, SObjectInstanceNode* node)
{
    const SObjectListEntry made{&list, node, list.index};
    for (int32_t k = 0; k < entries.count; ++k) {
        SObjectListEntry& entry = EntryAt(entries, k);
        if (entry.list != &list) continue;
        entry = made;
        return true;
    }
    const int32_t beyond = entries.count - SObjectListEntries::kInPlace;
    if (beyond >= entries.capacity) {
        const int32_t capacity = entries.capacity == 0 ? 4 : entries.capacity * 2;
        void* block = MemoryManager_Realloc(entries.more, uint64_t(capacity) * sizeof(SObjectListEntry), __FILE__,
                                            __LINE__);
        if (block == nullptr) return false;
        entries.more = static_cast<SObjectListEntry*>(block);
        entries.capacity = capacity;
    }
    EntryAt(entries, entries.count++) = made;
    return true;
}

void EraseEntry(SObjectListEntries& entries, SObjectListEntry* entry)
{
    *entry = EntryAt(entries, --entries.count);
}

SObjectListEntries& EntriesOf(CInstance* instance)
{
    return instance->objectListEntries;
}

// A node for the instance: one it holds when one is free, else a
// memory-manager node. Null when no memory is left.
SObjectInstanceNode* TakeNode(CInstance* instance)
{
    if (instance != nullptr) {
        for (SObjectInstanceNode& held : EntriesOf(instance).nodes)
            if (held.instance == nullptr) return &held;
    }
    return static_cast<SObjectInstanceNode*>(
        MemoryManager_Alloc(sizeof(SObjectInstanceNode), __FILE__, __LINE__, true));
}

// A node the instance holds is only marked free: the instance outlives
// every node of its own (it leaves its lists as it ends).
void GiveNode(SObjectInstanceNode* node)
{
    if (node->instance != nullptr) {
        const auto first = reinterpret_cast<uintptr_t>(EntriesOf(node->instance).nodes);
        const auto at = reinterpret_cast<uintptr_t>(node);
        if (at >= first && at < first + sizeof(SObjectListEntries::nodes)) {
            node->instance = nullptr;
            return;
        }
    }
    MemoryManager_Free(node);
}

// Gives the list a new index and enters every node, later nodes of an
// instance listed twice replacing earlier ones. An index that cannot take
// a node is dropped; the walk still works.
void ObjectList_BuildIndex(SObjectInstanceList& list)
{
    if (++LastIndexNumber == 0) ++LastIndexNumber;
    list.index = LastIndexNumber;
    for (SObjectInstanceNode* node = list.first; node != nullptr; node = node->next) {
        if (node->instance != nullptr && !SetEntry(EntriesOf(node->instance), list, node)) {
            list.index = 0;
            return;
        }
    }
}

// ------------------------------------------------------- own-list arrays ---

constexpr int32_t kObjectArrayStart = 8;

// Closes up the holes, keeping the order, and tells each moved node its
// new entry.
void ObjectArray_Compact(SObjectInstanceArray& array)
{
    int32_t kept = 0;
    for (int32_t k = 0; k < array.count; ++k) {
        if (array.instances[k] == nullptr) continue;
        array.instances[kept] = array.instances[k];
        array.nodes[kept] = array.nodes[k];
        array.nodes[kept]->slot = kept;
        ++kept;
    }
    array.count = kept;
    array.holes = 0;
}

// Room for one more entry; false, the array unchanged, when no memory is
// left.
bool ObjectArray_Reserve(SObjectInstanceArray& array)
{
    if (array.count < array.capacity) return true;
    if (array.capacity > std::numeric_limits<int32_t>::max() / 4) return false;
    const int32_t capacity = array.capacity == 0 ? kObjectArrayStart : array.capacity * 2;
    constexpr uint64_t kEntryBytes = sizeof(CInstance*) + sizeof(SObjectInstanceNode*);
    void* block = MemoryManager_Alloc(uint64_t(capacity) * kEntryBytes, __FILE__, __LINE__, false);
    if (block == nullptr) return false;
    auto* instances = static_cast<CInstance**>(block);
    auto* nodes = reinterpret_cast<SObjectInstanceNode**>(instances + capacity);
    if (array.count > 0) {
        memcpy(instances, array.instances, size_t(array.count) * sizeof(CInstance*));
        memcpy(nodes, array.nodes, size_t(array.count) * sizeof(SObjectInstanceNode*));
    }
    MemoryManager_Free(array.instances);
    array.instances = instances;
    array.nodes = nodes;
    array.capacity = capacity;
    return true;
}

// The node's entry becomes a hole; the holes are closed up once they make
// half the array, unless a walk needs the positions to stay.
void ObjectArray_Vacate(SObjectInstanceArray& array, SObjectInstanceNode* node)
{
    array.instances[node->slot] = nullptr;
    array.nodes[node->slot] = nullptr;
    node->slot = -1;
    if (2 * ++array.holes >= array.count && !CObjectInstanceWalk::Any()) ObjectArray_Compact(array);
}

void ObjectArray_Free(SObjectInstanceArray& array)
{
    MemoryManager_Free(array.instances);
    array = SObjectInstanceArray{nullptr, nullptr, 0, 0, 0};
}

// ------------------------------------------------------------- the lists ---
// An own list passes its array to the functions below, an all-instances
// list null.

void ObjectList_Unlink(SObjectInstanceList& list, SObjectInstanceNode* node, SObjectInstanceArray* array)
{
    (node->prev != nullptr ? node->prev->next : list.first) = node->next;
    (node->next != nullptr ? node->next->prev : list.last) = node->prev;
    if (array != nullptr && node->slot >= 0) ObjectArray_Vacate(*array, node);
    GiveNode(node);
    --list.count;
}

// An instance the array has no room for is not listed either, so that the
// walks over the array see the list.
void ObjectList_Append(SObjectInstanceList& list, CInstance* instance, SObjectInstanceArray* array)
{
    if (array != nullptr && !ObjectArray_Reserve(*array)) return;
    SObjectInstanceNode* node = TakeNode(instance);
    if (node == nullptr) return;
    *node = SObjectInstanceNode{nullptr, list.last, instance, -1};
    if (array != nullptr) {
        node->slot = array->count;
        array->instances[array->count] = instance;
        array->nodes[array->count++] = node;
    }
    (list.last != nullptr ? list.last->next : list.first) = node;
    list.last = node;
    ++list.count;
    if (list.index != 0) {
        if (instance != nullptr && !SetEntry(EntriesOf(instance), list, node)) list.index = 0;
    } else if (list.count >= kObjectListIndexFrom) {
        ObjectList_BuildIndex(list);
    }
}

void ObjectList_Remove(SObjectInstanceList& list, const CInstance* instance, SObjectInstanceArray* array)
{
    if (list.index != 0 && instance != nullptr) {
        SObjectListEntries& entries = EntriesOf(const_cast<CInstance*>(instance));
        if (SObjectListEntry* entry = FindEntry(entries, list)) {
            SObjectInstanceNode* node = entry->node;
            EraseEntry(entries, entry);
            ObjectList_Unlink(list, node, array);
            return;
        }
    }
    for (SObjectInstanceNode* node = list.first; node != nullptr; node = node->next) {
        if (node->instance != instance) continue;
        ObjectList_Unlink(list, node, array);
        return;
    }
}

// Dropping the index number voids every entry made for it without
// reaching the instances.
void ObjectList_Free(SObjectInstanceList& list, SObjectInstanceArray* array)
{
    if (array != nullptr) ObjectArray_Free(*array);
    for (SObjectInstanceNode* node = list.first; node != nullptr;) {
        SObjectInstanceNode* next = node->next;
        GiveNode(node);
        node = next;
    }
    list = SObjectInstanceList{nullptr, nullptr, 0, 0};
}

// --------------------------------------------------------------- events ---

CObject* Object_Parent(const CObject* object)
{
    return Object_Get(object->parent);
}

bool EventArgumentsValid(int32_t type, int32_t subtype)
{
    return uint32_t(type) < uint32_t(kObjectEventTypeCount) && subtype >= 0;
}

// The handler at the slot when it has code; no report for bad arguments.
CEvent* OwnEvent(const CObject* object, int32_t type, int32_t subtype)
{
    if (!EventArgumentsValid(type, subtype)) return nullptr;
    const SObjectEventRow& row = object->events[type];
    if (subtype >= row.count) return nullptr;
    CEvent* event = row.events[subtype];
    return event != nullptr && event->code != nullptr ? event : nullptr;
}

// Step 1 of the inherited look-up: the start object, then its ancestors.
CEvent* FindInChain(CObject* start, int32_t type, int32_t subtype, bool report, int32_t* holder)
{
    const int32_t limit = Object_WalkLimit();
    CObject* object = start;
    for (int32_t steps = 0; object != nullptr && steps <= limit; ++steps, object = Object_Parent(object)) {
        CEvent* event = report ? object->GetEvent(type, subtype) : OwnEvent(object, type, subtype);
        if (event == nullptr) continue;
        *holder = object->index;
        return event;
    }
    return nullptr;
}

// One past the largest subtype the data file may give an event of the
// type: collisions name an object.
int32_t FileSubtypeEnd(int32_t type)
{
    if (type != EVENT_COLLISION) return kObjectEventSubtypeCount;
    return Object_Count() < kObjectEventSubtypeLimit ? Object_Count() : kObjectEventSubtypeLimit;
}

void ReportBadSubtype(const CObject* object, int32_t type, int32_t subtype)
{
    ErrorConsole->Output("Object %s (index %d): event type %d has subtype %d, outside 0 to %d\n",
                         object->name != nullptr ? object->name : "<undefined>", object->index, type, subtype,
                         FileSubtypeEnd(type) - 1);
}

// The arena is one of the memory manager's largest pooled cells. The
// objects a load reads one after another cut their row blocks, slots and
// handlers from it in turn, each object one run of pieces; an object whose
// pieces no longer fit takes blocks of its own for the rest, and the next
// object starts a new arena. An arena is freed with the last object that
// has pieces in it.
constexpr uint32_t kArenaBytes = 16384;
constexpr uint32_t kPieceAlign = 16;
// An object starts a new arena when less than this is left.
constexpr uint32_t kArenaFreshBelow = 4096;
// Under the address sanitizer each piece is followed by a poisoned gap,
// and the pieces not handed out, or given up, stay poisoned, so a read past
// a row's end or through a stale handler is caught as it would be with
// blocks of their own.
#if defined(OBJECT_POISON_ARENA)
constexpr uint32_t kPieceGap = kPieceAlign;
#else
constexpr uint32_t kPieceGap = 0;
#endif

void Arena_Poison(void* at, size_t bytes, bool poisoned)
{
#if defined(OBJECT_POISON_ARENA)
    if (poisoned)
        ASAN_POISON_MEMORY_REGION(at, bytes);
    else
        ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
    (void)poisoned;
#endif
}

}  // namespace

struct SObjectEventArena {
    int32_t users;  // objects with pieces in it
    uint32_t used;  // bytes from the start handed out, the header included
};

namespace {

constexpr uint32_t kArenaHeader = (sizeof(SObjectEventArena) + kPieceAlign - 1) / kPieceAlign * kPieceAlign;

// The arena loads cut from; null before the first and after it is freed.
SObjectEventArena* EventArena = nullptr;

uint8_t* Arena_Bytes(SObjectEventArena* arena)
{
    return reinterpret_cast<uint8_t*>(arena);
}

SObjectEventArena* Arena_Make()
{
    void* block = MemoryManager_Alloc(kArenaBytes, __FILE__, __LINE__, false);
    if (block == nullptr) return nullptr;
    auto* arena = ::new (block) SObjectEventArena{0, kArenaHeader};
    Arena_Poison(Arena_Bytes(arena) + kArenaHeader, kArenaBytes - kArenaHeader, true);
    return arena;
}

}  // namespace

void ObjectListEntries_Free(SObjectListEntries* entries)
{
    MemoryManager_Free(entries->more);
    entries->more = nullptr;
    entries->count = 0;
    entries->capacity = 0;
}

// ================================================================ record ===

// The object and its rows' block each take one of the memory manager's
// pooled cells (256 bytes and less).
static_assert(sizeof(CObject) <= 256 && kObjectEventTypeCount * sizeof(SObjectEventRow) <= 256);

// Not cleared: the constructor gives every field its start value.
void* CObject::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void CObject::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

SObjectEventRow CObjectEventRows::s_none[kObjectEventTypeCount] = {};

CObject::CObject(int32_t objectIndex)
    : name(nullptr), points(nullptr), events(), ownInstances{nullptr, nullptr, 0}, allInstances{nullptr, nullptr, 0},
      ownArray{nullptr, nullptr, 0, 0, 0}, arena(nullptr), arenaFirst(0), arenaEnd(0), arenaLimit(0),
      loadingEvents(false)
{
    // Nothing is owned yet: only the fields take their start values.
    ++Object_EventGeneration;
    ResetFields();
    index = objectIndex;
}

CObject::~CObject()
{
    Clear();
}

void CObject::Clear()
{
    ++Object_EventGeneration;
    MemoryManager_Free(name);
    MemoryManager_Free(points);
    FreeEvents();
    FreeInstanceLists();
    ResetFields();
}

void CObject::FreeEvents()
{
    if (events.m_rows == CObjectEventRows::s_none) {
        ReleaseArena();
        return;
    }
    for (SObjectEventRow& row : events) {
        // Most of an object's fifteen rows were never made.
        if (row.events == nullptr) continue;
        // A handler or slots from the arena are only destroyed: the arena
        // goes as a whole.
        for (int32_t i = 0; i < row.count; ++i) {
            CEvent* event = row.events[i];
            if (event == nullptr) continue;
            if (InArena(event))
                event->~CEvent();
            else
                CEvent::Delete(event);
        }
        if (!InArena(row.events)) MemoryManager_Free(row.events);
        row = SObjectEventRow{0, nullptr};
    }
    if (!InArena(events.m_rows)) MemoryManager_Free(events.m_rows);
    events.m_rows = CObjectEventRows::s_none;
    ReleaseArena();
}

// Only the object loading cuts from the arena, so the arena's own count of
// bytes used is brought up to date when its load ends.
inline void* CObject::TakeArenaPiece(size_t bytes, bool clear)
{
    const size_t size = (bytes + kPieceAlign - 1) / kPieceAlign * kPieceAlign + kPieceGap;
    if (size_t(arenaEnd) + size > arenaLimit) return OpenArenaRun(bytes, clear);
    void* piece = Arena_Bytes(arena) + arenaEnd;
    arenaEnd += uint32_t(size);
    Arena_Poison(piece, bytes, false);
    if (clear) memset(piece, 0, bytes);
    return piece;
}

void* CObject::OpenArenaRun(size_t bytes, bool clear)
{
    // An object with pieces already has its run, full or from before.
    if (!loadingEvents || arena != nullptr) return nullptr;
    if (EventArena == nullptr || kArenaBytes - EventArena->used < kArenaFreshBelow) {
        SObjectEventArena* fresh = Arena_Make();
        if (fresh == nullptr) return nullptr;
        EventArena = fresh;
    }
    arena = EventArena;
    ++arena->users;
    arenaFirst = arenaEnd = arena->used;
    arenaLimit = kArenaBytes;
    const size_t size = (bytes + kPieceAlign - 1) / kPieceAlign * kPieceAlign + kPieceGap;
    return size_t(arenaEnd) + size > arenaLimit ? nullptr : TakeArenaPiece(bytes, clear);
}

bool CObject::InArena(const void* address) const
{
    if (arena == nullptr) return false;
    const uintptr_t at = uintptr_t(address);
    const uintptr_t base = uintptr_t(arena);
    return at >= base + arenaFirst && at < base + arenaEnd;
}

void CObject::ReleaseArena()
{
    if (arena == nullptr) return;
    SObjectEventArena* held = arena;
    arena = nullptr;
    Arena_Poison(Arena_Bytes(held) + arenaFirst, arenaEnd - arenaFirst, true);
    arenaFirst = arenaEnd = arenaLimit = 0;
    if (--held->users > 0) return;
    if (held == EventArena) EventArena = nullptr;
    Arena_Poison(held, kArenaBytes, false);
    MemoryManager_Free(held);
}

bool CObject::MakeEventRows()
{
    if (events.m_rows != CObjectEventRows::s_none) return true;
    void* block = TakeArenaPiece(sizeof(CObjectEventRows::s_none), true);
    if (block == nullptr) block = MemoryManager_Alloc(sizeof(CObjectEventRows::s_none), __FILE__, __LINE__, true);
    if (block == nullptr) return false;
    events.m_rows = static_cast<SObjectEventRow*>(block);
    return true;
}

void CObject::ResetFields()
{
    flags = kObjectDefaultFlags;
    sprite = -1;
    depth = 0;
    parent = -1;
    mask = -1;
    name = nullptr;
    usesPhysics = sensor = awake = kinematic = false;
    shape = kObjectShapeCircle;
    group = 0;
    density = restitution = linearDamping = angularDamping = friction = 0.0f;
    pointCount = 0;
    points = nullptr;
    parentObject = nullptr;
}

void CObject::SetName(const char* text)
{
    MemoryManager_Free(name);
    name = nullptr;
    if (text == nullptr || text[0] == '\0') return;
    const size_t length = strlen(text);
    name = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (name != nullptr) memcpy(name, text, length + 1);
}

void CObject::SetNameOwned(char* text)
{
    MemoryManager_Free(name);
    name = text;
    if (text != nullptr && text[0] != '\0') return;
    MemoryManager_Free(text);
    name = nullptr;
}

// ================================================================ loading ===

bool CObject::LoadFromChunk(CDataImage& image, uint32_t record)
{
    Clear();
    return LoadNewFromChunk(image, record);
}

bool CObject::LoadNewFromChunk(CDataImage& image, uint32_t record)
{
    // The fixed part checked first and read in place, so no field offset
    // below can wrap.
    const uint8_t* fixed = image.Bytes(record, kRecordPhysics);
    if (fixed == nullptr) return false;
    SetName(image.String(DataImage_Word(fixed + kRecordName)));
    const uint32_t spriteWord = DataImage_Word(fixed + kRecordSprite);
    const bool plain = (spriteWord & kSpriteHighBits) == 0;
    if (plain && (spriteWord & kSpriteMarkerBit) != 0) Object_SpriteMarker = true;
    sprite = int32_t(plain ? spriteWord & ~kSpriteMarkerBit : spriteWord);
    flags = (flags & ~(kObjectFlagSolid | kObjectFlagVisible | kObjectFlagPersistent)) |
            (DataImage_Word(fixed + kRecordSolid) != 0 ? kObjectFlagSolid : 0) |
            (DataImage_Word(fixed + kRecordVisible) != 0 ? kObjectFlagVisible : 0) |
            (DataImage_Word(fixed + kRecordPersistent) != 0 ? kObjectFlagPersistent : 0);
    depth = int32_t(DataImage_Word(fixed + kRecordDepth));
    parent = int32_t(DataImage_Word(fixed + kRecordParent));
    mask = int32_t(DataImage_Word(fixed + kRecordMask));
    uint32_t eventTable = record + kRecordPhysics;
    if (GeneralInfo.version >= kFormatPhysics && !LoadPhysics(image, record, &eventTable)) return false;
    return !image.Failed() && LoadEvents(image, eventTable);
}

bool CObject::LoadPhysics(CDataImage& image, uint32_t record, uint32_t* eventTable)
{
    const bool material = GeneralInfo.version >= kFormatPhysicsMaterial;
    const uint32_t pointsAt = record + (material ? kRecordPointsV9 : kRecordPointsV6);
    const uint8_t* r = image.Bytes(record, pointsAt - record);
    if (r == nullptr) return false;
    usesPhysics = DataImage_Word(r + 32) != 0;
    sensor = DataImage_Word(r + 36) != 0;
    shape = int32_t(DataImage_Word(r + 40));
    density = WordFloat(r + 44);
    restitution = WordFloat(r + 48);
    group = int32_t(DataImage_Word(r + 52));
    linearDamping = WordFloat(r + 56);
    angularDamping = WordFloat(r + 60);
    friction = material ? WordFloat(r + 68) : kDefaultFriction;
    awake = material ? DataImage_Word(r + 72) != 0 : true;
    kinematic = material && DataImage_Word(r + 76) != 0;
    // A negative count reads as a huge one and fails the range check.
    const uint32_t count = DataImage_Word(r + 64);
    const uint64_t bytes = uint64_t(count) * sizeof(SObjectShapePoint);
    const uint8_t* at = image.Bytes(pointsAt, bytes);
    if (at == nullptr) return false;
    if (count > 0) {
        points = static_cast<SObjectShapePoint*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
        if (points == nullptr) return false;
        for (uint32_t i = 0; i < count; ++i, at += 8) points[i] = SObjectShapePoint{WordFloat(at), WordFloat(at + 4)};
    }
    pointCount = int32_t(count);
    *eventTable = pointsAt + uint32_t(bytes);
    return true;
}

bool CObject::LoadEvents(CDataImage& image, uint32_t table)
{
    loadingEvents = true;
    const bool loaded = LoadEventTable(image, table);
    loadingEvents = false;
    if (arenaLimit != 0) arena->used = arenaEnd;
    arenaLimit = 0;
    return loaded;
}

bool CObject::LoadEventTable(CDataImage& image, uint32_t table)
{
    const uint32_t typeCount = image.U32(table);
    const uint32_t types = typeCount < uint32_t(kObjectEventTypeCount) ? typeCount : uint32_t(kObjectEventTypeCount);
    const uint8_t* lists = image.Failed() ? nullptr : image.Bytes(table + 4, uint64_t(types) * 4);
    if (lists == nullptr) return false;
    const uint8_t* base = image.Base();
    // A list starting below this has its count inside the image.
    const uint32_t countsEnd = image.Size() >= 4 ? image.Size() - 3 : 0;
    for (uint32_t type = 0; type < types; ++type) {
        const uint32_t list = DataImage_Word(lists + 4 * type);
        // Most types' lists are there but empty.
        if (list == 0 || (list < countsEnd && DataImage_Word(base + list) == 0)) continue;
        if (!LoadEventList(image, int32_t(type), list)) return false;
    }
    return true;
}

// A later record with a subtype already read loads into the same handler.
bool CObject::LoadEventList(CDataImage& image, int32_t type, uint32_t list)
{
    const uint32_t count = image.CountedTable(list, 4);
    if (count == 0) return !image.Failed();
    if (count > 1 && !ReserveEventRow(type, LargestListedSubtype(image, type, list, count))) return false;
    // CountedTable has checked the record offsets; each record's subtype is
    // checked as it is read.
    const uint8_t* offsets = image.Base() + list + 4;
    const int32_t end = FileSubtypeEnd(type);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = DataImage_Word(offsets + 4 * i);
        const uint8_t* fields = image.Bytes(record, 4);
        if (fields == nullptr) return false;
        const int32_t subtype = int32_t(DataImage_Word(fields));
        if (subtype < 0 || subtype >= end) {
            ReportBadSubtype(this, type, subtype);
            return false;
        }
        void* codeSpace;
        CEvent* event = MakeLoadedEvent(type, subtype, &codeSpace);
        if (event == nullptr || !event->LoadFromChunk(image, record + 4, codeSpace)) return false;
    }
    return true;
}

// The largest subtype of the list's leading records that lie inside the
// image and in range, -1 for none: the row is sized for them at once. The
// reads are checked first, so nothing is recorded as a failure here; the
// load meets and reports the first bad record itself.
int32_t CObject::LargestListedSubtype(CDataImage& image, int32_t type, uint32_t list, uint32_t count) const
{
    const int32_t end = FileSubtypeEnd(type);
    const uint8_t* offsets = image.Base() + list + 4;
    int32_t largest = -1;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = DataImage_Word(offsets + 4 * i);
        if (!image.Has(record, 4)) break;
        const int32_t subtype = int32_t(DataImage_Word(image.Base() + record));
        if (subtype < 0 || subtype >= end) break;
        largest = subtype > largest ? subtype : largest;
    }
    return largest;
}

// ======================================================== instance lists ===

void CObject::AddInstance(CInstance* instance)
{
    ObjectList_Append(ownInstances, instance, &ownArray);
    const int32_t limit = Object_WalkLimit();
    int32_t steps = 0;
    for (CObject* object = this; object != nullptr && steps <= limit; object = object->parentObject, ++steps)
        ObjectList_Append(object->allInstances, instance, nullptr);
}

void CObject::RemoveInstance(CInstance* instance)
{
    ObjectList_Remove(ownInstances, instance, &ownArray);
    const int32_t limit = Object_WalkLimit();
    int32_t steps = 0;
    for (CObject* object = this; object != nullptr && steps <= limit; object = object->parentObject, ++steps)
        ObjectList_Remove(object->allInstances, instance, nullptr);
}

void CObject::FreeInstanceLists()
{
    ObjectList_Free(ownInstances, &ownArray);
    ObjectList_Free(allInstances, nullptr);
}

void CObject::ShareInstancesWithAncestors(bool share)
{
    const int32_t limit = Object_WalkLimit();
    for (SObjectInstanceNode* node = allInstances.first; node != nullptr; node = node->next) {
        int32_t steps = 0;
        for (CObject* a = parentObject; a != nullptr && a != this && steps < limit; a = a->parentObject, ++steps) {
            if (share) ObjectList_Append(a->allInstances, node->instance, nullptr);
            else ObjectList_Remove(a->allInstances, node->instance, nullptr);
        }
    }
}

// ================================================================ events ===

CEvent* CObject::GetEvent(int32_t type, int32_t subtype)
{
    if (!EventArgumentsValid(type, subtype)) {
        Error_ShowRuntime("Invalid event argument", true);
        return nullptr;
    }
    return OwnEvent(this, type, subtype);
}

bool CObject::HasOwnEvent(int32_t type, int32_t subtype) const
{
    return OwnEvent(this, type, subtype) != nullptr;
}

CEvent* CObject::GetEventInherited(int32_t type, int32_t subtype, int32_t* holder)
{
    int32_t found = -1;
    CEvent* event = FindInChain(this, type, subtype, true, &found);
    const CObject* other = type == EVENT_COLLISION && event == nullptr ? Object_Get(subtype) : nullptr;
    const int32_t limit = Object_WalkLimit();
    for (int32_t steps = 0; other != nullptr && event == nullptr && steps < limit; ++steps) {
        const int32_t ancestor = other->parent;
        other = Object_Get(ancestor);
        if (other != nullptr) event = FindInChain(this, EVENT_COLLISION, ancestor, true, &found);
    }
    if (holder != nullptr) *holder = found;
    return event;
}

bool CObject::HasEvent(int32_t type, int32_t subtype)
{
    int32_t holder = -1;
    return FindInChain(this, type, subtype, false, &holder) != nullptr;
}

bool CObject::ReserveEventRow(int32_t type, int32_t subtype)
{
    return subtype < events[type].count || GrowEventRow(type, subtype);
}

bool CObject::GrowEventRow(int32_t type, int32_t subtype)
{
    if (!MakeEventRows()) return false;
    SObjectEventRow& row = events[type];
    // The manager's blocks come back zero-filled, a new one whole and a
    // grown one past the old slots, so the new slots are empty. A row's
    // first block is taken straight from the manager (or the arena), and so
    // is the block of a row leaving the arena, which takes its slots along.
    const uint64_t bytes = uint64_t(subtype + 1) * sizeof(CEvent*);
    const bool fresh = row.events == nullptr || InArena(row.events);
    void* block = fresh ? TakeArenaPiece(size_t(bytes), true) : nullptr;
    if (block == nullptr)
        block = fresh ? MemoryManager_Alloc(bytes, __FILE__, __LINE__, true)
                      : MemoryManager_Realloc(row.events, bytes, __FILE__, __LINE__);
    if (block == nullptr) return false;
    if (fresh && row.events != nullptr) memcpy(block, row.events, size_t(row.count) * sizeof(CEvent*));
    row.events = static_cast<CEvent**>(block);
    row.count = subtype + 1;
    return true;
}

namespace {

// A handler the loader makes shares its block with its code entry: one
// block instead of two. The handler comes first, so its delete frees the
// block; the entry, marked inBlock, is only destroyed. A block cut from the
// arena is not freed: the handler is only destroyed.
struct SLoadedEvent {
    alignas(CEvent) unsigned char event[sizeof(CEvent)];
    alignas(CCode) unsigned char code[sizeof(CCode)];
};
static_assert(offsetof(SLoadedEvent, event) == 0 && alignof(SLoadedEvent) <= kPieceAlign);

}  // namespace

CEvent* CObject::MakeLoadedEvent(int32_t type, int32_t subtype, void** codeSpace)
{
    *codeSpace = nullptr;
    CEvent** slot = MakeEventSlot(type, subtype);
    if (slot == nullptr) return nullptr;
    if (*slot != nullptr) return *slot;
    auto* block = static_cast<SLoadedEvent*>(TakeArenaPiece(sizeof(SLoadedEvent), false));
    if (block == nullptr)
        block = static_cast<SLoadedEvent*>(MemoryManager_Alloc(sizeof(SLoadedEvent), __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    *slot = ::new (block->event) CEvent();
    *codeSpace = block->code;
    return *slot;
}

CEvent** CObject::MakeEventSlot(int32_t type, int32_t subtype)
{
    if (!EventArgumentsValid(type, subtype) || subtype >= kObjectEventSubtypeLimit) return nullptr;
    ++Object_EventGeneration;
    if (!ReserveEventRow(type, subtype)) return nullptr;
    return &events[type].events[subtype];
}

CEvent* CObject::MakeEvent(int32_t type, int32_t subtype)
{
    CEvent** slot = MakeEventSlot(type, subtype);
    if (slot == nullptr) return nullptr;
    if (*slot == nullptr) *slot = new CEvent();
    return *slot;
}

bool CObject::Compile()
{
    for (const SObjectEventRow& row : events)
        for (int32_t i = 0; i < row.count; ++i)
            if (row.events[i] != nullptr && !row.events[i]->Compile()) return false;
    return true;
}

// =============================================================== parents ===

bool CObject::HasAncestor(int32_t ancestor) const
{
    const int32_t limit = Object_WalkLimit();
    const CObject* object = Object_Get(parent);
    for (int32_t steps = 0; object != nullptr && steps < limit; ++steps, object = Object_Get(object->parent))
        if (object->index == ancestor) return true;
    return false;
}

EObjectParentChange CObject::SetParent(int32_t parentIndex)
{
    CObject* newParent = parentIndex >= 0 ? Object_Get(parentIndex) : nullptr;
    if (parentIndex >= 0 && newParent == nullptr) return OBJECT_PARENT_MISSING;
    if (newParent == this || (newParent != nullptr && newParent->HasAncestor(index))) return OBJECT_PARENT_CYCLE;
    ++Object_EventGeneration;
    ShareInstancesWithAncestors(false);
    parent = newParent != nullptr ? parentIndex : -1;
    parentObject = newParent;
    ShareInstancesWithAncestors(true);
    return newParent != nullptr ? OBJECT_PARENT_SET : OBJECT_PARENT_CLEARED;
}
