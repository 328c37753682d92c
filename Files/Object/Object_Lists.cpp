#include "Object/Object_Lists.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"

namespace {

// Lists and the pair array keep their capacity across builds and grow by
// at least this many entries, doubling beyond it: a build can list tens of
// thousands of pairs, which a fixed step would copy over and over.
constexpr int32_t kListGrowth = 5;
// Set in the general chunk's function mask when the game wants the pair
// list even with the collision tree on.
constexpr int32_t kFunctionMaskPairListBit = 57;

struct SEventList {
    int32_t capacity;
    int32_t* objects;  // memory-manager block
};

int32_t EventCounts[kObjectEventTypeCount][kObjectEventSubtypeCount];
SEventList EventLists[kObjectEventTypeCount][kObjectEventSubtypeCount];

struct SPairList {
    SObjectCollisionPair* pairs;  // memory-manager block
    int32_t count;
    int32_t capacity;
};
SPairList CollisionPairs = {nullptr, 0, 0};

// The highest subtype built for each type the frame stages read; -1 only
// clears the type's counts (collisions go through the pair list). Key
// Press and Key Release cover every key code the keyboard stage performs.
struct SBuiltType {
    int32_t type;
    int32_t highest;
};
constexpr SBuiltType kBuiltTypes[] = {
    {EVENT_CREATE, 0},       {EVENT_DESTROY, 0},     {EVENT_ALARM, 12},        {EVENT_STEP, 16},
    {EVENT_COLLISION, -1},   {EVENT_KEYBOARD, 255},  {EVENT_MOUSE, 128},       {EVENT_OTHER, 128},
    {EVENT_DRAW, 77},        {EVENT_KEY_PRESS, 255}, {EVENT_KEY_RELEASE, 255}, {13, 128},
    {EVENT_PRE_CREATE, 0},
};

// An object and its ancestors, as the inherited look-up walks them (parent
// indices through the table, at most the walk limit of steps), gathered
// once so that every subtype is answered from the rows directly.
class CChain {
public:
    CChain()
    {
        const int32_t capacity = Object_WalkLimit() + 1;
        m_members = static_cast<CObject**>(
            MemoryManager_Alloc(uint64_t(capacity) * sizeof(CObject*), __FILE__, __LINE__, false));
        m_capacity = m_members != nullptr ? capacity : 0;
    }
    ~CChain() { MemoryManager_Free(m_members); }
    CChain(const CChain&) = delete;
    CChain& operator=(const CChain&) = delete;

    void Gather(CObject* start)
    {
        m_count = 0;
        for (CObject* object = start; object != nullptr && m_count < m_capacity; object = Object_Get(object->parent))
            m_members[m_count++] = object;
    }

    // One past the largest subtype of the type any member has a slot for.
    int32_t RowEnd(int32_t type) const
    {
        int32_t end = 0;
        for (int32_t k = 0; k < m_count; ++k) end = std::max(end, m_members[k]->events[type].count);
        return end;
    }

    bool Handles(int32_t type, int32_t subtype) const
    {
        for (int32_t k = 0; k < m_count; ++k)
            if (m_members[k]->HasOwnEvent(type, subtype)) return true;
        return false;
    }

    // Sets handles[s] for every object index s below `end` that some member
    // has its own collision handler for.
    void MarkCollisions(uint8_t* handles, int32_t end) const
    {
        for (int32_t k = 0; k < m_count; ++k) {
            const int32_t rowEnd = std::min(m_members[k]->events[EVENT_COLLISION].count, end);
            for (int32_t s = 0; s < rowEnd; ++s)
                if (m_members[k]->HasOwnEvent(EVENT_COLLISION, s)) handles[s] = 1;
        }
    }

private:
    CObject** m_members = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

// Makes room for one more entry; false, the block unchanged, when no
// memory is left.
template <typename T>
bool Reserve(T** block, int32_t* capacity, int32_t count)
{
    if (count < *capacity) return true;
    const int32_t larger = *capacity + std::max(kListGrowth, *capacity);
    void* grown = MemoryManager_Realloc(*block, uint64_t(larger) * sizeof(T), __FILE__, __LINE__);
    if (grown == nullptr) return false;
    *block = static_cast<T*>(grown);
    *capacity = larger;
    return true;
}

void AppendObject(int32_t type, int32_t subtype, int32_t object)
{
    SEventList& list = EventLists[type][subtype];
    int32_t& count = EventCounts[type][subtype];
    if (Reserve(&list.objects, &list.capacity, count)) list.objects[count++] = object;
}

// ---------------------------------------------------------------- pairs ---

bool PairListWanted()
{
    if (!CollisionTreeEnabled || ((GeneralInfo.functionMask >> kFunctionMaskPairListBit) & 1) != 0) return true;
    bool physics = false;
    ObjectTable->ForEach([&physics](int32_t, CObject* object) { physics |= object != nullptr && object->usesPhysics; });
    return physics;
}

// Each index's parent as the inherited look-up follows it, read once per
// build so that the pair scan's inner loop touches no hash chain: the
// parent's index when the object and its parent exist, -1 where a chain
// ends, kNoObject for an index that names nothing.
constexpr int32_t kNoObject = -2;

int32_t* ReadParents(int32_t count)
{
    auto* parents =
        static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * sizeof(int32_t), __FILE__, __LINE__, false));
    if (parents == nullptr) return nullptr;
    for (int32_t j = 0; j < count; ++j) {
        const CObject* object = Object_Get(j);
        const CObject* parent = object != nullptr ? Object_Get(object->parent) : nullptr;
        parents[j] = object == nullptr ? kNoObject : parent != nullptr && parent->index < count ? parent->index : -1;
    }
    return parents;
}

// Whether the object whose chain marked `handles` has a collision event
// for object j: for j itself or, when j exists, for one of its ancestors.
bool HandlesWithFallback(const uint8_t* handles, const int32_t* parents, int32_t j, int32_t limit)
{
    if (handles[j] != 0) return true;
    int32_t ancestor = parents[j];
    for (int32_t steps = 0; ancestor >= 0 && steps < limit; ++steps, ancestor = parents[ancestor])
        if (handles[ancestor] != 0) return true;
    return false;
}

// Pairs are appended by ascending (i, j), so the list is sorted that way.
bool PairListed(int32_t i, int32_t j)
{
    const SObjectCollisionPair* begin = CollisionPairs.pairs;
    const SObjectCollisionPair* end = begin + CollisionPairs.count;
    auto before = [](const SObjectCollisionPair& p, const std::pair<int32_t, int32_t>& key) {
        return std::make_pair(p.i, p.j) < key;
    };
    const SObjectCollisionPair* at = std::lower_bound(begin, end, std::make_pair(i, j), before);
    return at != end && at->i == i && at->j == j;
}

void AppendPair(int32_t i, int32_t j, CObject* objectI)
{
    SPairList& list = CollisionPairs;
    if (Reserve(&list.pairs, &list.capacity, list.count))
        list.pairs[list.count++] = SObjectCollisionPair{i, j, objectI, Object_Get(j), true};
}

// A pair {i, j} with j < i was listed already when j's own scan found it;
// no earlier scan can list a pair whose smaller index is i.
void ScanPairsOf(CObject* objectI, const CChain& chain, const int32_t* parents, uint8_t* handles, int32_t count)
{
    const int32_t i = objectI->index;
    const int32_t limit = Object_WalkLimit();
    memset(handles, 0, size_t(count));
    chain.MarkCollisions(handles, count);
    for (int32_t j = 0; j < count; ++j)
        if (HandlesWithFallback(handles, parents, j, limit) && !(j < i && PairListed(j, i))) AppendPair(i, j, objectI);
}

}  // namespace

// ================================================================ build ===

void Object_BuildEventLists()
{
    for (const SBuiltType& built : kBuiltTypes) Object_BuildEventList(built.type, built.highest);
    Object_BuildCollisionPairs();
}

void Object_BuildEventList(int32_t type, int32_t highest)
{
    if (uint32_t(type) >= uint32_t(kObjectEventTypeCount)) return;
    std::fill(std::begin(EventCounts[type]), std::end(EventCounts[type]), 0);
    const int32_t end = std::min(highest, kObjectEventSubtypeCount - 1) + 1;
    if (end <= 0 || ObjectTable == nullptr) return;
    CChain chain;
    for (int32_t o = 0; o < Object_Count(); ++o) {
        CObject* object = Object_Get(o);
        if (object == nullptr) continue;
        chain.Gather(object);
        const int32_t rowEnd = std::min(end, chain.RowEnd(type));
        for (int32_t s = 0; s < rowEnd; ++s)
            if (chain.Handles(type, s)) AppendObject(type, s, o);
    }
}

void Object_BuildCollisionPairs()
{
    CollisionPairs.count = 0;
    const int32_t count = Object_Count();
    if (ObjectTable == nullptr || count <= 0 || !PairListWanted()) return;
    auto* handles = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(count), __FILE__, __LINE__, false));
    int32_t* parents = ReadParents(count);
    CChain chain;
    for (int32_t i = 0; i < count && handles != nullptr && parents != nullptr; ++i) {
        CObject* object = Object_Get(i);
        if (object == nullptr) continue;
        chain.Gather(object);
        ScanPairsOf(object, chain, parents, handles, count);
    }
    MemoryManager_Free(parents);
    MemoryManager_Free(handles);
}

// ============================================================== readers ===

const int32_t* Object_GetEventList(int32_t type, int32_t subtype, int32_t* count)
{
    const bool inside = uint32_t(type) < uint32_t(kObjectEventTypeCount) &&
                        uint32_t(subtype) < uint32_t(kObjectEventSubtypeCount);
    *count = inside ? EventCounts[type][subtype] : 0;
    return inside ? EventLists[type][subtype].objects : nullptr;
}

const SObjectCollisionPair* Object_GetCollisionPairs(int32_t* count)
{
    *count = CollisionPairs.count;
    return CollisionPairs.pairs;
}

void Object_ForgetInCollisionPairs(const CObject* object)
{
    for (int32_t k = 0; k < CollisionPairs.count; ++k) {
        SObjectCollisionPair& pair = CollisionPairs.pairs[k];
        if (pair.objectI != object && pair.objectJ != object) continue;
        pair.active = false;
        if (pair.objectI == object) pair.objectI = nullptr;
        if (pair.objectJ == object) pair.objectJ = nullptr;
    }
}

void Object_FreeEventLists()
{
    for (int32_t type = 0; type < kObjectEventTypeCount; ++type) {
        for (int32_t subtype = 0; subtype < kObjectEventSubtypeCount; ++subtype) {
            MemoryManager_Free(EventLists[type][subtype].objects);
            EventLists[type][subtype] = SEventList{0, nullptr};
            EventCounts[type][subtype] = 0;
        }
    }
    MemoryManager_Free(CollisionPairs.pairs);
    CollisionPairs = SPairList{nullptr, 0, 0};
}

// ============================================================ validate ===

namespace {

bool ListValid(const SEventList& list, int32_t count)
{
    if (count < 0 || count > list.capacity || (count > 0 && list.objects == nullptr)) return false;
    for (int32_t k = 0; k < count; ++k) {
        if (list.objects[k] < 0 || list.objects[k] >= Object_Count()) return false;
        if (k > 0 && list.objects[k] <= list.objects[k - 1]) return false;
    }
    return true;
}

bool PairsValid()
{
    const SPairList& list = CollisionPairs;
    if (list.count < 0 || list.count > list.capacity) return false;
    std::vector<std::pair<int32_t, int32_t>> joined;
    for (int32_t k = 0; k < list.count; ++k) {
        const SObjectCollisionPair& p = list.pairs[k];
        if (p.i < 0 || p.j < 0 || p.i >= Object_Count() || p.j >= Object_Count()) return false;
        if (k > 0 && std::make_pair(p.i, p.j) <= std::make_pair(list.pairs[k - 1].i, list.pairs[k - 1].j)) return false;
        joined.emplace_back(std::min(p.i, p.j), std::max(p.i, p.j));
    }
    std::sort(joined.begin(), joined.end());
    return std::adjacent_find(joined.begin(), joined.end()) == joined.end();
}

}  // namespace

bool Object_ValidateEventLists()
{
    for (int32_t type = 0; type < kObjectEventTypeCount; ++type)
        for (int32_t subtype = 0; subtype < kObjectEventSubtypeCount; ++subtype)
            if (!ListValid(EventLists[type][subtype], EventCounts[type][subtype])) return false;
    return PairsValid();
}
