// Where the files that game code names live on disk. A name is taken
// inside the game folder (Platform_GetGameDirectory) and reduced to an
// absolute path; reading looks in the game's read-only folder (the
// bundle), writing in the save area (Platform_GetSaveDirectory).
//
// A name may use "/" or "\" as its separator. Every separator counts as
// "/" and "." and ".." are reduced before the mapping looks at where the
// path lies, so no spelling of a name climbs out of a folder.
//
// The game folder stands for both the program folder and the working
// folder here, and the folders chosen in file dialogs are not yet known to
// the mapping.
#pragma once

#include <cstdint>

// Capacity of a mapped path, terminator included.
constexpr int32_t kLoadSavePathCapacity = 2048;

// True when the name's place in the save area exists.
bool LoadSave_SaveFileExists(const char* name);

// True when the name's place in the game's read-only folder exists. The
// files there are stored under lower-case names with "_" for blanks, so
// the part of the name below the folder is looked up in that form.
bool LoadSave_BundleFileExists(const char* name);

// The name's place in the save area, into `destination` (of
// kLoadSavePathCapacity bytes): names below the game folder map to the same
// place below the save folder, a path inside the save area to itself. The
// empty text when the name maps nowhere (null, outside both folders, or too
// long).
void LoadSave_MapSavePath(char* destination, const char* name);

// The name's place in the game's read-only folder, lower-cased and with "_"
// for blanks below the folder; the empty text when it maps nowhere.
void LoadSave_MapBundlePath(char* destination, const char* name);

// Whole-file reads. The answer is a new memory-manager block holding the
// file (at least one byte, zero-filled, so an empty file still answers a
// block) that the caller frees, with its length in *length (when not
// null); null, with *length left alone, when the file cannot be read or is
// longer than INT32_MAX bytes.
//
// LoadSave_ReadFile reads the name as given when it exists (a relative
// name from the current directory), else its bundle place;
// LoadSave_ReadSaveFile reads the name's save-area place.
uint8_t* LoadSave_ReadFile(const char* name, int32_t* length);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* length);
// Reads the name's place in the game's read-only folder only.
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* length);

// Installs this module's lookups as the support layer's file access, so
// the readers below it (streams, CSV, INI files, file tests) find game
// files through the mappings above. Called at start-up; harmless again.
void LoadSave_Init();

// Writes length bytes as the whole file at the name's save-area place,
// making the missing folders of its path first. False when the name maps
// nowhere or the file cannot be made or written whole (a partly written
// file may remain).
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t length);
// Makes the folder at the name's save-area place with its missing parents;
// true when it exists afterwards.
bool LoadSave_CreateSaveFolder(const char* name);
