// The controller's per-step work and the flow scripts in the built game:
// the trophies of run totals, the rage bomb, the way back to the menu with
// the best score, pause and unpause, and the language. Scripts run with a
// caller of the test's choosing between frames; what the save file gets is
// counted on traced file_text_open_write calls and read by Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Function/Function_Instance.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"

using namespace game_test;

namespace {

using V = EGameVar;
using F = EGameFunction;

constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\n";
constexpr int32_t kCastleRoom = 6;
constexpr int32_t kCastleHudId = 100025;

class GameFlowTest : public testing::Test {
protected:
    void Boot()
    {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine(kEnglishSave));
        file.boot.tracedBuiltins = {"file_text_open_write"};
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(m_globe, nullptr);
    }

    // The castle level with its placed HUD as the pausing caller.
    void EnterCastle()
    {
        Game_Call(m_globe, m_globe, F::room_goto, kCastleRoom);
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), kCastleRoom);
        m_globe = InstanceIdMap.Find(kGlobeId);
        m_caller = InstanceIdMap.Find(kCastleHudId);
        ASSERT_NE(m_caller, nullptr);
        Game_Assign(Game_Self(m_caller, V::pause), 0.0);
        Game_Assign(Game_Self(m_caller, V::use_rage), 0.0);
    }

    size_t Saves() const
    {
        return EngineHarness_Lines(m_harness->TraceLines(), "call file_text_open_write(\"Fennigrow_Save\")").size();
    }
    std::string Saved() const { return ReadSave(ReadWholeFile(m_harness->SavePath(kSaveName))); }
    bool SavedHas(const std::string& entry) const { return Saved().find(entry + "\n") != std::string::npos; }

    static void SetGlobal(V slot, double value) { Game_Assign(Game_Global(slot), value); }
    static double Global(V slot) { return Game_Real(*Game_Global(slot)); }
    static double Award(int32_t i) { return Game_Real(*Game_Element(Game_Global(V::award), i)); }

    // The active instances as "<object> <x> <y>", sorted.
    std::vector<std::string> Active() const
    {
        std::vector<std::string> found;
        for (CInstance* instance : m_harness->Instances(-3))
            found.push_back(std::to_string(instance->object_index) + " " + std::to_string(int32_t(instance->x)) + " " +
                            std::to_string(int32_t(instance->y)));
        std::sort(found.begin(), found.end());
        return found;
    }

    std::unique_ptr<CEngineHarness> m_harness;
    CInstance* m_globe = nullptr;
    CInstance* m_caller = nullptr;
};

} // namespace

TEST_F(GameFlowTest, ASecondControllerRemovesItself)
{
    Boot();
    const int32_t second = Fast_InstanceCreate(kGlobeObject, 0, 0);
    EXPECT_GT(second, kGlobeId);
    m_harness->Step(1);
    ASSERT_EQ(m_harness->Instances(kGlobeObject).size(), 1u);
    EXPECT_EQ(m_harness->Instances(kGlobeObject)[0]->id, kGlobeId);
}

// A combo above 174 and 199 miles or more earn their trophies once each;
// the save file is written once per trophy.
TEST_F(GameFlowTest, RunTotalsEarnTheirTrophiesOnce)
{
    Boot();
    const size_t atStart = Saves();
    SetGlobal(V::combo, 174);
    SetGlobal(V::miles, 198.9);
    m_harness->Step(2);
    EXPECT_EQ(Saves(), atStart);
    EXPECT_EQ(Award(5), 0.0);

    SetGlobal(V::combo, 175);
    m_harness->Step(3);
    EXPECT_EQ(Saves(), atStart + 1);
    EXPECT_EQ(Award(5), 1.0);
    EXPECT_TRUE(SavedHas("Trophy/5=\"1\"")) << Saved();
    EXPECT_FALSE(SavedHas("Trophy/3=\"1\"")) << Saved();

    SetGlobal(V::miles, 199);
    m_harness->Step(3);
    EXPECT_EQ(Saves(), atStart + 2);
    EXPECT_EQ(Award(3), 1.0);
    EXPECT_TRUE(SavedHas("Trophy/3=\"1\"")) << Saved();
}

// Above 49.9 rage a bomb falls from (320, 0); the first one ever earns
// trophy 7, saved once for both bombs.
TEST_F(GameFlowTest, TheRageBombFiresAbove49Point9)
{
    Boot();
    EnterCastle();
    const size_t atStart = Saves();
    SetGlobal(V::rhino_hit, 0);
    SetGlobal(V::rage, 49.9);
    Game_Script(lcl_Script_scr_rage_bomb, m_caller, m_caller);
    EXPECT_EQ(Fast_InstanceNumber(m_caller, m_caller, kRageBombObject), 0);
    EXPECT_DOUBLE_EQ(Global(V::rage), 49.9);

    SetGlobal(V::rage, 49.95);
    SetGlobal(V::dont_move, 1);
    Game_Script(lcl_Script_scr_rage_bomb, m_caller, m_caller);
    const std::vector<CInstance*> bombs = m_harness->Instances(kRageBombObject);
    ASSERT_EQ(bombs.size(), 1u);
    EXPECT_EQ(bombs[0]->x, 320.0f);
    EXPECT_EQ(bombs[0]->y, 0.0f);
    EXPECT_EQ(Global(V::rage), 0.0);
    EXPECT_EQ(Global(V::dont_move), 0.0);
    EXPECT_EQ(Game_Real(*Game_Self(m_caller, V::use_rage)), -1.0);
    EXPECT_EQ(Award(7), 1.0);
    EXPECT_EQ(Saves(), atStart + 1);

    SetGlobal(V::rage, 50);
    Game_Script(lcl_Script_scr_rage_bomb, m_caller, m_caller);
    EXPECT_EQ(Fast_InstanceNumber(m_caller, m_caller, kRageBombObject), 1) << "use_rage is -1 now";
    Game_Assign(Game_Self(m_caller, V::use_rage), 0.0);
    Game_Script(lcl_Script_scr_rage_bomb, m_caller, m_caller);
    EXPECT_EQ(Fast_InstanceNumber(m_caller, m_caller, kRageBombObject), 2);
    EXPECT_EQ(Saves(), atStart + 1) << "trophy 7 is saved once";
    EXPECT_TRUE(SavedHas("Trophy/7=\"1\"")) << Saved();

    SetGlobal(V::rage, 60);
    SetGlobal(V::rhino_hit, 1);
    Game_Assign(Game_Self(m_caller, V::use_rage), 0.0);
    Game_Script(lcl_Script_scr_rage_bomb, m_caller, m_caller);
    EXPECT_EQ(Fast_InstanceNumber(m_caller, m_caller, kRageBombObject), 2) << "not while the rhino has the player";
}

// Back to the menu only from a pause: a better survival score is saved
// (an equal one is not), trophy 11 needs magic_t to truncate above 0, the
// run totals clear and the menu follows.
TEST_F(GameFlowTest, BackToTheMenuSavesABetterScore)
{
    Boot();
    EnterCastle();
    const size_t atStart = Saves();
    SetGlobal(V::story_mode, 0);
    SetGlobal(V::hi_score_2, 400);
    SetGlobal(V::magic_t, 0.9);
    SetGlobal(V::miles, 80);
    Game_SetBuiltin(m_caller, EGameBuiltinVar::score, 500.0);
    Game_Script(lcl_Script_scr_go_back_to_menu, m_caller, m_caller);
    EXPECT_EQ(Global(V::miles), 80.0) << "not paused: nothing happens";
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kCastleRoom);

    Game_Assign(Game_Self(m_caller, V::pause), 1.0);
    Game_SetBuiltin(m_caller, EGameBuiltinVar::score, 400.0);
    Game_Script(lcl_Script_scr_go_back_to_menu, m_caller, m_caller);
    EXPECT_EQ(Saves(), atStart) << "an equal score is not saved";
    EXPECT_EQ(Global(V::miles), 0.0);
    EXPECT_EQ(Game_Real(Game_Builtin(m_caller, EGameBuiltinVar::score)), 0.0);

    Game_SetBuiltin(m_caller, EGameBuiltinVar::score, 500.0);
    SetGlobal(V::miles, 80);
    Game_Script(lcl_Script_scr_go_back_to_menu, m_caller, m_caller);
    EXPECT_EQ(Saves(), atStart + 1);
    EXPECT_EQ(Global(V::hi_score_2), 500.0);
    EXPECT_EQ(Award(11), 0.0) << "magic_t 0.9 truncates to 0";
    EXPECT_TRUE(SavedHas("Scores/Survival=\"500\"")) << Saved();
    EXPECT_FALSE(SavedHas("Trophy/11=\"1\"")) << Saved();
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), 2);
}

// The pause keeps only the caller, the controller, the two pause keys and
// the gamepad cursor running (the HUD's own keys 3 and 4 stop with the
// rest); the unpause brings everything back.
TEST_F(GameFlowTest, PauseStopsAllButTheCallerAndUnpauseUndoesIt)
{
    Boot();
    EnterCastle();
    const std::vector<std::string> running = Active();
    ASSERT_EQ(running.size(), 8u);
    SetGlobal(V::rhino_hit, 0);
    Game_Script(lcl_Script_scr_pause, m_caller, m_caller);
    m_harness->Step(1);
    EXPECT_EQ(Active(), (std::vector<std::string>{"27 0 0", "29 0 0", "32 278 -32", "35 256 280", "35 384 280"}));
    std::set<double> numbers;
    for (CInstance* key : m_harness->Instances(kKeyObject)) numbers.insert(Game_Real(*Game_Self(key, V::number)));
    EXPECT_EQ(numbers, (std::set<double>{1, 2}));
    EXPECT_EQ(Game_Real(*Game_Self(m_caller, V::pause)), 1.0);

    Game_Script(lcl_Script_scr_pause, m_caller, m_caller);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Instances(kKeyObject).size(), 2u) << "already paused";

    Game_Script(lcl_Script_scr_unpause, m_caller, m_caller);
    m_harness->Step(1);
    EXPECT_EQ(Active(), running);
    EXPECT_EQ(Game_Real(*Game_Self(m_caller, V::pause)), 0.0);
}

// The language is stored at once; instances lower on screen draw in front.
TEST_F(GameFlowTest, LanguageAndDepth)
{
    Boot();
    Game_Script(lcl_Script_scr_set_language, m_globe, m_globe, 1);
    EXPECT_EQ(Global(V::is_spanish), 1.0);
    EXPECT_TRUE(SavedHas("Options/Lang=\"1\"")) << Saved();

    Game_SetBuiltin(m_globe, EGameBuiltinVar::y, 300.0);
    Game_Script(lcl_Script_scr_set_depth, m_globe, m_globe);
    EXPECT_EQ(Game_Real(Game_Builtin(m_globe, EGameBuiltinVar::depth)), 180.0);
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// Quitting is a request: the frame finishes, then the loop stops.
TEST_F(GameFlowTest, QuittingEndsTheGameAfterTheFrame)
{
    Boot();
    Game_Script(lcl_Script_scr_quit_game, m_globe, m_globe);
    EXPECT_EQ(m_harness->Step(5), 1);
    EXPECT_EQ(m_harness->TraceLines().back(), "loop stopped");
}
