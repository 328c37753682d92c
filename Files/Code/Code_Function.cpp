#include "Code/Code_Function.h"

#include <algorithm>
#include <cstring>

#include "Code/Code_Assets.h"
#include "Code/Code_NameHash.h"
#include "Platform/MemoryManager.h"

SBuiltinTable Code_Function_Table = {nullptr, 0, 0};
SBuiltinFunction* Code_Function_Current = nullptr;
SBuiltinFastForm Code_Function_FastForms[kBuiltinFastForms] = {};
int32_t Code_Function_FastFormCount = 0;
uint32_t Code_Function_FastGeneration = 1;

// The names' hash index: open addressing with linear probing over a
// power-of-two array of 32-bit slots, each
//   bits 0-16   index of the entry plus one; 0 marks an empty slot (the
//               table never holds kCallIdScriptBase = 100000 < 2^17 entries)
//   bits 17-31  the top 15 bits of the name's hash, so that a probe meeting
//               another name mostly passes it without reading it.
// A name's slot holds the first entry that bears it. Entries are only ever
// appended, so no slot is emptied, and entry indices outlive moves of the
// array. At most 3/4 of the slots are in use, so every probe ends.
struct SBuiltinNameIndex {
    uint32_t* slots;
    uint32_t mask;  // slot count - 1
    int32_t count;  // entries 0 to count - 1 are indexed
};

namespace {

constexpr uint32_t kSlotEntryBits = 17;
constexpr uint32_t kSlotEntryMask = (1u << kSlotEntryBits) - 1;
static_assert(kCallIdScriptBase < int32_t(kSlotEntryMask), "an entry index plus one fits its bits");
// 4096 slots: 16 KiB, one of the memory manager's pooled sizes.
constexpr uint32_t kMinIndexSlots = 4096;

// What Code_Function_Free kept of the last table: its array with the old
// entries still in it, and its index. Every game load registers the same
// built-ins in the same order, so the next registration into an empty
// table takes the array back, and the index stays good for as long as
// each name added is the one that was there (`carried` entries).
struct SSpareTable {
    SBuiltinFunction* entries;
    int32_t capacity;
    int32_t count;
    SBuiltinNameIndex* nameIndex;
    const char** sources;
    const SBuiltinRow** rows;
};
SSpareTable Spare = {nullptr, 0, 0, nullptr, nullptr, nullptr};
// Leading entries of the taken-back array that still bear their old names
// (and, when the index came back with them, are the entries it holds) and
// that were not yet matched by the new registration.
int32_t Carried = 0;
// Set between Code_Function_BeginStaticNames and its end.
bool StaticNames = false;

// Every entry's kept fast form goes out of date.
void NextFastGeneration()
{
    if (++Code_Function_FastGeneration == 0) Code_Function_FastGeneration = 1;
}
// Carried while names are static, else 0: the registration's quick case
// tests one bound. Both change only through the two setters below.
int32_t StaticCarried = 0;

void SetCarried(int32_t count)
{
    Carried = count;
    StaticCarried = StaticNames ? count : 0;
}

void SetStaticNames(bool on)
{
    StaticNames = on;
    StaticCarried = on ? Carried : 0;
}

uint32_t SlotTag(uint32_t hash)
{
    return hash & ~kSlotEntryMask;
}

void FreeIndex(SBuiltinTable& t)
{
    if (t.nameIndex == nullptr) return;
    MemoryManager_Free(t.nameIndex->slots);
    MemoryManager_Free(t.nameIndex);
    t.nameIndex = nullptr;
}

// Whether the entry bears the name. An entry whose name was copied from
// unchanging storage at the very address asked about bears it without its
// text being read: a game's references to built-ins mostly name them by
// the same constant texts the registration gave.
bool BearsName(const SBuiltinTable& t, uint32_t entry, const char* name)
{
    return (name != nullptr && t.sources != nullptr && t.sources[entry] == name) ||
           strcmp(t.entries[entry].name, name) == 0;
}

// The slot of the name: the one holding its first entry, or the empty one
// where that entry belongs.
uint32_t* ProbeSlot(const SBuiltinTable& t, const char* name, uint32_t hash)
{
    const SBuiltinNameIndex& index = *t.nameIndex;
    const uint32_t tag = SlotTag(hash);
    for (uint32_t i = hash & index.mask;; i = (i + 1) & index.mask) {
        uint32_t& slot = index.slots[i];
        if (slot == 0) return &slot;
        if (SlotTag(slot) == tag && BearsName(t, (slot & kSlotEntryMask) - 1, name)) return &slot;
    }
}

// An empty index with room for `entries` entries; false without memory.
bool MakeIndex(SBuiltinTable& t, int32_t entries)
{
    uint32_t slots = kMinIndexSlots;
    while (uint64_t(slots) * 3 < uint64_t(entries) * 4) slots *= 2;
    if (t.nameIndex == nullptr) {
        void* header = MemoryManager_Alloc(sizeof(SBuiltinNameIndex), __FILE__, __LINE__, true);
        if (header == nullptr) return false;
        t.nameIndex = static_cast<SBuiltinNameIndex*>(header);
    }
    MemoryManager_Free(t.nameIndex->slots);
    t.nameIndex->slots = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(slots) * 4, __FILE__, __LINE__, true));
    t.nameIndex->mask = slots - 1;
    t.nameIndex->count = 0;
    return t.nameIndex->slots != nullptr;
}

// The table's index with every entry in it: made by the first look-up,
// given the entries added since the last one, made again larger when they
// would fill it past 3/4. Null when there is no memory for it.
const SBuiltinNameIndex* CurrentIndex()
{
    SBuiltinTable& t = Code_Function_Table;
    SBuiltinNameIndex* index = t.nameIndex;
    // A look-up before the registration matched every carried entry: the
    // index names entries that are not there (again) yet.
    if (Carried > t.count) FreeIndex(t);
    SetCarried(0);
    index = t.nameIndex;
    if (index != nullptr && index->count == t.count) return index;
    const bool remake = index == nullptr || index->count > t.count ||
                        uint64_t(t.count) * 4 > (uint64_t(index->mask) + 1) * 3;
    if (remake && !MakeIndex(t, std::max(t.count, t.capacity))) {
        FreeIndex(t);
        return nullptr;
    }
    index = t.nameIndex;
    for (; index->count < t.count; ++index->count) {
        const char* name = t.entries[index->count].name;
        const uint32_t hash = Code_NameHash(name);
        uint32_t* slot = ProbeSlot(t, name, hash);
        if (*slot == 0) *slot = SlotTag(hash) | uint32_t(index->count + 1);
    }
    return index;
}

void FreeSpare()
{
    if (Spare.nameIndex != nullptr) MemoryManager_Free(Spare.nameIndex->slots);
    MemoryManager_Free(Spare.nameIndex);
    MemoryManager_Free(Spare.entries);
    MemoryManager_Free(Spare.sources);
    Spare = {nullptr, 0, 0, nullptr, nullptr, nullptr};
}

// An empty table takes the spare array back, its index with it.
void AdoptSpare()
{
    SBuiltinTable& t = Code_Function_Table;
    if (t.entries != nullptr || t.nameIndex != nullptr || Spare.entries == nullptr) return;
    const int32_t count = Spare.count;
    t.entries = Spare.entries;
    t.capacity = Spare.capacity;
    t.count = 0;
    t.nameIndex = Spare.nameIndex;
    t.sources = Spare.sources;
    t.rows = Spare.rows;
    Spare = {nullptr, 0, 0, nullptr, nullptr, nullptr};
    // Only an index of exactly the old entries is carried.
    if (t.nameIndex != nullptr && t.nameIndex->count != count) FreeIndex(t);
    SetCarried(count);
}

// FindEntryHashed when the index is not known to be current: made or
// brought up to date first, or the entries searched one by one without it.
[[gnu::noinline]] int32_t FindEntryIndexing(const char* name, uint32_t hash)
{
    SBuiltinTable& t = Code_Function_Table;
    if (t.count == 0) return -1;
    if (CurrentIndex() != nullptr) return int32_t(*ProbeSlot(t, name, hash) & kSlotEntryMask) - 1;
    for (int32_t i = 0; i < t.count; ++i)
        if (strcmp(t.entries[i].name, name) == 0) return i;
    return -1;
}

// Index of the first entry of that name (whose Code_NameHash value is
// `hash`), -1 when none. The look-ups after the first find the index
// current (no carry left, every entry in it) and only probe it.
int32_t FindEntryHashed(const char* name, uint32_t hash)
{
    const SBuiltinTable& t = Code_Function_Table;
    if (Carried != 0 || t.nameIndex == nullptr || t.nameIndex->count != t.count || t.count == 0)
        return FindEntryIndexing(name, hash);
    return int32_t(*ProbeSlot(t, name, hash) & kSlotEntryMask) - 1;
}

int32_t FindEntry(const char* name)
{
    return FindEntryHashed(name, Code_NameHash(name));
}

// Only the entries in use are copied and nothing is cleared: an entry past
// the count is written whole before it is ever read. The first pass adds
// thousands of entries, so the table's blocks are large and fresh.
bool Grow(int32_t steps = 1)
{
    SBuiltinTable& t = Code_Function_Table;
    // Only the entries in use move: carried names past them are lost.
    if (Carried > t.count) {
        FreeIndex(t);
        SetCarried(0);
    }
    const int32_t capacity = t.capacity + steps * kBuiltinTableGrowth;
    void* entries = MemoryManager_Alloc(uint64_t(capacity) * sizeof(SBuiltinFunction), __FILE__, __LINE__, false);
    // The name sources and, after them, the rows: one block.
    void* block = MemoryManager_Alloc(uint64_t(capacity) * (sizeof(const char*) + sizeof(const SBuiltinRow*)),
                                      __FILE__, __LINE__, false);
    if (entries == nullptr || block == nullptr) {
        MemoryManager_Free(entries);
        MemoryManager_Free(block);
        return false;
    }
    const char** sources = static_cast<const char**>(block);
    const SBuiltinRow** rows = static_cast<const SBuiltinRow**>(static_cast<void*>(sources + capacity));
    if (t.count > 0) {
        memcpy(entries, t.entries, size_t(t.count) * sizeof(SBuiltinFunction));
        if (t.sources != nullptr)
            memcpy(sources, t.sources, size_t(t.count) * sizeof(const char*));
        else
            memset(sources, 0, size_t(t.count) * sizeof(const char*));
        if (t.rows != nullptr)
            memcpy(rows, t.rows, size_t(t.count) * sizeof(const SBuiltinRow*));
        else
            memset(rows, 0, size_t(t.count) * sizeof(const SBuiltinRow*));
    }
    MemoryManager_Free(t.entries);
    MemoryManager_Free(t.sources);
    t.entries = static_cast<SBuiltinFunction*>(entries);
    t.sources = sources;
    t.rows = rows;
    t.capacity = capacity;
    return true;
}

}  // namespace

ECallIdKind Code_Function_CallIdKind(int32_t callId)
{
    if (callId >= kCallIdExtensionBase) return CALL_ID_EXTENSION;
    if (callId == kCallIdScriptFromArgument) return CALL_ID_SCRIPT_FROM_ARGUMENT;
    if (callId >= kCallIdScriptBase) return CALL_ID_SCRIPT;
    if (callId >= 0 && callId < Code_Function_Table.count) return CALL_ID_BUILTIN;
    return CALL_ID_NONE;
}

namespace {

void FillEntry(SBuiltinFunction& entry, TBuiltinFunction function, int32_t argumentCount, bool flag)
{
    entry.function = function;
    entry.argumentCount = argumentCount;
    entry.flag = flag ? 1 : 0;
    entry.reserved = -1;
    entry.fastGeneration = 0;
}

// RefillEntry past its first case; kept out of line so that case saves no
// registers.
[[gnu::noinline]] bool AddEntry(const char* name, TBuiltinFunction function, int32_t argumentCount, bool flag,
                                const SBuiltinRow* row)
{
    // The carried entry at this place bears the name already (a stored name
    // is never longer than the limit), so it keeps its bytes and its index
    // slot, and no length is needed.
    SBuiltinTable& table = Code_Function_Table;
    const int32_t next = table.count;
    if (next < Carried && next < table.capacity && strcmp(table.entries[next].name, name) == 0) {
        FillEntry(table.entries[next], function, argumentCount, flag);
        table.sources[next] = StaticNames ? name : nullptr;
        table.rows[next] = StaticNames ? row : nullptr;
        table.count = next + 1;
        return true;
    }
    const size_t length = strlen(name);
    // Built-in ids must stay below the script range.
    if (length > size_t(kBuiltinNameLength) || Code_Function_Table.count >= kCallIdScriptBase) return false;
    AdoptSpare();
    if (Code_Function_Table.count == Code_Function_Table.capacity && !Grow()) return false;
    const int32_t at = Code_Function_Table.count++;
    SBuiltinFunction& entry = Code_Function_Table.entries[at];
    // A carried entry of the same name keeps its bytes and its index slot;
    // any other name ends the carry, and the index is made again.
    const bool same = at < Carried && memcmp(entry.name, name, length + 1) == 0;
    if (!same) {
        if (at < Carried) {
            FreeIndex(Code_Function_Table);
            SetCarried(0);
        }
        memset(entry.name, 0, sizeof entry.name);
        memcpy(entry.name, name, length);
    }
    FillEntry(entry, function, argumentCount, flag);
    Code_Function_Table.sources[at] = StaticNames ? name : nullptr;
    Code_Function_Table.rows[at] = StaticNames ? row : nullptr;
    return true;
}

// The registration's quick case: a load registering again, a name from
// unchanging storage at the address the carried entry at this place came
// from is that entry's name, known without reading it. Entries below
// QuickBound() may take it.
int32_t QuickBound(const SBuiltinTable& table)
{
    return std::min(StaticCarried, table.capacity);
}

bool IsCarriedFrom(const char* const* sources, int32_t next, int32_t bound, const char* name)
{
    return next < bound && sources[next] == name;
}

// Code_Function_Add of the fields of `row` (null when they come from no
// row), which the entry remembers while names are static.
bool RefillEntry(const char* name, TBuiltinFunction function, int32_t argumentCount, bool flag,
                 const SBuiltinRow* row)
{
    if (name == nullptr) name = "";
    SBuiltinTable& table = Code_Function_Table;
    const int32_t next = table.count;
    if (IsCarriedFrom(table.sources, next, QuickBound(table), name)) {
        FillEntry(table.entries[next], function, argumentCount, flag);
        table.rows[next] = row;
        table.count = next + 1;
        return true;
    }
    return AddEntry(name, function, argumentCount, flag, row);
}

// A carried entry mostly holds its row's function still, so it is written
// only when it does not: thousands of entries, each on a line of its own,
// are then only read, which costs about half what writing them does.
inline void Repoint(SBuiltinFunction& entry, TBuiltinFunction function)
{
    if (entry.function != function) entry.function = function;
}

// Of the rows from `row` to `end`, the leading ones that filled the
// carried entries at the table's count the last time: each of those
// entries holds its row's name, count and flag already, and only its
// function may have been re-pointed since. Gives the first row past them.
const SBuiltinRow* AddCarriedRows(const SBuiltinRow* row, const SBuiltinRow* end)
{
    SBuiltinTable& table = Code_Function_Table;
    const int32_t next = table.count;
    const int32_t carried = QuickBound(table) - next;
    if (carried <= 0) return row;
    // Counted up from -run to 0: the entries and the rows they came from
    // are addressed from the run's end.
    const ptrdiff_t run = std::min(end - row, ptrdiff_t(carried));
    const SBuiltinRow* const* from = table.rows + next + run;
    SBuiltinFunction* entries = table.entries + next + run;
    ptrdiff_t k = -run;
    // Four at a time while four whole rows match, then one at a time up to
    // the first that does not: thousands of rows, all of them carried.
    for (; k <= -4 && from[k] == row && from[k + 1] == row + 1 && from[k + 2] == row + 2 && from[k + 3] == row + 3;
         k += 4, row += 4) {
        Repoint(entries[k], row[0].function);
        Repoint(entries[k + 1], row[1].function);
        Repoint(entries[k + 2], row[2].function);
        Repoint(entries[k + 3], row[3].function);
    }
    for (; k != 0 && from[k] == row; ++k, ++row) Repoint(entries[k], row->function);
    table.count = next + int32_t(run + k);
    return row;
}

}  // namespace

bool Code_Function_Add(const char* name, TBuiltinFunction function, int32_t argumentCount, bool flag)
{
    return RefillEntry(name, function, argumentCount, flag, nullptr);
}

void Code_Function_AddRowList(const SBuiltinRow* rows, size_t count)
{
    const SBuiltinRow* const end = rows + count;
    for (const SBuiltinRow* row = rows;; ++row) {
        row = AddCarriedRows(row, end);
        if (row == end) return;
        RefillEntry(row->name, row->function, row->argumentCount, row->flag, row);
    }
}

void Code_Function_BeginStaticNames()
{
    SetStaticNames(true);
}

void Code_Function_EndStaticNames()
{
    SetStaticNames(false);
}

bool Code_Function_Reserve(int32_t count)
{
    AdoptSpare();
    const int32_t missing = std::min(count, kCallIdScriptBase) - Code_Function_Table.capacity;
    return missing <= 0 || Grow((missing + kBuiltinTableGrowth - 1) / kBuiltinTableGrowth);
}

void Code_Function_Replace(const char* name, TBuiltinFunction function)
{
    if (name == nullptr) return;
    int32_t index = FindEntry(name);
    if (index >= 0) Code_Function_Table.entries[index].function = function;
}

bool Code_Function_Find(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    if (int32_t script = Asset_Find(ASSET_SCRIPT, name); script >= 0) {
        *id = kCallIdScriptBase + script;
        return true;
    }
    if (int32_t extension = Asset_Find(ASSET_EXTENSION_FUNCTION, name); extension >= 0) {
        *id = kCallIdExtensionBase + extension;
        return true;
    }
    *id = FindEntry(name);
    return *id >= 0;
}

bool Code_Function_FindNonScript(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    return Code_Function_FindNonScriptHashed(name, Code_NameHash(name), id);
}

bool Code_Function_FindNonScriptHashed(const char* name, uint32_t hash, int32_t* id)
{
    if (int32_t extension = Asset_Find(ASSET_EXTENSION_FUNCTION, name); extension >= 0) {
        *id = kCallIdExtensionBase + extension;
        return true;
    }
    *id = FindEntryHashed(name, hash);
    return *id >= 0;
}

int32_t Code_Function_GetArgCount(int32_t callId)
{
    switch (Code_Function_CallIdKind(callId)) {
    case CALL_ID_EXTENSION: return VM_ExtensionArgCount(callId - kCallIdExtensionBase);
    case CALL_ID_SCRIPT:
    case CALL_ID_SCRIPT_FROM_ARGUMENT: return kArgCountAny;
    case CALL_ID_BUILTIN: return Code_Function_Table.entries[callId].argumentCount;
    case CALL_ID_NONE: break;
    }
    return kArgCountNoFunction;
}

void Code_Function_GetInfo(int32_t index, const char** name, TBuiltinFunction* function, int32_t* argumentCount,
                           int32_t* flag)
{
    SBuiltinFunction* entry = Code_Function_Entry(index);
    if (entry == nullptr) return;
    if (name != nullptr) *name = entry->name;
    if (function != nullptr) *function = entry->function;
    if (argumentCount != nullptr) *argumentCount = entry->argumentCount;
    if (flag != nullptr) *flag = entry->flag;
}

const char* Code_Function_CurrentName()
{
    return Code_Function_Current != nullptr ? Code_Function_Current->name : "<unknown>";
}

void Code_Function_Free()
{
    SBuiltinTable& t = Code_Function_Table;
    if (t.entries != nullptr) {
        // Kept for the next registration (the next load's first pass).
        FreeSpare();
        Spare = {t.entries, t.capacity, t.count, t.nameIndex, t.sources, t.rows};
    } else {
        FreeIndex(t);
    }
    SetCarried(0);
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    Code_Function_Current = nullptr;
    Code_Function_ForgetFastForms();
}

void Code_Function_Release()
{
    Code_Function_Free();
    FreeSpare();
    SetStaticNames(false);
}

void Code_Function_SetFastForm(TBuiltinFunction function, int32_t argumentCount, TBuiltinFastForm fast)
{
    if (function == nullptr || fast == nullptr) return;
    for (int32_t i = 0; i < Code_Function_FastFormCount; ++i)
        if (Code_Function_FastForms[i].function == function) return;
    if (Code_Function_FastFormCount == kBuiltinFastForms) return;
    Code_Function_FastForms[Code_Function_FastFormCount++] = {function, argumentCount, fast};
    NextFastGeneration();
}

void Code_Function_ForgetFastForms()
{
    Code_Function_FastFormCount = 0;
    NextFastGeneration();
}

void Code_Function_RefreshFastForm(SBuiltinFunction* entry)
{
    entry->fastOf = entry->function;
    entry->fast = nullptr;
    entry->fastArgumentCount = -1;
    entry->fastGeneration = Code_Function_FastGeneration;
    for (int32_t i = 0; i < Code_Function_FastFormCount; ++i) {
        const SBuiltinFastForm& form = Code_Function_FastForms[i];
        if (form.function != entry->function) continue;
        entry->fast = form.fast;
        entry->fastArgumentCount = form.argumentCount;
        return;
    }
}
