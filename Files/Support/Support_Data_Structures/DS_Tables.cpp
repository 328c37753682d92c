/*
 * Owns the six index tables and carries a structure from creation through lookup to destruction.
 * Creation passes a new object to StoreNew, which gives it an index; destruction goes through
 * DestroyAt, which empties the slot before deleting. Map operations that take SDsLock do so for
 * themselves, and some call others that take it again, so the lock has to be re-entrant on one
 * thread. Misuse is reported through one replaceable callback shared by all kinds.
 */
#include "Support/Support_Data_Structures/DS_Tables.h"

#include "Platform/Console.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Value.h"

DSTable<CDS_Stack> StackTable;
DSTable<CDS_Queue> QueueTable;
DSTable<CDS_List> ListTable;
DSTable<CDS_Map> MapTable;
DSTable<CDS_Priority> PriorityTable;
DSTable<CDS_Grid> GridTable;

namespace {

TDSErrorReporter ErrorReporter = nullptr;

// Takes ownership of made: it ends up in the table or is deleted here. A null comes from a class
// operator new that found no memory, and uses up no index.
template <typename T>
int32_t StoreNew(DSTable<T>& table, T* made)
{
    if (made == nullptr) return -1;
    // With indices 0 to 4 filled and 2 destroyed, the next structure gets 2 and the one after it
    // 5.
    const int32_t index = table.AllocSlot();
    if (index < 0) {
        delete made;
        return -1;
    }
    table.entries[index] = made;
    return index;
}

template <typename T>
bool DestroyAt(DSTable<T>& table, int32_t index)
{
    T* structure = table.Get(index);
    if (structure == nullptr) return false;
    // Emptied first so that a destructor reaching this index again finds null instead of a
    // half-destroyed object.
    table.Free(index);
    delete structure;
    return true;
}

template <typename T>
T** Entries(DSTable<T>& table, int32_t* length)
{
    *length = table.length;
    return table.entries;
}

}  // namespace

void DS_SetErrorReporter(TDSErrorReporter reporter) { ErrorReporter = reporter; }

void DS_ReportError(const char* message)
{
    if (ErrorReporter != nullptr)
        ErrorReporter(message);
    else
        ErrorConsole->Output("%s\n", message);
}

void DS_ReportMissing() { DS_ReportError(kDSMissingMessage); }

// The slot stays null until the caller fills it, yet later searches start beyond it. A caller that
// gives up must hand it back with Free, or it stays unused.
int32_t DS_AllocMapSlot()
{
    SDsLock lock;
    return MapTable.AllocSlot();
}

int32_t DS_AllocListSlot() { return ListTable.AllocSlot(); }

int32_t DS_StackCreate() { return StoreNew(StackTable, new CDS_Stack()); }
int32_t DS_QueueCreateEmpty() { return StoreNew(QueueTable, new CDS_Queue()); }
int32_t DS_CreateList() { return StoreNew(ListTable, new CDS_List()); }
int32_t DS_PriorityCreate() { return StoreNew(PriorityTable, new CDS_Priority()); }
int32_t DS_CreateGrid(int32_t width, int32_t height) { return StoreNew(GridTable, new CDS_Grid(width, height)); }

int32_t DS_MapCreate(int32_t buckets)
{
    SDsLock lock;
    return StoreNew(MapTable, new CDS_Map(buckets));
}

CDS_Stack* DS_FindStack(int32_t index) { return StackTable.Get(index); }
CDS_Queue* DS_FindQueue(int32_t index) { return QueueTable.Get(index); }
CDS_List* DS_FindList(int32_t index) { return ListTable.Get(index); }
CDS_Priority* DS_FindPriority(int32_t index) { return PriorityTable.Get(index); }
CDS_Grid* DS_FindGrid(int32_t index) { return GridTable.Get(index); }

CDS_Map* DS_FindMap(int32_t index)
{
    SDsLock lock;
    return MapTable.Get(index);
}

CDS_List* DS_GetList(int32_t index)
{
    CDS_List* list = ListTable.Get(index);
    if (list == nullptr) DS_ReportMissing();
    return list;
}

CDS_Stack** DS_GetStackTable(int32_t* length) { return Entries(StackTable, length); }
CDS_Queue** DS_GetQueueTable(int32_t* length) { return Entries(QueueTable, length); }
CDS_List** DS_GetListTable(int32_t* length) { return Entries(ListTable, length); }
// No lock is taken here, unlike DS_FindMap, so a walk that may overlap map creation on another
// thread needs the caller to hold it.
CDS_Map** DS_GetMapTable(int32_t* length) { return Entries(MapTable, length); }
CDS_Priority** DS_GetPriorityTable(int32_t* length) { return Entries(PriorityTable, length); }
CDS_Grid** DS_GetGridTable(int32_t* length) { return Entries(GridTable, length); }

bool DS_DestroyStack(int32_t index) { return DestroyAt(StackTable, index); }
bool DS_DestroyQueue(int32_t index) { return DestroyAt(QueueTable, index); }
bool DS_DestroyPriority(int32_t index) { return DestroyAt(PriorityTable, index); }
bool DS_DestroyGrid(int32_t index) { return DestroyAt(GridTable, index); }

bool DS_DestroyList(int32_t index)
{
    SDsLock lock;
    const CDS_List* list = ListTable.Get(index);
    // While a list is being cleared its slot may still be filled, so the empty-slot test alone
    // would not stop contents that refer back to it from deleting it midway.
    if (list == nullptr || list->clearing) return false;
    return DestroyAt(ListTable, index);
}

bool DS_DestroyMap(int32_t index)
{
    SDsLock lock;
    const CDS_Map* map = MapTable.Get(index);
    if (map == nullptr || map->clearing) return false;
    return DestroyAt(MapTable, index);
}

void DS_DestroyAllStructures()
{
    SDsLock lock;
    // Destroying one structure may destroy others nested in it; their slots are then null and the
    // later loops pass over them. Free never shortens a table, so the indices stay steady during
    // the walk.
    for (int32_t i = 0; i < MapTable.length; ++i) DS_DestroyMap(i);
    for (int32_t i = 0; i < ListTable.length; ++i) DS_DestroyList(i);
    for (int32_t i = 0; i < StackTable.length; ++i) DestroyAt(StackTable, i);
    for (int32_t i = 0; i < QueueTable.length; ++i) DestroyAt(QueueTable, i);
    for (int32_t i = 0; i < GridTable.length; ++i) DestroyAt(GridTable, i);
    for (int32_t i = 0; i < PriorityTable.length; ++i) DestroyAt(PriorityTable, i);
}

void DS_Reset()
{
    SDsLock lock;
    // Has to come before the releases, which free the pointer arrays and not the structures they
    // point to.
    DS_DestroyAllStructures();
    MapTable.Release();
    ListTable.Release();
    StackTable.Release();
    QueueTable.Release();
    GridTable.Release();
    PriorityTable.Release();
    DS_SetPrecision(kDSPrecisionDefault);
    ErrorReporter = nullptr;
}
