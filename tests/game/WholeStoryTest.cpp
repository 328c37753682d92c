// The story played whole in the engine harness, from the menu through the
// five levels to the ending: a bot steers the player with the arrow keys,
// dodging what comes and, once a level's boss is there, keeping to the
// boss's height so that the player's own fire meets it; it fires the rage
// bomb with Enter once the meter is full. To keep the run bounded each
// boss comes 600 steps into its level, and a boss still alive 200 steps
// into its fight is shot at through the game's own damage path (blasts
// made at the boss, which its parent's collision event pays for as any
// other), since the last bosses' fire asks for reflexes no script has. The rooms, the level ends,
// the ending's trophy and the save are checked, the save is read again in
// a new process, and the pictures of each step are kept as PNG files (in
// ENGINE_KEEP_READBACK when set). A second run plays the first level
// without the test's help: the boss at the spawner's own step, beaten by
// the bot's fire alone.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Function/Function_Instance.h"
#include "GameTestSupport.h"
#include "WholeGameBot.h"
#include "game/GameFrame.h"
#include "support/PaintedGame.h"
#include "support/Scopes.h"

using namespace game_test;

namespace {

using V = EGameVar;

constexpr int32_t kIntroRoom = 0;
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kTrophyRoom = 3;
constexpr int32_t kFirstLevel = 6;
constexpr int32_t kLastLevel = 10;
constexpr int32_t kPlayer = 1;
constexpr int32_t kBlast = 2;
constexpr int32_t kRageBomb = 5;
// The boss of each level room, as the spawner brings it.
const std::map<int32_t, int32_t> kLevelBoss = {{6, 12}, {7, 13}, {8, 10}, {9, 11}, {10, 9}};
constexpr int32_t kSpawner = 28;
// Steps into a level when its boss comes: the spawner's own 1750 steps
// would make five levels too long a test.
constexpr int32_t kBossAfter = 600;
// A fight longer than this gets the test's blasts, one a step.
constexpr int32_t kFightSteps = 200;
constexpr int32_t kMostFrames = 12000;

constexpr const char* kChildVariable = "WHOLE_STORY_CHILD";
constexpr const char* kChildSaveVariable = "WHOLE_STORY_CHILD_SAVE";

// What the run saw of each level.
struct SLevel {
    int32_t entered = -1;
    int32_t bossCame = -1;
    int32_t bossBeaten = -1;
    int32_t left = -1;
    int32_t helped = 0;  // the test's blasts
    int32_t playerShots = 0;
};

class CStoryRun {
public:
    // `helped`: the boss comes early and a long fight gets the test's
    // blasts; without it the run is the spawner's and the bot's alone, and
    // it ends when the first level is left.
    CStoryRun(CEngineHarness& harness, const std::string& pictures, bool helped = true)
        : m_harness(harness), m_prefix(pictures + (helped ? "story_" : "unaided_")), m_helped(helped)
    {
        m_harness.OnFrame([this](int32_t frame) { OnFrame(frame); });
    }
    ~CStoryRun() { m_harness.OnFrame(nullptr); }
    CStoryRun(const CStoryRun&) = delete;
    CStoryRun& operator=(const CStoryRun&) = delete;

    void Play()
    {
        while (m_harness.Frame() < kMostFrames && !(m_ending >= 0 && m_harness.Frame() >= m_ending + 10) &&
               !m_caught && (m_helped || m_levels.count(kFirstLevel + 1) == 0))
            if (m_harness.Step(1) == 0) break;
        Hold(0);
    }

    std::vector<int32_t> Rooms() const { return m_rooms; }
    const std::map<int32_t, SLevel>& Levels() const { return m_levels; }
    bool Caught() const { return m_caught; }
    int32_t RageBombs() const { return m_rageBombs; }
    const std::vector<std::string>& Pictures() const { return m_kept; }
    std::string Log() const { return m_log; }

private:
    void OnFrame(int32_t frame)
    {
        const int32_t room = m_harness.Room();
        if (m_rooms.empty() || m_rooms.back() != room) {
            m_rooms.push_back(room);
            m_roomFrame = frame;
            m_log += "room " + std::to_string(room) + " at " + std::to_string(frame) + "\n";
        }
        if (m_clicker.Clicking(frame)) return;
        if (room == kIntroRoom && frame == m_roomFrame + 5) m_clicker.Click(frame, 320, 240);
        if (room == kMenuRoom) Menu(frame);
        if (room >= kFirstLevel && room <= kLastLevel) Level(frame, room);
    }

    void Menu(int32_t frame)
    {
        if (m_levels.count(kLastLevel) != 0) {
            // Back from the last level: the ending.
            if (m_ending < 0) m_ending = frame;
            if (frame == m_ending + 5) Keep("ending");
            return;
        }
        if (frame == m_roomFrame + 3) {
            Keep("menu");
            m_clicker.Click(frame, 270, 280);
        }
    }

    void Level(int32_t frame, int32_t room)
    {
        SLevel& level = m_levels[room];
        const std::string name = "level" + std::to_string(room - kFirstLevel + 1);
        if (level.entered < 0) level.entered = frame;
        if (frame == level.entered + 1 && m_helped)
            for (CInstance* spawner : m_harness.Instances(kSpawner))
                Game_SetBuiltin(spawner, EGameBuiltinVar::alarm, kBossAfter, 2);
        if (frame == level.entered + 30) Keep(name);
        if (Game_Real(*Game_Global(V::rhino_hit)) > 0.5) {
            m_caught = true;
            Keep(name + "_caught");
            m_log += "caught in room " + std::to_string(room) + " at " + std::to_string(frame) + "\n";
            return;
        }
        const std::vector<CInstance*> bosses = m_harness.Instances(kLevelBoss.at(room));
        if (m_harness.Instances(kPlayer).empty()) return;
        if (!bosses.empty() && level.bossCame < 0) {
            level.bossCame = frame;
            m_log += "boss " + EngineHarness_Name(bosses[0]) + " in room " + std::to_string(room) + " at " +
                     std::to_string(frame) + "\n";
        }
        if (!bosses.empty() && frame == level.bossCame + 60) Keep(name + "_boss");
        if (bosses.empty() && level.bossCame >= 0 && level.bossBeaten < 0) {
            level.bossBeaten = frame;
            m_log += "boss beaten in room " + std::to_string(room) + " at " + std::to_string(frame) + "\n";
        }
        if (level.bossBeaten >= 0 && frame == level.bossBeaten + 20) Keep(name + "_end");

        // The rage bomb, once its meter is full: Enter down, then up.
        if (m_enterDown) {
            m_harness.KeyUp(SDLK_RETURN);
            m_enterDown = false;
        } else if (Game_Real(*Game_Global(V::rage)) > 49.9) {
            m_harness.KeyDown(SDLK_RETURN);
            m_enterDown = true;
        }
        if (m_harness.Instances(kRageBomb).size() > m_bombsSeen) {
            ++m_rageBombs;
            m_log += "rage bomb in room " + std::to_string(room) + " at " + std::to_string(frame) + "\n";
            if (m_rageBombs == 1) m_bombPicture = frame + 6;
        }
        m_bombsSeen = m_harness.Instances(kRageBomb).size();
        if (frame == m_bombPicture) Keep("rage_bomb");

        if (!bosses.empty()) {
            CInstance* boss = bosses[0];
            // The test's blasts at the boss, hitting it through its
            // parent's collision event.
            if (m_helped && frame - level.bossCame > kFightSteps) {
                Fast_InstanceCreate(kBlast, float(boss->x), float(boss->y));
                ++level.helped;
            }
            Hold(m_bot.Decide(EBotMode::kFight, boss->y));
        } else {
            Hold(m_bot.Decide(EBotMode::kDodge));
        }
    }


    void Hold(int32_t key)
    {
        if (key == m_key) return;
        if (m_key != 0) m_harness.KeyUp(m_key < 0 ? SDLK_UP : SDLK_DOWN);
        if (key != 0) m_harness.KeyDown(key < 0 ? SDLK_UP : SDLK_DOWN);
        m_key = key;
    }

    // The picture of the frame before, as a PNG file.
    void Keep(const std::string& name)
    {
        SPaintedImage image;
        image.width = 640;
        image.height = 480;
        image.pixels = m_harness.ReadPixels(0, 0, 640, 480);
        if (image.pixels.size() != size_t(640 * 480)) return;
        const std::vector<uint8_t> png = PaintedImage_Png(image);
        const std::string path = m_prefix + name + ".png";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        m_kept.push_back(path);
    }

    CEngineHarness& m_harness;
    const std::string m_prefix;
    const bool m_helped;
    CWholeGameBot m_bot;
    CHarnessClicker m_clicker{m_harness};
    std::vector<int32_t> m_rooms;
    std::map<int32_t, SLevel> m_levels;
    std::vector<std::string> m_kept;
    std::string m_log;
    int32_t m_roomFrame = 0;
    int32_t m_key = 0;
    int32_t m_ending = -1;
    int32_t m_rageBombs = 0;
    int32_t m_bombPicture = -1;
    size_t m_bombsSeen = 0;
    bool m_enterDown = false;
    bool m_caught = false;
};

// From the menu through the five story levels to the ending: each boss
// beaten, each level walked off into the next room, the rage bomb fired
// once its meter filled, trophy 10 and the levels complete in the save,
// which a new process reads back.
TEST(WholeStory, FiveLevelsFromTheMenuToTheEnding)
{
    SHarnessDataFile file = GameFile();
    file.boot = WithSave(SaveLine("[Options]\nLang=\"0\"\n"));
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    const char* keep = getenv("ENGINE_KEEP_READBACK");
    CStoryRun run(harness, keep != nullptr ? std::string(keep) + "/" : harness.Folder());
    run.Play();
    SCOPED_TRACE(run.Log());
    ASSERT_FALSE(run.Caught());
    EXPECT_EQ(run.Rooms(), (std::vector<int32_t>{kIntroRoom, kMenuRoom, 6, 7, 8, 9, 10, kMenuRoom}));
    for (int32_t room = kFirstLevel; room <= kLastLevel; ++room) {
        ASSERT_EQ(run.Levels().count(room), 1u) << room;
        const SLevel& level = run.Levels().at(room);
        EXPECT_GE(level.bossCame, 0) << room;
        EXPECT_GT(level.bossBeaten, level.bossCame) << room;
        printf("level %d: boss beaten %d steps into its fight, %d of them with the test's blasts\n",
               room - kFirstLevel + 1, level.bossBeaten - level.bossCame, level.helped);
    }
    EXPECT_GE(run.RageBombs(), 1);
    EXPECT_FALSE(Error_Occurred) << harness.ErrorOutput();
    EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::award), 10)), 1.0);
    const std::string bytes = ReadWholeFile(harness.SavePath(kSaveName));
    const std::string saved = ReadSave(bytes);
    EXPECT_NE(saved.find("Trophy/10=\"1\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Levels/Complete=\"5\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Scores/Story="), std::string::npos) << saved;
    if (keep != nullptr)
        for (const std::string& picture : run.Pictures()) printf("picture %s\n", picture.c_str());

    CTempDir dir;
    const std::string savePath = dir.File("saved");
    std::ofstream(savePath, std::ios::binary) << bytes;
    const SChildRun child =
        RunChild("WholeStory.DISABLED_ChildReadsTheEndingFromTheSave", kChildVariable,
                 {std::string(kChildSaveVariable) + "=" + savePath});
    EXPECT_EQ(child.status, 0) << child.errors;
}

// The first level as a player meets it: the boss at the spawner's own
// step, fought by the bot with its own fire and the rage bomb only, then
// the level's end and the walk into the second level.
TEST(WholeStory, TheBotAloneBeatsTheFirstBossAndLeavesTheLevel)
{
    SHarnessDataFile file = GameFile();
    file.boot = WithSave(SaveLine("[Options]\nLang=\"0\"\n"));
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    const char* keep = getenv("ENGINE_KEEP_READBACK");
    CStoryRun run(harness, keep != nullptr ? std::string(keep) + "/" : harness.Folder(), false);
    run.Play();
    SCOPED_TRACE(run.Log());
    ASSERT_FALSE(run.Caught());
    EXPECT_EQ(run.Rooms(), (std::vector<int32_t>{kIntroRoom, kMenuRoom, kFirstLevel, kFirstLevel + 1}));
    ASSERT_EQ(run.Levels().count(kFirstLevel), 1u);
    const SLevel& level = run.Levels().at(kFirstLevel);
    EXPECT_GE(level.bossCame - level.entered, 1750);
    EXPECT_GT(level.bossBeaten, level.bossCame);
    EXPECT_EQ(level.helped, 0);
    EXPECT_FALSE(Error_Occurred) << harness.ErrorOutput();
    printf("level 1 alone: boss beaten %d steps into its fight, %d rage bombs\n", level.bossBeaten - level.bossCame,
           run.RageBombs());
    if (keep != nullptr)
        for (const std::string& picture : run.Pictures()) printf("picture %s\n", picture.c_str());
}

// The child's half: the save of a finished story gives the ending's trophy
// and five levels complete, and the level select offers every level.
TEST(WholeStory, DISABLED_ChildReadsTheEndingFromTheSave)
{
    ASSERT_NE(getenv(kChildVariable), nullptr) << "started only by FiveLevelsFromTheMenuToTheEnding";
    const char* savePath = getenv(kChildSaveVariable);
    ASSERT_NE(savePath, nullptr);
    SHarnessDataFile file = GameFile();
    file.boot = WithSave(ReadWholeFile(savePath));
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    EXPECT_EQ(Game_Real(*Game_Element(Game_Global(V::award), 10)), 1.0);
    EXPECT_EQ(Game_Real(*Game_Global(V::level_complete)), 5.0);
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
}

} // namespace
