// The built-in function table: every built-in script function of the runner
// lives in one array of SBuiltinFunction entries and is called by its index.
// The table is filled once at start-up, one registration function per
// built-in module, then names are resolved to call ids and calls address
// entries by index. It is freed at shutdown.
//
// Call ids name every callable thing with one integer:
//   0 to count - 1        the built-in at that table index
//   100000 to 499998      script (id - 100000)
//   499999                the interpreter's call of the script whose index
//                         is the call's first argument (never a lookup result)
//   500000 and up         extension function (id - 500000)
// Ids between the table's count and 99999, and negative ids, name nothing.
//
// Main thread only; registration ends before any game code runs, and after
// it the array no longer moves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"

// The built-in signature, TBuiltinFunction, is the value layer's
// (Base/ScriptValue.h).

// Characters kept of a name. One registered name is exactly this long, so
// the field has room for its terminator as well.
constexpr int32_t kBuiltinNameLength = 64;
// Entries added each time a full table grows.
constexpr int32_t kBuiltinTableGrowth = 500;

constexpr int32_t kCallIdScriptBase = 100000;
constexpr int32_t kCallIdScriptFromArgument = 499999;
constexpr int32_t kCallIdExtensionBase = 500000;
// Argument count answered for a call id that names nothing.
constexpr int32_t kArgCountNoFunction = -100;
// Argument count of a built-in (or script) that takes any number.
constexpr int32_t kArgCountAny = -1;

// A built-in's fast form, for the interpreter's call of it. Given arguments
// of the kinds it takes, as many as it was paired for, it writes the result
// the built-in would and answers true, doing nothing else: no report, no
// argument getter, no game code. For any other arguments it answers false
// with nothing changed, and the built-in itself then runs, reporting what
// it reports. The interpreter hands it a result that holds real 0.
typedef bool (*TBuiltinFastForm)(ScriptValue* result, const ScriptValue* args);

struct SBuiltinFunction {
    char name[kBuiltinNameLength + 1];
    TBuiltinFunction function;  // re-pointed by Code_Function_Replace
    int32_t argumentCount;      // kArgCountAny: any number
    uint8_t flag;               // as registered; stored and reported only
    int32_t reserved;           // -1
    // The fast form of `function` as last looked up (Code_Function_
    // EntryFastForm): good while the entry still points at fastOf and no
    // pair was made or forgotten since (Code_Function_FastGeneration).
    TBuiltinFunction fastOf;
    TBuiltinFastForm fast;  // null: none
    int32_t fastArgumentCount;
    uint32_t fastGeneration;
};

struct SBuiltinNameIndex;
struct SBuiltinRow;

// Invariant: 0 <= count <= capacity; entries holds capacity entries (null
// while capacity is 0).
struct SBuiltinTable {
    SBuiltinFunction* entries;
    int32_t count;
    int32_t capacity;
    // The names' hash index, owned with the array and freed with it: made by
    // the first look-up and brought up to date by the first one after entries
    // were added. A table saved and put back whole keeps the index of its own
    // entries.
    SBuiltinNameIndex* nameIndex = nullptr;
    // For each entry (capacity of them, owned with the array), the address
    // its name was copied from when that lies in storage that never changes
    // (see Code_Function_BeginStaticNames), null otherwise.
    const char** sources = nullptr;
    // For each entry, the row it was filled from when that row was given
    // between Code_Function_BeginStaticNames and its end, null otherwise.
    // Lies in the block of `sources`, after its capacity entries.
    const SBuiltinRow** rows = nullptr;
};

extern SBuiltinTable Code_Function_Table;

// The built-in being called, named by the argument getters' error texts;
// null outside a call. Set for the duration of each call by whoever makes
// it (VM_CallBuiltin, the interpreter's call instruction).
extern SBuiltinFunction* Code_Function_Current;

enum ECallIdKind {
    CALL_ID_NONE,
    CALL_ID_BUILTIN,
    CALL_ID_SCRIPT,
    CALL_ID_SCRIPT_FROM_ARGUMENT,
    CALL_ID_EXTENSION,
};

// What a call id names, by the ranges above.
ECallIdKind Code_Function_CallIdKind(int32_t callId);

// Appends an entry (a null name counts as empty). No check for duplicates:
// a name registered twice resolves to its first entry. A full table grows
// by kBuiltinTableGrowth entries. False, with the table unchanged, for a
// name longer than kBuiltinNameLength, when the table cannot grow, or when
// it already holds kCallIdScriptBase entries.
bool Code_Function_Add(const char* name, TBuiltinFunction function, int32_t argumentCount, bool flag);

// Between these two calls every name given to Code_Function_Add lies in
// storage that stays unchanged for the life of the process (the runner's
// registration tables), and every row list given to
// Code_Function_AddRowList stays unchanged, name pointers and all, until
// the table is released (Code_Function_Release). A load's registration
// adds the same names in the same order as the last one, so an entry
// carried over from it whose name came from the same address is known to
// bear that name without reading it, and one filled from the same row is
// known to hold that row's name, count and flag: only its function is set
// again, as Code_Function_Replace may have re-pointed it.
void Code_Function_BeginStaticNames();
void Code_Function_EndStaticNames();

// Grows the table at once to the capacity that adding entries up to
// `count` in all would reach, so that a caller who knows how many it adds
// copies the table once. False, with the table unchanged, without memory.
bool Code_Function_Reserve(int32_t count);

// One row of a module's registration table: Code_Function_Add's arguments.
struct SBuiltinRow {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
    bool flag;
};

// Adds `count` rows in their order, as Code_Function_Add would one by one.
void Code_Function_AddRowList(const SBuiltinRow* rows, size_t count);

// Adds the rows in their order.
template <size_t Count>
void Code_Function_AddRows(const SBuiltinRow (&rows)[Count])
{
    Code_Function_AddRowList(rows, Count);
}

template <size_t Count>
void Code_Function_AddRows(const std::array<SBuiltinRow, Count>& rows)
{
    Code_Function_AddRowList(rows.data(), Count);
}

// A module's registration table of its own entry type as rows, made at
// compile time (into a constexpr variable): `makeRow(entry)` gives each
// entry's row. The rows keep the entries' name pointers, so they register
// as static names just as a table written as rows does.
template <typename Entry, size_t Count, typename MakeRow>
constexpr std::array<SBuiltinRow, Count> Code_Function_RowsMadeBy(const Entry (&entries)[Count], MakeRow makeRow)
{
    std::array<SBuiltinRow, Count> rows{};
    for (size_t i = 0; i < Count; ++i) rows[i] = makeRow(entries[i]);
    return rows;
}

// The rows of entries that have a name, a function and an argument count,
// each registered with `flag`.
template <typename Entry, size_t Count>
constexpr std::array<SBuiltinRow, Count> Code_Function_RowsOf(const Entry (&entries)[Count], bool flag)
{
    return Code_Function_RowsMadeBy(entries, [flag](const Entry& entry) {
        return SBuiltinRow{entry.name, entry.function, entry.argumentCount, flag};
    });
}

// Adds the rows whose entries `leftOut(entry)` does not leave out, in their
// order, each run of kept rows as one list (rows[i] is entries[i]'s row).
template <typename Entry, size_t Count, typename LeftOut>
void Code_Function_AddRowsExcept(const std::array<SBuiltinRow, Count>& rows, const Entry (&entries)[Count],
                                 LeftOut leftOut)
{
    size_t start = 0;
    for (size_t i = 0; i <= Count; ++i) {
        if (i < Count && !leftOut(entries[i])) continue;
        if (i > start) Code_Function_AddRowList(rows.data() + start, i - start);
        start = i + 1;
    }
}

// Re-points the first entry of exactly that name (case-sensitive); nothing
// changes when there is none.
void Code_Function_Replace(const char* name, TBuiltinFunction function);

// Resolves a name to a call id: a script of that name first (100000 +
// index), then an extension function (500000 + id), then the first table
// entry of that name. False, with *id -1, for a null or empty name or one
// that names nothing. Scripts and extension functions are asked through
// the asset registry (Code/Code_Assets.h), so only registered kinds answer.
bool Code_Function_Find(const char* name, int32_t* id);
// Code_Function_Find for a name known to name no script: an extension
// function, then the first table entry of that name.
bool Code_Function_FindNonScript(const char* name, int32_t* id);
// Code_Function_FindNonScript for a name that is neither null nor empty,
// with its Code_NameHash value (Code/Code_NameHash.h) already worked out.
bool Code_Function_FindNonScriptHashed(const char* name, uint32_t hash, int32_t* id);

// Argument count of a call id: an extension function's count for 500000 and
// up (kArgCountNoFunction when none has the id), kArgCountAny for the script
// range 100000 to 499999, the entry's count for a built-in, and
// kArgCountNoFunction for any other id.
int32_t Code_Function_GetArgCount(int32_t callId);

// Copies an entry's fields out (the name as a pointer into the table, valid
// until the table is freed). Any output may be null. An index that names
// no entry leaves every output as it was.
void Code_Function_GetInfo(int32_t index, const char** name, TBuiltinFunction* function, int32_t* argumentCount,
                           int32_t* flag);

// The entry at a built-in call id, or null when the id names none. The
// table never holds kCallIdScriptBase entries, so every index below its
// count is a built-in id.
inline SBuiltinFunction* Code_Function_Entry(int32_t callId)
{
    if (uint32_t(callId) >= uint32_t(Code_Function_Table.count)) return nullptr;
    return &Code_Function_Table.entries[callId];
}


struct SBuiltinFastForm {
    TBuiltinFunction function;
    int32_t argumentCount;
    TBuiltinFastForm fast;
};

// Pairs kept at most.
constexpr int32_t kBuiltinFastForms = 8;
extern SBuiltinFastForm Code_Function_FastForms[kBuiltinFastForms];
extern int32_t Code_Function_FastFormCount;

// Pairs a native function, called with `argumentCount` arguments, with its
// fast form. The pair holds for whatever entry points at the function, so
// an entry re-pointed by Code_Function_Replace leaves it. A function paired
// already keeps its first form; past kBuiltinFastForms pairs nothing is
// kept. Code_Function_Free forgets every pair, as the registration after
// it pairs them again.
void Code_Function_SetFastForm(TBuiltinFunction function, int32_t argumentCount, TBuiltinFastForm fast);
// Forgets every pair (as Code_Function_Free does), keeping the table.
void Code_Function_ForgetFastForms();

// The fast form of a call of `function` with n arguments; null for none.
inline TBuiltinFastForm Code_Function_FastForm(TBuiltinFunction function, int32_t n)
{
    for (int32_t i = 0; i < Code_Function_FastFormCount; ++i) {
        const SBuiltinFastForm& form = Code_Function_FastForms[i];
        if (form.function == function) return form.argumentCount == n ? form.fast : nullptr;
    }
    return nullptr;
}

// Changes each time a pair is made or every pair forgotten; never 0, so
// that an entry whose fast form was never looked up is out of date.
extern uint32_t Code_Function_FastGeneration;

// Looks the entry's fast form up again and keeps it in the entry.
void Code_Function_RefreshFastForm(SBuiltinFunction* entry);

// Code_Function_FastForm of the entry's function, kept in the entry while
// neither its function nor the pairs change.
inline TBuiltinFastForm Code_Function_EntryFastForm(SBuiltinFunction* entry, int32_t n)
{
    if (__builtin_expect(entry->fastOf != entry->function || entry->fastGeneration != Code_Function_FastGeneration, 0))
        Code_Function_RefreshFastForm(entry);
    return entry->fastArgumentCount == n ? entry->fast : nullptr;
}

// Name of the built-in being called, "<unknown>" outside a call.
const char* Code_Function_CurrentName();

// Empties the table (shutdown, a new game's load). Its array and name index
// are kept aside, and the next registration into an empty table takes them
// back: the index stays good while the same names come in the same order.
void Code_Function_Free();
// Empties the table and frees what Code_Function_Free keeps aside, so no
// block of the table is left (a test's or a fuzz run's clean start).
void Code_Function_Release();
