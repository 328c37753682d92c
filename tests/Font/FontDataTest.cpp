// Data-file fonts: a FONT chunk laid out word by word from the record
// table, its packed word, damaged bytes refused with the table empty, the
// glyph lookup with its U+25AF stand-in, the default font over the debug
// glyph table, and a written font's text read back on a real Mesa context
// against a numpy composite of its page.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/GL_Entry.h"
#include "Support/DataImage.h"
#include "support/DrawingCapture.h"
#include "support/FontChunkWriter.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// ------------------------------------------------------ the hand-laid file
//
//   0 "FORM", size - 8
//   8 "FONT", chunk size 656
//  16 slot count 2, record offsets 28, 0
//  28 record 0: name 672, family 681, size 14, bold 1, italic 0, packed
//     word, last 127, page entry 136, scales 2.0 and 0.5, 3 glyphs at 84,
//     100, 120
//  84 'A' (0, 0) 5 x 9, shift 6, offset 1
// 100 'B' (5, 0) 4 x 11, shift 5, offset -1, one kerning pair ('A', -2)
// 120 U+25AF (9, 0) 3 x 7, shift 4
// 136 page entry: (2, 4) 16 x 12 on page 0, no crop; 2 bytes of padding
// 160 character table: entry i holds 0x100 + i
// 672 "fnt_main", 681 "Serif"; the file ends at 687.
constexpr uint32_t kChunkAt = 16;
constexpr uint32_t kChunkSize = 656;
constexpr uint32_t kRecord = 28;
constexpr uint32_t kGlyphA = 84;
constexpr uint32_t kEntryAt = 136;
constexpr uint32_t kFileSize = 687;
constexpr uint32_t kPackedAt = kRecord + 20;

class CWords {
public:
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void F32(float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        U32(v);
    }
    void I16(int16_t v)
    {
        bytes.push_back(uint8_t(uint16_t(v)));
        bytes.push_back(uint8_t(uint16_t(v) >> 8));
    }
    void Text(const char* text) { bytes.insert(bytes.end(), text, text + strlen(text) + 1); }
    void Tag(const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> HandLaidFile(uint32_t packed)
{
    CWords w;
    w.Tag("FORM");
    w.U32(kFileSize - 8);
    w.Tag("FONT");
    w.U32(kChunkSize);
    for (uint32_t word : {2u, kRecord, 0u}) w.U32(word);
    for (uint32_t word : {672u, 681u, 14u, 1u, 0u, packed, 127u, kEntryAt}) w.U32(word);
    w.F32(2.0f);
    w.F32(0.5f);
    for (uint32_t word : {3u, kGlyphA, 100u, 120u}) w.U32(word);
    for (int16_t v : {65, 0, 0, 5, 9, 6, 1, 0}) w.I16(v);
    for (int16_t v : {66, 5, 0, 4, 11, 5, -1, 1, 65, -2}) w.I16(v);
    for (int16_t v : {int16_t(0x25AF), int16_t(9), int16_t(0), int16_t(3), int16_t(7), int16_t(4), int16_t(0), int16_t(0)})
        w.I16(v);
    for (int16_t v : {2, 4, 16, 12, 0, 0, 16, 12, 16, 12, 0}) w.I16(v);
    w.I16(0);
    for (int i = 0; i < 256; ++i) w.I16(int16_t(0x100 + i));
    w.Text("fnt_main");
    w.Text("Serif");
    EXPECT_EQ(w.bytes.size(), kFileSize);
    return w.bytes;
}

void PutU32(std::vector<uint8_t>* file, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) (*file)[at + i] = uint8_t(value >> (8 * i));
}

// A zero-terminated 16-bit text.
std::vector<uint16_t> Text16(std::initializer_list<uint16_t> codes)
{
    std::vector<uint16_t> text(codes);
    text.push_back(0);
    return text;
}

class FontLoadTest : public ::testing::Test {
protected:
    void TearDown() override { Font_Shutdown(); }

    bool Load(const std::vector<uint8_t>& file, uint32_t chunkSize = kChunkSize)
    {
        m_guard.UseImage(file);
        return Font_Load(GameDataImage + kChunkAt, chunkSize, GameDataImage);
    }

    // The FONT chunk of a written file whose chunks are TPAG, TXTR (an
    // image never decoded) and FONT; the page is given the size its image
    // header would have.
    bool LoadWritten(const std::vector<SWrittenFont>& fonts, const std::array<int16_t, 11>& entry)
    {
        Texture_FreeAll();
        CDataFileWriter writer;
        writer.AddChunk("TPAG", TexturePageChunk({entry}));
        writer.AddChunk("TXTR", TextureChunk({{0, 0, {1, 2, 3, 4}}}, false));
        writer.AddChunk("FONT", FontChunk_Write(fonts, 1));
        const std::vector<uint8_t> file = writer.Build();
        m_guard.UseImage(file);
        if (!Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage) ||
            !Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage))
            return false;
        STextureHandle page{};
        if (!Texture_ResolveHandle(kTextureHandleEntryTag, &page)) return false;
        Texture_GetEntry(page.id)->width = 64;
        Texture_GetEntry(page.id)->height = 64;
        return Font_Load(GameDataImage + ChunkDataOffset(file, 2), ChunkSize(file, 2), GameDataImage);
    }

    CLoadStateGuard m_guard;
};

// Glyphs for the codes given, each shift the code modulo 7 plus 1.
std::vector<SWrittenGlyph> GlyphsFor(const std::vector<uint16_t>& codes)
{
    std::vector<SWrittenGlyph> glyphs;
    for (uint16_t code : codes) {
        SWrittenGlyph glyph;
        glyph.code = code;
        glyph.width = 3;
        glyph.height = 4;
        glyph.shift = int16_t(code % 7 + 1);
        glyphs.push_back(glyph);
    }
    return glyphs;
}

} // namespace

TEST_F(FontLoadTest, HandLaidChunkLoadsEveryField)
{
    ASSERT_TRUE(Load(HandLaidFile(0x00000020))) << m_guard.Errors();
    ASSERT_EQ(Font_GetCount(), 2);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
    EXPECT_STREQ(Font_GetName(0), "fnt_main");
    CFontLC* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetFamilyName(), "Serif");
    EXPECT_EQ(font->GetSize(), 14);
    EXPECT_TRUE(font->GetBold());
    EXPECT_FALSE(font->GetItalic());
    EXPECT_EQ(font->GetFirst(), 32);
    EXPECT_EQ(font->GetLast(), 127);
    EXPECT_EQ(font->xscale, 2.0f);
    EXPECT_EQ(font->yscale, 0.5f);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(font->GetPageEntry()), GameDataImage + kEntryAt);
    EXPECT_EQ(font->textureWidth, 16);
    EXPECT_EQ(font->textureHeight, 12);
    EXPECT_EQ(font->GetLineHeight(), 11) << "the tallest glyph, B";
    EXPECT_EQ(font->spriteIndex, -1);
    ASSERT_EQ(font->glyphCount, 3);
    // The glyphs stay in the file, kerning pairs and all.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(font->GetGlyph('A')), GameDataImage + kGlyphA);
    const FontGlyph* b = font->GetGlyph('B');
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, 5);
    EXPECT_EQ(b->offset, -1);
    EXPECT_EQ(b->kerningCount, 1);
    EXPECT_EQ(font->GetShift('B'), 5);
    EXPECT_EQ(Font_Find("fnt_main"), 0);
    EXPECT_EQ(m_guard.Errors(), "");
}

// Word 7 at 0 names no page entry: the font has none and no texture
// size, and the word is not read as an offset to the file's first bytes.
TEST_F(FontLoadTest, PageEntryWordZeroMeansNone)
{
    std::vector<uint8_t> file = HandLaidFile(0x20);
    PutU32(&file, kRecord + 28, 0);
    ASSERT_TRUE(Load(file)) << m_guard.Errors();
    const CFontLC* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetPageEntry(), nullptr);
    EXPECT_EQ(font->textureWidth, 0);
    EXPECT_EQ(font->textureHeight, 0);
    EXPECT_EQ(font->GetTexture(), -1);
    EXPECT_EQ(font->glyphCount, 3);
}

// A font drawn from a whole texture of its own (no page entry, as a font
// whose texture is rebuilt from its alpha image) spreads four colours
// over a glyph's four corners as a font on a page does.
TEST_F(FontLoadTest, AFontOnItsOwnTextureTakesFourCornerColours)
{
    std::vector<uint8_t> file = HandLaidFile(0x20);
    PutU32(&file, kRecord + 28, 0);
    ASSERT_TRUE(Load(file)) << m_guard.Errors();
    CFontLC* font = Font_Get(0);
    ASSERT_NE(font, nullptr);
    font->textureId = Texture_CreateEmpty(32, 32, false, 0, 0);
    ASSERT_GE(font->textureId, 0);
    const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    const std::vector<uint16_t> text = Text16({'A'});
    Batch_Reset();
    font->DrawColour(text.data(), colours[0], colours[1], colours[2], colours[3], 4.0f, 2.0f, 1.0f);
    std::set<uint32_t> seen;
    for (const STestQuadVertex& v : Test_BatchQuadVertices()) seen.insert(v.colour & 0xFFFFFFu);
    EXPECT_EQ(seen, std::set<uint32_t>(colours, colours + 4));
    Batch_Reset();
}

// Word 5: the first character in bits 0-15; the charset in bits 16-23
// only when not 0; antialias + 1 in bits 24-31 only when the word passes
// 0xFFFFFF.
TEST_F(FontLoadTest, PackedWordGivesFirstCharsetAndAntialias)
{
    struct SCase {
        uint32_t word;
        int32_t first, charset, antialias;
    };
    const SCase cases[] = {
        {0x00000020, 32, 0, 0},      {0x00050041, 65, 5, 0},      {0x03000020, 32, 0, 2},
        {0x01FF0000, 0, 255, 0},     {0x00FFFFFF, 0xFFFF, 255, 0}, {0xFF00FFFF, 0xFFFF, 0, 254},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.word);
        ASSERT_TRUE(Load(HandLaidFile(c.word))) << m_guard.Errors();
        const CFontLC* font = Font_Get(0);
        EXPECT_EQ(font->GetFirst(), c.first);
        EXPECT_EQ(font->charset, c.charset);
        EXPECT_EQ(font->antialias, c.antialias);
    }
}

TEST_F(FontLoadTest, DamagedBytesAreRefusedWithTheTableEmpty)
{
    struct SCase {
        const char* what;
        uint32_t chunkSize;
        std::function<void(std::vector<uint8_t>*)> damage;
        const char* message;
    };
    const SCase cases[] = {
        {"chunk shorter than its character table", 511, nullptr, "past the end of their chunk"},
        {"slot count past the chunk", kChunkSize, [](auto* f) { PutU32(f, kChunkAt, 1000); },
         "past the end of their chunk"},
        {"record past the file", kChunkSize, [](auto* f) { PutU32(f, kChunkAt + 4, kFileSize + 100); },
         "past the end of the file"},
        {"record across the end", kChunkSize, [](auto* f) { PutU32(f, kChunkAt + 4, kFileSize - 20); },
         "past the end of the file"},
        {"glyph count past the file", kChunkSize, [](auto* f) { PutU32(f, kRecord + 40, 1000); },
         "past the end of the file"},
        {"glyph record past the file", kChunkSize, [](auto* f) { PutU32(f, kRecord + 44, kFileSize - 9); },
         "past the end of the file"},
        {"glyph record at an odd offset", kChunkSize, [](auto* f) { PutU32(f, kRecord + 48, 101); },
         "cannot be right"},
        {"page entry at an odd offset", kChunkSize, [](auto* f) { PutU32(f, kRecord + 28, kEntryAt + 1); },
         "cannot be right"},
        {"page entry past the file", kChunkSize, [](auto* f) { PutU32(f, kRecord + 28, kFileSize - 7); },
         "past the end of the file"},
        {"family name without its terminator", kChunkSize, [](auto* f) { f->back() = 'x'; }, "has no terminator"},
        {"name past the file", kChunkSize, [](auto* f) { PutU32(f, kRecord, 0x7FFFFFF0); }, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = HandLaidFile(0x20);
        if (c.damage) c.damage(&file);
        const size_t before = m_guard.Errors().size();
        EXPECT_FALSE(Load(file, c.chunkSize));
        const std::string line = m_guard.Errors().substr(before);
        EXPECT_NE(line.find("Bad data in the font chunk: "), std::string::npos) << line;
        EXPECT_NE(line.find(c.message), std::string::npos) << line;
        EXPECT_EQ(Font_GetCount(), 0);
        EXPECT_EQ(Font_Get(0), nullptr);
        EXPECT_EQ(Font_Find("fnt_main"), -1);
    }
}

TEST_F(FontLoadTest, WrittenChunkReadsBackAsWritten)
{
    SWrittenFont font;
    font.name = "fnt_written";
    font.family = "Mono";
    font.size = 9;
    font.italic = 1;
    font.first = 48;
    font.charset = 3;
    font.antialias = 1;
    font.last = 57;
    font.pageEntry = 0;
    font.xscale = 1.5f;
    font.glyphs = GlyphsFor({48, 49, 50});
    font.glyphs[1].kerning = {{48, 1}, {50, -1}};
    SWrittenFont empty;
    empty.present = false;
    ASSERT_TRUE(LoadWritten({empty, font}, {8, 16, 24, 10, 0, 0, 24, 10, 24, 10, 0})) << m_guard.Errors();
    ASSERT_EQ(Font_GetCount(), 2);
    EXPECT_EQ(Font_Find("fnt_written"), 1);
    const CFontLC* f = Font_Get(1);
    EXPECT_STREQ(f->GetFamilyName(), "Mono");
    EXPECT_EQ(f->GetSize(), 9);
    EXPECT_TRUE(f->GetItalic());
    EXPECT_EQ(f->GetFirst(), 48);
    EXPECT_EQ(f->charset, 3);
    EXPECT_EQ(f->antialias, 1);
    EXPECT_EQ(f->GetLast(), 57);
    EXPECT_EQ(f->xscale, 1.5f);
    EXPECT_EQ(f->textureWidth, 24);
    EXPECT_EQ(f->glyphCount, 3);
    EXPECT_EQ(Font_Get(1)->GetShift(50), 50 % 7 + 1);
    // The entry is the data file's own, so the handle names it.
    EXPECT_EQ(f->GetTexture(), kTextureHandleEntryTag);
}

// The lookup finds every code of sets of 1 to 7 glyphs and nothing between
// them; a missing code takes U+25AF's glyph only when the font has one.
TEST_F(FontLoadTest, LookupFindsEveryGlyphAndStandsInWithU25AF)
{
    for (int32_t n = 1; n <= 7; ++n) {
        for (const bool standIn : {false, true}) {
            SCOPED_TRACE(std::to_string(n) + (standIn ? " with U+25AF" : ""));
            std::vector<uint16_t> codes;
            for (int32_t i = 1; i <= n; ++i) codes.push_back(uint16_t(10 * i));
            if (standIn) codes.push_back(0x25AF);
            SWrittenFont written;
            written.glyphs = GlyphsFor(codes);
            ASSERT_TRUE(LoadWritten({written}, {0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0})) << m_guard.Errors();
            CFontLC* font = Font_Get(0);
            const FontGlyph* stand = standIn ? font->GetGlyph(0x25AF) : nullptr;
            for (uint16_t code : codes) {
                const FontGlyph* glyph = font->GetGlyph(code);
                ASSERT_NE(glyph, nullptr) << code;
                EXPECT_EQ(glyph->code, code);
            }
            for (int32_t i = 0; i <= n; ++i) EXPECT_EQ(font->GetGlyph(uint32_t(10 * i + 5)), stand) << 10 * i + 5;
        }
    }
}

// U+00E9 in a font of 32-127: the U+25AF glyph's quad and shift when the
// font has one, else nothing drawn and no advance.
TEST_F(FontLoadTest, MissingCharacterDrawsTheStandInOrTakesNoSpace)
{
    std::vector<uint16_t> codes;
    for (uint16_t c = 32; c <= 127; ++c) codes.push_back(c);
    for (const bool standIn : {false, true}) {
        SCOPED_TRACE(standIn ? "with U+25AF" : "without U+25AF");
        SWrittenFont written;
        written.pageEntry = 0;
        written.glyphs = GlyphsFor(codes);
        if (standIn) {
            written.glyphs.push_back(GlyphsFor({0x25AF})[0]);
            written.glyphs.back().shift = 9;
        }
        ASSERT_TRUE(LoadWritten({written}, {0, 0, 32, 32, 0, 0, 32, 32, 32, 32, 0})) << m_guard.Errors();
        CFontLC* font = Font_Get(0);
        const std::vector<uint16_t> text = Text16({'A', 0xE9, 'B'});
        const int32_t a = 'A' % 7 + 1;
        const int32_t b = 'B' % 7 + 1;
        EXPECT_EQ(font->StringWidth(text.data()), a + b + (standIn ? 9 : 0));
        Batch_Reset();
        font->Draw(text.data(), 0xFFFFFF, 10.0f, 0.0f, 1.0f);
        const std::vector<STestQuadVertex> vertices = Test_BatchQuadVertices();
        ASSERT_EQ(vertices.size(), standIn ? 18u : 12u);
        // B's top-left follows A's shift and the stand-in's, if drawn.
        EXPECT_EQ(vertices.back().x, 10.0f + float(a + (standIn ? 9 : 0)));
        Batch_Reset();
    }
}

TEST(FontGlyphs, AFontWithoutGlyphsFindsNothingAndMeasuresNothing)
{
    CFontLC font;
    EXPECT_EQ(font.GetGlyph('A'), nullptr);
    EXPECT_EQ(font.GetGlyph(0x25AF), nullptr);
    EXPECT_EQ(font.GetShift('A'), 0);
    const std::vector<uint16_t> text = Text16({'A', 'B'});
    EXPECT_EQ(font.StringWidth(text.data()), 0);
    Batch_Reset();
    font.Draw(text.data(), 0xFFFFFF, 0, 0, 1);
    font.DrawTransformed(text.data(), 0xFFFFFF, 0, 0, 2, 2, 30, 1);
    font.DrawColour(text.data(), 1, 2, 3, 4, 0, 0, 1);
    EXPECT_EQ(Batch_GetState().count, 0);
}

TEST(FontGlyphs, EmptyTextMeasuresZero)
{
    CFontLC font;
    const uint8_t table[] = {0, 0, 5, 8};
    font.CreateFromTable(table, 'A', 'A', -1);
    const uint16_t empty[] = {0};
    EXPECT_EQ(font.StringWidth(empty), 0);
    EXPECT_EQ(font.StringWidth(nullptr), 0);
    const uint16_t a[] = {'A', 0};
    EXPECT_EQ(font.StringWidth(a), 5);
}

// A table laid out with the rows the default font's table starts with:
// four bytes a character, shift = width, line height the tallest.
TEST(FontGlyphs, CreateFromTableTakesFourBytesACharacter)
{
    struct SRow {
        uint16_t code;
        uint8_t x, y, width, height;
    };
    const SRow rows[] = {{32, 255, 2, 7, 13}, {33, 7, 2, 7, 13}, {34, 16, 2, 7, 13}, {35, 24, 2, 12, 15},
                         {36, 37, 2, 10, 13}};
    std::vector<uint8_t> table;
    for (const SRow& row : rows) table.insert(table.end(), {row.x, row.y, row.width, row.height});
    CFontLC font;
    font.CreateFromTable(table.data(), 32, 36, 5);
    EXPECT_STREQ(font.GetFamilyName(), "debug");
    EXPECT_EQ(font.GetSize(), 10);
    EXPECT_EQ(font.antialias, 3);
    EXPECT_EQ(font.GetFirst(), 32);
    EXPECT_EQ(font.GetLast(), 36);
    EXPECT_EQ(font.glyphCount, 5);
    EXPECT_EQ(font.GetLineHeight(), 15);
    for (const SRow& row : rows) {
        const FontGlyph* glyph = font.GetGlyph(row.code);
        ASSERT_NE(glyph, nullptr) << row.code;
        const int16_t got[] = {glyph->x, glyph->y, glyph->width, glyph->height, glyph->shift, glyph->offset};
        const int16_t want[] = {row.x, row.y, row.width, row.height, row.width, 0};
        for (size_t k = 0; k < std::size(want); ++k) EXPECT_EQ(got[k], want[k]) << row.code << " field " << k;
    }
    const ZQTPageEntry* entry = font.GetPageEntry();
    ASSERT_NE(entry, nullptr);
    const int16_t expected[11] = {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, 5};
    EXPECT_EQ(memcmp(entry, expected, sizeof expected), 0);
    EXPECT_EQ(font.GetTexture(), 5) << "the own entry covers the whole texture";
}

// A font made again over other glyphs finds the new ones: what the first
// lookups learnt of the old glyph array does not outlive it, even when the
// new array takes the same memory and length.
TEST(FontGlyphs, AFontMadeAgainFindsItsNewGlyphs)
{
    const uint8_t first[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t second[] = {9, 9, 9, 9, 10, 10, 10, 10};
    CFontLC font;
    for (int32_t round = 0; round < 4; ++round) {
        font.CreateFromTable(first, 'A', 'B', -1);
        ASSERT_NE(font.GetGlyph('A'), nullptr);
        EXPECT_EQ(font.GetGlyph('A')->width, 3);
        EXPECT_EQ(font.GetGlyph('C'), nullptr);
        font.CreateFromTable(second, 'B', 'C', -1);
        EXPECT_EQ(font.GetGlyph('A'), nullptr) << "round " << round;
        ASSERT_NE(font.GetGlyph('C'), nullptr);
        EXPECT_EQ(font.GetGlyph('C')->width, 10);
        EXPECT_EQ(font.GetGlyph('B')->width, 9);
    }
}

// Over the runner's own debug glyph table: 105 characters, 32 to 136,
// each glyph the table's row, line height 15.
TEST(FontGlyphs, DefaultFontOverTheDebugGlyphTable)
{
    CFontLC font;
    const auto* table = reinterpret_cast<const uint8_t*>(Graphics_DebugGlyph(32));
    ASSERT_NE(table, nullptr);
    font.CreateFromTable(table, 32, 136, 5);
    EXPECT_EQ(font.glyphCount, 105);
    EXPECT_EQ(font.GetLineHeight(), 15);
    for (int32_t code = 32; code <= 136; ++code) {
        const SDebugGlyph* row = Graphics_DebugGlyph(code);
        const FontGlyph* glyph = font.GetGlyph(uint32_t(code));
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_EQ(glyph->x, row->x) << code;
        EXPECT_EQ(glyph->y, row->y) << code;
        EXPECT_EQ(glyph->shift, row->width) << code;
        EXPECT_EQ(glyph->height, row->height) << code;
    }
}

// ------------------------------------------------------------ drawing

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;

// A 32 x 32 page, every pixel its own opaque colour; printed as hex PNG.
const char* const kPageScript = R"(
import io
from PIL import Image
page = Image.new('RGBA', (32, 32))
for y in range(32):
    for x in range(32):
        page.putpixel((x, y), (8 * x + 4, 8 * y + 4, 100 + x, 255))
out = io.BytesIO()
page.save(out, format='PNG')
print(out.getvalue().hex())
)";

// The composite: each glyph rectangle of the page (from the entry's
// source corner) pasted at the pen plus its offset, on black; input lines
// "x y gx gy w h" of the draw, output the picture's RGB bytes in hex.
const char* const kCompositeScript = R"(
import sys
import numpy as np
page = np.zeros((32, 32, 3), dtype=np.uint8)
for y in range(32):
    for x in range(32):
        page[y, x] = (8 * x + 4, 8 * y + 4, 100 + x)
picture = np.zeros((32, 64, 3), dtype=np.uint8)
for line in open(sys.argv[1]).read().split('\n'):
    if not line:
        continue
    x, y, gx, gy, w, h = map(int, line.split())
    picture[y:y + h, x:x + w] = page[gy:gy + h, gx:gx + w]
print(picture.tobytes().hex())
)";

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

TEST(FontDrawReadBack, TextReadsBackAsTheCompositeOfItsPageGlyphs)
{
    CTestGLContext gl(kWidth, kHeight);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CLoadStateGuard guard;
    CTestDrawingDevice device(kWidth, kHeight);
    ASSERT_TRUE(device.Ok());
    std::string hex;
    ASSERT_TRUE(Oracle_RunPython(kPageScript, "", &hex)) << hex;

    // The font's image is the page's 24 x 16 rectangle at (4, 8).
    SWrittenFont written;
    written.pageEntry = 0;
    SWrittenGlyph h{'H', 0, 0, 6, 9, 7, 0, {}};
    SWrittenGlyph i{'i', 6, 2, 3, 7, 4, 1, {}};
    SWrittenGlyph dot{'.', 10, 7, 2, 2, 3, 0, {}};
    SWrittenGlyph space{' ', 0, 0, 0, 0, 5, 0, {}};
    written.glyphs = {space, dot, h, i};
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({{4, 8, 24, 16, 0, 0, 24, 16, 24, 16, 0}}));
    // The font goes before the page image, whose length is Pillow's, so
    // that its records lie on even offsets.
    writer.AddChunk("FONT", FontChunk_Write({written}, 1));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, FromHex(hex)}}, false));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage));
    ASSERT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(file, 2), ChunkSize(file, 2), GameDataImage));
    ASSERT_TRUE(Font_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage))
        << guard.Errors();
    CFontLC* font = Font_Get(0);
    ASSERT_NE(font, nullptr);

    const std::vector<uint16_t> text = Text16({'H', 'i', ' ', 'H', '.', 'i', 'H'});
    const int32_t x0 = 3, y0 = 5;
    std::string draws;
    int32_t pen = x0;
    for (size_t k = 0; text[k] != 0; ++k) {
        const FontGlyph* glyph = font->GetGlyph(text[k]);
        ASSERT_NE(glyph, nullptr);
        draws += std::to_string(pen + glyph->offset) + " " + std::to_string(y0) + " " + std::to_string(4 + glyph->x) +
                 " " + std::to_string(8 + glyph->y) + " " + std::to_string(glyph->width) + " " +
                 std::to_string(glyph->height) + "\n";
        pen += glyph->shift;
    }
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kCompositeScript, draws, &expected)) << expected;

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    font->Draw(text.data(), 0xFFFFFF, float(x0), float(y0), 1.0f);
    Batch_Flush();
    const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);
    const std::vector<uint8_t> want = FromHex(expected);
    ASSERT_EQ(got.size(), want.size());
    int32_t wrong = 0;
    std::string first;
    for (size_t k = 0; k < got.size(); k += 3)
        if (memcmp(&got[k], &want[k], 3) != 0 && wrong++ == 0)
            first = "pixel " + std::to_string(k / 3 % kWidth) + ", " + std::to_string(k / 3 / kWidth);
    EXPECT_EQ(wrong, 0) << "first: " << first;

    // The frame the glyph cache stamps cells with is the device's: one more
    // for every scene ended.
    const int32_t frame = Font_CurrentFrame();
    Graphics_BeginScene();
    EXPECT_EQ(Font_CurrentFrame(), frame);
    Graphics_EndScene();
    EXPECT_EQ(Font_CurrentFrame(), frame + 1);
    Font_Shutdown();
}
