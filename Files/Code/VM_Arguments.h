// The interpreter's current arguments: the values of the running script
// call and their count, which the argument built-in variables read and
// write.
//
// So far only what the built-in variables use; the interpreter sets both
// for each script call (and script_execute saves, sets and restores them)
// when it comes.
#pragma once

#include <cstdint>

struct ScriptValue;

// ArgumentCount values, or null while no script call runs (count 0).
extern ScriptValue* ArgumentValues;
extern int32_t ArgumentCount;
