// Text layout: splitting into lines with and without wrapping, measuring
// in the default font, and where the plain and transformed layouts put
// their lines, read from the quads the batch receives. A small font of our
// own gives exact advances: every glyph 10 wide and 15 high, "~" 1 wide.
#include "Font/Graphics_Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Font/Font_Class.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"
#include "support/DrawingCapture.h"

namespace {

constexpr int32_t kFirst = 32;
constexpr int32_t kLast = 126;

// Glyph i at (10 i mod 250, 0), 10 x 15; "~" 1 x 15.
void MakeFakeFont(CFontLC* font, int32_t textureId)
{
    std::vector<uint8_t> table;
    for (int32_t code = kFirst; code <= kLast; ++code) {
        const uint8_t width = code == '~' ? 1 : 10;
        table.insert(table.end(), {uint8_t((code - kFirst) * 10 % 250), 0, width, 15});
    }
    font->CreateFromTable(table.data(), kFirst, kLast, textureId);
}

// The lines of a split, each as bytes (every code here is below 128).
std::vector<std::string> LinesOf(const TStringList& list)
{
    std::vector<std::string> lines;
    for (const TStringNode* node = list.first; node != nullptr; node = node->next) {
        std::string line;
        for (const uint16_t* c = node->line; *c != 0; ++c) line += char(*c);
        lines.push_back(line);
    }
    return lines;
}

class TextLayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        Texture_FreeAll();
        m_page = Texture_CreateEmpty(256, 128, false, 0, 0);
        MakeFakeFont(&m_font, m_page);
        Batch_Reset();
    }
    void TearDown() override
    {
        Batch_Reset();
        m_font.Clear();
        Texture_FreeAll();
    }

    std::vector<std::string> Split(const std::string& text, int32_t wrapWidth)
    {
        std::string copy = text;
        TStringList list;
        Text_SplitLines(&m_font, copy.data(), wrapWidth, &list);
        const std::vector<std::string> lines = LinesOf(list);
        EXPECT_EQ(list.count, int32_t(lines.size()));
        Text_FreeLines(&list);
        return lines;
    }

    // The top-left corner of every quad drawn for the text.
    std::vector<std::pair<float, float>> Corners(const std::string& text, const STextStyle& style, float x, float y)
    {
        Batch_Reset();
        std::string copy = text;
        TStringList list;
        Text_SplitLines(&m_font, copy.data(), -1, &list);
        Text_DrawLines(&m_font, &list, style, x, y);
        Text_FreeLines(&list);
        std::vector<std::pair<float, float>> corners;
        const std::vector<STestQuadVertex> vertices = Test_BatchQuadVertices();
        for (size_t i = 0; i + 5 < vertices.size(); i += 6) corners.push_back({vertices[i].x, vertices[i].y});
        return corners;
    }

    CFontLC m_font;
    int32_t m_page = -1;
};

TEST_F(TextLayoutTest, SplitsAtBreaksNumberSignsAndWrapWidths)
{
    struct SCase {
        const char* name;
        bool newFormat;
        std::string text;
        int32_t wrapWidth;
        std::vector<std::string> lines;
    };
    const SCase cases[] = {
        {"# older format", false, "ab#cd", -1, {"ab", "cd"}},
        {"# newer format", true, "ab#cd", -1, {"ab#cd"}},
        {"\\# older format", false, "ab\\#cd", -1, {"ab#cd"}},
        {"three words at 100", true, "abcd efgh ijkl", 100, {"abcd efgh", "ijkl"}},
        {"a 15-character word", true, "abcdefghijklmno", 100, {"abcdefghijklmno"}},
        {"wrap 5", true, "abc", 5, {}},
        {"wrap 0", true, "abc", 0, {}},
        {"empty", true, "", -1, {}},
        {"one character", true, "a", -1, {"a"}},
        {"one character wrapped", true, "a", 100, {"a"}},
        {"A CR LF B", true, "A\r\nB", -1, {"A", "\nB"}},
        {"A CR LF CR LF B", true, "A\r\n\r\nB", -1, {"A", "\n", "\nB"}},
        {"A LF LF B", true, "A\n\nB", -1, {"A", "", "B"}},
        {"A CR LF B wrapped", true, "A\r\nB", 100, {"A", "B"}},
        {"A LF LF B wrapped", true, "A\n\nB", 100, {"A", "", "B"}},
        {"A LF B wrapped", true, "A\nB", 100, {"A", "B"}},
        {"# older format wrapped", false, "ab#cd", 100, {"ab", "cd"}},
    };
    for (const SCase& c : cases) {
        Run_NewFormat = c.newFormat;
        EXPECT_EQ(Split(c.text, c.wrapWidth), c.lines) << c.name;
    }
}

TEST_F(TextLayoutTest, WrappedWordLongerThanTheWidthMeasuresWhole)
{
    std::string text = "abcdefghijklmno";
    TStringList list;
    Text_SplitLines(&m_font, text.data(), 100, &list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(m_font.StringWidth(list.first->line), 150);
    EXPECT_EQ(Font_WideStrLen(list.first->line), 15);
    Text_FreeLines(&list);
}

TEST_F(TextLayoutTest, HeightsInTheDefaultFont)
{
    Run_NewFormat = true;
    ASSERT_EQ(Text_GetDefaultFont()->GetLineHeight(), 15);
    EXPECT_EQ(Text_StringHeight("A\rB", -1, -1), 30);
    EXPECT_EQ(Text_StringHeight("A\rB", 4, -1), 19);
    EXPECT_EQ(Text_StringHeight("A", 4, -1), 15) << "one line is one line height";
    EXPECT_EQ(Text_StringHeight("A\rB\rC\rD", 4, -1), 27) << "three separations below the first line";
    EXPECT_EQ(Text_StringHeight("", -1, -1), 0);
    EXPECT_EQ(Text_StringHeight(nullptr, -1, -1), 0);
    EXPECT_EQ(Text_StringWidth(nullptr, -1, -1), 0);
    EXPECT_EQ(Text_StringWidth("AB\rA", -1, -1), Text_StringWidth("AB", -1, -1));
    EXPECT_EQ(Text_StringWidth("AB", -1, -1), Text_StringWidth("AB", -1, 1000)) << "width -1 is unwrapped";
}

// A 101-pixel line centred: whole pixels in the plain layout, real ones
// in the transformed; 3 lines of 15 in the middle: 22 and 22.5 up.
TEST_F(TextLayoutTest, CentreAndMiddleAlignments)
{
    const std::string line = "aaaaaaaaaa~";
    std::vector<uint16_t> wide(line.begin(), line.end());
    wide.push_back(0);
    ASSERT_EQ(m_font.StringWidth(wide.data()), 101);
    STextStyle plain;
    plain.colours[0] = 0xFFFFFF;
    STextStyle transformed = plain;
    transformed.transformed = true;

    Text_SetHAlign(1);
    auto corners = Corners(line, plain, 200.0f, 100.0f);
    ASSERT_EQ(corners.size(), 11u);
    EXPECT_FLOAT_EQ(corners[0].first, 150.0f);
    corners = Corners(line, transformed, 200.0f, 100.0f);
    ASSERT_EQ(corners.size(), 11u);
    EXPECT_FLOAT_EQ(corners[0].first, 149.5f);

    Text_SetHAlign(2);
    EXPECT_FLOAT_EQ(Corners(line, plain, 200.0f, 100.0f)[0].first, 99.0f);

    Text_SetHAlign(0);
    Text_SetVAlign(1);
    corners = Corners("a\ra\ra", plain, 10.0f, 100.0f);
    ASSERT_EQ(corners.size(), 3u);
    EXPECT_FLOAT_EQ(corners[0].second, 78.0f);
    EXPECT_FLOAT_EQ(corners[2].second, 108.0f);
    EXPECT_FLOAT_EQ(Corners("a\ra\ra", transformed, 10.0f, 100.0f)[0].second, 77.5f);

    Text_SetVAlign(2);
    EXPECT_FLOAT_EQ(Corners("a\ra\ra", plain, 10.0f, 100.0f)[0].second, 55.0f);
}

// Empty lines take their place; a separation replaces the line height; a
// scaled, turned layout steps along the turned axis.
TEST_F(TextLayoutTest, SeparationEmptyLinesAndTurnedSteps)
{
    STextStyle style;
    style.separation = 20;
    const auto corners = Corners("a\n\na", style, 0.0f, 0.0f);
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_FLOAT_EQ(corners[1].second, 40.0f);

    style.transformed = true;
    style.yscale = 2.0f;
    style.angle = 90.0f;
    const auto turned = Corners("a\na", style, 0.0f, 0.0f);
    ASSERT_EQ(turned.size(), 2u);
    EXPECT_NEAR(turned[1].first, 40.0f, 1e-3f) << "down the turned text is +x";
    EXPECT_NEAR(turned[1].second, 0.0f, 1e-3f);
    style.angle = 0.0f;
    const auto tall = Corners("a\na", style, 0.0f, 0.0f);
    ASSERT_EQ(tall.size(), 2u);
    EXPECT_NEAR(tall[1].second, 40.0f, 1e-3f) << "lines twice as tall step twice as far";
}

// Four colours go to a glyph's four corners, in the plain layout and in the
// transformed one alike: each corner colour appears on the quad.
TEST_F(TextLayoutTest, FourColoursReachAllFourCornersPlainAndTransformed)
{
    STextStyle style;
    style.fourColours = true;
    const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    std::copy(colours, colours + 4, style.colours);
    for (bool transformed : {false, true}) {
        style.transformed = transformed;
        style.angle = transformed ? 30.0f : 0.0f;
        Batch_Reset();
        std::string text = "a";
        TStringList list;
        Text_SplitLines(&m_font, text.data(), -1, &list);
        Text_DrawLines(&m_font, &list, style, 0.0f, 0.0f);
        Text_FreeLines(&list);
        std::set<uint32_t> seen;
        for (const STestQuadVertex& v : Test_BatchQuadVertices()) seen.insert(v.colour & 0xFFFFFFu);
        EXPECT_EQ(seen, std::set<uint32_t>(colours, colours + 4)) << (transformed ? "transformed" : "plain");
    }
}

TEST(TextState, AlignmentsOutsideTheirRangeAreLeftAndTopAndResetClearsThem)
{
    Text_SetHAlign(7);
    EXPECT_EQ(Text_GetHAlign(), 0);
    Text_SetVAlign(-1);
    EXPECT_EQ(Text_GetVAlign(), 0);
    Text_SetHAlign(2);
    Text_SetVAlign(1);
    Text_SetFont(12345);
    EXPECT_EQ(Text_GetFont(), -1) << "an index that names no font is the default font";
    EXPECT_EQ(Text_SelectFont(), Text_GetDefaultFont());
    Graphics_SetDrawColour(0x123456);
    Graphics_SetDrawAlpha(0.5f);
    Text_ResetState();
    EXPECT_EQ(Text_GetHAlign(), 0);
    EXPECT_EQ(Text_GetVAlign(), 0);
    EXPECT_EQ(Graphics_GetDrawColour(), 0xFF000000u);
}

// The default font names the debug font image through an id of its own;
// ending it gives the id back and leaves the image to the overlay, and a
// texture table that freed the image takes it from the overlay too.
TEST(TextDefaultFont, WrapsTheDebugFontImageWithoutOwningIt)
{
    Texture_FreeAll();
    Graphics_InitDebugOverlay();
    GLTexture* image = Graphics_GetDebugFontTexture();
    ASSERT_NE(image, nullptr);
    CFontLC* font = Text_GetDefaultFont();
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->pageEntry, nullptr);
    const int32_t id = font->pageEntry->textureId;
    EXPECT_EQ(Texture_GetGLTexture(id), image);
    EXPECT_EQ(font->GetLineHeight(), 15);
    EXPECT_EQ(Text_GetDefaultFont(), font) << "made once while the image stays";
    // Each glyph where the debug font's table puts it on the image.
    for (int32_t code = 32; code <= 126; ++code) {
        const SDebugGlyph* want = Graphics_DebugGlyph(code);
        if (want == nullptr) continue;
        const FontGlyph* glyph = font->GetGlyph(uint32_t(code));
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_EQ(glyph->x, want->x) << code;
        EXPECT_EQ(glyph->y, want->y) << code;
        EXPECT_EQ(glyph->width, want->width) << code;
        EXPECT_EQ(glyph->height, want->height) << code;
    }
    // The four-colour built-ins hand each colour to its corner.
    const uint32_t colours[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    for (bool transformed : {false, true}) {
        Batch_Reset();
        if (transformed)
            Text_DrawTransformedColour("a", -1, -1, colours[0], colours[1], colours[2], colours[3], 0, 0, 2, 1, 0, 1);
        else
            Text_DrawColour("a", -1, -1, colours[0], colours[1], colours[2], colours[3], 0, 0, 1);
        std::set<uint32_t> seen;
        float left = 1e9f, right = -1e9f;
        for (const STestQuadVertex& v : Test_BatchQuadVertices()) {
            seen.insert(v.colour & 0xFFFFFFu);
            left = std::min(left, v.x);
            right = std::max(right, v.x);
        }
        EXPECT_EQ(seen, std::set<uint32_t>(colours, colours + 4)) << (transformed ? "transformed" : "plain");
        // Twice as wide when scaled by 2 across.
        EXPECT_FLOAT_EQ(right - left, float(transformed ? 2 : 1) * font->GetGlyph('a')->width);
    }
    Batch_Reset();

    Text_Shutdown();
    EXPECT_FALSE(Texture_Exists(id));
    EXPECT_EQ(Graphics_GetDebugFontTexture(), image);

    Text_GetDefaultFont();
    Texture_FreeAll();
    EXPECT_EQ(Graphics_GetDebugFontTexture(), nullptr) << "the freed image is not handed out";
    EXPECT_EQ(Texture_GetGLTexture(Text_GetDefaultFont()->pageEntry->textureId), nullptr);
    Text_Shutdown();
    Graphics_FreeDebugOverlay();
}

// A value's text is made in a block of the size asked for and handed back
// in one of its own length when that is smaller: the copy carries the
// terminator, whatever bytes the fitted block held before (with the pools
// on, the block freed last of its size is the next one handed out).
TEST(TextValue, AFittedTextEndsWhereTheValueEnds)
{
    const bool pooled = MemoryManager_SetPoolsEnabled(true);
    const std::string want(40, 'v');
    ScriptValue value = ScriptValue::Unset();
    ScriptValue_SetString(&value, want.c_str());
    void* used = MemoryManager_Alloc(want.size() + 1, __FILE__, __LINE__, false);
    ASSERT_NE(used, nullptr);
    memset(used, 'x', want.size() + 1);
    MemoryManager_Free(used);
    char* text = Graphics_ValueToText(&value, 256);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), want);
    MemoryManager_Free(text);
    ScriptValue_Free(&value);
    MemoryManager_SetPoolsEnabled(pooled);
}

}  // namespace
