// Placeholder: the stack, queue and list built-ins are being written.
#include "Function/Function_DS.h"

void DS_RegisterStackQueueListFunctions() {}
