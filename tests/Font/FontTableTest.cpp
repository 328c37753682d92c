// The font table: slots appended in steps of five and named by index,
// deletion, sprite fonts and the character table they map frames
// through, and a damaged FONT chunk failing the whole game load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/FontChunkWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"
#include "support/SpriteChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// Ten page entries; frame i lies at crop x offset i % 4 with crop width
// 2 + i of a 16-wide image.
std::vector<std::array<int16_t, 11>> PageEntries()
{
    std::vector<std::array<int16_t, 11>> entries;
    for (int16_t i = 0; i < 10; ++i)
        entries.push_back({0, 0, int16_t(2 + i), 8, int16_t(i % 4), 0, int16_t(2 + i), 8, 16, 8, 0});
    return entries;
}

SSpriteRecordFields SpriteWithFrames(const std::string& name, int32_t frames)
{
    SSpriteRecordFields fields;
    fields.name = name;
    fields.width = 16;
    fields.height = 8;
    fields.collisionKind = 0;
    for (int32_t i = 0; i < frames; ++i) fields.pageEntries.push_back(i);
    return fields;
}

// The codes of a font's glyphs, in the table's (sorted) order.
std::vector<uint16_t> Codes(CFontLC* font)
{
    std::vector<uint16_t> codes;
    for (int32_t i = 0; i < font->glyphCount; ++i) codes.push_back(font->glyphs[i]->code);
    return codes;
}

class FontTableTest : public ::testing::Test {
protected:
    void SetUp() override { Font_Init(); }
    void TearDown() override
    {
        Font_Shutdown();
        Sprite_Init();
    }

    // Sprites 0 (10 frames) and 1 (3 frames), and `fonts` fonts whose
    // character table maps 33, 34 and 35 to 'x', 'y' and 'z' and 254 and
    // 255 to 0x2000 + i.
    void LoadGame(int32_t fonts)
    {
        std::vector<SWrittenFont> written(static_cast<size_t>(fonts));
        for (int32_t i = 0; i < fonts; ++i) written[size_t(i)].name = "fnt_" + std::to_string(i);
        std::array<uint16_t, 256> table = FontChunk_IdentityTable();
        table[33] = 'x';
        table[34] = 'y';
        table[35] = 'z';
        table[254] = 0x2000 + 254;
        table[255] = 0x2000 + 255;
        CDataFileWriter writer;
        writer.AddChunk("TPAG", TexturePageChunk(PageEntries()));
        writer.AddChunk("SPRT", SpriteChunk({SpriteWithFrames("spr_ten", 10), SpriteWithFrames("spr_three", 3)}, 10));
        writer.AddChunk("FONT", FontChunk_Write(written, 10, table));
        m_file = writer.Build();
        m_guard.UseImage(m_file);
        ASSERT_TRUE(Sprite_Load(GameDataImage + ChunkDataOffset(m_file, 1), ChunkSize(m_file, 1), GameDataImage))
            << m_guard.Errors();
        ASSERT_TRUE(Font_Load(GameDataImage + ChunkDataOffset(m_file, 2), ChunkSize(m_file, 2), GameDataImage))
            << m_guard.Errors();
        ASSERT_EQ(Font_GetCount(), fonts);
    }

    CLoadStateGuard m_guard;
    std::vector<uint8_t> m_file;
};

} // namespace

TEST_F(FontTableTest, ThreeAddsAfterSevenFontsGrowTheArraysOnce)
{
    LoadGame(7);
    EXPECT_EQ(Font_GetCapacity(), 7);
    for (int32_t expected = 7; expected <= 9; ++expected) {
        EXPECT_EQ(Font_Add("no_such_font.ttf", 12, false, false, 32, 127), expected);
        EXPECT_STREQ(Font_GetName(expected), ("__newfont" + std::to_string(expected)).c_str());
        EXPECT_EQ(Font_Find(Font_GetName(expected)), expected);
        EXPECT_EQ(Font_GetCapacity(), 12);
    }
    EXPECT_EQ(Font_GetCount(), 10);
    // A file that cannot be read still gives a font, one without glyphs.
    ASSERT_NE(Font_Get(8), nullptr);
    const uint16_t text[] = {'A', 0};
    EXPECT_EQ(Font_Get(8)->StringWidth(text), 0);
    EXPECT_STREQ(Font_GetName(3), "fnt_3");
}

TEST_F(FontTableTest, DeletedFontIsNotFoundAndItsSlotStaysEmpty)
{
    LoadGame(3);
    ASSERT_EQ(Font_Find("fnt_1"), 1);
    EXPECT_TRUE(Font_Delete(1));
    EXPECT_EQ(Font_Find("fnt_1"), -1);
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_EQ(Font_Get(1), nullptr);
    EXPECT_EQ(Font_GetCount(), 3);
    // Refused misuse leaves the table as it was.
    for (int32_t index : {1, -1, 3, 1000}) EXPECT_FALSE(Font_Delete(index)) << index;
    EXPECT_EQ(Font_GetCount(), 3);
    EXPECT_EQ(Font_Find("fnt_2"), 2);
    // The next font added does not reuse the slot.
    EXPECT_EQ(Font_AddSpriteExt(1, "ab", false, 0), 3);
}

// The reset every load runs first puts the settings for new fonts back to
// a fresh run's, whatever the last game set them to.
TEST_F(FontTableTest, TheResetPutsTheSettingsForNewFontsBack)
{
    Font_AntialiasNewFonts = false;
    Font_DynamicTextureSize = 256;
    Font_Init();
    EXPECT_TRUE(Font_AntialiasNewFonts);
    EXPECT_EQ(Font_DynamicTextureSize, 1024);
}

// Three letters on a ten-frame sprite: three glyphs and an added space,
// whose shift is the widest of the three.
TEST_F(FontTableTest, SpriteFontGainsASpaceWithTheWidestShift)
{
    LoadGame(0);
    struct SCase {
        bool proportional;
        std::vector<int16_t> shifts;  // A, B, C, space
        std::vector<int16_t> offsets;
    };
    // Frame i's extent is [i % 4, i % 4 + 2 + i); separation 1. The added
    // space is glyph 3, below the frame count, so it takes frame 3's offset.
    const SCase cases[] = {
        {false, {17, 17, 17, 17}, {0, 0, 0, 0}},
        {true, {3, 4, 5, 5}, {0, -1, -2, -3}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.proportional ? "proportional" : "fixed");
        CFontLC font;
        font.CreateFromSprite(0, "ABC", c.proportional, 1);
        ASSERT_EQ(font.glyphCount, 4);
        EXPECT_EQ(font.spriteIndex, 0);
        EXPECT_EQ(font.GetLineHeight(), 8);
        EXPECT_EQ(font.GetFirst(), ' ');
        EXPECT_EQ(font.GetLast(), ' ' + 4);
        const uint16_t codes[] = {'A', 'B', 'C', ' '};
        for (size_t i = 0; i < 4; ++i) {
            const FontGlyph* glyph = font.GetGlyph(codes[i]);
            ASSERT_NE(glyph, nullptr) << codes[i];
            EXPECT_EQ(glyph->shift, c.shifts[i]) << codes[i];
            EXPECT_EQ(glyph->offset, c.offsets[i]) << codes[i];
            EXPECT_EQ(glyph->height, 8);
            if (i < 3) {
                EXPECT_EQ(glyph->width, int16_t(i)) << "the frame drawn";
            }
        }
    }
    // A map with its own space gains nothing; an empty map is one space.
    CFontLC spaced;
    spaced.CreateFromSprite(0, "A B", false, 0);
    EXPECT_EQ(Codes(&spaced), (std::vector<uint16_t>{' ', 'A', 'B'}));
    CFontLC empty;
    empty.CreateFromSprite(0, "", false, 0);
    EXPECT_EQ(Codes(&empty), (std::vector<uint16_t>{' '}));
    CFontLC missing;
    missing.CreateFromSprite(40, "ABC", false, 0);
    EXPECT_EQ(missing.glyphCount, 0);
    EXPECT_EQ(missing.spriteIndex, -1);
}

// A proportional font over a sprite without bitmaps or page entries (a
// vector sprite) gives every frame the sprite's width.
TEST_F(FontTableTest, ProportionalFramesWithoutBitmapsTakeTheSpriteWidth)
{
    const int32_t vectorSprite = Sprite_CreateEmpty();
    ASSERT_GE(vectorSprite, 0);
    CSprite* vector = Sprite_Get(vectorSprite);
    vector->kind = kSpriteKindVector;
    vector->frameCount = 2;
    vector->width = 6;
    vector->height = 4;
    CFontLC shapes;
    shapes.CreateFromSprite(vectorSprite, "AB", true, 1);
    ASSERT_EQ(shapes.glyphCount, 3);
    for (const uint16_t code : {'A', 'B', ' '}) {
        const FontGlyph* glyph = shapes.GetGlyph(code);
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_EQ(glyph->shift, 7) << code;
        EXPECT_EQ(glyph->offset, 0) << code;
    }
    vector->kind = kSpriteKindBitmap;
    vector->frameCount = 0;
}

// Font_AddSprite maps frames through the character table; past its end,
// and before any FONT chunk, frame i is the code first + i.
// Font_ReplaceSprite always takes the codes first + i.
TEST_F(FontTableTest, AddSpriteAndReplaceSpriteMapFramesToCharacters)
{
    LoadGame(1);
    const int32_t added = Font_AddSprite(1, 33, false, 0);
    ASSERT_EQ(added, 1);
    EXPECT_EQ(Codes(Font_Get(added)), (std::vector<uint16_t>{' ', 'x', 'y', 'z'}));
    EXPECT_STREQ(Font_GetName(added), "__newfont1");

    ASSERT_TRUE(Font_ReplaceSprite(added, 1, 33, false, 0));
    EXPECT_EQ(Codes(Font_Get(added)), (std::vector<uint16_t>{' ', '!', '"', '#'}));
    EXPECT_STREQ(Font_GetName(added), "__newfont1") << "the name is kept";
    ASSERT_TRUE(Font_ReplaceSpriteExt(0, 1, "qrs", false, 0));
    EXPECT_EQ(Codes(Font_Get(0)), (std::vector<uint16_t>{' ', 'q', 'r', 's'}));
    EXPECT_STREQ(Font_GetName(0), "fnt_0");

    const int32_t pastTable = Font_AddSprite(1, 254, false, 0);
    EXPECT_EQ(Codes(Font_Get(pastTable)), (std::vector<uint16_t>{' ', 256, 0x2000 + 254, 0x2000 + 255}));

    // Refused replacements change nothing.
    EXPECT_FALSE(Font_ReplaceSprite(-1, 1, 33, false, 0));
    EXPECT_FALSE(Font_ReplaceSpriteExt(Font_GetCount(), 1, "a", false, 0));
    EXPECT_EQ(Font_GetCount(), 3);

    Font_Init();
    const int32_t noChunk = Font_AddSprite(1, 33, false, 0);
    ASSERT_EQ(noChunk, 0);
    EXPECT_EQ(Codes(Font_Get(noChunk)), (std::vector<uint16_t>{' ', '!', '"', '#'}));
}

// ------------------------------------------------------ the whole load

namespace {

// A game whose only damage is in its font chunk.
std::vector<uint8_t> GameWithFonts(const std::vector<uint8_t>* fontChunk)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    SWrittenFont font;
    font.name = "fnt_a";
    if (fontChunk != nullptr)
        writer.AddChunk("FONT", *fontChunk);
    else
        writer.AddChunk("FONT", FontChunk_Write({font}, 0));
    SWrittenRoom room;
    room.name = "room_start";
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    return writer.Build();
}

bool WriteGame(const std::string& path, const std::vector<uint8_t>& file)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    return fclose(out) == 0 && written;
}

int32_t RunRunner(const CTempDir& dir, const std::string& game)
{
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    Platform_MarkFoldersStale();
    std::vector<std::string> arguments = {"runner", "-game", game};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    const int32_t status = Runner_LoadAndPrepareFromCommandLine(int32_t(argv.size()), argv.data());
    Platform_MarkFoldersStale();
    return status;
}

} // namespace

TEST(FontTable, DamagedFontChunkFailsTheGameLoad)
{
    CTempDir dir;
    {
        CLoadStateGuard guard;
        ASSERT_TRUE(WriteGame(dir.File("game.ios"), GameWithFonts(nullptr)));
        ASSERT_EQ(RunRunner(dir, dir.File("game.ios")), 0) << guard.Errors();
        EXPECT_EQ(Font_Find("fnt_a"), 0);
        Font_Shutdown();
    }
    std::vector<uint8_t> shortChunk(508, 0);
    std::vector<uint8_t> pastFile(4 + 4 + 512, 0);
    pastFile[0] = 1;
    const uint32_t farAway = 0x7FFFFF00;
    memcpy(&pastFile[4], &farAway, 4);
    const struct {
        const char* name;
        const std::vector<uint8_t>* chunk;
    } cases[] = {{"chunk under 512 bytes", &shortChunk}, {"record offset past the file", &pastFile}};
    for (const auto& c : cases) {
        CLoadStateGuard guard;
        ASSERT_TRUE(WriteGame(dir.File("game.ios"), GameWithFonts(c.chunk)));
        EXPECT_EQ(RunRunner(dir, dir.File("game.ios")), 1) << c.name;
        const std::string said = guard.Errors() + guard.Debug();
        EXPECT_NE(said.find("Failed to load the game\n"), std::string::npos) << c.name << "\n" << said;
        EXPECT_NE(said.find("The chunk FONT at offset"), std::string::npos) << c.name << "\n" << said;
        EXPECT_NE(said.find("Bad data in the font chunk: "), std::string::npos) << c.name << "\n" << said;
        EXPECT_EQ(Font_GetCount(), 0) << c.name;
        Font_Shutdown();
    }
}
