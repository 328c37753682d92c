#include "Function/Function_Resource.h"

void InitResourceFunctions() {}
