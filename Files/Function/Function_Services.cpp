/*
 * Gives the services registration an empty body, so calling it adds no built-ins.
 */
#include "Function/Function_Services.h"

void Services_RegisterBuiltins() {}
