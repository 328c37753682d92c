// File-name splitting, existence across the save area and the game's
// read-only folder, and directory creation and removal.
//
// A separator is "/" or "\". Every text answered is a new block of the
// memory manager that the caller frees (MemoryManager_Free); a null path
// reads as the empty text.
#pragma once

// The part before the last separator, without it; the empty text when
// there is none or it is the first character.
char* File_ExtractDir(const char* path);

// The part after the last separator, or the whole path.
char* File_ExtractName(const char* path);

// From the last "." to the end, the dot included (it may lie in a folder
// name); the empty text when there is no dot.
char* File_ExtractExt(const char* path);

// A copy of the whole path: this platform has no drives.
char* File_ExtractDrive(const char* path);

// True when the name exists in the save area, or else in the game's
// read-only folder.
bool File_Exists(const char* name);

// Creates a directory and its missing parents (permission bits 0775). A
// trailing separator is cut off the given text in place. Answers whether
// the path is a directory afterwards; null or empty answers false.
bool File_CreateDirectoryTree(char* path);

// Removes the path, and everything inside it when it is a directory.
void File_RemoveDirectory(const char* path);
