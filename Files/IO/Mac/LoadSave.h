// Where the files that game code names live on disk. A name is taken
// inside the game folder (Platform_GetGameDirectory) and reduced to an
// absolute path; reading looks in the game's read-only folder (the
// bundle), writing in the save area (Platform_GetSaveDirectory).
//
// The game folder stands for both the program folder and the working
// folder here, and the folders chosen in file dialogs are not yet known to
// the mapping.
#pragma once

// True when the name's place in the save area exists.
bool LoadSave_SaveFileExists(const char* name);

// True when the name's place in the game's read-only folder exists. The
// files there are stored under lower-case names with "_" for blanks, so
// the part of the name below the folder is looked up in that form.
bool LoadSave_BundleFileExists(const char* name);
