#include "Code/Code_Variable.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

#include "Base/ScriptValue.h"
#include "Code/Code_NameHash.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

bool Code_NewCodeFormat = true;
uint32_t Code_Variable_InstanceMapEpoch = 0;
uint64_t Code_Variable_NameWork = 0;

namespace {

constexpr int32_t kInstanceNameMapCells = 128;
// The flat-name index's smallest size, in pairs.
constexpr uint32_t kFlatIndexMinPairs = 64;
constexpr int32_t kNameArrayStep = 8;
constexpr const char* kScriptUnitPrefix = "lcl_Script_";
// The largest slot whose variable id still fits an int32.
constexpr int32_t kMaxSlot = INT32_MAX - kVariableSlotIdBase;
// Interpreter selectors whose slots are named like those of -1 or -7: a
// script object from the stack, the global scope chain, the scope chain
// from the locals object outwards.
constexpr int32_t kScopeStackObject = -9;
constexpr int32_t kScopeGlobalChain = -11;
constexpr int32_t kScopeLocalChain = -12;

// A growable array of owned names indexed by slot. Entries from count to
// capacity are null; entries below count may be null (free places), but
// none below firstFree is. A name whose bit is set in `packed` lies among
// packed texts (below) that are freed all at once, not on its own.
struct SNameArray {
    int32_t capacity;
    int32_t count;
    char** entries;
    int32_t firstFree;
    uint32_t* packed = nullptr;
    int32_t packedBits = 0;
};

struct SScriptLocals {
    char* scriptName;
    int32_t count;
    char** names;
};

struct SScriptLocalsTable {
    int32_t count;
    SScriptLocals* entries;
};

typedef CRobinHoodMap<const char*, int32_t> TNameMap;

// Its texts lie in the FlatTexts blocks below, and FlatIndex finds them.
SNameArray FlatNames = {0, 0, nullptr, 0};
SNameArray GlobalNames = {0, 0, nullptr, 0};
SNameArray InstanceNames = {0, 0, nullptr, 0};
SScriptLocalsTable ScriptLocals = {0, nullptr};
// Keys are owned copies, apart from the array's, so a name defined beyond
// the instance-name array still has a key that lives as long as its entry.
TNameMap* InstanceNameMap = nullptr;
// Each flat name to its slot: open addressing with linear probing over a
// power-of-two array of pairs {the name's Code_NameHash, slot + 1}, 0 in
// the second marking an empty pair. The names are the array's own texts,
// so a pair is 8 bytes and a probe reads a name only when the whole hash
// matches. Names are only ever appended, so no pair is emptied; at most
// 3/4 of the pairs are in use, so every probe ends.
struct SFlatPair {
    uint32_t hash;
    uint32_t slotPlusOne;
};
struct SFlatIndex {
    SFlatPair* pairs;  // null until the first name
    uint32_t mask;     // pair count - 1
};
SFlatIndex FlatIndex = {nullptr, 0};

// Texts packed one after another into blocks that are freed together:
// one allocation for many names. A flat name is never freed or replaced
// on its own, so the flat names' texts are packed, and so are the index
// names' texts of the instance names (freed with the instance names).
// Each block's first word links the block made before it.
constexpr size_t kFlatTextBlockBytes = 4096;
constexpr size_t kIndexTextBlockBytes = 65536;
struct SFlatTexts {
    void* newest;
    char* free;   // the next byte free in the newest block
    size_t left;  // bytes free there
};
SFlatTexts FlatTexts = {nullptr, nullptr, 0};
SFlatTexts IndexTexts = {nullptr, nullptr, 0};
// The global and instance names NameArray_Store keeps and the
// instance-name map's keys, hundreds of them a load. A replaced name
// stays here unused and no key leaves the map before the whole map goes,
// so they are packed and freed with the names and the map
// (DefinedNames_Free) rather than one by one.
constexpr size_t kDefinedTextBlockBytes = 4096;
SFlatTexts DefinedTexts = {nullptr, nullptr, 0};

// Index names ("0", "17": decimal digits without a leading zero) that the
// object runtime registered as instance names, by their value: slot + 1,
// 0 for none. The elements of strings and arrays name a property each, a
// million of them for a long text, and an array indexed by the number
// finds them without hashing a text or probing the map. Each one's text
// still lies in the instance-name array at its slot. The table grows by
// doubling and takes an index only within twice its size, so one far
// index does not size it: such a name goes to the map as any other, and
// so do index names the variable chunk defines. A name is in the table or
// in the map, never in both.
struct SIndexSlots {
    int32_t* slots;
    uint32_t capacity;
};
SIndexSlots IndexSlots = {nullptr, 0};
constexpr uint32_t kIndexSlotsFirst = 1024;
// Index names the map holds (see above): while there are none, an index
// name missing from the table is not looked for in the map.
int32_t IndexNamesInMap = 0;

// ---------------------------------------------------------- name arrays ---

bool NameArray_IsPacked(const SNameArray& array, int32_t slot)
{
    return slot < array.packedBits && (array.packed[slot >> 5] & (1u << (slot & 31))) != 0;
}

// Frees the entry's name unless it is a packed text, whose bit is cleared.
void NameArray_FreeName(SNameArray& array, int32_t slot)
{
    if (NameArray_IsPacked(array, slot)) array.packed[slot >> 5] &= ~(1u << (slot & 31));
    else MemoryManager_Free(array.entries[slot]);
}

// Makes room for the slot's packed bit; false without memory.
bool NameArray_ReservePacked(SNameArray& array, int32_t slot)
{
    if (slot < array.packedBits) return true;
    const int32_t words = std::max(array.capacity, slot + 1) / 32 + 1;
    void* block = MemoryManager_Realloc(array.packed, uint64_t(words) * 4, __FILE__, __LINE__);
    if (block == nullptr) return false;
    array.packed = static_cast<uint32_t*>(block);
    array.packedBits = words * 32;
    return true;
}

// Notes the entry's name as a packed text; false without memory.
bool NameArray_MarkPacked(SNameArray& array, int32_t slot)
{
    if (!NameArray_ReservePacked(array, slot)) return false;
    array.packed[slot >> 5] |= 1u << (slot & 31);
    return true;
}

void NameArray_Free(SNameArray& array)
{
    for (int32_t i = 0; i < array.count; ++i) NameArray_FreeName(array, i);
    MemoryManager_Free(array.entries);
    MemoryManager_Free(array.packed);
    array = SNameArray{0, 0, nullptr, 0};
}

// Grown blocks come back zero-filled past the old contents, so new entries
// are free places.
bool NameArray_Reserve(SNameArray& array, int32_t capacity)
{
    if (capacity <= array.capacity) return true;
    void* block = MemoryManager_Realloc(array.entries, uint64_t(capacity) * sizeof(char*), __FILE__, __LINE__);
    if (block == nullptr) return false;
    array.entries = static_cast<char**>(block);
    array.capacity = capacity;
    return true;
}

// Takes over the name at the slot, freeing the name it replaces; the count
// reaches past the slot.
void NameArray_Put(SNameArray& array, int32_t slot, char* name)
{
    NameArray_FreeName(array, slot);
    array.entries[slot] = name;
    if (array.count <= slot) array.count = slot + 1;
}

int32_t NameArray_Find(const SNameArray& array, const char* name)
{
    for (int32_t i = 0; i < array.count; ++i)
        if (array.entries[i] != nullptr && strcmp(array.entries[i], name) == 0) return i;
    return -1;
}

const char* NameArray_Get(const SNameArray& array, int32_t slot)
{
    if (slot < 0 || slot >= array.count || array.entries[slot] == nullptr) return kUnknownVariableName;
    return array.entries[slot];
}

// The first free place below the count takes the name, else it is
// appended, the array doubling (names are often added one at a time, many
// thousands of them). -1 when no memory is left.
int32_t PtrArray_Add(SNameArray& array, char* name)
{
    int32_t slot = array.firstFree;
    while (slot < array.count && array.entries[slot] != nullptr) ++slot;
    Code_Variable_NameWork += uint64_t(slot - array.firstFree) + 1;
    if (slot == array.capacity) {
        const int64_t grown = std::min<int64_t>(kMaxSlot, 2 * int64_t(array.capacity) + kNameArrayStep);
        Code_Variable_NameWork += uint64_t(array.capacity);
        if (slot >= grown || !NameArray_Reserve(array, int32_t(grown))) return -1;
    }
    NameArray_Put(array, slot, name);
    array.firstFree = slot + 1;
    return slot;
}

// Frees the name at the slot, leaving a free place.
void NameArray_Clear(SNameArray& array, int32_t slot)
{
    NameArray_FreeName(array, slot);
    array.entries[slot] = nullptr;
    array.firstFree = std::min(array.firstFree, slot);
}

// ---------------------------------------------------------- index names ---

// The value of an index name no larger than UINT32_MAX - 1, or false for
// any other name.
bool IndexOfName(const char* name, uint32_t* index)
{
    if (name[0] < '0' || name[0] > '9' || (name[0] == '0' && name[1] != '\0')) return false;
    uint64_t value = 0;
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || c - name >= 10) return false;
        value = value * 10 + uint64_t(*c - '0');
    }
    if (value >= UINT32_MAX) return false;
    *index = uint32_t(value);
    return true;
}

// The table's slot of the index, -1 when it has none.
int32_t IndexSlots_Find(uint32_t index)
{
    return index < IndexSlots.capacity ? IndexSlots.slots[index] - 1 : -1;
}

// Whether the table may hold the index, growing it when the index lies
// within twice its size; false (the map takes the name) otherwise or
// without memory.
bool IndexSlots_Cover(uint32_t index)
{
    if (index < IndexSlots.capacity) return true;
    uint64_t grown = IndexSlots.capacity != 0 ? uint64_t(IndexSlots.capacity) * 2 : kIndexSlotsFirst;
    if (index >= grown || grown > uint64_t(kMaxSlot)) return false;
    // Grown blocks come back zero-filled past the old contents.
    void* block = MemoryManager_Realloc(IndexSlots.slots, grown * sizeof(int32_t), __FILE__, __LINE__);
    if (block == nullptr) return false;
    IndexSlots = SIndexSlots{static_cast<int32_t*>(block), uint32_t(grown)};
    return true;
}

void IndexSlots_Free()
{
    MemoryManager_Free(IndexSlots.slots);
    IndexSlots = SIndexSlots{nullptr, 0};
    IndexNamesInMap = 0;
}

// ------------------------------------------------------------ name maps ---

TNameMap* NewNameMap(int32_t cells)
{
    void* block = MemoryManager_Alloc(sizeof(TNameMap), __FILE__, __LINE__, false);
    return block != nullptr ? new (block) TNameMap(cells) : nullptr;
}

void DeleteNameMap(TNameMap*& map)
{
    if (map == nullptr) return;
    map->~TNameMap();
    MemoryManager_Free(map);
    map = nullptr;
}

TNameMap* NameMap()
{
    if (InstanceNameMap == nullptr) InstanceNameMap = NewNameMap(kInstanceNameMapCells);
    return InstanceNameMap;
}

// The map's keys are among the defined texts, freed after it.
void NameMap_Free()
{
    ++Code_Variable_InstanceMapEpoch;
    IndexSlots_Free();
    DeleteNameMap(InstanceNameMap);
}

// Where the next packed text of up to `bytes` goes, a new block started
// when the newest has too little left; null without memory. The text is
// kept by PackedText_Commit.
char* PackedText_Room(SFlatTexts& texts, size_t blockBytes, size_t bytes)
{
    if (bytes > texts.left) {
        const size_t size = std::max(blockBytes, sizeof(void*) + bytes);
        void* block = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
        if (block == nullptr) return nullptr;
        *static_cast<void**>(block) = texts.newest;
        texts = SFlatTexts{block, static_cast<char*>(block) + sizeof(void*), size - sizeof(void*)};
    }
    return texts.free;
}

void PackedText_Commit(SFlatTexts& texts, size_t bytes)
{
    texts.free += bytes;
    texts.left -= bytes;
}

char* PackedText_Copy(SFlatTexts& texts, size_t blockBytes, const char* name, size_t bytes)
{
    char* copy = PackedText_Room(texts, blockBytes, bytes);
    if (copy == nullptr) return nullptr;
    memcpy(copy, name, bytes);
    PackedText_Commit(texts, bytes);
    return copy;
}

// A copy of the name, `bytes` long with its terminator, among the flat
// names' texts; null when no memory is left.
char* FlatTexts_Copy(const char* name, size_t bytes)
{
    return PackedText_Copy(FlatTexts, kFlatTextBlockBytes, name, bytes);
}

void PackedTexts_Free(SFlatTexts& texts)
{
    for (void* block = texts.newest; block != nullptr;) {
        void* older = *static_cast<void**>(block);
        MemoryManager_Free(block);
        block = older;
    }
    texts = SFlatTexts{nullptr, nullptr, 0};
}

// The instance names and the index names' texts they hold.
void InstanceNames_Free()
{
    NameArray_Free(InstanceNames);
    PackedTexts_Free(IndexTexts);
}

// A copy of the name stored at the slot, among the defined texts, unless
// the slot holds that text already; false, with the slot unchanged, when
// no memory is left.
bool NameArray_Store(SNameArray& array, int32_t slot, const char* name)
{
    if (slot < array.count && array.entries[slot] != nullptr && strcmp(array.entries[slot], name) == 0) return true;
    const size_t bytes = strlen(name) + 1;
    char* copy = PackedText_Room(DefinedTexts, kDefinedTextBlockBytes, bytes);
    if (copy == nullptr || !NameArray_Reserve(array, slot + 1) || !NameArray_ReservePacked(array, slot)) return false;
    memcpy(copy, name, bytes);
    PackedText_Commit(DefinedTexts, bytes);
    NameArray_Put(array, slot, copy);
    array.packed[slot >> 5] |= 1u << (slot & 31);
    return true;
}

// The global and instance names, the instance-name map and the texts they
// share.
void DefinedNames_Free()
{
    NameArray_Free(GlobalNames);
    InstanceNames_Free();
    NameMap_Free();
    PackedTexts_Free(DefinedTexts);
}

// The pair of the name (of that hash): the one naming its slot, or the
// empty one where it goes.
SFlatPair* FlatIndex_Probe(const char* name, uint32_t hash)
{
    for (uint32_t i = hash & FlatIndex.mask;; i = (i + 1) & FlatIndex.mask) {
        SFlatPair& pair = FlatIndex.pairs[i];
        if (pair.slotPlusOne == 0) return &pair;
        if (pair.hash == hash && strcmp(FlatNames.entries[pair.slotPlusOne - 1], name) == 0) return &pair;
    }
}

// The index's pair count, 0 before the first name.
uint64_t FlatIndex_Size()
{
    return FlatIndex.pairs != nullptr ? uint64_t(FlatIndex.mask) + 1 : 0;
}

// Whether the index has room for `count` names.
bool FlatIndex_Holds(int64_t count)
{
    return uint64_t(count) * 4 <= FlatIndex_Size() * 3;
}

// Sizes the index for `count` names, moving the pairs it holds into the new
// array by their kept hashes. False, with the index unchanged, without
// memory.
bool FlatIndex_Reserve(int64_t count)
{
    if (FlatIndex_Holds(count)) return true;
    uint64_t pairs = std::max<uint64_t>(kFlatIndexMinPairs, FlatIndex_Size());
    while (pairs * 3 < uint64_t(count) * 4) pairs *= 2;
    auto* made = static_cast<SFlatPair*>(MemoryManager_Alloc(pairs * sizeof(SFlatPair), __FILE__, __LINE__, true));
    if (made == nullptr) return false;
    const uint32_t mask = uint32_t(pairs - 1);
    if (FlatIndex.pairs != nullptr) {
        for (uint32_t i = 0; i <= FlatIndex.mask; ++i) {
            const SFlatPair pair = FlatIndex.pairs[i];
            if (pair.slotPlusOne == 0) continue;
            uint32_t at = pair.hash & mask;
            while (made[at].slotPlusOne != 0) at = (at + 1) & mask;
            made[at] = pair;
        }
        MemoryManager_Free(FlatIndex.pairs);
    }
    FlatIndex = SFlatIndex{made, mask};
    return true;
}

void FlatNames_Free()
{
    MemoryManager_Free(FlatIndex.pairs);
    FlatIndex = SFlatIndex{nullptr, 0};
    // The names themselves are in the text blocks.
    MemoryManager_Free(FlatNames.entries);
    FlatNames = SNameArray{0, 0, nullptr, 0};
    PackedTexts_Free(FlatTexts);
}

// The slot of a flat name, -1 when it has none.
int32_t FlatNames_Find(const char* name)
{
    if (FlatIndex.pairs == nullptr) return -1;
    const SFlatPair* pair = FlatIndex_Probe(name, Code_NameHash(name));
    return int32_t(pair->slotPlusOne) - 1;
}

// Appends a copy of the name (of `length` bytes, that hash) and fills the
// empty pair its probe ended on; its slot, -1 when no memory is left. The
// array doubles, as names come one at a time.
int32_t FlatNames_Add(const char* name, size_t length, uint32_t hash, SFlatPair* pair)
{
    const int32_t slot = FlatNames.count;
    if (slot == FlatNames.capacity && slot < kMaxSlot)
        NameArray_Reserve(FlatNames, int32_t(std::min<int64_t>(kMaxSlot, 2 * int64_t(slot) + kNameArrayStep)));
    if (!NameArray_Reserve(FlatNames, slot + 1)) return -1;
    char* copy = FlatTexts_Copy(name, length + 1);
    if (copy == nullptr) return -1;
    FlatNames.entries[slot] = copy;
    FlatNames.count = slot + 1;
    *pair = SFlatPair{hash, uint32_t(slot) + 1};
    return slot;
}

// The map names the slot by the name; a name it holds keeps its key and
// takes the new slot.
bool NameMap_Set(const char* name, int32_t slot)
{
    ++Code_Variable_InstanceMapEpoch;
    TNameMap* map = NameMap();
    if (map == nullptr) return false;
    const int32_t hash = TNameMap::HashOf(name);
    if (int32_t* found = map->FindHashed(name, hash)) {
        *found = slot;
        return true;
    }
    // An index name leaves the table for the map, which alone names it
    // from now on.
    uint32_t index = 0;
    const bool isIndex = IndexOfName(name, &index);
    // The key's text is kept only once the map has taken it.
    const size_t bytes = strlen(name) + 1;
    char* key = PackedText_Room(DefinedTexts, kDefinedTextBlockBytes, bytes);
    if (key == nullptr) return false;
    memcpy(key, name, bytes);
    if (!map->InsertHashed(key, hash, slot)) return false;
    PackedText_Commit(DefinedTexts, bytes);
    if (isIndex) {
        if (index < IndexSlots.capacity) IndexSlots.slots[index] = 0;
        ++IndexNamesInMap;
    }
    return true;
}

// The instance slot of a name: an index name in the table, else the map's.
int32_t InstanceSlotOf(const char* name)
{
    uint32_t index = 0;
    if (IndexOfName(name, &index)) {
        const int32_t slot = IndexSlots_Find(index);
        if (slot >= 0 || IndexNamesInMap == 0) return slot;
    }
    if (InstanceNameMap == nullptr) return -1;
    const int32_t* slot = InstanceNameMap->Find(name);
    return slot != nullptr && *slot >= 0 ? *slot : -1;
}

const char* NameMap_NameOfSlot(int32_t slot)
{
    const char* name = kUnknownVariableName;
    if (InstanceNameMap != nullptr)
        InstanceNameMap->ForEach([&](const char* key, int32_t value) {
            if (value == slot) name = key;
        });
    return name;
}

// The object runtime addresses keys 0 and 1 of its own objects without a
// name (a function's prototype, an accessor's getter and setter, an
// array's element store). Internal names hold those instance slots, so a
// name registered at run time never shares a cell with them; a name the
// variable chunk itself puts there is the game's choice and replaces them.
constexpr const char* kRuntimeKeyNames[] = {"[[key 0]]", "[[key 1]]"};
bool RuntimeKeysReserved = false;

void ReserveRuntimeKeys()
{
    if (RuntimeKeysReserved) return;
    RuntimeKeysReserved = true;
    for (int32_t slot = 0; slot < int32_t(std::size(kRuntimeKeyNames)); ++slot) {
        if (slot < InstanceNames.count && InstanceNames.entries[slot] != nullptr) continue;
        if (!NameArray_Store(InstanceNames, slot, kRuntimeKeyNames[slot])) continue;
        NameMap_Set(kRuntimeKeyNames[slot], slot);
    }
}

// -------------------------------------------------------- script locals ---

void ScriptLocals_Free()
{
    for (int32_t i = 0; i < ScriptLocals.count; ++i) {
        SScriptLocals& entry = ScriptLocals.entries[i];
        for (int32_t j = 0; j < entry.count; ++j) MemoryManager_Free(entry.names[j]);
        MemoryManager_Free(entry.names);
        MemoryManager_Free(entry.scriptName);
    }
    MemoryManager_Free(ScriptLocals.entries);
    ScriptLocals = SScriptLocalsTable{0, nullptr};
}

const SScriptLocals* ScriptLocals_Find(const char* scriptName)
{
    if (scriptName == nullptr) return nullptr;
    for (int32_t i = 0; i < ScriptLocals.count; ++i) {
        const SScriptLocals& entry = ScriptLocals.entries[i];
        if (entry.scriptName != nullptr && strcmp(entry.scriptName, scriptName) == 0) return &entry;
    }
    return nullptr;
}

// Reads one entry at `at` into `entry` (whose fields start cleared) and
// answers the offset after it, or 0 when it does not lie inside the chunk,
// a name is no text, or no memory is left.
uint32_t ScriptLocals_ReadEntry(CDataChunk& chunk, uint32_t at, SScriptLocals& entry)
{
    CDataImage& image = chunk.Image();
    const uint32_t count = chunk.U32(at);
    const uint32_t nameOffset = chunk.U32(at + 4);
    const uint64_t pairs = uint64_t(at) + 8;
    if (image.Failed()) return 0;
    if (!chunk.Has(pairs, uint64_t(count) * 8)) {
        image.Fail(DATA_IMAGE_OUTSIDE_CHUNK, chunk.Start() + pairs, uint64_t(count) * 8);
        return 0;
    }
    entry.scriptName = String_Duplicate(image.String(nameOffset));
    if (count == 0) return uint32_t(pairs);
    entry.names = static_cast<char**>(MemoryManager_Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, true));
    if (entry.names == nullptr) return 0;
    for (uint32_t j = 0; j < count; ++j, ++entry.count) {
        const char* name = image.String(chunk.U32(uint32_t(pairs + 8 * j + 4)));
        if (image.Failed()) return 0;
        entry.names[j] = String_Duplicate(name);
    }
    return uint32_t(pairs + uint64_t(count) * 8);
}

// ------------------------------------------------------------ look-ups ---

int32_t SlotId(int32_t slot)
{
    return slot >= 0 && slot <= kMaxSlot ? kVariableSlotIdBase + slot : -1;
}

bool IsGlobalObjectByName(const ZQObjectBase* object)
{
    return object != nullptr && object == GlobalObject && !GC_Enabled;
}

// Registers a new index name (not yet in the table or the map, its index
// covered by the table) at the first free instance slot, its text `copy`
// one of IndexTexts (null without memory); the slot, or -1 without memory.
int32_t AddIndexName(uint32_t index, char* copy)
{
    const int32_t slot = copy != nullptr ? PtrArray_Add(InstanceNames, copy) : -1;
    if (slot < 0) return -1;
    if (!NameArray_MarkPacked(InstanceNames, slot)) {
        // The text stays among the packed ones until they are freed.
        InstanceNames.entries[slot] = nullptr;
        InstanceNames.firstFree = std::min(InstanceNames.firstFree, slot);
        return -1;
    }
    ++Code_Variable_InstanceMapEpoch;
    IndexSlots.slots[index] = slot + 1;
    return slot;
}

const char* LocalName(const char* scriptName, int32_t slot)
{
    const SScriptLocals* locals = ScriptLocals_Find(scriptName);
    if (locals == nullptr && GC_Enabled && Script_Find(scriptName) >= 0) {
        char* unitName = String_Concat(kScriptUnitPrefix, scriptName);
        locals = ScriptLocals_Find(unitName);
        MemoryManager_Free(unitName);
    }
    if (locals == nullptr || slot >= locals->count || locals->names[slot] == nullptr) return kUnknownVariableName;
    return locals->names[slot];
}

const char* InstanceName(int32_t slot)
{
    if (slot < InstanceNames.count) return NameArray_Get(InstanceNames, slot);
    return NameMap_NameOfSlot(slot);
}

bool IsInstanceScope(int32_t scope)
{
    return scope == kVariableScopeInstance || scope == kScopeStackObject || scope == kScopeGlobalChain ||
           scope >= kVariableSlotIdBase;
}

}  // namespace

// ============================================================== loading ===

void Code_Variable_Init(int32_t globalCount, int32_t instanceCount)
{
    DefinedNames_Free();
    if (globalCount > 0) NameArray_Reserve(GlobalNames, globalCount);
    if (instanceCount > 0) NameArray_Reserve(InstanceNames, instanceCount);
    NameMap();
    RuntimeKeysReserved = false;
    ReserveRuntimeKeys();
}

void Code_Variable_Free()
{
    FlatNames_Free();
    DefinedNames_Free();
    ScriptLocals_Free();
    RuntimeKeysReserved = false;
}

int32_t Code_Variable_Define(const char* name, int32_t scope, int32_t id)
{
    if (name == nullptr) return -1;
    switch (scope) {
    case kVariableScopeInstance:
        if (id < 0 || id > kMaxSlot) return -1;
        if (id < InstanceNames.capacity && !NameArray_Store(InstanceNames, id, name)) return -1;
        return NameMap_Set(name, id) ? SlotId(id) : -1;
    case kVariableScopeGlobal:
        return id >= 0 && id <= kMaxSlot && NameArray_Store(GlobalNames, id, name) ? SlotId(id) : -1;
    case kVariableScopeLookUp: {
        int32_t slot = Code_Variable_FindGlobalSlot(name);
        if (slot < 0) slot = Code_Variable_FindInstanceSlot(name);
        return slot >= 0 ? SlotId(slot) : Variable_BuiltIn_Find(name);
    }
    default:
        return SlotId(id);
    }
}

bool Code_Variable_LoadScriptLocals(CDataChunk& chunk, uint32_t at)
{
    ScriptLocals_Free();
    CDataImage& image = chunk.Image();
    const uint32_t count = chunk.U32(at);
    // Every entry takes at least 8 bytes, which bounds the count before
    // anything is allocated for it.
    if (image.Failed() || !chunk.Has(uint64_t(at) + 4, uint64_t(count) * 8)) {
        image.Fail(DATA_IMAGE_OUTSIDE_CHUNK, chunk.Start() + uint64_t(at), uint64_t(count) * 8 + 4);
        return false;
    }
    if (count == 0) return true;
    ScriptLocals.entries = static_cast<SScriptLocals*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(SScriptLocals), __FILE__, __LINE__, true));
    if (ScriptLocals.entries == nullptr) return false;
    uint32_t next = at + 4;
    for (uint32_t i = 0; i < count; ++i) {
        next = ScriptLocals_ReadEntry(chunk, next, ScriptLocals.entries[i]);
        ++ScriptLocals.count;
        if (next == 0) {
            ScriptLocals_Free();
            return false;
        }
    }
    return true;
}

// ============================================================= look-ups ===

int32_t Code_Variable_FindOrAdd(const char* name)
{
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_FindOrAddName(name);
}

int32_t Code_Variable_FindOrAddName(const char* name)
{
    if (name == nullptr) return -1;
    // The name is measured once for the hash, the look-up and the copy.
    const size_t length = strlen(name);
    const uint32_t hash = Code_NameHash(name, length);
    SFlatPair* pair = FlatIndex.pairs != nullptr ? FlatIndex_Probe(name, hash) : nullptr;
    if (pair != nullptr && pair->slotPlusOne != 0) return SlotId(int32_t(pair->slotPlusOne) - 1);
    // A new name: when the index must grow for it, its pair is found again.
    if (!FlatIndex_Holds(int64_t(FlatNames.count) + 1)) {
        if (!FlatIndex_Reserve(int64_t(FlatNames.count) + 1)) return -1;
        pair = FlatIndex_Probe(name, hash);
    }
    return SlotId(FlatNames_Add(name, length, hash, pair));
}

int32_t Code_Variable_FindName(const char* name)
{
    return name != nullptr ? SlotId(FlatNames_Find(name)) : -1;
}

const char* Code_Variable_GetFlatName(int32_t id)
{
    return NameArray_Get(FlatNames, id - kVariableSlotIdBase);
}

int32_t Code_Variable_Find(const char* name, int32_t scope)
{
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0 || name == nullptr) return builtin;
    if (scope == kVariableFindInstance || scope == kVariableFindAll) {
        const int32_t slot = Code_Variable_FindInstanceSlot(name);
        if (slot >= 0) return SlotId(slot);
    }
    if (scope == kVariableFindGlobal || scope == kVariableFindAll) return SlotId(Code_Variable_FindGlobalSlot(name));
    return -1;
}

int32_t Code_Variable_FindInstanceSlot(const char* name)
{
    return name != nullptr ? InstanceSlotOf(name) : -1;
}

int32_t Code_Variable_FindGlobalSlot(const char* name)
{
    return name != nullptr ? NameArray_Find(GlobalNames, name) : -1;
}

int32_t Code_Variable_FindSlot(ZQObjectBase* object, const char* name)
{
    return IsGlobalObjectByName(object) ? Code_Variable_FindGlobalSlot(name) : Code_Variable_FindInstanceSlot(name);
}

int32_t Code_Variable_FindOrAddSlot(ZQObjectBase* object, const char* name)
{
    const bool global = IsGlobalObjectByName(object);
    if (!global) ReserveRuntimeKeys();
    const int32_t found = Code_Variable_FindSlot(object, name);
    if (found >= 0 || name == nullptr) return found;
    uint32_t index = 0;
    if (!global && IndexOfName(name, &index) && IndexSlots_Cover(index))
        return AddIndexName(index, PackedText_Copy(IndexTexts, kIndexTextBlockBytes, name, strlen(name) + 1));
    SNameArray& names = global ? GlobalNames : InstanceNames;
    char* copy = String_Duplicate(name);
    const int32_t slot = copy != nullptr ? PtrArray_Add(names, copy) : -1;
    if (slot < 0) {
        MemoryManager_Free(copy);
        return -1;
    }
    if (global || NameMap_Set(name, slot)) return slot;
    // The map could not take the name: the place is free again.
    NameArray_Clear(names, slot);
    return -1;
}

int32_t Code_Variable_FindOrAddIndexSlot(uint32_t index)
{
    const int32_t found = IndexSlots_Find(index);
    if (found >= 0) return found;
    if (IndexNamesInMap != 0 || !IndexSlots_Cover(index)) {
        char name[16];
        *std::to_chars(name, name + sizeof name - 1, index).ptr = '\0';
        return Code_Variable_FindOrAddSlot(nullptr, name);
    }
    ReserveRuntimeKeys();
    // The digits are written where the text is kept, not copied there.
    constexpr size_t kDigitsRoom = 11;
    char* text = PackedText_Room(IndexTexts, kIndexTextBlockBytes, kDigitsRoom);
    if (text == nullptr) return -1;
    char* end = std::to_chars(text, text + kDigitsRoom - 1, index).ptr;
    *end = '\0';
    PackedText_Commit(IndexTexts, size_t(end - text) + 1);
    return AddIndexName(index, text);
}

void Code_Variable_ReserveIndexNames(uint32_t count)
{
    if (count == 0) return;
    ReserveRuntimeKeys();
    // A few more for the names the caller adds beside the index names.
    const int64_t wanted = std::min<int64_t>(kMaxSlot, int64_t(InstanceNames.count) + int64_t(count) + 16);
    NameArray_Reserve(InstanceNames, int32_t(wanted));
    // The table doubles up to the first size that covers the count.
    uint32_t size = std::max(IndexSlots.capacity, kIndexSlotsFirst);
    while (size < count && size <= uint32_t(kMaxSlot) / 2) size *= 2;
    if (size <= IndexSlots.capacity) return;
    void* block = MemoryManager_Realloc(IndexSlots.slots, uint64_t(size) * sizeof(int32_t), __FILE__, __LINE__);
    if (block != nullptr) IndexSlots = SIndexSlots{static_cast<int32_t*>(block), size};
}

// ========================================================= names of ids ===

const char* Code_Variable_GetName(int32_t scope, int32_t id)
{
    if (id < kVariableSlotIdBase) return Variable_BuiltIn_GetName(id);
    return Code_Variable_GetNameForScope(nullptr, scope, id);
}

const char* Code_Variable_GetNameForScope(const char* scriptName, int32_t scope, int32_t id)
{
    if (!Code_NewCodeFormat) return Code_Variable_GetFlatName(id);
    if (id < kVariableSlotIdBase) return kUnknownVariableName;
    const int32_t slot = id - kVariableSlotIdBase;
    if (scope == kVariableScopeLocal || scope == kScopeLocalChain) return LocalName(scriptName, slot);
    if (scope == kVariableScopeGlobal) return NameArray_Get(GlobalNames, slot);
    if (IsInstanceScope(scope)) return InstanceName(slot);
    return kUnknownVariableName;
}

void Code_Variable_Reset()
{
    Code_Variable_Free();
    Code_NewCodeFormat = true;
}

// ------------------------------------------------- names for the debugger ---

namespace {

const SNameArray* NameArrayFor(int32_t scope)
{
    if (scope == kVariableScopeGlobal) return &GlobalNames;
    if (scope == kVariableScopeInstance) return &InstanceNames;
    return nullptr;
}

const SScriptLocals* LocalList(int32_t list)
{
    return list >= 0 && list < ScriptLocals.count ? &ScriptLocals.entries[list] : nullptr;
}

}  // namespace

int32_t Code_Variable_NameCount(int32_t scope)
{
    const SNameArray* names = NameArrayFor(scope);
    return names != nullptr ? names->count : 0;
}

const char* Code_Variable_NameAt(int32_t scope, int32_t slot)
{
    const SNameArray* names = NameArrayFor(scope);
    return names != nullptr && slot >= 0 && slot < names->count ? names->entries[slot] : nullptr;
}

int32_t Code_Variable_LocalListCount()
{
    return ScriptLocals.count;
}

const char* Code_Variable_LocalListOwner(int32_t list)
{
    const SScriptLocals* locals = LocalList(list);
    return locals != nullptr ? locals->scriptName : nullptr;
}

int32_t Code_Variable_LocalListLength(int32_t list)
{
    const SScriptLocals* locals = LocalList(list);
    return locals != nullptr ? locals->count : 0;
}

const char* Code_Variable_LocalListName(int32_t list, int32_t index)
{
    const SScriptLocals* locals = LocalList(list);
    return locals != nullptr && index >= 0 && index < locals->count ? locals->names[index] : nullptr;
}

void Code_Variable_ReserveFlatNames(int32_t count)
{
    if (count <= 0) return;
    const int32_t wanted = int32_t(std::min<int64_t>(kMaxSlot, int64_t(FlatNames.count) + count));
    NameArray_Reserve(FlatNames, wanted);
    FlatIndex_Reserve(wanted);
}
