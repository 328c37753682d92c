// Function values of unassigned globals: a global that was never assigned
// and is named like a built-in function or a script reads as a method
// value calling it (the variables' global fallback, Variable/Variable.h).
//
// Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;

// The value of an unassigned global (variable id 100000 and up) named like
// a built-in function or a script: a new method value calling it. The
// script-from-argument form and extension functions have no function
// object to stand for them and stay unset. False, with out untouched, when
// the name names neither; false, with out unset, when no memory is left.
bool Code_Function_MakeReference(int32_t globalId, ScriptValue* out);

// Installs Code_Function_MakeReference as the variables' global fallback
// (start-up).
void Code_Function_InstallGlobalFallback();
