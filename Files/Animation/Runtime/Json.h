// The runtime's own JSON reader: a tree of nodes with typed getters, object
// keys looked up without regard to ASCII case. It accepts a little more than
// strict JSON (text after the root value, a string cut off by the text's
// end) and allocates through the runtime's hooks.
#pragma once

#include <cstdint>

enum JsonType : int32_t {
    JSON_FALSE = 0,
    JSON_TRUE = 1,
    JSON_NULL = 2,
    JSON_NUMBER = 3,
    JSON_STRING = 4,
    JSON_ARRAY = 5,
    JSON_OBJECT = 6,
};

// One node per value.
struct Json {
    Json* next;         // next sibling in the parent array or object
    Json* child;        // first element or member
    int32_t type;       // JsonType
    int32_t size;       // children of an array or object
    char* valueString;  // owned text of a string
    int32_t valueInt;   // a number truncated toward zero; 1 for true
    float valueFloat;   // a number's value; 0 for anything else
    char* name;         // owned key of an object member
};

// Arrays and objects nested deeper than this fail the parse at the byte that
// opens the one too many, so a hostile text cannot exhaust the stack.
constexpr int32_t kJsonMaxNesting = 512;

// Parses the terminated text into a tree: the root node, or none when the
// text is none or not JSON. Every step stops at the terminator.
Json* Json_Create(const char* text);
// Where the last failed parse stopped, inside its text; none after a parse
// that succeeded. One position for the whole process.
const char* Json_GetError();
// Frees the node, every sibling after it and everything under them.
void Json_Dispose(Json* node);

// The first child whose name equals `name` ignoring ASCII case; with a none
// name, the first child without a name.
Json* Json_GetItem(Json* object, const char* name);
// That child's text (none when it is no string), or the default without one.
const char* Json_GetString(Json* object, const char* name, const char* defaultValue);
float Json_GetFloat(Json* object, const char* name, float defaultValue);
int32_t Json_GetInt(Json* object, const char* name, int32_t defaultValue);
