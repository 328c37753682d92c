// The ini built-ins: one open INI at a time (the game's save file is an
// INI text), read and changed by section and key.
#pragma once

// Adds the eleven ini built-ins in their fixed order (inside the file
// group).
void INI_InitFunctions();
// ini_read_real as compiled game code calls it: the value read as a
// number, else the fallback; with no INI open the error report and the
// fallback.
double INI_ReadReal(const char* section, const char* key, double fallback);
// Closes the open INI, writing it back when it changed (shutdown).
void INI_CloseCurrent();
// Drops the open INI without writing it (tests).
void INI_Reset();
