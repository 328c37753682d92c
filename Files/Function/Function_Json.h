// JSON conversion between ds_map trees and JSON text: json_encode,
// json_decode, and the forms the secure map save and the object runtime
// use. Text is parsed with json-c and written by our own writer in json-c's
// layout, which game code and servers see.
#pragma once

#include <cstdint>

// Registers json_encode and json_decode (the file module's group calls
// it at their place in its order).
void JSON_InitFunctions();

// A new text (MemoryManager_Alloc, the caller's) of the map's JSON; null
// when the index names no map.
char* JSON_EncodeMapIndex(int32_t index);
// Replaces *text (freed first) by the JSON of the map at index; nothing for
// an index naming no map.
void JSON_MapToText(int32_t index, char** text);
// Parses the text. index < 0: a new map, its index answered; index >= 0:
// the members added to that map, -1 answered. -1 on a parse error, nothing
// changed.
int32_t JSON_TextToMap(const char* text, int32_t index);
