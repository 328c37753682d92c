// The checked form of a built-in: the argument-count refusal, the bodies it
// takes, and the watch over rejected arguments each call runs under.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "ErrorTestSupport.h"

namespace {

// What the last body run saw; calls counts the runs.
struct SSeen {
    int32_t calls = 0;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    int32_t argumentCount = -1;
    bool rejected = false;
    bool rejectedFatally = false;
};

SSeen s_seen;

void ArgumentsBody(ScriptValue* result, ScriptValue* args)
{
    ++s_seen.calls;
    *result = ScriptValue::FromReal(ZQGetReal(args, 0) + ZQGetReal(args, 1));
}

void SelfBody(ScriptValue*, CInstance* self, ScriptValue*)
{
    ++s_seen.calls;
    s_seen.self = self;
}

void FullBody(ScriptValue*, CInstance* self, CInstance* other, int32_t argumentCount, ScriptValue*)
{
    ++s_seen.calls;
    s_seen.self = self;
    s_seen.other = other;
    s_seen.argumentCount = argumentCount;
}

// Reads argument 0 as a float, then records what the call's watch says.
void ReadingBody(ScriptValue*, ScriptValue* args)
{
    ++s_seen.calls;
    ZQGetFloat(args, 0);
    s_seen.rejected = ZQArgumentsRejected();
    s_seen.rejectedFatally = ZQArgumentsRejectedFatally();
}

// Reads argument 0, then calls a checked built-in that rejects nothing
// before asking its own watch.
void NestingBody(ScriptValue*, ScriptValue* args)
{
    ZQGetFloat(args, 0);
    ScriptValue inner = ScriptValue::FromReal(1.0);
    ScriptValue result;
    ZQBuiltin<ReadingBody, 1>(&result, nullptr, nullptr, 1, &inner);
    s_seen.rejected = ZQArgumentsRejected();
}

// An operation in the parameter types ZQArgument reads.
int32_t s_operationRuns = 0;

float Blend(int32_t a, uint32_t colour, float weight, bool invert)
{
    ++s_operationRuns;
    const float value = float(a) + float(colour & 0xFF) * weight;
    return invert ? -value : value;
}

void Touch(float)
{
    ++s_operationRuns;
}

ScriptValue Pointer()
{
    ScriptValue value;
    value.kind = KIND_PTR;
    value.ptr = nullptr;
    return value;
}

class CheckedBuiltinTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_seen = SSeen{};
        strcpy(m_function.name, "probe");
        Code_Function_Current = &m_function;
        Console_Headless = true;
    }

    CErrorStateGuard m_errors;
    SBuiltinFunction m_function{};
};

TEST_F(CheckedBuiltinTest, FewerArgumentsThanNeededAreRefusedWhole)
{
    struct SCase {
        int32_t given;
        bool runs;
    };
    const SCase cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
    ScriptValue args[3] = {ScriptValue::FromReal(2.0), ScriptValue::FromReal(3.0), ScriptValue::FromReal(4.0)};
    for (const SCase& c : cases) {
        s_seen = SSeen{};
        const size_t before = m_errors.Logged().size();
        ScriptValue result = ScriptValue::FromReal(-7.0);
        ZQBuiltin<ArgumentsBody, 2>(&result, nullptr, nullptr, c.given, c.given == 0 ? nullptr : args);
        const std::string logged = m_errors.Logged().substr(before);
        EXPECT_EQ(s_seen.calls, c.runs ? 1 : 0) << c.given;
        EXPECT_EQ(result.real, c.runs ? 5.0 : -7.0) << "a refused call leaves the result as given";
        EXPECT_EQ(logged.find("probe() - wrong number of arguments") != std::string::npos, !c.runs) << logged;
    }
    EXPECT_FALSE(Error_Quitting) << "the refusal is not fatal";
}

TEST_F(CheckedBuiltinTest, BodiesSeeSelfAndOtherOnlyAsInstances)
{
    auto* function = new CScriptRef(0, KIND_UNSET);
    CInstance* notAnInstance = Code_Args_ObjectAsSelf(function);
    ScriptValue result;
    ZQBuiltin<SelfBody, 0>(&result, notAnInstance, nullptr, 0, nullptr);
    EXPECT_EQ(s_seen.calls, 1);
    EXPECT_EQ(s_seen.self, nullptr);

    s_seen = SSeen{};
    ScriptValue args[2] = {ScriptValue::FromReal(1.0), ScriptValue::FromReal(2.0)};
    ZQBuiltin<FullBody, 1>(&result, nullptr, notAnInstance, 2, args);
    EXPECT_EQ(s_seen.calls, 1);
    EXPECT_EQ(s_seen.other, nullptr);
    EXPECT_EQ(s_seen.argumentCount, 2) << "the count given, not the one needed";
    ZQObjectBase::Free(function);
}

// A fatal report counts for both questions; a pending one (errors quiet)
// only for the first.
TEST_F(CheckedBuiltinTest, TheWatchTellsFatalFromPendingRejections)
{
    struct SCase {
        const char* what;
        bool quiet;
        bool rejected, fatally;
    };
    const SCase cases[] = {{"fatal", false, true, true}, {"quiet", true, true, false}};
    for (const SCase& c : cases) {
        Error_Quitting = false;
        Code_ErrorPending = false;
        Error_Quiet = c.quiet;
        s_seen = SSeen{};
        ScriptValue bad = Pointer();
        ScriptValue result;
        ZQBuiltin<ReadingBody, 1>(&result, nullptr, nullptr, 1, &bad);
        EXPECT_EQ(s_seen.rejected, c.rejected) << c.what;
        EXPECT_EQ(s_seen.rejectedFatally, c.fatally) << c.what;
    }

    Error_Quitting = false;
    Code_ErrorPending = false;
    s_seen = SSeen{};
    ScriptValue good = ScriptValue::FromReal(1.0);
    ScriptValue result;
    ZQBuiltin<ReadingBody, 1>(&result, nullptr, nullptr, 1, &good);
    EXPECT_FALSE(s_seen.rejected);
}

// A checked built-in called from inside another (as through an event the
// outer one runs) hands the outer call its own watch back.
TEST_F(CheckedBuiltinTest, AnInnerCallLeavesTheOuterWatchAsItWas)
{
    Error_Quiet = true;
    ScriptValue bad = Pointer();
    ScriptValue result;
    ZQBuiltin<NestingBody, 1>(&result, nullptr, nullptr, 1, &bad);
    EXPECT_TRUE(s_seen.rejected) << "the outer argument was rejected before the inner call";
}

// An operation's parameters are its arguments in order; a rejected one
// keeps the operation from running, too few refuse the call.
TEST_F(CheckedBuiltinTest, OperationsReadTheirParametersInOrder)
{
    s_operationRuns = 0;
    ScriptValue args[4] = {ScriptValue::FromReal(2.9), ScriptValue::FromReal(4294967042.0),
                           ScriptValue::FromReal(0.5), ScriptValue::FromBool(true)};
    ScriptValue result;
    ZQOperation<Blend>(&result, nullptr, nullptr, 4, args);
    EXPECT_EQ(result.real, -3.0) << "2 + (0x...02 & 0xFF) * 0.5, negated";
    EXPECT_EQ(s_operationRuns, 1);

    result = ScriptValue::FromReal(-7.0);
    ZQOperation<Blend>(&result, nullptr, nullptr, 3, args);
    EXPECT_EQ(s_operationRuns, 1) << "too few";
    EXPECT_NE(m_errors.Logged().find("probe() - wrong number of arguments"), std::string::npos);

    args[2] = Pointer();
    ZQOperation<Blend>(&result, nullptr, nullptr, 4, args);
    EXPECT_EQ(s_operationRuns, 1) << "a rejected argument";
    EXPECT_EQ(result.real, -7.0);

    Error_Quitting = false;
    ZQOperation<Touch>(&result, nullptr, nullptr, 1, args);
    EXPECT_EQ(s_operationRuns, 2);
    EXPECT_EQ(result.real, -7.0) << "an operation that answers nothing leaves the result";
}

}  // namespace
