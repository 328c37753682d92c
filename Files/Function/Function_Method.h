// Method values of game code: the test of a callable value and the making
// of a method from a built-in or a code entry. Built-in signature; not
// registered.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;

// The number 1 when argument 0 is a callable object, else 0.
void Value_IsMethod(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
// (target, function): a callable function passes through; 0x1000000 plus a
// built-in index gives a function object of that built-in with its
// registered argument count as "length"; any other integer names a code
// entry and gives a method bound to the target's first instance that runs
// that entry's script. A built-in index past the table or an unknown code
// entry leaves the result as it was.
void Value_MakeMethod(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
