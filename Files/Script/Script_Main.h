// Scripts: the named, numbered pieces of game code that other code calls by
// number (call id 100000 + index) and finds by name.
//
// So far only the table and the lookup by name that the built-in function
// table resolves names through; loading, binding and running scripts come
// with the script module.
#pragma once

#include <cstdint>

class CScript;

// Script index n is slot n. A slot may be empty (null script, null name).
// names holds owned copies of the scripts' names.
struct SScriptTable {
    CScript** scripts;
    char** names;
    int32_t count;
};

extern SScriptTable Script_Table;

// Index of the script with exactly that name, searching from the last slot
// to the first (the last of equal names wins); -1 for none or a null name.
int32_t Script_Find(const char* name);
