// The runtime's own hash tables.
//
// CRobinHoodMap: open addressing with Robin Hood probing over a power-of-two
// slot array. It holds the property maps of script objects (variable id to
// value cell), the member sets of the collector (object pointers) and the
// table of instance-variable names (texts).
//
// CChainedHash: a bucket array of doubly linked chains keyed by a 32-bit
// integer, one node per entry. It holds the map from instance id to
// instance and the object-definition table.
//
// Both take their storage from the memory manager and neither is
// thread-safe: all use is on the thread that runs game code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Platform/MemoryManager.h"
#include "Platform/StringHash.h"

// ------------------------------------------------------------ key hashes ---

// Every stored hash keeps only its low 31 bits, so an occupied slot always
// has a positive hash.
constexpr int32_t kHashMask = 0x7FFFFFFF;

// Variable ids: the id plus one, so that id 0 does not hash to 0.
constexpr int32_t Hash_IntKey(int32_t key) { return int32_t((uint32_t(key) + 1u) & uint32_t(kHashMask)); }

// Object addresses: the low 8 bits are dropped because objects are
// allocated on aligned boundaries and those bits vary little.
inline int32_t Hash_Pointer(const void* address)
{
    return int32_t(((reinterpret_cast<uintptr_t>(address) >> 8) + 1u) & uintptr_t(kHashMask));
}

// How a key type hashes and compares. Hash answers 31 bits; Equals decides
// between keys whose hashes are equal.
template <typename Key>
struct SHashKey;

template <>
struct SHashKey<int32_t> {
    static int32_t Hash(int32_t key) { return Hash_IntKey(key); }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};

template <typename T>
struct SHashKey<T*> {
    static int32_t Hash(const T* key) { return Hash_Pointer(key); }
    static bool Equals(const T* a, const T* b) { return a == b; }
};

// Text keys: the map stores the caller's pointer, never a copy, so the
// text must outlive its entry. Two texts are the same key when their bytes
// are equal, whatever their addresses; a 31-bit hash alone is not enough to
// tell names apart.
template <>
struct SHashKey<const char*> {
    static int32_t Hash(const char* key) { return int32_t(Hash_String(key) & uint32_t(kHashMask)); }
    static bool Equals(const char* a, const char* b) { return Hash_StringEquals(a, b); }
};

// Left undefined: a mutable char* key would otherwise fall to the pointer
// rule and be told apart by address. Text keys are written const char*.
template <>
struct SHashKey<char*>;

// Stops the program after a failed Validate in builds that check
// structures as they change; never called otherwise.
[[noreturn]] void Hash_ReportInvalid(const char* structure);

// ---------------------------------------------------------- Robin Hood map ---

// Keys and values must be plain data (integers, pointers): the slot array
// is zero-filled memory and slots are moved with plain copies.
//
// Invariants (checked by Validate):
//   - the slot count is a power of two of at least kMinCapacity, or 0 when
//     no slot array could be had;
//   - count <= growThreshold + 1, so at least one slot is always empty and
//     every probe loop ends;
//   - no empty slot lies between an entry and its home slot, and along a
//     run of occupied slots the probe distance rises by at most one a slot;
//   - each key is stored once.
template <typename Key, typename Value, typename KeyTraits = SHashKey<Key>>
class CRobinHoodMap {
    static_assert(std::is_trivially_copyable_v<Key> && std::is_trivially_copyable_v<Value>,
                  "slots are zero-filled and moved as plain bytes");

public:
    // Below 4 slots the 0.6 threshold would let the table fill completely.
    static constexpr int32_t kMinCapacity = 4;
    static constexpr int32_t kMaxCapacity = 1 << 30;

    struct SSlot {
        Key key;
        int32_t hash;  // 0: empty
        Value value;
    };

    // The capacity is rounded up to a power of two within the limits above.
    explicit CRobinHoodMap(int32_t capacity) { Allocate(RoundCapacity(capacity)); }
    ~CRobinHoodMap() { MemoryManager_Free(m_slots); }
    CRobinHoodMap(const CRobinHoodMap&) = delete;
    CRobinHoodMap& operator=(const CRobinHoodMap&) = delete;

    // Adds the entry, or replaces the key and value of the entry with an
    // equal key. The growth check comes first, so replacing can still grow
    // the map. False, with the map unchanged, only for a new key when the
    // map is past its threshold and cannot grow.
    bool Insert(const Key& key, const Value& value)
    {
        if (m_count > m_growThreshold && !Grow()) return Replace(key, value);
        Place(SSlot{key, SlotHash(key), value});
        return true;
    }

    // The stored value, or null when the key is absent. The address stays
    // good until the next Insert, Remove, Grow or Reset.
    Value* Find(const Key& key)
    {
        const int32_t i = IndexOf(key);
        return i >= 0 ? &m_slots[i].value : nullptr;
    }
    const Value* Find(const Key& key) const
    {
        const int32_t i = IndexOf(key);
        return i >= 0 ? &m_slots[i].value : nullptr;
    }

    // Removes the key's entry by shifting its followers back a slot, so no
    // tombstones are left. False when the key is absent.
    bool Remove(const Key& key);

    // Doubles the slot count and re-inserts every entry in old slot order.
    // False, with the map unchanged, when no larger array can be had.
    bool Grow();

    // Empties the map, keeping its slot count.
    void Reset()
    {
        if (m_slots != nullptr) memset(static_cast<void*>(m_slots), 0, SlotBytes(m_capacity));
        m_count = 0;
    }

    // Calls fn(key, value) for every entry in slot order and empties the
    // map as it goes, keeping its slot count: only the taken slots are
    // cleared, the empty ones being clear already (Reset's result without
    // writing the whole array). fn must not touch the map.
    template <typename F>
    void Drain(F&& fn)
    {
        SSlot* slots = m_slots;
        for (int32_t i = 0, left = m_count; left > 0; ++i) {
            if (slots[i].hash == 0) continue;
            --left;
            fn(slots[i].key, slots[i].value);
            slots[i] = SSlot{};
        }
        m_count = 0;
    }

    // Calls fn(key, value) for every entry in slot order. fn must not
    // insert into or remove from the map, so the slot array and the count
    // are read once, whatever fn stores.
    template <typename F>
    void ForEach(F&& fn)
    {
        SSlot* const slots = m_slots;
        const int32_t count = m_count;
        for (int32_t i = 0, seen = 0; seen < count; ++i) {
            if (slots[i].hash == 0) continue;
            ++seen;
            fn(slots[i].key, slots[i].value);
        }
    }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    int32_t GrowThreshold() const { return m_growThreshold; }

    // Asks for the first cache lines of the slot array (at most maxLines of
    // 64 bytes) ahead of a ForEach; a hint only.
    void PrefetchSlots(int32_t maxLines) const
    {
        const char* bytes = reinterpret_cast<const char*>(m_slots);
        const int64_t needed = (int64_t(m_capacity) * int64_t(sizeof(SSlot)) + 63) / 64;
        const int64_t lines = needed < maxLines ? needed : maxLines;
        for (int64_t i = 0; i < lines; ++i) __builtin_prefetch(bytes + i * 64);
    }

    bool Validate() const;

    // An empty map with a slot array can carry one pointer for whoever
    // keeps it (a chain of spare maps), in the value of its first slot,
    // which still reads as empty. TakeLink answers it and clears that value
    // again, so the slot array is back to zeros.
    void SetLink(void* link)
    {
        static_assert(sizeof(Value) == sizeof(void*), "the link takes a pointer-sized value");
        memcpy(static_cast<void*>(&m_slots[0].value), &link, sizeof link);
    }
    void* TakeLink()
    {
        void* link = nullptr;
        memcpy(&link, static_cast<const void*>(&m_slots[0].value), sizeof link);
        memset(static_cast<void*>(&m_slots[0].value), 0, sizeof link);
        return link;
    }

    // Bulk add into an empty map: the slots of a model of the same slot
    // count are taken as they are, without hashing or probing, and
    // setValue(j, value) sets the value of the j-th taken slot in slot
    // order. A model that Insert filled leaves the invariants holding.
    // False, changing nothing, when the slot counts differ or this map
    // holds entries.
    template <typename F>
    bool CopyLayout(const CRobinHoodMap& model, F&& setValue)
    {
        if (m_slots == nullptr || m_count != 0 || model.m_capacity != m_capacity) return false;
        memcpy(static_cast<void*>(m_slots), model.m_slots, SlotBytes(m_capacity));
        m_count = model.m_count;
        for (int32_t i = 0, seen = 0; seen < m_count; ++i)
            if (m_slots[i].hash != 0) setValue(seen++, m_slots[i].value);
        return true;
    }

    // The slot indices the entries occupy, in slot order, into positions
    // (room for Count()): kept with a model, CopyLayoutAt sets the values
    // without walking the empty slots.
    void OccupiedSlots(int32_t* positions) const
    {
        for (int32_t i = 0, seen = 0; seen < m_count; ++i)
            if (m_slots[i].hash != 0) positions[seen++] = i;
    }

    // Whether the map holds exactly the model's entries in the model's
    // slots (positions the model's OccupiedSlots answer) and accept(value)
    // holds for each of their values: the same slot count, the same count
    // and each of the model's keys where the model has it, so every other
    // slot is empty, as CopyLayoutAt leaves it. A slot's key and hash are
    // compared as bytes (padding that differs only answers false).
    template <typename F>
    bool SameLayoutAt(const CRobinHoodMap& model, const int32_t* positions, F&& accept) const
    {
        if (m_capacity != model.m_capacity || m_count != model.m_count) return false;
        for (int32_t j = 0; j < m_count; ++j) {
            const SSlot& slot = m_slots[positions[j]];
            if (memcmp(&slot, &model.m_slots[positions[j]], offsetof(SSlot, value)) != 0 || !accept(slot.value))
                return false;
        }
        return true;
    }

    // The value and the key of a taken slot, by its index (an
    // OccupiedSlots position).
    Value& ValueAt(int32_t position) { return m_slots[position].value; }
    const Key& KeyAt(int32_t position) const { return m_slots[position].key; }

    // CopyLayout with the model's OccupiedSlots answer.
    template <typename F>
    bool CopyLayoutAt(const CRobinHoodMap& model, const int32_t* positions, F&& setValue)
    {
        if (m_slots == nullptr || m_count != 0 || model.m_capacity != m_capacity) return false;
        memcpy(static_cast<void*>(m_slots), model.m_slots, SlotBytes(m_capacity));
        const int32_t count = model.m_count;
        m_count = count;
        SSlot* slots = m_slots;
        for (int32_t j = 0; j < count; ++j) setValue(j, slots[positions[j]].value);
        return true;
    }

    // The hash a key is stored under, for a look-up followed by an insert
    // of the same key: FindHashed and InsertHashed take it in place of
    // hashing the key again and act as Find and Insert do.
    static int32_t HashOf(const Key& key) { return SlotHash(key); }
    Value* FindHashed(const Key& key, int32_t hash)
    {
        const int32_t i = IndexOfHashed(key, hash);
        return i >= 0 ? &m_slots[i].value : nullptr;
    }
    bool InsertHashed(const Key& key, int32_t hash, const Value& value)
    {
        if (m_count > m_growThreshold && !Grow()) return Replace(key, value);
        Place(SSlot{key, hash, value});
        return true;
    }

private:
    static int32_t RoundCapacity(int32_t requested)
    {
        int32_t capacity = kMinCapacity;
        while (capacity < requested && capacity < kMaxCapacity) capacity *= 2;
        return capacity;
    }
    static int32_t Threshold(int32_t capacity) { return int32_t(float(capacity) * 0.6f); }
    static uint64_t SlotBytes(int32_t capacity) { return uint64_t(capacity) * sizeof(SSlot); }

    // A key whose hash is 0 would look like an empty slot; it is stored
    // under 1 instead, and the key comparison keeps it apart from the keys
    // that truly hash to 1.
    static int32_t SlotHash(const Key& key)
    {
        const int32_t h = KeyTraits::Hash(key);
        return h | int32_t(h == 0);
    }

    int32_t Distance(int32_t hash, int32_t slot) const { return (m_capacity + slot - (hash & m_mask)) & m_mask; }

    // Installs a zero-filled array of `capacity` slots and empties the map.
    // On failure the map keeps no array (capacity 0) when it had none, and
    // is left untouched otherwise.
    bool Allocate(int32_t capacity);
    void Place(SSlot carried);
    bool Replace(const Key& key, const Value& value);
    int32_t IndexOf(const Key& key) const;
    int32_t IndexOfHashed(const Key& key, int32_t hash) const;

    SSlot* m_slots = nullptr;
    int32_t m_capacity = 0;
    int32_t m_mask = 0;
    int32_t m_count = 0;
    // -1 while there is no array, so the first Insert allocates one.
    int32_t m_growThreshold = -1;
};

template <typename Key, typename Value, typename KeyTraits>
bool CRobinHoodMap<Key, Value, KeyTraits>::Allocate(int32_t capacity)
{
    void* slots = MemoryManager_Alloc(SlotBytes(capacity), __FILE__, __LINE__, true);
    if (slots == nullptr) return false;
    m_slots = static_cast<SSlot*>(slots);
    m_capacity = capacity;
    m_mask = capacity - 1;
    m_count = 0;
    m_growThreshold = Threshold(capacity);
    return true;
}

// The carried entry walks from its home slot; whenever it is farther from
// home than the occupant it takes the slot and carries the occupant on
// (equal distances never swap). An equal key can only sit at the carried
// entry's own distance.
template <typename Key, typename Value, typename KeyTraits>
void CRobinHoodMap<Key, Value, KeyTraits>::Place(SSlot carried)
{
    ++m_count;
    int32_t i = carried.hash & m_mask;
    for (int32_t d = 0; m_slots[i].hash != 0; i = (i + 1) & m_mask, ++d) {
        SSlot& occupant = m_slots[i];
        const int32_t e = Distance(occupant.hash, i);
        if (e < d) {
            const SSlot poorer = occupant;
            occupant = carried;
            carried = poorer;
            d = e;
        } else if (e == d && occupant.hash == carried.hash && KeyTraits::Equals(occupant.key, carried.key)) {
            occupant.key = carried.key;
            occupant.value = carried.value;
            --m_count;
            return;
        }
    }
    m_slots[i] = carried;
}

template <typename Key, typename Value, typename KeyTraits>
bool CRobinHoodMap<Key, Value, KeyTraits>::Replace(const Key& key, const Value& value)
{
    const int32_t i = IndexOf(key);
    if (i < 0) return false;
    m_slots[i].key = key;
    m_slots[i].value = value;
    return true;
}

// An empty map answers before the key is hashed.
template <typename Key, typename Value, typename KeyTraits>
int32_t CRobinHoodMap<Key, Value, KeyTraits>::IndexOf(const Key& key) const
{
    if (m_count == 0) return -1;
    return IndexOfHashed(key, SlotHash(key));
}

// IndexOf with the key's SlotHash already known. An entry is never farther
// from home than a richer one, so meeting an occupant closer to its home
// than the probe count proves the key absent.
template <typename Key, typename Value, typename KeyTraits>
int32_t CRobinHoodMap<Key, Value, KeyTraits>::IndexOfHashed(const Key& key, int32_t hash) const
{
    if (m_count == 0) return -1;
    for (int32_t i = hash & m_mask, probes = 0;; i = (i + 1) & m_mask, ++probes) {
        const SSlot& slot = m_slots[i];
        if (slot.hash == 0) return -1;
        if (slot.hash == hash && KeyTraits::Equals(slot.key, key)) return i;
        if (Distance(slot.hash, i) < probes) return -1;
    }
}

template <typename Key, typename Value, typename KeyTraits>
bool CRobinHoodMap<Key, Value, KeyTraits>::Remove(const Key& key)
{
    int32_t i = IndexOf(key);
    if (i < 0) return false;
    for (int32_t j = (i + 1) & m_mask; m_slots[j].hash != 0 && Distance(m_slots[j].hash, j) != 0;
         j = (j + 1) & m_mask) {
        m_slots[i] = m_slots[j];
        i = j;
    }
    m_slots[i] = SSlot{};
    --m_count;
    return true;
}

template <typename Key, typename Value, typename KeyTraits>
bool CRobinHoodMap<Key, Value, KeyTraits>::Grow()
{
    if (m_capacity >= kMaxCapacity) return false;
    SSlot* old = m_slots;
    const int32_t oldCapacity = m_capacity;
    if (!Allocate(old != nullptr ? oldCapacity * 2 : kMinCapacity)) return false;
    for (int32_t i = 0; i < oldCapacity; ++i)
        if (old[i].hash != 0) Place(old[i]);
    MemoryManager_Free(old);
#if ENGINE_VALIDATE
    if (!Validate()) Hash_ReportInvalid("CRobinHoodMap");
#endif
    return true;
}

template <typename Key, typename Value, typename KeyTraits>
bool CRobinHoodMap<Key, Value, KeyTraits>::Validate() const
{
    if (m_slots == nullptr) return m_capacity == 0 && m_count == 0 && m_growThreshold == -1;
    if (m_capacity < kMinCapacity || m_capacity > kMaxCapacity || (m_capacity & (m_capacity - 1)) != 0) return false;
    if (m_mask != m_capacity - 1 || m_growThreshold != Threshold(m_capacity)) return false;
    if (m_count < 0 || m_count > m_growThreshold + 1) return false;
    int32_t occupied = 0;
    for (int32_t i = 0; i < m_capacity; ++i) {
        const SSlot& slot = m_slots[i];
        if (slot.hash == 0) continue;
        ++occupied;
        if (slot.hash != SlotHash(slot.key)) return false;
        const int32_t distance = Distance(slot.hash, i);
        for (int32_t k = slot.hash & m_mask; k != i; k = (k + 1) & m_mask)
            if (m_slots[k].hash == 0) return false;
        const int32_t next = (i + 1) & m_mask;
        if (m_slots[next].hash != 0 && Distance(m_slots[next].hash, next) > distance + 1) return false;
        if (IndexOf(slot.key) != i) return false;
    }
    return occupied == m_count;
}

// ------------------------------------------------------------ chained hash ---

// Values are owned elsewhere except in DeleteAll (and so in the
// destructor), which deletes them. Nodes are 32-byte memory-manager cells.
//
// An entry inserted with InsertHandled may be taken out again through the
// handle it answers, without a walk of its chain. A handle is given only
// when its key is above every key entered since the map was last empty, so
// its node is and stays the first under its key. It is good until its
// node leaves the map: DeleteHandled takes it out, and every other removal
// of a handed-out node moves the map to a new epoch, which voids all
// handles then held (they fall back to the walking removals).
//
// Invariants (checked by Validate): each node sits in the chain of bucket
// key & mask; prev and next links agree with each other and with the
// bucket's first and last; count is the number of nodes.
template <typename T>
class CChainedHash {
public:
    struct SNode {
        SNode* prev;
        SNode* next;
        int32_t key;
        uint32_t handed;  // 1 when a handle to the node was given out
        T* value;
    };
    struct SHandle {
        SNode* node = nullptr;
        uint32_t epoch = 0;
    };
    struct SBucket {
        SNode* first;
        SNode* last;
    };

    static constexpr int32_t kMaxBuckets = 1 << 24;

    // The bucket count is rounded up to a power of two. When no bucket
    // array can be had the map still works on one bucket of its own.
    explicit CChainedHash(int32_t bucketCount);
    ~CChainedHash();
    CChainedHash(const CChainedHash&) = delete;
    CChainedHash& operator=(const CChainedHash&) = delete;

    // Appends a node at the tail of the key's chain. Keys are not checked
    // for duplicates; a lookup answers the first in chain order. False,
    // with the map unchanged, when no node can be had.
    bool Insert(int32_t key, T* value) { return Append(key, value, false) != nullptr; }

    // Insert, also answering in `handle` the entry's handle, or an empty
    // handle when the key is not above every key entered since the map was
    // last empty (or no node could be had).
    bool InsertHandled(int32_t key, T* value, SHandle* handle);

    // Unlinks and frees the handle's node when the handle is still good
    // and the node's key is `key`; the handle is emptied either way. An
    // entry so taken is the first under its key, so this does what
    // DeleteFirstIfValue(key, value) does. False, with the map unchanged,
    // when the handle cannot be used.
    bool DeleteHandled(SHandle* handle, int32_t key);

    // The value of the first node with the key, or null.
    T* Find(int32_t key) const
    {
        for (const SNode* node = m_buckets[key & m_mask].first; node != nullptr; node = node->next)
            if (node->key == key) return node->value;
        return nullptr;
    }

    // Unlinks and frees the first node with the key; its value is left
    // alone. False when there is none.
    bool Delete(int32_t key);

    // Find and Delete in one walk of the chain: unlinks and frees the first
    // node with the key only when it holds `value`. Answers that node's
    // value, null when no node has the key.
    T* DeleteFirstIfValue(int32_t key, const T* value);

    // Empties the map from the last bucket to the first, deleting every
    // non-null value. Each chain is detached before its values are deleted,
    // so a destructor that deletes its own entry finds nothing to do.
    void DeleteAll();

    // Calls fn(key, value) for every node, bucket by bucket and in chain
    // order. fn may delete the entry it was given, and no other.
    template <typename F>
    void ForEach(F&& fn)
    {
        for (int32_t b = 0; b <= m_mask; ++b) {
            for (SNode* node = m_buckets[b].first; node != nullptr;) {
                SNode* next = node->next;
                fn(node->key, node->value);
                node = next;
            }
        }
    }

    int32_t Count() const { return m_count; }
    int32_t BucketCount() const { return m_mask + 1; }

    // Spreads the nodes over a new array of bucketCount buckets (rounded up
    // to a power of two), taking them bucket by bucket and in chain order,
    // so nodes that share a bucket keep their order; nodes and handles stay
    // good. False, changing nothing, when the count is not above the
    // present one or no array can be had.
    bool Grow(int32_t bucketCount);

    bool Validate() const;

private:
    SNode* Append(int32_t key, T* value, bool handed);
    void Unlink(SBucket& bucket, SNode* node);

    SBucket* m_buckets;
    int32_t m_mask;
    int32_t m_count = 0;
    int32_t m_maxKey = 0;  // the highest key entered since the map was last empty
    uint32_t m_epoch = 0;
    SBucket m_fallback = {nullptr, nullptr};
};

template <typename T>
CChainedHash<T>::CChainedHash(int32_t bucketCount)
{
    int32_t buckets = 1;
    while (buckets < bucketCount && buckets < kMaxBuckets) buckets *= 2;
    void* array = MemoryManager_Alloc(uint64_t(buckets) * sizeof(SBucket), __FILE__, __LINE__, true);
    m_buckets = array != nullptr ? static_cast<SBucket*>(array) : &m_fallback;
    m_mask = array != nullptr ? buckets - 1 : 0;
}

template <typename T>
CChainedHash<T>::~CChainedHash()
{
    DeleteAll();
    if (m_buckets != &m_fallback) MemoryManager_Free(m_buckets);
}

template <typename T>
typename CChainedHash<T>::SNode* CChainedHash<T>::Append(int32_t key, T* value, bool handed)
{
    SNode* node = static_cast<SNode*>(MemoryManager_Alloc(sizeof(SNode), __FILE__, __LINE__, false));
    if (node == nullptr) return nullptr;
    SBucket& bucket = m_buckets[key & m_mask];
    *node = SNode{bucket.last, nullptr, key, handed ? 1u : 0u, value};
    if (bucket.last != nullptr)
        bucket.last->next = node;
    else
        bucket.first = node;
    bucket.last = node;
    if (m_count == 0 || key > m_maxKey) m_maxKey = key;
    ++m_count;
    return node;
}

template <typename T>
bool CChainedHash<T>::InsertHandled(int32_t key, T* value, SHandle* handle)
{
    const bool first = m_count == 0 || key > m_maxKey;
    SNode* node = Append(key, value, first);
    *handle = first && node != nullptr ? SHandle{node, m_epoch} : SHandle{};
    return node != nullptr;
}

template <typename T>
bool CChainedHash<T>::DeleteHandled(SHandle* handle, int32_t key)
{
    SNode* node = handle->node;
    const bool good = node != nullptr && handle->epoch == m_epoch && node->key == key;
    *handle = SHandle{};
    if (!good) return false;
    node->handed = 0;
    Unlink(m_buckets[key & m_mask], node);
    return true;
}

template <typename T>
void CChainedHash<T>::Unlink(SBucket& bucket, SNode* node)
{
    (node->prev != nullptr ? node->prev->next : bucket.first) = node->next;
    (node->next != nullptr ? node->next->prev : bucket.last) = node->prev;
    if (node->handed != 0) ++m_epoch;
    MemoryManager_Free(node);
    --m_count;
}

template <typename T>
bool CChainedHash<T>::Delete(int32_t key)
{
    SBucket& bucket = m_buckets[key & m_mask];
    for (SNode* node = bucket.first; node != nullptr; node = node->next) {
        if (node->key != key) continue;
        Unlink(bucket, node);
        return true;
    }
    return false;
}

template <typename T>
T* CChainedHash<T>::DeleteFirstIfValue(int32_t key, const T* value)
{
    SBucket& bucket = m_buckets[key & m_mask];
    for (SNode* node = bucket.first; node != nullptr; node = node->next) {
        if (node->key != key) continue;
        T* first = node->value;
        if (first == value) Unlink(bucket, node);
        return first;
    }
    return nullptr;
}

template <typename T>
void CChainedHash<T>::DeleteAll()
{
    ++m_epoch;
    for (int32_t b = m_mask; b >= 0; --b) {
        SNode* node = m_buckets[b].first;
        m_buckets[b] = SBucket{nullptr, nullptr};
        while (node != nullptr) {
            SNode* next = node->next;
            delete node->value;
            MemoryManager_Free(node);
            --m_count;
            node = next;
        }
    }
}

template <typename T>
bool CChainedHash<T>::Grow(int32_t bucketCount)
{
    int32_t buckets = 1;
    while (buckets < bucketCount && buckets < kMaxBuckets) buckets *= 2;
    if (buckets <= m_mask + 1) return false;
    void* array = MemoryManager_Alloc(uint64_t(buckets) * sizeof(SBucket), __FILE__, __LINE__, true);
    if (array == nullptr) return false;
    SBucket* old = m_buckets;
    const int32_t oldMask = m_mask;
    m_buckets = static_cast<SBucket*>(array);
    m_mask = buckets - 1;
    for (int32_t b = 0; b <= oldMask; ++b) {
        for (SNode* node = old[b].first; node != nullptr;) {
            SNode* next = node->next;
            SBucket& bucket = m_buckets[node->key & m_mask];
            node->prev = bucket.last;
            node->next = nullptr;
            (bucket.last != nullptr ? bucket.last->next : bucket.first) = node;
            bucket.last = node;
            node = next;
        }
    }
    if (old != &m_fallback) MemoryManager_Free(old);
    m_fallback = SBucket{nullptr, nullptr};
    return true;
}

template <typename T>
bool CChainedHash<T>::Validate() const
{
    if (m_mask < 0 || (m_mask & (m_mask + 1)) != 0) return false;
    int32_t nodes = 0;
    for (int32_t b = 0; b <= m_mask; ++b) {
        const SNode* prev = nullptr;
        for (const SNode* node = m_buckets[b].first; node != nullptr; node = node->next) {
            if (node->prev != prev || (node->key & m_mask) != b || ++nodes > m_count) return false;
            prev = node;
        }
        if (m_buckets[b].last != prev) return false;
    }
    return nodes == m_count;
}
