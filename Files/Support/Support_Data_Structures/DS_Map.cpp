#include "Support/Support_Data_Structures/DS_Map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <unordered_map>

#include "Platform/CRC32.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Stream.h"

// The 8 payload bytes and doubles are hashed as stored in memory, which
// the format defines as little-endian.
static_assert(std::endian::native == std::endian::little, "key hashes read payloads as little-endian bytes");

// next: the following node in walk order; prev: the previous node of the
// same chain, null for a chain's first node, the node itself for a node on
// the free list.
struct CDS_Map::SNode {
    SNode* prev;
    SNode* next;
    uint32_t hash;
    CDS_MapEntry entry;
};

// node null: empty. Invariants (Validate): no empty slot lies between a
// node's home slot (hash AND slotMask) and its slot; at least one slot is
// empty; nodes of one hash appear along the probe in their list order, so
// the first equal key the index meets is the one a walk meets.
struct CDS_Map::SSlot {
    uint32_t hash;
    SNode* node;
};

// A block of nodes: its header, then `capacity` nodes. Blocks double from
// kFirstNodeBlock up to kLargestNodeBlock nodes.
struct CDS_Map::SNodeBlock {
    SNodeBlock* next;
    int32_t capacity;
    SNode* Nodes() { return reinterpret_cast<SNode*>(this + 1); }
};

namespace {

constexpr uint32_t kCrcStart = 0xFFFFFFFFu;
// The sanitizer build gives every node a block of its own, as the memory
// manager gives every engine block one there: a node used after its free
// is then reported instead of landing on a neighbour in a shared block.
#if defined(ENGINE_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr bool kNodeOwnBlocks = true;
#else
constexpr bool kNodeOwnBlocks = false;
#endif
// The first block of 4 nodes fits the memory manager's 256-byte cells.
constexpr int32_t kFirstNodeBlock = 4;
constexpr int32_t kLargestNodeBlock = 4096;
// The index is kept at most half full, so probes stay short.
constexpr int32_t kIndexMinSlots = 16;
constexpr int32_t kIndexMaxSlots = 1 << 30;

uint32_t HashBytes(const void* bytes, int64_t n) { return CRC32_Update(bytes, n, kCrcStart); }

uint32_t HashReal(double real) { return HashBytes(&real, sizeof real); }

// The double a key of a kind without a hash of its own is hashed as; kinds
// that have no conversion to a real count as 0.
double KeyReal(const ScriptValue* key)
{
    switch (key->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return key->real;
    case KIND_INT32:
        return double(key->i32);
    case KIND_INT64:
        return double(key->i64);
    default:
        return 0.0;
    }
}

// The table index a marked value names, as the value's conversion to an
// int32 gives it. Values with no such conversion, or a non-finite number,
// name nothing.
bool NestedIndex(const ScriptValue* value, int32_t* index)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (!std::isfinite(value->real)) return false;
        *index = Real_TruncateToInt32(value->real);
        return true;
    case KIND_STRING:
    case KIND_PTR:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_UNDEFINED: {
        // The conversion dispatches on the whole kind word, so it is given
        // a held copy without the mark.
        ScriptValue plain;
        ScriptValue_Hold(&plain, value);
        plain.kind &= kValueKindMask;
        *index = ScriptValue_ToInt32(&plain);
        return true;
    }
    default:
        return false;
    }
}

// Destroys the list or map that a marked value names; the map mark wins.
// Indices outside the table, empty slots and structures being cleared are
// passed over by the destroy functions.
void DestroyOwned(const ScriptValue* value)
{
    if (value->kind < DS_MARK_FIRST) return;
    int32_t index = 0;
    if (!NestedIndex(value, &index)) return;
    if ((value->kind & DS_MARK_MAP) != 0)
        DS_DestroyMap(index);
    else
        DS_DestroyList(index);
}

// Key equality once the hashes agree. Keys copied from one string value
// share its record, which needs no look at the text.
bool KeysEqual(const ScriptValue* stored, const ScriptValue* key)
{
    if (stored->Kind() == KIND_STRING && key->Kind() == KIND_STRING && stored->str == key->str && stored->str != nullptr)
        return true;
    return DS_CompareValues(stored, key, DSPrecision) == 0;
}

bool IsMarked(const ScriptValue* value) { return value->kind >= DS_MARK_FIRST; }

// Copies into a slot; a slot copied onto itself stays as it is.
void CopyIn(ScriptValue* slot, const ScriptValue* value)
{
    if (slot != value) DS_CopyIntoSlot(slot, value);
}

void ReportNoMemory() { ErrorConsole->Output("ds_map: no memory for another entry\n"); }

}  // namespace

// ============================================================ the class ===

namespace {

// The bucket array of a map past kDSMapSmallEntries: one node pointer a
// bucket, then one bit a bucket telling whether its chain holds a node, so
// the chain before an empty bucket is found a word at a time. Pointers of
// empty buckets are never read, so only the bits are cleared.
uint64_t OccupancyWords(int32_t buckets) { return (uint64_t(buckets) + 63) / 64; }

bool Occupied(const uint64_t* occupancy, uint32_t bucket)
{
    return ((occupancy[bucket >> 6] >> (bucket & 63)) & 1) != 0;
}

}  // namespace

CDS_Map::CDS_Map(int32_t bucketCount) : mask((bucketCount < 1 ? kDSMapDefaultBuckets : bucketCount) - 1) {}

CDS_Map::~CDS_Map() { Clear(); }

void* CDS_Map::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }
void CDS_Map::operator delete(void* block) noexcept { MemoryManager_Free(block); }

uint32_t CDS_Map::HashKey(const ScriptValue* key)
{
    switch (key->Kind()) {
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_VEC3:
    case KIND_OBJECT:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
        return HashBytes(&key->i64, sizeof key->i64);
    case KIND_STRING:
        // The record keeps the text's length.
        return key->str != nullptr && key->str->text != nullptr ? HashBytes(key->str->text, key->str->length)
                                                                : kCrcStart;
    case KIND_UNDEFINED:
    case KIND_UNSET:
        return 0;
    default:
        return HashReal(KeyReal(key));
    }
}

uint32_t CDS_Map::BucketOf(const SNode* node) const { return node->hash & uint32_t(mask); }

// ---------------------------------------------------------------- index ---

// A small map reads its nodes in order, so it meets the first equal key in
// iteration order, as the index does.
CDS_Map::SNode* CDS_Map::FindNode(const ScriptValue* key, uint32_t hash) const
{
    if (Small()) {
        for (SNode* node = head; node != nullptr; node = node->next)
            if (node->hash == hash && KeysEqual(&node->entry.key, key)) return node;
        return nullptr;
    }
    for (uint32_t i = hash & uint32_t(slotMask);; i = (i + 1) & uint32_t(slotMask)) {
        SNode* node = slots[i].node;
        if (node == nullptr) return nullptr;
        if (slots[i].hash == hash && KeysEqual(&node->entry.key, key)) return node;
    }
}

void CDS_Map::IndexPut(SNode* node)
{
    uint32_t i = node->hash & uint32_t(slotMask);
    while (slots[i].node != nullptr) i = (i + 1) & uint32_t(slotMask);
    slots[i] = SSlot{node->hash, node};
}

// Backward-shift removal: each later slot of the run moves into the hole
// unless its home lies between the hole and itself. Nodes of one hash
// share a home, so they keep their order.
void CDS_Map::IndexRemove(const SNode* node)
{
    const uint32_t m = uint32_t(slotMask);
    uint32_t hole = node->hash & m;
    while (slots[hole].node != node) hole = (hole + 1) & m;
    for (uint32_t j = (hole + 1) & m; slots[j].node != nullptr; j = (j + 1) & m) {
        const uint32_t home = slots[j].hash & m;
        if (((j - home) & m) >= ((j - hole) & m)) {
            slots[hole] = slots[j];
            hole = j;
        }
    }
    slots[hole] = SSlot{0, nullptr};
}

// Room in the index for `entries` nodes at most half full. The old slots
// are moved run by run, each run from its start (just after an empty
// slot), so nodes of one hash reach the new slots in the order they had.
bool CDS_Map::ReserveIndex(int32_t entries)
{
    const int32_t have = slotMask + 1;
    if (int64_t(entries) * 2 <= have) return true;
    int64_t grown = have > 0 ? int64_t(have) * 2 : kIndexMinSlots;
    while (int64_t(entries) * 2 > grown) grown *= 2;
    if (grown > kIndexMaxSlots) return entries < have;
    SSlot* made = static_cast<SSlot*>(MemoryManager_Alloc(uint64_t(grown) * sizeof(SSlot), __FILE__, __LINE__, true));
    // Without more room the index can still take entries while one slot
    // stays empty.
    if (made == nullptr) return entries < have;
    SSlot* old = slots;
    const uint32_t oldMask = uint32_t(slotMask);
    slots = made;
    slotMask = int32_t(grown - 1);
    // A first index is filled by the caller.
    if (old == nullptr) return true;
    uint32_t start = 0;
    while (old[start].node != nullptr) ++start;
    for (uint32_t k = 1; k <= oldMask + 1; ++k) {
        const SSlot& slot = old[(start + k) & oldMask];
        if (slot.node != nullptr) IndexPut(slot.node);
    }
    MemoryManager_Free(old);
#if ENGINE_VALIDATE
    if (!ValidateIndex()) Hash_ReportInvalid("CDS_Map");
#endif
    return true;
}

// The list is in iteration order, so entering its nodes one after another
// gives each bucket its last node and keeps nodes of one hash in list order
// along the index's probes.
bool CDS_Map::MakeBuckets()
{
    const uint64_t words = OccupancyWords(mask + 1);
    const uint64_t bytes = uint64_t(mask + 1) * sizeof(SNode*) + words * sizeof(uint64_t);
    SNode** made = static_cast<SNode**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    if (made == nullptr) return false;
    if (!ReserveIndex(count + 1)) {
        MemoryManager_Free(made);
        return false;
    }
    tails = made;
    occupancy = reinterpret_cast<uint64_t*>(made + mask + 1);
    memset(occupancy, 0, words * sizeof(uint64_t));
    for (SNode* node = head; node != nullptr; node = node->next) {
        const uint32_t b = BucketOf(node);
        tails[b] = node;
        occupancy[b >> 6] |= uint64_t(1) << (b & 63);
        IndexPut(node);
    }
    return true;
}

// ------------------------------------------------------- chains, nodes ---

CDS_Map::SNode* CDS_Map::AllocNode()
{
    if constexpr (kNodeOwnBlocks)
        return static_cast<SNode*>(MemoryManager_Alloc(sizeof(SNode), __FILE__, __LINE__, false));
    if (freeNodes != nullptr) {
        SNode* node = freeNodes;
        freeNodes = node->next;
        return node;
    }
    if (nodeBlocks == nullptr || blockUsed == nodeBlocks->capacity) {
        const int32_t capacity =
            nodeBlocks == nullptr ? kFirstNodeBlock : std::min(nodeBlocks->capacity * 2, kLargestNodeBlock);
        void* made = MemoryManager_Alloc(sizeof(SNodeBlock) + uint64_t(capacity) * sizeof(SNode), __FILE__, __LINE__,
                                         false);
        if (made == nullptr) return nullptr;
        nodeBlocks = new (made) SNodeBlock{nodeBlocks, capacity};
        blockUsed = 0;
    }
    return nodeBlocks->Nodes() + blockUsed++;
}

// The last node out takes the blocks with it, so a map emptied by deletes
// gives its memory back.
void CDS_Map::FreeNode(SNode* node)
{
    node->~SNode();
    if constexpr (kNodeOwnBlocks) {
        MemoryManager_Free(node);
        return;
    }
    if (count == 0) {
        FreeNodeBlocks();
        return;
    }
    // A node on the free list is its own previous node, which no node in
    // the list is: the walk of the blocks in FreeEntries passes it over.
    node->prev = node;
    node->next = freeNodes;
    freeNodes = node;
}

void CDS_Map::FreeNodeBlocks()
{
    while (nodeBlocks != nullptr) {
        SNodeBlock* block = nodeBlocks;
        nodeBlocks = block->next;
        MemoryManager_Free(block);
    }
    freeNodes = nullptr;
    blockUsed = 0;
}

CDS_Map::SNode* CDS_Map::ChainEndAtOrBefore(uint32_t bucket) const
{
    if (Small()) {
        SNode* last = nullptr;
        for (SNode* node = head; node != nullptr && BucketOf(node) <= bucket; node = node->next) last = node;
        return last;
    }
    int64_t word = bucket >> 6;
    const int32_t shift = 63 - int32_t(bucket & 63);
    uint64_t bits = (occupancy[word] << shift) >> shift;
    while (bits == 0) {
        if (--word < 0) return nullptr;
        bits = occupancy[word];
    }
    return tails[word * 64 + 63 - std::countl_zero(bits)];
}

// A small map that fills up gains its buckets; when they cannot be had it
// stays small and tries again each time its size doubles.
CDS_Map::SNode* CDS_Map::Insert(const ScriptValue* key, const ScriptValue* value, uint32_t hash)
{
    const bool grow = Small() && count >= kDSMapSmallEntries && (count & (count - 1)) == 0;
    if (grow && !MakeBuckets())
        ErrorConsole->Output("ds_map: no memory for the buckets of a map of %d entries\n", count);
    if (!Small() && !ReserveIndex(count + 1)) {
        ReportNoMemory();
        return nullptr;
    }
    void* block = AllocNode();
    if (block == nullptr) {
        ReportNoMemory();
        return nullptr;
    }
    SNode* node = new (block) SNode{};
    node->hash = hash;
    DS_CopyIntoSlot(&node->entry.key, key);
    DS_CopyIntoSlot(&node->entry.value, value);
    const uint32_t b = BucketOf(node);
    // A node goes to the end of its chain: what follows it heads a later
    // chain, whose node is left untouched (one cache line less an insert).
    SNode* before = ChainEndAtOrBefore(b);
    node->prev = before != nullptr && BucketOf(before) == b ? before : nullptr;
    node->next = before != nullptr ? before->next : head;
    if (node->next == nullptr) tail = node;
    (before != nullptr ? before->next : head) = node;
    if (!Small()) {
        tails[b] = node;
        occupancy[b >> 6] |= uint64_t(1) << (b & 63);
        IndexPut(node);
    }
    ++count;
    mayOwn = mayOwn || IsMarked(value);
    otherKeys = otherKeys || key->kind != KIND_STRING;
    return node;
}

CDS_Map::SNode* CDS_Map::Previous(const SNode* node) const
{
    if (node->prev != nullptr) return node->prev;
    const uint32_t b = BucketOf(node);
    return b > 0 ? ChainEndAtOrBefore(b - 1) : nullptr;
}

void CDS_Map::Unlink(SNode* node)
{
    SNode* before = Previous(node);
    if (!Small()) {
        const uint32_t b = BucketOf(node);
        if (tails[b] == node) {
            if (node->prev != nullptr)
                tails[b] = node->prev;
            else
                occupancy[b >> 6] &= ~(uint64_t(1) << (b & 63));
        }
        IndexRemove(node);
    }
    (before != nullptr ? before->next : head) = node->next;
    if (node->next != nullptr && node->next->prev == node) node->next->prev = node->prev;
    if (tail == node) tail = before;
    --count;
}

// Releases in the order the nodes lie in their blocks rather than in walk
// order. Walk order goes bucket by bucket, so in a large map each step
// lands on a node far from the last one and must wait for it before it
// knows the next; a block is read straight through, and the keys' texts,
// usually made in the order their entries were added, are reached in that
// order too. Which entry is released first is not observable: nothing
// owned is destroyed here.
void CDS_Map::FreeEntries()
{
    if constexpr (kNodeOwnBlocks) {
        for (SNode* node = head; node != nullptr;) {
            SNode* next = node->next;
            DS_ReleaseSlot(&node->entry.key);
            DS_ReleaseSlot(&node->entry.value);
            FreeNode(node);
            node = next;
        }
    } else {
        // The newest block is filled up to blockUsed, every older one whole.
        int32_t used = blockUsed;
        for (SNodeBlock* block = nodeBlocks; block != nullptr; block = block->next) {
            SNode* nodes = block->Nodes();
            for (int32_t i = 0; i < used; ++i) {
                if (nodes[i].prev == &nodes[i]) continue;
                DS_ReleaseSlot(&nodes[i].entry.key);
                DS_ReleaseSlot(&nodes[i].entry.value);
            }
            if (block->next != nullptr) used = block->next->capacity;
        }
    }
    FreeNodeBlocks();
    head = tail = nullptr;
    MemoryManager_Free(tails);
    tails = nullptr;
    occupancy = nullptr;
    MemoryManager_Free(slots);
    slots = nullptr;
    slotMask = -1;
    count = 0;
    mayOwn = false;
    otherKeys = false;
}

// ------------------------------------------------------------ operations ---

CDS_MapEntry* CDS_Map::Find(const ScriptValue* key) const
{
    SNode* node = FindNode(key, HashKey(key));
    return node != nullptr ? &node->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindByName(const char* name) const
{
    ScriptValue key;
    ScriptValue_CreateString(&key, name);
    return Find(&key);
}

ScriptValue* CDS_Map::FindValue(const char* name) const
{
    CDS_MapEntry* entry = FindByName(name);
    return entry != nullptr ? &entry->value : nullptr;
}

bool CDS_Map::Add(const ScriptValue* key, const ScriptValue* value)
{
    const uint32_t hash = HashKey(key);
    if (FindNode(key, hash) != nullptr) return false;
    return Insert(key, value, hash) != nullptr;
}

bool CDS_Map::AddByName(const char* name, const char* text, double number)
{
    ScriptValue key;
    ScriptValue_CreateString(&key, name);
    ScriptValue value = ScriptValue::FromReal(number);
    if (text != nullptr) ScriptValue_SetString(&value, text);
    return Add(&key, &value);
}

void CDS_Map::Set(const ScriptValue* key, const ScriptValue* value, ScriptValue* previous)
{
    const uint32_t hash = HashKey(key);
    SNode* node = FindNode(key, hash);
    if (node == nullptr) {
        if (previous != nullptr) DS_CopyOut(previous, value);
        Insert(key, value, hash);
        return;
    }
    if (previous != nullptr) DS_CopyOut(previous, &node->entry.value);
    // An equal key has the same hash, so the node keeps its place.
    CopyIn(&node->entry.key, key);
    CopyIn(&node->entry.value, value);
    mayOwn = mayOwn || IsMarked(value);
    otherKeys = otherKeys || key->kind != KIND_STRING;
}

bool CDS_Map::Replace(const ScriptValue* key, const ScriptValue* value)
{
    const uint32_t hash = HashKey(key);
    SNode* node = FindNode(key, hash);
    if (node == nullptr) {
        Insert(key, value, hash);
        return false;
    }
    CopyIn(&node->entry.value, value);
    mayOwn = mayOwn || IsMarked(value);
    return true;
}

void CDS_Map::Delete(const ScriptValue* key)
{
    SNode* node = FindNode(key, HashKey(key));
    if (node == nullptr) return;
    Unlink(node);
    DS_ReleaseSlot(&node->entry.key);
    DS_ReleaseSlot(&node->entry.value);
    FreeNode(node);
}

CDS_MapEntry* CDS_Map::FindFirst() const { return head != nullptr ? &head->entry : nullptr; }

CDS_MapEntry* CDS_Map::FindLast() const { return tail != nullptr ? &tail->entry : nullptr; }

// The lookup finds the key's first equal entry in iteration order, the one
// a walk from the start would pass; the neighbour is then one step away.
CDS_MapEntry* CDS_Map::FindNext(const ScriptValue* key) const
{
    const SNode* node = FindNode(key, HashKey(key));
    return node != nullptr && node->next != nullptr ? &node->next->entry : nullptr;
}

CDS_MapEntry* CDS_Map::FindPrevious(const ScriptValue* key) const
{
    const SNode* node = FindNode(key, HashKey(key));
    SNode* before = node != nullptr ? Previous(node) : nullptr;
    return before != nullptr ? &before->entry : nullptr;
}

CDS_MapEntry* CDS_Map::NextEntry(const CDS_MapEntry* entry) const
{
    const SNode* node = reinterpret_cast<const SNode*>(reinterpret_cast<const char*>(entry) - offsetof(SNode, entry));
    return node->next != nullptr ? &node->next->entry : nullptr;
}

// A nested structure may own this map back: the flag makes the destroy
// functions pass over it, and every structure empties its slot before it
// is destroyed, so each goes once.
void CDS_Map::Clear()
{
    SDsLock lock;
    const bool wasClearing = clearing;
    clearing = true;
    if (mayOwn)
        for (SNode* node = head; node != nullptr; node = node->next) DestroyOwned(&node->entry.value);
    FreeEntries();
    clearing = wasClearing;
}

void CDS_Map::Assign(const CDS_Map* other)
{
    if (other == this) return;
    FreeEntries();
    if (other == nullptr) return;
    for (const SNode* from = other->head; from != nullptr; from = from->next) {
        SNode* node = Insert(&from->entry.key, &from->entry.value, from->hash);
        if (node == nullptr) return;
        node->entry.key.kind &= kValueKindMask;
        node->entry.value.kind &= kValueKindMask;
    }
    mayOwn = false;
}

void CDS_Map::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    for (const SNode* node = head; node != nullptr; node = node->next) {
        mark(&node->entry.key, bitmap, bitCount);
        mark(&node->entry.value, bitmap, bitCount);
    }
}

// ============================================================ text form ===

namespace {

constexpr int32_t kMapHeader = 402;

int32_t HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A field of the older form: [start, start + length) of the text.
struct SOlderField {
    const char* start;
    size_t length;
};

// Decodes whole hexadecimal pairs into bytes; false for an odd count or a
// character that is not a digit. bytes may be null to check only.
bool DecodePairs(const SOlderField& field, uint8_t* bytes)
{
    if (field.length % 2 != 0) return false;
    for (size_t i = 0; i < field.length; i += 2) {
        const int32_t high = HexDigit(field.start[i]);
        const int32_t low = HexDigit(field.start[i + 1]);
        if (high < 0 || low < 0) return false;
        if (bytes != nullptr) bytes[i / 2] = uint8_t(high * 16 + low);
    }
    return true;
}

// A number field holds up to 8 bytes of a double, most significant first;
// the bytes not given are 0.
bool DecodeOlderValue(const SOlderField& field, bool isString, ScriptValue* out)
{
    if (!isString) {
        uint8_t bytes[8] = {};
        if (field.length > 2 * sizeof bytes || !DecodePairs(field, bytes)) return false;
        uint64_t bits = 0;
        for (uint8_t byte : bytes) bits = (bits << 8) | byte;
        if (out != nullptr) *out = ScriptValue::FromReal(std::bit_cast<double>(bits));
        return true;
    }
    if (out == nullptr) return DecodePairs(field, nullptr);
    char* text = static_cast<char*>(MemoryManager_Alloc(field.length / 2 + 1, __FILE__, __LINE__, true));
    if (text == nullptr) return false;
    const bool decoded = DecodePairs(field, reinterpret_cast<uint8_t*>(text));
    if (decoded) ScriptValue_SetString(out, text);
    MemoryManager_Free(text);
    return decoded;
}

// A field runs from `at` to the next ',' or ':' or the end.
SOlderField OlderField(const char* text, size_t length, size_t at)
{
    size_t end = at < length ? at : length;
    const size_t start = end;
    while (end < length && text[end] != ',' && text[end] != ':') ++end;
    return SOlderField{text + start, end - start};
}

// The older text form: entries "T:key:value" joined by one character; T a
// digit whose bit 0 makes the key a string and bit 1 the value. Entries are
// linked as they come, without a check for equal keys. With a null map
// only checks the whole text, so a bad text is refused before anything is
// made.
bool ReadOlderForm(const char* text, CDS_Map* map,
                   bool (*link)(CDS_Map* map, const ScriptValue* key, const ScriptValue* value))
{
    const size_t length = strlen(text);
    size_t at = 0;
    while (at < length) {
        const char type = text[at];
        if (type < '0' || type > '9') return false;
        const SOlderField keyField = OlderField(text, length, at + 2);
        const SOlderField valueField = OlderField(text, length, size_t(keyField.start - text) + keyField.length + 1);
        at = size_t(valueField.start - text) + valueField.length + 1;
        ScriptValue key;
        ScriptValue value;
        const int32_t kinds = type - '0';
        if (!DecodeOlderValue(keyField, (kinds & 1) != 0, map != nullptr ? &key : nullptr)) return false;
        if (!DecodeOlderValue(valueField, (kinds & 2) != 0, map != nullptr ? &value : nullptr)) return false;
        if (map != nullptr && !link(map, &key, &value)) return false;
    }
    return true;
}

}  // namespace

char* CDS_Map::WriteToString()
{
    CStream stream;
    stream.WriteInteger(kMapHeader);
    stream.WriteInteger(count);
    for (const SNode* node = head; node != nullptr; node = node->next) {
        DS_WriteValue(&stream, &node->entry.key);
        DS_WriteValue(&stream, &node->entry.value);
    }
    return DS_StreamToText(&stream);
}

bool CDS_Map::ReadFromString(const char* text)
{
    Clear();
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    if (text[1] == ':') {
        const auto link = [](CDS_Map* map, const ScriptValue* key, const ScriptValue* value) {
            return map->Insert(key, value, HashKey(key)) != nullptr;
        };
        if (!ReadOlderForm(text, nullptr, link)) return false;
        if (ReadOlderForm(text, this, link)) return true;
        FreeEntries();
        return false;
    }
    CStream stream;
    DSValueFormat format = DS_FORMAT_CURRENT;
    // Both headers carry values in the current format.
    const DSValueFormat current = DS_FORMAT_CURRENT;
    int32_t pairs = 0;
    if (!DS_OpenCountedRecord(text, &stream, kMapHeader, false, 2, &format, &pairs, &current)) return false;
    ScriptValue key;
    ScriptValue value;
    for (int64_t i = 0; i < pairs; ++i) {
        DS_ReadValue(&key, &stream, DS_FORMAT_CURRENT);
        DS_ReadValue(&value, &stream, DS_FORMAT_CURRENT);
        Add(&key, &value);
    }
    return true;
}

// ============================================================= checking ===

bool CDS_Map::ValidateIndex() const
{
    if (Small()) return slots == nullptr && slotMask == -1;
    if (slots == nullptr) return false;
    const uint32_t m = uint32_t(slotMask);
    if ((m & (m + 1)) != 0 || int64_t(count) >= int64_t(m) + 1) return false;
    int32_t occupied = 0;
    for (uint32_t i = 0; i <= m; ++i) {
        const SNode* node = slots[i].node;
        if (node == nullptr) continue;
        ++occupied;
        if (slots[i].hash != node->hash) return false;
        for (uint32_t k = node->hash & m; k != i; k = (k + 1) & m)
            if (slots[k].node == nullptr) return false;
    }
    if (occupied != count) return false;
    // List order of each hash matches its order along the probe.
    std::unordered_map<uint32_t, uint32_t> lastDistance;
    for (const SNode* node = head; node != nullptr; node = node->next) {
        uint32_t distance = 0;
        const uint32_t home = node->hash & m;
        while (slots[(home + distance) & m].node != node) {
            if (slots[(home + distance) & m].node == nullptr) return false;
            ++distance;
        }
        const auto seen = lastDistance.find(node->hash);
        if (seen != lastDistance.end() && seen->second >= distance) return false;
        lastDistance[node->hash] = distance;
    }
    return true;
}

// The list runs through the buckets in order; a map with buckets has the
// last node of each chain, and only of occupied ones, in its array.
bool CDS_Map::ValidateChains() const
{
    int32_t nodes = 0;
    const SNode* previous = nullptr;
    for (const SNode* node = head; node != nullptr; node = node->next) {
        const bool ordered = previous == nullptr || BucketOf(previous) <= BucketOf(node);
        const bool sameChain = previous != nullptr && BucketOf(previous) == BucketOf(node);
        if (node->prev != (sameChain ? previous : nullptr) || !ordered || node->hash != HashKey(&node->entry.key))
            return false;
        const bool lastOfBucket = node->next == nullptr || BucketOf(node->next) != BucketOf(node);
        if (!Small() && lastOfBucket && (!Occupied(occupancy, BucketOf(node)) || tails[BucketOf(node)] != node))
            return false;
        previous = node;
        ++nodes;
    }
    int32_t buckets = 0;
    for (int32_t b = 0; !Small() && b <= mask; ++b) buckets += Occupied(occupancy, uint32_t(b)) ? 1 : 0;
    for (const SNode* node = head; !Small() && node != nullptr; node = node->next)
        buckets -= node->next == nullptr || BucketOf(node->next) != BucketOf(node) ? 1 : 0;
    return previous == tail && nodes == count && buckets == 0;
}

bool CDS_Map::Validate() const
{
    const bool valid = mask >= 0 && ValidateChains() && ValidateIndex();
#if ENGINE_VALIDATE
    if (!valid) Hash_ReportInvalid("CDS_Map");
#endif
    return valid;
}

// =========================================================== event maps ===

int32_t DS_MapCreateFromPairs(int32_t count, ...)
{
    CDS_Map* map = new CDS_Map();
    if (map == nullptr) return -1;
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(pairs, const char*);
        const double real = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        map->AddByName(key, text, real);
    }
    va_end(pairs);
    SDsLock lock;
    const int32_t index = DS_AllocMapSlot();
    if (index < 0) {
        delete map;
        return -1;
    }
    MapTable.entries[index] = map;
    return index;
}

CDS_Map* DS_GetMap(int32_t index) { return DS_FindMap(index); }

bool DS_MapTryAddReal(int32_t index, const char* key, double number)
{
    if (key == nullptr) return false;
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) return false;
    map->AddByName(key, nullptr, number);
    return true;
}

bool DS_MapDestroy(int32_t index)
{
    SDsLock lock;
    if (index < 0 || index >= MapTable.length) {
        DS_ReportMissing();
        return false;
    }
    return DS_DestroyMap(index);
}

// ----------------------------------------------------------- typed adds ---

namespace {

// Adds under "DsMutex" to the live map of an index; false when there is
// none.
bool AddToMap(int32_t index, const ScriptValue* key, const ScriptValue* value)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    return map != nullptr && map->Add(key, value);
}

// A string key or value of a text; a null text is the empty text.
struct SText : ScriptValue {
    explicit SText(const char* text) { ScriptValue_CreateString(this, text != nullptr ? text : ""); }
};

}  // namespace

bool DS_MapAddReal(int32_t index, const char* key, double value)
{
    const SText name(key);
    const ScriptValue real = ScriptValue::FromReal(value);
    return AddToMap(index, &name, &real);
}

bool DS_MapAddInt64(int32_t index, const char* key, int64_t value)
{
    const SText name(key);
    const ScriptValue integer = ScriptValue::FromInt64(value);
    return AddToMap(index, &name, &integer);
}

bool DS_MapAddValue(int32_t index, const char* key, const ScriptValue* value)
{
    const SText name(key);
    const ScriptValue undefined;
    return AddToMap(index, &name, value != nullptr ? value : &undefined);
}

bool DS_MapAddString(int32_t index, const char* key, const char* value)
{
    const SText name(key);
    const SText text(value);
    return AddToMap(index, &name, &text);
}

bool DS_MapAddRealWithRealKey(int32_t index, double key, double value)
{
    const ScriptValue realKey = ScriptValue::FromReal(key);
    const ScriptValue real = ScriptValue::FromReal(value);
    return AddToMap(index, &realKey, &real);
}

bool DS_MapAddStringWithRealKey(int32_t index, double key, const char* value)
{
    const ScriptValue realKey = ScriptValue::FromReal(key);
    const SText text(value);
    return AddToMap(index, &realKey, &text);
}

// ========================================================= event queues ===

namespace {

// The queue of a non-negative index, or null after the message.
CDS_Queue* QueueOrReport(int32_t index)
{
    CDS_Queue* queue = DS_FindQueue(index);
    if (queue == nullptr) DS_ReportMissing();
    return queue;
}

}  // namespace

int32_t DS_QueueCreate() { return DS_QueueCreateEmpty(); }

void DS_QueueEnqueueValues(int32_t index, int32_t count, ...)
{
    if (index < 0) return;
    va_list pairs;
    va_start(pairs, count);
    for (int32_t i = 0; i < count; ++i) {
        const double real = va_arg(pairs, double);
        const char* text = va_arg(pairs, const char*);
        CDS_Queue* queue = QueueOrReport(index);
        if (queue == nullptr) continue;
        ScriptValue value = ScriptValue::FromReal(real);
        if (text != nullptr) ScriptValue_SetString(&value, text);
        queue->Enqueue(&value);
    }
    va_end(pairs);
}

void DS_QueueDequeue(int32_t index, ScriptValue* out)
{
    if (index < 0) return;
    CDS_Queue* queue = QueueOrReport(index);
    const ScriptValue* value = queue != nullptr ? queue->Dequeue() : nullptr;
    if (value != nullptr)
        DS_CopyOut(out, value);
    else
        DS_ReleaseSlot(out);
}

int32_t DS_QueueSize(int32_t index)
{
    if (index < 0) return 0;
    const CDS_Queue* queue = QueueOrReport(index);
    return queue != nullptr ? queue->Size() : 0;
}
