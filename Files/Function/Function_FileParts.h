// What the file built-in sources share: the registration tables, the
// result setters, the file-slot size and each part's registration and
// closing. Function_File.cpp puts the parts' names in their fixed order.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Code/Code_Function.h"

struct ScriptValue;

// Slots of the binary and the text file tables; index 0 is never a
// binary file and is the legacy file of the text table.
constexpr int32_t kFileSlots = 32;

using SFileBuiltin = SBuiltinRow;

void File_AddBuiltins(const SFileBuiltin* table, size_t count);

template <size_t N>
void File_AddBuiltins(const SFileBuiltin (&table)[N])
{
    File_AddBuiltins(table, N);
}

void File_SetReal(ScriptValue* result, double value);
// A string result holding a copy of the text (null reads as empty).
void File_SetString(ScriptValue* result, const char* text);
// A string result holding a copy of length bytes (cut at a NUL).
void File_SetStringBytes(ScriptValue* result, const uint8_t* bytes, int32_t length);
// As File_SetString, and frees the memory-manager text.
void File_SetOwnedString(ScriptValue* result, char* text);

// Where an existing file of that name lies: its save-area place when it is
// there, else its read-only place; false, with an empty path, when it is
// in neither. `path` holds kLoadSavePathCapacity bytes.
bool File_MapExisting(char* path, const char* name);

// The parts, in registration order.
void FileBin_Register();     // file_bin_*
void FileText_Register();    // file_text_* and the legacy file_* names
void FileSystem_Register();  // file_exists to file_attributes
void FileName_Register();    // filename_*, programs, command line, environment
void FileArchive_Register(); // zip_unzip, load_csv

// Close every open file of the part. With writeBack clear nothing reaches
// the disk (test resets, which run after the test's folders are gone).
void FileBin_CloseAll(bool writeBack);
void FileText_CloseAll(bool writeBack);
// Drops the file search.
void FileSystem_EndSearch();
