// The runner's two folders: the game folder (where the game data file and
// its read-only companions lie) and the per-user save folder. Both texts
// end in "/" and fit in 2047 bytes.
//
// Until start-up computes them from the data file's path and the
// application-support folder, they are set by whoever knows them.
#pragma once

// The game folder; "/" while none is known.
const char* Platform_GetGameDirectory();

// The save folder; the empty text while none is known, which means there is
// no save area.
const char* Platform_GetSaveDirectory();

// Set a folder (a trailing "/" is added when missing); null or the empty
// text forgets it. A folder that does not fit is refused: false, and the
// old folder stays.
bool Platform_SetGameDirectory(const char* folder);
bool Platform_SetSaveDirectory(const char* folder);
