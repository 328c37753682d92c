// Helpers shared by the value, array and operator tests.
#pragma once

#include <initializer_list>
#include <string>

#include "Base/Array.h"
#include "Base/ScriptValue.h"

// The text form of a value.
inline std::string TextOf(const ScriptValue& value)
{
    TextBuffer buffer{nullptr, 0, 0};
    TextBuffer_AppendValue(&buffer, &value);
    std::string text = buffer.chars != nullptr ? buffer.chars : "";
    TextBuffer_Free(&buffer);
    return text;
}

inline ScriptValue MakeString(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// An array value of the given rows, element by element through game code's
// element assignment. An empty row exists only when a later row does.
inline ScriptValue MakeArray(std::initializer_list<std::initializer_list<ScriptValue>> rows)
{
    ScriptValue array;
    int32_t r = 0;
    for (const auto& row : rows) {
        int32_t c = 0;
        for (const ScriptValue& item : row) Array_AssignElement(&array, &item, r * kArrayRowLength + c++);
        ++r;
    }
    if (array.kind != KIND_ARRAY) {
        array.kind = KIND_ARRAY;
        array.arr = Array_Create(&array);
    }
    return array;
}
