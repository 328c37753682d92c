// The instance built-ins through the built-in table of a running game:
// finding and counting live instances, nearest and furthest against a
// single-precision model, creation failures and the object-model flag,
// copies and destroys with the events they run, and the direct-call
// variants beside the built-ins they stand for. Outside a game: the fatal
// error of a missing named layer, and calls the built-ins refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../Code/ErrorTestSupport.h"
#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/GarbageCollector.h"
#include "Function/Function_Game.h"
#include "Function/Function_Instance.h"
#include "InstanceBuiltinsTestSupport.h"
#include "Platform/Console.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "support/BuiltinCall.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"

namespace {

// Objects of the game, by index; obj_child's parent is obj_parent.
constexpr int32_t kCtrl = 0;
constexpr int32_t kParent = 1;
constexpr int32_t kChild = 2;
constexpr int32_t kLone = 3;
constexpr int32_t kEvents = 4;
constexpr int32_t kSpawner = 5;
constexpr int32_t kObjectCount = 6;
constexpr int32_t kCtrlId = 100001;
constexpr int32_t kMissingObject = 99;

void Trace(const std::string& line)
{
    CEngineHarness::Current()->Trace(line);
}

int32_t Create(int32_t object, double x = 0, double y = 0)
{
    return int32_t(Number(CallBuiltin("instance_create", nullptr, nullptr, {Real(x), Real(y), Real(object)})));
}

// A game whose controller runs `check` in its Step event of frame 1, in
// the older format (instance_create is registered). obj_events traces its
// creation and destroy events; destroying an obj_spawner makes another.
SHarnessGame InstanceGame(THarnessAction check, std::vector<SHarnessInstance> placed = {})
{
    SHarnessGame game;
    game.newFormat = false;
    const THarnessAction step = [check](CInstance* self, CInstance* other) {
        if (CEngineHarness::Current()->Frame() == 1) check(self, other);
    };
    const THarnessAction spawn = [](CInstance* self, CInstance*) { Create(kSpawner, self->x, self->y); };
    game.objects = {
        {"obj_ctrl", {{EVENT_STEP, 0, step}}},
        {"obj_parent"},
        {"obj_child"},
        {"obj_lone"},
        {"obj_events", {{EVENT_PRE_CREATE, 0}, {EVENT_CREATE, 0}, {EVENT_DESTROY, 0}, {EVENT_CLEAN_UP, 0}}},
        {"obj_spawner", {{EVENT_DESTROY, 0, spawn}}},
    };
    game.objects[kChild].parent = kParent;
    placed.insert(placed.begin(), HarnessPlaced(kCtrl, kCtrlId));
    game.rooms = {HarnessRoom("room_a", placed), HarnessRoom("room_b", {})};
    return game;
}

// The object-model flag on for one scope.
class CObjectModelScope {
public:
    CObjectModelScope() { GC_Enabled = true; }
    ~CObjectModelScope() { GC_Enabled = m_saved; }
    CObjectModelScope(const CObjectModelScope&) = delete;
    CObjectModelScope& operator=(const CObjectModelScope&) = delete;

private:
    bool m_saved = GC_Enabled;
};

// Boots the game, runs frame 1 and stops; the trace, after checking that
// the check ran to its end and nothing fatal was reported.
std::vector<std::string> RunCheck(SHarnessGame game, const bool& ran)
{
    CEngineHarness harness(std::move(game));
    EXPECT_TRUE(harness.Booted());
    if (!harness.Booted()) return {};
    harness.Step(1);
    harness.Stop();
    EXPECT_TRUE(ran) << harness.TraceText();
    EXPECT_EQ(harness.ErrorOutput().find("FATAL"), std::string::npos) << harness.ErrorOutput();
    return harness.TraceLines();
}

}  // namespace

// instance_find counts only live instances in walk order; instance_exists
// and instance_number agree with it, a parent counting its children's
// instances; self and other resolve to the calling instances, which count
// only while live. The direct-call variants answer as the built-ins.
TEST(InstanceBuiltins, FindExistsAndNumberSeeOnlyLiveInstances)
{
    bool ran = false;
    RunCheck(InstanceGame([&ran](CInstance* self, CInstance* other) {
        const int32_t p1 = Create(kParent), c1 = Create(kChild), c2 = Create(kChild), c3 = Create(kChild);
        const int32_t l1 = Create(kLone);
        CallBuiltin("instance_destroy", self, other, {Real(c1)});
        CallBuiltin("instance_deactivate_object", self, other, {Real(c2)});
        const struct {
            const char* what;
            int32_t target;
            int32_t n;
            int32_t found;
        } finds[] = {
            {"parent 0", kParent, 0, p1},       {"parent 1 skips the destroyed and deactivated", kParent, 1, c3},
            {"parent beyond", kParent, 2, -4},  {"child 0", kChild, 0, c3},
            {"all 0", -3, 0, kCtrlId},          {"all 2", -3, 2, c3},
            {"all 3", -3, 3, l1},               {"self", -1, 0, kCtrlId},
            {"other", -2, 0, kCtrlId},          {"negative n", kLone, -1, -4},
            {"live id", c3, 0, c3},             {"destroyed id", c1, 0, -4},
            {"missing object", kMissingObject, 0, -4},
        };
        for (const auto& c : finds)
            EXPECT_EQ(Number(CallBuiltin("instance_find", self, other, {Real(c.target), Real(c.n)})), c.found)
                << c.what;

        const struct {
            const char* what;
            int32_t target;
            double number;
        } counts[] = {
            {"parent with its children", kParent, 2}, {"child", kChild, 1},     {"all", -3, 4},
            {"self", -1, 1},                          {"other", -2, 1},          {"live id", c3, 1},
            {"destroyed id", c1, 0},                  {"deactivated id", c2, 0},
            {"object without instances", kEvents, 0},
            {"missing object", kMissingObject, 0},    {"noone", -4, 0},
        };
        for (const auto& c : counts) {
            EXPECT_EQ(Number(CallBuiltin("instance_number", self, other, {Real(c.target)})), c.number) << c.what;
            EXPECT_EQ(Fast_InstanceNumber(self, other, c.target), int32_t(c.number)) << c.what;
            EXPECT_EQ(Number(CallBuiltin("instance_exists", self, other, {Real(c.target)})), c.number > 0 ? 1 : 0)
                << c.what;
            EXPECT_EQ(Fast_InstanceExists(self, other, c.target), c.number > 0) << c.what;
        }
        EXPECT_EQ(Instance_CountActive(kParent), 2);
        EXPECT_EQ(Instance_CountActive(-1), 0) << "self only through instance_number";

        // Called from a destroyed or a deactivated instance, self counts 0.
        for (int32_t gone : {c1, c2}) {
            CInstance* caller = InstanceIdMap.Find(gone);
            ASSERT_NE(caller, nullptr);
            EXPECT_EQ(Number(CallBuiltin("instance_number", caller, self, {Real(-1)})), 0) << gone;
            EXPECT_EQ(Number(CallBuiltin("instance_number", caller, self, {Real(-2)})), 1) << gone;
            EXPECT_EQ(Fast_InstanceNumber(caller, self, -1), 0) << gone;
        }
        // The room's list in order, destroyed and deactivated included.
        const struct {
            int32_t n;
            int32_t id;
        } listed[] = {{0, kCtrlId}, {2, c1}, {5, l1}, {6, -4}, {-1, -4}};
        for (const auto& c : listed)
            EXPECT_EQ(Number(CallBuiltin("instance_id_get", self, other, {Real(c.n)})), c.id) << c.n;
        ran = true;
    }), ran);
}

// Random scenes of live, destroyed and deactivated instances of a parent,
// its child and a lone object on a coarse grid (so that distances tie),
// queried at random points for every kind of target; the answers match a
// single-precision model that keeps the first instance in list order on a
// tie, and gives -4 for ids and objects that do not exist.
TEST(InstanceBuiltins, NearestAndFurthestMatchTheModel)
{
    bool ran = false;
    std::string input = "P " + std::to_string(kChild) + " " + std::to_string(kParent) + "\nN " +
                        std::to_string(kObjectCount) + "\n";
    std::vector<std::string> answers;
    RunCheck(InstanceGame([&](CInstance* self, CInstance* other) {
        std::mt19937 random(20240611);
        auto grid = [&random](int32_t span) { return double(int32_t(random() % uint32_t(span * 4))) / 4.0 - 1.0; };
        const int32_t kinds[] = {kParent, kChild, kLone};
        for (int32_t scene = 0; scene < 12; ++scene) {
            input += "S\nI " + std::to_string(kCtrlId) + " " + std::to_string(kCtrl) + " 0 0 1\n";
            std::vector<int32_t> made;
            const int32_t count = int32_t(random() % 14);
            double x = 0, y = 0;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t object = kinds[random() % 3];
                if (i == 0 || random() % 3 != 0) {  // else where the one before stands
                    x = grid(4);
                    y = grid(4);
                }
                const int32_t id = Create(object, x, y);
                made.push_back(id);
                bool live = true;
                if (random() % 6 == 0) {
                    CallBuiltin("instance_destroy", self, other, {Real(id)});
                    live = false;
                } else if (random() % 6 == 0) {
                    CallBuiltin("instance_deactivate_object", self, other, {Real(id)});
                    live = false;
                }
                char line[96];
                snprintf(line, sizeof line, "I %d %d %.9g %.9g %d\n", id, object, x, y, live ? 1 : 0);
                input += line;
            }
            for (int32_t q = 0; q < 8; ++q) {
                const int32_t targets[] = {-3, kParent, kChild, kLone, kMissingObject, -1,
                                           made.empty() ? kCtrlId : made[0]};
                const int32_t target = targets[random() % 7];
                const std::vector<ScriptValue> query = {Real(grid(6)), Real(grid(6)), Real(target)};
                char line[96];
                snprintf(line, sizeof line, "Q %.9g %.9g %d\n", query[0].real, query[1].real, target);
                input += line;
                const double nearest = Number(CallBuiltin("instance_nearest", self, other, query));
                const double furthest = Number(CallBuiltin("instance_furthest", self, other, query));
                answers.push_back(std::to_string(int32_t(nearest)) + " " + std::to_string(int32_t(furthest)));
            }
            for (int32_t id : made) CallBuiltin("instance_destroy", self, other, {Real(id)});
        }
        ran = true;
    }), ran);
    const std::string script = ReadWholeFile(TEST_SOURCE_DIR "/Room/instance_nearest.py");
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    std::vector<std::string> expected;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) expected.push_back(line);
    EXPECT_EQ(answers, expected) << input;
    // The scenes are not trivial: many queries find something.
    const auto found = std::count_if(answers.begin(), answers.end(), [](const std::string& a) { return a[0] != '-'; });
    EXPECT_GT(found, int64_t(answers.size() / 3));
}

// A missing object is reported and gives -1 (-4 on a layer); a layer id
// that names no layer gives -4 with a line. Under the object-model flag the
// creating and finding built-ins answer the instance itself (a null object
// for none), while the direct call and the other queries keep numbers.
TEST(InstanceBuiltins, CreationFailuresAndTheObjectModelFlag)
{
    bool ran = false;
    std::string errors;
    SHarnessGame game = InstanceGame([&](CInstance* self, CInstance* other) {
        EXPECT_EQ(Create(kMissingObject), -1);
        EXPECT_EQ(Number(CallBuiltin("instance_create_depth", self, other,
                                     {Real(0), Real(0), Real(5), Real(kMissingObject)})), -1);
        EXPECT_EQ(Number(CallBuiltin("instance_create_layer", self, other, {Real(0), Real(0), Real(7), Real(kLone)})),
                  -4);
        EXPECT_EQ(Fast_InstanceCreate(kMissingObject, 0, 0), -1);
        errors = CEngineHarness::Current()->ErrorOutput() + CEngineHarness::Current()->DebugOutput();
        const int32_t lone = Create(kLone, 3, 4);
        EXPECT_EQ(Fast_InstanceCreate(kLone, 3, 4), lone + 1);

        const CObjectModelScope objectModel;
        const ScriptValue made = CallBuiltin("instance_create", self, other, {Real(1), Real(2), Real(kLone)});
        ASSERT_EQ(made.Kind(), KIND_OBJECT);
        const CInstance* instance = static_cast<const CInstance*>(made.obj);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->id, lone + 2);
        EXPECT_EQ(instance->x, 1.0f);
        EXPECT_EQ(Fast_InstanceCreate(kLone, 0, 0), lone + 3) << "the direct call answers the id";
        const ScriptValue depth =
            CallBuiltin("instance_create_depth", self, other, {Real(0), Real(0), Real(3), Real(kLone)});
        EXPECT_EQ(depth.Kind(), KIND_OBJECT);
        const ScriptValue found = CallBuiltin("instance_find", self, other, {Real(kLone), Real(0)});
        EXPECT_EQ(found.Kind(), KIND_OBJECT);
        EXPECT_EQ(found.obj, InstanceIdMap.Find(lone));
        const ScriptValue none = CallBuiltin("instance_find", self, other, {Real(kLone), Real(9)});
        EXPECT_EQ(none.Kind(), KIND_OBJECT);
        EXPECT_EQ(none.obj, nullptr);
        const ScriptValue missing =
            CallBuiltin("instance_create", self, other, {Real(0), Real(0), Real(kMissingObject)});
        EXPECT_EQ(missing.Kind(), KIND_OBJECT);
        EXPECT_EQ(missing.obj, nullptr);
        EXPECT_EQ(Number(CallBuiltin("instance_nearest", self, other, {Real(3), Real(4), Real(kLone)})), lone);
        EXPECT_EQ(Number(CallBuiltin("instance_copy", self, other, {Real(0)})), lone + 5);
        ran = true;
    });
    RunCheck(std::move(game), ran);
    EXPECT_NE(errors.find("Creating instance for non-existing object: 99"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Specified layer does not exist"), std::string::npos) << errors;
}

// Copies take the caller's state and variables under an id of their own,
// with their creation events only when asked. A destroy without events
// runs Clean Up alone; a second destroy of one instance runs nothing; the
// direct call destroys as the built-in; instances made by the Destroy
// events of a destroy are not destroyed by it.
TEST(InstanceBuiltins, CopyAndDestroyRunTheirEvents)
{
    bool ran = false;
    SHarnessGame game = InstanceGame(
        [&ran](CInstance* self, CInstance* other) {
            CInstance* original = InstanceIdMap.Find(100002);
            ASSERT_NE(original, nullptr);
            original->AddRealProperty("hp", 7.0, VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE);
            original->SetPosition(12.0f, 34.0f);
            Trace("instance_copy(false)");
            const int32_t quiet = int32_t(Number(CallBuiltin("instance_copy", original, other, {Real(0)})));
            CInstance* copy = InstanceIdMap.Find(quiet);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(quiet, 100003);
            EXPECT_EQ(copy->id, quiet);
            EXPECT_EQ(copy->x, 12.0f);
            ScriptValue* hp = copy->GetPropertyByName("hp");
            ASSERT_NE(hp, nullptr);
            EXPECT_EQ(hp->real, 7.0);
            Trace("instance_copy(true)");
            EXPECT_EQ(Number(CallBuiltin("instance_copy", original, other, {Real(1)})), 100004);
            Trace("instance_destroy(obj_events, false)");
            CallBuiltin("instance_destroy", self, other, {Real(kEvents), Real(0)});
            Trace("instance_destroy(100005) twice");
            EXPECT_EQ(Fast_InstanceCreate(kEvents, 0, 0), 100005);
            CallBuiltin("instance_destroy", self, other, {Real(100005)});
            CallBuiltin("instance_destroy", self, other, {Real(100005)});
            Trace("instance_destroy() and Fast_InstanceDestroy with no arguments");
            const int32_t a = Create(kEvents), b = Create(kEvents);
            CallBuiltin("instance_destroy", InstanceIdMap.Find(a), other);
            Fast_InstanceDestroy(InstanceIdMap.Find(b), other, 0, nullptr);
            Trace("Fast_InstanceDestroy(id, false)");
            const int32_t c = Create(kEvents);
            ScriptValue target = Real(c), events = Real(0);
            ScriptValue* arguments[] = {&target, &events};
            Fast_InstanceDestroy(self, other, 2, arguments);
            Trace("instance_destroy(obj_spawner)");
            Create(kSpawner);
            Create(kSpawner);
            CallBuiltin("instance_destroy", self, other, {Real(kSpawner)});
            Trace("spawners " + std::to_string(Instance_CountActive(kSpawner)));
            ran = true;
        },
        {HarnessPlaced(kEvents, 100002)});
    const std::vector<std::string> expected = {
        "Pre-Create obj_events 100002",
        "Create obj_events 100002",
        "frame 1",
        "Step obj_ctrl 100001",
        "instance_copy(false)",
        "instance_copy(true)",
        "Pre-Create obj_events 100004",
        "Create obj_events 100004",
        "instance_destroy(obj_events, false)",
        "Clean Up obj_events 100002",
        "Clean Up obj_events 100003",
        "Clean Up obj_events 100004",
        "instance_destroy(100005) twice",
        "Pre-Create obj_events 100005",
        "Create obj_events 100005",
        "Destroy obj_events 100005",
        "Clean Up obj_events 100005",
        "instance_destroy() and Fast_InstanceDestroy with no arguments",
        "Pre-Create obj_events 100006",
        "Create obj_events 100006",
        "Pre-Create obj_events 100007",
        "Create obj_events 100007",
        "Destroy obj_events 100006",
        "Clean Up obj_events 100006",
        "Destroy obj_events 100007",
        "Clean Up obj_events 100007",
        "Fast_InstanceDestroy(id, false)",
        "Pre-Create obj_events 100008",
        "Create obj_events 100008",
        "Clean Up obj_events 100008",
        "instance_destroy(obj_spawner)",
        "Destroy obj_spawner 100009",
        "Destroy obj_spawner 100010",
        "spawners 2",
        "stop",
    };
    EXPECT_EQ(RunCheck(std::move(game), ran), expected);
}

// The room and game commands' direct calls request what their built-ins
// request.
TEST(InstanceBuiltins, DirectRoomAndGameCommands)
{
    bool ran = false;
    RunCheck(InstanceGame([&ran](CInstance*, CInstance*) {
        const struct {
            void (*call)();
            int32_t pending;
        } cases[] = {
            {Fast_RoomGotoNext, 1}, {Fast_GameEnd, kRoomChangeEndGame}, {Fast_GameRestart, kRoomChangeRestartGame}};
        for (const auto& c : cases) {
            Run_PendingRoom = kRoomChangeNone;
            c.call();
            EXPECT_EQ(Run_PendingRoom, c.pending);
        }
        Run_PendingRoom = kRoomChangeNone;
        ran = true;
    }), ran);
}

// ====================================================== outside a game

namespace {

// The built-in table of the game module's instance group over a room of
// the test's own.
class InstanceBuiltinsOutsideGame : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_lone = AddObject(-1);
        Game_RegisterInstanceFunctions();
        Run_CurrentRoom = &m_room;
    }
    void TearDown() override
    {
        m_room.FreeActiveInstances();
        CInstanceWorld::TearDown();
    }

    CBuiltinTableScope m_table;
    CRoom m_room;
    int32_t m_lone = -1;
};

using InstanceBuiltinsOutsideGameDeathTest = InstanceBuiltinsOutsideGame;

}  // namespace

TEST_F(InstanceBuiltinsOutsideGameDeathTest, MissingNamedLayerEndsTheGame)
{
    ScriptValue name;
    ScriptValue_SetString(&name, "front");
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Console_Headless = true;
            Error_FatalEndsProcess = true;
            CallBuiltin("instance_create_layer", nullptr, nullptr, {Real(0), Real(0), name, Real(m_lone)});
        },
        testing::ExitedWithCode(1), "instance_create_layer :: specified layer \"front\" does not exist");
}

// Too few arguments are refused whole with a report; an argument of a kind
// the getters reject leaves the room as it was.
TEST_F(InstanceBuiltinsOutsideGame, RefusedCallsChangeNothing)
{
    CErrorStateGuard errors;
    Console_Headless = true;
    const ScriptValue tooFew = CallBuiltin("instance_find", nullptr, nullptr, {Real(m_lone)});
    EXPECT_EQ(tooFew.Kind(), KIND_UNDEFINED);
    EXPECT_NE(errors.LastShown().find("instance_find() - wrong number of arguments"), std::string::npos)
        << errors.LastShown();

    Error_Quitting = false;
    ScriptValue array;
    array.arr = Array_Create(&array);
    array.kind = KIND_ARRAY;
    const ScriptValue refused = CallBuiltin("instance_create", nullptr, nullptr, {Real(0), Real(0), array});
    EXPECT_TRUE(Error_Quitting) << "the getter's report is fatal";
    EXPECT_EQ(refused.Kind(), KIND_UNDEFINED);
    EXPECT_EQ(m_room.activeInstances.count, 0);
    const ScriptValue made =
        CallBuiltin("instance_create_depth", nullptr, nullptr, {Real(0), Real(0), Real(0), Real(m_lone)});
    EXPECT_EQ(made.Kind(), KIND_NUMBER) << "a call without rejected arguments still creates";
    EXPECT_EQ(m_room.activeInstances.count, 1);
}
