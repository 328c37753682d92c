// The ds_map built-ins and the typed add that compiled game code calls.
// (Platform code builds maps and lists from plain C types through the
// native interface beside the data structures, DS_Native.h.)
//
// Maps are also built and filled on other threads (asynchronous events,
// native extensions), so every built-in here holds "DsMutex" from before its
// first argument read until it returns. Values handed back to game code go
// through DS_CopyOut: an owned list or map comes back as its plain index.
#include "Function/Function_DS_Map.h"

#include <cstdint>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Extension/External_Call.h"
#include "Function/Function_DS.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_Value.h"

namespace {

void ReportMissing()
{
    Error_ShowRuntime(kDSMissingMessage, false);
}

void SetNumber(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The map named by argument `which`, or null after the report. The caller
// holds "DsMutex".
CDS_Map* ArgumentMap(const ScriptValue* args, int32_t which)
{
    CDS_Map* map = MapTable.Get(ZQGetInt32(args, which));
    if (map == nullptr) ReportMissing();
    return map;
}

// ------------------------------------------------- nested structures ---

// What a list or map entry refers to: its table's length and whether a slot
// is live, its mark, and the message for an index that names nothing.
struct SNestedKind {
    uint32_t mark;
    // A map may not be replaced into an entry of itself.
    bool refusesOwnIndex;
    const char* invalid;
    int32_t (*length)();
    bool (*live)(int32_t index);
};

const SNestedKind kNestedList = {
    DS_MARK_LIST, false, "Invalid list index for value", [] { return ListTable.length; },
    [](int32_t index) { return ListTable.Get(index) != nullptr; }};
const SNestedKind kNestedMap = {
    DS_MARK_MAP, true, "Invalid map index for value", [] { return MapTable.length; },
    [](int32_t index) { return MapTable.Get(index) != nullptr; }};

// ds_map_add_list / ds_map_add_map: the structure index must be a plain
// number (whole kind word 0: an int32 or a value already marked is
// refused), and names the structure truncated toward zero. The entry
// stores the number as given with the mark, so the map owns the structure
// from then on.
void AddNested(ScriptValue* result, ScriptValue* args, const SNestedKind& nested)
{
    SDsLock lock;
    SetNumber(result, 0.0);
    CDS_Map* map = ArgumentMap(args, 0);
    if (map == nullptr) return;
    const ScriptValue* given = &args[2];
    // The range test on the double also keeps NaN and huge values away
    // from the conversion below.
    if (given->kind != KIND_NUMBER || !(given->real > -1.0 && given->real < double(nested.length())) ||
        !nested.live(int32_t(given->real))) {
        Error_ShowRuntime(nested.invalid, false);
        return;
    }
    ScriptValue marked = ScriptValue::FromReal(given->real);
    marked.kind = nested.mark;
    SetNumber(result, map->Add(&args[1], &marked) ? 1.0 : 0.0);
}

// A numeric argument keeps its kind and payload (the class reads the index
// back by kind); any other accepted kind is stored as the plain number, so
// no string or object ever carries a mark.
ScriptValue MarkedIndex(const ScriptValue* given, int32_t index, uint32_t mark)
{
    ScriptValue marked = ScriptValue::FromReal(double(index));
    switch (given->Kind()) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        marked.i64 = given->i64;
        marked.kind = given->kind & 0x0FFFFFFFu;
        break;
    default:
        break;
    }
    marked.kind = (marked.kind & ~(DS_MARK_LIST | DS_MARK_MAP)) | mark;
    return marked;
}

// ds_map_replace_list / ds_map_replace_map: any numeric kind names the
// structure. A structure the replaced value owned stays alive.
void ReplaceNested(ScriptValue* result, ScriptValue* args, const SNestedKind& nested)
{
    SDsLock lock;
    SetNumber(result, 0.0);
    CDS_Map* map = ArgumentMap(args, 0);
    if (map == nullptr) return;
    const int32_t index = ZQGetInt32(args, 2);
    if (nested.refusesOwnIndex && index == ZQGetInt32(args, 0)) {
        Error_ShowRuntime("Unable to use same map for replace", false);
        return;
    }
    if (index < 0 || index >= nested.length() || !nested.live(index)) {
        Error_ShowRuntime(nested.invalid, false);
        return;
    }
    const ScriptValue marked = MarkedIndex(&args[2], index, nested.mark);
    SetNumber(result, map->Replace(&args[1], &marked) ? 1.0 : 0.0);
}

// ----------------------------------------------------------- built-ins ---

void F_MapCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SDsLock lock;
    int32_t buckets = argumentCount >= 1 ? ZQGetInt32(args, 0) : kDSMapDefaultBuckets;
    if (buckets < 1) buckets = kDSMapDefaultBuckets;
    const int32_t index = DS_MapCreate(buckets);
    if (index < 0) ErrorConsole->Output("ds_map_create: no memory left for a new map\n");
    SetNumber(result, double(index));
}

void F_MapDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    const int32_t index = ZQGetInt32(args, 0);
    // A slot inside the table that is already empty is passed over quietly.
    if (index < 0 || index >= MapTable.length) {
        ReportMissing();
        return;
    }
    DS_DestroyMap(index);
}

void F_MapClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    if (CDS_Map* map = ArgumentMap(args, 0)) map->Clear();
}

void F_MapCopy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    CDS_Map* destination = ArgumentMap(args, 0);
    if (destination == nullptr) return;
    if (const CDS_Map* source = ArgumentMap(args, 1)) destination->Assign(source);
}

void F_MapSize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    if (const CDS_Map* map = ArgumentMap(args, 0)) SetNumber(result, double(map->Size()));
}

void F_MapEmpty(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    if (const CDS_Map* map = ArgumentMap(args, 0)) SetNumber(result, map->Empty() ? 1.0 : 0.0);
}

void F_MapAdd(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    SetNumber(result, 0.0);
    if (CDS_Map* map = ArgumentMap(args, 0)) SetNumber(result, map->Add(&args[1], &args[2]) ? 1.0 : 0.0);
}

void F_MapSet(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    if (CDS_Map* map = ArgumentMap(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

void F_MapSetPost(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    CDS_Map* map = ArgumentMap(args, 0);
    if (map == nullptr) return;
    // The class hands the previous value over marks and all; game code
    // gets it through the copy-out rule.
    ScriptValue previous;
    map->Set(&args[1], &args[2], &previous);
    DS_CopyOut(result, &previous);
    DS_ReleaseSlot(&previous);
}

void F_MapSetPre(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    DS_CopyOut(result, &args[2]);
    if (CDS_Map* map = ArgumentMap(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

void F_MapAddList(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    AddNested(result, args, kNestedList);
}

void F_MapAddMap(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    AddNested(result, args, kNestedMap);
}

void F_MapReplace(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    SetNumber(result, 0.0);
    if (CDS_Map* map = ArgumentMap(args, 0)) SetNumber(result, map->Replace(&args[1], &args[2]) ? 1.0 : 0.0);
}

void F_MapReplaceList(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReplaceNested(result, args, kNestedList);
}

void F_MapReplaceMap(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ReplaceNested(result, args, kNestedMap);
}

void F_MapDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    if (CDS_Map* map = ArgumentMap(args, 0)) map->Delete(&args[1]);
}

void F_MapExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    if (const CDS_Map* map = ArgumentMap(args, 0)) SetNumber(result, map->Exists(&args[1]) ? 1.0 : 0.0);
}

void F_MapFindValue(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    const CDS_Map* map = ArgumentMap(args, 0);
    if (map == nullptr) return;
    if (const CDS_MapEntry* entry = map->Find(&args[1])) DS_CopyOut(result, &entry->value);
}

// The finds that answer a key: the entry the class picks, by the key given
// or by none.
template <CDS_MapEntry* (CDS_Map::*Pick)(const ScriptValue*) const>
void F_MapFindKeyFrom(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    const CDS_Map* map = ArgumentMap(args, 0);
    if (map == nullptr) return;
    if (const CDS_MapEntry* entry = (map->*Pick)(&args[1])) DS_CopyOut(result, &entry->key);
}

template <CDS_MapEntry* (CDS_Map::*Pick)() const>
void F_MapFindKeyAtEnd(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    const CDS_Map* map = ArgumentMap(args, 0);
    if (map == nullptr) return;
    if (const CDS_MapEntry* entry = (map->*Pick)()) DS_CopyOut(result, &entry->key);
}

void F_MapWrite(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SDsLock lock;
    CDS_Map* map = ArgumentMap(args, 0);
    if (map == nullptr) return;
    char* text = map->WriteToString();
    if (text == nullptr) {
        ErrorConsole->Output("ds_map_write: no memory left for the map's text\n");
        return;
    }
    ScriptValue_SetString(result, text);
    MemoryManager_Free(text);
}

// (index, text[, legacy]): the map text has one format, so the legacy flag
// is read for its side effects on the argument only. A refused text leaves
// the map empty (the class clears first) and says so on the error console.
void F_MapRead(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    SDsLock lock;
    const int32_t index = ZQGetInt32(args, 0);
    const char* text = ZQGetString(args, 1);
    if (argumentCount > 2) ZQGetInt32(args, 2);
    CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) {
        ReportMissing();
        return;
    }
    // A refused text leaves the map empty; like the other readers, the
    // built-in reports nothing.
    map->ReadFromString(text);
}

struct SMapBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

// In the built-in table's order. The four secure save and load names
// (ds_map_secure_save 2, ds_map_secure_load 1, ds_map_secure_load_buffer 1,
// ds_map_secure_save_buffer 2) belong after ds_map_read and are registered
// there once the secure text exists.
constexpr SMapBuiltin kMapBuiltins[] = {
    {"ds_map_create", F_MapCreate, 0},
    {"ds_map_destroy", F_MapDestroy, 1},
    {"ds_map_clear", F_MapClear, 1},
    {"ds_map_copy", F_MapCopy, 2},
    {"ds_map_size", F_MapSize, 1},
    {"ds_map_empty", F_MapEmpty, 1},
    {"ds_map_add", F_MapAdd, 3},
    {"ds_map_set", F_MapSet, 3},
    {"ds_map_set_pre", F_MapSetPre, 3},
    {"ds_map_set_post", F_MapSetPost, 3},
    {"ds_map_add_list", F_MapAddList, 3},
    {"ds_map_add_map", F_MapAddMap, 3},
    {"ds_map_replace", F_MapReplace, 3},
    {"ds_map_replace_list", F_MapReplaceList, 3},
    {"ds_map_replace_map", F_MapReplaceMap, 3},
    {"ds_map_delete", F_MapDelete, 2},
    {"ds_map_exists", F_MapExists, 2},
    {"ds_map_find_value", F_MapFindValue, 2},
    {"ds_map_find_previous", F_MapFindKeyFrom<&CDS_Map::FindPrevious>, 2},
    {"ds_map_find_next", F_MapFindKeyFrom<&CDS_Map::FindNext>, 2},
    {"ds_map_find_first", F_MapFindKeyAtEnd<&CDS_Map::FindFirst>, 1},
    {"ds_map_find_last", F_MapFindKeyAtEnd<&CDS_Map::FindLast>, 1},
    {"ds_map_write", F_MapWrite, 1},
    {"ds_map_read", F_MapRead, 2},
};
constexpr auto kMapRows = Code_Function_RowsOf(kMapBuiltins, true);

}  // namespace

// ==================================================================== API ===

void DS_RegisterMapFunctions()
{
    Code_Function_AddRows(kMapRows);
    // Native libraries that export "RegisterCallbacks" are handed these;
    // the data structures exist from here on.
    External_Callbacks = {Async_PostEvent, DS_MapCreateFromPairs, DS_MapAddReal, DS_MapAddString};
}

bool DS_MapAdd(int32_t index, const ScriptValue* key, const ScriptValue* value)
{
    SDsLock lock;
    CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) {
        Error_Fatal("Data structure with index %d, does not exist", index);
        return false;
    }
    return map->Add(key, value);
}
