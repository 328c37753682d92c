// The obstacles, walkers and pickups of a level room in the built game:
// blocks that break after four hits and count in the save file (read by
// Python) towards their trophy, walls that swallow shots, the shaking, the
// walkers' life and spin, the looks by room and room 7's grey wall, read
// back and compared by numpy with the same wall drawn plain.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LevelTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;
constexpr int32_t kJogger = 22;
constexpr int32_t kGranny = 23;
constexpr int32_t kPickUps[] = {24, 25, 26};
constexpr const char* kBlocksSave = "[Options]\nLang=\"0\"\n[Stats]\nblocks_d=\"23\"\n";

class ObstacleTest : public LevelTest {
protected:
    void Start(int32_t room, const std::string& ini = kEnglishSave)
    {
        Boot(ini);
        Enter(room);
        SetGlobal(V::sounds, 0);
        SetGlobal(V::rage, 0);
        SetGlobal(V::combo, 0);
        SetScore(0);
    }

    // A block standing still (its shake stays).
    CInstance* StillBlock(double x, double y)
    {
        CInstance* block = Make(kBlock, x, y);
        SetBuiltin(block, B::speed, 0);
        return block;
    }

    size_t TrophyWrites() const { return Calls("ini_write_string(\"Trophy\", \"2\", \"1\")"); }
};

// Any mix of four hits: 1,200 points, 0.4 rage, 4 combo; the block goes at
// the next Step, once, and "Stats"/"blocks_d" is saved; the 25th block
// writes trophy 2 once.
TEST_F(ObstacleTest, FourHitsBreakABlockAndCountIt)
{
    Start(kCastle, kBlocksSave);
    const bool kMixes[][4] = {{false, false, false, false}, {true, false, true, false}, {true, true, true, true}};
    double blocks = 23;
    for (const auto& mix : kMixes) {
        CInstance* block = StillBlock(400, 240);
        const double score = Score();
        for (bool rocket : mix) {
            CInstance* shot = Make(rocket ? kRocket : kBlast, 600, 440);
            if (rocket)
                lcl_Object_obj_block_Collision_3(block, shot);
            else
                lcl_Object_obj_block_Collision_2(block, shot);
            EXPECT_EQ(Builtin(shot, B::image_speed), rocket ? 1.0 : 0.0);
            EXPECT_EQ(shot->marked, !rocket) << "a shot goes, a rocket is set going";
        }
        EXPECT_EQ(Score(), score + 1200);
        EXPECT_EQ(Builtin(block, B::image_index), 4.0);
        EXPECT_EQ(Count(kBlock), 1u) << "not before its Step";
        m_harness->Step(1);
        blocks += 1;
        EXPECT_EQ(Count(kBlock), 0u);
        EXPECT_EQ(Global(V::blocks_d), blocks);
        EXPECT_TRUE(SavedHas("Stats/blocks_d=\"" + std::to_string(int32_t(blocks)) + "\"")) << Saved();
        EXPECT_EQ(TrophyWrites(), blocks >= 25 ? 1u : 0u) << blocks;
        for (CInstance* rocket : Live(kRocket)) Fast_InstanceDestroy(rocket, rocket, 0, nullptr);
    }
    EXPECT_NEAR(Global(V::rage), 1.2, 1e-9);
    EXPECT_EQ(Global(V::combo), 12.0);
    EXPECT_EQ(Sounds(5), 0u) << "effects off: silent, yet every hit scored";
    SetGlobal(V::sounds, 1);
    lcl_Object_obj_block_Collision_2(StillBlock(400, 240), Make(kBlast, 600, 440));
    EXPECT_EQ(Sounds(5), 1u) << "\"snd_metal_hit\"";
    EXPECT_EQ(Award(2), 1.0);
    EXPECT_TRUE(SavedHas("Trophy/2=\"1\"")) << Saved();
}

// Two blasts land in one frame's collisions on a block of 1 hp: it drops
// to -1, is removed at the next Step and counted once.
TEST_F(ObstacleTest, TwoHitsInOneFrameCountOnce)
{
    Start(kCastle);
    CInstance* block = StillBlock(400, 240);
    SetSlot(block, V::hp, 1);
    Make(kBlast, 400, 235);
    Make(kBlast, 400, 245);
    m_harness->Step(1);
    EXPECT_EQ(Slot(block, V::hp), -1.0);
    EXPECT_EQ(Score(), 600.0);
    m_harness->Step(1);
    EXPECT_EQ(Count(kBlock), 0u);
    EXPECT_EQ(Global(V::blocks_d), 1.0);
    EXPECT_EQ(Calls("ini_write_string(\"Stats\", \"blocks_d\""), 1u);
}

// A wall removes blasts and both enemy shots, sets a rocket going and
// scores nothing; an enemy shot passes a block.
TEST_F(ObstacleTest, WallsSwallowShotsAndBlocksLetEnemyShotsPass)
{
    Start(kCastle);
    CInstance* wall = Make(kWall, 400, 240);
    SetBuiltin(wall, B::speed, 0);
    Make(kBlast, 395, 240);
    Make(kShot, 405, 230);
    Make(kDirectShot, 405, 250);
    CInstance* rocket = Make(kRocket, 395, 260);
    m_harness->Step(1);
    EXPECT_EQ(Count(kBlast), 0u);
    EXPECT_EQ(Count(kShot) + Count(kDirectShot), 0u);
    ASSERT_EQ(Count(kRocket), 1u);
    EXPECT_EQ(Builtin(rocket, B::image_speed), 1.0);
    EXPECT_EQ(Score(), 0.0);
    EXPECT_EQ(Count(kWall), 1u);

    CInstance* block = StillBlock(400, 120);
    Make(kShot, 410, 120);
    m_harness->Step(1);
    EXPECT_EQ(Count(kShot), 1u);
    EXPECT_EQ(Slot(block, V::hp), 4.0);
}

// The block shakes by -1, 0 or +1 a step, about 1/4, 1/2, 1/4 of the time.
TEST_F(ObstacleTest, ABlockShakesOnePixelAtMost)
{
    Start(kCastle);
    CInstance* block = StillBlock(400, 240);
    std::map<int32_t, int32_t> moves;
    double y = Builtin(block, B::y);
    for (int32_t i = 0; i < 400; ++i) {
        m_harness->Step(1);
        const double now = Builtin(block, B::y);
        moves[int32_t(now - y)] += 1;
        y = now;
    }
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_NEAR(moves[-1], 100, 35);
    EXPECT_NEAR(moves[0], 200, 40);
    EXPECT_NEAR(moves[1], 100, 35);
}

// Walkers go after 175 steps; the room-9 jogger spins 2 degrees a step and
// its depth of -100 lasts only until its first Step.
TEST_F(ObstacleTest, WalkersLeaveAfter175Steps)
{
    Start(9);
    CInstance* jogger = Make(kJogger, 300, 480);
    CInstance* granny = Make(kGranny, 0, 200);
    EXPECT_EQ(Builtin(jogger, B::depth), -100.0);
    m_harness->Step(10);
    EXPECT_EQ(Builtin(jogger, B::image_angle), 20.0);
    // The depth comes from y before the step's move.
    for (CInstance* walker : {jogger, granny}) {
        EXPECT_EQ(Builtin(walker, B::depth), 480 - (Builtin(walker, B::y) - Builtin(walker, B::vspeed)));
    }
    m_harness->Step(164);
    EXPECT_EQ(Count(kJogger) + Count(kGranny), 2u);
    m_harness->Step(1);
    EXPECT_EQ(Count(kJogger) + Count(kGranny), 0u);

    Enter(kCastle);
    CInstance* still = Make(kJogger, 300, 480);
    m_harness->Step(5);
    EXPECT_EQ(Builtin(still, B::image_angle), 0.0) << "only sprite 49 spins";
}

// The look of each object by room, as its Create leaves it; pickups drift
// at -8 with their depth from y.
TEST_F(ObstacleTest, TheLookFollowsTheRoom)
{
    Start(kCastle);
    constexpr double kOwn = -1;
    const struct {
        int32_t room, object;
        double sprite, imageSpeed, vspeed, depth;
    } kCases[] = {
        {6, kBlock, 58, 0, 0, 0},        {7, kBlock, 56, 0, 0, 0},        {8, kBlock, 55, 0, 0, 0},
        {9, kBlock, 57, 0, 0, 0},        {10, kBlock, 46, 0, 0, 0},       {6, kWall, 62, 1, 0, 0},
        {7, kWall, 61, 0.333333333333333, 0, 0}, {8, kWall, 61, 0.333333333333333, 0, 0},
        {9, kWall, 60, 0.333333333333333, 0, 0}, {10, kWall, 54, 0.333333333333333, 0, 0},
        {6, kJogger, 50, 0.5, -3, 0},    {7, kJogger, 42, 0.2, -3, 0},    {8, kJogger, 43, 0.2, -3, 0},
        {9, kJogger, 49, 0.2, -3, -100}, {10, kJogger, 47, 0.2, -3, 0},   {6, kGranny, 51, 0.5, 1, 0},
        {7, kGranny, 41, kOwn, 1, 0},    {8, kGranny, 44, 0.5, 1, 0},     {9, kGranny, 48, kOwn, 2, -100},
        {10, kGranny, 59, kOwn, 1, 0},
    };
    int32_t room = kCastle;
    for (const auto& c : kCases) {
        if (c.room != room) Enter(room = c.room);
        CInstance* made = Make(c.object, 300, 200);
        EXPECT_EQ(Builtin(made, B::sprite_index), c.sprite) << c.room << " " << c.object;
        if (c.imageSpeed != kOwn) {
            EXPECT_FLOAT_EQ(float(Builtin(made, B::image_speed)), float(c.imageSpeed)) << c.room << " " << c.object;
        }
        EXPECT_EQ(Builtin(made, B::vspeed), c.vspeed) << c.room << " " << c.object;
        EXPECT_EQ(Builtin(made, B::depth), c.depth) << c.room << " " << c.object;
        Fast_InstanceDestroy(made, made, 0, nullptr);
    }
    for (int32_t object : kPickUps) {
        CInstance* pickUp = Make(object, 600, 150);
        EXPECT_EQ(Builtin(pickUp, B::hspeed), -8.0) << object;
        EXPECT_EQ(Builtin(pickUp, B::depth), 330.0) << object;
    }
}

std::string Words(const std::vector<uint32_t>& pixels)
{
    std::ostringstream out;
    for (uint32_t pixel : pixels) out << pixel << ' ';
    return out.str();
}

// numpy: every pixel of the grey wall is the plain wall's × 128/255,
// within 2. Prints "pixels <n> mean <plain mean> bad <n> <first>".
constexpr const char* kGreyOracle = R"(
import sys
import numpy as np
lines = open(sys.argv[1]).read().split('\n')
plain = np.array(lines[0].split(), dtype=np.uint32)
grey = np.array(lines[1].split(), dtype=np.uint32)
def rgb(words):
    return np.stack([(words >> s) & 255 for s in (0, 8, 16)], axis=-1).astype(np.float64)
want = rgb(plain) * 128 / 255
diff = np.abs(rgb(grey) - want).max(axis=1)
bad = np.nonzero(diff > 2)[0]
first = '' if len(bad) == 0 else 'at %d want %s got %s' % (bad[0], want[bad[0]].round(1), rgb(grey)[bad[0]])
print('pixels %d mean %d bad %d %s' % (len(plain), rgb(plain).mean(), len(bad), first))
)";

// Room 7 draws sprite 61 with the grey blend, room 8 the same sprite plain.
TEST_F(ObstacleTest, RoomSevenWallIsDrawnGrey)
{
    Start(8);
    std::vector<uint32_t> pictures[2];
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 1) Enter(7);
        for (int32_t layer = 0; layer < 5; ++layer) SetBuiltin(m_player, B::background_hspeed, 0, layer);
        CInstance* wall = Make(kWall, 500, 300);
        SetBuiltin(wall, B::speed, 0);
        SetBuiltin(wall, B::image_speed, 0);
        SetBuiltin(wall, B::image_index, 0);
        m_harness->Step(1);
        ASSERT_EQ(Builtin(wall, B::sprite_index), 61.0);
        pictures[pass] = m_harness->ReadPixels(478, 254, 44, 92);
        ASSERT_EQ(pictures[pass].size(), 44u * 92u);
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kGreyOracle, Words(pictures[0]) + "\n" + Words(pictures[1]) + "\n", &out)) << out;
    int32_t pixels = 0, mean = 0, bad = -1;
    ASSERT_EQ(sscanf(out.c_str(), "pixels %d mean %d bad %d", &pixels, &mean, &bad), 3) << out;
    EXPECT_EQ(pixels, 44 * 92);
    EXPECT_GT(mean, 40) << "a wall, not the dark sky";
    EXPECT_EQ(bad, 0) << out;
}

} // namespace
