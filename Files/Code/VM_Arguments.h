// The interpreter's current arguments: the values of the running script
// call and their count, which the argument built-in variables read and
// write.
//
// The interpreter sets both for each run and script call and restores the
// caller's when a call returns (script_execute saves, sets and restores
// them too).
#pragma once

#include <cstdint>

struct ScriptValue;

// ArgumentCount values, or null while no script call runs (count 0). A
// count above 0 always comes with its values, so readers test the count
// alone.
extern ScriptValue* ArgumentValues;
extern int32_t ArgumentCount;
