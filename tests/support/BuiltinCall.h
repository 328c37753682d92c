// Calls a built-in as the interpreter does, for tests that exercise
// built-ins by name: the entry is found in the built-in table, the current
// built-in is set for the argument getters' texts, the result starts
// undefined, and the texts the getters made are released afterwards.
#pragma once

#include <initializer_list>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"

// The built-in's result; undefined (and a failed expectation) when the
// name is not in the table.
ScriptValue Builtin_Call(const char* name, std::vector<ScriptValue> args = {});

// Real arguments, the common case.
std::vector<ScriptValue> Builtin_Reals(std::initializer_list<double> values);

// An empty built-in table while the scope lives, for the tests that
// register built-ins of their own; at its end the entries made meanwhile
// are freed and the table before it is back.
class CBuiltinTableScope {
public:
    CBuiltinTableScope();
    ~CBuiltinTableScope();
    CBuiltinTableScope(const CBuiltinTableScope&) = delete;
    CBuiltinTableScope& operator=(const CBuiltinTableScope&) = delete;

private:
    SBuiltinTable m_saved;
};
