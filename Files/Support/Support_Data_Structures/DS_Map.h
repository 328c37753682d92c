// The ds_map: values under keys of any kind, in a fixed number of buckets
// of insertion-ordered chains. The bucket count and the key hash decide the
// order that find_first and find_next walk, which game code observes, so
// both are part of the contract: bucket = hash AND (buckets - 1), the hash
// being the CRC-32 of the key's bytes (the text of a string, the 8 payload
// bytes of an array, pointer or object, the double of any other kind) with
// the register started at 0xFFFFFFFF and no final inversion; buckets in
// order, each chain first to last. Buckets never grow.
//
// The chains are kept as one list through every entry in that order, so a
// walk is a step from node to node. A small map is that list alone: its
// lookups read the few entries in turn. Past kDSMapSmallEntries a map
// gains the bucket array (where each chain ends) and an index of its own
// beside the list, so long chains cost nothing.
//
// Every map operation of the built-ins, the event code and the JSON
// conversion runs under "DsMutex" (DS_Mutex.h); Clear takes it itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Support/Support_Data_Structures/DS_Value.h"

struct CDS_MapEntry {
    ScriptValue key;
    ScriptValue value;
};

constexpr int32_t kDSMapDefaultBuckets = 256;
// Entries a map keeps without bucket array or index.
constexpr int32_t kDSMapSmallEntries = 16;

class CDS_Map {
public:
    // A bucket count below 1 gives the default. Nothing is allocated until
    // the first entry.
    explicit CDS_Map(int32_t buckets = kDSMapDefaultBuckets);
    // Clear, which frees everything the map holds.
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // CRC-32 of the key's bytes by kind (see above).
    static uint32_t HashKey(const ScriptValue* key);

    CDS_MapEntry* Find(const ScriptValue* key) const;
    // Find with a string key of the text.
    CDS_MapEntry* FindByName(const char* name) const;
    // The value under a string key of the text, or null.
    ScriptValue* FindValue(const char* name) const;
    // False, nothing changed, when an equal key exists.
    bool Add(const ScriptValue* key, const ScriptValue* value);
    // Key a string of name; value a string of text when given, else the
    // number.
    bool AddByName(const char* name, const char* text, double number);
    // Replaces key and value of an equal key in place (previous, when given,
    // receives the old value) or adds a new entry (previous receives the new
    // value).
    void Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* previous);
    // True when an equal key's value was replaced; false when added.
    bool Replace(const ScriptValue* key, const ScriptValue* value);
    // Removes the entry; a structure its value owns is not destroyed.
    void Delete(const ScriptValue* key);
    bool Exists(const ScriptValue* key) const { return Find(key) != nullptr; }
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }

    // Iteration order (buckets in order, chains first to last).
    CDS_MapEntry* FindFirst() const;
    CDS_MapEntry* FindLast() const;
    CDS_MapEntry* FindNext(const ScriptValue* key) const;
    CDS_MapEntry* FindPrevious(const ScriptValue* key) const;
    // The entry after one of this map's entries in iteration order, or
    // null; a step, where FindNext looks the key up first.
    CDS_MapEntry* NextEntry(const CDS_MapEntry* entry) const;
    // False once a key whose kind word is not exactly a string's has been
    // stored, until the map is emptied.
    bool OnlyStringKeys() const { return !otherKeys; }

    // Under "DsMutex": owned nested lists and maps destroyed (each once,
    // also when they own this map back), every entry released, count 0.
    void Clear();
    // Every entry freed without destroying what it owns; then a copy of each
    // of other's entries, in other's order, into this map's buckets, marks
    // dropped: a copy owns no nested structure.
    void Assign(const CDS_Map* other);

    // Record 402 (401 accepted, and the older "T:key:value" text form).
    char* WriteToString();
    // Clears first; false when the text is refused (the map stays empty).
    bool ReadFromString(const char* text);

    void GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const;

    // Checks the list, the buckets, counts and the index against each
    // other; stops the program in builds that check structures, answers
    // false otherwise.
    bool Validate() const;

    int32_t BucketCount() const { return mask + 1; }

    // Set while Clear runs (see CDS_List::clearing).
    bool clearing = false;

private:
    // A node of the list holding its entry; nodes never move, so an
    // entry's address stays valid until the entry is removed.
    struct SNode;
    // One slot of the lookup index: open addressing with linear probing
    // over a power-of-two array, keyed by the full 32-bit hash.
    struct SSlot;

    bool Small() const { return tails == nullptr; }
    uint32_t BucketOf(const SNode* node) const;
    SNode* FindNode(const ScriptValue* key, uint32_t hash) const;
    // A new node holding copies of key and value, linked after the last
    // node of its bucket's chain and entered in the index; null (nothing
    // changed) when no memory is left.
    SNode* Insert(const ScriptValue* key, const ScriptValue* value, uint32_t hash);
    // The last node whose bucket is at most `bucket`; null when none.
    SNode* ChainEndAtOrBefore(uint32_t bucket) const;
    // The node before one in walk order: its chain's previous node, or the
    // end of an earlier chain for a chain's first node.
    SNode* Previous(const SNode* node) const;
    void Unlink(SNode* node);
    // Bucket array and index made from the list; false (the map stays
    // small, and still correct) when there is no memory for them.
    bool MakeBuckets();
    bool ReserveIndex(int32_t entries);
    void IndexPut(SNode* node);
    void IndexRemove(const SNode* node);
    // Every node freed with its key and value released (nothing owned is
    // destroyed); the map small again, count 0.
    void FreeEntries();
    bool ValidateIndex() const;
    bool ValidateChains() const;

    // Nodes come from blocks of the map's own, handed out in order, so
    // that the nodes of a map lie together: a walk or a lookup touches few
    // cache lines. Removed nodes wait on a free list for the next insert;
    // the blocks go when the map empties. In the sanitizer build each node
    // is a block of its own, so a freed node read again is reported.
    struct SNodeBlock;
    SNode* AllocNode();
    void FreeNode(SNode* node);
    void FreeNodeBlocks();
    SNodeBlock* nodeBlocks = nullptr;
    SNode* freeNodes = nullptr;
    int32_t blockUsed = 0;

    // Every node in iteration order.
    SNode* head = nullptr;
    SNode* tail = nullptr;
    // Past kDSMapSmallEntries: the last node of each bucket's chain, read
    // only where the bucket's bit of `occupancy` (one bit a bucket, in the
    // same block after the array) is set. Null while the map is small.
    SNode** tails = nullptr;
    uint64_t* occupancy = nullptr;
    int32_t mask = 0;
    int32_t count = 0;
    SSlot* slots = nullptr;
    // Slot count - 1, or -1 while there is no index.
    int32_t slotMask = -1;
    // Set once a marked value is stored, until the map is emptied: only
    // then can Clear have nested structures to destroy.
    bool mayOwn = false;
    bool otherKeys = false;
};

// ------------------------------------------------------- event maps ---
// Maps that code outside the ds built-ins makes and fills: asynchronous
// event payloads, platform answers, native extensions (any thread).

// A new 256-bucket map from `count` triples (const char* key, double real,
// const char* text or null): the text when given, else the real; a
// repeated key keeps its first value. Built privately, then published in
// one hold of "DsMutex". Its index, or -1 when no memory is left.
int32_t DS_MapCreateFromPairs(int32_t count, ...);
// The map of an index (under "DsMutex"), or null; no message.
CDS_Map* DS_GetMap(int32_t index);
// Adds a string key with a number; false for a null key or an index naming
// no map, true otherwise (also when the key was there).
bool DS_MapTryAddReal(int32_t index, const char* key, double number);
// As ds_map_destroy: an index outside the table is reported
// ("Data structure with index does not exist."), an empty slot passed over.
// True when a map was destroyed.
bool DS_MapDestroy(int32_t index);

// Typed adds: the key a string of the text (or the number), the value as
// named; Add's answer. False for an index naming no live map.
bool DS_MapAddReal(int32_t index, const char* key, double value);
bool DS_MapAddInt64(int32_t index, const char* key, int64_t value);
bool DS_MapAddValue(int32_t index, const char* key, const ScriptValue* value);
bool DS_MapAddString(int32_t index, const char* key, const char* value);
bool DS_MapAddRealWithRealKey(int32_t index, double key, double value);
bool DS_MapAddStringWithRealKey(int32_t index, double key, const char* value);

// ------------------------------------------------------- event queues ---
// Platform services that feed ds_queues; each acts as the matching
// ds_queue built-in (messages included) and does nothing for a negative
// index.

int32_t DS_QueueCreate();
// `count` pairs (double real, const char* text or null), each enqueued.
void DS_QueueEnqueueValues(int32_t index, int32_t count, ...);
// out becomes the dequeued value, undefined when the queue is empty.
void DS_QueueDequeue(int32_t index, ScriptValue* out);
// 0 for a negative index and, after the message, for one naming no queue.
int32_t DS_QueueSize(int32_t index);
