// The frame the game's units stand on, exercised by units of the test's
// own: truth and the epsilon comparisons, the inline +=, `with`, unset
// globals (fatal, in a child process as the runner ends it) and the call
// chain an error report shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/StackTrace.h"
#include "Function/Function_Instance.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"
#include "support/ConsoleGuard.h"

using namespace game_test;

namespace {

using V = EGameVar;

// --------------------------------------------------- three units deep

ScriptValue* InnerUnit(CInstance*, CInstance*, ScriptValue* result, int32_t, ScriptValue**)
{
    // The frame object stands for this unit on the call chain for as long as it lives, so it has
    // to be a named local that lasts until the unit returns.
    CGameUnitFrame frame("lcl_Script_test_inner");
    frame.Statement(31);
    ScriptValue text;
    text.AssignCString("score");
    // Adding a number to a string is the error the whole chain exists for; it is raised while all
    // three frames are still alive.
    Game_AddReal(&text, 1);
    return result;
}

ScriptValue* MiddleUnit(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_test_middle");
    frame.Statement(7);
    // The later statement replaces the earlier one, so this unit stands at 22, not 7, when the
    // inner unit fails.
    frame.Statement(22);
    Game_Script(InnerUnit, self, other);
    return result;
}

void OuterUnit(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_caller_Step_0");
    frame.Statement(13);
    Game_Script(MiddleUnit, self, other);
}

// The report from its first line on, without the runner's banner.
std::string Report(const std::string& errors)
{
    // Without the marker the result is empty, because substr with npos would throw; the comparison
    // then fails as an ordinary mismatch.
    const size_t start = errors.find("ERROR!!! :: ");
    return start == std::string::npos ? "" : errors.substr(start);
}

constexpr const char* kChildVariable = "ZQ_TEST_GAME_FRAME_CHILD";

} // namespace

// ================================================== truth and comparison

TEST(GameFrame, TruthAndComparisonsFollowTheEpsilonRules)
{
    ScriptValue one;
    one.AssignCString("1");
    EXPECT_FALSE(Game_Equals(one, 1)) << "a string never equals a number";
    EXPECT_TRUE(Game_Equals(ScriptValue::FromReal(1.00000000001), 1));
    EXPECT_TRUE(Game_Equals(ScriptValue::FromInt32(-1), -1));
    EXPECT_TRUE(Game_Equals(ScriptValue::FromBool(true), 1));
    EXPECT_FALSE(Game_Equals(ScriptValue(), 0)) << "undefined";

    // The values sit on both sides of the tolerance: 198.99999999995 is 5e-11 short of 199 and
    // counts as equal, so it passes "at least", while 198.9999 is 1e-4 short and does not.
    // Likewise 174.00000000005 equals 174 and is therefore not above it, but 174.0001 is.
    const struct {
        double value;
        bool atLeast199, above174;
    } kCases[] = {
        {198.99999999995, true, true}, {198.9999, false, true}, {199, true, true},
        {174.00000000005, false, false}, {174.0001, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Game_AtLeast(ScriptValue::FromReal(c.value), 199), c.atLeast199);
        EXPECT_EQ(Game_Above(ScriptValue::FromReal(c.value), 174), c.above174);
    }
    // The difference of 1e-11 counts as equal, and equal is not below.
    EXPECT_FALSE(Game_Below(ScriptValue::FromReal(29.99999999999), 30));
    EXPECT_TRUE(Game_AtMost(ScriptValue::FromReal(1.75000000000005), 1.75));

    EXPECT_TRUE(Game_True(ScriptValue::FromReal(0.51)));
    // Truth begins above one half, not at any value other than 0.
    EXPECT_FALSE(Game_True(ScriptValue::FromReal(0.5)));
    ScriptValue text;
    text.AssignCString("0.9");
    EXPECT_TRUE(Game_True(text)) << "a string converts by its leading number";
    EXPECT_FALSE(Game_True(ScriptValue())) << "undefined converts to 0";

    // The result is 1 when the left side is greater and 0 when both are equal within the
    // tolerance.
    EXPECT_EQ(Game_Compare(ScriptValue::FromReal(500), ScriptValue::FromReal(400)), 1);
    EXPECT_EQ(Game_Compare(ScriptValue::FromReal(400), ScriptValue::FromReal(400.00000000001)), 0);
}

// += of a constant keeps the left kind: integers add whole constants only,
// undefined stays, a string stops the game and stays as it was.
TEST(GameFrame, InlineAddKeepsTheKindAndRefusesStrings)
{
    ScriptValue real = ScriptValue::FromReal(0.95);
    Game_AddReal(&real, 0.05);
    EXPECT_DOUBLE_EQ(real.real, 1.0);
    ScriptValue whole = ScriptValue::FromInt32(7);
    Game_AddReal(&whole, 2);
    // 7 + 2 gives 9, and the 0.5 then changes nothing: the value neither becomes 9.5 nor turns
    // into a real.
    Game_AddReal(&whole, 0.5);
    EXPECT_EQ(whole.Kind(), uint32_t(KIND_INT32));
    EXPECT_EQ(whole.i32, 9);
    // 2^40 does not fit in 32 bits, so a sum worked out in int32 would show here.
    ScriptValue wide = ScriptValue::FromInt64(1LL << 40);
    Game_AddReal(&wide, -1);
    EXPECT_EQ(wide.i64, (1LL << 40) - 1);
    ScriptValue nothing;
    Game_AddReal(&nothing, 3);
    EXPECT_EQ(nothing.Kind(), uint32_t(KIND_UNDEFINED));

    CConsoleStateGuard consoles;
    TErrStreamConsole errors;
    // The global now points at a local of this test, so it must not keep that value once the test
    // returns.
    ErrorConsole = &errors;
    ScriptValue text;
    text.AssignCString("rage");
    Game_AddReal(&text, 1);
    EXPECT_STREQ(ScriptValue_GetText(&text), "rage");
    EXPECT_STREQ(Error_GetLastError(), kGameAddToStringText);
    EXPECT_NE(std::string(errors.Text()).find("FATAL ERROR"), std::string::npos) << errors.Text();
    // The last error is global too and would otherwise still be there for later tests in the same
    // process.
    Error_Reset();
}

// An error three units deep shows each unit with the statement it was at,
// innermost first.
TEST(GameFrame, AnErrorShowsTheChainOfUnits)
{
    SHarnessGame game;
    SHarnessObject caller;
    caller.name = "obj_caller";
    caller.events = {{EVENT_STEP, 0, [](CInstance* self, CInstance* other) {
                          SStackTraceFrame** harnessHead = StackTrace_Head;
                          // The game's units link their frames into a chain of their own, and the
                          // error report walks whichever chain StackTrace_Head names. It is
                          // switched for the call only, then handed back to the harness.
                          StackTrace_Head = &Game_StackTraceHead;
                          OuterUnit(self, other);
                          StackTrace_Head = harnessHead;
                      }}};
    game.objects = {caller};
    game.rooms = {HarnessRoom("rm_test", {HarnessPlaced(0, 100001)})};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    // Each unit has taken its frame off the chain on return, even though an error was raised
    // inside.
    EXPECT_EQ(Game_StackTraceHead, nullptr);
    EngineHarness_ExpectGolden("game_error_three_units", Report(harness.ErrorOutput()));
}

// ================================================================ with

TEST(GameFrame, WithVisitsEveryLiveInstanceOnceAndNoDestroyedOne)
{
    CEngineHarness harness(GameFile());
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    CInstance* globe = InstanceIdMap.Find(kGlobeId);
    ASSERT_NE(globe, nullptr);

    CInstance* self = globe;
    CInstance* other = nullptr;
    // A multiset keeps duplicates, so an instance visited twice would make the comparison with the
    // live ids fail.
    std::multiset<int32_t> visited;
    // The loop rewrites self and other through the pointers: -3 means all instances, self becomes
    // each one in turn and other is the self from before the loop.
    for (CGameWith with(&self, &other, -3); with.Running(); with.Next()) {
        visited.insert(self->id);
        EXPECT_EQ(other, globe);
    }
    EXPECT_EQ(self, globe) << "self comes back";
    EXPECT_EQ(other, nullptr) << "other comes back";
    std::multiset<int32_t> live;
    for (CInstance* instance : harness.Instances(-3)) live.insert(instance->id);
    EXPECT_EQ(visited, live);
    // Guards against two nearly empty lists agreeing by accident.
    EXPECT_GE(live.size(), 5u);

    const int32_t key = harness.Instances(kKeyObject).at(0)->id;
    ScriptValue target = ScriptValue::FromReal(key);
    ScriptValue* targets[] = {&target};
    Fast_InstanceDestroy(globe, globe, 1, targets);
    int32_t visits = 0;
    // No Step has run since the destroy call, so this covers the time between marking and removal;
    // the Step below covers the time after it.
    for (CGameWith with(&self, &other, key); with.Running(); with.Next()) ++visits;
    EXPECT_EQ(visits, 0) << "marked for destruction";
    harness.Step(1);
    for (CGameWith with(&self, &other, key); with.Running(); with.Next()) ++visits;
    EXPECT_EQ(visits, 0) << "gone";
    for (CGameWith with(&self, &other, 12345); with.Running(); with.Next()) ++visits;
    EXPECT_EQ(visits, 0) << "an object without instances";
}

// ============================================================ unset value

TEST(GameFrame, DISABLED_ChildTestsAnUnsetGlobal)
{
    // The DISABLED_ prefix keeps this test out of normal runs, and the variable stops it when
    // disabled tests are run by hand, where the fatal error would end the whole test process.
    ASSERT_NE(getenv(kChildVariable), nullptr) << "started only by AnUnsetGlobalEndsTheGame";
    CEngineHarness harness(GameFile());
    ASSERT_TRUE(harness.Booted());
    CStandardErrorConsole standardError;
    ErrorConsole = &standardError;
    Error_FatalEndsProcess = true;
    // gj_user is a Game Jolt value that nothing assigns before its client
    // starts.
    Game_True(*Game_Global(V::gj_user));
    Error_FatalEndsProcess = false;
}

TEST(GameFrame, AnUnsetGlobalEndsTheGame)
{
    // The filter is plain text, so renaming the child test means changing it here as well.
    const SChildRun run = RunChild("GameFrame.DISABLED_ChildTestsAnUnsetGlobal", kChildVariable);
    EXPECT_EQ(run.status, 1) << run.errors;
    // Status 1 alone proves little, since a googletest run with a failed assertion also exits with
    // 1; the message shows that the unset value was the cause.
    EXPECT_NE(run.errors.find("REAL argument is unset"), std::string::npos) << run.errors;
}
