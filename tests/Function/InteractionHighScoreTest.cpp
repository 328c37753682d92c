// The high-score built-ins as game code calls them: the queries of places
// in and out of 1 to 10, the adds, the texts and settings kept for the
// dialog, and draw_highscore's rows read back from a running game's window
// against the same texts drawn where its rows belong.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Interaction.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "IO/HighScore.h"
#include "IO/IO_Main.h"
#include "Run/Run_Command.h"
#include "Support/RunSwitches.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Checks the high-score table through its built-ins, and the dialog settings through the structure
// they are stored in. Each fixture test starts from a freshly initialised table, because places,
// settings and the changed flag are global and carry over from one call to the next. The last test
// boots a game instead and compares two halves of its window: the table drawn by the built-in and
// a copy put together from draw_text calls.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// Goes through the built-in rather than HighScore_GetName, so the handling of places outside the
// table is tested too.
std::string Name(int32_t place)
{
    const ScriptValue result = Builtin_Call("highscore_name", Builtin_Reals({double(place)}));
    const char* text = ScriptValue_GetText(&result);
    return text != nullptr ? text : "(not a text)";
}

double Value(int32_t place) { return Builtin_Call("highscore_value", Builtin_Reals({double(place)})).real; }

// The dash marks a missing text, which keeps it apart from one that is present but empty.
std::string RefText(const RefCountedString* text) { return text != nullptr && text->text != nullptr ? text->text : "-"; }

class InteractionHighScores : public testing::Test {
protected:
    // HighScore_Init puts the shared table back to its starting state, so scores added by one test
    // do not shift the places in the next.
    void SetUp() override
    {
        Run_NewFormat = false;
        InitInteractionFunctions();
        HighScore_Init();
    }
    void TearDown() override { IO_Reset(); }

    static void HoldKey()
    {
        IO_RawKeyState.pressed['A'] = 1;
        IO_RawKeyState.held['A'] = 1;
        IO_Update();
    }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

TEST_F(InteractionHighScores, PlacesOutsideTheTableAnswerNothing)
{
    EXPECT_EQ(Name(1), "<nobody>");
    EXPECT_EQ(Value(10), 0);
    // 0 and 11 lie directly beside the valid range of 1 to 10. Such a place answers the empty
    // text, while an unused place inside the range answers <nobody>.
    for (int32_t place : {0, 11, -1, 1000000}) {
        EXPECT_EQ(Name(place), "") << place;
        EXPECT_EQ(Value(place), 0) << place;
    }
    EXPECT_EQ(m_errors.Logged(), "");
}

TEST_F(InteractionHighScores, AddsTakeANameOrTheCurrentScore)
{
    Builtin_Call("highscore_add", {Text(""), ScriptValue::FromReal(500)});
    // A number is accepted as a name and kept as its text, 12. The score loses its fraction, so
    // 40.9 is stored as 40.
    Builtin_Call("highscore_add", {ScriptValue::FromReal(12), ScriptValue::FromReal(40.9)});
    // The score is a global of the runner, so it is put back right after the call that reads it.
    const int32_t savedScore = Run_Score;
    Run_Score = 77;
    HoldKey();
    Builtin_Call("highscore_add_current");
    Run_Score = savedScore;
    EXPECT_FALSE(IO_KeyDown('A')) << "the dialog would have closed on a key";
    // The adds came as 500, 40 and 77, but the places are sorted by score: 500, 77, 40. The empty
    // name of the first add is kept and not replaced by a default.
    EXPECT_EQ(Name(1), "");
    EXPECT_EQ(Value(1), 500);
    EXPECT_EQ(Name(2), "DEFAULT");
    EXPECT_EQ(Value(2), 77);
    EXPECT_EQ(Name(3), "12");
    EXPECT_EQ(Value(3), 40);
    EXPECT_TRUE(HighScore_Changed());
}

TEST_F(InteractionHighScores, NewStringsReachThePlacesAtTheNextClear)
{
    Builtin_Call("highscore_add", {Text("Ann"), ScriptValue::FromReal(5)});
    // The second text is the name for unused places. The third argument is a number and is stored
    // as the text 3.
    Builtin_Call("highscore_set_strings", {Text("Hall of fame"), Text("- empty -"), ScriptValue::FromReal(3)});
    EXPECT_EQ(Name(1), "Ann");
    EXPECT_EQ(Name(2), "<nobody>") << "places keep their names until the clear";
    const SHighScoreSettings* settings = HighScore_GetSettings();
    EXPECT_EQ(RefText(settings->caption), "Hall of fame");
    EXPECT_EQ(RefText(settings->closingHint), "3");
    Builtin_Call("highscore_clear");
    for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
        EXPECT_EQ(Name(place), "- empty -") << place;
        EXPECT_EQ(Value(place), 0) << place;
    }
    EXPECT_TRUE(HighScore_Changed()) << "a clear leaves the flag the add set";
}

TEST_F(InteractionHighScores, DialogSettingsAreKeptAndShowingClearsInput)
{
    // Fetched once and read again after each call below, which works because the pointer refers to
    // the live settings and not to a copy.
    const SHighScoreSettings* settings = HighScore_GetSettings();
    EXPECT_EQ(RefText(settings->fontName), "Times New Roman");
    EXPECT_EQ(settings->background, -1);
    EXPECT_TRUE(settings->border);
    Builtin_Call("highscore_set_background", Builtin_Reals({4}));
    Builtin_Call("highscore_set_border", Builtin_Reals({0}));
    Builtin_Call("highscore_set_colors", Builtin_Reals({1, 2, 3}));
    Builtin_Call("highscore_set_font", {Text("Serif"), ScriptValue::FromReal(20), ScriptValue::FromReal(1)});
    EXPECT_EQ(settings->background, 4);
    EXPECT_FALSE(settings->border);
    EXPECT_EQ(settings->backColour, 1);
    EXPECT_EQ(settings->newColour, 2);
    EXPECT_EQ(settings->otherColour, 3);
    EXPECT_EQ(RefText(settings->fontName), "Serif");
    EXPECT_EQ(settings->fontSize, 20);

    HoldKey();
    // In order: an argument not checked here, background 2, border on, new colour 5, other colour
    // 6, font and size. Each value differs from the one set above, so a setting left unchanged
    // would show.
    Builtin_Call("highscore_show_ext", {ScriptValue::FromReal(1), ScriptValue::FromReal(2), ScriptValue::FromReal(1),
                                        ScriptValue::FromReal(5), ScriptValue::FromReal(6), Text("Mono"),
                                        ScriptValue::FromReal(9)});
    EXPECT_FALSE(IO_KeyDown('A'));
    EXPECT_EQ(settings->background, 2);
    EXPECT_TRUE(settings->border);
    EXPECT_EQ(settings->backColour, 1) << "the back colour is not among its arguments";
    EXPECT_EQ(settings->newColour, 5);
    EXPECT_EQ(settings->otherColour, 6);
    EXPECT_EQ(RefText(settings->fontName), "Mono");
    EXPECT_EQ(settings->fontSize, 9);
    // The call before has released the key, so it is latched again for highscore_show.
    HoldKey();
    Builtin_Call("highscore_show", Builtin_Reals({1}));
    EXPECT_FALSE(IO_KeyDown('A'));
}

TEST_F(InteractionHighScores, TooFewArgumentsChangeNothing)
{
    // One argument where two are registered. The call must be refused before it touches the table,
    // so the first place, the changed flag and the background all keep their starting values.
    Builtin_Call("highscore_add", {Text("Ann")});
    Builtin_Call("highscore_set_background", {});
    EXPECT_EQ(Name(1), "<nobody>");
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(HighScore_GetSettings()->background, -1);
    EXPECT_NE(m_errors.Logged().find("highscore_add() - wrong number of arguments"), std::string::npos)
        << m_errors.Logged();
}

// ====================================================== in a running game

constexpr int32_t kX1 = 10;
constexpr int32_t kX2 = 200;
// The reference copy is drawn this far to the right.
constexpr int32_t kShift = 300;
constexpr int32_t kRowStep = 9;  // (95 - 0) / 10
// Covers the last row, which starts at 9 * 9 = 81, with 39 pixels left for the height of its text.
constexpr int32_t kRegionHeight = 120;

// The pixels lie row by row, so index % width is the column: with width 300, index 615 is column
// 15. The top byte is ignored, only pure white counts, and -1 means that none was found.
int32_t RightmostInk(const std::vector<uint32_t>& pixels, int32_t width)
{
    int32_t right = -1;
    for (size_t i = 0; i < pixels.size(); ++i)
        if ((pixels[i] & 0xFFFFFF) == 0xFFFFFF && int32_t(i) % width > right) right = int32_t(i) % width;
    return right;
}

// draw_highscore(10, 0, 200, 95) beside the same names and scores drawn
// with draw_text at rows 0, 9, ... 81, names from x1, scores ending at x2.
TEST(InteractionHighScoreGame, DrawHighscoreDrawsTenRowsBetweenItsEdges)
{
    SHarnessGame game;
    SHarnessObject object;
    object.name = "obj_table";
    object.events.push_back({EVENT_DRAW, 0, [](CInstance*, CInstance*) {
                                 Builtin_Call("highscore_add", {Text("Ann"), ScriptValue::FromReal(12345)});
                                 Builtin_Call("highscore_add", {Text("Bo"), ScriptValue::FromReal(7)});
                                 // Set before both drawings, since RightmostInk looks for pure
                                 // white.
                                 Graphics_SetDrawColour(0xFFFFFF);
                                 Builtin_Call("draw_highscore", Builtin_Reals({kX1, 0, kX2, 95}));
                                 for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
                                     const double y = (place - 1) * kRowStep;
                                     // Read back from the table rather than written out, so the
                                     // copy follows whatever order the adds produced.
                                     const std::string score = std::to_string(HighScore_GetScore(place));
                                     Builtin_Call("draw_text", {ScriptValue::FromReal(kX1 + kShift),
                                                                ScriptValue::FromReal(y),
                                                                Text(HighScore_GetName(place))});
                                     // draw_text is given the left edge, so a score that must end
                                     // at x2 starts its own width before it: 200 + 300 - width in
                                     // the copy.
                                     const double width = Builtin_Call("string_width", {Text(score.c_str())}).real;
                                     Builtin_Call("draw_text", {ScriptValue::FromReal(kX2 + kShift - width),
                                                                ScriptValue::FromReal(y), Text(score.c_str())});
                                 }
                             }});
    game.objects.push_back(object);
    game.rooms.push_back(HarnessRoom("rm_table", {HarnessPlaced(0, 100001)}));
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);

    const std::vector<uint32_t> table = harness.ReadPixels(0, 0, kShift, kRegionHeight);
    // The shift equals the width of the region, so a pixel at x in the table lies at x + 300 in
    // the copy and both reads line up.
    const std::vector<uint32_t> reference = harness.ReadPixels(kShift, 0, kShift, kRegionHeight);
    // Without this, two empty reads would compare as equal.
    ASSERT_EQ(table.size(), size_t(kShift * kRegionHeight));
    EXPECT_EQ(table, reference);
    const int32_t right = RightmostInk(table, kShift);
    EXPECT_LT(right, kX2);
    // The last inked column must be 197, 198 or 199, which leaves room for blank columns at the
    // right side of the final digit.
    EXPECT_GE(right, kX2 - 3) << "the scores end at x2";
}

}  // namespace
