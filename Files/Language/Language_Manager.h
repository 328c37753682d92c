// Translated strings of the game data file ("LANG"): one column per
// language, one row per named entry, and a current language chosen by name
// and region.
//
// Chunk layout (little-endian; string offsets are file offsets into the
// data image, 0 meaning no string):
//   0         u32 not read
//   4         i32 language count L
//   8         i32 entry count E
//   12        E  x u32 entry-name offsets
//   12 + 4E   L  x {u32 name offset, u32 region offset, E x u32 string offsets}
//
// The tables point into the data image (GameDataImage) and stay valid as
// long as it does. Main thread only.
#pragma once

#include <cstdint>

struct SLanguage {
    const char* name;
    const char* region;
    // LanguageEntryCount pointers, null for an entry without a string.
    const char** strings;
};

extern int32_t LanguageCount;
extern int32_t LanguageEntryCount;
extern const char** LanguageEntryNames;
extern SLanguage* Languages;
// The current language's index: -1 before a load and when the chunk holds
// no table, 0 after a load of one.
extern int32_t LanguageCurrent;

// "LANG" (chunk data, size, start of file): the old tables are freed, then
// the new ones built. A count of 0 or below leaves no table (true). A chunk
// too short for its counts, or a string offset whose text does not end
// inside the data image, is refused with a message: false, and no table.
bool Language_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Chooses the language of that name and region; else the first of that name
// whose region differs, replaced by one of that name without a region;
// else language 0. Nothing for a null argument or without languages.
void Language_SetCurrent(const char* name, const char* region);

// New memory-manager copies of the current language's name and region (the
// caller frees them; null for an absent string), or null for both when there
// is no current language.
void Language_GetCurrent(char** name, char** region);

// Frees the tables: no languages, LanguageCurrent -1 (tests, reload).
void Language_Reset();
