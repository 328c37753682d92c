// The enemies of a level room in the built game: the bosses' hits through
// their parent, their creation, attacks, death and trophies, and the
// ships' looks and firing patterns by room, their hits and their kill
// statistics and trophies in the save file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Function/Function_Math.h"
#include "LevelTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;
constexpr int32_t kAttackSprite = 45;

class LevelEnemyTest : public LevelTest {
protected:
    void SetUp() override
    {
        Boot();
        Enter(kCastle);
        SetGlobal(V::story_mode, 0);
        SetGlobal(V::rhino_hit, 0);
        SetScore(0);
    }

    // A boss with its attacks off.
    CInstance* Quiet(int32_t object)
    {
        CInstance* boss = Make(object, 300, 300);
        for (int32_t alarm = 0; alarm < 2; ++alarm) SetBuiltin(boss, B::alarm, -1, alarm);
        return boss;
    }

    // The shots of an object made since `before` of them existed.
    std::vector<CInstance*> Since(int32_t object, size_t before) const
    {
        std::vector<CInstance*> shots = Live(object);
        shots.erase(shots.begin(), shots.begin() + std::ptrdiff_t(before));
        return shots;
    }

    CInstance* Spawner() const { return Live(kSpawner)[0]; }

    // The fire alarm of the ship's own kind.
    static void FireShip(CInstance* ship, int32_t object)
    {
        if (object == kBigShip) lcl_Object_obj_big_ship_Alarm_0(ship, ship);
        if (object == kShip) lcl_Object_obj_ship_Alarm_0(ship, ship);
        if (object == kMovingShip) lcl_Object_obj_moving_ship_Alarm_0(ship, ship);
    }
};

} // namespace

// A blast pays once (1 hp, 200, 0.1 rage, 1 combo, "snd_metal_hit", silent
// at sounds 0); a rocket overlapping for 5 steps takes 5.
TEST_F(LevelEnemyTest, BossesAreHurtThroughTheirParent)
{
    CInstance* boss = Quiet(kExabolt);
    SetGlobal(V::rage, 0);
    SetGlobal(V::combo, 0);
    for (double sounds : {0.6, 0.0}) {
        SetGlobal(V::sounds, sounds);
        const double hp = Slot(boss, V::hp), score = Score(), rage = Global(V::rage), combo = Global(V::combo);
        const size_t metal = Sounds(5), effects = Count(kHitEffect);
        Make(kBlast, 495, 175);
        m_harness->Step(1);
        EXPECT_EQ(Slot(boss, V::hp), hp - 1);
        EXPECT_EQ(Score(), score + 200);
        EXPECT_NEAR(Global(V::rage), rage + 0.1, 1e-12);
        EXPECT_EQ(Global(V::combo), combo + 1);
        EXPECT_EQ(Sounds(5) - metal, sounds > 0 ? 1u : 0u);
        EXPECT_EQ(Count(kBlast), 0u);
        EXPECT_EQ(Count(kHitEffect), effects + 1);
    }
    SetGlobal(V::sounds, 0.6);
    const double hp = Slot(boss, V::hp), score = Score();
    CInstance* rocket = Make(kRocket, 460, 175);
    m_harness->Step(5);
    EXPECT_EQ(Slot(boss, V::hp), hp - 5);
    EXPECT_EQ(Score(), score + 1000);
    EXPECT_EQ(Builtin(rocket, B::image_speed), 1.0) << "its explosion started";
}

// The creation table, in both modes.
TEST_F(LevelEnemyTest, TheCreationTable)
{
    const struct {
        int32_t object;
        double alarm0, alarm1;
        double scale;
        double path;
    } kCases[] = {
        {kVorle, 25, -1, 2, 1}, {kMask, 25, -1, 1, 0}, {kBoss2, 60, 60, 1, 0}, {kBoss, 25, -1, 2, 1},
        {kExabolt, 25, -1, 1, -1},
    };
    for (double story : {0.0, 1.0}) {
        SetGlobal(V::story_mode, story);
        for (const auto& c : kCases) {
            SetGlobal(V::boss_pown, 0);
            CInstance* boss = Make(c.object, 300, 300);
            EXPECT_EQ(Slot(boss, V::hp), story > 0 ? 180.0 : 120.0) << c.object;
            EXPECT_EQ(Builtin(boss, B::image_speed), 0.2f) << c.object;
            EXPECT_EQ(Builtin(boss, B::alarm, 0), c.alarm0) << c.object;
            EXPECT_EQ(Builtin(boss, B::alarm, 1), c.alarm1) << c.object;
            EXPECT_EQ(Builtin(boss, B::image_xscale), c.scale) << c.object;
            EXPECT_EQ(Builtin(boss, B::image_yscale), c.scale) << c.object;
            EXPECT_EQ(Game_Real(m_harness->BuiltinVariable("path_index", boss->id)), c.path) << c.object;
            if (c.object == kVorle) {
                EXPECT_EQ(Slot(boss, V::vorle_hit), 0.0);
            }
            if (c.object == kBoss2) {
                EXPECT_EQ(Slot(boss, V::attack), 0.0);
            }
            if (c.object == kExabolt) {
                EXPECT_EQ(Builtin(boss, B::x), 500.0);
                EXPECT_EQ(Builtin(boss, B::y), 175.0);
                EXPECT_EQ(Global(V::boss_pown), 1.0);
            }
            Fast_InstanceDestroy(boss, boss, 0, nullptr);
        }
        m_harness->Step(1);
    }
}

// The attack interval falls with the score to a floor of 10: the exabolt
// fires every 12 steps at 0, 11 up to 33,333, then 10; the vorle's three
// shots fly at 180, 165 and 195 with sprite 16, all drawn at 180.
TEST_F(LevelEnemyTest, AttacksFollowTheScore)
{
    CInstance* exabolt = Quiet(kExabolt);
    const struct {
        double score;
        double alarm;
    } kCases[] = {{0, 12}, {1, 11}, {33333, 11}, {33334, 10}, {1000000, 10}};
    for (const auto& c : kCases) {
        SetScore(c.score);
        const size_t shots = Count(kDirectShot), enemy = Sounds(6);
        lcl_Object_obj_exabolt_Alarm_0(exabolt, exabolt);
        EXPECT_EQ(Builtin(exabolt, B::alarm, 0), c.alarm) << c.score;
        EXPECT_EQ(Count(kDirectShot), shots + 1);
        EXPECT_EQ(Sounds(6), enemy + 1);
    }
    SetScore(0);
    CInstance* vorle = Quiet(kVorle);
    const size_t before = Count(kShot);
    lcl_Object_obj_vorle_Alarm_0(vorle, vorle);
    EXPECT_EQ(Builtin(vorle, B::alarm, 0), 24.0);
    const std::vector<CInstance*> shots = Since(kShot, before);
    ASSERT_EQ(shots.size(), 3u);
    const double kDirections[] = {180, 165, 195};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Builtin(shots[i], B::direction), kDirections[i]);
        EXPECT_EQ(Builtin(shots[i], B::image_angle), 180.0);
        EXPECT_EQ(Builtin(shots[i], B::sprite_index), 16.0);
    }
}

// boss2 switches between firing and resting every 8 steps; its sound
// comes every 3 steps in both phases.
TEST_F(LevelEnemyTest, Boss2AlternatesAndSoundsEvery3Steps)
{
    CInstance* boss = Quiet(kBoss2);
    lcl_Object_obj_boss2_Alarm_0(boss, boss);
    EXPECT_EQ(Slot(boss, V::attack), 1.0);
    EXPECT_EQ(Builtin(boss, B::alarm, 0), 8.0);
    size_t shots = Count(kShot);
    lcl_Object_obj_boss2_Alarm_1(boss, boss);
    EXPECT_EQ(Count(kShot), shots + 1);
    EXPECT_EQ(Builtin(boss, B::alarm, 1), 3.0);
    lcl_Object_obj_boss2_Alarm_0(boss, boss);
    EXPECT_EQ(Slot(boss, V::attack), 0.0);
    shots = Count(kShot);
    const size_t enemy = Sounds(6);
    lcl_Object_obj_boss2_Alarm_1(boss, boss);
    EXPECT_EQ(Count(kShot), shots);
    EXPECT_EQ(Sounds(6), enemy + 1) << "the sound plays while resting";

    m_harness->Step(3);
    EXPECT_EQ(Sounds(6), enemy + 2);
    m_harness->Step(30);
    EXPECT_EQ(Sounds(6), enemy + 12);
}

// The death runs once: one "snd_boss", the spawner re-armed to 45 and
// 1800; in story mode the level clears unless the rhino has the player.
TEST_F(LevelEnemyTest, ABossDiesOnceAndReArmsTheSpawner)
{
    for (double rhinoHit : {1.0, 0.0}) {
        SetGlobal(V::story_mode, 1);
        SetGlobal(V::rhino_hit, rhinoHit);
        SetSlot(m_player, V::level_clear, 0);
        CInstance* boss = Quiet(kMask);
        SetSlot(boss, V::hp, 0.5);
        const size_t deaths = Sounds(1);
        m_harness->Step(1);
        EXPECT_EQ(Count(kMask), 0u);
        EXPECT_EQ(Sounds(1), deaths + 1);
        EXPECT_EQ(Builtin(Spawner(), B::alarm, 0), 45.0);
        EXPECT_EQ(Builtin(Spawner(), B::alarm, 2), 1800.0);
        EXPECT_EQ(Slot(m_player, V::level_clear), 1 - rhinoHit);
        m_harness->Step(3);
        EXPECT_EQ(Sounds(1), deaths + 1);
        SetBuiltin(Spawner(), B::alarm, -1, 0);
        SetBuiltin(Spawner(), B::alarm, -1, 2);
    }
    SetGlobal(V::rhino_hit, 0);
}

// Trophy 4 for the vorle beaten with at most 15 hits, trophy 6 for the
// exabolt beaten without power-ups.
TEST_F(LevelEnemyTest, BossTrophies)
{
    const struct {
        int32_t object;
        V counter;
        double value;
        int32_t trophy;
        bool earned;
    } kCases[] = {{kVorle, V::vorle_hit, 16, 4, false},
                  {kVorle, V::vorle_hit, 15, 4, true},
                  {kExabolt, V::boss_pown, 0, 6, false},
                  {kExabolt, V::boss_pown, 1, 6, true}};
    for (const auto& c : kCases) {
        CInstance* boss = Quiet(c.object);
        if (c.counter == V::vorle_hit) SetSlot(boss, c.counter, c.value);
        else SetGlobal(c.counter, c.value);
        SetSlot(boss, V::hp, 0);
        const size_t saves = Saves();
        m_harness->Step(1);
        EXPECT_EQ(Saves() - saves, c.earned ? 1u : 0u) << c.object << " " << c.value;
        EXPECT_EQ(Award(c.trophy), c.earned ? 1.0 : 0.0) << c.object << " " << c.value;
    }
    EXPECT_TRUE(SavedHas("Trophy/4=\"1\"")) << Saved();
    EXPECT_TRUE(SavedHas("Trophy/6=\"1\"")) << Saved();
}

// Room by kind: the ship's sprite and image speed, then the shot its
// pattern fires (sprite, offset from the ship) and the sound.
TEST_F(LevelEnemyTest, TheShipTableByRoomAndKind)
{
    constexpr double kOwn = 1;  // the image speed the object gives
    const struct {
        int32_t room, object;
        int32_t sprite;
        double imageSpeed;
        int32_t shotSprite;
        double dx;
        int32_t sound;  // -1: none
        double sooner;
    } kCases[] = {
        {6, kBigShip, 28, 0.333333333333333, 12, 0, 8, 0},  {6, kShip, 34, 0.333333333333333, 12, 0, 8, 0},
        {6, kMovingShip, 23, 0.333333333333333, 12, 0, 8, 0},
        {7, kBigShip, 29, 1.0, kAttackSprite, -70, 6, 0},  {7, kShip, 32, 0.5, kAttackSprite, -90, 6, 0},
        {7, kMovingShip, 24, kOwn, kAttackSprite, 0, 6, 0},
        {8, kBigShip, 25, 0.4, 11, -32, 9, 0},             {8, kShip, 33, 0.4, 14, -70, 7, 3},
        {8, kMovingShip, 25, 0.2, 11, -32, -1, 0},
        {10, kBigShip, 31, 0.333333333333333, 13, -100, 7, 3}, {10, kShip, 36, kOwn, 17, -60, 9, 0},
        {10, kMovingShip, 27, kOwn, 13, 0, 7, 3},
    };
    int32_t room = kCastle;
    for (const auto& c : kCases) {
        if (c.room != room) {
            Enter(c.room);
            room = c.room;
        }
        SetScore(10000000);
        CInstance* ship = Make(c.object, 500, 200);
        EXPECT_EQ(Builtin(ship, B::sprite_index), c.sprite) << c.room << " " << c.object;
        EXPECT_EQ(Builtin(ship, B::image_speed), float(c.imageSpeed)) << c.room << " " << c.object;
        const size_t before = Count(kShot);
        size_t sounds[10];
        for (int32_t s = 6; s < 10; ++s) sounds[s] = Sounds(s);
        FireShip(ship, c.object);
        const std::vector<CInstance*> shots = Since(kShot, before);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(Builtin(shots[0], B::sprite_index), c.shotSprite) << c.room << " " << c.object;
        EXPECT_EQ(Builtin(shots[0], B::x) - Builtin(ship, B::x), c.dx) << c.room << " " << c.object;
        EXPECT_EQ(Builtin(shots[0], B::y), Builtin(ship, B::y));
        EXPECT_EQ(Builtin(ship, B::alarm, 0), 10 - c.sooner) << "the floor, bullets 3 sooner";
        for (int32_t s = 6; s < 10; ++s)
            EXPECT_EQ(Sounds(s) - sounds[s], s == c.sound ? 1u : 0u) << c.room << " " << c.object << " " << s;
        Fast_InstanceDestroy(ship, ship, 0, nullptr);
    }
}

// A score of 1 already subtracts 2: the same draw gives one step less
// than at a score of 0.
TEST_F(LevelEnemyTest, AScoreOf1Subtracts2)
{
    CInstance* ship = Make(kBigShip, 500, 200);
    Random_SetSeed(7);
    const double draw = Fast_Random(50);
    for (double score : {0.0, 1.0}) {
        SetScore(score);
        Random_SetSeed(7);
        lcl_Object_obj_big_ship_Alarm_0(ship, ship);
        EXPECT_EQ(Builtin(ship, B::alarm, 0), std::round(draw + 17 - (score > 0 ? 2 : 1))) << score;
    }
}

// Hits pay per shot, two in one frame both; every kill is saved, and the
// 100th big ship, 25th ship and 50th moving ship write their trophy once.
TEST_F(LevelEnemyTest, ShipKillsAreCountedWithTheirTrophies)
{
    CInstance* big = Make(kBigShip, 400, 300);
    SetBuiltin(big, B::alarm, -1, 0);
    SetGlobal(V::combo, 0);
    Make(kBlast, 395, 300);
    Make(kBlast, 395, 310);
    m_harness->Step(1);
    EXPECT_EQ(Slot(big, V::hp), 6.0);
    EXPECT_EQ(Score(), 1000.0);
    EXPECT_EQ(Global(V::combo), 2.0);
    Fast_InstanceDestroy(big, big, 0, nullptr);
    m_harness->Step(1);

    const struct {
        int32_t object;
        V counter;
        const char* key;
        double start;
        int32_t trophy;
    } kCases[] = {{kBigShip, V::large_t, "large_t", 99, 9},
                  {kShip, V::ships_d, "ships_d", 24, 0},
                  {kMovingShip, V::moving_t, "moving_t", 49, 8}};
    for (const auto& c : kCases) {
        SetGlobal(c.counter, c.start - 1);
        const std::string trophy = "ini_write_string(\"Trophy\", \"" + std::to_string(c.trophy) + "\", ";
        const size_t trophyWrites = Calls(trophy);
        for (int32_t kill = 0; kill < 3; ++kill) {
            CInstance* ship = Make(c.object, 400, 300);
            SetBuiltin(ship, B::alarm, -1, 0);
            SetSlot(ship, V::hp, 0);
            const size_t saves = Saves();
            m_harness->Step(1);
            EXPECT_EQ(Count(c.object), 0u);
            EXPECT_EQ(Saves(), saves + 1);
            EXPECT_EQ(Global(c.counter), c.start + kill);
            EXPECT_EQ(Calls(trophy) - trophyWrites, kill >= 1 ? 1u : 0u) << c.key << " kill " << kill;
        }
        EXPECT_EQ(Award(c.trophy), 1.0);
        EXPECT_TRUE(SavedHas(std::string("Stats/") + c.key + "=\"" + std::to_string(int32_t(c.start) + 2) + "\""))
            << Saved();
        EXPECT_TRUE(SavedHas("Trophy/" + std::to_string(c.trophy) + "=\"1\"")) << Saved();
    }
}
