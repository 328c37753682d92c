#include "Support/Support_Data_Structures/DS_Main.h"

#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"

// Maps are left to their own release: engine records (HTTP requests, queued
// asynchronous events) hold map indices that outlive this step, and a
// table started again would hand their slots to the next game's maps.
void DS_FreeAll()
{
    DS_DestroyAllGrids();
    DS_DestroyAllLists();
}

void DS_SetGridChecks(bool) {}
