/*
 * Finds scripts by a linear, case-sensitive name search over a table that starts empty; reset,
 * load and prepare leave it untouched.
 */
#include "Script/Script_Main.h"

#include <cstring>

SScriptTable Script_Table = {nullptr, nullptr, 0};

int32_t Script_Find(const char* name)
{
    if (name == nullptr || Script_Table.names == nullptr) return -1;
    for (int32_t i = Script_Table.count - 1; i >= 0; --i) {
        const char* slotName = Script_Table.names[i];
        // An empty slot's name is null, which strcmp must not be given.
        if (slotName != nullptr && strcmp(slotName, name) == 0) return i;
    }
    return -1;
}

void Script_Reset() {}

bool Script_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Script_Prepare() { return true; }
