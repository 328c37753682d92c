// Contact, outside, bounce, snap, wrap and towards-point moves, and the
// motion built-ins. The moves are checked against a single-precision
// reference that keeps obstacles as plain rectangles and the mover as one
// pixel (a one-pixel sprite), so it shares nothing with the engine's
// collision code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Room/InstanceGeometry.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Game.h"
#include "Function/Function_Motion.h"
#include "Object/Object_Class.h"
#include "Room/Motion.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "support/BuiltinCall.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// ------------------------------------------------------------ reference ---

struct SBox {
    // Both ends belong to the box, so {15, 0, 20, 20} covers six pixel columns, 15 to 20.
    int32_t left, top, right, bottom;
    bool solid;
};

// Holds what the reference bounces read and change. An advanced bounce changes only the position
// here, takes direction and speed as arguments and returns the new direction.
struct SRefMover {
    float x, y, xprevious, yprevious, hspeed, vspeed;
};

// The mover's one-pixel box: its position rounded, halves to even.
bool RefClear(const std::vector<SBox>& boxes, bool all, float x, float y)
{
    // With a box starting at 15, an x of 14.5 rounds to 14 and is clear, while 14.6 rounds to 15
    // and hits.
    const long px = std::lrint(x), py = std::lrint(y);
    for (const SBox& b : boxes) {
        if ((all || b.solid) && px >= b.left && px <= b.right && py >= b.top && py <= b.bottom) return false;
    }
    return true;
}

int32_t RefSteps(float maxDistance)
{
    return maxDistance > 0.0f ? int32_t(std::lrint(maxDistance)) : 1000;
}

// Looks one step ahead and moves only if that step is clear, so it ends on the last free spot.
// From x 10 towards a wall at 15 it takes 11, 12, 13 and 14 and stops.
void RefContact(const std::vector<SBox>& boxes, bool all, float direction, float maxDistance, float* x, float* y)
{
    // A mover that starts blocked stays put, even if the spot one step ahead is clear.
    if (!RefClear(boxes, all, *x, *y)) return;
    // Angle, cosine, sine and running position all stay in float: the tests compare the result
    // with the engine's bit for bit, and a double anywhere would round differently. Y is reduced
    // by the sine because y grows downwards, so direction 90 moves up.
    const float a = direction * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    for (int32_t i = 0; i < RefSteps(maxDistance) && RefClear(boxes, all, *x + c, *y - s); ++i) {
        *x += c;
        *y -= s;
    }
}

// Tests the present spot, not the next, so a free start does not move and a blocked one ends on
// the first clear spot: from 17 in a wall over 15 to 20 it ends at 21. When the steps run out
// first, it stays where it got to, still inside.
void RefOutside(const std::vector<SBox>& boxes, bool all, float direction, float maxDistance, float* x, float* y)
{
    const float a = direction * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    for (int32_t i = 0; i < RefSteps(maxDistance) && !RefClear(boxes, all, *x, *y); ++i) {
        *x += c;
        *y -= s;
    }
}

// The speeds after a simple bounce; the position after the step back.
void RefSimpleBounce(const std::vector<SBox>& boxes, bool all, SRefMover* m)
{
    // The step back comes before the three probes, because they must start from the restored
    // position. It happens even if the previous position is blocked too.
    if (!RefClear(boxes, all, m->x, m->y)) {
        m->x = m->xprevious;
        m->y = m->yprevious;
    }
    const bool h = RefClear(boxes, all, m->x + m->hspeed, m->y);
    const bool v = RefClear(boxes, all, m->x, m->y + m->vspeed);
    const bool hv = RefClear(boxes, all, m->x + m->hspeed, m->y + m->vspeed);
    // Both speeds turn when both axes are blocked, and also when each axis alone is clear but the
    // diagonal is not, as when heading straight at a box's corner. Without that second case the
    // mover would go on into the corner.
    if ((!h && !v) || (h && v && !hv)) {
        m->hspeed = -m->hspeed;
        m->vspeed = -m->vspeed;
    } else if (!h) {
        m->hspeed = -m->hspeed;
    } else if (!v) {
        m->vspeed = -m->vspeed;
    }
}

// The new direction of an advanced bounce, or the old one when nothing
// was hit.
float RefAdvancedBounce(const std::vector<SBox>& boxes, bool all, SRefMover* m, float direction, float speed)
{
    // Counts blocked probes. A step back counts as one, so a mover that was inside something turns
    // even when its first probes are clear.
    int32_t hits = 0;
    if (!RefClear(boxes, all, m->x, m->y)) {
        m->x = m->xprevious;
        m->y = m->yprevious;
        hits = 1;
    }
    // Rounded to the nearest ten, halves to even: 44 becomes 40, and 315 becomes 320.
    const int32_t d = int32_t(std::lrint(double(direction) * 0.1)) * 10;
    int32_t side[2] = {d, d};
    const int32_t turn[2] = {-10, 10};
    // Turns away from d in steps of 10 degrees, first to one side and then to the other, until a
    // spot one step of speed away is clear. The direction d itself is not probed. If all 35 probes
    // fail, the side stays 350 degrees from d.
    for (int32_t s = 0; s < 2; ++s) {
        for (int32_t k = 1; k <= 35; ++k) {
            side[s] = d + turn[s] * k;
            const double r = side[s] * double(0.017453292f);
            if (RefClear(boxes, all, float(m->x + std::cos(r) * speed), float(m->y - std::sin(r) * speed))) break;
            ++hits;
        }
    }
    // Returns the direction as it was given, not rounded to ten degrees.
    if (hits == 0) return direction;
    // Mirrors d about the blocked arc. For direction 44 at (16, 20), speed 5 and a wall over x 20
    // to 25, d is 40 and the clear sides are -50 and 50, so the result is 180 - 40 - 50 + 50 =
    // 140. fmod keeps the sign of its first argument, so a negative result is lifted by 360.
    const float wrapped = std::fmod(float(180 - d + side[0] + side[1]), 360.0f);
    return wrapped < 0.0f ? wrapped + 360.0f : wrapped;
}

// ----------------------------------------------------------------- world ---

constexpr uint32_t kTracked = kObjectFlagVisible | kObjectFlagCollisionTree;

// Odd scenes search the collision tree; boxes stay rounded so that the
// reference's one-pixel mover still holds.
void UseTreeForScene(int32_t scene)
{
    // Must be called before a scene's walls are made, since Create hands each instance to the
    // collision code under the settings then in force.
    CollisionTreeEnabled = scene % 2 != 0;
    CollisionRoundBBox = CollisionTreeEnabled;
}

// A running room 640 x 480 in which walls are instances of box sprites;
// every object is tracked by the collision tree when it is switched on.
class MotionTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        // The base world is set up first, because AddSprite and AddObject below build on it.
        CInstanceWorld::SetUp();
        Collision_DeleteTree();
        m_room.width = 640;
        m_room.height = 480;
        Run_CurrentRoom = &m_room;
        // Rectangle edges are inclusive, so an all-zero rectangle is one pixel, the same mover the
        // reference assumes.
        m_mover = AddObject(AddSprite(tagZQRECT{0, 0, 0, 0}), 0, kTracked);
        m_bare = AddObject(-1);
    }

    void TearDown() override
    {
        // Takes the instances out of the room list and the id map before the base class tears
        // down. The loop destroys nothing, so it can walk m_instances directly.
        for (CInstance* instance : m_instances) {
            m_room.UnlinkInstance(instance);
            InstanceIdMap.Delete(instance->id);
        }
        CInstanceWorld::TearDown();
        Collision_DeleteTree();
        // These lists are global and outlive the test, so they are emptied to keep one test's
        // instances out of the next.
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
    }

    // Enters the instance in the room's list, the id map and the collision code, so that searches
    // by any of these find it. Remove and TearDown undo the first two.
    CInstance* Create(int32_t object, float x, float y)
    {
        CInstance* instance = Make(object, x, y);
        m_room.InsertInstanceByDepth(instance);
        InstanceIdMap.Insert(instance->id, instance);
        Collision_AddInstance(instance);
        return instance;
    }

    // The unlinking and the id lookup need a live instance, so Destroy comes last. The pointer
    // must not be used afterwards.
    void Remove(CInstance* instance)
    {
        m_room.UnlinkInstance(instance);
        InstanceIdMap.Delete(instance->id);
        Destroy(instance);
    }

    // A wall covering the box, solid or not.
    CInstance* Wall(const SBox& box)
    {
        // The rectangle is relative to the origin and the instance stands at the box's top left
        // corner: {15, 0, 20, 20} becomes a sprite rectangle of 0 to 5 by 0 to 20 placed at (15,
        // 0).
        const int32_t sprite = AddSprite(tagZQRECT{0, 0, box.right - box.left, box.bottom - box.top});
        // Each wall gets an object of its own, so a wall's object_index names that wall alone in
        // the tests that search by object.
        const int32_t object =
            AddObject(sprite, 0, kTracked | (box.solid ? kObjectFlagSolid : 0u));
        return Create(object, float(box.left), float(box.top));
    }

    void Walls(const std::vector<SBox>& boxes)
    {
        for (const SBox& box : boxes) Wall(box);
    }

    CInstance* Mover(float x, float y) { return Create(m_mover, x, y); }

    CRoom m_room;
    int32_t m_mover = -1;  // a one-pixel sprite
    int32_t m_bare = -1;   // no sprite
};

// Calls a registered motion built-in on self.
ScriptValue Call(const char* name, CInstance* self, std::vector<ScriptValue> args, CInstance* other = nullptr)
{
    // Registers only into an empty table, so that repeated calls do not register the functions
    // again.
    if (Code_Function_Table.count == 0) Game_RegisterMotionFunctions();
    int32_t id = -1;
    // The ASSERT macros return without a value and cannot be used here, so a failed lookup is
    // recorded and the null entry below ends the call with a default result.
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    ScriptValue result;
    const SBuiltinFunction* entry = Code_Function_Entry(id);
    if (entry == nullptr) return result;
    // Checks the test's own call: the list must have exactly the registered length.
    EXPECT_EQ(entry->argumentCount, int32_t(args.size())) << name;
    entry->function(&result, self, other, int32_t(args.size()), args.data());
    return result;
}

ScriptValue R(double value)
{
    return ScriptValue::FromReal(value);
}

// ------------------------------------------------------- contact, outside ---

TEST_F(MotionTest, ContactAndOutsideEdgeCases)
{
    const std::vector<SBox> walls = {{15, 0, 20, 20, true}};
    Walls(walls);
    struct SCase {
        bool outside;
        float x, y, direction, maxDistance, endX, endY;
    } cases[] = {
        {false, 10, 10, 0, 0, 14, 10},       // a wall 5 away: the last free pixel
        {false, 16, 10, 0, 0, 16, 10},       // starts inside: no move
        {false, 10, 10, 0, 0.4f, 10, 10},    // 0.4 rounds to no step
        {false, 10, 10, 0, 2, 12, 10},       // the step limit
        {false, 10, 10, 180, -1, -990, 10},  // open space: 1000 steps
        {true, 10, 10, 0, 0, 10, 10},        // starts free: no move
        {true, 17, 10, 0, 0, 21, 10},        // out of the wall on the far side
        {true, 17, 10, 90, 3, 17, 7},        // the step limit
    };
    for (const SCase& c : cases) {
        CInstance* m = Mover(c.x, c.y);
        if (c.outside)
            Motion_MoveOutside(m, false, c.direction, c.maxDistance);
        else
            Motion_MoveContact(m, false, c.direction, c.maxDistance);
        float rx = c.x, ry = c.y;
        if (c.outside)
            RefOutside(walls, false, c.direction, c.maxDistance, &rx, &ry);
        else
            RefContact(walls, false, c.direction, c.maxDistance, &rx, &ry);
        // Every case is checked twice: against the hand-worked end with a tolerance, as float
        // sines and cosines need not be exact, and against the reference with none.
        EXPECT_NEAR(m->x, c.endX, 1e-3) << c.x << " " << c.direction;
        EXPECT_NEAR(m->y, c.endY, 1e-3) << c.x << " " << c.direction;
        EXPECT_EQ(m->x, rx);
        EXPECT_EQ(m->y, ry);
        Remove(m);
    }
}

TEST_F(MotionTest, SolidOnlyIgnoresNonSolidAndAllDoesNot)
{
    Walls({{15, 0, 20, 20, false}});
    // Ends at 18, inside the wall, after all 8 steps. The second mover starts on row 12, because
    // with all set the first one, left on row 10, could block it too.
    CInstance* solidOnly = Mover(10, 10);
    Motion_MoveContact(solidOnly, false, 0, 8);
    EXPECT_FLOAT_EQ(solidOnly->x, 18.0f);
    CInstance* all = Mover(10, 12);
    Motion_MoveContact(all, true, 0, 8);
    EXPECT_FLOAT_EQ(all->x, 14.0f);
}

TEST_F(MotionTest, MarkedAndDeactivatedInstancesNeverBlock)
{
    CInstance* marked = Wall({15, 0, 20, 20, true});
    CInstance* deactivated = Wall({30, 0, 35, 20, true});
    // The flags are set after both walls have been entered in the room and the collision code, so
    // the check has to happen when a place is tested. The 40 steps from x 10 to 50 pass through
    // both walls.
    marked->marked = true;
    deactivated->deactivated = true;
    CInstance* m = Mover(10, 10);
    EXPECT_TRUE(Motion_PlaceClear(m, true, 17, 10));
    EXPECT_TRUE(Motion_PlaceClear(m, true, 32, 10));
    Motion_MoveContact(m, true, 0, 40);
    EXPECT_FLOAT_EQ(m->x, 50.0f);
}

// Random scenes of a few walls, with the tree off and on: every move
// equals the reference bit for bit, so the single-precision steps and the
// stopping rule agree.
TEST_F(MotionTest, MovesAgreeWithTheReferenceOnRandomScenes)
{
    // A fixed seed repeats the same scenes on each run. The distribution's algorithm is left to
    // the standard library, so another library may draw other scenes.
    std::mt19937 random(1149);
    auto uniform = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    // Covers the unlimited cases (0 and -1), one that rounds to no step (0.4), one that rounds up
    // (7.6) and plain limits.
    const float distances[] = {0.0f, 0.4f, 3.0f, 7.6f, -1.0f, 25.0f};
    for (int32_t scene = 0; scene < 40; ++scene) {
        UseTreeForScene(scene);
        std::vector<SBox> walls;
        for (int32_t i = uniform(1, 4); i > 0; --i) {
            // Edges are inclusive, so walls are 1 to 13 pixels wide and high. Two in three are
            // solid on average, so the all flag makes a difference.
            const int32_t l = uniform(0, 60), t = uniform(0, 60);
            walls.push_back(SBox{l, t, l + uniform(0, 12), t + uniform(0, 12), uniform(0, 2) != 0});
        }
        Walls(walls);
        for (int32_t trial = 0; trial < 20; ++trial) {
            // Positions in hundredths of a pixel make the rounding to a pixel count, which whole
            // numbers would not.
            const float x = float(uniform(0, 7000)) / 100.0f, y = float(uniform(0, 7000)) / 100.0f;
            const float direction = float(uniform(0, 3600)) / 10.0f;
            const float distance = distances[uniform(0, 5)];
            const bool all = uniform(0, 1) != 0;
            // Both moves start from the same place, each with a fresh mover.
            for (bool outside : {false, true}) {
                CInstance* m = Mover(x, y);
                float rx = x, ry = y;
                if (outside) {
                    Motion_MoveOutside(m, all, direction, distance);
                    RefOutside(walls, all, direction, distance, &rx, &ry);
                } else {
                    Motion_MoveContact(m, all, direction, distance);
                    RefContact(walls, all, direction, distance, &rx, &ry);
                }
                EXPECT_EQ(m->x, rx) << outside;
                EXPECT_EQ(m->y, ry) << outside;
                // With all set, a mover left behind would block later ones, and the reference
                // knows only the walls.
                Remove(m);
            }
        }
        // Walks a copy, since Remove destroys the instances the list names. The old walls must be
        // gone before the next scene, whose reference holds only its own.
        for (CInstance* instance : std::vector<CInstance*>(m_instances)) {
            Remove(instance);
        }
    }
}

// ---------------------------------------------------------------- bounce ---

TEST_F(MotionTest, SimpleBounceEdgeCases)
{
    // A vertical wall at x 20..25 and a floor at y 30..35.
    const std::vector<SBox> walls = {{20, 0, 25, 35, true}, {0, 30, 25, 35, true}};
    Walls(walls);
    // Traced for (17, 10) with speeds 4 and 1: x 21 lies in the wall and y 11 is free, so only
    // hspeed turns. From (17, 27) with 4 and 4, x 21 meets the wall and y 31 the floor, so both
    // turn.
    struct SCase {
        float x, y, hspeed, vspeed, endH, endV;
    } cases[] = {
        {17, 10, 4, 1, -4, 1},   // against the wall: hspeed only
        {10, 27, 1, 4, 1, -4},   // against the floor: vspeed only
        {17, 27, 4, 4, -4, -4},  // into the corner: both
        {10, 10, 2, 2, 2, 2},    // free: unchanged
    };
    for (const SCase& c : cases) {
        CInstance* m = Mover(c.x, c.y);
        m->SetHSpeed(c.hspeed);
        m->SetVSpeed(c.vspeed);
        // The flags are advanced and then all, whereas the contact and outside moves take all
        // right after the instance.
        Motion_MoveBounce(m, false, false);
        EXPECT_FLOAT_EQ(m->hspeed, c.endH) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(m->vspeed, c.endV) << c.x << "," << c.y;
        Remove(m);
    }
}

TEST_F(MotionTest, DiagonalOnlyBlockReversesBoth)
{
    // From (10, 10) the spots (15, 10) and (10, 15) are free, but (15, 15) lies in the box.
    Walls({{14, 14, 16, 16, true}});
    CInstance* m = Mover(10, 10);
    m->SetHSpeed(5);
    m->SetVSpeed(5);
    Motion_MoveBounce(m, false, true);
    EXPECT_FLOAT_EQ(m->hspeed, -5.0f);
    EXPECT_FLOAT_EQ(m->vspeed, -5.0f);
}

TEST_F(MotionTest, BlockedBouncerStepsBackToItsPreviousPosition)
{
    Walls({{20, 0, 25, 40, true}});
    CInstance* m = Mover(18, 10);
    // The mover stood free at 18 and is now at 21, inside the wall. After the step back the probe
    // at 18 + 3 = 21 is blocked again, so hspeed turns.
    m->xprevious = 18;
    m->yprevious = 10;
    m->SetPosition(21, 10);
    m->SetHSpeed(3);
    Motion_MoveBounce(m, false, false);
    EXPECT_FLOAT_EQ(m->x, 18.0f);
    EXPECT_FLOAT_EQ(m->hspeed, -3.0f);
}

TEST_F(MotionTest, AdvancedBounceRoundsTheDirectionToTenDegrees)
{
    const std::vector<SBox> walls = {{20, 0, 25, 40, true}};
    Walls(walls);
    // Direction 0 has clear sides at -50 and 50 and comes back as 180. 315 rounds to 320 with
    // sides at 310 and 410, which gives 180 - 320 + 310 + 410 = 580, wrapped to 220.
    for (float direction : {44.0f, 0.0f, 10.0f, 315.0f}) {
        CInstance* m = Mover(16, 20);
        m->SetDirection(direction);
        m->SetSpeed(5);
        SRefMover ref{16, 20, 16, 20, m->hspeed, m->vspeed};
        const float expected = RefAdvancedBounce(walls, false, &ref, direction, 5.0f);
        Motion_MoveBounce(m, true, false);
        EXPECT_FLOAT_EQ(m->direction, expected) << direction;
        Remove(m);
    }
    // Far from the wall no probe is blocked, so the direction stays 44 and is not rounded to 40.
    CInstance* m = Mover(100, 20);
    m->SetDirection(44);
    m->SetSpeed(5);
    Motion_MoveBounce(m, true, false);
    EXPECT_FLOAT_EQ(m->direction, 44.0f) << "nothing hit: unchanged";
}

TEST_F(MotionTest, BouncesAgreeWithTheReferenceOnRandomScenes)
{
    std::mt19937 random(4149);
    auto uniform = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    for (int32_t scene = 0; scene < 30; ++scene) {
        UseTreeForScene(scene);
        std::vector<SBox> walls;
        for (int32_t i = uniform(1, 5); i > 0; --i) {
            const int32_t l = uniform(0, 50), t = uniform(0, 50);
            walls.push_back(SBox{l, t, l + uniform(0, 10), t + uniform(0, 10), uniform(0, 2) != 0});
        }
        Walls(walls);
        for (int32_t trial = 0; trial < 20; ++trial) {
            const bool all = uniform(0, 1) != 0, advanced = uniform(0, 1) != 0;
            const float px = float(uniform(0, 60)), py = float(uniform(0, 60));
            const float direction = float(uniform(0, 359)), speed = float(uniform(1, 80)) / 10.0f;
            CInstance* m = Mover(px, py);
            m->SetDirection(direction);
            m->SetSpeed(speed);
            // Sets the mover up as if it had just moved one step, so that some trials land in a
            // wall and must step back. The previous position may itself be blocked, and engine and
            // reference must agree there too.
            m->xprevious = px;
            m->yprevious = py;
            m->SetPosition(px + m->hspeed, py + m->vspeed);
            // Copied from the mover before the bounce changes it, and from its fields rather than
            // the drawn numbers, so that both sides start from exactly the same floats.
            SRefMover ref{m->x, m->y, px, py, m->hspeed, m->vspeed};
            const float refDirection = m->direction, refSpeed = m->speed;
            Motion_MoveBounce(m, advanced, all);
            if (advanced) {
                // The reference call also steps ref back, so it has to run before the positions
                // are compared below.
                EXPECT_FLOAT_EQ(m->direction, RefAdvancedBounce(walls, all, &ref, refDirection, refSpeed));
            } else {
                RefSimpleBounce(walls, all, &ref);
                EXPECT_EQ(m->hspeed, ref.hspeed);
                EXPECT_EQ(m->vspeed, ref.vspeed);
            }
            EXPECT_EQ(m->x, ref.x);
            EXPECT_EQ(m->y, ref.y);
            Remove(m);
        }
        for (CInstance* instance : std::vector<CInstance*>(m_instances)) {
            Remove(instance);
        }
    }
}

// ------------------------------------------------------ snap, wrap, towards ---

TEST_F(MotionTest, SnapRoundsHalvesToEven)
{
    // Traced: 24 / 16 = 1.5 rounds to 2 and gives 32, 8 / 16 = 0.5 rounds to 0, and 40 / 16 = 2.5
    // rounds to 2 and gives 32 again. A snap of zero or less leaves its axis alone.
    struct SCase {
        float x, y, hsnap, vsnap, endX, endY;
    } cases[] = {
        {24, 5, 16, 0, 32, 5}, {8, 5, 16, 0, 0, 5},      {40, 5, 16, 0, 32, 5},
        {5, 24, 0, 16, 5, 32}, {5, 7, -4, 4, 5, 8},       {-24, -8, 16, 16, -32, 0},
        {3.5f, 2.5f, 1, 1, 4, 2},
    };
    for (const SCase& c : cases) {
        CInstance* m = Mover(c.x, c.y);
        Motion_MoveSnap(m, c.hsnap, c.vsnap);
        EXPECT_FLOAT_EQ(m->x, c.endX) << c.x;
        EXPECT_FLOAT_EQ(m->y, c.endY) << c.y;
    }
}

TEST_F(MotionTest, WrapUsesTheSpriteSizeAndTheSpeedSign)
{
    // The shift is the room size plus the sprite size: -1 becomes -1 + 640 + 16 = 655, and 490
    // becomes 490 - 480 - 16 = -6. It happens only when the speed points out of the room on that
    // side.
    struct SCase {
        bool sprite;
        float x, y, hspeed, vspeed, endX, endY;
    } cases[] = {
        {false, -1, 10, -2, 0, 639, 10},    // no sprite: exactly the room width
        {false, 641, 10, 2, 0, 1, 10},
        {false, -1, 10, 2, 0, -1, 10},      // moving right: stays
        {false, 10, -3, 0, -1, 10, 477},
        {true, -1, 10, -2, 0, 655, 10},     // 16-pixel sprite
        {true, 10, 490, 0, 1, 10, -6},
    };
    const int32_t sprite = AddSprite(tagZQRECT{0, 0, 15, 15});
    const int32_t withSprite = AddObject(sprite);
    for (const SCase& c : cases) {
        CInstance* m = Create(c.sprite ? withSprite : m_bare, c.x, c.y);
        m->SetHSpeed(c.hspeed);
        m->SetVSpeed(c.vspeed);
        Motion_MoveWrap(m, true, true);
        EXPECT_FLOAT_EQ(m->x, c.endX) << c.x;
        EXPECT_FLOAT_EQ(m->y, c.endY) << c.y;
    }
}

TEST_F(MotionTest, TowardsPointKeepsTheSpeedGiven)
{
    // The offset to the target is (3, -4), of length 5, so a speed of 10 splits into 6 and -8.
    CInstance* m = Mover(10, 10);
    Motion_MoveTowardsPoint(m, 13, 6, 10);
    EXPECT_FLOAT_EQ(m->speed, 10.0f);
    EXPECT_NEAR(m->hspeed, 6.0f, 1e-4);
    EXPECT_NEAR(m->vspeed, -8.0f, 1e-4);
}

// -------------------------------------------------------------- built-ins ---

TEST_F(MotionTest, PlaceSnappedAndPlaceMeeting)
{
    // Brackets the tolerance: 0.0005 off the grid still counts as snapped, 0.002 does not. A snap
    // of 0 leaves that axis out, so the third call looks only at y.
    CInstance* m = Mover(32.0005f, 16);
    EXPECT_EQ(Call("place_snapped", m, {R(16), R(0)}).real, 1.0);
    m->SetPosition(32.002f, 16);
    EXPECT_EQ(Call("place_snapped", m, {R(16), R(0)}).real, 0.0);
    EXPECT_EQ(Call("place_snapped", m, {R(0), R(16)}).real, 1.0);
    // Covers (41, 10) and is not solid, so place_free reports the spot free while place_empty does
    // not.
    CInstance* wall = Wall({40, 0, 45, 20, false});
    EXPECT_EQ(Call("place_meeting", m, {R(41), R(10), R(-4)}).real, 0.0);
    EXPECT_EQ(Call("place_meeting", m, {R(41), R(10), R(wall->object_index)}).real, 1.0);
    EXPECT_EQ(Call("place_meeting", m, {R(41), R(10), R(-3)}).real, 1.0);
    EXPECT_EQ(Call("place_meeting", m, {R(41), R(10), R(-1)}).real, 0.0);
    // The one call here that passes an other instance, and -2 finds the wall through it.
    EXPECT_EQ(Call("place_meeting", m, {R(41), R(10), R(-2)}, wall).real, 1.0);
    EXPECT_EQ(Call("place_free", m, {R(41), R(10)}).real, 1.0);
    EXPECT_EQ(Call("place_empty", m, {R(41), R(10)}).real, 0.0);
    EXPECT_FLOAT_EQ(m->x, 32.002f) << "place tests move self back";
}

TEST_F(MotionTest, MoveWrapBuiltinWrapsPastTheMargin)
{
    // No speed is set, since the built-in goes by position alone. With a margin of 10, -5 is still
    // within it and stays, while -11 becomes -11 + 640 + 2 * 10 = 649. Standing exactly at 640
    // does not wrap.
    struct SCase {
        float x, margin, endX;
    } cases[] = {{-1, 0, 639}, {641, 0, 1}, {-5, 10, -5}, {-11, 10, 649}, {640, 0, 640}};
    for (const SCase& c : cases) {
        CInstance* m = Mover(c.x, 10);
        Call("move_wrap", m, {ScriptValue::FromBool(true), ScriptValue::FromBool(false), R(c.margin)});
        EXPECT_FLOAT_EQ(m->x, c.endX) << c.x;
        EXPECT_FLOAT_EQ(m->y, 10.0f);
    }
}

TEST_F(MotionTest, Distances)
{
    // The box covers 100 to 109 on both axes. (97, 96) is 3 and 4 short of the corner, and (112,
    // 113) is 3 and 4 past the other, so both distances are 5.
    CInstance* box = Wall({100, 100, 109, 109, false});
    EXPECT_DOUBLE_EQ(Call("distance_to_point", box, {R(105), R(105)}).real, 0.0);
    EXPECT_DOUBLE_EQ(Call("distance_to_point", box, {R(97), R(96)}).real, 5.0);
    EXPECT_DOUBLE_EQ(Call("distance_to_point", box, {R(112), R(113)}).real, 5.0);
    const int32_t lonely = AddObject(-1);
    // 1000000 is the result when there is no instance to measure to, either because the object has
    // none or because the only one is the caller.
    EXPECT_DOUBLE_EQ(Call("distance_to_object", box, {R(lonely)}).real, 1000000.0);
    EXPECT_DOUBLE_EQ(Call("distance_to_object", box, {R(box->object_index)}).real, 1000000.0) << "self skipped";
    CInstance* near = Mover(112, 113);
    // Level with the box, so only the x gap counts: 200 - 109 = 91. Once the nearer mover is
    // marked, the search by object falls back to this one.
    CInstance* far = Mover(200, 105);
    EXPECT_FLOAT_EQ(Instance_BoxDistance(near, box), 5.0f);
    EXPECT_FLOAT_EQ(Instance_BoxDistance(far, box), 91.0f);
    EXPECT_DOUBLE_EQ(Call("distance_to_object", box, {R(m_mover)}).real, 5.0);
    near->marked = true;
    EXPECT_DOUBLE_EQ(Call("distance_to_object", box, {R(m_mover)}).real, 91.0);
    CInstance* touching = Mover(109, 105);
    // Searches by instance id instead of object. The mover stands on the box's last column, so the
    // distance is 0.
    EXPECT_DOUBLE_EQ(Call("distance_to_object", box, {R(touching->id)}).real, 0.0);
}

TEST_F(MotionTest, MoveRandomStaysPutWhenNothingIsFreeAndSnaps)
{
    // A solid wall over the whole room.
    Wall({-10, -10, 700, 500, true});
    CInstance* m = Mover(5, 5);
    Call("move_random", m, {R(32), R(0)});
    EXPECT_FLOAT_EQ(m->x, 5.0f);
    EXPECT_FLOAT_EQ(m->y, 5.0f);
    // The wall was the first instance made, so it is the front one. Without its solid flag it no
    // longer blocks, and move_random finds places.
    m_instances.front()->solid = false;
    for (int32_t i = 0; i < 50; ++i) {
        Call("move_random", m, {R(32), R(0)});
        // Only x is snapped, to multiples of 32. The vertical snap is 0, so y is only checked
        // against the room.
        EXPECT_EQ(std::fmod(m->x, 32.0f), 0.0f);
        EXPECT_TRUE(m->x >= 0 && m->x < 640 && m->y >= 0 && m->y < 480);
    }
}

TEST_F(MotionTest, MoveRandomKeepsAnOffsetBoxInsideTheRoom)
{
    // The box lies 20 to 35 pixels right of the origin, so the low bound
    // is negative.
    const int32_t sprite = AddSprite(tagZQRECT{0, 0, 15, 15}, -20, 0);
    CInstance* m = Create(AddObject(sprite), 50, 50);
    for (int32_t i = 0; i < 50; ++i) {
        Call("move_random", m, {R(0), R(0)});
        // Recomputes the box so that the edges checked below belong to the new position.
        Compute_BoundingBox(m, false);
        EXPECT_GE(m->bbox_left, 0);
        EXPECT_LE(m->bbox_right, 640);
        EXPECT_GE(m->bbox_top, 0);
        EXPECT_LE(m->bbox_bottom, 480);
    }
}

TEST_F(MotionTest, MotionSetAddContactAndPathEnd)
{
    CInstance* m = Mover(10, 10);
    Call("motion_set", m, {R(90), R(3)});
    EXPECT_NEAR(m->vspeed, -3.0f, 1e-5);
    // 3 upwards and 4 to the right add up to a speed of 5.
    Call("motion_add", m, {R(0), R(4)});
    EXPECT_FLOAT_EQ(m->speed, 5.0f);
    Walls({{15, 0, 20, 20, true}});
    Call("move_contact", m, {R(0)});
    EXPECT_FLOAT_EQ(m->x, 14.0f);
    m->SetPosition(16, 10);
    // Differs from Motion_MoveContact, which leaves a blocked mover where it is: from 16 this goes
    // out past the wall's last column, 20, to 21.
    Call("move_contact", m, {R(0)});
    EXPECT_FLOAT_EQ(m->x, 21.0f) << "blocked: moves out instead";
    m->path_index = 3;
    Call("path_end", m, {});
    EXPECT_EQ(m->path_index, -1);
}

// Every motion and collision built-in given one argument fewer than it is
// registered with is refused whole: the report names it, the result stays
// undefined and the caller has not moved. A body reading past its
// arguments fails here under the sanitizers (no arguments at all come as a
// null array).
TEST_F(MotionTest, TooFewArgumentsAreRefusedAndNothingMoves)
{
    // The count at the end relies on the table holding just the two groups registered here.
    CBuiltinTableScope table;
    Game_RegisterMotionFunctions();
    Game_RegisterCollisionFunctions();
    CErrorStateGuard errors;
    Console_Headless = true;
    Walls({{12, 0, 20, 20, true}});
    CInstance* m = Mover(14, 10);  // inside the wall: the outside moves would move it
    m->SetSpeed(3.0f);
    m->SetDirection(45.0f);
    const float x = m->x, y = m->y, hspeed = m->hspeed, vspeed = m->vspeed;
    int32_t refused = 0;
    for (int32_t id = 0; id < Code_Function_Table.count; ++id) {
        SBuiltinFunction* entry = Code_Function_Entry(id);
        // With no arguments registered there is no shorter call to try.
        if (entry->argumentCount == 0) continue;
        std::vector<ScriptValue> tooFew(size_t(entry->argumentCount - 1), R(1));
        // The search below starts at this length, so an earlier report cannot pass for this
        // call's.
        const size_t before = errors.Logged().size();
        ScriptValue result;
        // Set by hand, because the loop calls the function pointer directly, and cleared again
        // after the call.
        Code_Function_Current = entry;
        entry->function(&result, m, m, int32_t(tooFew.size()), tooFew.empty() ? nullptr : tooFew.data());
        Code_Function_Current = nullptr;
        EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << entry->name;
        EXPECT_NE(errors.Logged().find(std::string(entry->name) + "() - wrong number of arguments", before),
                  std::string::npos)
            << entry->name;
        EXPECT_TRUE(m->x == x && m->y == y && m->hspeed == hspeed && m->vspeed == vspeed && m->path_index == -1)
            << entry->name;
        ++refused;
    }
    // Registering another built-in that takes arguments in either group changes this number.
    EXPECT_EQ(refused, 31) << "22 motion and 10 collision built-ins, path_end taking none";
    EXPECT_FALSE(Error_Quitting) << "the report is not fatal";
}

}  // namespace
