// The engine's JSON writer and the scalar rules every JSON reader shares.
// One writer serves json_encode, the secure map save and JSON.stringify,
// so a tree gives one text whoever writes it: our own layout, as json-c
// writes it ("{ \"k\": v }", "[ a, b ]", "{ }", reals with six decimals),
// which game code and servers see. The readers of ds maps (the built-ins)
// and of script objects (JSON.parse) decode scalars and scan numbers here,
// so both read a value alike.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptValue;
struct json_object;

// The longest JSON text the writer makes, terminator included. Containers
// met again inside themselves are written as null, but a list holding the
// same sublist twice at each of 40 levels still expands to 2^40 items: the
// writer stops at this size instead of exhausting memory and time.
constexpr size_t kJsonTextLimit = size_t(256) << 20;
// Sets the limit in force and answers the one before. It is kJsonTextLimit
// but while a test lowers it, to reach it without writing 256 MiB, and
// puts it back.
size_t JSON_SetTextLimit(size_t limit);

// A new text (MemoryManager_Alloc, the caller's) of the map's JSON; null
// when the index names no map, or (after a line on the error console) when
// no memory was left for the text or it would pass kJsonTextLimit.
char* JSON_EncodeMapIndex(int32_t index);
// The same for any value: a number, a string, an array, a script object
// (its members as the object runtime's walk gives them), a marked map or
// list. An object, map, list or array met again inside itself is null.
// tooLarge (when given) tells a text refused for the limit.
char* JSON_EncodeValueText(const ScriptValue* value, bool* tooLarge = nullptr);

// A JSON scalar as a ds value: a boolean as the real 1 or 0, a number as
// a real (integers read as 64 bits first, so large ones stay whole up to
// 2^53), a string as a new string; null and containers leave out as it
// was.
void JSON_DecodeScalar(json_object* value, ScriptValue* out);
// Plain JSON's number at `at`: its end, with the value in *real; null when
// the text there is no plain JSON number (json-c decides those).
const char* JSON_ScanPlainNumber(const char* at, double* real);
