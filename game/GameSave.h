// The save file "Fennigrow_Save": one line, the base64 form of an INI
// text. The game touches it only through the three save scripts
// (lcl_Script_open_savefile, lcl_Script_ini_write_real2,
// lcl_Script_close_savefile) and the direct INI read; a unit that changes a
// lasting value opens the file, writes its keys and closes it with saving
// at once. These are the two shapes every unit repeats.
#pragma once

#include "Base/ScriptValue.h"

class CInstance;

constexpr const char* kGameSaveFile = "Fennigrow_Save";

// Opens the save file, writes section/key = the number's text and closes
// it with saving.
void Game_SaveNumber(CInstance* self, CInstance* other, const char* section, const char* key,
                     const ScriptValue& number);
// round(clamp(the key's number, low, high)) of the open INI, the fallback
// standing in for an absent key.
ScriptValue Game_ReadSaved(CInstance* self, CInstance* other, const char* section, const char* key, double fallback,
                           double low, double high);
