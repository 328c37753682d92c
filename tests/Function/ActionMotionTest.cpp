// The motion, path, instance and sprite actions in a running game, called
// through the built-in table with the calling instance as self: the
// relative flag and how each event starts with it clear, creation and
// destruction with the events they run (one trace), action_move's keypad
// directions, action_move_random's tries counted on the generator, the
// sprite actions, the direct-call variants, and calls that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/Instance.h"
#include "Room/InstanceGeometry.h"
#include "Base/ScriptValue.h"
#include "Room/Room_Events.h"
#include "Function/Function_Action.h"
#include "Function/Function_ActionMotion.h"
#include "Function/Function_Event.h"
#include "Path/Path_Class.h"
#include "Path/Path_Main.h"
#include "Room/Room.h"
#include "Runner/Loomcraft.h"
#include "Run/Run_Room.h"
#include "Support/Random.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "ActionTestSupport.h"
#include "../Room/InstanceBuiltinsTestSupport.h"

namespace {

using namespace action_test;

// Objects of the game, by index.
constexpr int32_t kCtrl = 0;
constexpr int32_t kMade = 1;
constexpr int32_t kVictim = 2;
constexpr int32_t kShaped = 3;
constexpr int32_t kCtrlId = 100001;
constexpr int32_t kSecondId = 100002;
constexpr int32_t kMissing = 99;
constexpr int32_t kShapedFrames = 3;

std::string Motion(const CInstance* i)
{
    return "hspeed " + Show(i->hspeed) + ", vspeed " + Show(i->vspeed) + ", speed " + Show(i->speed) +
           ", direction " + Show(i->direction);
}

std::string Place(const CInstance* i)
{
    return "(" + Show(i->x) + ", " + Show(i->y) + ")";
}

// A game whose controller, at (100, 50), runs `check` in its Step event of
// frame 1 and traces the relative flag at the start of every Step. The
// controller's user event 0 traces the flag it starts with and sets it.
// obj_made traces its creation events with where and how it moves;
// obj_victim's Destroy event kills its instance again; obj_victim and
// obj_shaped have a 10 x 10 sprite of three frames.
SHarnessGame ActionGame(THarnessAction check, std::vector<SHarnessInstance> placed = {})
{
    SHarnessGame game;
    const THarnessAction step = [check](CInstance* self, CInstance* other) {
        Trace("flag at Step start " + Show(ActionRelative));
        if (CEngineHarness::Current()->Frame() != 1) return;
        // Reports are written, not shown in a dialog whose answer ends
        // the game.
        Runner_ShowErrors = false;
        check(self, other);
    };
    const THarnessAction userEvent = [](CInstance* self, CInstance*) {
        Trace("  flag at event start " + Show(ActionRelative));
        SetRelative(self, true);
    };
    const THarnessAction created = [](CInstance* self, CInstance*) {
        Trace("  at " + Place(self) + ", speed " + Show(self->speed) + ", direction " + Show(self->direction));
    };
    const THarnessAction killAgain = [](CInstance* self, CInstance*) {
        Trace("  action_kill_object again");
        Action("action_kill_object", self);
    };
    game.sprites = {SHarnessSprite{10, 10, kShapedFrames}};
    game.objects = {
        {"obj_ctrl", {{EVENT_STEP, 0, step}, {EVENT_OTHER, kUserEventFirst, userEvent}}},
        {"obj_made", {{EVENT_PRE_CREATE, 0}, {EVENT_CREATE, 0, created}}},
        {"obj_victim", {{EVENT_DESTROY, 0, killAgain}, {EVENT_CLEAN_UP, 0}}},
        {"obj_shaped"},
    };
    game.objects[kVictim].sprite = 0;
    game.objects[kShaped].sprite = 0;
    placed.insert(placed.begin(), HarnessPlaced(kCtrl, kCtrlId, 100, 50));
    game.rooms = {HarnessRoom("room_a", placed)};
    return game;
}

// Boots the game, runs `frames` frames and stops; the trace, after checking
// that the check ran to its end.
std::vector<std::string> RunCheck(SHarnessGame game, const bool& ran, int32_t frames = 1)
{
    CEngineHarness harness(std::move(game));
    EXPECT_TRUE(harness.Booted()) << harness.ErrorOutput();
    if (!harness.Booted()) return {};
    harness.Step(frames);
    harness.Stop();
    EXPECT_TRUE(ran) << harness.TraceText();
    return harness.TraceLines();
}

int32_t InstanceCount()
{
    return int32_t(ActiveIds().size());
}

}  // namespace

// The relative flag adds to the current motion; creation happens at self's
// position plus the one given, with the motion given before Pre-Create and
// Create run, and both done before the action returns; four missing
// objects create nothing, one existing among them is always the one made;
// killing at self's position plus the one given runs Destroy and Clean Up,
// and a kill from the victim's own Destroy event, or any later one, runs
// no second Destroy; each
// event's code starts with the flag clear and gives the caller's flag back.
TEST(ActionMotion, RelativeFlagCreationAndDestructionTrace)
{
    bool ran = false;
    const auto check = [&ran](CInstance* self, CInstance*) {
        self->SetHSpeed(3);
        SetRelative(self, true);
        Action("action_set_hspeed", self, {Real(2)});
        Trace("relative hspeed 2 on 3: " + Motion(self));
        SetRelative(self, false);
        Action("action_set_motion", self, {Real(0), Real(3)});
        SetRelative(self, true);
        Action("action_set_motion", self, {Real(90), Real(4)});
        Trace("relative motion (90, 4) on hspeed 3: " + Motion(self));

        Trace("action_create_object(obj_made, 10, 10), relative");
        Action("action_create_object", self, {Real(kMade), Real(10), Real(10)});
        Trace("returned");
        SetRelative(self, false);
        Trace("action_create_object_motion(obj_made, 20, 30, 4, 90)");
        Action("action_create_object_motion", self, {Real(kMade), Real(20), Real(30), Real(4), Real(90)});
        const int32_t before = InstanceCount();
        const std::string reported = ReportedBy([self] {
            Action("action_create_object_random", self, Builtin_Reals({50, 51, 52, 53, 0, 0}));
        });
        Trace("four missing objects: " + std::to_string(InstanceCount() - before) + " made, report \"" + reported +
              "\"");
        Trace("action_create_object_random(50, obj_made, 52, 53, 5, 5) twice");
        for (int32_t i = 0; i < 2; ++i)
            Action("action_create_object_random", self, Builtin_Reals({50, kMade, 52, 53, 5, 5}));

        CInstance* victim = InstanceIdMap.Find(kSecondId);
        Trace("action_kill_position(205, 255), relative");
        SetRelative(self, true);
        Action("action_kill_position", self, {Real(205), Real(255)});
        SetRelative(self, false);
        Trace("action_kill_object on obj_victim");
        Action("action_kill_object", victim);
        Trace("victim marked " + Show(victim->marked));

        SetRelative(self, true);
        Event_Perform(self, self, EVENT_OTHER, kUserEventFirst);
        Trace("flag after the event, set before it " + Show(ActionRelative));
        SetRelative(self, false);
        Event_Perform(self, self, EVENT_OTHER, kUserEventFirst);
        Trace("flag after the event, clear before it " + Show(ActionRelative));
        SetRelative(self, true);
        ran = true;
    };
    const std::vector<std::string> trace =
        RunCheck(ActionGame(check, {HarnessPlaced(kVictim, kSecondId, 300, 300)}), ran, 2);
    const std::vector<std::string> expected = {
        "frame 1",
        "Step obj_ctrl 100001",
        "flag at Step start 0",
        "relative hspeed 2 on 3: hspeed 5, vspeed 0, speed 5, direction 0",
        "relative motion (90, 4) on hspeed 3: hspeed 3, vspeed -4, speed 5, direction 53.1301",
        "action_create_object(obj_made, 10, 10), relative",
        "Pre-Create obj_made 100003",
        "Create obj_made 100003",
        "  at (110, 60), speed 0, direction 0",
        "returned",
        "action_create_object_motion(obj_made, 20, 30, 4, 90)",
        "Pre-Create obj_made 100004",
        "Create obj_made 100004",
        "  at (20, 30), speed 4, direction 90",
        "four missing objects: 0 made, report \"\"",
        "action_create_object_random(50, obj_made, 52, 53, 5, 5) twice",
        "Pre-Create obj_made 100005",
        "Create obj_made 100005",
        "  at (5, 5), speed 0, direction 0",
        "Pre-Create obj_made 100006",
        "Create obj_made 100006",
        "  at (5, 5), speed 0, direction 0",
        "action_kill_position(205, 255), relative",
        "Destroy obj_victim 100002",
        "  action_kill_object again",
        "Clean Up obj_victim 100002",
        "action_kill_object on obj_victim",
        "victim marked 1",
        "Other 10 obj_ctrl 100001",
        "  flag at event start 0",
        "flag after the event, set before it 1",
        "Other 10 obj_ctrl 100001",
        "  flag at event start 0",
        "flag after the event, clear before it 0",
        "frame 2",
        "Step obj_ctrl 100001",
        "flag at Step start 0",
        "stop",
    };
    EXPECT_EQ(trace, expected);
}

// Each keypad position alone gives its direction (the middle one stops);
// the relative flag adds the current speed; nine 0s change nothing; a text
// of any other length is reported and changes nothing; nine 1s draw every
// position about equally often.
TEST(ActionMotion, MoveTakesTheKeypadDirections)
{
    bool ran = false;
    const auto check = [&ran](CInstance* self, CInstance*) {
        const struct {
            const char* directions;
            float direction;
            float speed;
        } cases[] = {
            {"100000000", 225, 4}, {"010000000", 270, 4}, {"001000000", 315, 4},
            {"000100000", 180, 4}, {"000010000", 0, 0},   {"000001000", 0, 4},
            {"000000100", 135, 4}, {"000000010", 90, 4},  {"000000001", 45, 4},
        };
        for (const auto& c : cases) {
            self->SetDirection(10);
            self->SetSpeed(1);
            Action("action_move", self, {Text(c.directions), Real(4)});
            EXPECT_FLOAT_EQ(self->direction, c.direction) << c.directions;
            EXPECT_FLOAT_EQ(self->speed, c.speed) << c.directions;
        }
        self->SetSpeed(3);
        SetRelative(self, true);
        Action("action_move", self, {Text("000000010"), Real(2)});
        EXPECT_FLOAT_EQ(self->speed, 5.0f);
        EXPECT_FLOAT_EQ(self->direction, 90.0f);
        SetRelative(self, false);

        for (const char* unchanged : {"000000000", "00001000", "0000100000", ""}) {
            self->SetDirection(10);
            self->SetSpeed(1);
            const std::string motion = Motion(self);
            const SRandomState random = RandomState;
            const std::string reported =
                ReportedBy([self, unchanged] { Action("action_move", self, {Text(unchanged), Real(4)}); });
            const bool nine = std::string(unchanged).size() == 9;
            EXPECT_EQ(reported.find("Wrong argument to action_move().") != std::string::npos, !nine)
                << unchanged << ": " << reported;
            EXPECT_EQ(Motion(self), motion) << unchanged;
            EXPECT_EQ(random.index, RandomState.index) << unchanged << ": nothing drawn";
        }

        Random_SetSeed(2024);
        std::map<std::pair<float, float>, int32_t> seen;
        for (int32_t i = 0; i < 9000; ++i) {
            Action("action_move", self, {Text("111111111"), Real(4)});
            ++seen[{self->direction, self->speed}];
        }
        EXPECT_EQ(seen.size(), 9u);
        for (const auto& [outcome, count] : seen)
            EXPECT_TRUE(count > 850 && count < 1150) << outcome.first << " " << outcome.second << ": " << count;
        ran = true;
    };
    RunCheck(ActionGame(check), ran);
}

namespace {

// Whether the generator now stands exactly `steps` steps after `from`.
bool AdvancedBy(const SRandomState& from, int32_t steps)
{
    const SRandomState now = RandomState;
    RandomState = from;
    for (int32_t i = 0; i < steps; ++i) Random_NextUInt32();
    const bool same = std::equal(std::begin(now.state), std::end(now.state), std::begin(RandomState.state)) &&
                      now.index == RandomState.index;
    RandomState = now;
    return same;
}

// The running room at another size while the scope lives.
class CRoomSizeScope {
public:
    CRoomSizeScope(int32_t width, int32_t height) : m_width(Run_CurrentRoom->width), m_height(Run_CurrentRoom->height)
    {
        Run_CurrentRoom->width = width;
        Run_CurrentRoom->height = height;
    }
    ~CRoomSizeScope()
    {
        Run_CurrentRoom->width = m_width;
        Run_CurrentRoom->height = m_height;
    }
    CRoomSizeScope(const CRoomSizeScope&) = delete;
    CRoomSizeScope& operator=(const CRoomSizeScope&) = delete;

private:
    int32_t m_width;
    int32_t m_height;
};

}  // namespace

// In a 40 x 40 room wholly covered by a solid instance, action_move_random
// makes 99 tries (two draws each) and leaves the instance where it was; in
// a free room the first try lands on the snap grid with the box inside the
// room; a range of width 0 (box as wide as the room, or an instance
// without a shape in a room of height 0) leaves it in place and draws
// nothing.
TEST(ActionMotion, MoveRandomTriesNinetyNineTimes)
{
    bool ran = false;
    const auto check = [&ran](CInstance* self, CInstance*) {
        CInstance* mover = InstanceIdMap.Find(kSecondId);
        CInstance* cover = InstanceIdMap.Find(kSecondId + 1);
        ASSERT_NE(mover, nullptr);
        ASSERT_NE(cover, nullptr);
        cover->solid = true;
        cover->SetImageXScale(10);
        cover->SetImageYScale(10);
        {
            CRoomSizeScope size(40, 40);
            SRandomState before = RandomState;
            Action("action_move_random", mover, {Real(0), Real(0)});
            EXPECT_EQ(Place(mover), "(20, 20)");
            EXPECT_TRUE(AdvancedBy(before, 2 * 99));

            cover->solid = false;
            before = RandomState;
            Action("action_move_random", mover, {Real(16), Real(8)});
            EXPECT_TRUE(AdvancedBy(before, 2));
            EXPECT_TRUE(mover->x == 0.0f || mover->x == 16.0f) << Place(mover);
            EXPECT_TRUE(mover->y == 0.0f || mover->y == 8.0f || mover->y == 16.0f || mover->y == 24.0f)
                << Place(mover);
        }
        mover->SetPosition(20, 20);
        if (mover->bboxDirty) Compute_BoundingBox(mover, true);
        const struct {
            const char* what;
            CInstance* instance;
            int32_t width;
            int32_t height;
        } stays[] = {
            {"box as wide as the room", mover, mover->bbox_right - mover->bbox_left, 40},
            {"no shape, room of height 0", self, 40, 0},
        };
        for (const auto& c : stays) {
            CRoomSizeScope size(c.width, c.height);
            const std::string place = Place(c.instance);
            const SRandomState before = RandomState;
            Action("action_move_random", c.instance, {Real(0), Real(0)});
            EXPECT_EQ(Place(c.instance), place) << c.what;
            EXPECT_TRUE(AdvancedBy(before, 0)) << c.what;
        }
        ran = true;
    };
    RunCheck(ActionGame(check, {HarnessPlaced(kShaped, kSecondId, 20, 20), HarnessPlaced(kShaped, kSecondId + 1)}),
             ran);
}

namespace {

struct SActionCase {
    const char* what;
    bool relative;
    std::function<void(CInstance*)> setup;
    std::function<void(CInstance*)> call;
    std::function<std::string(CInstance*)> read;
    std::string expected;
};

std::string Gravity(const CInstance* i)
{
    return Show(i->gravity_direction) + " " + Show(i->gravity);
}

std::string MotionOf(const CInstance* i)
{
    return "speed " + Show(i->speed) + " direction " + Show(i->direction);
}

void StandStill(CInstance* i)
{
    i->SetSpeed(0);
    i->SetDirection(0);
    i->SetPosition(100, 50);
}

}  // namespace

// Every value the relative flag offsets, set and relative, through the
// built-ins and their direct-call variants; the moves without a relative
// form; the flag itself read as a bool.
TEST(ActionMotion, RelativeFormsAddToTheCurrentValues)
{
    bool ran = false;
    const auto check = [&ran](CInstance* self, CInstance*) {
        const auto vspeed3 = [](CInstance* i) { i->SetVSpeed(3); };
        const auto gravity = [](CInstance* i) {
            i->gravity_direction = 270;
            i->gravity = 0.25f;
        };
        const auto pathAt = [](CInstance* i) {
            i->path_position = 0.9f;
            i->path_speed = 3;
        };
        const auto call = [](const char* name, std::vector<double> args) {
            return [name, args](CInstance* i) {
                std::vector<ScriptValue> values;
                for (double a : args) values.push_back(Real(a));
                Action(name, i, values);
            };
        };
        const auto vspeed = [](CInstance* i) { return Show(i->vspeed); };
        const auto hspeed = [](CInstance* i) { return Show(i->hspeed); };
        const auto friction = [](CInstance* i) { return Show(i->friction); };
        const auto pathPosition = [](CInstance* i) { return Show(i->path_position); };
        const auto pathSpeed = [](CInstance* i) { return Show(i->path_speed); };
        const SActionCase cases[] = {
            {"vspeed", true, vspeed3, call("action_set_vspeed", {2}), vspeed, "5"},
            {"vspeed", false, vspeed3, call("action_set_vspeed", {2}), vspeed, "2"},
            {"gravity", true, gravity, call("action_set_gravity", {10, 0.5}), Gravity, "280 0.75"},
            {"gravity", false, gravity, call("action_set_gravity", {10, 0.5}), Gravity, "10 0.5"},
            {"gravity direct", true, gravity, [](CInstance* i) { Fast_ActionSetGravity(i, 10, 0.5f); }, Gravity,
             "280 0.75"},
            {"friction", true, [](CInstance* i) { i->friction = 0.25f; }, call("action_set_friction", {0.5}),
             friction, "0.75"},
            {"friction", false, [](CInstance* i) { i->friction = 0.25f; }, call("action_set_friction", {0.5}),
             friction, "0.5"},
            {"move_to", true, StandStill, call("action_move_to", {10, 20}), Place, "(110, 70)"},
            {"move_to", false, StandStill, call("action_move_to", {10, 20}), Place, "(10, 20)"},
            {"move_start", true, [](CInstance* i) { i->SetPosition(5, 5); }, call("action_move_start", {}), Place,
             "(100, 50)"},
            {"move_point", true, StandStill, call("action_move_point", {10, 0, 2}), MotionOf,
             "speed 2 direction 0"},
            {"move_point", false, StandStill, call("action_move_point", {100, 0, 2}), MotionOf,
             "speed 2 direction 90"},
            {"move_point direct", true, StandStill, [](CInstance* i) { Fast_ActionMovePoint(i, 0, 10, 3); },
             MotionOf, "speed 3 direction 270"},
            {"path_position clamped", true, pathAt, call("action_path_position", {0.3}), pathPosition, "1"},
            {"path_position", false, pathAt, call("action_path_position", {0.3}), pathPosition, "0.3"},
            {"path_speed", true, pathAt, call("action_path_speed", {2}), pathSpeed, "5"},
            {"path_speed", false, pathAt, call("action_path_speed", {2}), pathSpeed, "2"},
            {"linear_step", true, StandStill, call("action_linear_step", {10, 0, 4, 0}), Place, "(104, 50)"},
            {"linear_step", false, StandStill, call("action_linear_step", {0, 50, 4, 0}), Place, "(96, 50)"},
            {"linear_step direct", true, StandStill,
             [](CInstance* i) { Fast_ActionLinearStep(i, 0, -10, 4, false); }, Place, "(100, 46)"},
            {"potential_step", true, StandStill, call("action_potential_step", {10, 0, 4, 1}), Place,
             "(104, 50)"},
            {"reverse_xdir", true, [](CInstance* i) { i->SetHSpeed(3); }, call("action_reverse_xdir", {}), hspeed,
             "-3"},
            {"reverse_xdir direct", true, [](CInstance* i) { i->SetHSpeed(3); }, Fast_ActionReverseXdir, hspeed,
             "-3"},
            {"reverse_ydir", true, vspeed3, call("action_reverse_ydir", {}), vspeed, "-3"},
            {"reverse_ydir direct", true, vspeed3, Fast_ActionReverseYdir, vspeed, "-3"},
            {"snap", true, [](CInstance* i) { i->SetPosition(37, 50); }, call("action_snap", {16, 16}), Place,
             "(32, 48)"},
            {"wrap 0 wraps x", true,
             [](CInstance* i) {
                 i->SetPosition(-5, -5);
                 i->SetHSpeed(-2);
                 i->SetVSpeed(-2);
             },
             call("action_wrap", {0}), [](CInstance* i) { return Show(i->x > 600) + " " + Show(i->y); }, "1 -5"},
            {"wrap 1 wraps y", true,
             [](CInstance* i) {
                 i->SetPosition(-5, -5);
                 i->SetHSpeed(-2);
                 i->SetVSpeed(-2);
             },
             call("action_wrap", {1}), [](CInstance* i) { return Show(i->x) + " " + Show(i->y > 400); }, "-5 1"},
            {"wrap 3 wraps nothing", true,
             [](CInstance* i) {
                 i->SetPosition(-5, -5);
                 i->SetHSpeed(-2);
             },
             call("action_wrap", {3}), Place, "(-5, -5)"},
        };
        for (const SActionCase& c : cases) {
            c.setup(self);
            SetRelative(self, c.relative);
            c.call(self);
            SetRelative(self, false);
            EXPECT_EQ(c.read(self), c.expected) << c.what << (c.relative ? ", relative" : "");
            self->SetSpeed(0);
            self->SetPosition(100, 50);
        }

        const struct {
            double value;
            bool flag;
        } flags[] = {{1, true}, {0, false}, {0.6, true}, {0.5, false}, {2, true}, {-1, false}};
        for (const auto& f : flags) {
            Action("action_set_relative", self, {Real(f.value)});
            EXPECT_EQ(ActionRelative, f.flag) << f.value;
        }
        Fast_ActionSetRelative(7);
        EXPECT_TRUE(ActionRelative);
        Fast_ActionSetRelative(0);
        EXPECT_FALSE(ActionRelative);
        ran = true;
    };
    RunCheck(ActionGame(check), ran);
}

// action_path follows from where the instance stands, or (absolute) first
// moves it to the path's start, its end for a negative speed, whatever the
// relative flag; a path that does not exist changes nothing;
// action_path_end ends the path.
TEST(ActionMotion, PathsStartAndEnd)
{
    bool ran = false;
    const auto check = [&ran](CInstance* self, CInstance*) {
        const int32_t path = Path_Add();
        Path_Get(path)->AddPoint(0, 0, 100);
        Path_Get(path)->AddPoint(200, 0, 100);
        Path_Get(path)->SetClosed(false);
        const auto state = [self] {
            return "path " + Show(self->path_index) + " at " + Place(self) + " position " +
                   Show(self->path_position) + " speed " + Show(self->path_speed);
        };
        Action("action_path", self, Builtin_Reals({double(path), 2, 0, 0}));
        EXPECT_EQ(state(), "path 0 at (100, 50) position 0 speed 2");
        SetRelative(self, true);
        Action("action_path", self, Builtin_Reals({double(path), 2, 0, 1}));
        SetRelative(self, false);
        EXPECT_EQ(state(), "path 0 at (0, 0) position 0 speed 2");
        self->SetPosition(100, 50);
        Fast_ActionPath(self, path, -3, 0, true);
        EXPECT_EQ(state(), "path 0 at (200, 0) position 1 speed -3");
        Action("action_path", self, Builtin_Reals({77, 5, 0, 1}));
        Fast_ActionPath(self, 78, 5, 0, true);
        EXPECT_EQ(state(), "path 0 at (200, 0) position 1 speed -3");
        Action("action_path_end", self);
        EXPECT_EQ(self->path_index, -1);
        ran = true;
    };
    RunCheck(ActionGame(check), ran);
}

// The sprite actions on an instance with a sprite of three frames.
TEST(ActionMotion, SpriteActions)
{
    bool ran = false;
    const auto check = [&ran](CInstance*, CInstance*) {
        CInstance* shaped = InstanceIdMap.Find(kSecondId);
        ASSERT_NE(shaped, nullptr);
        const auto scales = [shaped] { return Show(shaped->image_xscale) + " " + Show(shaped->image_yscale); };
        const std::string reported =
            ReportedBy([shaped] { Action("action_set_sprite", shaped, Builtin_Reals({9, 2})); });
        EXPECT_NE(reported.find("Setting instance to non-existing sprite: 9"), std::string::npos) << reported;
        EXPECT_EQ(scales(), "1 1");
        Action("action_set_sprite", shaped, Builtin_Reals({0, 2}));
        EXPECT_EQ(scales(), "2 2");
        Action("action_set_sprite", shaped, Builtin_Reals({0, 0}));
        EXPECT_EQ(scales(), "2 2");

        shaped->image_index = 2;
        Action("action_sprite_set", shaped, Builtin_Reals({0, -1, 0.5}));
        EXPECT_EQ(Show(shaped->image_index) + " " + Show(shaped->image_speed), "2 0.5");
        Action("action_sprite_set", shaped, Builtin_Reals({0, 1, 0.25}));
        EXPECT_EQ(Show(shaped->image_index) + " " + Show(shaped->image_speed), "1 0.25");
        Action("action_sprite_set", shaped, Builtin_Reals({9, 0, 3}));
        EXPECT_EQ(Show(shaped->image_index) + " " + Show(shaped->image_speed), "1 0.25");

        const struct {
            int32_t mirror;
            const char* scales;
        } mirrors[] = {{0, "2 3"}, {1, "-2 3"}, {2, "2 -3"}, {3, "-2 -3"}, {4, "2 3"}, {-1, "2 3"}};
        for (const auto& m : mirrors) {
            Action("action_sprite_transform", shaped, Builtin_Reals({2, 3, 45, double(m.mirror)}));
            EXPECT_EQ(scales(), m.scales) << m.mirror;
            EXPECT_FLOAT_EQ(shaped->image_angle, 45.0f);
        }
        Action("action_sprite_color", shaped, Builtin_Reals({0x00FF00, 0.5}));
        EXPECT_EQ(shaped->image_blend, 0x00FF00u);
        EXPECT_FLOAT_EQ(shaped->image_alpha, 0.5f);
        ran = true;
    };
    RunCheck(ActionGame(check, {HarnessPlaced(kShaped, kSecondId)}), ran);
}

namespace {

// Every body of this file with its registered count.
const struct {
    const char* name;
    int32_t count;
} kActions[] = {
    {"action_set_sprite", 2},      {"action_set_relative", 1},
    {"action_move", 2},            {"action_set_motion", 2},
    {"action_set_hspeed", 1},      {"action_set_vspeed", 1},
    {"action_set_gravity", 2},     {"action_set_friction", 1},
    {"action_move_point", 3},      {"action_move_to", 2},
    {"action_move_start", 0},      {"action_move_random", 2},
    {"action_snap", 2},            {"action_wrap", 1},
    {"action_reverse_xdir", 0},    {"action_reverse_ydir", 0},
    {"action_move_contact", 3},    {"action_bounce", 2},
    {"action_path", 4},            {"action_path_end", 0},
    {"action_path_position", 1},   {"action_path_speed", 1},
    {"action_linear_step", 4},     {"action_potential_step", 4},
    {"action_kill_object", 0},     {"action_create_object", 3},
    {"action_create_object_motion", 5}, {"action_create_object_random", 6},
    {"action_change_object", 2},   {"action_kill_position", 2},
    {"action_sprite_set", 3},      {"action_sprite_transform", 4},
    {"action_sprite_color", 2},
};

// What the bad calls must leave alone.
std::string Everything(const CInstance* i)
{
    return Motion(i) + " at " + Place(i) + " gravity " + Gravity(i) + " friction " + Show(i->friction) +
           " object " + Show(i->object_index) + " sprite " + Show(i->sprite_index) + " path " +
           Show(i->path_index) + " scale " + Show(i->image_xscale) + " marked " + Show(i->marked);
}

}  // namespace

// Calls short of their count are reported by name and change nothing;
// every action without a calling instance, or given -1 for everything,
// changes nothing and makes nothing; missing objects are reported; an
// argument of a kind a getter refuses leaves the instance as it was.
TEST(ActionMotion, BadCallsChangeNothing)
{
    bool ran = false;
    const auto check = [&ran](CInstance* self, CInstance*) {
        self->SetHSpeed(1);
        const std::string state = Everything(self);
        const int32_t count = InstanceCount();
        for (const auto& a : kActions) {
            std::vector<ScriptValue> args(size_t(a.count), Real(-1));
            Action(a.name, nullptr, args);
            EXPECT_EQ(Everything(self), state) << a.name << " without an instance";
            if (a.count == 0) continue;
            args.pop_back();
            const std::string reported = ReportedBy([&] { Action(a.name, self, args); });
            EXPECT_NE(reported.find(std::string(a.name) + "() - wrong number of arguments"), std::string::npos)
                << reported;
            EXPECT_EQ(Everything(self), state) << a.name << " short of arguments";
        }
        EXPECT_EQ(InstanceCount(), count);

        const struct {
            const char* name;
            std::vector<ScriptValue> args;
            const char* report;
        } missing[] = {
            {"action_create_object", Builtin_Reals({kMissing, 0, 0}), "Creating instance for non-existing object: 99"},
            {"action_create_object_motion", Builtin_Reals({kMissing, 0, 0, 1, 1}),
             "Creating instance for non-existing object: 99"},
            {"action_change_object", Builtin_Reals({kMissing, 1}), "Asking to change into non-existing object: 99"},
            {"action_set_sprite", Builtin_Reals({kMissing, 1}), "Setting instance to non-existing sprite: 99"},
        };
        for (const auto& m : missing) {
            const std::string text = ReportedBy([&] { Action(m.name, self, m.args); });
            EXPECT_NE(text.find(m.report), std::string::npos) << m.name << ": " << text;
            EXPECT_EQ(Everything(self), state) << m.name;
        }
        EXPECT_EQ(InstanceCount(), count);

        // The first refused argument ends the game; what it leaves is what
        // counts.
        Action("action_move_to", self, {Real(3), Text("here")});
        EXPECT_EQ(Everything(self), state) << "a refused second argument";
        ran = true;
    };
    RunCheck(ActionGame(check), ran);
}
