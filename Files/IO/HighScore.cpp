/*
 * Keeps a fixed table of names and scores in memory, moves it to and from a save file, and turns
 * single entries into letter codes and back. HighScore_Init gives the settings their default texts
 * if needed and fills the table with blanks; HighScore_Load then reads entries over those blanks
 * in place. HighScore_Add slots a new score in by rank and marks the table changed, and
 * HighScore_Save writes nothing without that mark. The table owns its name texts, so replacing or
 * dropping an entry frees the old one, and HighScore_Reset gives everything back.
 */
#include "IO/HighScore.h"

#include <cstring>
#include <new>

#include "Base/ScriptValue.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"

namespace {

struct SHighScorePlace {
    char* name;  // memory-manager text, or null
    int32_t score;
};

SHighScorePlace s_places[kHighScorePlaces] = {};
SHighScoreSettings s_settings;
// Raised by HighScore_Add alone; HighScore_Init, HighScore_Load, HighScore_Save and
// HighScore_Reset lower it.
bool s_changed = false;

constexpr uint8_t kMagic[4] = {'H', 'I', 'S', 'C'};
// The magic, then a 32-bit total that counts these eight bytes too.
constexpr int32_t kHeaderBytes = 8;
// Filler after a name up to the next whole word; ReadEntry skips it without looking at its value.
constexpr uint8_t kNamePadding = 0xF0;
// Letter codes: four score bytes, then twelve zero bytes, then the name;
// a decoded text yields at most 256 bytes.
constexpr int32_t kCodeHeaderBytes = 16;
constexpr int32_t kCodeDecodedBytes = 256;

bool ValidPlace(int32_t place) { return place >= 1 && place <= kHighScorePlaces; }

// Null text becomes an empty string. The new record owns the copy and starts with one reference,
// which belongs to the caller.
RefCountedString* NewText(const char* text)
{
    char* copy = String_Duplicate(text != nullptr ? text : "");
    if (copy == nullptr) return nullptr;
    auto* record = new (std::nothrow) RefCountedString{copy, 1, int32_t(strlen(copy))};
    // Without a record nothing would own the copy, so it is freed here.
    if (record == nullptr) MemoryManager_Free(copy);
    return record;
}

void ReplaceText(RefCountedString** slot, const char* text)
{
    RefCountedString::Release(*slot);
    *slot = NewText(text);
}

// Takes over `name` without copying it, so it must be memory-manager text of its own, or null.
void SetName(SHighScorePlace* place, char* name)
{
    MemoryManager_Free(place->name);
    place->name = name;
}

// ---------------------------------------------------------------- file bytes

// Name lengths round up to whole words.
int32_t Padded(int32_t n) { return (n + 3) & ~3; }

// Lowest byte first, whatever the machine's own order: 300 is stored as 2C 01 00 00.
void PutWord(std::vector<uint8_t>* out, uint32_t word)
{
    for (int32_t shift = 0; shift < 32; shift += 8) out->push_back(uint8_t(word >> shift));
}

// The top byte is widened to unsigned first, because a value of 0x80 or more would otherwise be
// shifted into the sign bit of an int.
uint32_t WordAt(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24; }

// The stored name: the place's text cut to the longest a file holds, never
// inside a UTF-8 character.
int32_t StoredNameLength(const char* name)
{
    if (name == nullptr) return 0;
    // Looking one byte past the limit is enough to tell a name that fits from one that must be
    // cut, without measuring all of a long text.
    int32_t n = int32_t(strnlen(name, size_t(kHighScoreNameMax) + 1));
    if (n <= kHighScoreNameMax) return n;
    // name[n] is the first byte left out. While it is a continuation byte the cut would split a
    // character, so n steps back to that character's lead byte and the whole character is dropped.
    n = kHighScoreNameMax;
    while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Reads one entry at *at within the first `end` bytes into the place; false,
// changing nothing, when it does not fit or its name length is refused.
bool ReadEntry(const uint8_t* bytes, int32_t end, int32_t* at, SHighScorePlace* place)
{
    if (end - *at < 4) return false;
    const int32_t n = int32_t(WordAt(bytes + *at));
    // The length is bounded before Padded rounds it. The last test keeps room for the score: a
    // 5-byte name takes 4 + 8 + 4 = 16 bytes in all.
    if (n < 0 || n > kHighScoreNameMax || end - *at - 4 - Padded(n) < 4) return false;
    char* name = nullptr;
    if (n > 0) {
        // The file stores no terminator, hence the extra byte. A zero length allocates nothing and
        // leaves the place with a null name.
        name = static_cast<char*>(MemoryManager_Alloc(uint64_t(n) + 1, __FILE__, __LINE__, false));
        if (name == nullptr) return false;
        memcpy(name, bytes + *at + 4, size_t(n));
        name[n] = 0;
    }
    *at += 4 + Padded(n);
    SetName(place, name);
    place->score = int32_t(WordAt(bytes + *at));
    *at += 4;
    return true;
}

}  // namespace

// ==================================================================== table

void HighScore_SetDefaults()
{
    ReplaceText(&s_settings.fontName, "Times New Roman");
    ReplaceText(&s_settings.caption, "Top Ten Players");
    ReplaceText(&s_settings.emptyName, "<nobody>");
    ReplaceText(&s_settings.closingHint, "press <Escape> to close");
}

void HighScore_Init()
{
    // Must come before HighScore_Clear, which copies the empty name into every place. Settings
    // that already have one are kept.
    if (s_settings.emptyName == nullptr) HighScore_SetDefaults();
    HighScore_Clear();
    s_changed = false;
}

void HighScore_Clear()
{
    const RefCountedString* empty = s_settings.emptyName;
    for (SHighScorePlace& place : s_places) {
        SetName(&place, String_Duplicate(empty != nullptr && empty->text != nullptr ? empty->text : ""));
        place.score = 0;
    }
}

void HighScore_Add(const char* name, int32_t score)
{
    // Finds the first place with a lower score, so a tie ranks below the earlier entry: adding 40
    // to 50, 40, 30 lands at index 2. This relies on the table being in descending order.
    int32_t p = 0;
    while (p < kHighScorePlaces && s_places[p].score >= score) ++p;
    if (p == kHighScorePlaces) return;
    // The last entry drops out, so its name is freed before the move overwrites it. The others
    // move with their pointers, and s_places[p] is then assigned without a free because its old
    // name now belongs to the next place.
    MemoryManager_Free(s_places[kHighScorePlaces - 1].name);
    memmove(&s_places[p + 1], &s_places[p], sizeof(SHighScorePlace) * size_t(kHighScorePlaces - 1 - p));
    s_places[p] = SHighScorePlace{String_Duplicate(name), score};
    s_changed = true;
}

int32_t HighScore_GetScore(int32_t place) { return ValidPlace(place) ? s_places[place - 1].score : 0; }

// Places count from 1. The text still belongs to the table, so the caller must not free it or keep
// it after the entry is replaced.
const char* HighScore_GetName(int32_t place) { return ValidPlace(place) ? s_places[place - 1].name : nullptr; }

bool HighScore_GetEntry(int32_t place, const char** name, int32_t* score)
{
    if (!ValidPlace(place)) return false;
    *name = s_places[place - 1].name;
    *score = s_places[place - 1].score;
    return true;
}

// Puts the entry exactly where told, without sorting or marking the table changed.
void HighScore_SetEntry(int32_t place, const char* name, int32_t score)
{
    if (!ValidPlace(place)) return;
    SetName(&s_places[place - 1], String_Duplicate(name != nullptr ? name : ""));
    s_places[place - 1].score = score;
}

bool HighScore_Changed() { return s_changed; }

void HighScore_Show() {}

void HighScore_InitForm() {}

// ================================================================= settings

SHighScoreSettings* HighScore_GetSettings() { return &s_settings; }

void HighScore_SetFontName(const char* name) { ReplaceText(&s_settings.fontName, name); }

void HighScore_SetStrings(const char* caption, const char* emptyName, const char* closingHint)
{
    ReplaceText(&s_settings.caption, caption);
    ReplaceText(&s_settings.emptyName, emptyName);
    ReplaceText(&s_settings.closingHint, closingHint);
}

// ===================================================================== file

std::vector<uint8_t> HighScore_WriteBytes()
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    // Holds the total's position until the size is known; the loop at the end fills it in.
    PutWord(&out, 0);
    // Every entry carries its score, a nameless one too: the reader reads
    // the field either way.
    for (const SHighScorePlace& place : s_places) {
        const int32_t n = StoredNameLength(place.name);
        PutWord(&out, uint32_t(n));
        // A null name has length 0, so the range is empty.
        out.insert(out.end(), place.name, place.name + n);
        out.resize(out.size() + size_t(Padded(n) - n), kNamePadding);
        PutWord(&out, uint32_t(place.score));
    }
    const uint32_t total = uint32_t(out.size());
    for (int32_t i = 0; i < 4; ++i) out[size_t(4 + i)] = uint8_t(total >> (8 * i));
    return out;
}

// Returns -1 for a refused header, otherwise the number of places read. Reading stops at the first
// bad entry, leaving that place and the later ones as they were.
int32_t HighScore_ReadBytes(const uint8_t* bytes, int32_t length)
{
    if (bytes == nullptr || length < kHeaderBytes || memcmp(bytes, kMagic, 4) != 0) return -1;
    const int32_t total = int32_t(WordAt(bytes + 4));
    // A total above the int32 range turns negative and fails the first test. Bytes beyond the
    // total are ignored.
    if (total < kHeaderBytes || total > length) return -1;
    int32_t at = kHeaderBytes;
    int32_t read = 0;
    while (read < kHighScorePlaces && ReadEntry(bytes, total, &at, &s_places[read])) ++read;
    return read;
}

void HighScore_Load(const char* file)
{
    s_changed = false;
    // A first run has no file; that is no error worth a console line.
    if (!LoadSave_SaveFileExists(file)) return;
    int32_t length = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(file, &length);
    // A null buffer is refused with -1, like a wrong header.
    const int32_t read = HighScore_ReadBytes(bytes, length);
    MemoryManager_Free(bytes);
    if (read < 0)
        ErrorConsole->Output("%s is not a high-score table; the table keeps its defaults\n", file);
    else if (read < kHighScorePlaces)
        ErrorConsole->Output("%s is damaged at place %d; that place and those after it keep their defaults\n", file,
                             read + 1);
}

void HighScore_Save(const char* file)
{
    if (!s_changed) return;
    s_changed = false;
    const std::vector<uint8_t> bytes = HighScore_WriteBytes();
    LoadSave_WriteSaveFile(file, bytes.data(), int64_t(bytes.size()));
}

// ============================================================= letter codes

// Bytes are salted in 32-bit unsigned arithmetic, so every game id works
// and each salted byte is 0..255; the score's bytes are those of its 32-bit
// word, so negative scores come back too.
std::string HighScore_EncodeEntry(const char* name, int32_t score)
{
    std::vector<uint8_t> plain(kCodeHeaderBytes, 0);
    for (int32_t k = 0; k < 4; ++k) plain[size_t(k)] = uint8_t(uint32_t(score) >> (8 * k));
    if (name != nullptr) plain.insert(plain.end(), name, name + strlen(name));
    std::string text;
    for (size_t i = 0; i < plain.size(); ++i) {
        // The salt depends on the position, so equal bytes give different letters. With game id 0,
        // byte 65 at index 16 becomes 65 + 17 = 82, written as 5 and 2: "FC".
        const uint8_t salted = uint8_t(plain[i] + uint32_t(i + 1) + GeneralInfo.gameId);
        text += char('A' + salted / 16);
        text += char('A' + salted % 16);
    }
    return text;
}

void HighScore_DecodeEntry(const char* text, std::string* name, int32_t* score)
{
    // An odd last letter is ignored, and null text gives an empty name and score 0.
    const size_t pairs = text != nullptr ? strlen(text) / 2 : 0;
    const size_t count = pairs < size_t(kCodeDecodedBytes) ? pairs : size_t(kCodeDecodedBytes);
    uint32_t word = 0;
    name->clear();
    for (size_t i = 0; i < count; ++i) {
        // Undoes the salt modulo 256: "FC" at index 16 is 82, less 17 is 65. Letters are not
        // checked, so other characters simply wrap to some byte.
        const uint32_t letters = uint32_t(uint8_t(text[2 * i]) - 'A') * 16 + uint32_t(uint8_t(text[2 * i + 1]) - 'A');
        const uint8_t plain = uint8_t(letters - uint32_t(i + 1) - GeneralInfo.gameId);
        // Bytes 4 to 15 are dropped, which leaves at most 240 bytes of name. Text too short for
        // all four score bytes leaves the missing ones zero.
        if (i < 4) word |= uint32_t(plain) << (8 * i);
        else if (i >= size_t(kCodeHeaderBytes)) *name += char(plain);
    }
    *score = int32_t(word);
}

void HighScore_Reset()
{
    for (SHighScorePlace& place : s_places) {
        SetName(&place, nullptr);
        place.score = 0;
    }
    // The references are given up while the pointers are still there; the assignment below then
    // overwrites them.
    for (RefCountedString** text :
         {&s_settings.caption, &s_settings.emptyName, &s_settings.closingHint, &s_settings.fontName})
        RefCountedString::Release(*text);
    s_settings = SHighScoreSettings{};
    s_changed = false;
}
