// The texture built-ins (texture handles, texture coordinates, sampling and
// the global texture scale) and the one-row array results every graphics
// built-in shares.
#pragma once

#include <cstdint>

struct ScriptValue;

// The result (holding nothing yet: built-ins get it undefined) becomes a
// new one-row array of `count` reals, in order.
void Graphics_ResultArrayOfReals(ScriptValue* result, int32_t count, const double* values);

// One element of a mixed row: a string holding a copy of `text` when the
// text is not null (an empty text gives an empty string), else the real.
struct SRealOrString {
    double real;
    const char* text;
};
void Graphics_ResultArrayOfRealsOrStrings(ScriptValue* result, int32_t count, const SRealOrString* elements);
