// The language chunk reader over any data file: every "LANG" chunk the
// container walk finds goes to Language_Load. A load that succeeds leaves
// counts that fit the chunk, every entry name, language name, region and
// string null or a text that ends inside the file, and a current language
// of 0 (-1 without a table); choosing each language by its own name and
// region makes it current, and reading the current language back gives
// copies of its texts. A refused load leaves no table. The tables are freed
// before the image goes.
#include <cstdint>
#include <cstring>

#include "Language/Language_Manager.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "FuzzSupport.h"

namespace {

void CheckText(const char* text, const char* what)
{
    if (text == nullptr) return;
    if (text < reinterpret_cast<const char*>(GameDataImage) ||
        text >= reinterpret_cast<const char*>(GameDataImage) + GameDataImageSize)
        Fuzz_Fail("%s starts outside the file", what);
    const size_t room = GameDataImageSize - size_t(reinterpret_cast<const uint8_t*>(text) - GameDataImage);
    if (strnlen(text, room) == room) Fuzz_Fail("%s runs past the end of the file", what);
}

// Current after choosing it, unless an earlier language has the same name
// and region; its texts read back as copies.
void CheckChoice(int32_t index)
{
    const SLanguage& language = Languages[index];
    Language_SetCurrent(language.name != nullptr ? language.name : "",
                        language.region != nullptr ? language.region : "");
    if (LanguageCurrent < 0 || LanguageCurrent > index) Fuzz_Fail("language %d chose %d", index, LanguageCurrent);
    char* name = nullptr;
    char* region = nullptr;
    Language_GetCurrent(&name, &region);
    const SLanguage& chosen = Languages[LanguageCurrent];
    if ((name == nullptr) != (chosen.name == nullptr) || (name != nullptr && strcmp(name, chosen.name) != 0))
        Fuzz_Fail("the current name does not read back");
    if ((region == nullptr) != (chosen.region == nullptr) || (region != nullptr && strcmp(region, chosen.region) != 0))
        Fuzz_Fail("the current region does not read back");
    MemoryManager_Free(name);
    MemoryManager_Free(region);
}

void CheckTables(uint32_t chunkSize)
{
    if (LanguageCount == 0) {
        if (LanguageCurrent != -1 || Languages != nullptr || LanguageEntryNames != nullptr)
            Fuzz_Fail("no languages but a table or a current language");
        return;
    }
    const uint64_t tables = 12 + 4 * uint64_t(LanguageEntryCount) +
                            (8 + 4 * uint64_t(LanguageEntryCount)) * uint64_t(LanguageCount);
    if (LanguageEntryCount <= 0 || tables > chunkSize) Fuzz_Fail("counts that do not fit the chunk");
    if (LanguageCurrent != 0) Fuzz_Fail("a fresh table with current language %d", LanguageCurrent);
    for (int32_t e = 0; e < LanguageEntryCount; ++e) CheckText(LanguageEntryNames[e], "an entry name");
    for (int32_t l = 0; l < LanguageCount; ++l) {
        CheckText(Languages[l].name, "a language name");
        CheckText(Languages[l].region, "a region");
        for (int32_t e = 0; e < LanguageEntryCount; ++e) CheckText(Languages[l].strings[e], "a string");
        CheckChoice(l);
    }
}

void LoadChunk(const SDataChunkHeader& chunk)
{
    if (!Language_Load(GameDataImage + chunk.offset, chunk.size, GameDataImage)) {
        if (LanguageCount != 0 || Languages != nullptr || LanguageCurrent != -1)
            Fuzz_Fail("a refused chunk left a table");
        return;
    }
    CheckTables(chunk.size);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= UINT32_MAX) return -1;
    Fuzz_WalkChunks(data, size, DataImage_Tag("LANG"), LoadChunk, Language_Reset);
    return 0;
}
