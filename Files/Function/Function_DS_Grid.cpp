// Placeholder: the priority and grid built-ins are being written.
#include "Function/Function_DS.h"

void DS_RegisterPriorityGridFunctions() {}
void DS_SetGridChecks(bool) {}
