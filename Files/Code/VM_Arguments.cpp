/*
 * Storage for the interpreter's current arguments, which starts out empty: null with count 0.
 */
#include "Code/VM_Arguments.h"

ScriptValue* ArgumentValues = nullptr;
int32_t ArgumentCount = 0;
