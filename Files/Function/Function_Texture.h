// The texture built-ins (texture handles, texture coordinates, sampling and
// the global texture scale) and the helpers every graphics built-in shares:
// the one-row array results and the check of the argument count a call
// was given.
#pragma once

#include <cstdint>

#include "Code/Code_Args.h"

struct ScriptValue;
class CInstance;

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

// A built-in reads only the arguments it was given, and the registered
// count is never enforced by the caller: false, with "<name>() - wrong
// number of arguments" reported (not fatal), when fewer than `needed`
// came.
bool Graphics_ArgumentsGiven(int32_t given, int32_t needed);

// The body of a graphics built-in: its result, the calling instance (null
// when self is no game instance) and at least the arguments it reads.
using TGraphicsBody = void (*)(ScriptValue* result, CInstance* self, ScriptValue* args);

// A body as a registered built-in: refused whole, with the report above,
// when given fewer than `Needed` arguments.
template <TGraphicsBody Body, int32_t Needed>
void Graphics_Builtin(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (Graphics_ArgumentsGiven(argumentCount, Needed)) Body(result, ZQGetInstance(self), args);
}
