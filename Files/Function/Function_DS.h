// The data-structure built-ins (ds_*): registration in the table's fixed
// order, ds_exists, the grid access switch, and freeing every structure at
// shutdown.
#pragma once

#include <cstdint>

struct ScriptValue;
class CInstance;

// Registers every ds built-in, group by group: general (ds_set_precision,
// ds_exists), stack, queue, list, map (the secure save and load last),
// priority, grid. Installs the
// runtime-error report for the data-structure module's messages.
void DS_InitFunctions();

// The groups, each registering its names in order (called by
// DS_InitFunctions only).
void DS_RegisterStackQueueListFunctions();
void DS_RegisterMapFunctions();
// The four secure map built-ins (Function_DS_Secure.h) follow the map
// group.
void DS_RegisterPriorityGridFunctions();

// ds_set_precision (prec): the data structures' comparison tolerance
// becomes |prec|; no result. Registered with the general group, ahead of
// the stack, queue and list built-ins it is defined beside.
void F_DsSetPrecision(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* args);

// Points ds_grid_set and ds_grid_get at their bounds-checking (true) or
// unchecked implementations (release mode).
void DS_SetGridChecks(bool checked);

// Shutdown: every structure destroyed under "DsMutex" (maps, lists,
// stacks, queues, grids, priority queues), the network module's event-map
// indices forgotten. Table lengths stay; every slot is empty.
void DS_FreeAll();
