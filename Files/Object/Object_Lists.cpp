#include "Object/Object_Lists.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"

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
// Set when a list first takes a block, cleared when every block is freed:
// a game load frees the lists twice before any build, and walking the
// 3,840 empty lists each time would cost more than the rest of the reset.
bool ListBlocksHeld = false;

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

// A memory-manager array that lives for one build; Data() is null when
// the count is 0 or no memory was left.
template <typename T>
class CBuildArray {
public:
    explicit CBuildArray(int64_t count, bool clear = false)
        : m_items(count > 0 ? static_cast<T*>(MemoryManager_Alloc(uint64_t(count) * sizeof(T), __FILE__, __LINE__,
                                                                    clear))
                            : nullptr)
    {
    }
    ~CBuildArray() { MemoryManager_Free(m_items); }
    CBuildArray(const CBuildArray&) = delete;
    CBuildArray& operator=(const CBuildArray&) = delete;

    T* Data() const { return m_items; }
    T& operator[](int64_t k) const { return m_items[k]; }

private:
    T* m_items;
};

// The table's objects, read once per build. What the inherited look-up
// finds for an object is the union of the own handlers of the objects its
// walk up the chain passes, so each object's answer is its own handlers
// joined with its parent's answer: the objects are ordered parents first,
// and every answer is made once from one made before it, with no walk.
// A chain that loops back (every entry point refuses to make one, but a
// walk must still end) is entered at one of its objects, the head: the
// head takes the own handlers of the whole loop and no parent, and the
// loop's other objects take the head as parent, which gives each of them
// exactly the handlers a walk from it meets.
//
// Parents are followed by index through the table, as the look-up follows
// them; an index naming no object ends a chain.
class CLineage {
public:
    CLineage()
        : m_count(Object_Count()), m_objects(m_count), m_parent(m_count), m_order(m_count),
          m_sourceStart(m_count), m_sourceCount(m_count), m_sources(2 * int64_t(m_count))
    {
        if (m_count <= 0 || ObjectTable == nullptr) return;
        if (m_objects.Data() == nullptr || m_parent.Data() == nullptr || m_order.Data() == nullptr ||
            m_sourceStart.Data() == nullptr || m_sourceCount.Data() == nullptr || m_sources.Data() == nullptr)
            return;
        for (int32_t o = 0; o < m_count; ++o) m_objects[o] = Object_Get(o);
        m_ready = Place();
    }
    CLineage(const CLineage&) = delete;
    CLineage& operator=(const CLineage&) = delete;

    bool Ready() const { return m_ready; }
    // One more than the largest object index.
    int32_t Count() const { return m_count; }
    // Null for an index that names no object.
    CObject* Object(int32_t o) const { return m_objects[o]; }
    // The object whose answer this one's own handlers join, -1 for none.
    int32_t Parent(int32_t o) const { return m_parent[o]; }
    // Every object, each after the one Parent names.
    int32_t OrderCount() const { return m_orderCount; }
    int32_t Ordered(int32_t k) const { return m_order[k]; }
    // The objects whose own handlers count as this object's: the object
    // itself, or the whole loop for a loop's head.
    const int32_t* SourcesBegin(int32_t o) const { return &m_sources[m_sourceStart[o]]; }
    const int32_t* SourcesEnd(int32_t o) const { return &m_sources[m_sourceStart[o] + m_sourceCount[o]]; }

private:
    // The index of the object's parent when that names an object, else -1.
    int32_t TableParent(int32_t o) const
    {
        const CObject* parent = Object_Get(m_objects[o]->parent);
        return parent != nullptr && uint32_t(parent->index) < uint32_t(m_count) ? parent->index : -1;
    }

    void Append(int32_t o, int32_t parent, const int32_t* sources, int32_t count)
    {
        m_parent[o] = parent;
        m_sourceStart[o] = m_sourceUsed;
        m_sourceCount[o] = count;
        for (int32_t k = 0; k < count; ++k) m_sources[m_sourceUsed++] = sources[k];
        m_order[m_orderCount++] = o;
    }

    // Walks up from every object not yet placed until it meets a placed
    // object, the end of the chain or its own path again (a loop), then
    // places the path from its far end back. Each object is passed once.
    bool Place()
    {
        CBuildArray<int32_t> path(m_count);
        CBuildArray<int32_t> pathAt(m_count);  // position on the current path, -1 off it
        CBuildArray<bool> placed(m_count, true);
        if (path.Data() == nullptr || pathAt.Data() == nullptr || placed.Data() == nullptr) return false;
        for (int32_t o = 0; o < m_count; ++o) pathAt[o] = -1;
        for (int32_t start = 0; start < m_count; ++start) {
            if (m_objects[start] == nullptr || placed[start]) continue;
            int32_t length = 0;
            int32_t at = start;
            for (; at >= 0 && !placed[at] && pathAt[at] < 0; at = TableParent(at)) {
                pathAt[at] = length;
                path[length++] = at;
            }
            const int32_t loop = at >= 0 && !placed[at] ? pathAt[at] : -1;
            for (int32_t k = 0; k < length; ++k) {
                pathAt[path[k]] = -1;
                placed[path[k]] = true;
            }
            if (loop >= 0) {
                Append(path[loop], -1, &path[loop], length - loop);
                for (int32_t k = loop + 1; k < length; ++k) Append(path[k], path[loop], &path[k], 1);
                length = loop;
            }
            for (int32_t k = length - 1; k >= 0; --k) Append(path[k], TableParent(path[k]), &path[k], 1);
        }
        return true;
    }

    int32_t m_count;
    CBuildArray<CObject*> m_objects;
    CBuildArray<int32_t> m_parent;
    CBuildArray<int32_t> m_order;
    CBuildArray<int32_t> m_sourceStart;
    CBuildArray<int32_t> m_sourceCount;
    CBuildArray<int32_t> m_sources;
    int32_t m_orderCount = 0;
    int32_t m_sourceUsed = 0;
    bool m_ready = false;
};

// Makes room for one more entry after the `count` live ones; false, the
// block unchanged, when no memory is left. Only the live entries are
// copied and nothing is cleared: the pair scan grows a block of millions
// of entries this way.
template <typename T>
bool Reserve(T** block, int32_t* capacity, int32_t count)
{
    if (count < *capacity) return true;
    if (*capacity > std::numeric_limits<int32_t>::max() / 2) return false;
    const int32_t larger = *capacity + std::max(kListGrowth, *capacity);
    auto* grown = static_cast<T*>(MemoryManager_Alloc(uint64_t(larger) * sizeof(T), __FILE__, __LINE__, false));
    if (grown == nullptr) return false;
    if (count > 0) memcpy(grown, *block, size_t(count) * sizeof(T));
    MemoryManager_Free(*block);
    *block = grown;
    *capacity = larger;
    return true;
}

void AppendObject(int32_t type, int32_t subtype, int32_t object)
{
    SEventList& list = EventLists[type][subtype];
    int32_t& count = EventCounts[type][subtype];
    ListBlocksHeld = true;
    if (Reserve(&list.objects, &list.capacity, count)) list.objects[count++] = object;
}

// Whether the object's own row of the type has a handler at slot s, below
// the row's count: an event with code bound (as CObject::HasOwnEvent
// answers, read here without a call per slot).
bool OwnSlot(const CObject* object, int32_t type, int32_t s)
{
    const CEvent* event = object->events[type].events[s];
    return event != nullptr && event->code != nullptr;
}

// ---------------------------------------------------------------- lists ---

// Lists (type, s) for s below `end` (1 to 256): each object's handled
// subtypes as a row of bits, its sources' own handlers joined with its
// parent's row, then appended by ascending object index.
void BuildTypeLists(const CLineage& lineage, int32_t type, int32_t end)
{
    constexpr int32_t kWords = kObjectEventSubtypeCount / 64;
    CBuildArray<uint64_t> rows(int64_t(lineage.Count()) * kWords);
    if (rows.Data() == nullptr) return;
    for (int32_t k = 0; k < lineage.OrderCount(); ++k) {
        const int32_t o = lineage.Ordered(k);
        uint64_t* row = &rows[int64_t(o) * kWords];
        const int32_t parent = lineage.Parent(o);
        for (int32_t w = 0; w < kWords; ++w) row[w] = parent >= 0 ? rows[int64_t(parent) * kWords + w] : 0;
        for (const int32_t* m = lineage.SourcesBegin(o); m != lineage.SourcesEnd(o); ++m) {
            const CObject* source = lineage.Object(*m);
            const int32_t rowEnd = std::min(end, source->events[type].count);
            for (int32_t s = 0; s < rowEnd; ++s)
                if (OwnSlot(source, type, s)) row[s / 64] |= uint64_t(1) << (s % 64);
        }
    }
    for (int32_t o = 0; o < lineage.Count(); ++o) {
        if (lineage.Object(o) == nullptr) continue;
        for (int32_t w = 0; w < kWords; ++w) {
            for (uint64_t bits = rows[int64_t(o) * kWords + w]; bits != 0; bits &= bits - 1)
                AppendObject(type, w * 64 + __builtin_ctzll(bits), o);
        }
    }
}

// Clears the counts of the type, then lists subtypes 0 to `highest` (at
// most 255).
void BuildList(const CLineage& lineage, int32_t type, int32_t highest)
{
    std::fill(std::begin(EventCounts[type]), std::end(EventCounts[type]), 0);
    const int32_t end = std::min(highest, kObjectEventSubtypeCount - 1) + 1;
    if (end > 0 && lineage.Ready()) BuildTypeLists(lineage, type, end);
}

// ---------------------------------------------------------------- pairs ---

bool PairListWanted()
{
    if (!CollisionTreeEnabled || ((GeneralInfo.functionMask >> kFunctionMaskPairListBit) & 1) != 0) return true;
    bool physics = false;
    ObjectTable->ForEach([&physics](int32_t, CObject* object) { physics |= object != nullptr && object->usesPhysics; });
    return physics;
}

// Each object's collision handlers with inheritance: the sorted object
// indices (below the object count) that it or an ancestor has its own
// collision handler for. An object without own collision handlers shares
// its parent's entries, so a deep chain below one handler costs one entry.
class CCollisionSets {
public:
    explicit CCollisionSets(const CLineage& lineage)
        : m_start(lineage.Count()), m_length(lineage.Count())
    {
        if (m_start.Data() == nullptr || m_length.Data() == nullptr) return;
        for (int32_t k = 0; k < lineage.OrderCount(); ++k)
            if (!Join(lineage, lineage.Ordered(k))) return;
        m_ready = true;
    }
    ~CCollisionSets() { MemoryManager_Free(m_entries); }
    CCollisionSets(const CCollisionSets&) = delete;
    CCollisionSets& operator=(const CCollisionSets&) = delete;

    bool Ready() const { return m_ready; }
    int32_t Start(int32_t o) const { return m_start[o]; }
    int32_t Length(int32_t o) const { return m_length[o]; }
    int32_t Entry(int32_t k) const { return m_entries[k]; }

private:
    bool Join(const CLineage& lineage, int32_t o)
    {
        const int32_t parent = lineage.Parent(o);
        m_start[o] = parent >= 0 ? m_start[parent] : 0;
        m_length[o] = parent >= 0 ? m_length[parent] : 0;
        const int32_t first = m_used;
        for (const int32_t* m = lineage.SourcesBegin(o); m != lineage.SourcesEnd(o); ++m) {
            const CObject* source = lineage.Object(*m);
            const int32_t rowEnd = std::min(lineage.Count(), source->events[EVENT_COLLISION].count);
            for (int32_t s = 0; s < rowEnd; ++s)
                if (OwnSlot(source, EVENT_COLLISION, s) && !Add(s)) return false;
        }
        if (m_used == first) return true;
        for (int32_t k = 0; k < m_length[o]; ++k)
            if (!Add(m_entries[m_start[o] + k])) return false;
        std::sort(m_entries + first, m_entries + m_used);
        m_used = int32_t(std::unique(m_entries + first, m_entries + m_used) - m_entries);
        m_start[o] = first;
        m_length[o] = m_used - first;
        return true;
    }

    bool Add(int32_t entry)
    {
        if (!Reserve(&m_entries, &m_capacity, m_used)) return false;
        m_entries[m_used++] = entry;
        return true;
    }

    CBuildArray<int32_t> m_start;
    CBuildArray<int32_t> m_length;
    int32_t* m_entries = nullptr;  // memory-manager block
    int32_t m_used = 0;
    int32_t m_capacity = 0;
    bool m_ready = false;
};

// Scans the pairs of each object in turn. Object i handles a collision with
// j when its set holds j or, for an existing j, one of j's ancestors: the
// reach of the set, made over the lineage. Each object's row holds the j of
// its pairs, ascending, so that rows in scan order are the pair list; the
// list itself is written once all rows are known, in a block of exactly
// their size (a build of a deep hierarchy lists millions of pairs).
class CPairScan {
public:
    CPairScan(const CLineage& lineage, const CCollisionSets& sets)
        : m_lineage(lineage), m_sets(sets), m_marks(lineage.Count(), true), m_reach(lineage.Count()),
          m_rowStart(lineage.Count(), true), m_rowEnd(lineage.Count(), true), m_cursor(lineage.Count(), true)
    {
    }
    ~CPairScan() { MemoryManager_Free(m_others); }
    CPairScan(const CPairScan&) = delete;
    CPairScan& operator=(const CPairScan&) = delete;

    bool Ready() const
    {
        return m_marks.Data() != nullptr && m_reach.Data() != nullptr && m_rowStart.Data() != nullptr &&
               m_rowEnd.Data() != nullptr && m_cursor.Data() != nullptr;
    }

    // Object i's row, after the rows of every smaller index; false when no
    // memory is left.
    bool Scan(int32_t i)
    {
        // Objects that share their set share its reach.
        if (m_sets.Start(i) != m_reachStart || m_sets.Length(i) != m_reachLength) Reach(i);
        m_rowStart[i] = m_cursor[i] = m_used;
        for (int32_t j = 0; j < m_lineage.Count(); ++j) {
            if (m_reach[j] == 0 || (j < i && Listed(j, i))) continue;
            if (!Reserve(&m_others, &m_capacity, m_used)) return false;
            m_others[m_used++] = j;
        }
        m_rowEnd[i] = m_used;
        return true;
    }

    // Writes every row into the pair list.
    void Fill() const
    {
        SPairList& list = CollisionPairs;
        if (list.capacity < m_used) {
            MemoryManager_Free(list.pairs);
            list.pairs = static_cast<SObjectCollisionPair*>(
                MemoryManager_Alloc(uint64_t(m_used) * sizeof(SObjectCollisionPair), __FILE__, __LINE__, false));
            list.capacity = list.pairs != nullptr ? m_used : 0;
            if (list.pairs == nullptr) return;
        }
        for (int32_t i = 0; i < m_lineage.Count(); ++i) {
            CObject* objectI = m_lineage.Object(i);
            for (int32_t k = m_rowStart[i]; k < m_rowEnd[i]; ++k) {
                const int32_t j = m_others[k];
                list.pairs[list.count++] = SObjectCollisionPair{i, j, objectI, m_lineage.Object(j), true};
            }
        }
    }

private:
    // Whether j's row holds i. Rows are asked for ascending i, so each
    // row's cursor only moves forward.
    bool Listed(int32_t j, int32_t i)
    {
        int32_t& at = m_cursor[j];
        while (at < m_rowEnd[j] && m_others[at] < i) ++at;
        return at < m_rowEnd[j] && m_others[at] == i;
    }

    void Reach(int32_t i)
    {
        m_reachStart = m_sets.Start(i);
        m_reachLength = m_sets.Length(i);
        for (int32_t k = 0; k < m_reachLength; ++k) m_marks[m_sets.Entry(m_reachStart + k)] = 1;
        for (int32_t j = 0; j < m_lineage.Count(); ++j) m_reach[j] = m_marks[j];
        for (int32_t k = 0; k < m_lineage.OrderCount(); ++k) {
            const int32_t o = m_lineage.Ordered(k);
            const int32_t parent = m_lineage.Parent(o);
            uint8_t reached = parent >= 0 ? m_reach[parent] : 0;
            for (const int32_t* m = m_lineage.SourcesBegin(o); m != m_lineage.SourcesEnd(o); ++m) reached |= m_marks[*m];
            m_reach[o] = reached;
        }
        for (int32_t k = 0; k < m_reachLength; ++k) m_marks[m_sets.Entry(m_reachStart + k)] = 0;
    }

    const CLineage& m_lineage;
    const CCollisionSets& m_sets;
    CBuildArray<uint8_t> m_marks;
    CBuildArray<uint8_t> m_reach;
    // Each scanned object's row in m_others; both 0 for an object not
    // scanned. The cursor is the first entry Listed has not passed.
    CBuildArray<int32_t> m_rowStart;
    CBuildArray<int32_t> m_rowEnd;
    CBuildArray<int32_t> m_cursor;
    int32_t* m_others = nullptr;  // memory-manager block
    int32_t m_used = 0;
    int32_t m_capacity = 0;
    int32_t m_reachStart = -1;
    int32_t m_reachLength = -1;
};

void BuildPairs(const CLineage& lineage)
{
    CollisionPairs.count = 0;
    if (ObjectTable == nullptr || Object_Count() <= 0 || !PairListWanted() || !lineage.Ready()) return;
    const CCollisionSets sets(lineage);
    CPairScan scan(lineage, sets);
    if (!sets.Ready() || !scan.Ready()) return;
    for (int32_t i = 0; i < lineage.Count(); ++i)
        if (lineage.Object(i) != nullptr && !scan.Scan(i)) return;
    scan.Fill();
}

}  // namespace

// ================================================================ build ===

void Object_BuildEventLists()
{
    const CLineage lineage;
    for (const SBuiltType& built : kBuiltTypes) BuildList(lineage, built.type, built.highest);
    BuildPairs(lineage);
}

void Object_BuildEventList(int32_t type, int32_t highest)
{
    if (uint32_t(type) >= uint32_t(kObjectEventTypeCount)) return;
    BuildList(CLineage(), type, highest);
}

void Object_BuildCollisionPairs()
{
    BuildPairs(CLineage());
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
    // Without a block every count is 0 already: only AppendObject raises
    // one, and it marks the lists first.
    for (int32_t type = 0; ListBlocksHeld && type < kObjectEventTypeCount; ++type) {
        for (int32_t subtype = 0; subtype < kObjectEventSubtypeCount; ++subtype) {
            MemoryManager_Free(EventLists[type][subtype].objects);
            EventLists[type][subtype] = SEventList{0, nullptr};
            EventCounts[type][subtype] = 0;
        }
    }
    ListBlocksHeld = false;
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
