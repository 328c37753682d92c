// The ds_map built-ins' typed entry point for compiled game code. (The
// native interface that platform code fills maps and lists through is
// Support/Support_Data_Structures/DS_Native.h.)
#pragma once

#include <cstdint>

struct ScriptValue;

// What compiled game code calls for ds_map_add. An index naming no live
// map is fatal: "Data structure with index %d, does not exist".
bool DS_MapAdd(int32_t index, const ScriptValue* key, const ScriptValue* value);
