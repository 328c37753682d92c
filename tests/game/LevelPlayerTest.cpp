// The player in a level room of the built game: its weapons by
// fire_speed, steering by keys, mouse and pads, the hits that slow the
// world and let the rhino gain, the power-ups, combo rapid fire, and the
// story walk-off to the next level.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "GameInputFakes.h"
#include "LevelTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;

class LevelPlayerTest : public LevelTest {
protected:
    void SetUp() override
    {
        Boot();
        Enter(kCastle);
    }

    // Runs the fire alarm with a weapon; the blasts and rockets it made.
    struct SVolley {
        std::vector<CInstance*> blasts;
        size_t rockets;
    };
    SVolley Fire(double fireSpeed)
    {
        const size_t blastsBefore = Count(kBlast), rocketsBefore = Count(kRocket);
        SetSlot(m_player, V::fire_speed, fireSpeed);
        SetBuiltin(m_player, B::alarm, -1, 0);
        lcl_Object_obj_player_Alarm_0(m_player, m_player);
        std::vector<CInstance*> blasts = Live(kBlast);
        blasts.erase(blasts.begin(), blasts.begin() + std::ptrdiff_t(blastsBefore));
        return {blasts, Count(kRocket) - rocketsBefore};
    }
};

} // namespace

// The weapon table: what one volley makes, the alarm it re-arms and its
// sound; every player shot shows its direction of flight.
TEST_F(LevelPlayerTest, TheWeaponTableByFireSpeed)
{
    const struct {
        double fireSpeed;
        size_t blasts;
        size_t rockets;
        double alarm;
        int32_t sound;  // -1: silent
    } kCases[] = {
        {1, 1, 0, 13, 2}, {2, 5, 0, 6, 2}, {3, 0, 1, 9, 3}, {4, 1, 0, 4, 2},
        {5, 1, 0, 3, 2},  {20, 1, 0, 2, -1}, {2.5, 0, 0, -1, -1},
    };
    for (const auto& c : kCases) {
        const size_t shots = Sounds(2), rockets = Sounds(3);
        const SVolley volley = Fire(c.fireSpeed);
        EXPECT_EQ(volley.blasts.size(), c.blasts) << c.fireSpeed;
        EXPECT_EQ(volley.rockets, c.rockets) << c.fireSpeed;
        EXPECT_EQ(Builtin(m_player, B::alarm, 0), c.alarm) << c.fireSpeed;
        EXPECT_EQ(Sounds(2) - shots, c.sound == 2 ? 1u : 0u) << c.fireSpeed;
        EXPECT_EQ(Sounds(3) - rockets, c.sound == 3 ? 1u : 0u) << c.fireSpeed;
    }
    const SVolley spread = Fire(2);
    ASSERT_EQ(spread.blasts.size(), 5u);
    const double kDirections[] = {45, 23, 360 - 45, 360 - 23, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(std::fmod(Builtin(spread.blasts[i], B::direction) + 360, 360), kDirections[i], 1e-4) << i;
        EXPECT_NEAR(std::fmod(Builtin(spread.blasts[i], B::image_angle) + 360, 360), kDirections[i], 1e-4) << i;
        EXPECT_EQ(Builtin(spread.blasts[i], B::x), Builtin(m_player, B::x));
    }
}

// Single shots come every 13 steps until the rhino has the player; from
// then on the alarm is not re-armed.
TEST_F(LevelPlayerTest, FiringEvery13StepsStopsAtRhinoHit)
{
    SetBuiltin(m_player, B::alarm, 1, 0);
    m_harness->Step(1);
    const size_t first = Count(kBlast);
    EXPECT_EQ(first, 1u);
    m_harness->Step(12);
    EXPECT_EQ(Count(kBlast), first);
    m_harness->Step(1);
    EXPECT_EQ(Count(kBlast), first + 1);

    SetGlobal(V::rhino_hit, 1);
    m_harness->Step(13);
    EXPECT_EQ(Count(kBlast), first + 1);
    EXPECT_LE(Builtin(m_player, B::alarm, 0), 0.0) << "not re-armed";
    m_harness->Step(13);
    EXPECT_EQ(Count(kBlast), first + 1);
    SetGlobal(V::rhino_hit, 0);
}

// Keys move 11 a step without clamping: from 399.5 down ends at 410.5, from
// 80.5 up at 69.5.
TEST_F(LevelPlayerTest, KeysMove11WithoutClamping)
{
    const struct {
        double from;
        int32_t key;
        double after1, after2;
    } kCases[] = {{399.5, SDLK_DOWN, 410.5, 410.5}, {80.5, SDLK_UP, 69.5, 69.5}, {200, SDLK_s, 211, 222}};
    for (const auto& c : kCases) {
        SetBuiltin(m_player, B::y, c.from);
        m_harness->KeyDown(c.key);
        m_harness->Step(1);
        EXPECT_EQ(Builtin(m_player, B::y), c.after1) << c.from;
        m_harness->Step(1);
        EXPECT_EQ(Builtin(m_player, B::y), c.after2) << c.from;
        m_harness->KeyUp(c.key);
        m_harness->Step(1);
    }
}

// The held mouse steers, clamped, outside the top-right corner, unless
// dont_move is set or Backspace is held. The HUD's on-screen keys go
// first: a click on its pause key in the corner would pause the level.
TEST_F(LevelPlayerTest, TheMouseSteersOutsideTheCorner)
{
    for (CInstance* key : Live(kKeyObject)) Fast_InstanceDestroy(key, key, 0, nullptr);
    const struct {
        int32_t mx, my;
        double dontMove;
        bool backspace;
        double expected;
    } kCases[] = {
        {300, 200, 0, false, 200}, {300, 30, 0, false, 80},   {300, 470, 0, false, 400},
        {620, 30, 0, false, 250},  {620, 46, 0, false, 80},   {599, 20, 0, false, 80},
        {300, 200, 1, false, 250}, {300, 200, 0, true, 250},
    };
    for (const auto& c : kCases) {
        SetBuiltin(m_player, B::y, 250);
        SetGlobal(V::dont_move, c.dontMove);
        if (c.backspace) m_harness->KeyDown(SDLK_BACKSPACE);
        m_harness->MouseMove(c.mx, c.my);
        m_harness->MouseDown(EHarnessButton::kLeft);
        m_harness->Step(1);
        EXPECT_EQ(Builtin(m_player, B::y), c.expected) << c.mx << "," << c.my;
        m_harness->MouseUp(EHarnessButton::kLeft);
        if (c.backspace) m_harness->KeyUp(SDLK_BACKSPACE);
        m_harness->Step(1);
    }
    SetGlobal(V::dont_move, 0);
}

namespace {

// gamepad_button_check answered from a table of held (pad, button) pairs.
class CFakeButtons {
public:
    CFakeButtons()
    {
        s_held = &m_held;
        Code_Function_Find("gamepad_button_check", &m_index);
        m_original = Code_Function_Table.entries[m_index].function;
        Code_Function_Table.entries[m_index].function = Check;
    }
    ~CFakeButtons()
    {
        Code_Function_Table.entries[m_index].function = m_original;
        s_held = nullptr;
    }
    void Hold(int32_t pad, int32_t button) { m_held.push_back(pad * 1000 + button); }

private:
    static void Check(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        const int32_t key = argc < 2 ? -1 : int32_t(Game_Real(args[0])) * 1000 + int32_t(Game_Real(args[1]));
        bool held = false;
        for (int32_t entry : *s_held) held = held || entry == key;
        *result = ScriptValue::FromReal(held ? 1 : 0);
    }
    static inline std::vector<int32_t>* s_held = nullptr;
    std::vector<int32_t> m_held;
    int32_t m_index = -1;
    TBuiltinFunction m_original = nullptr;
};

// The control tables of two pads: pad i reads its left stick on axis
// 10 + i, its right stick on 20 + i, pad down is button 30 + i, up 40 + i.
void SetControlTables()
{
    for (int32_t pad = 0; pad < 2; ++pad) {
        Game_Assign(Game_ElementForWrite(Game_Global(V::gp_axislv_2), pad), 10.0 + pad);
        Game_Assign(Game_ElementForWrite(Game_Global(V::gp_axisrv_2), pad), 20.0 + pad);
        Game_Assign(Game_ElementForWrite(Game_Global(V::gp_padd_2), pad), 30.0 + pad);
        Game_Assign(Game_ElementForWrite(Game_Global(V::gp_padu_2), pad), 40.0 + pad);
    }
}

} // namespace

// The 0.2 dead zone only decides whether a pad is in use; a held button
// with the stick at 0.5 moves the clamped 12; of two pads the higher
// steers.
TEST_F(LevelPlayerTest, PadsSteerThroughTheirControlTables)
{
    const struct {
        double stick0, stick1;
        int32_t heldPad, heldButton;  // -1: none
        double expected;
        double gp;
    } kCases[] = {
        {0.2, 0, -1, -1, 250, -1},      {0.25, 0, -1, -1, 253, 0},  {0.5, 0, 0, 30, 262, 0},
        {0, 0, 0, 40, 238, 0},          {0.5, -0.5, -1, -1, 244, 1}, {-1, 0.3, -1, -1, 253.6, 1},
    };
    for (const auto& c : kCases) {
        CFakeInputs inputs;
        CFakeButtons buttons;
        inputs->pads.resize(2);
        inputs->pads[0].axisValues[10] = c.stick0;
        inputs->pads[1].axisValues[11] = c.stick1;
        if (c.heldPad >= 0) buttons.Hold(c.heldPad, c.heldButton);
        SetControlTables();
        SetGlobal(V::gamepad_devices, 2);
        SetGlobal(V::gp, -1);
        SetBuiltin(m_player, B::y, 250);
        lcl_Object_obj_player_Step_0(m_player, m_player);
        EXPECT_NEAR(Builtin(m_player, B::y), c.expected, 1e-4) << c.stick0 << " " << c.stick1;
        EXPECT_EQ(Global(V::gp), c.gp) << c.stick0 << " " << c.stick1;
    }
}

// Each hit slows the world to -2 for 15 steps, shakes the view for 13,
// zeroes the combo and pushes the rhino: 2 for enemy shots, 1 for
// obstacles; shots of object 15 and obstacles count on a living vorle.
TEST_F(LevelPlayerTest, HitsSlowShakeAndPushTheRhino)
{
    CInstance* vorle = Make(kVorle, 560, 100);
    SetBuiltin(vorle, B::alarm, -1, 0);
    const struct {
        int32_t object;
        double push;
        double counted;
    } kCases[] = {{kShot, 2, 1}, {kDirectShot, 2, 0}, {kBlock, 1, 1}, {kWall, 1, 1}};
    for (const auto& c : kCases) {
        SetGlobal(V::combo, 7);
        const double rhinoX = Builtin(m_rhino, B::x), tally = Slot(vorle, V::vorle_hit);
        const size_t hitSounds = Sounds(0);
        const double x = Builtin(m_player, B::x), y = Builtin(m_player, B::y);
        Make(c.object, c.object == kDirectShot ? x - 10 : x, y);
        m_harness->Step(1);
        EXPECT_EQ(Builtin(m_rhino, B::x) - rhinoX, c.push) << c.object;
        EXPECT_EQ(Slot(vorle, V::vorle_hit) - tally, c.counted) << c.object;
        EXPECT_EQ(Count(c.object), 0u) << c.object;
        EXPECT_EQ(Global(V::combo), 0.0);
        EXPECT_EQ(Sounds(0) - hitSounds, 1u);
        EXPECT_EQ(Builtin(m_player, B::background_hspeed, 0), -2.0);
        EXPECT_EQ(Builtin(m_player, B::background_hspeed, 4), -2.0);
        EXPECT_EQ(Slot(m_player, V::shake), 1.0);
        for (int32_t step = 0; step < 12; ++step) {
            EXPECT_LE(std::fabs(Builtin(m_player, B::view_xview, 0)), 15.0);
            EXPECT_LE(std::fabs(Builtin(m_player, B::view_yview, 0)), 15.0);
            m_harness->Step(1);
        }
        m_harness->Step(1);
        EXPECT_EQ(Slot(m_player, V::shake), 0.0) << "13 steps after the hit";
        EXPECT_EQ(Builtin(m_player, B::view_xview, 0), 0.0);
        EXPECT_EQ(Builtin(m_player, B::background_hspeed, 0), -2.0);
        m_harness->Step(2);
        EXPECT_EQ(Builtin(m_player, B::background_hspeed, 0), -20.0) << "15 steps after the hit";
        EXPECT_EQ(Builtin(m_player, B::background_hspeed, 3), -20.0);
    }
}

// A pick-up changes the weapon for 150 steps and pays 10; at fire_speed 20
// it is refused while boss_pown clears in every step of contact; past mile
// 75 magic_t stays.
TEST_F(LevelPlayerTest, PowerUpsAreRefusedDuringComboRapidFire)
{
    const double x = Builtin(m_player, B::x), y = Builtin(m_player, B::y);
    SetSlot(m_player, V::fire_speed, 20);
    SetGlobal(V::boss_pown, 1);
    SetScore(0);
    Make(kRapidFire, x, y);
    m_harness->Step(1);
    EXPECT_EQ(Count(kRapidFire), 1u) << "refused";
    EXPECT_EQ(Global(V::boss_pown), 0.0);
    SetGlobal(V::boss_pown, 1);
    m_harness->Step(1);
    EXPECT_EQ(Global(V::boss_pown), 0.0) << "cleared again in the next step of contact";
    EXPECT_EQ(Score(), 0.0);

    const struct {
        double miles;
        double magicAfter;
    } kCases[] = {{74.9, 0}, {75, 1}};
    for (const auto& c : kCases) {
        for (CInstance* power : Live(kRapidFire)) Fast_InstanceDestroy(power, power, 0, nullptr);
        SetSlot(m_player, V::fire_speed, 1);
        SetGlobal(V::magic_t, 1);
        SetGlobal(V::miles, c.miles);
        SetScore(0);
        Make(kRapidFire, x, y);
        m_harness->Step(1);
        EXPECT_EQ(Count(kRapidFire), 0u);
        EXPECT_EQ(Slot(m_player, V::fire_speed), 5.0);
        EXPECT_EQ(Builtin(m_player, B::alarm, 2), 150.0);
        EXPECT_EQ(Score(), 10.0);
        EXPECT_EQ(Global(V::magic_t), c.magicAfter) << c.miles;
    }
}

// Combo 20 overrides a power-up at once and keeps rapid fire until 75
// steps after the combo changes.
TEST_F(LevelPlayerTest, Combo20GivesRapidFireUntil75StepsAfter)
{
    SetSlot(m_player, V::fire_speed, 2);
    SetBuiltin(m_player, B::alarm, 150, 2);
    SetGlobal(V::combo, 20);
    m_harness->Step(1);
    EXPECT_EQ(Slot(m_player, V::fire_speed), 20.0);
    m_harness->Step(30);
    EXPECT_EQ(Builtin(m_player, B::alarm, 2), 75.0) << "set again in every End Step";
    SetGlobal(V::combo, 21);
    m_harness->Step(74);
    EXPECT_EQ(Slot(m_player, V::fire_speed), 20.0);
    m_harness->Step(1);
    EXPECT_EQ(Slot(m_player, V::fire_speed), 1.0);
}

// After the boss, the story player walks off at 3 a step clearing the
// enemies; past x 680 the next level follows with "Levels"/"Complete"
// raised; room 10 leads to the menu with trophy 10, saving twice.
TEST_F(LevelPlayerTest, TheStoryWalkOffMovesOn)
{
    SetGlobal(V::story_mode, 1);
    SetGlobal(V::rhino_hit, 0);
    SetGlobal(V::current_level, 1);
    SetSlot(m_player, V::level_clear, 1);
    const double x = Builtin(m_player, B::x);
    Make(kBlock, 600, 100);
    m_harness->Step(1);
    EXPECT_EQ(Builtin(m_player, B::x), x + 3);
    EXPECT_EQ(Count(kBlock), 0u);
    SetBuiltin(m_player, B::x, 676);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kCastle) << "679 is not past 680";
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kCastle + 1);
    EXPECT_EQ(Global(V::current_level), 2.0);
    EXPECT_EQ(Global(V::level_complete), 2.0);
    EXPECT_TRUE(SavedHas("Levels/Complete=\"2\"")) << Saved();

    Enter(10);
    SetGlobal(V::story_mode, 1);
    SetGlobal(V::hi_score, 100);
    SetScore(900);
    SetSlot(m_player, V::level_clear, 1);
    SetBuiltin(m_player, B::x, 679);
    const size_t saves = Saves();
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), 2);
    EXPECT_EQ(Saves() - saves, 2u);
    EXPECT_EQ(Award(10), 1.0);
    EXPECT_EQ(Global(V::hi_score), 900.0);
    EXPECT_TRUE(SavedHas("Trophy/10=\"1\"")) << Saved();
    EXPECT_TRUE(SavedHas("Scores/Story=\"900\"")) << Saved();
    EXPECT_TRUE(SavedHas("Levels/Complete=\"3\"")) << Saved();
}
