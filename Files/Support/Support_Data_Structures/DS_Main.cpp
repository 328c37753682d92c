#include "Support/Support_Data_Structures/DS_Main.h"

void DS_FreeAll() {}

void DS_SetGridChecks(bool) {}
