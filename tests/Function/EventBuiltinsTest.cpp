// The event, alarm, variable-by-name and game-speed built-ins: events fired
// by number in a running game (one trace of which handler ran on whom),
// variables reached by name from a small room of instances, and the game
// speed in both units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Function/Function_Event.h"
#include "Function/Variable_Global.h"
#include "Object/Object_Main.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/EngineHarness.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// A built-in called as the interpreter calls it: the result starts
// undefined and the texts the getters made are released afterwards.
ScriptValue Call(TBuiltinFunction builtin, CInstance* self, std::vector<ScriptValue> args = {})
{
    const int32_t mark = Code_Args_ScratchMark();
    ScriptValue result;
    builtin(&result, self, self, int32_t(args.size()), args.data());
    Code_Args_ReleaseScratch(mark);
    return result;
}

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// "undefined", "true"/"false", the number or the quoted text.
std::string Show(const ScriptValue& value)
{
    switch (value.Kind()) {
    case KIND_UNDEFINED: return "undefined";
    case KIND_BOOL: return value.real != 0.0 ? "true" : "false";
    case KIND_NUMBER: {
        char text[32];
        snprintf(text, sizeof text, "%g", value.real);
        return text;
    }
    case KIND_STRING: return std::string("\"") + ScriptValue_GetText(&value) + "\"";
    default: return "kind " + std::to_string(value.Kind());
    }
}

// ================================================================ events

// Objects by index: obj_child's parent is obj_parent, whose parent is
// obj_grand; obj_lone has none. Index 0 is obj_child, so a timeline moment
// of timeline 0 names an object with a parent.
constexpr int32_t kChild = 0;
constexpr int32_t kGrand = 2;
constexpr int32_t kUserEvent0 = kUserEventFirst;
constexpr int32_t kUserEvent15 = kUserEventFirst + 15;

// A handler's line names the instance; this one names the object whose
// handler runs.
void TraceHolder(CInstance*, CInstance*)
{
    CEngineHarness::Current()->Trace("  held by " + std::string(Object_GetName(Event_CurrentObject)));
}

// Traces what it is about to do, then does it.
void Do(const std::string& what, const std::function<void()>& call)
{
    CEngineHarness::Current()->Trace(what);
    call();
}

std::string AlarmText(CInstance* self, double index)
{
    return Show(Call(F_AlarmGet, self, {Real(index)}));
}

void ChildStep(CInstance* self, CInstance*)
{
    if (CEngineHarness::Current()->Frame() != 1) return;
    Do("event_user(0)", [self] { Call(F_EventUser, self, {Real(0)}); });
    Do("event_user(15)", [self] { Call(F_EventUser, self, {Real(15)}); });
    Do("event_perform(7, 25)", [self] { Call(F_EventPerform, self, {Real(EVENT_OTHER), Real(kUserEvent15)}); });
    Do("event_perform_object(obj_grand, 7, 10)",
       [self] { Call(F_EventPerformObject, self, {Real(kGrand), Real(EVENT_OTHER), Real(kUserEvent0)}); });
    Do("event_perform_object(obj_child, 7, 25)",
       [self] { Call(F_EventPerformObject, self, {Real(kChild), Real(EVENT_OTHER), Real(kUserEvent15)}); });
    Do("event_perform_object(99, 7, 10)",
       [self] { Call(F_EventPerformObject, self, {Real(99), Real(EVENT_OTHER), Real(kUserEvent0)}); });
    Do("event_user(3), which no object has", [self] { Call(F_EventUser, self, {Real(3)}); });
    Call(F_AlarmSet, self, {Real(12), Real(5)});
    Call(F_AlarmSet, self, {Real(-1), Real(5)});
    Call(F_AlarmSet, self, {Real(3), Real(40)});
    CEngineHarness::Current()->Trace("alarm_get 12: " + AlarmText(self, 12) + ", -1: " + AlarmText(self, -1) +
                                     ", 3: " + AlarmText(self, 3) + ", 0: " + AlarmText(self, 0));
    self->timeline_index = 0;
    self->timeline_running = true;
}

void ParentUserEvent0(CInstance* self, CInstance* other)
{
    TraceHolder(self, other);
    Do("  event_inherited()", [self] { Call(F_EventInherited, self); });
}

void LoneStep(CInstance* self, CInstance*)
{
    if (CEngineHarness::Current()->Frame() == 1) Call(F_EventUser, self, {Real(0)});
}

SHarnessGame EventGame()
{
    SHarnessGame game;
    game.objects = {
        {"obj_child", {{EVENT_STEP, 0, ChildStep}}},
        {"obj_parent", {{EVENT_OTHER, kUserEvent0, ParentUserEvent0}}},
        {"obj_grand", {{EVENT_OTHER, kUserEvent0, TraceHolder}, {EVENT_OTHER, kUserEvent15, TraceHolder}}},
        {"obj_lone", {{EVENT_STEP, 0, LoneStep}, {EVENT_OTHER, kUserEvent0, ParentUserEvent0}}},
    };
    game.objects[0].parent = 1;
    game.objects[1].parent = kGrand;
    game.timelines = {{"tl_a", {{0, [](CInstance* self, CInstance*) {
                                     Do("  event_inherited() in a moment", [self] { Call(F_EventInherited, self); });
                                 }}}}};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001), HarnessPlaced(3, 100002)})};
    return game;
}

// User event n is (7, n + 10) and is found through the parents; a handler
// of the parent that calls event_inherited runs the grandparent's; an
// object without a parent inherits nothing, and neither does a timeline
// moment. Alarms outside 0 to 11 read -1 and take no value.
TEST(EventBuiltins, EventsByNumberInAGame)
{
    CEngineHarness harness(EventGame());
    ASSERT_TRUE(harness.Booted());
    harness.Step(2);
    harness.Stop();
    const std::vector<std::string> expected = {
        "frame 1",
        "Step obj_child 100001",
        "event_user(0)",
        "Other 10 obj_child 100001",
        "  held by obj_parent",
        "  event_inherited()",
        "Other 10 obj_child 100001",
        "  held by obj_grand",
        "event_user(15)",
        "Other 25 obj_child 100001",
        "  held by obj_grand",
        "event_perform(7, 25)",
        "Other 25 obj_child 100001",
        "  held by obj_grand",
        "event_perform_object(obj_grand, 7, 10)",
        "Other 10 obj_child 100001",
        "  held by obj_grand",
        "event_perform_object(obj_child, 7, 25)",
        "Other 25 obj_child 100001",
        "  held by obj_grand",
        "event_perform_object(99, 7, 10)",
        "event_user(3), which no object has",
        "alarm_get 12: -1, -1: -1, 3: 40, 0: -1",
        "Step obj_lone 100002",
        "Other 10 obj_lone 100002",
        "  held by obj_lone",
        "  event_inherited()",
        "frame 2",
        "Moment tl_a 0 obj_child 100001",
        "  event_inherited() in a moment",
        "Step obj_child 100001",
        "Step obj_lone 100002",
        "stop",
    };
    EXPECT_EQ(harness.TraceLines(), expected) << harness.TraceText();
    EXPECT_EQ(harness.ErrorOutput().find("ERROR"), std::string::npos) << harness.ErrorOutput();
}

// The units of the next test record which of them ran.
std::vector<int32_t>& UnitsRun()
{
    static std::vector<int32_t> runs;
    return runs;
}

template <int32_t Unit>
void RecordUnit(CInstance*, CInstance*)
{
    UnitsRun().push_back(Unit);
}

const SCompiledFunction kRecordingUnits[] = {
    {"lcl_unit_0", RecordUnit<0>}, {"lcl_unit_1", RecordUnit<1>}, {"lcl_unit_2", RecordUnit<2>},
    {"lcl_unit_3", RecordUnit<3>}};

class UserEventTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_units = Code_CompiledFunctions;
        Code_CompiledFunctions = SCompiledFunctionTable{kRecordingUnits, int32_t(std::size(kRecordingUnits))};
        UnitsRun().clear();
    }
    void TearDown() override
    {
        CInstanceWorld::TearDown();
        Code_CompiledFunctions = m_units;
    }

    static void Handle(int32_t object, int32_t subtype, int32_t unit)
    {
        Object_Get(object)->MakeEvent(EVENT_OTHER, subtype)->code = new CCode(unit, 0);
    }

    // The unit user event n runs on the instance; -1 for none.
    static int32_t Fire(CInstance* self, int32_t n)
    {
        UnitsRun().clear();
        Fast_EventUser(self, self, n);
        return UnitsRun().size() == 1 ? UnitsRun()[0] : -1;
    }

    SCompiledFunctionTable m_units{};
};

// The direct form keeps what it found between calls: each change of
// parents or handlers is seen by the next call, and numbers past the
// kept ones are looked up every time.
TEST_F(UserEventTest, EachCallSeesTheCurrentParentsAndHandlers)
{
    const int32_t grand = AddObject(-1), child = AddObject(-1), stranger = AddObject(-1);
    Handle(grand, kUserEvent0, 0);
    Handle(stranger, kUserEvent0, 1);
    Handle(grand, kUserEventFirst + 40, 3);
    ASSERT_EQ(Object_Get(child)->SetParent(grand), OBJECT_PARENT_SET);
    CInstance* self = Make(child, 0.0f, 0.0f);

    EXPECT_EQ(Fire(self, 0), 0) << "inherited";
    EXPECT_EQ(Fire(self, 0), 0) << "kept";
    ASSERT_EQ(Object_Get(child)->SetParent(stranger), OBJECT_PARENT_SET);
    EXPECT_EQ(Fire(self, 0), 1) << "after a new parent";
    Handle(child, kUserEvent0, 2);
    EXPECT_EQ(Fire(self, 0), 2) << "after a handler of its own";
    ASSERT_EQ(Object_Get(child)->SetParent(-1), OBJECT_PARENT_CLEARED);
    EXPECT_EQ(Fire(self, 1), -1) << "a user event nobody has";
    EXPECT_EQ(Fire(self, 40), -1) << "past the kept numbers, without the parent";
    ASSERT_EQ(Object_Get(child)->SetParent(grand), OBJECT_PARENT_SET);
    EXPECT_EQ(Fire(self, 40), 3) << "past the kept numbers";
    EXPECT_EQ(Fire(nullptr, 0), -1) << "no instance";
}

// ============================================================= variables

constexpr int32_t kGlobals = 2;
constexpr int32_t kInstanceVariables = 4;

// A room of three instances of object A (one deactivated, one destroyed
// earlier in the frame, one live) and one of object B, with the game's
// variable names "hp" (instance slot 0) and "coins" (global slot 0).
class VariableBuiltinsTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        Variable_BuiltIn_Init();
        m_instanceCount = Code_InstanceVariableCount;
        m_globalObject = GlobalObject;
        Code_InstanceVariableCount = kInstanceVariables;
        Code_Variable_Init(kGlobals, kInstanceVariables);
        Code_Variable_Define("hp", kVariableScopeInstance, 0);
        Code_Variable_Define("coins", kVariableScopeGlobal, 0);
        GlobalObject = ZQObjectBase::Alloc(kGlobals, KIND_UNSET, false);
        ASSERT_NE(GlobalObject, nullptr);
        m_objectA = AddObject(-1);
        m_objectB = AddObject(-1);
        Run_CurrentRoom = &m_room;
        m_sleeping = Add(m_objectA, 1.0f);
        m_destroyed = Add(m_objectA, 2.0f);
        m_live = Add(m_objectA, 3.0f);
        m_otherObject = Add(m_objectB, 4.0f);
    }

    void TearDown() override
    {
        for (CInstance* instance : m_instances) {
            InstanceIdMap.Delete(instance->id);
            m_room.UnlinkInstance(instance);
        }
        ZQObjectBase::Free(GlobalObject);
        GlobalObject = m_globalObject;
        Code_Variable_Free();
        Code_InstanceVariableCount = m_instanceCount;
        Variable_BuiltIn_Free();
        CInstanceWorld::TearDown();
    }

    CInstance* Add(int32_t object, float x)
    {
        CInstance* instance = Make(object, x, 0.0f);
        InstanceIdMap.Insert(instance->id, instance);
        m_room.InsertInstanceByDepth(instance);
        return instance;
    }

    CRoom m_room;
    int32_t m_objectA = -1;
    int32_t m_objectB = -1;
    CInstance* m_sleeping = nullptr;
    CInstance* m_destroyed = nullptr;
    CInstance* m_live = nullptr;
    CInstance* m_otherObject = nullptr;
    int32_t m_instanceCount = 0;
    ZQObjectBase* m_globalObject = nullptr;
};

// The global forms: a name never seen; a script global written and read
// back, new or declared by the game; an instance built-in, which counts as
// existing but is neither read nor written; a built-in global through its
// getter and setter; a read-only one.
TEST_F(VariableBuiltinsTest, GlobalVariablesByName)
{
    Run_Score = 0;
    struct SStep {
        const char* name;
        double set;  // NaN: only read
        const char* exists;
        const char* get;
    };
    const double kRead = std::numeric_limits<double>::quiet_NaN();
    const SStep steps[] = {
        {"never_seen", kRead, "false", "undefined"},
        {"coins", kRead, "false", "undefined"},
        {"coins", 3, "true", "3"},
        {"brand_new", 7, "true", "7"},
        {"x", kRead, "true", "undefined"},
        {"x", 3, "true", "undefined"},
        {"score", kRead, "true", "0"},
        {"score", 50, "true", "50"},
        {"fps", 99, "true", "0"},
    };
    for (const SStep& step : steps) {
        if (!std::isnan(step.set)) Call(F_VariableGlobalSet, m_live, {Text(step.name), Real(step.set)});
        const std::string where = std::string(step.name) + (std::isnan(step.set) ? "" : " after a write");
        EXPECT_EQ(Show(Call(F_VariableGlobalExists, m_live, {Text(step.name)})), step.exists) << where;
        EXPECT_EQ(Show(Call(F_VariableGlobalGet, m_live, {Text(step.name)})), step.get) << where;
    }
    EXPECT_EQ(m_live->x, 3.0f) << "the global x write reached an instance";
    EXPECT_EQ(Run_Score, 50);
    const ScriptValue* made = Variable_GetSlotCell(GlobalObject, Code_Variable_FindGlobalSlot("brand_new"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->flags, VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE);
    Run_Score = 0;
}

// The instance forms: get and set take only an instance id; exists takes
// any target and passes over deactivated instances and those destroyed
// earlier in the frame.
TEST_F(VariableBuiltinsTest, InstanceVariablesByName)
{
    for (CInstance* instance : {m_sleeping, m_destroyed, m_live})
        Call(F_VariableInstanceSet, m_live, {Real(instance->id), Text("hp"), Real(instance->x * 10)});
    Call(F_VariableInstanceSet, m_live, {Real(m_otherObject->id), Text("mana"), Text("full")});
    m_sleeping->deactivated = true;
    m_destroyed->marked = true;

    struct SRead {
        const char* what;
        double target;
        const char* name;
        const char* exists;
        const char* get;
    };
    const double live = m_live->id, sleeping = m_sleeping->id, destroyed = m_destroyed->id;
    const double otherId = m_otherObject->id, objectA = m_objectA, objectB = m_objectB;
    const SRead reads[] = {
        {"the live instance", live, "hp", "true", "30"},
        {"a built-in of it", live, "x", "true", "3"},
        {"a name it never set", live, "mana", "false", "undefined"},
        {"a name nobody uses", live, "nothing", "false", "undefined"},
        {"another object's instance", otherId, "mana", "true", "\"full\""},
        {"self", kInstanceTargetSelf, "hp", "true", "undefined"},
        {"other", kInstanceTargetOther, "x", "true", "undefined"},
        {"all", kInstanceTargetAll, "mana", "true", "undefined"},
        {"object A", objectA, "hp", "true", "undefined"},
        {"object B", objectB, "hp", "false", "undefined"},
        {"the deactivated instance", sleeping, "hp", "false", "10"},
        {"the destroyed instance", destroyed, "hp", "false", "20"},
        {"an unknown id", 199999, "x", "false", "undefined"},
        {"noone", kInstanceTargetNoone, "x", "false", "undefined"},
    };
    for (const SRead& read : reads) {
        EXPECT_EQ(Show(Call(F_VariableInstanceExists, m_live, {Real(read.target), Text(read.name)})), read.exists)
            << read.what;
        EXPECT_EQ(Show(Call(F_VariableInstanceGet, m_live, {Real(read.target), Text(read.name)})), read.get)
            << read.what;
    }

    Call(F_VariableInstanceSet, m_live, {Real(live), Text("x"), Real(12)});
    EXPECT_EQ(m_live->x, 12.0f);
    for (double target : {double(kInstanceTargetSelf), objectA, 199999.0})
        Call(F_VariableInstanceSet, m_live, {Real(target), Text("x"), Real(99)});
    EXPECT_EQ(m_live->x, 12.0f) << "set accepted something other than an instance id";
    EXPECT_EQ(m_sleeping->x, 1.0f);
}

std::vector<std::string> Names(const ScriptValue& array)
{
    std::vector<std::string> names;
    const RefCountedArray* record = array.arr;
    EXPECT_LE(record->rowCount, 1);
    for (int32_t i = 0; record->rowCount > 0 && i < record->rows[0].length; ++i)
        names.push_back(ScriptValue_GetText(&record->rows[0].elements[i]));
    std::sort(names.begin(), names.end());
    return names;
}

// The names of the variables an instance has set; a variable only read
// (its cell made, unset) is not one of them. An unknown id and an instance
// without variables give an empty array.
TEST_F(VariableBuiltinsTest, NamesOfAnInstancesVariables)
{
    Call(F_VariableInstanceSet, m_live, {Real(m_live->id), Text("hp"), Real(1)});
    Call(F_VariableInstanceSet, m_live, {Real(m_live->id), Text("mana"), Real(2)});
    Call(F_VariableInstanceSet, m_live, {Real(m_sleeping->id), Text("armor"), Real(3)});
    Call(F_VariableInstanceGet, m_live, {Real(m_live->id), Text("armor")});
    Call(F_VariableInstanceExists, m_live, {Real(m_live->id), Text("armor")});
    const ScriptValue names = Call(F_VariableInstanceGetNames, m_live, {Real(m_live->id)});
    ASSERT_EQ(names.Kind(), uint32_t(KIND_ARRAY));
    EXPECT_EQ(Names(names), (std::vector<std::string>{"hp", "mana"}));
    for (double id : {199999.0, double(m_otherObject->id), double(kInstanceTargetSelf), double(m_objectA)}) {
        const ScriptValue none = Call(F_VariableInstanceGetNames, m_live, {Real(id)});
        ASSERT_EQ(none.Kind(), uint32_t(KIND_ARRAY)) << id;
        EXPECT_TRUE(Names(none).empty()) << id;
    }
}

// ============================================================ game speed

class GameSpeedTest : public testing::Test {
protected:
    void SetUp() override { Runner_ShowErrors = false; }
    void TearDown() override { Run_GameTimingSource.SetFrameRate(0.0); }

    static std::string Speeds()
    {
        return Show(Call(F_GameGetSpeed, nullptr, {Real(kGameSpeedFramesPerSecond)})) + " fps, " +
               Show(Call(F_GameGetSpeed, nullptr, {Real(kGameSpeedMicroseconds)})) + " us";
    }

    CErrorStateGuard m_errors;
};

// Each step sets a speed in a unit and reads both units back; an unknown
// unit, a negative speed and not-a-number change nothing, and only the
// last two are reported.
TEST_F(GameSpeedTest, BothUnitsAndTheRefusals)
{
    struct SStep {
        double value;
        double unit;
        const char* speeds;
        bool reported;
    };
    const SStep steps[] = {
        {30, kGameSpeedFramesPerSecond, "30 fps, 33333.3 us", false},
        {60, 2, "30 fps, 33333.3 us", false},
        {20000, kGameSpeedMicroseconds, "50 fps, 20000 us", false},
        {-1, kGameSpeedFramesPerSecond, "50 fps, 20000 us", true},
        {std::nan(""), kGameSpeedMicroseconds, "50 fps, 20000 us", true},
        {0, kGameSpeedMicroseconds, "0 fps, 0 us", false},
        {25, kGameSpeedFramesPerSecond, "25 fps, 40000 us", false},
        {0, 2, "0 fps, 0 us", false},
    };
    for (const SStep& step : steps) {
        const std::string where = std::to_string(step.value) + " in unit " + std::to_string(step.unit);
        Error_ClearLastError();
        const size_t logged = m_errors.Logged().size();
        Call(F_GameSetSpeed, nullptr, {Real(step.value), Real(step.unit)});
        EXPECT_EQ(Speeds(), step.speeds) << where;
        EXPECT_EQ(m_errors.Logged().size() > logged, step.reported) << where;
    }
    EXPECT_EQ(CErrorStateGuard::LastShown(), kGameSpeedBackwardsMessage);
    EXPECT_EQ(Run_GameTimingSource.GetTargetRate(), 0.0);
    Call(F_GameSetSpeed, nullptr, {Real(30), Real(kGameSpeedFramesPerSecond)});
    EXPECT_NEAR(Call(F_GameGetSpeed, nullptr, {Real(kGameSpeedMicroseconds)}).real, 1e6 / 30, 1e-9);
}

}  // namespace
