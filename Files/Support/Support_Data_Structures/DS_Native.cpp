#include "Support/Support_Data_Structures/DS_Native.h"

#include "Base/ScriptValue.h"
#include "Platform/Console.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_Value.h"

namespace {

// The live map of an index, or null after the report. The caller holds
// "DsMutex".
CDS_Map* NativeMap(int32_t index)
{
    CDS_Map* map = MapTable.Get(index);
    if (map == nullptr) DS_ReportMissing();
    return map;
}

// Adds under the text's string key; a key already there is refused
// quietly, as ds_map_add refuses it.
void NativeMapAdd(int32_t index, const char* key, const ScriptValue& value)
{
    SDsLock lock;
    CDS_Map* map = NativeMap(index);
    if (map == nullptr) return;
    ScriptValue name;
    ScriptValue_CreateString(&name, key);
    map->Add(&name, &value);
}

// The list functions check the index themselves; they run on the main
// thread and take no lock beyond what the list class takes.
CDS_List* NativeList(int32_t index)
{
    CDS_List* list = ListTable.Get(index);
    if (list == nullptr) DS_ReportMissing();
    return list;
}

void NativeListAdd(int32_t index, const ScriptValue& value)
{
    if (CDS_List* list = NativeList(index)) list->Add(&value);
}

}  // namespace

int32_t DSNative_MapCreate()
{
    SDsLock lock;
    const int32_t index = DS_MapCreate(kDSMapDefaultBuckets);
    if (index < 0) ErrorConsole->Output("ds_map_create: no memory left for a new map\n");
    return index;
}

void DSNative_MapClear(int32_t index)
{
    SDsLock lock;
    if (CDS_Map* map = NativeMap(index)) map->Clear();
}

void DSNative_MapAddInt(int32_t index, const char* key, int32_t value)
{
    NativeMapAdd(index, key, ScriptValue::FromReal(double(value)));
}

void DSNative_MapAddReal(int32_t index, const char* key, double value)
{
    NativeMapAdd(index, key, ScriptValue::FromReal(value));
}

void DSNative_MapAddInt64(int32_t index, const char* key, int64_t value)
{
    NativeMapAdd(index, key, ScriptValue::FromInt64(value));
}

void DSNative_MapAddString(int32_t index, const char* key, const char* value)
{
    ScriptValue text;
    ScriptValue_CreateString(&text, value);
    NativeMapAdd(index, key, text);
}

void DSNative_MapAddPtr(int32_t index, const char* key, void* value)
{
    ScriptValue pointer;
    pointer.ptr = value;
    pointer.kind = KIND_PTR;
    NativeMapAdd(index, key, pointer);
}

void DSNative_MapAddValue(int32_t index, const char* key, const ScriptValue* value)
{
    const ScriptValue undefined;
    NativeMapAdd(index, key, value != nullptr ? *value : undefined);
}

// The map is checked first, then the list; the entry holds the index
// marked, so destroying the map destroys the list.
void DSNative_MapAddList(int32_t index, const char* key, int32_t list)
{
    SDsLock lock;
    CDS_Map* map = NativeMap(index);
    if (map == nullptr) return;
    if (ListTable.Get(list) == nullptr) {
        DS_ReportError("Invalid list index for value");
        return;
    }
    ScriptValue name;
    ScriptValue_CreateString(&name, key);
    ScriptValue marked = ScriptValue::FromReal(double(list));
    marked.kind = DS_MARK_LIST;
    map->Add(&name, &marked);
}

int32_t DSNative_ListCreate()
{
    const int32_t index = DS_CreateList();
    if (index < 0) ErrorConsole->Output("ds_list_create: no memory left for a new list\n");
    return index;
}

void DSNative_ListClear(int32_t index)
{
    if (CDS_List* list = NativeList(index)) list->Clear();
}

void DSNative_ListAddInt(int32_t index, int32_t value)
{
    NativeListAdd(index, ScriptValue::FromReal(double(value)));
}

void DSNative_ListAddInt64(int32_t index, int64_t value)
{
    NativeListAdd(index, ScriptValue::FromInt64(value));
}

void DSNative_ListAddReal(int32_t index, double value)
{
    NativeListAdd(index, ScriptValue::FromReal(value));
}

void DSNative_ListAddString(int32_t index, const char* value)
{
    ScriptValue text;
    ScriptValue_CreateString(&text, value);
    NativeListAdd(index, text);
}

// The map index is appended as a plain number and then marked, as
// ds_list_mark_as_map marks it, so the list owns the map exactly as game
// code would have made it.
void DSNative_ListAddMap(int32_t index, int32_t map)
{
    CDS_List* list = NativeList(index);
    if (list == nullptr) return;
    const ScriptValue value = ScriptValue::FromReal(double(map));
    if (!list->Add(&value)) return;
    if (ScriptValue* item = list->GetItem(list->Size() - 1)) item->kind |= DS_MARK_MAP;
}
