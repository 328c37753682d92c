// The high-score table: ten places, best first, each a player name and a
// score, kept between runs in "hiscore.dat" in the save area.
//
// Places are numbered 1 to 10. Equal scores keep the order they were added
// in: a new score goes above the first place it beats strictly. A name is
// the table's own memory-manager text; a place may have none after a file
// stored an empty name. The table is filled at start-up (HighScore_Init),
// loaded while the built-ins are registered and written back at shutdown
// when HighScore_Add changed it.
//
// "hiscore.dat", every integer 32-bit little-endian:
//   +0  "HISC"
//   +4  total length of the file in bytes
//   +8  ten entries, place 1 first, each:
//         name length n (0 to 256)
//         n name bytes, then 0xF0 bytes up to the next multiple of 4
//         score (signed)
//
// The dialog that shows the table on other platforms does not exist here;
// its settings are kept and read by nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RefCountedString;

// The file the table is kept in, in the save folder.
constexpr const char* kHighScoreFile = "hiscore.dat";

constexpr int32_t kHighScorePlaces = 10;
// The longest name the file holds; a longer one is cut on writing, so
// every table written reads back.
constexpr int32_t kHighScoreNameMax = 256;

// What the high-score dialog would show with. The texts are reference-
// counted copies; only the empty-place name is used here.
struct SHighScoreSettings {
    RefCountedString* caption = nullptr;      // "Top Ten Players"
    RefCountedString* emptyName = nullptr;    // "<nobody>"
    RefCountedString* closingHint = nullptr;  // "press <Escape> to close"
    RefCountedString* fontName = nullptr;     // "Times New Roman"
    int32_t background = -1;
    bool border = true;
    int32_t backColour = 0xFFFFFF;
    int32_t newColour = 0x0000FF;
    int32_t otherColour = 0x000000;
    int32_t fontSize = 12;
};

// ---------------------------------------------------------------- table

// The default texts; HighScore_Init calls it while they are unset.
void HighScore_SetDefaults();
// Every place the empty-place name and score 0, the changed flag clear.
void HighScore_Init();
// As HighScore_Init, leaving the changed flag alone.
void HighScore_Clear();
// Inserts the score above the first place it beats, the old tenth place
// dropping out, and marks the table changed; nothing when it beats none.
// A null name leaves the place without one.
void HighScore_Add(const char* name, int32_t score);

// Place 1..10; any other place answers 0, null, or false.
int32_t HighScore_GetScore(int32_t place);
const char* HighScore_GetName(int32_t place);
bool HighScore_GetEntry(int32_t place, const char** name, int32_t* score);
// Replaces a place's name (a copy; an empty one for null) and score,
// leaving the order and the changed flag alone. Other places are ignored.
void HighScore_SetEntry(int32_t place, const char* name, int32_t score);
bool HighScore_Changed();

// The dialog and its form do not exist on this platform.
void HighScore_Show();
void HighScore_InitForm();

// ---------------------------------------------------------------- settings

SHighScoreSettings* HighScore_GetSettings();
// Replaces the font name; null gives an empty one.
void HighScore_SetFontName(const char* name);
// Replaces the three texts (null gives an empty one); the next clear fills
// the places with the new empty-place name.
void HighScore_SetStrings(const char* caption, const char* emptyName, const char* closingHint);

// ---------------------------------------------------------------- file

// Reads the table from the file in the save area, when it is there, begins
// with "HISC" and its total length field lies between the header's 8 bytes
// and the bytes read. Entries are read in order, within that length, until
// one would run past it or stores a name length outside 0..256; that place
// and those after it keep what they held. A file refused or read in part
// is named on the error console; no runtime error is reported. The changed
// flag is cleared in every case.
void HighScore_Load(const char* file);
// Writes the table to the file when it changed, replacing the old file
// whole or not at all; the changed flag is cleared even when the write
// fails.
void HighScore_Save(const char* file);

// The table as the file holds it.
std::vector<uint8_t> HighScore_WriteBytes();
// Reads a file's bytes into the table as HighScore_Load does: the number of
// places read, or -1 when they are refused as a whole. The changed flag is
// not touched.
int32_t HighScore_ReadBytes(const uint8_t* bytes, int32_t length);

// ---------------------------------------------------------------- letter codes

// One entry as capital letters A to P, salted with the game id of the
// general chunk: two letters a byte, for the score's four bytes from the
// lowest, twelve zero bytes, then the name's bytes. Nothing in the engine
// calls these.
std::string HighScore_EncodeEntry(const char* name, int32_t score);
// The entry back from its letters; a name comes back up to 240 bytes. A
// text too short for the score gives 0 for the missing bytes.
void HighScore_DecodeEntry(const char* text, std::string* name, int32_t* score);

// Frees the names and texts and forgets the settings and the changed flag;
// the next HighScore_Init starts from the defaults.
void HighScore_Reset();
