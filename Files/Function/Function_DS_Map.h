// The ds_map built-ins' typed entry points for compiled game code and
// native extensions, and the native data-structure interface that platform
// code fills maps and lists through with plain C types.
#pragma once

#include <cstdint>

struct ScriptValue;

// What compiled game code calls for ds_map_add. An index naming no live
// map is fatal: "Data structure with index %d, does not exist".
bool DS_MapAdd(int32_t index, const ScriptValue* key, const ScriptValue* value);

int32_t DSNative_MapCreate();
void DSNative_MapClear(int32_t index);
void DSNative_MapAddInt(int32_t index, const char* key, int32_t value);
void DSNative_MapAddReal(int32_t index, const char* key, double value);
void DSNative_MapAddInt64(int32_t index, const char* key, int64_t value);
void DSNative_MapAddString(int32_t index, const char* key, const char* value);
void DSNative_MapAddPtr(int32_t index, const char* key, void* value);
void DSNative_MapAddValue(int32_t index, const char* key, const ScriptValue* value);
void DSNative_MapAddList(int32_t index, const char* key, int32_t list);

int32_t DSNative_ListCreate();
void DSNative_ListClear(int32_t index);
void DSNative_ListAddInt(int32_t index, int32_t value);
void DSNative_ListAddInt64(int32_t index, int64_t value);
void DSNative_ListAddReal(int32_t index, double value);
void DSNative_ListAddString(int32_t index, const char* value);
void DSNative_ListAddMap(int32_t index, int32_t map);
