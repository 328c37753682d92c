// JSON conversion between ds_map trees and JSON text: json_encode,
// json_decode, and the forms the secure map save uses. Text is written by
// the engine's JSON writer (Javascript/JS_JsonText.h). Plain JSON is read
// by our own reader straight into ds structures; every other text is
// parsed by json-c, whose rules decide what is accepted.
#pragma once

#include <cstdint>

// Registers json_encode and json_decode (the file module's group calls
// it at their place in its order).
void JSON_InitFunctions();

// Replaces *text (freed first) by the JSON of the map at index; nothing for
// an index naming no map.
void JSON_MapToText(int32_t index, char** text);
// Parses the text. index < 0: a new map, its index answered; index >= 0:
// the members added to that map, -1 answered. -1 on a parse error, nothing
// changed.
int32_t JSON_TextToMap(const char* text, int32_t index);
// The plain reader alone: a text of plain JSON holding an object becomes a
// new map (its index in *index) exactly as json-c's reading would make it;
// false, with nothing made, for a text it leaves to json-c.
bool JSON_PlainTextToMap(const char* text, int32_t* index);
