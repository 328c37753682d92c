// Whole runs of the built game with a fixed generator and nothing but the
// game's own code acting: a survival run in the castle without input,
// until the rhino catches the player and the game returns to the menu;
// and the last story level, whose boss is brought early and given little
// hp, until the player walks off to the menu with the game complete. The
// save file is read by Python at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "LevelTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;
constexpr int32_t kCity = 10;
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kMostFrames = 8000;

class WholeRunTest : public LevelTest {
protected:
    // The level as the game enters it; only the intro's countdown, which
    // would still send the game to the menu, is stopped.
    void Play(int32_t room, double story)
    {
        SetGlobal(V::story_mode, story);
        Game_Call(m_globe, m_globe, EGameFunction::room_goto, room);
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), room);
        m_globe = InstanceIdMap.Find(kGlobeId);
        SetBuiltin(m_globe, B::alarm, -1, 0);
        m_player = Live(kPlayer)[0];
        m_rhino = Live(kRhino)[0];
        Random_SetSeed(kHarnessRandomSeed);
    }

    double BoxGap() const
    {
        const auto box = [this](CInstance* instance, const char* side) {
            return Game_Real(m_harness->BuiltinVariable(side, instance->id));
        };
        return box(m_player, "bbox_left") - box(m_rhino, "bbox_right");
    }
};

// Survival without input: the rhino gains 1 or 2 a hit and catches the
// player in the very frame whose hits close the gap between their boxes;
// 120 steps later the menu. The score is the new best of the mode, and
// trophy 1 comes with a catch before mile 25: once as the room places the
// two, once with the rhino started 30 pixels closer.
TEST_F(WholeRunTest, SurvivalEndsInACatch)
{
    Boot();
    for (double closer : {0.0, 30.0}) {
        Play(kCastle, 0);
        SetBuiltin(m_rhino, B::x, Builtin(m_rhino, B::x) + closer);
        const double gap = BoxGap();
        ASSERT_GT(gap, 0.0);
        double score = 0, miles = 0;
        int32_t frame = 0, closed = -1;
        while (Global(V::rhino_hit) == 0 && frame < kMostFrames) {
            score = Score();
            miles = Global(V::miles);
            m_harness->Step(1);
            ++frame;
            if (closed < 0 && BoxGap() <= 0) closed = frame;
        }
        ASSERT_EQ(Global(V::rhino_hit), 1.0) << "no catch in " << frame << " frames";
        EXPECT_EQ(closed, frame) << closer;
        const int32_t caught = m_harness->Frame();
        EXPECT_GT(score, 0.0);
        const double best = Global(V::hi_score_2);
        EXPECT_GE(best, score) << "the catch frame's hits count too";
        // The catch clears the score; a blast that hits later in the same
        // step still pays, so what is left is that step's few hits.
        EXPECT_LE(Score(), 1000.0);
        while (m_harness->Room() == kCastle && m_harness->Frame() < caught + 200) m_harness->Step(1);
        EXPECT_EQ(m_harness->Room(), kMenuRoom);
        EXPECT_EQ(m_harness->Frame() - caught, 120) << "the room changes at the end of the alarm stage";
        EXPECT_TRUE(SavedHas("Scores/Survival=\"" + std::to_string(int64_t(best)) + "\"")) << Saved();
        EXPECT_EQ(SavedHas("Trophy/1=\"1\""), miles < 25) << "miles " << miles;
        SetGlobal(V::hi_score_2, 0);
    }
}

// The last story level: the boss (brought early, hp 1) dies to the
// player's own fire, the player walks off past x 680 and the game goes to
// the menu with trophy 10 and the levels complete raised to 5.
TEST_F(WholeRunTest, TheLastStoryLevelEndsTheGame)
{
    Boot("[Options]\nLang=\"0\"\n[Levels]\nComplete=\"4\"\n");
    SetGlobal(V::current_level, 4);
    Play(kCity, 1);
    CInstance* spawner = Live(kSpawner)[0];
    EXPECT_EQ(Builtin(spawner, B::alarm, 2), 1750.0);
    SetBuiltin(spawner, B::alarm, 60, 2);
    int32_t frame = 0;
    while (Count(kVorle) == 0 && frame++ < 100) m_harness->Step(1);
    ASSERT_EQ(Count(kVorle), 1u);
    SetSlot(Live(kVorle)[0], V::hp, 1);
    while (Count(kVorle) == 1 && frame++ < kMostFrames) m_harness->Step(1);
    ASSERT_EQ(Count(kVorle), 0u);
    ASSERT_EQ(Global(V::rhino_hit), 0.0) << "caught before the boss died";
    EXPECT_EQ(Slot(m_player, V::level_clear), 1.0);
    const double startX = Builtin(m_player, B::x);
    m_harness->Step(10);
    EXPECT_EQ(Builtin(m_player, B::x), startX + 30) << "walks off at 3 a step";
    while (m_harness->Room() == kCity && frame++ < kMostFrames) m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
    EXPECT_EQ(Award(10), 1.0);
    EXPECT_TRUE(SavedHas("Trophy/10=\"1\"")) << Saved();
    EXPECT_TRUE(SavedHas("Levels/Complete=\"5\"")) << Saved();
    EXPECT_EQ(Global(V::level_complete), 5.0);
}

} // namespace
