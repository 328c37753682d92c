// The shots of a level room in the built game: blasts that expire into one
// hit effect and draw a fading trail (read back and checked by numpy), the
// rage bomb's burst, and the enemy shots' aim, lifetime and ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "LevelTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;

class LevelShotsTest : public LevelTest {
protected:
    void SetUp() override
    {
        Boot();
        Enter(kCastle);
    }

    static bool Marked(CInstance* instance) { return instance->marked; }
};

// numpy's picture of the trail: sprite 8's first frame as the game data
// lays it out (six 4-texel columns of the blast's colour, the n-th from
// row 5 - n // 2, 2 + n high, alpha 40 n + 30; origin at its centre),
// drawn over the background at x - 2 hspeed (scale 0.8, alpha 0.33) and
// x - hspeed (0.9, 0.66). Pixels whose texel and its neighbours agree are
// compared within 2/255; every pixel away from the copies and the blast
// must be the background. Prints "checked <far> <near> bad <n> <first>".
constexpr const char* kTrailOracle = R"(
import sys
import numpy as np
lines = open(sys.argv[1]).read().split('\n')
x0, y0, w, h = map(int, lines[0].split())
bx, by, hs = map(float, lines[1].split())
bg = np.array(lines[2].split(), dtype=np.uint32).reshape(h, w)
drawn = np.array(lines[3].split(), dtype=np.uint32).reshape(h, w)
def rgb(words):
    return np.stack([(words >> s) & 255 for s in (0, 8, 16)], axis=-1).astype(np.float64)
bg, drawn = rgb(bg), rgb(drawn)
tex = np.zeros((12, 24, 4))
for n in range(6):
    tex[5 - n // 2:5 - n // 2 + 2 + n, 4 * n:4 * n + 4] = (0x40, 0xE0, 0xFF, 40 * n + 30)
expected = bg.copy()
near_sprite = np.zeros((h, w), dtype=bool)
checked = []
bad = []
for behind, scale, alpha in ((2, 0.8, 0.33), (1, 0.9, 0.66)):
    cx = bx - behind * hs
    count = 0
    for py in range(h):
        for px in range(w):
            u = (x0 + px + 0.5 - cx) / scale + 12
            v = (y0 + py + 0.5 - by) / scale + 6
            if -2 <= u <= 26 and -2 <= v <= 14:
                near_sprite[py, px] = True
            iu, iv = int(np.floor(u)), int(np.floor(v))
            if not (1 <= iu <= 22 and 1 <= iv <= 10):
                continue
            block = tex[iv - 1:iv + 2, iu - 1:iu + 2]
            if not (block == block[1, 1]).all() or block[1, 1, 3] == 0:
                continue
            a = block[1, 1, 3] / 255 * alpha
            want = bg[py, px] * (1 - a) + block[1, 1, :3] * a
            count += 1
            if np.abs(drawn[py, px] - want).max() > 2:
                bad.append('%d,%d want %s got %s' % (x0 + px, y0 + py, want.round(1), drawn[py, px]))
    checked.append(count)
for py in range(h):
    for px in range(w):
        if near_sprite[py, px] or abs(x0 + px + 0.5 - bx) <= 16:
            continue
        if np.abs(drawn[py, px] - bg[py, px]).max() > 0:
            bad.append('%d,%d not background' % (x0 + px, y0 + py))
print('checked %d %d bad %d %s' % (checked[0], checked[1], len(bad), bad[0] if bad else ''))
)";

std::string Words(const std::vector<uint32_t>& words)
{
    std::ostringstream out;
    for (uint32_t word : words) out << word << ' ';
    return out.str();
}

} // namespace

// A blast that hits nothing is destroyed after 63 steps and leaves one hit
// effect; one made during combo rapid fire shows frame 1 for good.
TEST_F(LevelShotsTest, BlastsExpireIntoOneHitEffect)
{
    SetSlot(m_player, V::fire_speed, 20);
    CInstance* combo = Make(kBlast, 100, 420);
    SetSlot(m_player, V::fire_speed, 1);
    CInstance* plain = Make(kBlast, 100, 440);
    EXPECT_EQ(Builtin(combo, B::image_index), 1.0);
    EXPECT_EQ(Builtin(plain, B::image_index), 0.0);
    EXPECT_EQ(Builtin(plain, B::speed), 10.0);
    const size_t effects = Count(kHitEffect);
    m_harness->Step(62);
    EXPECT_EQ(Count(kBlast), 2u);
    EXPECT_EQ(Builtin(combo, B::image_index), 1.0);
    m_harness->Step(1);
    EXPECT_EQ(Count(kBlast), 0u);
    ASSERT_EQ(Count(kHitEffect), effects + 2);
    const CInstance* effect = Live(kHitEffect).back();
    EXPECT_EQ(effect->x, 100.0f + 62 * 10) << "it ends before the 63rd move";
    EXPECT_EQ(effect->y, 440.0f);
}

// The trail: two copies of sprite 8, one and two steps' travel behind the
// blast, where numpy puts them. The world stands still for the read-back;
// a fast blast keeps the copies apart.
TEST_F(LevelShotsTest, TheTrailReadBackMatchesNumpy)
{
    for (int32_t layer = 0; layer < 5; ++layer) SetBuiltin(m_player, B::background_hspeed, 0, layer);
    CInstance* blast = Make(kBlast, 420, 400);
    SetBuiltin(blast, B::speed, 40);
    SetBuiltin(blast, B::visible, 0);
    m_harness->Step(1);
    const int32_t x0 = 300, y0 = 385, w = 200, h = 30;
    const std::vector<uint32_t> background = m_harness->ReadPixels(x0, y0, w, h);
    SetBuiltin(blast, B::visible, 1);
    m_harness->Step(1);
    const std::vector<uint32_t> drawn = m_harness->ReadPixels(x0, y0, w, h);
    ASSERT_EQ(drawn.size(), size_t(w * h));
    ASSERT_EQ(Builtin(blast, B::hspeed), 40.0);

    std::ostringstream input;
    input << x0 << ' ' << y0 << ' ' << w << ' ' << h << '\n'
          << Builtin(blast, B::x) << ' ' << Builtin(blast, B::y) << ' ' << Builtin(blast, B::hspeed) << '\n'
          << Words(background) << '\n'
          << Words(drawn) << '\n';
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kTrailOracle, input.str(), &out)) << out;
    int32_t far = 0, near = 0, bad = -1;
    ASSERT_EQ(sscanf(out.c_str(), "checked %d %d bad %d", &far, &near, &bad), 3) << out;
    EXPECT_GT(far, 10) << out;
    EXPECT_GT(near, 10) << out;
    EXPECT_EQ(bad, 0) << out;
}

// The rage bomb falls at 6 a step and bursts for 20 steps below y 236 (the
// single-precision scale passes 13 at 13.0000029), taking 90 from every
// boss once per bomb; ships die with their kill saved; walls go.
TEST_F(LevelShotsTest, TheRageBombBurstsFor20Steps)
{
    CInstance* bomb = Make(5, 320, 240);
    EXPECT_EQ(Builtin(bomb, B::vspeed), 6.0);
    int32_t steps = 0;
    while (!Marked(bomb) && steps < 30) {
        lcl_Object_obj_rage_bomb_Step_0(bomb, bomb);
        ++steps;
        if (steps == 19) {
            EXPECT_FALSE(Game_Above(Game_Builtin(bomb, B::image_xscale), 13));
        }
    }
    EXPECT_EQ(steps, 20);
    EXPECT_EQ(float(Builtin(bomb, B::image_xscale)), 13.0000029f);
    EXPECT_EQ(Builtin(bomb, B::sprite_index), 1.0);
    EXPECT_EQ(Builtin(bomb, B::vspeed), 0.0);
    m_harness->Step(1);

    SetGlobal(V::story_mode, 0);
    std::vector<CInstance*> bosses = {Make(kMask, 300, 300), Make(kBoss, 300, 300)};
    for (CInstance* boss : bosses) {
        SetBuiltin(boss, B::alarm, -1, 0);
        SetSlot(boss, V::hp, 1000);
    }
    CInstance* ship = Make(kShip, 560, 120);
    SetBuiltin(ship, B::alarm, -1, 0);
    Make(kWall, 600, 400);
    SetGlobal(V::ships_d, 3);
    Make(5, 320, 200);
    Make(5, 320, 210);
    m_harness->Step(4);
    for (CInstance* boss : bosses) EXPECT_EQ(Slot(boss, V::hp), 1000.0) << "not yet below 236";
    m_harness->Step(40);
    EXPECT_EQ(Count(5), 0u);
    for (CInstance* boss : bosses) EXPECT_EQ(Slot(boss, V::hp), 1000.0 - 180) << "90 once per bomb";
    EXPECT_EQ(Count(kShip), 0u);
    EXPECT_EQ(Count(kWall), 0u);
    EXPECT_EQ(Global(V::ships_d), 4.0);
    EXPECT_TRUE(SavedHas("Stats/ships_d=\"4\"")) << Saved();
}

// obj_direct_a aims once at the player as numpy's float32 does; with no
// player at (0, 0); on the player it flies right.
TEST_F(LevelShotsTest, AimedShotsAimAsFloat32Does)
{
    const double px = Builtin(m_player, B::x), py = Builtin(m_player, B::y);
    const double kFrom[][2] = {{600, 100}, {450.5, 333.25}, {px, 50}, {px, py}, {20, py + 0.1}, {617.3, py}};
    std::ostringstream input;
    std::vector<double> ours;
    for (const auto& from : kFrom) {
        CInstance* shot = Make(kDirectShot, from[0], from[1]);
        ours.push_back(Builtin(shot, B::direction));
        EXPECT_EQ(Builtin(shot, B::image_angle), ours.back());
        EXPECT_EQ(Builtin(shot, B::speed), 15.0);
        input << float(from[0]) << ' ' << float(from[1]) << ' ' << px << ' ' << py << '\n';
    }
    Fast_InstanceDestroy(m_player, m_player, 0, nullptr);
    m_harness->Step(1);
    ASSERT_EQ(Count(kPlayer), 0u);
    CInstance* blind = Make(kDirectShot, 300, 200);
    ours.push_back(Builtin(blind, B::direction));
    input << 300 << ' ' << 200 << ' ' << 0 << ' ' << 0 << '\n';

    const char* const script = R"(
import sys
import numpy as np
for line in open(sys.argv[1]).read().split('\n'):
    if not line.strip():
        continue
    x1, y1, x2, y2 = (np.float32(v) for v in line.split())
    dx, dy = x2 - x1, y2 - y1
    if dx == 0:
        d = np.float32(270 if dy > 0 else (90 if dy < 0 else 0))
    else:
        a = np.arctan2(dy, dx) * np.float32(180 / np.pi)
        d = np.float32(360) - a if a > 0 else -a
    print(repr(float(np.float32(d))))
)";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, input.str(), &out)) << out;
    std::istringstream lines(out);
    for (double direction : ours) {
        double want = -1;
        lines >> want;
        EXPECT_NEAR(direction, want, 1e-4) << out;
    }
    EXPECT_EQ(ours[3], 0.0) << "on the player";
}

// An enemy shot flies left at 15 for 63 steps; the zone removes shots
// only while fire_speed is exactly 20; every end leaves one hit effect.
TEST_F(LevelShotsTest, EnemyShotsEndOnceEachWay)
{
    CInstance* shot = Make(kShot, 600, 100);
    EXPECT_EQ(Builtin(shot, B::direction), 180.0);
    EXPECT_EQ(Builtin(shot, B::image_angle), 180.0);
    for (double fireSpeed : {19.5, 20.5, 19.99}) {
        SetSlot(m_player, V::fire_speed, fireSpeed);
        m_harness->Step(1);
        EXPECT_EQ(Count(kShot), 1u) << fireSpeed;
    }
    SetSlot(m_player, V::fire_speed, 1);
    size_t effects = Count(kHitEffect);
    m_harness->Step(59);
    EXPECT_EQ(Count(kShot), 1u);
    m_harness->Step(1);
    EXPECT_EQ(Count(kShot), 0u) << "63 steps";
    EXPECT_EQ(Count(kHitEffect), effects + 1);

    Make(kShot, 600, 100);
    Make(kDirectShot, 600, 420);
    SetSlot(m_player, V::fire_speed, 20);
    effects = Count(kHitEffect);
    m_harness->Step(1);
    EXPECT_EQ(Count(kShot) + Count(kDirectShot), 0u) << "the zone at fire_speed 20";
    EXPECT_EQ(Count(kHitEffect), effects + 2);

    SetSlot(m_player, V::fire_speed, 1);
    Make(kShot, Builtin(m_player, B::x), Builtin(m_player, B::y));
    effects = Count(kHitEffect);
    m_harness->Step(1);
    EXPECT_EQ(Count(kShot), 0u) << "the player's hit";
    EXPECT_EQ(Count(kHitEffect), effects + 1);
}
