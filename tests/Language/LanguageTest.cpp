// Language tables: chunks laid out byte by byte from the chunk's table and
// read in place of the data image, choosing a language by name and region,
// chunks without tables, refusals of counts and offsets that leave the
// chunk or the file, and reloads, whose old tables must not leak.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../Runner/LoadTestSupport.h"
#include "Code/Code_Load.h"
#include "Language/Language_Manager.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Runner/LoadGame.h"
#include "Support/DataImage.h"
#include "support/ConsoleGuard.h"
#include "support/DataFileWriter.h"
#include "support/LanguageChunkWriter.h"
#include "support/RecordingConsole.h"

namespace {

using Bytes = std::vector<uint8_t>;

void PutU32(Bytes* bytes, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i) bytes->push_back(uint8_t(value >> (8 * i)));
}

void PutU32At(Bytes* bytes, size_t at, uint32_t value)
{
    for (int32_t i = 0; i < 4; ++i) (*bytes)[at + i] = uint8_t(value >> (8 * i));
}

// A data file of one "LANG" chunk laid out as its table says: the word at 0,
// L at 4, E at 8, E name offsets at 12, then L records of a name offset, a
// region offset and E string offsets. The texts follow the tables inside
// the chunk; a name of "\x01" in the inputs stands for offset 0.
struct SLanguageRow {
    const char* name;
    const char* region;
    std::vector<const char*> strings;
};

constexpr uint32_t kChunkStart = 16;  // "FORM", size, "LANG", size

Bytes LaidOut(int32_t languageCount, const std::vector<const char*>& names, const std::vector<SLanguageRow>& rows)
{
    Bytes chunk;
    PutU32(&chunk, 0xDEADBEEF);
    PutU32(&chunk, uint32_t(languageCount));
    PutU32(&chunk, uint32_t(names.size()));
    std::vector<std::pair<size_t, const char*>> texts;
    const auto text = [&](const char* t) {
        if (strcmp(t, "\x01") != 0) texts.push_back({chunk.size(), t});
        PutU32(&chunk, 0);
    };
    for (const char* name : names) text(name);
    for (const SLanguageRow& row : rows) {
        text(row.name);
        text(row.region);
        for (const char* s : row.strings) text(s);
    }
    for (const auto& [word, t] : texts) {
        PutU32At(&chunk, word, uint32_t(kChunkStart + chunk.size()));
        chunk.insert(chunk.end(), t, t + strlen(t) + 1);
    }
    Bytes file = {'F', 'O', 'R', 'M'};
    PutU32(&file, uint32_t(8 + chunk.size()));
    file.insert(file.end(), {'L', 'A', 'N', 'G'});
    PutU32(&file, uint32_t(chunk.size()));
    file.insert(file.end(), chunk.begin(), chunk.end());
    return file;
}

const std::vector<SLanguageRow> kThreeLanguages = {
    {"en", "GB", {"Hello", "Goodbye"}},
    {"en", "", {"Hi", "\x01"}},
    {"es", "ES", {"Hola", "Adios"}},
};
const std::vector<const char*> kEntryNames = {"greeting", "farewell"};

class LanguageTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_image = GameDataImage;
        m_imageSize = GameDataImageSize;
        ErrorConsole = &m_errors;
    }

    void TearDown() override
    {
        Language_Reset();
        DropImage();
        GameDataImage = m_image;
        GameDataImageSize = m_imageSize;
    }

    void DropImage()
    {
        if (GameDataImage != m_image) MemoryManager_Free(GameDataImage);
        GameDataImage = m_image;
        GameDataImageSize = m_imageSize;
    }

    // The file becomes the data image and its first chunk goes to the
    // loader as the chunk walk hands it over.
    bool Load(const Bytes& file)
    {
        DropImage();
        GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
        memcpy(GameDataImage, file.data(), file.size());
        GameDataImageSize = uint32_t(file.size());
        uint32_t size = 0;
        for (int32_t i = 0; i < 4; ++i) size |= uint32_t(file[12 + i]) << (8 * i);
        return Language_Load(GameDataImage + kChunkStart, size, GameDataImage);
    }

    static std::string Current()
    {
        char* name = nullptr;
        char* region = nullptr;
        Language_GetCurrent(&name, &region);
        std::string both = name == nullptr && region == nullptr
                               ? "<none>"
                               : std::string(name ? name : "<null>") + "/" + (region ? region : "<null>");
        MemoryManager_Free(name);
        MemoryManager_Free(region);
        return both;
    }

    static void ExpectNoTables()
    {
        EXPECT_EQ(LanguageCount, 0);
        EXPECT_EQ(LanguageEntryCount, 0);
        EXPECT_EQ(Languages, nullptr);
        EXPECT_EQ(LanguageEntryNames, nullptr);
        EXPECT_EQ(LanguageCurrent, -1);
        EXPECT_EQ(Current(), "<none>");
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
    uint8_t* m_image = nullptr;
    uint32_t m_imageSize = 0;
};

TEST_F(LanguageTest, TablesPointAtTheTextsOfTheFile)
{
    ASSERT_TRUE(Load(LaidOut(3, kEntryNames, kThreeLanguages))) << m_errors.text;
    ASSERT_EQ(LanguageCount, 3);
    ASSERT_EQ(LanguageEntryCount, 2);
    EXPECT_EQ(LanguageCurrent, 0);
    EXPECT_STREQ(LanguageEntryNames[0], "greeting");
    EXPECT_STREQ(LanguageEntryNames[1], "farewell");
    for (int32_t l = 0; l < 3; ++l) {
        EXPECT_STREQ(Languages[l].name, kThreeLanguages[l].name);
        EXPECT_STREQ(Languages[l].region, kThreeLanguages[l].region);
    }
    EXPECT_STREQ(Languages[2].strings[0], "Hola");
    EXPECT_STREQ(Languages[0].strings[1], "Goodbye");
    EXPECT_EQ(Languages[1].strings[1], nullptr);
    // Pointers into the image, not copies.
    EXPECT_GE(reinterpret_cast<const uint8_t*>(Languages[0].name), GameDataImage);
    EXPECT_LT(reinterpret_cast<const uint8_t*>(Languages[0].name), GameDataImage + GameDataImageSize);
    EXPECT_EQ(m_errors.text, "");
}

TEST_F(LanguageTest, ChoosingPrefersTheRegionThenNoRegionThenLanguageZero)
{
    ASSERT_TRUE(Load(LaidOut(3, kEntryNames, kThreeLanguages)));
    EXPECT_EQ(Current(), "en/GB");
    const struct {
        const char* name;
        const char* region;
        int32_t chosen;
    } cases[] = {
        {"es", "ES", 2}, {"en", "US", 1}, {"en", "GB", 0}, {"es", "MX", 2}, {"fr", "FR", 0},
        {"en", "", 1},   {"EN", "GB", 0}, {"es", "", 2},
    };
    for (const auto& c : cases) {
        LanguageCurrent = -1;
        Language_SetCurrent(c.name, c.region);
        EXPECT_EQ(LanguageCurrent, c.chosen) << c.name << "/" << c.region;
    }
    Language_SetCurrent("es", "ES");
    EXPECT_EQ(Current(), "es/ES");
    // A null argument chooses nothing.
    Language_SetCurrent(nullptr, "GB");
    Language_SetCurrent("en", nullptr);
    EXPECT_EQ(LanguageCurrent, 2);
}

// A later language of the name without a region replaces a fallback that
// has one; one with another region does not replace the first fallback.
TEST_F(LanguageTest, TheFallbackIsTheFirstOtherRegionUnlessOneHasNone)
{
    const std::vector<SLanguageRow> rows = {
        {"pt", "BR", {"a"}}, {"pt", "AO", {"b"}}, {"pt", "", {"c"}}, {"de", "DE", {"d"}}};
    ASSERT_TRUE(Load(LaidOut(4, {"x"}, rows)));
    Language_SetCurrent("pt", "PT");
    EXPECT_EQ(LanguageCurrent, 2);
    ASSERT_TRUE(Load(LaidOut(3, {"x"}, {rows[0], rows[1], rows[3]})));
    Language_SetCurrent("pt", "PT");
    EXPECT_EQ(LanguageCurrent, 0);
}

TEST_F(LanguageTest, ChunksWithoutATableLeaveNoCurrentLanguage)
{
    const struct {
        int32_t languages;
        std::vector<const char*> names;
        std::vector<SLanguageRow> rows;
    } cases[] = {
        {0, {"greeting"}, {}},
        {-3, {"greeting"}, {}},
        {2, {}, {{"en", "GB", {}}, {"es", "ES", {}}}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Load(LaidOut(c.languages, c.names, c.rows))) << c.languages;
        ExpectNoTables();
        Language_SetCurrent("en", "GB");
        EXPECT_EQ(LanguageCurrent, -1);
    }
    EXPECT_EQ(m_errors.text, "");
}

TEST_F(LanguageTest, CountsOrOffsetsOutsideTheChunkOrFileAreRefused)
{
    const Bytes good = LaidOut(3, kEntryNames, kThreeLanguages);
    const uint32_t records = 12 + 4 * 2;
    const uint32_t recordSize = 8 + 4 * 2;
    const auto with = [&](size_t at, uint32_t value) {
        Bytes bytes = good;
        PutU32At(&bytes, kChunkStart + at, value);
        return bytes;
    };
    const auto shortChunk = [&](uint32_t size) {
        Bytes bytes = good;
        PutU32At(&bytes, 12, size);
        return bytes;
    };
    Bytes unterminated = good;
    unterminated.back() = 'x';  // the last text loses its zero byte
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"language count past the chunk", with(4, 10)},
        {"huge language count", with(4, 0x7FFFFFFF)},
        {"huge entry count", with(8, 0x40000000)},
        {"entry name past the file", with(12, uint32_t(good.size()))},
        {"region far past the file", with(records + 4, 0xFFFFFFF0)},
        {"string past the file", with(records + 2 * recordSize + 12, 100000)},
        {"text without its zero byte", unterminated},
        {"chunk too short for its counts", shortChunk(8)},
        {"chunk too short for its tables", shortChunk(records + recordSize)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(good));
        m_errors.text.clear();
        EXPECT_FALSE(Load(c.file)) << c.what;
        ExpectNoTables();
        EXPECT_TRUE(m_errors.Holds("Bad data in the language chunk: ")) << c.what << ": " << m_errors.text;
    }
}

// Each load frees the tables of the one before (LeakSanitizer sees a table
// left behind) and answers the new file.
TEST_F(LanguageTest, AReloadReplacesTheOldTables)
{
    ASSERT_TRUE(Load(LaidOut(3, kEntryNames, kThreeLanguages)));
    Language_SetCurrent("es", "ES");
    ASSERT_TRUE(Load(LaidOut(1, {"only"}, {{"fr", "FR", {"Bonjour"}}})));
    EXPECT_EQ(LanguageCount, 1);
    EXPECT_EQ(LanguageEntryCount, 1);
    EXPECT_EQ(LanguageCurrent, 0);
    EXPECT_STREQ(Languages[0].strings[0], "Bonjour");
    ASSERT_TRUE(Load(LaidOut(0, {}, {})));
    ExpectNoTables();
}

// The chunk writer of the test data files lays the chunk out as the table
// does: the same bytes as the hand-made file, and the same tables.
TEST_F(LanguageTest, TheChunkWriterLaysOutTheSameChunk)
{
    CDataFileWriter writer;
    std::vector<SWrittenLanguage> languages;
    for (const SLanguageRow& row : kThreeLanguages) {
        SWrittenLanguage language{row.name, row.region, {}};
        for (const char* s : row.strings)
            language.strings.push_back(strcmp(s, "\x01") == 0 ? std::nullopt : std::optional<std::string>(s));
        languages.push_back(language);
    }
    writer.AddChunk("LANG", LanguageChunk_Write({"greeting", "farewell"}, languages));
    const Bytes file = writer.Build();
    const Bytes hand = LaidOut(3, kEntryNames, kThreeLanguages);
    // Up to the offsets' values: both have the header, counts and as many
    // words; the texts live in different places.
    ASSERT_GE(file.size(), size_t(kChunkStart + 12 + 4 * 2 + 3 * 16));
    EXPECT_EQ(Bytes(file.begin() + kChunkStart + 4, file.begin() + kChunkStart + 12),
              Bytes(hand.begin() + kChunkStart + 4, hand.begin() + kChunkStart + 12));
    ASSERT_TRUE(Load(file)) << m_errors.text;
    ASSERT_EQ(LanguageCount, 3);
    EXPECT_STREQ(LanguageEntryNames[1], "farewell");
    EXPECT_STREQ(Languages[1].region, "");
    EXPECT_STREQ(Languages[2].strings[1], "Adios");
    EXPECT_EQ(Languages[1].strings[1], nullptr);
}

// The data-file walk hands "LANG" to the loader; a later file without the
// chunk leaves no tables pointing into the image that went.
TEST(LanguageWalk, TheChunkWalkLoadsTheTablesAndANewFileDropsThem)
{
    CLoadStateGuard guard;
    CDataFileWriter writer;
    writer.AddChunk("LANG", LanguageChunk_Write({"greeting"}, {{"en", "GB", {"Hello"}}, {"es", "ES", {"Hola"}}}));
    guard.UseImage(writer.Build());
    ASSERT_TRUE(Code_Load(GameDataImage, GameDataImageSize) && LoadGameData()) << guard.Errors();
    ASSERT_EQ(LanguageCount, 2);
    EXPECT_EQ(LanguageCurrent, 0);
    EXPECT_STREQ(Languages[1].strings[0], "Hola");

    const std::vector<uint8_t> withoutLanguages = {'F', 'O', 'R', 'M', 12, 0, 0, 0, 'G', 'L', 'O', 'B',
                                                   4,   0,   0,   0,   0, 0, 0, 0};
    guard.UseImage(withoutLanguages);
    ASSERT_TRUE(Code_Load(GameDataImage, GameDataImageSize) && LoadGameData()) << guard.Errors();
    EXPECT_EQ(LanguageCount, 0);
    EXPECT_EQ(Languages, nullptr);
    EXPECT_EQ(LanguageCurrent, -1);
}

}  // namespace
