/*
 * Turns a language chunk into tables of pointers and keeps the index of the language in use. A
 * load drops the old tables, measures the counts against the chunk, then fills the entry names and
 * one column of strings per language. A failure while filling goes back to the empty state through
 * Language_Reset. The functions share the globals below, so each count has to change together with
 * the arrays it measures.
 */
#include "Language/Language_Manager.h"

#include <cstring>

#include "Base/ScriptValue.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"

int32_t LanguageCount = 0;
int32_t LanguageEntryCount = 0;
const char** LanguageEntryNames = nullptr;
SLanguage* Languages = nullptr;
int32_t LanguageCurrent = -1;

namespace {

constexpr const char* kChunkWhat = "language chunk";
// Bytes before the entry-name offsets: the unread word and the two counts.
constexpr uint32_t kHeaderSize = 12;

const char** NewPointers(int32_t count)
{
    return static_cast<const char**>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(const char*), __FILE__, __LINE__, true));
}

// The `count` strings whose offsets stand one after another from `at`.
void ReadStrings(CDataChunk* body, uint32_t at, int32_t count, const char** out)
{
    for (int32_t i = 0; i < count; ++i) out[i] = body->String(at + 4 * uint32_t(i));
}

// Every language record, once the chunk is known to hold them all; false
// when memory runs out.
bool ReadLanguages(CDataChunk* body)
{
    // Two offsets for name and region, then one per entry: with 3 entries a record takes 20 bytes
    // and the first starts at 12 + 12 = 24.
    const uint32_t record = 8 + 4 * uint32_t(LanguageEntryCount);
    uint32_t at = kHeaderSize + 4 * uint32_t(LanguageEntryCount);
    for (int32_t i = 0; i < LanguageCount; ++i, at += record) {
        SLanguage& language = Languages[i];
        language.name = body->String(at);
        language.region = body->String(at + 4);
        language.strings = NewPointers(LanguageEntryCount);
        if (language.strings == nullptr) return false;
        ReadStrings(body, at + 8, LanguageEntryCount, language.strings);
    }
    return true;
}

// A missing string compares as the empty one.
const char* TextOf(const char* text)
{
    return text != nullptr ? text : "";
}

}  // namespace

bool Language_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    Language_Reset();
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const int32_t languages = body.I32(4);
    const int32_t entries = body.I32(8);
    if (image.Failed()) return image.Report(kChunkWhat);
    if (languages <= 0 || entries <= 0) return true;
    // Counts are checked against the chunk before anything is allocated by
    // them, so the tables are never larger than the chunk allows.
    const uint64_t tables = 4 * uint64_t(entries) + (8 + 4 * uint64_t(entries)) * uint64_t(languages);
    // With 3 entries and 2 languages, 12 + 2 * 20 = 52 bytes have to follow the header.
    if (!body.Has(kHeaderSize, tables)) {
        image.Fail(DATA_IMAGE_OUTSIDE_CHUNK, uint64_t(body.Start()) + kHeaderSize, tables);
        return image.Report(kChunkWhat);
    }
    LanguageCount = languages;
    LanguageEntryCount = entries;
    LanguageEntryNames = NewPointers(entries);
    Languages = static_cast<SLanguage*>(
        MemoryManager_Alloc(uint64_t(languages) * sizeof(SLanguage), __FILE__, __LINE__, true));
    bool built = LanguageEntryNames != nullptr && Languages != nullptr;
    if (built) {
        ReadStrings(&body, kHeaderSize, entries, LanguageEntryNames);
        built = ReadLanguages(&body);
    }
    // ReadStrings answers nothing, so a bad string offset is noticed only here, through the
    // image's failure state.
    if (built && !image.Failed()) {
        LanguageCurrent = 0;
        return true;
    }
    Language_Reset();
    // Report stands first so that it runs even when memory ran out; built then keeps that case
    // false.
    return image.Report(kChunkWhat) && built;
}

void Language_SetCurrent(const char* name, const char* region)
{
    if (name == nullptr || region == nullptr || LanguageCount <= 0) return;
    int32_t fallback = -1;
    for (int32_t i = 0; i < LanguageCount; ++i) {
        const SLanguage& language = Languages[i];
        if (strcmp(TextOf(language.name), name) != 0) continue;
        if (strcmp(TextOf(language.region), region) == 0) {
            LanguageCurrent = i;
            return;
        }
        // Asked for en/GB among en/US, en without region and en/AU, the fallback goes to 0, moves
        // to 1 and stays there.
        if (fallback < 0 || TextOf(language.region)[0] == '\0') fallback = i;
    }
    LanguageCurrent = fallback >= 0 ? fallback : 0;
}

void Language_GetCurrent(char** name, char** region)
{
    const bool known = LanguageCurrent >= 0 && LanguageCurrent < LanguageCount;
    *name = known ? String_Duplicate(Languages[LanguageCurrent].name) : nullptr;
    *region = known ? String_Duplicate(Languages[LanguageCurrent].region) : nullptr;
}

void Language_Reset()
{
    // The columns go before the array that holds their addresses. The texts belong to the data
    // image and are not freed. After a build that stopped early this also visits records it never
    // filled, whose strings must therefore be null.
    for (int32_t i = 0; Languages != nullptr && i < LanguageCount; ++i) MemoryManager_Free(Languages[i].strings);
    MemoryManager_Free(Languages);
    MemoryManager_Free(LanguageEntryNames);
    Languages = nullptr;
    LanguageEntryNames = nullptr;
    LanguageCount = 0;
    LanguageEntryCount = 0;
    LanguageCurrent = -1;
}
