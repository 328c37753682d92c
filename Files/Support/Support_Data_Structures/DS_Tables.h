// The index tables that name every data structure by an integer: one per
// kind, each handing out its first empty slot (else growing by 16), a
// destroyed structure leaving its slot empty for reuse.
//
// The map table, every map and the destruction of nested lists and maps go
// under "DsMutex" (DS_Mutex.h): event maps are built on other threads. The
// other tables belong to the main thread.
#pragma once

#include <cstdint>

#include "Support/Support_Data_Structures/DS_Table.h"

class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

extern DSTable<CDS_Stack> StackTable;
extern DSTable<CDS_Queue> QueueTable;
extern DSTable<CDS_List> ListTable;
extern DSTable<CDS_Map> MapTable;
extern DSTable<CDS_Priority> PriorityTable;
extern DSTable<CDS_Grid> GridTable;

// ------------------------------------------------------------ reporting ---

// What game code is told of a bad index.
constexpr const char* kDSMissingMessage = "Data structure with index does not exist.";

// Reports a misuse as a non-fatal runtime error. The reporter is installed
// by the built-in module; until then the text goes to the error console.
typedef void (*TDSErrorReporter)(const char* message);
void DS_SetErrorReporter(TDSErrorReporter reporter);
void DS_ReportError(const char* message);
// DS_ReportError(kDSMissingMessage).
void DS_ReportMissing();

// ------------------------------------------------------------ creation ---

// Under "DsMutex": a map slot for the caller to fill while still holding
// the lock. -1 when the table cannot grow.
int32_t DS_AllocMapSlot();
// A list slot for the caller to fill; -1 when the table cannot grow.
int32_t DS_AllocListSlot();

// A new empty structure in its table's first free slot: the index, or -1
// when no memory is left.
int32_t DS_StackCreate();
int32_t DS_QueueCreateEmpty();
int32_t DS_CreateList();
// Under "DsMutex"; a bucket count below 1 gives the default.
int32_t DS_MapCreate(int32_t buckets = 256);
int32_t DS_PriorityCreate();
int32_t DS_CreateGrid(int32_t width, int32_t height);

// ------------------------------------------------------------- lookups ---

// The structure of an index, or null (no message) for an index outside the
// table or an empty slot. DS_FindMap takes "DsMutex" for the lookup; the
// pointer stays valid while the caller keeps the map alive (main thread, or
// holding the lock).
CDS_Stack* DS_FindStack(int32_t index);
CDS_Queue* DS_FindQueue(int32_t index);
CDS_List* DS_FindList(int32_t index);
CDS_Map* DS_FindMap(int32_t index);
CDS_Priority* DS_FindPriority(int32_t index);
CDS_Grid* DS_FindGrid(int32_t index);

// As DS_FindList, reporting kDSMissingMessage for a bad index.
CDS_List* DS_GetList(int32_t index);

// Each table's entries and length, for walks over every structure. The
// array moves when its table grows.
CDS_Stack** DS_GetStackTable(int32_t* length);
CDS_Queue** DS_GetQueueTable(int32_t* length);
CDS_List** DS_GetListTable(int32_t* length);
CDS_Map** DS_GetMapTable(int32_t* length);
CDS_Priority** DS_GetPriorityTable(int32_t* length);
CDS_Grid** DS_GetGridTable(int32_t* length);

// ---------------------------------------------------------- destruction ---

// Destroy the structure of an index and empty its slot; false (nothing
// done) when the index names none. The slot is emptied before the
// structure is destroyed, and a list or map whose clearing is under way is
// passed over, so structures that own each other are each destroyed once.
// The list and map forms run under "DsMutex".
bool DS_DestroyStack(int32_t index);
bool DS_DestroyQueue(int32_t index);
bool DS_DestroyList(int32_t index);
bool DS_DestroyMap(int32_t index);
bool DS_DestroyPriority(int32_t index);
bool DS_DestroyGrid(int32_t index);

// Under "DsMutex": every map, then every list, stack, queue, grid and
// priority queue destroyed; the tables keep their lengths, every slot
// empty.
void DS_DestroyAllStructures();

// Every structure destroyed and every table released (the next structure
// of each kind takes index 0), the tolerance back to its default and the
// reporter to the error console. For tests and a restart.
void DS_Reset();
