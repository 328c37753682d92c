// The ds_stack, ds_queue and ds_list built-ins, and ds_set_precision.
//
// Every built-in names its structure by the index in its first argument
// (ZQGetInt32). An index outside the kind's table, or naming an empty slot,
// is reported as a non-fatal runtime error and leaves the result undefined
// and every structure as it was. Values go to game code as copies without
// their mark bits (DS_CopyOut), so a marked index comes back as a plain
// number.
#include "Function/Function_DS.h"

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_Value.h"

namespace {

void ReportMissing()
{
    Error_ShowRuntime(kDSMissingMessage, false);
}

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The structure named by argument `at`, or null after the report.
template <typename T, DSTable<T>& Table>
T* Lookup(const ScriptValue* args, int32_t at)
{
    T* structure = Table.Get(ZQGetInt32(args, at));
    if (structure == nullptr) ReportMissing();
    return structure;
}

// A slot's value for game code; nothing (undefined) for no slot.
void CopyOutSlot(ScriptValue* result, const ScriptValue* slot)
{
    if (slot != nullptr) DS_CopyOut(result, slot);
}

// ------------------------------------------- built-ins shared by the kinds

template <int32_t (*Create)()>
void F_Create(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, Create());
}

template <typename T, DSTable<T>& Table>
void F_Clear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (T* structure = Lookup<T, Table>(args, 0)) structure->Clear();
}

// (destination, source): the destination is checked first.
template <typename T, DSTable<T>& Table>
void F_Copy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    T* destination = Lookup<T, Table>(args, 0);
    if (destination == nullptr) return;
    const T* source = Lookup<T, Table>(args, 1);
    if (source == nullptr) return;
    destination->Assign(source);
}

template <typename T, DSTable<T>& Table>
void F_Size(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const T* structure = Lookup<T, Table>(args, 0)) SetReal(result, structure->Size());
}

template <typename T, DSTable<T>& Table>
void F_Empty(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const T* structure = Lookup<T, Table>(args, 0)) SetReal(result, structure->Empty() ? 1.0 : 0.0);
}

template <typename T, DSTable<T>& Table>
void F_Write(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    T* structure = Lookup<T, Table>(args, 0);
    if (structure == nullptr) return;
    char* text = structure->WriteToString();
    if (text == nullptr) return;
    ScriptValue_SetString(result, text);
    MemoryManager_Free(text);
}

// (index, text[, legacy]): a refused text changes nothing and is not
// reported.
template <typename T, DSTable<T>& Table>
void F_Read(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    T* structure = Lookup<T, Table>(args, 0);
    if (structure == nullptr) return;
    const char* text = ZQGetString(args, 1);
    const bool legacy = argumentCount > 2 && ZQGetInt32(args, 2) > 0;
    structure->ReadFromString(text, legacy);
}

// (index, value, ...): every value after the index in order. With the
// index alone there is nothing to add, and the call is reported as a bad
// index.
template <typename T, DSTable<T>& Table, bool (T::*Put)(const ScriptValue*)>
void F_PutAll(ScriptValue*, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (argumentCount < 2) {
        ReportMissing();
        return;
    }
    T* structure = Lookup<T, Table>(args, 0);
    if (structure == nullptr) return;
    for (int32_t i = 1; i < argumentCount; ++i)
        if (!(structure->*Put)(&args[i])) return;
}

// A copy of the slot the operation names; undefined when it names none.
template <typename T, DSTable<T>& Table, ScriptValue* (T::*Take)()>
void F_Take(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (T* structure = Lookup<T, Table>(args, 0)) CopyOutSlot(result, (structure->*Take)());
}

// Stacks and queues: destroying an empty slot is reported like any other
// bad index.
template <bool (*Destroy)(int32_t)>
void F_Destroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (!Destroy(ZQGetInt32(args, 0))) ReportMissing();
}

// ---------------------------------------------------------------- queues

// Unlike push and add, enqueueing with the index alone is silent.
void F_QueueEnqueue(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue* args)
{
    if (argumentCount < 2) return;
    F_PutAll<CDS_Queue, QueueTable, &CDS_Queue::Enqueue>(result, self, other, argumentCount, args);
}

// ----------------------------------------------------------------- lists

// An index inside the table that names an empty slot is passed over
// silently (the list may have gone with the list or map that owned it).
void F_ListDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    if (index < 0 || index >= ListTable.length) {
        ReportMissing();
        return;
    }
    DS_DestroyList(index);
}

void F_ListInsert(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_List* list = Lookup<CDS_List, ListTable>(args, 0)) list->Insert(ZQGetInt32(args, 1), &args[2]);
}

void F_ListReplace(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_List* list = Lookup<CDS_List, ListTable>(args, 0)) list->Replace(ZQGetInt32(args, 1), &args[2]);
}

void F_ListDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_List* list = Lookup<CDS_List, ListTable>(args, 0)) list->Delete(ZQGetInt32(args, 1));
}

void F_ListFindIndex(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_List* list = Lookup<CDS_List, ListTable>(args, 0)) SetReal(result, list->Find(&args[1]));
}

void F_ListFindValue(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_List* list = Lookup<CDS_List, ListTable>(args, 0))
        CopyOutSlot(result, list->GetItem(ZQGetInt32(args, 1)));
}

// (index, position): the value at the position becomes the index of a
// structure the list owns. A position outside the list changes nothing.
template <uint32_t Mark>
void F_ListMark(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const CDS_List* list = Lookup<CDS_List, ListTable>(args, 0);
    if (list == nullptr) return;
    ScriptValue* item = list->GetItem(ZQGetInt32(args, 1));
    if (item == nullptr) return;
    item->kind |= Mark;
    DS_CopyOut(result, item);
}

void F_ListSort(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_List* list = Lookup<CDS_List, ListTable>(args, 0)) list->Sort(ZQGetBool(args, 1));
}

void F_ListShuffle(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_List* list = Lookup<CDS_List, ListTable>(args, 0)) list->Shuffle();
}

// What ds_list_set and its two forms answer.
enum class ESetResult { None, Before, After };

// (index, position, value). A position whose storage cannot be had is
// reported by the list and leaves the result undefined.
template <ESetResult Answer>
void F_ListSet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CDS_List* list = Lookup<CDS_List, ListTable>(args, 0);
    if (list == nullptr) return;
    const int32_t position = ZQGetInt32(args, 1);
    ScriptValue previous;
    const bool stored = list->Set(position, &args[2], Answer == ESetResult::Before ? &previous : nullptr);
    if (stored && Answer == ESetResult::Before) DS_CopyOut(result, &previous);
    if (stored && Answer == ESetResult::After) CopyOutSlot(result, list->GetItem(position));
    DS_ReleaseSlot(&previous);
}

// ---------------------------------------------------------- registration

struct SDSBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

using Stack = CDS_Stack;
using Queue = CDS_Queue;
using List = CDS_List;

// In the table's fixed order, stacks, then queues, then lists.
constexpr SDSBuiltin kLinearBuiltins[] = {
    {"ds_stack_create", F_Create<DS_StackCreate>, 0},
    {"ds_stack_destroy", F_Destroy<DS_DestroyStack>, 1},
    {"ds_stack_clear", F_Clear<Stack, StackTable>, 1},
    {"ds_stack_copy", F_Copy<Stack, StackTable>, 2},
    {"ds_stack_size", F_Size<Stack, StackTable>, 1},
    {"ds_stack_empty", F_Empty<Stack, StackTable>, 1},
    {"ds_stack_push", F_PutAll<Stack, StackTable, &Stack::Push>, kArgCountAny},
    {"ds_stack_pop", F_Take<Stack, StackTable, &Stack::Pop>, 1},
    {"ds_stack_top", F_Take<Stack, StackTable, &Stack::Top>, 1},
    {"ds_stack_write", F_Write<Stack, StackTable>, 1},
    {"ds_stack_read", F_Read<Stack, StackTable>, 2},

    {"ds_queue_create", F_Create<DS_QueueCreateEmpty>, 0},
    {"ds_queue_destroy", F_Destroy<DS_DestroyQueue>, 1},
    {"ds_queue_clear", F_Clear<Queue, QueueTable>, 1},
    {"ds_queue_copy", F_Copy<Queue, QueueTable>, 2},
    {"ds_queue_size", F_Size<Queue, QueueTable>, 1},
    {"ds_queue_empty", F_Empty<Queue, QueueTable>, 1},
    {"ds_queue_enqueue", F_QueueEnqueue, kArgCountAny},
    {"ds_queue_dequeue", F_Take<Queue, QueueTable, &Queue::Dequeue>, 1},
    {"ds_queue_head", F_Take<Queue, QueueTable, &Queue::Head>, 1},
    {"ds_queue_tail", F_Take<Queue, QueueTable, &Queue::Tail>, 1},
    {"ds_queue_write", F_Write<Queue, QueueTable>, 1},
    {"ds_queue_read", F_Read<Queue, QueueTable>, 2},

    {"ds_list_create", F_Create<DS_CreateList>, 0},
    {"ds_list_destroy", F_ListDestroy, 1},
    {"ds_list_clear", F_Clear<List, ListTable>, 1},
    {"ds_list_copy", F_Copy<List, ListTable>, 2},
    {"ds_list_size", F_Size<List, ListTable>, 1},
    {"ds_list_empty", F_Empty<List, ListTable>, 1},
    {"ds_list_add", F_PutAll<List, ListTable, &List::Add>, kArgCountAny},
    {"ds_list_insert", F_ListInsert, 3},
    {"ds_list_replace", F_ListReplace, 3},
    {"ds_list_delete", F_ListDelete, 2},
    {"ds_list_find_index", F_ListFindIndex, 2},
    {"ds_list_find_value", F_ListFindValue, 2},
    {"ds_list_mark_as_list", F_ListMark<DS_MARK_LIST>, 2},
    {"ds_list_mark_as_map", F_ListMark<DS_MARK_MAP>, 2},
    {"ds_list_sort", F_ListSort, 2},
    {"ds_list_shuffle", F_ListShuffle, 1},
    {"ds_list_write", F_Write<List, ListTable>, 1},
    {"ds_list_read", F_Read<List, ListTable>, 2},
    {"ds_list_set", F_ListSet<ESetResult::None>, 3},
    {"ds_list_set_post", F_ListSet<ESetResult::Before>, 3},
    {"ds_list_set_pre", F_ListSet<ESetResult::After>, 3},
};
constexpr auto kLinearRows = Code_Function_RowsOf(kLinearBuiltins, true);

}  // namespace

void F_DsSetPrecision(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DS_SetPrecision(ZQGetReal(args, 0));
}

void DS_RegisterStackQueueListFunctions()
{
    Code_Function_AddRows(kLinearRows);
}
