// The whole game played in the engine harness from no save, as a player
// would: the language room, the intro, the menu, the story's first level
// steered by a bot until its boss comes and then into the boss's fire
// until the rhino catches the player, game over and the menu again. The
// pictures are read back on the way, the save is read by Python at the
// end, and the run's input, recorded with -record, is played back in a
// fresh harness, which must reach the same rooms at the same frames and
// write the same save. A new process then starts from that save. With
// ENGINE_KEEP_READBACK=<folder> the pictures are kept there as PNG files.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <glob.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "GameTestSupport.h"
#include "Runner/RunnerProgramRun.h"
#include "WholeGameBot.h"
#include "game/GameFrame.h"
#include "support/BuiltinCall.h"
#include "support/Scopes.h"

using namespace game_test;

namespace {

using V = EGameVar;

constexpr int32_t kIntroRoom = 0;
constexpr int32_t kLanguageRoom = 1;
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kTrophyRoom = 3;
constexpr int32_t kCastle = 6;
constexpr int32_t kPlayer = 1;
constexpr int32_t kRhino = 4;
constexpr int32_t kCastleBoss = 12;
constexpr int32_t kBossSteps = 1750;
constexpr int32_t kCatchSteps = 120;
// A run that has not reached the menu again by then has failed.
constexpr int32_t kMostFrames = 6000;

// The child's half runs only with the first set; it reads the save from
// the file the second names and the best score from the third.
constexpr const char* kChildVariable = "WHOLE_GAME_CHILD";
constexpr const char* kChildSaveVariable = "WHOLE_GAME_CHILD_SAVE";
constexpr const char* kChildScoreVariable = "WHOLE_GAME_CHILD_SCORE";

constexpr uint32_t kWhite = 16777215;
constexpr uint32_t kGray = 8421504;
constexpr uint32_t kRed = 255;
constexpr uint32_t kOrange = 4235519;
constexpr uint32_t kButtonFace = 0x8C283C;
constexpr uint32_t kPanelFill = 12779658;
constexpr uint32_t kPanelOutline = 6357060;
// The border background 17 draws down the room's sides.
constexpr uint32_t kFrameColour = 0xF080C0;

// ============================================================ pictures

// The read-back checks, one Python run for a set of pictures. Input: a
// JSON line listing each picture's name, PNG path and checks, then the
// pictures (640 x 480 RGBA rows, top first) one after another. Each
// picture is kept as its PNG. Prints one line per check, "<picture>: ok
// <what>" or "<picture>: bad <what> <why>".
constexpr const char* kPictureOracle = R"(
import io, json, sys
sys.path.insert(0, sys.argv[2])
import numpy as np
from PIL import Image
import game_data_reader
raw = open(sys.argv[1], 'rb').read()
head, pictures = raw.split(b'\n', 1)
data = open(sys.argv[3], 'rb').read()
game = game_data_reader.read_game_data(data)
def report(ok, what, why=''):
    print(('ok %s' % what) if ok else ('bad %s %s' % (what, why)))
def page_image(entry_index):
    entry = game['page_entries'][entry_index]
    page = game['pages'][entry['page']]
    png = data[page['png_offset']:page['png_offset'] + page['png_length']]
    return entry, np.asarray(Image.open(io.BytesIO(png)).convert('RGBA'), dtype=np.float64)
# A frame of a sprite as the builder packed it, in its full size.
def sprite_frame(index, frame):
    sprite = game['sprites'][index]
    entry, page = page_image(sprite['frames'][frame % len(sprite['frames'])])
    full = np.zeros((sprite['height'], sprite['width'], 4))
    cut = page[entry['y']:entry['y'] + entry['height'], entry['x']:entry['x'] + entry['width']]
    full[entry['crop_y']:entry['crop_y'] + entry['height'], entry['crop_x']:entry['crop_x'] + entry['width']] = cut
    return sprite, full
# The sprite drawn unscaled at (x, y): its opaque texels away from edges
# match within 8/255, and at no other offset within 4 px as well.
def sprite_at(what, index, frame, x, y):
    sprite, full = sprite_frame(index, frame)
    opaque = full[:, :, 3] == 255
    inner = opaque.copy()
    inner[1:-1, 1:-1] &= opaque[:-2, 1:-1] & opaque[2:, 1:-1] & opaque[1:-1, :-2] & opaque[1:-1, 2:]
    ys, xs = np.nonzero(inner)
    def misfit(dx, dy):
        px = xs + int(np.floor(x)) - sprite['origin'][0] + dx
        py = ys + int(np.floor(y)) - sprite['origin'][1] + dy
        keep = (px >= 0) & (px < 640) & (py >= 0) & (py < 480)
        diff = np.abs(shown[py[keep], px[keep]] - full[ys[keep], xs[keep], :3]).max(axis=1)
        return float((diff > 8).mean()) if keep.any() else 1.0
    here = misfit(0, 0)
    elsewhere = min(misfit(dx, dy) for dx in range(-4, 5) for dy in range(-4, 5) if (dx, dy) != (0, 0))
    report(here < 0.1 and here < elsewhere, what, 'misfit %.3f here, %.3f elsewhere' % (here, elsewhere))
def colour_at(what, x0, x1, y0, y1, want):
    got = shown[y0:y1, x0:x1]
    worst = np.abs(got - np.array(want, dtype=np.float64)).max()
    report(worst <= 2, what, 'want %s worst %.0f' % (want, worst))
# Ink: pixels near the text colour inside a box, whose columns are
# centred on cx within 2 px and span about the width.
def text_ink(what, cx, cy, width, colour, half_height=10):
    x0, x1 = int(cx - width / 2 - 8), int(cx + width / 2 + 9)
    band = shown[int(cy) - half_height:int(cy) + half_height + 1, x0:x1]
    ink = np.abs(band - np.array(colour, dtype=np.float64)).max(axis=2) <= 24
    cols = list(np.nonzero(ink.any(axis=0))[0])
    if not cols:
        report(False, what, 'no ink')
        return
    # Runs of ink columns less than a word gap apart (in font 1 a space
    # with the bearings beside it, as in ": 1", leaves 13 blank columns);
    # the text is the run nearest its point, so that a rain drop beside it
    # does not count.
    runs = [[cols[0], cols[0]]]
    for c in cols[1:]:
        if c - runs[-1][1] <= 16:
            runs[-1][1] = c
        else:
            runs.append([c, c])
    near = min(runs, key=lambda r: 0 if r[0] <= cx - x0 <= r[1] else min(abs(r[0] - cx + x0), abs(r[1] - cx + x0)))
    left, right = x0 + near[0], x0 + near[1] + 1
    centre = (left + right) / 2
    report(abs(centre - cx) <= 2 and width - 6 <= right - left <= width + 2, what,
           'ink %d..%d centre %.1f, want centre %.1f width %d' % (left, right, centre, cx, width))
# A bar from (x1, y1) to (x2, y2) filled from the left to the percent in
# the colour between its ends, on a white back; 2 px inside the edges.
def bar(what, x1, y1, x2, y2, percent, low, high):
    f = percent / 100.0
    end = x1 + (x2 - x1) * f
    low, high = np.array(low, dtype=np.float64), np.array(high, dtype=np.float64)
    if end - x1 >= 6:
        colour_at(what + '-fill', x1 + 2, int(end) - 2, y1 + 2, y2 - 2, low + (high - low) * f)
    if int(end) + 3 < x2 - 2:
        colour_at(what + '-back', int(end) + 3, x2 - 2, y1 + 2, y2 - 2, [255, 255, 255])
# A background drawn at (0, 0) with an alpha over black.
def background(what, index, alpha):
    entry, page = page_image(game['backgrounds'][index]['entry'])
    art = page[entry['y']:entry['y'] + entry['height'], entry['x']:entry['x'] + entry['width'], :3]
    worst = np.abs(shown[:entry['height'], :entry['width']] - art * alpha).max()
    report(worst <= 2, what, 'worst %.0f' % worst)
CHECKS = {'sprite': sprite_at, 'colour': colour_at, 'text': text_ink, 'bar': bar, 'background': background}
SIZE = 640 * 480 * 4
for n, picture in enumerate(json.loads(head)):
    window = Image.frombytes('RGBA', (640, 480), pictures[n * SIZE:(n + 1) * SIZE])
    window.save(picture['png'])
    shown = np.asarray(window, dtype=np.float64)[:, :, :3]
    for item in picture['checks']:
        print(picture['name'] + ': ', end='')
        CHECKS[item[0]](*item[1:])
)";

// One check of a picture, as the oracle's JSON list gives it.
struct SPictureCheck {
    std::string json;
};

std::string RgbText(uint32_t colour)
{
    return "[" + std::to_string(colour & 255) + ", " + std::to_string((colour >> 8) & 255) + ", " +
           std::to_string((colour >> 16) & 255) + "]";
}

SPictureCheck SpriteCheck(const std::string& what, int32_t sprite, int32_t frame, double x, double y)
{
    std::ostringstream out;
    out << "[\"sprite\", \"" << what << "\", " << sprite << ", " << frame << ", " << x << ", " << y << "]";
    return {out.str()};
}

SPictureCheck ColourCheck(const std::string& what, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint32_t colour)
{
    std::ostringstream out;
    out << "[\"colour\", \"" << what << "\", " << x0 << ", " << x1 << ", " << y0 << ", " << y1 << ", "
        << RgbText(colour) << "]";
    return {out.str()};
}

SPictureCheck TextCheck(const std::string& what, double cx, double cy, int32_t width, uint32_t colour)
{
    std::ostringstream out;
    out << "[\"text\", \"" << what << "\", " << cx << ", " << cy << ", " << width << ", " << RgbText(colour) << "]";
    return {out.str()};
}

SPictureCheck BarCheck(const std::string& what, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double percent,
                       uint32_t low, uint32_t high)
{
    std::ostringstream out;
    out << "[\"bar\", \"" << what << "\", " << x1 << ", " << y1 << ", " << x2 << ", " << y2 << ", " << percent << ", "
        << RgbText(low) << ", " << RgbText(high) << "]";
    return {out.str()};
}

SPictureCheck BackgroundCheck(const std::string& what, int32_t background, double alpha)
{
    return {"[\"background\", \"" + what + "\", " + std::to_string(background) + ", " + std::to_string(alpha) + "]"};
}

struct SPicture {
    std::string name;
    const std::vector<uint32_t>* pixels;
    std::vector<SPictureCheck> checks;
};

// Runs the checks on the pictures, kept as PNG files named from `prefix`;
// every "bad" line fails the test.
void ExpectPictures(const std::string& prefix, const std::vector<SPicture>& pictures)
{
    std::string head = "[", body;
    size_t checks = 0;
    for (const SPicture& picture : pictures) {
        ASSERT_EQ(picture.pixels->size(), size_t(640 * 480)) << picture.name;
        head += std::string(head.size() > 1 ? ", " : "") + "{\"name\": \"" + picture.name + "\", \"png\": \"" +
                prefix + picture.name + ".png\", \"checks\": [";
        for (size_t i = 0; i < picture.checks.size(); ++i) head += (i > 0 ? ", " : "") + picture.checks[i].json;
        head += "]}";
        body.append(reinterpret_cast<const char*>(picture.pixels->data()), picture.pixels->size() * 4);
        checks += picture.checks.size();
    }
    const std::string script =
        std::string("import sys\nsys.argv += ['" TEST_SOURCE_DIR "/GameData', '" TEST_GAME_DATA_FILE "']\n") +
        kPictureOracle;
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, head + "]\n" + body, &out)) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find(": ok "), std::string::npos) << line;
    }
    EXPECT_EQ(size_t(std::count(out.begin(), out.end(), '\n')), checks) << out;
}

// ============================================================ the run

// The rooms a run went through: the frame after which each was running.
using TRoomLog = std::vector<std::pair<int32_t, int32_t>>;

std::string RoomLogText(const TRoomLog& log)
{
    std::string text;
    for (const auto& [frame, room] : log)
        text += "room " + std::to_string(room) + " at " + std::to_string(frame) + "\n";
    return text;
}

// Drives one run from the frame callback. Played live it clicks, presses
// and steers, and keeps the pictures it reads back; replayed from a record
// it only watches. Either way it logs the rooms and, once the castle's boss
// is there, the frame it came.
class CWholeRun {
public:
    CWholeRun(CEngineHarness& harness, bool live) : m_harness(harness), m_live(live)
    {
        m_harness.OnFrame([this](int32_t frame) { OnFrame(frame); });
    }
    ~CWholeRun() { m_harness.OnFrame(nullptr); }
    CWholeRun(const CWholeRun&) = delete;
    CWholeRun& operator=(const CWholeRun&) = delete;

    // Until the menu follows the game over by some frames, or the limit.
    void Play()
    {
        while (m_harness.Frame() < kMostFrames && !(m_menuAgain >= 0 && m_harness.Frame() >= m_menuAgain + 5))
            if (m_harness.Step(1) == 0) break;
        Hold(0);
    }
    void Replay(int32_t frames)
    {
        while (m_harness.Frame() < frames)
            if (m_harness.Step(1) == 0) break;
    }

    const TRoomLog& Rooms() const { return m_rooms; }
    int32_t BossFrame() const { return m_bossFrame; }
    int32_t CastleFrame() const { return m_castleFrame; }
    int32_t CatchFrame() const { return m_catchFrame; }
    // The best story score after the catch, and the score in the frame
    // before it (the catch clears the score).
    double CatchScore() const { return m_catchScore; }
    double LastScore() const { return m_lastScore; }
    const std::vector<uint32_t>& Picture(const std::string& name) const { return m_pictures.at(name); }
    bool HasPicture(const std::string& name) const { return m_pictures.count(name) != 0; }
    const std::vector<double>& Fact(const std::string& name) const { return m_facts.at(name); }
    const std::string& Text(const std::string& name) const { return m_texts.at(name); }

private:
    void OnFrame(int32_t frame)
    {
        const int32_t room = m_harness.Room();
        if (m_rooms.empty() || m_rooms.back().second != room) m_rooms.emplace_back(frame - 1, room);
        if (room == kCastle && m_castleFrame < 0) m_castleFrame = frame - 1;
        WatchBoss(frame);
        if (!m_live) return;
        switch (room) {
        case kLanguageRoom: LanguageRoom(frame); break;
        case kIntroRoom: Intro(); break;
        case kMenuRoom: Menu(frame); break;
        case kCastle: Castle(frame); break;
        default: break;
        }
    }

    void WatchBoss(int32_t frame)
    {
        if (m_bossFrame >= 0 || m_harness.Room() != kCastle) return;
        const std::vector<CInstance*> bosses = m_harness.Instances(kCastleBoss);
        if (bosses.empty()) return;
        m_bossFrame = frame - 1;
        m_harness.Trace("boss " + EngineHarness_Name(bosses[0]) + " at " + std::to_string(int(bosses[0]->xstart)) +
                        ", " + std::to_string(int(bosses[0]->ystart)) + " after step " +
                        std::to_string(m_bossFrame - m_castleFrame));
    }


    // The pictures are those of the frame before: kept from the callback
    // of the frame after it.
    void Keep(const std::string& name) { m_pictures[name] = m_harness.ReadPixels(0, 0, 640, 480); }

    // The room's first frames drawn, then English.
    void LanguageRoom(int32_t frame)
    {
        if (m_clicker.Clicking(frame) || HasPicture("language") || frame < 3) return;
        Keep("language");
        m_clicker.Click(frame, 256, 280);
    }

    void Intro()
    {
        const double alarm = Game_Real(m_harness.BuiltinVariable("alarm", kGlobeId, 0));
        if (alarm == 20 && !HasPicture("intro")) Keep("intro");
    }

    void Menu(int32_t frame)
    {
        if (m_clicker.Clicking(frame)) return;
        if (m_catchFrame >= 0) {
            if (m_menuAgain < 0) m_menuAgain = frame - 1;
            return;
        }
        if (m_menuFrame < 0) m_menuFrame = frame;
        // A few frames in, the song and the held flags settled.
        if (frame == m_menuFrame + 3) {
            Keep("menu");
            m_clicker.Click(frame, 270, 280);
        }
    }

    void Castle(int32_t frame)
    {
        if (frame == m_castleFrame + 2) KeepLevel("castle");
        if (Game_Real(*Game_Global(V::rhino_hit)) > 0.5) {
            if (m_catchFrame < 0) {
                m_catchFrame = frame - 1;
                m_catchScore = Game_Real(*Game_Global(V::hi_score));
                KeepLevel("game over");
            }
            Hold(0);
            return;
        }
        if (m_bossFrame == frame - 1) {
            const std::vector<CInstance*> bosses = m_harness.Instances(kCastleBoss);
            m_facts["boss hp"] = {Game_Real(m_harness.GameSlot(int32_t(V::hp), bosses[0]->id))};
            KeepLevel("boss");
        }
        m_lastScore = Game_Real(m_harness.BuiltinVariable("score"));
        Hold(m_bot.Decide(m_bossFrame >= 0 ? EBotMode::kSeek : EBotMode::kDodge));
    }

    // A level frame's picture, where the harness has the player and the
    // rhino, and the texts the HUD shows.
    void KeepLevel(const std::string& name)
    {
        Keep(name);
        for (int32_t object : {kPlayer, kRhino}) {
            const CInstance* instance = m_harness.Instances(object)[0];
            m_facts[name + (object == kPlayer ? " player" : " rhino")] = {
                Game_Real(m_harness.BuiltinVariable("sprite_index", instance->id)),
                Game_Real(m_harness.BuiltinVariable("image_index", instance->id)), instance->x, instance->y};
        }
        CInstance* hud = m_harness.Instances(kHudObject)[0];
        const auto joined = [hud](V label, const ScriptValue& value) {
            std::string text = ScriptValue_GetText(Game_Self(hud, label));
            if (value.Kind() == KIND_UNDEFINED) return text;
            ScriptValue digits = Builtin_Call("string", {value});
            return text + ScriptValue_GetText(&digits);
        };
        m_texts[name + " score"] = joined(V::str_score, m_harness.BuiltinVariable("score"));
        m_texts[name + " miles"] = joined(V::str_miles, *Game_Global(V::miles));
        m_texts[name + " combo"] = joined(V::str_combo, *Game_Global(V::combo));
        m_texts[name + " rage"] = joined(V::str_rage, ScriptValue());
        m_texts[name + " boss"] = joined(V::str_boss, ScriptValue());
        m_texts[name + " game over"] = joined(V::str_game_over, ScriptValue());
        m_facts[name + " rage"] = {Game_Real(*Game_Global(V::rage))};
        // A shaken view moves the whole picture, the HUD with it.
        m_facts[name + " view"] = {Game_Real(m_harness.BuiltinVariable("view_xview", 0, 0)),
                                   Game_Real(m_harness.BuiltinVariable("view_yview", 0, 0))};
    }

    void Hold(int32_t key)
    {
        if (key == m_key || !m_live) return;
        if (m_key != 0) m_harness.KeyUp(m_key < 0 ? SDLK_UP : SDLK_DOWN);
        if (key != 0) m_harness.KeyDown(key < 0 ? SDLK_UP : SDLK_DOWN);
        m_key = key;
    }

    CEngineHarness& m_harness;
    const bool m_live;
    CWholeGameBot m_bot;
    CHarnessClicker m_clicker{m_harness};
    TRoomLog m_rooms;
    std::map<std::string, std::vector<uint32_t>> m_pictures;
    std::map<std::string, std::vector<double>> m_facts;
    std::map<std::string, std::string> m_texts;
    int32_t m_key = 0;
    int32_t m_menuFrame = -1;
    int32_t m_castleFrame = -1;
    int32_t m_bossFrame = -1;
    int32_t m_catchFrame = -1;
    int32_t m_menuAgain = -1;
    double m_catchScore = 0;
    double m_lastScore = 0;
};

SHarnessDataFile RecordedGame(const std::vector<std::string>& arguments)
{
    SHarnessDataFile file = GameFile();
    file.boot.arguments = arguments;
    file.boot.tracedBuiltins = {"ini_write_string"};
    return file;
}

// The traced writes of one save key: "call ini_write_string("Stats",
// "blocks_d", ...".
size_t Writes(const CEngineHarness& harness, const std::string& section, const std::string& key)
{
    return EngineHarness_Lines(harness.TraceLines(), "call ini_write_string(\"" + section + "\", \"" + key + "\", ")
        .size();
}

// The width of a text in a font, as the engine measures it.
int32_t TextWidth(const std::string& text, int32_t font)
{
    Builtin_Call("draw_set_font", Builtin_Reals({double(font)}));
    ScriptValue value;
    ScriptValue_CreateString(&value, text.c_str());
    return int32_t(Game_Real(Builtin_Call("string_width", {value})));
}

// A HUD text centred on its point in font 1, in the picture's view.
void HudText(const CWholeRun& run, const std::string& picture, const std::string& what, double x, double y,
             std::vector<SPictureCheck>* checks)
{
    const std::vector<double>& view = run.Fact(picture + " view");
    const std::string& shown = run.Text(picture + " " + what);
    checks->push_back(TextCheck(what, x - view[0], y - view[1], TextWidth(shown, 1), kWhite));
}

// The texts of a level picture.
void AddHudTexts(const CWholeRun& run, const std::string& picture, std::vector<SPictureCheck>* checks)
{
    const struct {
        const char* what;
        double x, y;
    } kTexts[] = {{"score", 100, 20}, {"miles", 300, 20}, {"combo", 500, 20}, {"rage", 40, 40}};
    for (const auto& text : kTexts) HudText(run, picture, text.what, text.x, text.y, checks);
}

// The castle's first picture: the player's and the rhino's sprites where
// the harness has them, the HUD's texts, the rage bar and the pause icon.
std::vector<SPictureCheck> CastleChecks(const CWholeRun& run)
{
    std::vector<SPictureCheck> checks;
    EXPECT_EQ(run.Fact("castle view"), (std::vector<double>{0, 0})) << "no hit yet, so no shake";
    for (const char* who : {"player", "rhino"}) {
        const std::vector<double>& at = run.Fact(std::string("castle ") + who);
        checks.push_back(SpriteCheck(who, int32_t(at[0]), int32_t(at[1]), at[2], at[3]));
    }
    AddHudTexts(run, "castle", &checks);
    checks.push_back(BarCheck("rage-bar", 80, 35, 610, 45, 2 * run.Fact("castle rage")[0], kGray, kRed));
    // Sprite 0 at (608, 0): two white bars 4 wide from x 10 and 18.
    checks.push_back(ColourCheck("pause-bar-1", 619, 621, 9, 23, kWhite));
    checks.push_back(ColourCheck("pause-bar-2", 627, 629, 9, 23, kWhite));
    return checks;
}

// The boss's first picture: its label and its bar at its hp of 180.
std::vector<SPictureCheck> BossChecks(const CWholeRun& run)
{
    std::vector<SPictureCheck> checks;
    AddHudTexts(run, "boss", &checks);
    HudText(run, "boss", "boss", 90, 450, &checks);
    checks.push_back(BarCheck("boss-bar", 130, 445, 560, 455, run.Fact("boss hp")[0] * 100 / 180, kRed, kOrange));
    return checks;
}

// Sprite 40's face, left of its label, in frame 0 (idle).
void AddButton(double x, double y, std::vector<SPictureCheck>* checks)
{
    const int32_t left = int32_t(x) - 33, top = int32_t(y) - 13;
    checks->push_back(
        ColourCheck("button-" + std::to_string(int(x)) + "-" + std::to_string(int(y)), left, left + 4, top, top + 4,
                    kButtonFace));
}

// The language room: its title in font 2 and its two buttons with their
// labels in font 0.
std::vector<SPictureCheck> LanguageChecks()
{
    std::vector<SPictureCheck> checks = {TextCheck("title", 320, 180, TextWidth("Language/Idioma", 2), kWhite),
                                         TextCheck("english", 256, 280, TextWidth("English", 0), kWhite),
                                         TextCheck("spanish", 384, 280, TextWidth("Espa\xC3\xB1ol", 0), kWhite)};
    for (double x : {256, 384}) AddButton(x, 280, &checks);
    return checks;
}

// The menu in English with nothing held: the title, the six buttons, the
// two panels' fill and outline and the labels of the two mode buttons.
std::vector<SPictureCheck> MenuChecks()
{
    std::vector<SPictureCheck> checks = {TextCheck("title", 320, 240, TextWidth("Fennigrow", 2), kWhite),
                                         TextCheck("story", 270, 280, TextWidth("Story", 0), kWhite),
                                         TextCheck("survival", 370, 280, TextWidth("Survival", 0), kWhite),
                                         ColourCheck("weapon-panel", 170, 200, 440, 460, kPanelFill),
                                         ColourCheck("help-panel", 440, 600, 460, 466, kPanelFill),
                                         ColourCheck("weapon-outline", 30, 190, 270, 271, kPanelOutline),
                                         ColourCheck("help-outline", 450, 610, 270, 271, kPanelOutline),
                                         ColourCheck("frame", 8, 10, 300, 400, kFrameColour)};
    for (double y : {280, 365, 405})
        for (double x : {270, 370}) AddButton(x, y, &checks);
    return checks;
}

std::string Saved(const std::string& saved, const std::string& entry)
{
    const size_t at = saved.find("\n" + entry + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + entry.size() + 2;
    return saved.substr(from, saved.find('\n', from) - from);
}

// What one live run leaves: the rooms, the frames, the save.
struct SLiveRun {
    TRoomLog rooms;
    int32_t frames = 0;
    int32_t bossFrame = -1;
    std::string save;
    double score = 0;
};

} // namespace

// From no save: English in the language room, the intro, Story in the
// menu; the bot dodges until the castle's boss comes at step 1750, then
// runs into its fire until the rhino catches the player; 120 steps later
// the menu. The save is read by Python; the record of the run, played
// back in a fresh harness, gives the same rooms at the same frames and
// the same save; a new process on that save starts in the intro and shows
// the run's score among the statistics.
TEST(WholeGame, AStoryRunFromNoSaveToTheMenuThenItsPlaybackAndANewStart)
{
    CTempDir dir;
    const std::string record = dir.File("run.rec");
    SLiveRun live;
    {
        CEngineHarness harness(RecordedGame({"-record", record}));
        ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
        ASSERT_EQ(harness.Room(), kLanguageRoom);
        CWholeRun run(harness, true);
        run.Play();
        live = {run.Rooms(), harness.Frame(), run.BossFrame(), ReadWholeFile(harness.SavePath(kSaveName)),
                run.CatchScore()};
        SCOPED_TRACE(RoomLogText(live.rooms));
        std::vector<int32_t> visited;
        for (const auto& entry : live.rooms) visited.push_back(entry.second);
        ASSERT_EQ(visited, (std::vector<int32_t>{kLanguageRoom, kIntroRoom, kMenuRoom, kCastle, kMenuRoom}));
        ASSERT_GE(run.CatchFrame(), 0) << "no catch";
        const std::vector<std::string> boss = EngineHarness_Lines(harness.TraceLines(), "boss ");
        ASSERT_EQ(boss.size(), 1u);
        EXPECT_EQ(boss[0].rfind("boss obj_boss ", 0), 0u) << boss[0];
        EXPECT_EQ(boss[0].substr(boss[0].find(" at ")), " at 300, 300 after step " + std::to_string(kBossSteps));
        EXPECT_GT(run.CatchFrame(), run.BossFrame());
        EXPECT_EQ(live.rooms.back().first - run.CatchFrame(), kCatchSteps);
        EXPECT_FALSE(Error_Occurred) << harness.ErrorOutput();

        const char* keep = getenv("ENGINE_KEEP_READBACK");
        const std::string prefix = keep != nullptr ? std::string(keep) + "/whole_" : harness.Folder();
        std::vector<SPictureCheck> over;
        HudText(run, "game over", "game over", 320, 240, &over);
        EXPECT_GE(run.Fact("boss hp")[0], 178.0) << "the bar is full but for the first hits";
        ExpectPictures(prefix, {{"language", &run.Picture("language"), LanguageChecks()},
                                {"intro", &run.Picture("intro"), {BackgroundCheck("half-alpha", 0, 0.5)}},
                                {"menu", &run.Picture("menu"), MenuChecks()},
                                {"castle", &run.Picture("castle"), CastleChecks(run)},
                                {"boss", &run.Picture("boss"), BossChecks(run)},
                                {"game_over", &run.Picture("game over"), over}});

        // The save as Python reads it.
        ASSERT_GT(run.LastScore(), 0.0);
        EXPECT_GE(live.score, run.LastScore()) << "the catch frame's hits count too";
        const std::string saved = "\n" + ReadSave(live.save);
        EXPECT_EQ(Saved(saved, "Options/Lang"), "\"0\"") << saved;
        EXPECT_EQ(Saved(saved, "Other/FGRW"), "\"1\"") << saved;
        EXPECT_EQ(Saved(saved, "Scores/Story"), "\"" + std::to_string(int64_t(live.score)) + "\"") << saved;
        size_t kills = 0;
        for (const char* key : {"ships_d", "moving_t", "large_t", "blocks_d"}) {
            const size_t writes = Writes(harness, "Stats", key);
            kills += writes;
            EXPECT_EQ(Saved(saved, std::string("Stats/") + key), writes > 0 ? "\"" + std::to_string(writes) + "\"" : "")
                << key << saved;
        }
        EXPECT_GT(kills, 0u) << "the player's fire destroyed nothing";
    }

    // The record played back in a fresh harness, from no save.
    {
        CEngineHarness replay(RecordedGame({"-playback", record}));
        ASSERT_TRUE(replay.Booted()) << replay.ErrorOutput();
        CWholeRun again(replay, false);
        again.Replay(live.frames);
        EXPECT_EQ(RoomLogText(again.Rooms()), RoomLogText(live.rooms));
        EXPECT_EQ(again.BossFrame(), live.bossFrame);
        EXPECT_EQ(ReadWholeFile(replay.SavePath(kSaveName)), live.save);
    }

    // A new process on that save.
    const std::string savePath = dir.File("saved");
    std::ofstream(savePath, std::ios::binary) << live.save;
    const SChildRun child =
        RunChild("WholeGame.DISABLED_ChildStartsFromTheSave", kChildVariable,
                 {std::string(kChildSaveVariable) + "=" + savePath,
                  std::string(kChildScoreVariable) + "=" + std::to_string(int64_t(live.score))});
    EXPECT_EQ(child.status, 0) << child.errors;
}

// The child's half: the game starts in the intro, not the language room;
// a click skips it, a click in the menu's upper band opens the trophies,
// whose statistics show the saved best score.
TEST(WholeGame, DISABLED_ChildStartsFromTheSave)
{
    ASSERT_NE(getenv(kChildVariable), nullptr) << "started only by AStoryRunFromNoSaveToTheMenuThenItsPlayback...";
    const char* savePath = getenv(kChildSaveVariable);
    const char* score = getenv(kChildScoreVariable);
    ASSERT_TRUE(savePath != nullptr && score != nullptr);
    SHarnessDataFile file = GameFile();
    file.boot = WithSave(ReadWholeFile(savePath));
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    ASSERT_EQ(harness.Room(), kIntroRoom);
    const auto click = [&harness](int32_t x, int32_t y) {
        harness.MouseMove(x, y);
        harness.MouseDown(EHarnessButton::kLeft);
        harness.Step(1);
        harness.MouseUp(EHarnessButton::kLeft);
        harness.Step(2);
    };
    click(320, 240);
    ASSERT_EQ(harness.Room(), kMenuRoom);
    click(320, 100);
    ASSERT_EQ(harness.Room(), kTrophyRoom);
    const std::string line = std::string("Story Highscore: ") + score;
    const int32_t width = TextWidth(line, 0);
    const std::vector<uint32_t> pixels = harness.ReadPixels(0, 0, 640, 480);
    ExpectPictures(harness.Folder(),
                   {{"trophies", &pixels, {TextCheck("story-best", 30 + width / 2.0, 357, width, kWhite)}}});
}

// The runner program itself, with no display, on a record Python wrote:
// English in the language room, then Escape in the menu ends the game.
TEST(WholeGame, TheRunnerPlaysARecordToTheMenuAndQuits)
{
    CTempDir dir;
    const std::string record = dir.File("input.rec");
    std::string error;
    ASSERT_TRUE(EngineHarness_WritePlayback(
        record, "frames 240\n5 mouse 256 280\n5 button 1 down\n6 button 1 up\n180 key 27 down\n181 key 27 up\n",
        &error))
        << error;
    // The offscreen driver's libraries leave blocks at exit that the
    // leak checker of a sanitizer build would turn into status 1.
    const std::string sanitizer = std::string(getenv("ASAN_OPTIONS") != nullptr ? getenv("ASAN_OPTIONS") : "") +
                                  ":detect_leaks=0";
    CEnvironmentScope noLeakCheck("ASAN_OPTIONS", sanitizer.c_str());
    const SProgramRun program = RunRunnerProgram(
        dir, {"-game", TEST_GAME_DATA_FILE, "-playback", record}, {"DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(program.status, 0) << program.output;
    glob_t found = {};
    ASSERT_EQ(glob(dir.File("data-home/*/" + std::string(kSaveName)).c_str(), 0, nullptr, &found), 0)
        << program.output;
    const std::string saved = "\n" + ReadSave(ReadWholeFile(found.gl_pathv[0]));
    globfree(&found);
    EXPECT_EQ(Saved(saved, "Options/Lang"), "\"0\"") << saved;
}
