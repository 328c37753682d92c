// Placeholder: the registration and shutdown are being written.
#include "Function/Function_DS.h"

#include "Support/Support_Data_Structures/DS_Tables.h"

void DS_InitFunctions()
{
    DS_RegisterStackQueueListFunctions();
    DS_RegisterMapFunctions();
    DS_RegisterPriorityGridFunctions();
}

void DS_FreeAll() { DS_DestroyAllStructures(); }
