// Calls a built-in as the interpreter does, for tests that exercise
// built-ins by name: the entry is found in the built-in table, the current
// built-in is set for the argument getters' texts, the result starts
// undefined, and the texts the getters made are released afterwards.
#pragma once

#include <initializer_list>
#include <vector>

#include "Base/ScriptValue.h"

// The built-in's result; undefined (and a failed expectation) when the
// name is not in the table.
ScriptValue Builtin_Call(const char* name, std::vector<ScriptValue> args = {});

// Real arguments, the common case.
std::vector<ScriptValue> Builtin_Reals(std::initializer_list<double> values);
