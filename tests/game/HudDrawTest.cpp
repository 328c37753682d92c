// The HUD's Draw End in the built game, read back offscreen. Each scene
// is drawn twice in a frozen room, once with the HUD hidden; a Python
// script holds the HUD's layout (positions, bars, the pause icon's and
// the key sprite's art) and checks the read-back against it: bar colours
// pixel by pixel, sprite colours at chosen texels, and each text's ink
// (the pixels the HUD changed) centred on its point within 2 px and as
// wide as string_width says.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "LevelTestSupport.h"
#include "support/BuiltinCall.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;
constexpr int32_t kTown = 7;
constexpr int32_t kIsland = 8;

// The layout. Input: a JSON line with the scene, then the frame with the
// HUD hidden and the frame with it shown (640 x 480 words, red in the low
// byte; "none" for the hidden frame of a bars-only scene). Prints one line
// per check, "ok <what>" or "bad <what> <why>".
constexpr const char* kLayoutOracle = R"(
import json, sys
import numpy as np
lines = open(sys.argv[1]).read().split('\n')
scene = json.loads(lines[0])
def frame(line):
    words = np.array(line.split(), dtype=np.uint32).reshape(480, 640)
    return np.stack([(words >> s) & 255 for s in (0, 8, 16)], axis=-1).astype(np.float64)
shown = frame(lines[2])
hidden = None if lines[1] == 'none' else frame(lines[1])
ink = None if hidden is None else np.abs(shown - hidden).max(axis=2) > 24
def rgb(word):
    return np.array([word & 255, (word >> 8) & 255, (word >> 16) & 255], dtype=np.float64)
WHITE, GRAY, RED, ORANGE = rgb(16777215), rgb(8421504), rgb(255), rgb(4235519)
def report(ok, what, why=''):
    print(('ok %s' % what) if ok else ('bad %s %s' % (what, why)))
def colour_at(what, x0, x1, y0, y1, want):
    got = shown[y0:y1, x0:x1]
    worst = np.abs(got - want).max()
    report(worst <= 2, what, 'want %s got %s' % (want.round(1), got.reshape(-1, 3)[np.abs(got - want).max(axis=2).argmax()]))
# A bar from (x1, y1) to (x2, y2) on a white back, filled from the left to
# the percent in the colour between its ends; checked 2 px inside edges.
def bar(what, x1, y1, x2, y2, percent, low, high):
    f = percent / 100.0
    end = x1 + (x2 - x1) * f
    colour_at(what + '-fill', x1 + 2, int(end) - 2, y1 + 2, y2 - 2, low + (high - low) * f)
    if end < x2 - 4:
        colour_at(what + '-back', int(end) + 3, x2 - 2, y1 + 2, y2 - 2, WHITE)
def text(what, cx, cy, width):
    x0, x1 = int(cx - width / 2 - 6), int(cx + width / 2 + 7)
    rows = ink[int(cy) - 10:int(cy) + 11, x0:x1]
    cols = np.nonzero(rows.any(axis=0))[0]
    if len(cols) == 0:
        report(False, what, 'no ink')
        return
    left, right = x0 + cols[0], x0 + cols[-1] + 1
    centre = (left + right) / 2
    report(abs(centre - cx) <= 2 and width - 6 <= right - left <= width + 1, what,
           'ink %d..%d centre %.1f width %d, want centre %d width %d' % (left, right, centre, right - left, cx, width))
def absent(what, x0, x1, y0, y1):
    count = int(ink[y0:y1, x0:x1].sum())
    report(count == 0, what, '%d pixels' % count)
# Sprite 0 at (608, 0), origin at its corner: two white bars 4 wide from
# x 10 and 18, y 8 to 24.
def pause_icon():
    colour_at('icon-bar-1', 619, 621, 9, 23, WHITE)
    colour_at('icon-bar-2', 627, 629, 9, 23, WHITE)
# Sprite 40, 76 x 36 centred: its face is 0x3C288C, lit by 0.35 towards
# white in frame 1; sampled left of the label. Where no key may be, its
# lower part (below a high-score line) stays as it was.
BUTTON = rgb(0x8C283C)
def key(what, x, y, held):
    face = BUTTON + (255 - BUTTON) * 0.35 if held else BUTTON
    colour_at(what, x - 33, x - 29, y - 13, y - 9, np.round(face))
if scene.get('bars_only'):
    bar('rage-bar', 80, 35, 610, 45, 2 * scene['rage'], GRAY, RED)
    sys.exit(0)
s = scene['spanish']
texts = scene['widths']
full = 180 if scene['story'] else 120
if not scene['lost']:
    for name, x in (('score', 100 + 25 * s), ('miles', 300 + 55 * s), ('combo', 500 + 30 * s)):
        text(name, x, 20, texts[name])
    text('rage', 40, 40, texts['rage'])
    bar('rage-bar', 80, 35, 610, 45, 2 * scene['rage'], GRAY, RED)
    if scene['boss_hp'] is not None:
        text('boss', 90, 450, texts['boss'])
        bar('boss-bar', 130, 445, 560, 455, scene['boss_hp'] * 100 / full, RED, ORANGE)
    else:
        absent('no-boss', 80, 580, 440, 462)
    if scene['paused']:
        absent('no-icon', 608, 640, 0, 32)
        text('paused', 320, 240, texts['paused'])
    else:
        pause_icon()
        absent('no-centre-text', 200, 440, 228, 252)
else:
    absent('no-top-line', 0, 600, 8, 50)
    text('game-over', 320, 240, texts['game_over'])
    if scene['best'] is not None:
        text('best', 320, 270, texts['best'])
if scene['paused']:
    key('quit-key', 256, 280, scene['held'][1])
    key('resume-key', 384, 280, scene['held'][2])
    absent('no-rage-key', 296, 345, 284, 298)
elif scene['rage'] > 49.9 and not scene['lost']:
    key('rage-key', 320, 280, scene['held'][4])
else:
    absent('no-rage-key', 282, 359, 284, 298)
)";

std::string Words(const std::vector<uint32_t>& pixels)
{
    std::ostringstream out;
    for (uint32_t pixel : pixels) out << pixel << ' ';
    return out.str();
}

// A scene's state as the layout script reads it.
struct SScene {
    bool spanish = false;
    bool story = false;
    bool lost = false;
    bool paused = false;
    double rage = 25;
    double bossHp = -1;  // -1: no boss
    bool bestShown = false;
    bool heldQuit = false;
};

class HudDrawTest : public LevelTest {
protected:
    void Start(int32_t room, bool spanish = false)
    {
        Boot(spanish ? "[Options]\nLang=\"1\"\n" : kEnglishSave);
        Enter(room);
        m_hud = Live(kHud)[0];
        SetGlobal(V::rage, 25);
        SetGlobal(V::miles, 3.5);
        SetGlobal(V::combo, 12);
        SetScore(4200);
        Freeze();
    }

    // Nothing but the HUD changes between two frames.
    void Freeze()
    {
        for (int32_t layer = 0; layer < 5; ++layer) SetBuiltin(m_player, B::background_hspeed, 0, layer);
        for (CInstance* instance : {m_player, m_rhino}) SetBuiltin(instance, B::image_speed, 0);
    }

    std::vector<uint32_t> Frame(bool hudShown)
    {
        SetBuiltin(m_hud, B::visible, hudShown ? 1 : 0);
        m_harness->Step(1);
        return m_harness->ReadPixels(0, 0, 640, 480);
    }

    static int32_t Width(const ScriptValue& text, int32_t font)
    {
        Builtin_Call("draw_set_font", Builtin_Reals({double(font)}));
        return int32_t(Game_Real(Builtin_Call("string_width", {text})));
    }
    // The width of the label and string(number) in the HUD's font.
    int32_t TextWidth(V label, const ScriptValue& number = ScriptValue()) const
    {
        std::string joined = ScriptValue_GetText(Game_Self(m_hud, label));
        if (number.Kind() != KIND_UNDEFINED) {
            ScriptValue digits = Builtin_Call("string", {number});
            joined += ScriptValue_GetText(&digits);
        }
        ScriptValue text;
        ScriptValue_CreateString(&text, joined.c_str());
        return Width(text, 1);
    }

    std::string SceneLine(const SScene& scene, const ScriptValue& best) const
    {
        std::ostringstream out;
        out << "{\"spanish\": " << scene.spanish << ", \"story\": " << scene.story << ", \"lost\": " << scene.lost
            << ", \"paused\": " << scene.paused << ", \"rage\": " << scene.rage << ", \"boss_hp\": ";
        if (scene.bossHp < 0) out << "null";
        else out << scene.bossHp;
        out << ", \"best\": " << (scene.bestShown ? "1" : "null") << ", \"held\": [0, " << scene.heldQuit
            << ", 0, 0, 0], \"widths\": {\"score\": " << TextWidth(V::str_score, ScriptValue::FromReal(Score()))
            << ", \"miles\": " << TextWidth(V::str_miles, *Game_Global(V::miles))
            << ", \"combo\": " << TextWidth(V::str_combo, *Game_Global(V::combo))
            << ", \"rage\": " << TextWidth(V::str_rage) << ", \"boss\": " << TextWidth(V::str_boss)
            << ", \"paused\": " << TextWidth(V::str_paused) << ", \"game_over\": " << TextWidth(V::str_game_over)
            << ", \"best\": " << TextWidth(V::str_highscore, best) << "}}\n";
        return out.str();
    }

    // Both frames of the scene through the layout script: its lines.
    std::vector<std::string> Check(const SScene& scene, const ScriptValue& best = ScriptValue())
    {
        const std::vector<uint32_t> hidden = Frame(false);
        const std::vector<uint32_t> shown = Frame(true);
        EXPECT_EQ(shown.size(), 640u * 480u);
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(kLayoutOracle, SceneLine(scene, best) + Words(hidden) + "\n" + Words(shown) + "\n",
                                     &out))
            << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
            EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
        }
        return lines;
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        for (const std::string& each : lines)
            if (each == line) return true;
        return false;
    }

    // The exabolt stands still at (500, 175).
    CInstance* QuietBoss(double hp)
    {
        CInstance* boss = Make(kExabolt, 500, 175);
        for (int32_t alarm = 0; alarm < 2; ++alarm) SetBuiltin(boss, B::alarm, -1, alarm);
        SetBuiltin(boss, B::image_speed, 0);
        SetSlot(boss, V::hp, hp);
        return boss;
    }

    CInstance* m_hud = nullptr;
};

// Running, survival: the three texts, the rage bar half full at 25, a
// 60-hp boss at half its bar, the pause icon, no centre text, no rage key.
TEST_F(HudDrawTest, ARunningSurvivalLevel)
{
    Start(kTown);
    SScene scene;
    EXPECT_TRUE(Has(Check(scene), "ok no-boss"));
    QuietBoss(60);
    scene.bossHp = 60;
    const std::vector<std::string> lines = Check(scene);
    EXPECT_TRUE(Has(lines, "ok boss-bar-fill"));
    EXPECT_TRUE(Has(lines, "ok rage-bar-back"));
    EXPECT_TRUE(Has(lines, "ok icon-bar-2"));
}

// Story: the boss bar is full at 180, so 90 fills half; at rage 50 the
// bar is full and the rage key shows.
TEST_F(HudDrawTest, AStoryBossAndAReadyBomb)
{
    Start(kTown);
    SetGlobal(V::story_mode, 1);
    SetGlobal(V::rage, 50);
    QuietBoss(90);
    SScene scene;
    scene.story = true;
    scene.rage = 50;
    scene.bossHp = 90;
    const std::vector<std::string> lines = Check(scene);
    EXPECT_TRUE(Has(lines, "ok rage-key"));
    EXPECT_TRUE(Has(lines, "ok boss-bar-back"));
}

// In Spanish the three texts stand at x 125, 355 and 530.
TEST_F(HudDrawTest, SpanishTextsStandFurtherRight)
{
    Start(kIsland, true);
    ASSERT_STREQ(ScriptValue_GetText(Game_Self(m_hud, V::str_score)), "Puntuación: ");
    SScene scene;
    scene.spanish = true;
    const std::vector<std::string> lines = Check(scene);
    EXPECT_TRUE(Has(lines, "ok score"));
    EXPECT_TRUE(Has(lines, "ok miles"));
    EXPECT_TRUE(Has(lines, "ok combo"));
}

// Paused: "Game Paused", no icon, the Quit key in frame 1 while held, the
// Resume key, and no rage key although the bomb is ready.
TEST_F(HudDrawTest, PausedShowsQuitAndResume)
{
    Start(kTown);
    SetGlobal(V::rage, 50);
    Game_Script(lcl_Script_scr_pause, m_hud, m_hud);
    m_harness->Step(3);
    SScene scene;
    scene.paused = true;
    scene.rage = 50;
    EXPECT_TRUE(Has(Check(scene), "ok quit-key"));
    m_harness->MouseMove(256, 280);
    m_harness->MouseDown(EHarnessButton::kLeft);
    scene.heldQuit = true;
    EXPECT_TRUE(Has(Check(scene), "ok quit-key"));
    m_harness->MouseMove(100, 420);
    m_harness->Step(1);
    m_harness->MouseUp(EHarnessButton::kLeft);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kTown) << "released away from the key";
}

// A lost run hides the whole upper part, a cleared level's text included,
// and shows the mode's beaten best.
TEST_F(HudDrawTest, GameOverShowsTheModesBest)
{
    Start(kTown);
    for (bool story : {false, true}) {
        SetGlobal(V::story_mode, story ? 1 : 0);
        SetGlobal(V::rhino_hit, 1);
        SetGlobal(story ? V::hi_score : V::hi_score_2, story ? 9100 : 7300);
        SetGlobal(story ? V::hi_score_2 : V::hi_score, 1);
        SetSlot(m_player, V::level_clear, 1);
        SetSlot(m_hud, V::new_score, 1);
        SScene scene;
        scene.story = story;
        scene.lost = true;
        scene.bestShown = true;
        const std::vector<std::string> lines = Check(scene, ScriptValue::FromReal(story ? 9100 : 7300));
        EXPECT_TRUE(Has(lines, "ok game-over"));
        EXPECT_TRUE(Has(lines, "ok best"));
    }
}

// In the castle the rain falls across the bars, yet every bar pixel is
// the bar's: the rain is drawn first.
TEST_F(HudDrawTest, TheRainLiesUnderTheBars)
{
    Start(kCastle);
    SScene scene;
    for (int32_t i = 0; i < 6; ++i) {
        const std::vector<uint32_t> shown = Frame(true);
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(kLayoutOracle,
                                     "{\"spanish\": 0, \"story\": 0, \"bars_only\": 1, \"rage\": 25}\nnone\n" +
                                         Words(shown) + "\n",
                                     &out))
            << out;
        EXPECT_EQ(out, "ok rage-bar-fill\nok rage-bar-back\n");
    }
}

} // namespace
