// Registration of the data-structure built-ins, ds_exists, and the
// shutdown that frees every structure.
#include "Function/Function_DS.h"

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS_Secure.h"
#include "Networking/Network.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// The structure kinds game code names in ds_exists (the ds_type_*
// constants).
enum EDSKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

// The table's slot holds a structure. Under "DsMutex".
bool Exists(int32_t kind, int32_t index)
{
    switch (kind) {
        case DS_KIND_MAP: return MapTable.Get(index) != nullptr;
        case DS_KIND_LIST: return ListTable.Get(index) != nullptr;
        case DS_KIND_STACK: return StackTable.Get(index) != nullptr;
        case DS_KIND_QUEUE: return QueueTable.Get(index) != nullptr;
        case DS_KIND_GRID: return GridTable.Get(index) != nullptr;
        case DS_KIND_PRIORITY: return PriorityTable.Get(index) != nullptr;
        default: return false;
    }
}

// (index, kind): 1 when the kind's table holds a structure at the index,
// else 0 (any other kind too). Never reported: this is how game code asks.
void F_DsExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const int32_t kind = ZQGetInt32(args, 1);
    DS_LockMutex();
    const bool exists = Exists(kind, index);
    DS_UnlockMutex();
    *result = ScriptValue::FromReal(exists ? 1.0 : 0.0);
}

// The classes report misuse through this: a non-fatal runtime error.
void ReportRuntimeError(const char* message)
{
    Error_ShowRuntime(message, false);
}

}  // namespace

void DS_InitFunctions()
{
    DS_SetErrorReporter(ReportRuntimeError);
    Code_Function_Add("ds_set_precision", F_DsSetPrecision, 1, true);
    Code_Function_Add("ds_exists", F_DsExists, 2, true);
    DS_RegisterStackQueueListFunctions();
    DS_RegisterMapFunctions();
    DS_RegisterSecureFunctions();
    DS_RegisterPriorityGridFunctions();
}

void DS_FreeAll()
{
    DS_LockMutex();
    DS_DestroyAllStructures();
    NetworkEventMap = -1;
    NetworkCurrentEventMap = -1;
    DS_UnlockMutex();
}
