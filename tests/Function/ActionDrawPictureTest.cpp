// The score, lives and health actions in a running game: the events their
// crossings run, traced by the engine harness, and what the drawing
// actions leave in the window, read back from Mesa.
//
// Set ACTION_DRAW_PICTURE_DIR to a folder to keep the drawn picture there
// as action_draw.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Run/Run_Command.h"
#include "Runner/Loomcraft.h"
#include "support/EngineHarness.h"
#include "support/PaintedGame.h"

namespace {

// The caller owns the returned string value. In the scene the values go straight into an argument
// list for Call, which frees them.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// The arguments are taken by value and freed after the call, so a caller can pass a fresh Text()
// inline and must not use it again afterwards.
void Call(CInstance* self, const char* name, std::vector<ScriptValue> args)
{
    PaintedGame_Call(self, name, args);
    for (ScriptValue& arg : args) ScriptValue_Free(&arg);
}

void CallReals(CInstance* self, const char* name, std::initializer_list<double> args)
{
    std::vector<ScriptValue> values;
    for (double v : args) values.push_back(ScriptValue::FromReal(v));
    Call(self, name, values);
}

// ============================================================ events

// Two instances with the no-more-lives and no-more-health events, and a
// controller whose first step runs the actions; the harness traces each
// event that runs between the controller's own lines.
TEST(ActionDrawGame, LivesAndHealthEventsRunOnceWhenTheValueCrossesZero)
{
    // The step event fires on both steps the harness runs, so the flag limits the script to the
    // first. A second pass would repeat the notes and events.
    bool done = false;
    // The step closure has to exist before the harness, which is built from the game that holds
    // it. It therefore captures this pointer by reference, and the pointer is filled in before
    // Step runs.
    CEngineHarness* harness = nullptr;
    auto step = [&](CInstance* self, CInstance*) {
        if (done) return;
        done = true;
        auto note = [&](const std::string& line) { harness->Trace(line); };
        // Writing the global directly sets a starting value without raising an event. Only the
        // action calls are expected to do that.
        Run_Lives = 3;
        note("lives 3 -> 0");
        CallReals(self, "action_set_life", {0});
        // The value is already at zero, so going lower is not a crossing and the expected trace
        // has no event after this note.
        note("lives 0 -> -1");
        CallReals(self, "action_set_life", {-1});
        Run_Lives = 3;
        // The relative flag stays on across the life, health and score calls until it is cleared
        // below, so their arguments are added: 3 + 2 = 5, 5 - 10 = -5 and 40 + 2 = 42.
        CallReals(self, "action_set_relative", {1});
        CallReals(self, "action_set_life", {2});
        note("lives 3 relative +2: " + std::to_string(Run_Lives));
        Run_Health = 5;
        note("health 5 relative -10");
        CallReals(self, "action_set_health", {-10});
        // The cast makes std::to_string print "-5" rather than a floating value with decimals.
        note("health " + std::to_string(int(Run_Health)));
        Run_Score = 40;
        CallReals(self, "action_set_score", {2});
        note("score 40 relative +2: " + std::to_string(Run_Score));
        // From here the arguments replace the value again: health goes up from -5 to 0, which
        // raises no event, and score becomes 7 instead of 42 + 7 = 49.
        CallReals(self, "action_set_relative", {0});
        CallReals(self, "action_set_health", {0});
        note("health -5 -> 0");
        CallReals(self, "action_set_score", {7});
        note("score " + std::to_string(Run_Score));
    };
    SHarnessGame game;
    SHarnessObject watcher;
    watcher.name = "obj_a";
    // The handlers are null because the test needs no reaction. The harness still writes a trace
    // line when such an event runs.
    watcher.events = {{EVENT_OTHER, 6, nullptr}, {EVENT_OTHER, 9, nullptr}};
    SHarnessObject controller;
    controller.name = "obj_ctl";
    controller.events = {{EVENT_STEP, 0, step}};
    game.objects = {watcher, controller};
    // The first number of each placement is an index into game.objects, so 100001 and 100002 are
    // watchers and 100003 is the controller.
    game.rooms.push_back(
        HarnessRoom("rm_lives", {HarnessPlaced(0, 100001), HarnessPlaced(0, 100002), HarnessPlaced(1, 100003)}));
    CEngineHarness running(game);
    harness = &running;
    ASSERT_TRUE(running.Booted()) << running.ErrorOutput();
    running.Step(2);

    const std::vector<std::string>& lines = running.TraceLines();
    auto first = std::find(lines.begin(), lines.end(), "lives 3 -> 0");
    ASSERT_NE(first, lines.end()) << running.TraceText();
    std::vector<std::string> traced;
    // Keeps the lines from the first note up to the next one that starts with "frame", since rfind
    // with position 0 is a prefix test. Trace lines from before the script or from later frames
    // stay out of the comparison.
    for (auto it = first; it != lines.end() && it->rfind("frame", 0) != 0; ++it) traced.push_back(*it);
    // The list is compared whole, so it also proves absences: a stray event between two notes
    // would break the match. Both watchers receive each event, in order of their ids.
    const std::vector<std::string> expected = {
        "lives 3 -> 0",
        "Other 6 obj_a 100001",
        "Other 6 obj_a 100002",
        "lives 0 -> -1",
        "lives 3 relative +2: 5",
        "health 5 relative -10",
        "Other 9 obj_a 100001",
        "Other 9 obj_a 100002",
        "health -5",
        "score 40 relative +2: 42",
        "health -5 -> 0",
        "score 7",
    };
    EXPECT_EQ(traced, expected) << running.TraceText();
}

// ============================================================ the picture

constexpr int32_t kW = 640, kH = 480;
// Red is 0x10, green 0x20 and blue 0x40. The colour differs from everything the scene draws, so a
// pixel of it means nothing was painted there.
constexpr uint32_t kRoom = 0x402010;  // 0xBBGGRR
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// Health bars from x 10 to 200, one row of 12 pixels each from y 130.
struct SBar {
    double health;
    double back;
    double bar;
};
// The health bar test has a table of expected colours in the same order, so a row added or moved
// here needs the same change there.
const SBar kBars[] = {{50, 0, 20}, {50, 4, 0}, {100, 0, 0}, {25, 0, 0}, {100, 0, 1}};
constexpr int32_t kBarX1 = 10, kBarX2 = 200, kBarTop = 130, kBarStep = 20, kBarHeight = 12;

// The high-score table of a 640 x 480 room: a 200-pixel square about the
// centre.
constexpr int32_t kTableLeft = 220, kTableTop = 140, kTableRight = 420, kTableBottom = 340;

// The actions share global state: the drawing colour, the relative flag and the Run_ values. Order
// therefore matters, and the coordinates are repeated as literals in the tests that read the
// picture.
void DrawScene(CInstance* self)
{
    // The fraction tells truncation from rounding: 1.7 truncates to frame 1, the green one, while
    // rounding would give 2.
    self->image_index = 1.7f;
    // White has to be set before any text, because Ink counts pure white pixels and the
    // comparisons rely on it.
    CallReals(self, "action_color", {double(kWhite)});
    Run_Score = 42;
    Call(self, "action_draw_score", {ScriptValue::FromReal(10), ScriptValue::FromReal(10), Text("Score:")});
    // Reference text for the score caption. The next line draws it with a space after the colon,
    // which must look different.
    Call(self, "draw_text", {ScriptValue::FromReal(10), ScriptValue::FromReal(40), Text("Score:42")});
    Call(self, "draw_text", {ScriptValue::FromReal(10), ScriptValue::FromReal(70), Text("Score: 42")});
    // Self stands at (300, 10): the relative caption lands at (310, 10).
    Run_Lives = 3;
    CallReals(self, "action_set_relative", {1});
    Call(self, "action_draw_life", {ScriptValue::FromReal(10), ScriptValue::FromReal(0), Text("Lives:")});
    CallReals(self, "action_set_relative", {0});
    Call(self, "draw_text", {ScriptValue::FromReal(310), ScriptValue::FromReal(40), Text("Lives:3")});
    CallReals(self, "action_draw_life_images", {10, 90, 0});
    // Sprite 7 does not exist, as the scene has sprites 0 and 1. This call and the one with no
    // lives below share the row at y 105, which must stay empty.
    CallReals(self, "action_draw_life_images", {10, 105, 7});
    Run_Lives = 0;
    CallReals(self, "action_draw_life_images", {60, 105, 0});
    for (size_t i = 0; i < std::size(kBars); ++i) {
        Run_Health = kBars[i].health;
        // Row 3, for example, has its top at 130 + 3 * 20 = 190 and its bottom at 202, leaving 8
        // pixels before the next bar.
        const double top = kBarTop + double(i) * kBarStep;
        CallReals(self, "action_draw_health", {kBarX1, top, kBarX2, top + kBarHeight, kBars[i].back, kBars[i].bar});
    }
    CallReals(self, "action_highscore_show", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Subimage -1 means the instance's own image_index, while the next call names frame 0
    // explicitly.
    CallReals(self, "action_draw_sprite", {1, 460, 20, -1});
    CallReals(self, "action_draw_sprite", {1, 480, 20, 0});
    CallReals(self, "action_draw_background", {0, 500, 20, 0});
    CallReals(self, "action_draw_gradient_hor", {450, 400, 549, 419, 0x0000FF, 0xFF0000});
    CallReals(self, "action_draw_rectangle", {450, 440, 480, 460, 1});
    CallReals(self, "action_draw_rectangle", {500, 440, 530, 460, 0});
    CallReals(self, "action_draw_gradient_vert", {560, 380, 600, 419, 0x0000FF, 0xFF0000});
    CallReals(self, "action_draw_line", {450, 470, 630, 470});
    CallReals(self, "action_set_relative", {1});
    // With self at (300, 10) the rectangle lands at (570, 360) to (590, 370). Without the offset
    // it would cover (280, 355), which the shapes test expects to be bare.
    CallReals(self, "action_draw_rectangle", {270, 350, 290, 360, 0});
    CallReals(self, "action_set_relative", {0});
    // In the older format '#' is a line break and "\#" a '#', converted once.
    Call(self, "action_draw_text", {Text("A#B"), ScriptValue::FromReal(450), ScriptValue::FromReal(100)});
    // The reference for the two-line text uses a real line break, so it does not depend on '#'
    // being converted.
    Call(self, "draw_text", {ScriptValue::FromReal(450), ScriptValue::FromReal(200), Text("A\rB")});
    Call(self, "action_draw_variable", {Text("A\\#B"), ScriptValue::FromReal(550), ScriptValue::FromReal(100)});
    Call(self, "draw_text", {ScriptValue::FromReal(550), ScriptValue::FromReal(200), Text("A\\#B")});
    Call(self, "action_draw_text", {Text("A\\#B"), ScriptValue::FromReal(550), ScriptValue::FromReal(150)});
}

SPaintedGame MakeScene()
{
    SPaintedGame game;
    game.roomColour = kRoom;
    game.instanceX = 300;
    game.instanceY = 10;
    // Pixels are 0xAABBGGRR, so this is opaque red and the next ones are blue, green and yellow.
    const int32_t life = PaintedGame_AddImage(&game, PaintedImage_Filled(8, 8, 0xFF0000FFu));
    const int32_t blue = PaintedGame_AddImage(&game, PaintedImage_Filled(6, 6, 0xFFFF0000u));
    const int32_t green = PaintedGame_AddImage(&game, PaintedImage_Filled(6, 6, 0xFF00FF00u));
    const int32_t back = PaintedGame_AddImage(&game, PaintedImage_Filled(12, 12, 0xFF00FFFFu));
    // The position in the list is the sprite number the actions use: 0 is the life image and 1 the
    // two-frame sprite, with blue as frame 0 and green as frame 1.
    game.sprites = {{"spr_life", 8, 8, 0, 0, {life}}, {"spr_frames", 6, 6, 0, 0, {blue, green}}};
    game.backgrounds = {{"bg_yellow", back}};
    game.draw = DrawScene;
    return game;
}

// Does nothing unless the variable is set. The folder must already exist, because fopen does not
// create it.
void KeepPicture(const std::vector<uint32_t>& pixels)
{
    const char* dir = getenv("ACTION_DRAW_PICTURE_DIR");
    if (dir == nullptr) return;
    SPaintedImage image{kW, kH, pixels};
    // Forces full opacity on the copy so the saved picture does not depend on the window's alpha.
    // The pixels the tests read are left alone.
    for (uint32_t& p : image.pixels) p |= 0xFF000000u;
    const std::vector<uint8_t> png = PaintedImage_Png(image);
    FILE* file = fopen((std::string(dir) + "/action_draw.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(png.data(), 1, png.size(), file);
    fclose(file);
}

// The scene is drawn once for the whole suite, and the tests only read the stored pixels, so they
// can run in any order or alone.
class ActionDrawPicture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Runner_ShowErrors = false;
        // The game lives only until this function returns, so the pixels and error text are copied
        // into statics.
        CPaintedGame game(MakeScene());
        s_booted = game.Harness().Booted();
        if (!s_booted) return;
        game.Harness().Step(1);
        s_pixels = game.Harness().ReadPixels(0, 0, kW, kH);
        s_errors = game.Harness().ErrorOutput();
        KeepPicture(s_pixels);
    }
    static void TearDownTestSuite() { s_pixels.clear(); }

    // A fatal failure here skips the test body. After a failed boot the pixel vector is empty, and
    // At would index past its end.
    void SetUp() override
    {
        ASSERT_TRUE(s_booted);
        ASSERT_EQ(s_pixels.size(), size_t(kW * kH));
    }

    // Drops the alpha byte, leaving 0xBBGGRR. There is no bounds check, so coordinates must lie
    // within 640 x 480.
    static uint32_t At(int32_t x, int32_t y) { return s_pixels[size_t(y * kW + x)] & 0xFFFFFF; }

    static std::vector<uint32_t> Region(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        std::vector<uint32_t> region;
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t col = x; col < x + w; ++col) region.push_back(At(col, row));
        return region;
    }

    // Counts exact white only. The tests require some ink before comparing regions, since two
    // blank regions would also be equal.
    static int32_t Ink(const std::vector<uint32_t>& region)
    {
        return int32_t(std::count(region.begin(), region.end(), kWhite));
    }

    static bool s_booted;
    static std::vector<uint32_t> s_pixels;
    static std::string s_errors;
};

bool ActionDrawPicture::s_booted = false;
std::vector<uint32_t> ActionDrawPicture::s_pixels;
std::string ActionDrawPicture::s_errors;

// Nothing comes between the caption and the number.
TEST_F(ActionDrawPicture, ScoreAndLivesAreTheCaptionFollowedByTheNumber)
{
    const std::vector<uint32_t> score = Region(10, 10, 100, 16);
    EXPECT_GT(Ink(score), 0);
    EXPECT_EQ(score, Region(10, 40, 100, 16)) << "action_draw_score draws Score:42";
    // Shows the comparison is fine enough to notice one extra space.
    EXPECT_NE(score, Region(10, 70, 100, 16));
    const std::vector<uint32_t> lives = Region(310, 10, 100, 16);
    EXPECT_GT(Ink(lives), 0);
    EXPECT_EQ(lives, Region(310, 40, 100, 16)) << "the relative caption lands at self + (10, 0)";
    EXPECT_EQ(Ink(Region(0, 0, 10, 30)), 0);
}

TEST_F(ActionDrawPicture, HashesBreakLinesOnceAndAnEscapedHashStays)
{
    const std::vector<uint32_t> text = Region(450, 100, 40, 40);
    EXPECT_GT(Ink(text), 0);
    EXPECT_EQ(text, Region(450, 200, 40, 40)) << "A#B in two lines";
    const std::vector<uint32_t> escaped = Region(550, 100, 40, 40);
    EXPECT_GT(Ink(escaped), 0);
    EXPECT_EQ(escaped, Region(550, 200, 40, 40)) << "A\\#B shows A#B in one line";
    EXPECT_EQ(escaped, Region(550, 150, 40, 40)) << "the same through action_draw_text";
    // Guards against both forms being drawn alike, which the equalities above could not reveal on
    // their own.
    EXPECT_NE(text, escaped);
}

TEST_F(ActionDrawPicture, LifeImagesAreOneFramePerLifeSideBySide)
{
    // Three lives of 8 pixels cover x 10 to 33, so x 34 is the first bare column; rows 90 to 97
    // are covered, so y 98 is bare too.
    for (int32_t x = 10; x < 34; ++x) EXPECT_EQ(At(x, 93), 0x0000FFu) << "x " << x;
    EXPECT_EQ(At(34, 93), kRoom);
    EXPECT_EQ(At(10, 98), kRoom);
    for (int32_t x = 0; x < 120; ++x)
        EXPECT_EQ(At(x, 108), kRoom) << "a missing sprite and no lives draw nothing, x " << x;
}

TEST_F(ActionDrawPicture, HealthBarsTakeTheirBackAndBarColours)
{
    const struct {
        uint32_t filled;  // inside the bar, left of half way
        uint32_t rest;    // inside, right of the bar's end
    } expected[] = {
        {kBlack, kRoom},       // back 0 draws no back; bar 20 is black
        {0x00FFFF, kWhite},    // half health: yellow, on a white back
        {0x00FF00, 0x00FF00},  // full health: green
        {0x0080FF, kRoom},     // a quarter: half way from red to yellow
        {kWhite, kWhite},      // the grey ramp at full health
    };
    for (size_t i = 0; i < std::size(kBars); ++i) {
        // The middle row of the bar: 130 + 6 = 136 for the first, 156 for the second.
        const int32_t y = kBarTop + int32_t(i) * kBarStep + kBarHeight / 2;
        // x 30 lies inside even the quarter-full bar, which ends near x 57, while x 180 below is
        // past the end of a half-full one.
        const uint32_t filled = At(30, y);
        for (int32_t shift = 0; shift < 24; shift += 8) {
            const int32_t drawn = int32_t((filled >> shift) & 0xFF);
            const int32_t want = int32_t((expected[i].filled >> shift) & 0xFF);
            // The slack of 2 per channel absorbs rounding in the colour ramp, where half of 255
            // may come out as 127 or 128.
            EXPECT_LE(std::abs(drawn - want), 2) << "bar " << i << " channel " << shift / 8;
        }
        EXPECT_EQ(At(180, y), expected[i].rest) << "bar " << i;
        EXPECT_EQ(At(kBarX1, y), kBlack) << "bar " << i << " has a border";
    }
}

TEST_F(ActionDrawPicture, TheHighScoreTableFillsTheSquareAboutTheRoomsCentre)
{
    // The limits start inverted, so if no white is found left stays at 640 and right at -1, and
    // the checks fail.
    int32_t left = kW, right = -1, top = kH, bottom = -1;
    // The search area is wider than the table so that overflow would be seen, yet it stays clear
    // of the health bars ending at x 200 and the text starting at x 450.
    for (int32_t y = 120; y < 380; ++y)
        for (int32_t x = 205; x < 440; ++x)
            if (At(x, y) == kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GE(left, kTableLeft);
    EXPECT_LE(left, kTableLeft + 3) << "names start at the left side";
    EXPECT_LT(right, kTableRight);
    EXPECT_GE(right, kTableRight - 4) << "scores end at the right side";
    EXPECT_GE(top, kTableTop);
    EXPECT_LE(top, kTableTop + 6);
    // The last of ten 20-pixel rows starts at 140 + 9 * 200 / 10 = 320, so ink at or below that
    // line means the tenth row was drawn.
    EXPECT_GE(bottom, kTableTop + 9 * (kTableBottom - kTableTop) / 10) << "ten rows";
    EXPECT_LT(bottom, kTableBottom);
}

TEST_F(ActionDrawPicture, SpritesBackgroundsAndShapesDrawWhereTheActionsSay)
{
    EXPECT_EQ(At(462, 22), 0x00FF00u) << "subimage -1: image_index 1.7 truncated";
    EXPECT_EQ(At(482, 22), 0xFF0000u) << "subimage 0";
    EXPECT_EQ(At(505, 25), 0x00FFFFu) << "the background at (500, 20)";
    // The background is 12 pixels wide and ends at x 511, so a tiled one would show yellow here.
    EXPECT_EQ(At(515, 25), kRoom) << "not tiled";
    // Samples one pixel in from each end of the 450 to 549 span, so the colours are nearly pure
    // and are checked against limits instead of exact values.
    const uint32_t left = At(451, 410), right = At(548, 410);
    EXPECT_GE(left & 0xFF, 0xF0u) << "red at the left";
    EXPECT_LE(left >> 16, 0x10u);
    EXPECT_GE(right >> 16, 0xF0u) << "blue at the right";
    EXPECT_LE(right & 0xFF, 0x10u);
    EXPECT_EQ(At(450, 450), kWhite);
    EXPECT_EQ(At(465, 450), kRoom) << "choice 1 is an outline";
    EXPECT_EQ(At(515, 450), kWhite) << "choice 0 is filled";
    EXPECT_EQ(At(580, 365), kWhite) << "both corners offset by self";
    EXPECT_EQ(At(280, 355), kRoom);
    const uint32_t top = At(580, 381), bottom = At(580, 418);
    EXPECT_GE(top & 0xFF, 0xF0u) << "red at the top";
    EXPECT_GE(bottom >> 16, 0xF0u) << "blue at the bottom";
    EXPECT_EQ(At(540, 470), kWhite);
    EXPECT_EQ(s_errors.find("ERROR"), std::string::npos) << s_errors;
}

}  // namespace
