// The native data-structure interface: platform code (the store's friends
// and workshop answers among it) builds maps and lists from plain C types.
// Each call acts as the matching built-in does on arguments game code
// passed: the same index checks and messages (through DS_ReportError), the
// same refusal of a key already there, the same ownership marks.
#pragma once

#include <cstdint>

struct ScriptValue;

// A new map of the default bucket count; -1 (after a line on the error
// console) when no memory is left.
int32_t DSNative_MapCreate();
void DSNative_MapClear(int32_t index);
// ds_map_add with a string key of the text and the value as named.
void DSNative_MapAddInt(int32_t index, const char* key, int32_t value);
void DSNative_MapAddReal(int32_t index, const char* key, double value);
void DSNative_MapAddInt64(int32_t index, const char* key, int64_t value);
void DSNative_MapAddString(int32_t index, const char* key, const char* value);
// Not an owned pointer: the map never deletes what it points at.
void DSNative_MapAddPtr(int32_t index, const char* key, void* value);
// A null value adds undefined.
void DSNative_MapAddValue(int32_t index, const char* key, const ScriptValue* value);
// ds_map_add_list: the map owns the list from then on.
void DSNative_MapAddList(int32_t index, const char* key, int32_t list);

// A new list; -1 (after a line on the error console) when no memory is
// left.
int32_t DSNative_ListCreate();
void DSNative_ListClear(int32_t index);
void DSNative_ListAddInt(int32_t index, int32_t value);
void DSNative_ListAddInt64(int32_t index, int64_t value);
void DSNative_ListAddReal(int32_t index, double value);
void DSNative_ListAddString(int32_t index, const char* value);
// ds_list_add then ds_list_mark_as_map: the list owns the map from then
// on.
void DSNative_ListAddMap(int32_t index, int32_t map);
