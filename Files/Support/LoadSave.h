// Where the files that game code names live on disk, and whole-file access.
//
// Four folders take part, each a text ending in "/":
// - the program folder P (Runner_GetProgramDirectory): the game's
//   read-only folder, "/" while no data file is known;
// - the working folder W (the built-in working_directory): the folder the
//   data file was read from; P stands in for it until the loader sets it;
// - the save folder D (Platform_GetSaveDirectory): the per-user save area;
// - the process's current folder C.
// A name is made absolute against W and reduced lexically (links are never
// followed): "\" counts as "/", empty and "." components go, ".." removes
// the component before it, a leading "~" is the home folder. Only then is
// the place decided, so no spelling of a name climbs out of a folder:
// - for writing, a name below W lies at the same place below D; a path in
//   D, or one the user chose in a save dialog (LoadSaveSaveWhitelist), is
//   itself; anything else maps nowhere;
// - for reading, a name below W (or, when the runner was started in the
//   game folder, below C) lies at the same place below P, with the part
//   below P lowered ("A B" reads "a_b": the game's files are stored so); a
//   path the user chose in an open dialog (LoadSaveReadWhitelist) is
//   itself; the result must lie in P, W, D or a whitelisted place, or the
//   name maps nowhere.
// A name that maps nowhere, or whose path would pass 2047 bytes, gives the
// empty text, and every operation on it fails as on a missing file.
//
// A path below the save folder D is opened, made, renamed and removed from
// a descriptor of D, resolved without leaving it: a symbolic link planted
// in the save area cannot carry any of these out of it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

class IniFile;

// Capacity of a mapped path, terminator included.
constexpr int32_t kLoadSavePathCapacity = 2048;

// ------------------------------------------------------ working folder ---

// The working folder W: the directory of the game data file, with its
// final separator, computed once from the path the data file was read from
// and announced on the silent console; the empty text when the path has no
// separator after its first character. The game data loader calls it.
void LoadSave_InitWorkingDirectory();
// That directory; null until computed.
const char* LoadSave_GetWorkingDirectory();
// Forgets the working directory (shutdown and tests), so that the next
// LoadSave_InitWorkingDirectory computes it again.
void LoadSave_FreeWorkingDirectory();

// ------------------------------------------------------------- mapping ---

// The absolute, reduced form of the name (see above) in `destination`; the
// empty text, and false, when the name is null or the result would not fit
// in size - 1 bytes (a cut path names some other place).
bool LoadSave_StandardisePath(const char* name, char* destination, int32_t size);

// The name's place in the save area / the read-only folder, into
// `destination` (kLoadSavePathCapacity bytes); the empty text when it maps
// nowhere.
void LoadSave_MapSavePath(char* destination, const char* name);
void LoadSave_MapBundlePath(char* destination, const char* name);

// ---------------------------------------------------------- whitelists ---

// A path the user chose in a file dialog (or a folder the runner opened to
// the game), newest first. Entries live for the whole run.
struct LoadSaveWhitelistEntry {
    LoadSaveWhitelistEntry* next;
    char* text;        // standardised path, owned
    int32_t isFolder;  // 0 file, 1 folder
};
extern LoadSaveWhitelistEntry* LoadSaveReadWhitelist;
extern LoadSaveWhitelistEntry* LoadSaveSaveWhitelist;

// True when a file entry equals the path exactly (the file system tells
// case apart), or the path lies inside a folder entry (whole components
// only).
bool LoadSave_IsWhitelisted(const LoadSaveWhitelistEntry* list, const char* path);
// The folder half of LoadSave_IsWhitelisted.
bool LoadSave_IsUnderWhitelistedFolder(const LoadSaveWhitelistEntry* list, const char* path);
// Adds the standardised path at the head of *list; false, adding nothing,
// when it does not standardise.
bool LoadSave_AddToWhitelist(LoadSaveWhitelistEntry** list, const char* path, bool isFolder);
// Empties both lists (tests and shutdown).
void LoadSave_ResetWhitelists();

// ---------------------------------------------------------- whole files ---

// The whole file at a path: a new memory-manager block the caller frees, at
// least one byte and zero past the file, so an empty file answers a block
// and length 0; its length in *length when given. Null, with *length left
// alone and a message on the error and debug consoles, when the path cannot
// be opened (a last component that is a link is not followed), is no plain
// file (a FIFO is refused without waiting for a writer), is longer than
// INT32_MAX bytes or reads short.
uint8_t* _ReadFile(const char* path, int32_t* length);
// Replaces the file at the path with length bytes. The bytes go to a new
// file beside it that is renamed over the old one once every write and the
// close succeeded, so a failed write leaves the old file whole. False, with
// a line on the error console, on any failure.
bool _WriteFile(const char* path, const void* bytes, int64_t length);

// LoadSave_ReadFile reads the name as given (a relative name from the
// current folder) when that file exists and lies in P, W, D or a
// whitelisted place, else its bundle place. LoadSave_ReadSaveFile and
// LoadSave_ReadBundleFile read the one mapping. As _ReadFile, null when
// the name maps nowhere.
uint8_t* LoadSave_ReadFile(const char* name, int32_t* length);
uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* length);
uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* length);

// Writes the whole file at the name's save-area place (_WriteFile), making
// the missing folders of its path first. False when the name maps nowhere,
// the length is negative, or the write fails.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, int64_t length);

bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// Removes the name's save-area file; true when it was removed.
bool LoadSave_DeleteSaveFile(const char* name);
// Makes the folder at the name's save-area place with its missing parents;
// true when it exists afterwards.
bool LoadSave_CreateSaveFolder(const char* name);
// Renames the name's save-area place to the other name's; true when done.
bool LoadSave_RenameSaveFile(const char* from, const char* to);
// Removes the path (a mapped path below the save folder) and everything in
// it; links inside are removed, never followed. True when it is gone; false,
// removing nothing, for a path outside the save area.
bool LoadSave_RemoveSaveTree(const char* path);
// A read descriptor of the folder at the path (resolved beneath the save
// folder when it lies there), for listing; -1 when it cannot be opened.
int LoadSave_OpenFolder(const char* path);
// fopen for a mapped path, resolved beneath the save folder when it lies
// there (mode letters as fopen's; "w" and "a" create).
FILE* LoadSave_OpenStream(const char* path, const char* mode);
// Tests: false resolves paths below the save folder by the walk that
// follows no link, as on a kernel without openat2; true goes back to
// openat2 where the kernel has it.
void LoadSave_UseOpenAt2(bool use);

// Makes the folders of a path up to its last "\" or, with none, its last
// "/"; nothing (true) when it has neither. True when that folder exists
// afterwards.
bool File_CreateParentDirectory(const char* path);

// The process's current folder as a new memory-manager copy; null when it
// cannot be read.
char* LoadSave_GetCurrentDirectory();

// Installs this module's lookups as the support layer's file access, so
// the readers below it (streams, CSV, INI files, file tests) find game
// files through the mappings above. Called at start-up; harmless again.
void LoadSave_Init();

// ------------------------------------------------- platform routines ---

// Extracts the zip archive into the save-area folder (Run_Unzip): names
// receives up to nameCount written paths, nameStride bytes apart. The
// archive's entry count, 0 when it cannot be opened.
int32_t LoadSave_ExpandZip(const char* folder, const char* zipPath, char* names, int32_t nameStride,
                           int32_t nameCount);
// Called by the data-file loader once "options.ini" is read; this platform
// takes nothing from it.
void LoadSave_ReadOptions(IniFile* options);
