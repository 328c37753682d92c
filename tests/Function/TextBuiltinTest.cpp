// The text built-ins as game code calls them: through the built-in table
// by name; their registration, and what they draw in a running game read
// back from its window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../Code/ErrorTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_Graphic.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Support/RunSwitches.h"
#include "support/EngineHarness.h"

namespace {

// One argument: a number, or a text when `text` is set.
struct SArg {
    // Call reads this only while text is null.
    double number = 0.0;
    const char* text = nullptr;
    // Both constructors are left implicit so that an argument list can mix numbers and texts, as
    // in {10, 40, "3.50"}.
    SArg(double n) : number(n) {}
    SArg(const char* t) : text(t) {}
};

// As the interpreter calls a built-in: the current built-in set for the
// argument getters' texts.
ScriptValue Call(const char* name, const std::vector<SArg>& args = {})
{
    // An unknown name only records a failure here. The null check below then hands back an
    // untouched result instead of calling through a null entry.
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    SBuiltinFunction* entry = Code_Function_Entry(id);
    ScriptValue result;
    if (entry == nullptr) return result;
    std::vector<ScriptValue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].text != nullptr)
            ScriptValue_SetString(&values[i], args[i].text);
        else
            values[i] = ScriptValue::FromReal(args[i].number);
    }
    // Saved and put back because a Call can also run inside a game's draw event, where the
    // interpreter may have its own built-in current.
    SBuiltinFunction* previous = Code_Function_Current;
    Code_Function_Current = entry;
    // The count passed is that of the arguments given, not the registered one. That lets a test
    // hand over too few and see the built-in's own check answer.
    entry->function(&result, nullptr, nullptr, int32_t(values.size()), values.data());
    Code_Function_Current = previous;
    return result;
}

// Each test runs against a table holding nothing but what InitGraphicFunctions registers; the
// table that was there before is set aside by value and put back afterwards.
class TextBuiltinTable : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        // Must come before the reset below, which overwrites the only other copy of the table's
        // pointer and counts.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitGraphicFunctions();
    }
    void TearDown() override
    {
        // Runs while the test's own table is still installed. After the restore it would act on
        // the saved table instead.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
};

TEST_F(TextBuiltinTable, RegistersTheTextBlockInOrderWithItsCounts)
{
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"draw_set_font", 1}, {"draw_set_halign", 1}, {"draw_set_valign", 1}, {"string_width", 1},
        {"string_height", 1}, {"string_width_ext", 3}, {"string_height_ext", 3}, {"draw_text", 3},
        {"draw_text_ext", 5}, {"draw_text_transformed", 6}, {"draw_text_ext_transformed", 8},
        {"draw_text_color", 8}, {"draw_text_colour", 8}, {"draw_text_transformed_color", 11},
        {"draw_text_transformed_colour", 11}, {"draw_text_ext_color", 10}, {"draw_text_ext_colour", 10},
        {"draw_text_ext_transformed_color", 13}, {"draw_text_ext_transformed_colour", 13},
    };
    // InitGraphicFunctions registers other built-ins ahead of the text block, so positions are
    // taken relative to draw_set_font and not from 0.
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("draw_set_font", &first));
    // Stops the test before the loop could index past the end of the table.
    ASSERT_GE(Code_Function_Table.count, first + 19);
    EXPECT_STREQ(Code_Function_Table.entries[first - 1].name, "texture_set_priority") << "after the texture block";
    for (int32_t i = 0; i < 19; ++i) {
        EXPECT_STREQ(Code_Function_Table.entries[first + i].name, expected[i].name) << i;
        EXPECT_EQ(Code_Function_Table.entries[first + i].argumentCount, expected[i].count) << expected[i].name;
    }
    // Each index is a _color spelling with its _colour twin right after it, for example 11 and 12.
    // Both must lead to the same function.
    for (int32_t pair : {11, 13, 15, 17})
        EXPECT_EQ(Code_Function_Table.entries[first + pair].function,
                  Code_Function_Table.entries[first + pair + 1].function)
            << expected[pair].name;
}

TEST_F(TextBuiltinTable, MeasuresNumbersByTheirTextAndSetsTheState)
{
    // A number is measured as its text with two decimals, so 3.5 counts as "3.50". The next line
    // shows that "3.50" and "3.5" differ in width, without which this equality would prove little.
    EXPECT_EQ(Call("string_width", {3.5}).real, Call("string_width", {"3.50"}).real);
    EXPECT_GT(Call("string_width", {"3.50"}).real, Call("string_width", {"3.5"}).real);
    EXPECT_EQ(Call("string_height", {""}).real, 0.0);
    EXPECT_EQ(Call("string_height", {"A"}).real, 15.0);
    // With this flag off, the # in the text below breaks the line.
    Run_NewFormat = false;
    EXPECT_EQ(Call("string_height_ext", {"A#B", 20, -1}).real, 35.0) << "15 and a separation of 20";
    // A width of -1 sets no limit, so the text stays on one line. A limit of 30 wraps it, and the
    // widest line left is narrower than the whole.
    EXPECT_EQ(Call("string_width_ext", {"AB AB", -1, -1}).real, Call("string_width", {"AB AB"}).real);
    EXPECT_LT(Call("string_width_ext", {"AB AB", -1, 30}).real, Call("string_width", {"AB AB"}).real);

    // Values outside the range are not stored: alignment 7 becomes 0 and font 99 becomes -1, while
    // the valid alignment 2 is kept.
    Call("draw_set_halign", {7});
    EXPECT_EQ(Text_GetHAlign(), 0);
    Call("draw_set_valign", {2});
    EXPECT_EQ(Text_GetVAlign(), 2);
    Call("draw_set_font", {99});
    EXPECT_EQ(Text_GetFont(), -1);
    // Writes the same state the built-in sets, so the same getter sees it.
    Fast_DrawSetHAlign(1);
    EXPECT_EQ(Text_GetHAlign(), 1);
}

TEST_F(TextBuiltinTable, TooFewArgumentsDrawNothing)
{
    // The log may already hold text, so only what the call appends is searched.
    const std::string before = m_errors.Logged();
    Call("draw_text", {10, 10});
    EXPECT_NE(m_errors.Logged().substr(before.size()).find("draw_text() - wrong number of arguments"),
              std::string::npos);
}

// ============================================================ in a running game

constexpr int32_t kRowHeight = 30;
// A region is 16 high and rows are 30 apart, which leaves 14 lines between them, so one row's text
// is not read as part of the next.
constexpr int32_t kRegionWidth = 80;
constexpr int32_t kRegionHeight = 16;

// Each row drawn by the game's draw event at (10, 10 + 30 row).
enum ERow { kNumber, kNumberText, kShortText, kHAlign7, kHAlign0, kBadFont, kRows };

std::vector<uint32_t> Region(const CEngineHarness& harness, int32_t row)
{
    return harness.ReadPixels(10, 10 + row * kRowHeight, kRegionWidth, kRegionHeight);
}

// Counts fully white pixels, the colour the draw event sets. The mask drops the top byte, so its
// value does not matter.
int32_t InkOf(const std::vector<uint32_t>& pixels)
{
    int32_t ink = 0;
    for (uint32_t p : pixels) ink += (p & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
    return ink;
}

TEST(TextBuiltinGame, DrawTextShowsNumbersAlignsAndFallsBackToTheDefaultFont)
{
    // Starts at neither a font index nor the expected -1, so a draw event that never ran fails the
    // check below.
    int32_t fontAfterBadIndex = -2;
    SHarnessGame game;
    SHarnessObject object;
    object.name = "obj_text";
    object.events.push_back({EVENT_DRAW, 0, [&fontAfterBadIndex](CInstance*, CInstance*) {
                                 Graphics_SetDrawColour(0xFFFFFF);
                                 auto y = [](int32_t row) { return double(10 + row * kRowHeight); };
                                 Call("draw_text", {10, y(kNumber), 3.5});
                                 Call("draw_text", {10, y(kNumberText), "3.50"});
                                 Call("draw_text", {10, y(kShortText), "3.5"});
                                 // Alignment and font stay set from one call to the next, so the
                                 // order matters: the bad alignment is drawn before 0 is set, and
                                 // the bad font comes last so that it differs from the kHAlign0
                                 // row in nothing but the font.
                                 Call("draw_set_halign", {7});
                                 Call("draw_text", {10, y(kHAlign7), "AB"});
                                 // Written 0.0 because a literal 0 converts equally well to double
                                 // and to a null text pointer, which makes the call ambiguous.
                                 Call("draw_set_halign", {0.0});
                                 Call("draw_text", {10, y(kHAlign0), "AB"});
                                 Call("draw_set_font", {99});
                                 fontAfterBadIndex = Text_GetFont();
                                 Call("draw_text", {10, y(kBadFont), "AB"});
                             }});
    game.objects.push_back(object);
    game.rooms.push_back(HarnessRoom("rm_text", {HarnessPlaced(0, 100001)}));
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);

    EXPECT_EQ(fontAfterBadIndex, -1);
    const std::vector<uint32_t> number = Region(harness, kNumber);
    // Two empty reads would compare equal, so the size is settled before any region is compared.
    ASSERT_EQ(number.size(), size_t(kRegionWidth * kRegionHeight));
    EXPECT_GT(InkOf(number), 0) << "3.5 drew nothing";
    EXPECT_EQ(number, Region(harness, kNumberText)) << "3.5 is drawn as 3.50";
    EXPECT_NE(number, Region(harness, kShortText));
    // Rules out a blank row, against which the two comparisons below would pass with nothing
    // drawn.
    EXPECT_GT(InkOf(Region(harness, kHAlign0)), 0);
    EXPECT_EQ(Region(harness, kHAlign7), Region(harness, kHAlign0)) << "halign 7 is left";
    EXPECT_EQ(Region(harness, kBadFont), Region(harness, kHAlign0)) << "a bad index draws in the default font";
}

}  // namespace
