// The rhino in a level room of the built game: it follows the player's
// height, gains only from the player's hits, and its first contact ends
// the run with the best score and the distance trophies saved (read back
// by Python) and the menu 120 steps later.
#include <gtest/gtest.h>

#include <cstdint>

#include "LevelTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;

class LevelRhinoTest : public LevelTest {
protected:
    void SetUp() override
    {
        Boot();
        Enter(kCastle);
        SetGlobal(V::rhino_hit, 0);
        SetGlobal(V::magic_t, 0);
        SetGlobal(V::miles, 50);
    }

    // Closes the gap the two x positions leave, as enough hits would.
    void Catch()
    {
        const double gap = Builtin(m_player, B::x) - Builtin(m_rhino, B::x);
        SetBuiltin(m_rhino, B::x, Builtin(m_rhino, B::x) + gap);
        m_harness->Step(1);
    }
};

} // namespace

TEST_F(LevelRhinoTest, ItRunsAtThePlayersHeight)
{
    EXPECT_EQ(Builtin(m_rhino, B::image_speed), 0.26f);
    SetBuiltin(m_player, B::y, 321);
    m_harness->Step(1);
    EXPECT_EQ(Builtin(m_rhino, B::y), 321.0);
    EXPECT_EQ(Builtin(m_rhino, B::depth), 480 - 321.0);
    EXPECT_EQ(Global(V::rhino_hit), 0.0) << "the placed gap keeps them apart";
}

// Survival 500 over 400 is saved as "Survival" (not "Story"), tells the
// HUD and zeroes the run; an equal score is not saved.
TEST_F(LevelRhinoTest, TheFirstContactSavesABeatenBest)
{
    SetGlobal(V::story_mode, 0);
    SetGlobal(V::hi_score_2, 400);
    SetScore(400);
    CInstance* hud = Live(kHud)[0];
    SetSlot(hud, V::new_score, 0);
    const size_t saves = Saves();
    Catch();
    EXPECT_EQ(Saves(), saves) << "equal is not saved";
    EXPECT_EQ(Slot(hud, V::new_score), 0.0);
    EXPECT_EQ(Global(V::rhino_hit), 1.0);
    EXPECT_EQ(Score(), 0.0);

    Enter(kCastle);
    hud = Live(kHud)[0];
    SetGlobal(V::rhino_hit, 0);
    SetGlobal(V::miles, 50);
    SetGlobal(V::combo, 9);
    SetScore(500);
    Catch();
    EXPECT_EQ(Saves(), saves + 1);
    EXPECT_EQ(Global(V::hi_score_2), 500.0);
    EXPECT_EQ(Slot(hud, V::new_score), 1.0);
    EXPECT_TRUE(SavedHas("Scores/Survival=\"500\"")) << Saved();
    EXPECT_EQ(Saved().find("Scores/Story"), std::string::npos) << Saved();
    EXPECT_EQ(Score(), 0.0);
    EXPECT_EQ(Global(V::combo), 0.0);
    EXPECT_EQ(Global(V::miles), 0.02) << "zeroed, then the player's End Step ran";
    EXPECT_EQ(Slot(m_player, V::shake), 1.0);
}

// Trophy 11 needs miles above 74.99 with magic_t; trophy 1 is rewritten at
// every catch before mile 25.
TEST_F(LevelRhinoTest, TheDistanceTrophies)
{
    const struct {
        double miles;
        double magic;
        bool far;
        bool early;
    } kCases[] = {{74.99, 1, false, false}, {75, 1, true, false}, {25, 0, false, false}, {24.9, 0, false, true},
                  {24.9, 0, false, true}};
    for (const auto& c : kCases) {
        Enter(kCastle);
        SetGlobal(V::rhino_hit, 0);
        SetGlobal(V::miles, c.miles);
        SetGlobal(V::magic_t, c.magic);
        Game_Assign(Game_ElementForWrite(Game_Global(V::award), 11), 0.0);
        const size_t saves = Saves(), earlyWrites = Calls("ini_write_string(\"Trophy\", \"1\", ");
        Catch();
        EXPECT_EQ(Award(11), c.far ? 1.0 : 0.0) << c.miles;
        EXPECT_EQ(Calls("ini_write_string(\"Trophy\", \"1\", ") - earlyWrites, c.early ? 1u : 0u) << c.miles;
        EXPECT_EQ(Saves() - saves, size_t(c.far) + size_t(c.early)) << c.miles;
        if (c.early) {
            EXPECT_EQ(Award(1), 1.0);
        }
    }
    EXPECT_TRUE(SavedHas("Trophy/11=\"1\"")) << Saved();
    EXPECT_TRUE(SavedHas("Trophy/1=\"1\"")) << Saved();
}

// The first contact arms the return: 120 steps later the menu, with the run
// cleared; later contacts do not re-arm it. A story player with level_clear
// passes through.
TEST_F(LevelRhinoTest, TheMenuFollows120StepsAfterTheCatch)
{
    SetGlobal(V::story_mode, 1);
    SetSlot(m_player, V::level_clear, 1);
    Catch();
    EXPECT_EQ(Global(V::rhino_hit), 0.0) << "the cleared level protects";
    EXPECT_EQ(Builtin(m_rhino, B::alarm, 0), -1.0);

    SetSlot(m_player, V::level_clear, 0);
    m_harness->Step(1);
    EXPECT_EQ(Global(V::rhino_hit), 1.0);
    EXPECT_EQ(Builtin(m_rhino, B::alarm, 0), 120.0);
    m_harness->Step(1);
    EXPECT_EQ(Builtin(m_rhino, B::alarm, 0), 119.0) << "still in contact, not re-armed";
    const size_t menus = Calls("room_goto(2)");
    m_harness->Step(118);
    EXPECT_EQ(m_harness->Room(), kCastle);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), 2);
    EXPECT_EQ(Calls("room_goto(2)") - menus, 1u);
    EXPECT_EQ(Global(V::rhino_hit), 0.0);
    EXPECT_EQ(Global(V::miles), 0.0);
}
