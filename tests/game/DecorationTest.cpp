// The twelve trophy decorations of the menu room in the built game: each
// shows itself from the Step after its trophy is won and never before,
// every one moves (runs, follows its path or animates), and the runners
// come back in at the other side.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Base/Instance.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"

using namespace game_test;

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;

constexpr int32_t kMenuRoom = 2;
constexpr int32_t kFirstDecoration = 36;
constexpr int32_t kDecorations = 12;
constexpr int32_t kRhino = 37;
constexpr int32_t kChicken = 38;
// The three that stay in place and only animate.
constexpr int32_t kStill[] = {36, 42, 47};

class DecorationTest : public testing::Test {
protected:
    void SetUp() override
    {
        SHarnessDataFile file = GameFile();
        file.boot = WithSave(SaveLine("[Options]\nLang=\"0\"\n"));
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
    }

    // The menu room entered afresh, with no trophy won.
    void EnterMenu()
    {
        CInstance* globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(globe, nullptr);
        Game_SetBuiltin(globe, B::alarm, -1.0, 0);
        for (int32_t i = 0; i < kDecorations; ++i) Game_Assign(Game_ElementForWrite(Game_Global(V::award), i), 0.0);
        Game_Call(globe, globe, EGameFunction::room_goto, kMenuRoom);
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), kMenuRoom);
    }

    CInstance* Decoration(int32_t object) const
    {
        const std::vector<CInstance*> found = m_harness->Instances(object);
        EXPECT_EQ(found.size(), 1u) << object;
        return found.empty() ? nullptr : found[0];
    }

    std::vector<int32_t> Visible() const
    {
        std::vector<int32_t> shown;
        for (int32_t object = kFirstDecoration; object < kFirstDecoration + kDecorations; ++object)
            if (Decoration(object)->visible) shown.push_back(object);
        return shown;
    }

    static double Real(CInstance* instance, B variable) { return Game_Real(Game_Builtin(instance, variable)); }

    std::unique_ptr<CEngineHarness> m_harness;
};

// With award[k] = 1 only decoration 36 + k shows, from its next Step.
TEST_F(DecorationTest, OnlyTheWonTrophyShows)
{
    for (int32_t k = 0; k < kDecorations; ++k) {
        EnterMenu();
        m_harness->Step(2);
        EXPECT_EQ(Visible(), std::vector<int32_t>{}) << k;
        Game_Assign(Game_ElementForWrite(Game_Global(V::award), k), 1.0);
        EXPECT_EQ(Visible(), std::vector<int32_t>{}) << "not before its Step";
        m_harness->Step(1);
        EXPECT_EQ(Visible(), std::vector<int32_t>{kFirstDecoration + k});
        Game_Assign(Game_ElementForWrite(Game_Global(V::award), k), 0.0);
        m_harness->Step(1);
        EXPECT_EQ(Visible(), std::vector<int32_t>{kFirstDecoration + k}) << "nothing hides it again";
    }
}

// Shown or not, every decoration moves: the runners and path followers
// change place, the other three animate in place.
TEST_F(DecorationTest, AllMove)
{
    EnterMenu();
    std::vector<double> before;
    for (int32_t i = 0; i < kDecorations; ++i) {
        CInstance* d = Decoration(kFirstDecoration + i);
        before.insert(before.end(), {Real(d, B::x), Real(d, B::y), Real(d, B::image_index)});
    }
    m_harness->Step(6);
    for (int32_t i = 0; i < kDecorations; ++i) {
        const int32_t object = kFirstDecoration + i;
        CInstance* d = Decoration(object);
        const bool still = object == kStill[0] || object == kStill[1] || object == kStill[2];
        const bool moved = Real(d, B::x) != before[size_t(3 * i)] || Real(d, B::y) != before[size_t(3 * i + 1)];
        EXPECT_EQ(moved, !still) << object;
        if (still) {
            EXPECT_NE(Real(d, B::image_index), before[size_t(3 * i + 2)]) << object;
        }
    }
}

// The rhino goes from past 775 to -135 (the jogger, bees and skunk by
// their own margins); the chicken wraps as soon as it reaches 640, by its
// sprite's width.
TEST_F(DecorationTest, RunnersComeBackAtTheOtherSide)
{
    EnterMenu();
    CInstance* rhino = Decoration(kRhino);
    CInstance* chicken = Decoration(kChicken);
    CInstance* jogger = Decoration(39);
    CInstance* bees = Decoration(43);
    CInstance* skunk = Decoration(44);
    const double chickenWidth = Real(chicken, B::sprite_width);
    ASSERT_GT(chickenWidth, 0.0);
    const struct {
        CInstance* runner;
        double from, after;
    } kCases[] = {{rhino, 775, 785},   {rhino, 776, -125},  {chicken, 639, 649},
                  {chicken, 640, -chickenWidth + 10}, {chicken, 700, 700 - chickenWidth - 640 + 10},
                  {jogger, -39, -41},  {jogger, -40, 677},  {bees, -56, 693},
                  {skunk, 722, 724},   {skunk, 723, -80}};
    for (const auto& c : kCases) {
        Game_SetBuiltin(c.runner, B::x, c.from);
        m_harness->Step(1);
        EXPECT_EQ(Real(c.runner, B::x), c.after) << c.runner->object_index << " from " << c.from;
    }
}

} // namespace
