// Scripts: the named, numbered pieces of game code that other code calls by
// number (call id 100000 + index) and finds by name.
//
// So far only the table, the lookup by name that the built-in function
// table resolves names through, and the steps of the game's load and
// preparation: the SCPT chunk is accepted and ignored and there is nothing
// to bind. Loading, binding and running scripts come with the script
// module.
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

// Deletes every script and frees both arrays (before the chunks are read).
void Script_Reset();

// "SCPT" (chunk data, size, start of file). True.
bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Binds the scripts to their code and runs the global initialisation code
// (Runner_GlobalInit); true.
bool Script_Prepare();
