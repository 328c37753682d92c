// Placeholder: the map built-ins and the native interface are being written.
#include "Function/Function_DS.h"
#include "Function/Function_DS_Map.h"

void DS_RegisterMapFunctions() {}
bool DS_MapAdd(int32_t, const ScriptValue*, const ScriptValue*) { return false; }
