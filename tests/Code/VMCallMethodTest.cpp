// Method calls of function objects (Call with a variable callee): native
// and script functions, a bound self and bound arguments, "length"
// padding, the code entry's flags for locals and the arguments object,
// the exceptions of targets that cannot be called, and scripts whose code
// is a compiled function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Push.h"
#include "Javascript/JS_Least.h"
#include "Support/ProfileScope.h"
#include "VMCallTestSupport.h"

namespace {

constexpr int32_t kArgumentsObjectFlag = 1;
constexpr int32_t kKeepLocalsFlag = 2;
constexpr int32_t kNoLocalsFlag = 4;

// A rooted function object: a native one calls `builtin`, a script one
// runs `script`.
CScriptRef* NewFunction(TBuiltinFunction builtin, CScript* script)
{
    ScriptValue value;
    ScriptValue_CreateMethodObject(&value);
    auto* function = static_cast<CScriptRef*>(value.obj);
    function->builtin = builtin;
    function->script = script;
    TestRoots().push_back(function);
    return function;
}

ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = object;
    return value;
}

// Binds self and, when given, arguments the way the object runtime's bind
// leaves a function: "[[BoundArgs]]" an Array object of the values.
void Bind(CScriptRef* function, ZQObjectBase* self, const std::vector<ScriptValue>& arguments)
{
    function->boundSelf = ObjectValue(self);
    if (arguments.empty()) return;
    ZQObjectBase* array = NewRootedObject();
    array->className = "Array";
    array->AddRealProperty("length", double(arguments.size()), VALUE_FLAG_WRITABLE);
    for (size_t i = 0; i < arguments.size(); ++i)
        array->AddValueProperty(std::to_string(i).c_str(), &arguments[i], VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE);
    function->AddObjectProperty("[[BoundArgs]]", array, 0);
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// Call with a variable callee, `calls` times: the run's argument 0 is the
// callee, argument 1 the self value, the texts the call's arguments; call
// i's result goes to local i, then probe() runs in the caller.
VMAssembler MethodCall(const std::vector<const char*>& texts, int32_t calls = 1)
{
    VMAssembler main;
    for (int32_t call = 0; call < calls; ++call) {
        for (size_t i = texts.size(); i-- > 0;) main.PushString(texts[i]).Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE);
        main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0);
        main.Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, int32_t(texts.size())).PopLocal(call);
    }
    return main.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
}

// A script that traces its first three arguments, probes and returns "done".
VMAssembler TracingScript(const VMAssembler& main)
{
    VMAssembler script = main.NextEntry();
    for (int32_t i = 2; i >= 0; --i) script.PushVar(VM_SELECT_ARGUMENT, i);
    script.Call(kBuiltinTrace, 3).PopNull(VM_TYPE_VARIABLE).Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    return script.PushString("done").Ret(VM_TYPE_STRING);
}

}  // namespace

class VMCallMethodTest : public CVMCallTest {
protected:
    SVMRun Run(CScriptRef* function, ZQObjectBase* self, ZQObjectBase* locals, bool debugLoop)
    {
        return SVMRun{m_caller, m_caller, {ObjectValue(function), ObjectValue(self)}, locals, debugLoop};
    }

    void SetUp() override
    {
        CVMCallTest::SetUp();
        m_caller = NewRootedObject();
        m_self = NewRootedObject();
        m_bound = NewRootedObject();
    }

    ZQObjectBase* m_caller = nullptr;  // the caller's self
    ZQObjectBase* m_self = nullptr;    // the call's self value
    ZQObjectBase* m_bound = nullptr;   // a bound self
};

TEST_F(VMCallMethodTest, NativeFunctionsSeeTheBoundSelfAndArgumentsBeforeTheirOwn)
{
    CScriptGame game({MethodCall({"r"})});
    CScriptRef* probe = NewFunction(BuiltinProbe, nullptr);
    CScriptRef* trace = NewFunction(BuiltinTrace, nullptr);
    Bind(trace, m_bound, {Text("p"), Text("q")});
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        Probes().clear();
        ZQObjectBase* locals = NewLocals();
        game.Run(0, Run(probe, m_self, locals, mode.debugLoop));
        EXPECT_EQ(LocalText(locals), "undefined") << "a native method that writes nothing gives undefined";
        game.Run(0, Run(trace, m_self, locals, mode.debugLoop));
        EXPECT_EQ(CallTrace(), std::vector<std::string>{"trace(string p, string q, string r)"});
        ASSERT_EQ(Probes().size(), 3u);
        EXPECT_EQ(Probes()[0].self, m_self) << "the self slot's object";
        EXPECT_EQ(Probes()[1].self, m_caller) << "the caller's self is its own after the call";
        EXPECT_EQ(LastReport(), "");
    });
}

TEST_F(VMCallMethodTest, ScriptFunctionsRunInTheFrameWithTheCallsSelf)
{
    VMAssembler main = MethodCall({"a"}, 2);
    CScriptGame game({main, TracingScript(main)});
    CScriptRef* plain = NewFunction(nullptr, game.Script(1));
    CScriptRef* bound = NewFunction(nullptr, game.Script(1));
    Bind(bound, m_bound, {Text("p"), Text("q")});
    CScriptRef* padded = NewFunction(nullptr, game.Script(1));
    padded->AddRealProperty("length", 3, 0);
    CScriptRef* covered = NewFunction(nullptr, game.Script(1));
    covered->AddRealProperty("length", 1, 0);
    CScriptRef* named = NewFunction(nullptr, game.Script(1));
    named->AddRealProperty("label", 9, 0);
    // Only an object binds a self: a number there leaves the call's own.
    CScriptRef* numberBound = NewFunction(nullptr, game.Script(1));
    numberBound->boundSelf = ScriptValue::FromReal(3);
    const struct {
        const char* name;
        CScriptRef* function;
        const char* trace;
        ZQObjectBase* self;
        int32_t count;
    } cases[] = {
        {"plain", plain, "trace(string a, undefined, undefined)", m_self, 1},
        {"bound", bound, "trace(string p, string q, string a)", m_bound, 3},
        {"\"length\" 3 with one argument", padded, "trace(string a, undefined, undefined)", m_self, 3},
        {"\"length\" 1 with one argument", covered, "trace(string a, undefined, undefined)", m_self, 1},
        {"own storage without a \"length\"", named, "trace(string a, undefined, undefined)", m_self, 1},
        {"a number as its bound self", numberBound, "trace(string a, undefined, undefined)", m_self, 1},
    };
    // Each is called twice, the second time into an entry the first found
    // ready. An entry without locals then takes the short way into a plain
    // function, one with own storage after its "length" is read; bound and
    // padded ones go the general way whatever the flags.
    for (const int32_t flags : {0, kNoLocalsFlag})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", flags " + std::to_string(flags));
        game.Script(1)->code->flags = flags;
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            Probes().clear();
            ZQObjectBase* locals = NewLocals();
            game.Run(0, Run(c.function, m_self, locals, mode.debugLoop));
            EXPECT_EQ(CallTrace(), (std::vector<std::string>{c.trace, c.trace}));
            ASSERT_EQ(Probes().size(), 3u);
            for (int32_t call = 0; call < 2; ++call) {
                EXPECT_EQ(Probes()[size_t(call)].self, c.self) << call;
                EXPECT_EQ(Probes()[size_t(call)].argumentCount, c.count) << call;
                EXPECT_EQ(LocalText(locals, call), "string done") << call;
            }
            EXPECT_EQ(Probes()[2].self, m_caller);
            EXPECT_EQ(Probes()[2].argumentCount, 2) << "the caller's arguments again";
            EXPECT_EQ(LastReport(), "");
        });
    }
}

// A function object that names a script and a native function runs the
// native one, also when the script's entry is ready and makes nothing: a
// call of a plain function of the script (the run's argument 0) readies it
// first, then the one naming both (argument 2) is called twice.
TEST_F(VMCallMethodTest, AFunctionWithANativeFunctionRunsItThoughItNamesAScript)
{
    VMAssembler main;
    for (int32_t call = 0; call < 3; ++call) {
        main.PushString("a").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE).PushVar(VM_SELECT_ARGUMENT, 1);
        main.PushVar(VM_SELECT_ARGUMENT, call == 0 ? 0 : 2).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 1).PopLocal(call);
    }
    main.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    CScriptGame game({main, TracingScript(main)});
    game.Script(1)->code->flags = kNoLocalsFlag;
    CScriptRef* plain = NewFunction(nullptr, game.Script(1));
    CScriptRef* both = NewFunction(BuiltinTrace, game.Script(1));
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        Probes().clear();
        ZQObjectBase* locals = NewLocals();
        game.Run(0, {m_caller, m_caller, {ObjectValue(plain), ObjectValue(m_self), ObjectValue(both)}, locals,
                     mode.debugLoop});
        EXPECT_EQ(CallTrace(), (std::vector<std::string>{"trace(string a, undefined, undefined)", "trace(string a)",
                                                         "trace(string a)"}));
        ASSERT_EQ(Probes().size(), 2u) << "the script runs for the plain function alone";
        EXPECT_EQ(LocalText(locals, 0), "string done");
        EXPECT_EQ(LocalText(locals, 1), "undefined");
        EXPECT_EQ(LocalText(locals, 2), "undefined");
        EXPECT_EQ(LastReport(), "");
    });
}

// A method whose code runs off its end gives real 0, with nothing left on
// its stack or with values left there, which are released; the caller's
// value below the call, self and arguments are its own again. An entry
// without locals is entered and left the short way, one with locals the
// general way; a script the method calls by id runs with the method's
// self, the second time as a call found ready.
TEST_F(VMCallMethodTest, AMethodThatRunsOffItsEndGivesZeroAndReleasesWhatItLeft)
{
    VMAssembler main;
    main.PushString("below").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE).PushVar(VM_SELECT_ARGUMENT, 2);
    main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0);
    main.Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 1).PopLocal(0).PopLocal(1);
    main.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler bare = main.NextEntry();
    bare.Call(kScriptId + 3, 0).PopNull(VM_TYPE_VARIABLE).Call(kScriptId + 3, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler leaving = main.NextEntry();
    leaving.PushVar(VM_SELECT_ARGUMENT, 0).PushI(4);
    leaving.Call(kScriptId + 3, 0).PopNull(VM_TYPE_VARIABLE).Call(kScriptId + 3, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler probing = main.NextEntry();
    probing.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE).PushI(1).Ret(VM_TYPE_INT32);
    CScriptGame game({main, bare, leaving, probing});
    game.Script(3)->code->flags = kNoLocalsFlag;
    ScriptValue text;
    ScriptValue_CreateString(&text, "argument");
    for (const int32_t script : {1, 2})
    for (const int32_t flags : {0, kNoLocalsFlag}) {
        SCOPED_TRACE("script " + std::to_string(script) + ", flags " + std::to_string(flags));
        game.Script(script)->code->flags = flags;
        CScriptRef* function = NewFunction(nullptr, game.Script(script));
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            Probes().clear();
            ZQObjectBase* locals = NewLocals();
            game.Run(0, {m_caller, m_caller, {ObjectValue(function), ObjectValue(m_self), text}, locals,
                         mode.debugLoop});
            ASSERT_EQ(Probes().size(), 3u);
            for (int32_t i = 0; i < 2; ++i) {
                EXPECT_EQ(Probes()[i].self, m_self) << "the method's self in the script it called";
                EXPECT_EQ(Probes()[i].argumentCount, 0);
            }
            EXPECT_EQ(Probes()[2].self, m_caller);
            EXPECT_EQ(Probes()[2].argumentCount, 3) << "the caller's arguments again";
            EXPECT_EQ(LocalText(locals, 0), "number 0");
            EXPECT_EQ(LocalText(locals, 1), "string below");
            EXPECT_EQ(text.str->refCount, 1) << "what the method left is released";
            EXPECT_EQ(LastReport(), "");
        });
    }
    ScriptValue_Free(&text);
}

// Two constant numbers pushed right before a method call are one run with
// it, which the fast loop goes on from without the frame: into a method
// entered the short way (prepared, no locals, the second call) at its
// start, and back to the caller's place when the method runs off its end
// with nothing left. A method that leaves a value (a number, or a text
// it took from self, which its leave releases), one with locals and a
// profiled run go the general ways; each way the method sees its two
// arguments and self, gives real 0, and the caller goes on where it
// called with its own self, arguments and the value it pushed before.
TEST_F(VMCallMethodTest, AMethodCalledAfterTwoNumbersComesBackToItsCallerEveryWay)
{
    const struct {
        const char* name;
        int32_t flags;
        bool leaves;
        bool leavesText;
        bool profiled;
    } cases[] = {
        {"nothing left", kNoLocalsFlag, false, false, false},
        {"a value left", kNoLocalsFlag, true, false, false},
        {"a text left", kNoLocalsFlag, false, true, false},
        {"locals of its own", 0, false, false, false},
        {"profiled", kNoLocalsFlag, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A self whose variable 0 lies in its slot array.
        m_self = ZQObjectBase::Alloc(1, KIND_UNSET, true);
        TestRoots().push_back(m_self);
        VMAssembler main;
        main.PushString("below").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE);
        for (int32_t call = 0; call < 2; ++call) {
            main.PushI(int16_t(2 + 2 * call)).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
            main.PushI(int16_t(1 + 2 * call)).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
            main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 2);
            main.PopLocal(call);
        }
        main.PopLocal(2).Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
        VMAssembler method = main.NextEntry();
        method.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Call(kBuiltinTrace, 2);
        method.PopNull(VM_TYPE_VARIABLE).Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
        if (c.leaves) method.PushVar(VM_SELECT_ARGUMENT, 0);
        if (c.leavesText) method.PushVar(VM_SELECT_SELF, kVMSlotIdBase);
        CScriptGame game({main, method});
        game.Script(1)->code->flags = c.flags;
        CScriptRef* function = NewFunction(nullptr, game.Script(1));
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            CallTrace().clear();
            Probes().clear();
            ZQObjectBase* locals = NewLocals();
            ScriptValue* selfText = &m_self->slots[0];
            *selfText = Text("kept");
            const bool active = Profiler_Active;
            Profiler_Active = c.profiled;
            game.Run(0, {m_caller, m_caller, {ObjectValue(function), ObjectValue(m_self), ScriptValue::FromReal(9)},
                         locals, mode.debugLoop});
            Profiler_Active = active;
            EXPECT_EQ(CallTrace(),
                      (std::vector<std::string>{"trace(number 1, number 2)", "trace(number 3, number 4)"}));
            ASSERT_EQ(Probes().size(), 3u);
            for (int32_t i = 0; i < 2; ++i) {
                EXPECT_EQ(Probes()[i].self, m_self);
                EXPECT_EQ(Probes()[i].argumentCount, 2);
                EXPECT_EQ(Probes()[i].locals != nullptr, c.flags == 0) << "locals made for the call";
            }
            EXPECT_EQ(Probes()[2].self, m_caller);
            EXPECT_EQ(Probes()[2].argumentCount, 3) << "the caller's arguments again";
            EXPECT_EQ(LocalText(locals, 0), "number 0");
            EXPECT_EQ(LocalText(locals, 1), "number 0");
            EXPECT_EQ(LocalText(locals, 2), "string below") << "the caller's value below the calls";
            EXPECT_EQ(selfText->str->refCount, 1) << "what the method left is released";
            ScriptValue_Free(selfText);
            EXPECT_EQ(LastReport(), "");
        });
        ASSERT_TRUE(VM_PrepareCode(game.Script(0)->code->bytecode, 0, nullptr, 0));
        EXPECT_GT(FastFormAt(game.Script(0)->code->bytecode, 2), int32_t(kVMEndForm))
            << "the numbers and the call are one run";
    }
}

// Reports name the caller's place whichever way a method call went: an
// error inside a method entered the short way names the call it came
// from, and one in the caller after the method ran off its end names the
// caller's own place, with no call left above it.
TEST_F(VMCallMethodTest, AMethodCalledTheShortWayNamesItsCallersPlaceInReports)
{
    const struct {
        const char* name;
        bool methodFails;
        const char* place;
        const char* callers;
    } cases[] = {
        {"in the method", true, "Unable to call built-in function 99999\n at lcl_Assembled_1 (line 2) - missing();\n",
         "called from - lcl_Assembled_0 (line 2)\n"},
        {"in the caller after the method", false,
         "Unable to call built-in function 99999\n at lcl_Assembled_0 (line 3) - lost();\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two calls at offsets 32 and 56 (line 2), the first finding the
        // method ready for the second; then lost() at offset 80 (line 3).
        VMAssembler main;
        for (int32_t call = 0; call < 2; ++call) {
            main.PushI(2).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
            main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 2);
            main.PopNull(VM_TYPE_VARIABLE);
        }
        if (!c.methodFails) main.Call(99999, 0).PopNull(VM_TYPE_VARIABLE);
        VMAssembler method = main.NextEntry();
        method.PushI(1).PopNull(VM_TYPE_INT32);
        if (c.methodFails) method.Call(99999, 0).PopNull(VM_TYPE_VARIABLE);
        SAssembledGameSetup setup;
        setup.debugEntries = {
            {{{0, 0}, {32, 7}, {80, 16}}, std::string("a = 1;\nm(1, 2);\nlost();")},
            {{{0, 0}, {8, 7}}, std::string("b = 1;\nmissing();")},
        };
        CScriptGame game({main, method}, setup);
        game.Script(1)->code->flags = kNoLocalsFlag;
        CScriptRef* function = NewFunction(nullptr, game.Script(1));
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            game.Run(0, Run(function, m_self, NewLocals(), mode.debugLoop));
            const std::string report = ScriptValue_GetText(Error_LastError());
            EXPECT_NE(report.find(c.place), std::string::npos) << report;
            if (c.callers != nullptr) {
                EXPECT_NE(report.find(c.callers), std::string::npos) << report;
            } else {
                EXPECT_EQ(report.find("called from"), std::string::npos) << report;
            }
        });
        ASSERT_TRUE(VM_PrepareCode(game.Script(0)->code->bytecode, 0, nullptr, 0));
        EXPECT_GT(FastFormAt(game.Script(0)->code->bytecode, 0), int32_t(kVMEndForm));
    }
}

// A method call made with two numbers at every fill of the stack around
// where the numbers, the callee and self values and the call's record stop
// fitting above the headroom: wherever the method is entered, the short way
// or after the stack grew, it leaves at least the headroom free below its
// record, and the caller goes on with what it pushed. A first call near
// the top finds the entry ready.
TEST_F(VMCallMethodTest, AMethodCallNearTheEndOfTheStackLeavesTheCalleeItsHeadroom)
{
    // The outermost record lies 16 bytes and the run's two arguments below
    // the top; each value pushed takes 16 more.
    const int32_t used = 16 + 2 * 16 + int32_t(sizeof(SVMCallRecord));
    for (int32_t above = 0; above <= 14; ++above) {
        SCOPED_TRACE("free before the call: headroom + " + std::to_string(16 * above));
        const int32_t values = (kVMStackSize - used - kVMStackHeadroom) / 16 - above;
        VMAssembler main;
        for (int32_t call = 0; call < 2; ++call) {
            if (call == 1) {
                main.PushDouble(7).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PopLocal(0);
                for (int32_t i = 0; i < values; ++i) main.PushLocal(0);
                // The branch makes the loop start a span at the numbers.
                main.B("run").Label("run");
            }
            main.PushI(2).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
            main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 2);
            main.PopLocal(1);
        }
        for (int32_t i = 0; i < values; ++i) main.PopLocal(2);
        VMAssembler method = main.NextEntry();
        method.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
        CScriptGame game({main, method});
        game.Script(1)->code->flags = kNoLocalsFlag;
        CScriptRef* function = NewFunction(nullptr, game.Script(1));
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            Probes().clear();
            ZQObjectBase* locals = NewLocals();
            game.Run(0, Run(function, m_self, locals, mode.debugLoop));
            ASSERT_EQ(Probes().size(), 2u);
            EXPECT_GE(Probes()[1].recordRoom, kVMStackHeadroom);
            EXPECT_EQ(Probes()[1].self, m_self);
            EXPECT_EQ(LocalText(locals, 1), "number 0");
            EXPECT_EQ(LocalText(locals, 2), "number 7");
            EXPECT_EQ(LastReport(), "");
        });
    }
}

// A self value that is no object keeps a plain script function off the
// short way, whatever its arguments hold, the second call too (into an
// entry the first found ready): a number becomes an object for the call,
// undefined is reported and the method does not run.
TEST_F(VMCallMethodTest, APlainMethodsSelfThatIsNoObjectIsConvertedOrReported)
{
    VMAssembler main;
    for (int32_t call = 0; call < 2; ++call) {
        main.PushVar(VM_SELECT_ARGUMENT, 2);
        main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 1);
        main.PopLocal(call);
    }
    main.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler method = main.NextEntry();
    method.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE);
    CScriptGame game({main, method});
    game.Script(1)->code->flags = kNoLocalsFlag;
    CScriptRef* function = NewFunction(nullptr, game.Script(1));
    const struct {
        const char* name;
        ScriptValue self;
        const char* report;
    } cases[] = {
        {"an object", ObjectValue(m_self), ""},
        {"a number", ScriptValue::FromReal(3), ""},
        {"undefined", ScriptValue(), "could not convert rvalue of kind=5 to object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ForEachMode([&](const SVMMode& mode) {
            ClearReports();
            Probes().clear();
            ZQObjectBase* locals = NewLocals();
            game.Run(0, {m_caller, m_caller, {ObjectValue(function), c.self, ObjectValue(m_bound)}, locals,
                         mode.debugLoop});
            const bool runs = *c.report == '\0';
            ASSERT_EQ(Probes().size(), runs ? 3u : 1u);
            if (runs) {
                for (int32_t call = 0; call < 2; ++call) {
                    const auto* self = static_cast<const ZQObjectBase*>(Probes()[size_t(call)].self);
                    if (c.self.Kind() == KIND_OBJECT) {
                        EXPECT_EQ(self, m_self);
                    } else {
                        ASSERT_NE(self, nullptr);
                        EXPECT_NE(self, m_bound) << "the argument is no self";
                        EXPECT_STREQ(self->className, "Number");
                    }
                }
                EXPECT_EQ(LastReport(), "");
            } else {
                EXPECT_NE(LastReport().find(c.report), std::string::npos) << LastReport();
            }
            EXPECT_EQ(Probes().back().self, m_caller);
        });
    }
}

// Flag 1 gives the call an arguments object (local variable 0 while the
// collector is on), flag 2 keeps the locals object made for the call, flag
// 4 makes none. The function's scope becomes the locals' outer scope.
TEST_F(VMCallMethodTest, TheCodeEntryFlagsDecideTheCallsLocals)
{
    VMAssembler main = MethodCall({"a", "b"});
    SAssembledGameSetup setup;
    setup.gcEnabled = true;
    CScriptGame game({main, TracingScript(main)}, setup);
    CScriptRef* function = NewFunction(nullptr, game.Script(1));
    ZQObjectBase* scope = NewRootedObject();
    function->scope = ObjectValue(scope);
    const struct {
        int32_t flags;
        bool locals;
        bool freed;
        const char* local0;
    } cases[] = {
        {0, true, true, "unset"},
        {kArgumentsObjectFlag, true, true, "object Arguments"},
        {kKeepLocalsFlag, true, false, "unset"},
        {kNoLocalsFlag, false, false, "-"},
        {kNoLocalsFlag | kArgumentsObjectFlag, false, false, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        game.Script(1)->code->flags = c.flags;
        for (bool debugLoop : {false, true}) {
            ClearReports();
            Probes().clear();
            ZQObjectBase* locals = NewLocals();
            game.Run(0, Run(function, m_self, locals, debugLoop));
            ASSERT_EQ(Probes().size(), 2u);
            const SProbe& inside = Probes()[0];
            EXPECT_EQ(inside.locals != nullptr, c.locals);
            EXPECT_EQ(inside.local0, c.local0);
            if (inside.locals != nullptr) {
                EXPECT_EQ(inside.locals->outerScope, c.freed ? nullptr : scope);
                EXPECT_EQ((inside.locals->flags & OBJECT_FLAG_ON_FREE_LIST) != 0, c.freed);
            }
            EXPECT_EQ(Probes()[1].locals, locals) << "the caller's locals are its own again";
            EXPECT_EQ(LastReport(), "");
        }
    }
}

TEST_F(VMCallMethodTest, TargetsThatCannotBeCalledRaiseTheirExceptions)
{
    CScriptGame game({MethodCall({"a"})});
    CScriptRef* empty = NewFunction(nullptr, nullptr);
    CScriptRef* native = NewFunction(BuiltinTrace, nullptr);
    const struct {
        const char* name;
        ScriptValue callee;
        ScriptValue self;
        bool ignoreBadReferences;
        const char* report;
        const char* local;  // what the call's result became; an uncaught exception ends the code
    } cases[] = {
        {"an unset callee", ScriptValue::Unset(), ObjectValue(m_self), false, "ReferenceError: Invalid callv target\n",
         "unset"},
        {"a number", ScriptValue::FromReal(3), ObjectValue(m_self), false, "TypeError: Invalid callv target #2\n",
         "unset"},
        {"a number, bad references ignored", ScriptValue::FromReal(3), ObjectValue(m_self), true, "", "undefined"},
        {"a function of neither kind", ObjectValue(empty), ObjectValue(m_self), false,
         "TypeError: Invalid callv target #1\n", "unset"},
        {"an object that is no function", ObjectValue(m_bound), ObjectValue(m_self), false,
         "TypeError: Invalid callv target #2\n", "unset"},
        {"a self that is no object", ObjectValue(native), ScriptValue(), false,
         "could not convert rvalue of kind=5 to object", "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VMIgnoreBadReferences = c.ignoreBadReferences;
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        game.Run(0, {m_caller, m_caller, {c.callee, c.self}, locals, false});
        const std::string report = LastReport();
        if (*c.report == '\0') {
            EXPECT_EQ(report, "");
        } else {
            EXPECT_NE(report.find(c.report), std::string::npos) << report;
        }
        EXPECT_TRUE(CallTrace().empty());
        EXPECT_EQ(LocalText(locals), c.local);
        VMIgnoreBadReferences = false;
        JS_ResetExceptions();
    }
}

// Bound arguments and "length" padding lengthen the argument list
// downwards past the room the stack has: it grows first.
TEST_F(VMCallMethodTest, LongBoundArgumentListsAndPaddingGrowTheStack)
{
    VMAssembler main = MethodCall({"a"});
    VMAssembler script = main.NextEntry();
    script.Call(kBuiltinProbe, 0).PopNull(VM_TYPE_VARIABLE).PushVar(VM_SELECT_ARGUMENT, 0).Ret();
    CScriptGame game({main, script});
    CScriptRef* bound = NewFunction(nullptr, game.Script(1));
    Bind(bound, m_bound, std::vector<ScriptValue>(3000, ScriptValue::FromReal(6)));
    CScriptRef* padded = NewFunction(nullptr, game.Script(1));
    padded->AddRealProperty("length", 5000, 0);
    CScriptRef* native = NewFunction(BuiltinTrace, nullptr);
    Bind(native, m_bound, std::vector<ScriptValue>(2000, ScriptValue::FromReal(1)));
    for (bool debugLoop : {false, true}) {
        ClearReports();
        Probes().clear();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        game.Run(0, Run(bound, m_self, locals, debugLoop));
        EXPECT_EQ(LocalText(locals), "number 6");
        game.Run(0, Run(padded, m_self, locals, debugLoop));
        EXPECT_EQ(LocalText(locals), "string a");
        game.Run(0, Run(native, m_self, locals, debugLoop));
        ASSERT_EQ(Probes().size(), 5u);
        EXPECT_EQ(Probes()[0].argumentCount, 3001);
        EXPECT_GT(Probes()[0].stackSize, 3001 * 16);
        EXPECT_EQ(Probes()[2].argumentCount, 5000);
        std::string expected = "trace(number 1";
        for (int32_t i = 1; i < 2000; ++i) expected += ", number 1";
        EXPECT_EQ(CallTrace(), std::vector<std::string>{expected + ", string a)"});
        EXPECT_EQ(LastReport(), "");
    }
}

// ======================================================== compiled code ===

namespace {

ScriptValue* CompiledTwice(CInstance*, CInstance*, ScriptValue* result, int32_t argc, ScriptValue** args)
{
    std::string line = "compiled(";
    for (int32_t i = 0; i < argc; ++i) line += (i > 0 ? ", " : "") + Describe(*args[i]);
    CallTrace().push_back(line + ")");
    *result = ScriptValue::FromReal(2 * args[0]->real);
    return result;
}

}  // namespace

// A script whose code is a compiled function runs it at once, by id and as
// a method, with the arguments lent to it; its result is the call's. A
// script with neither gives real 0.
TEST_F(VMCallMethodTest, ScriptsOfCompiledCodeRunThroughTheCompiledCall)
{
    VMAssembler main;
    main.PushI(1);  // the arguments at an odd word
    main.PushDouble(4).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1).PopLocal(0);
    main.Call(kScriptId + 2, 0).PopLocal(1);
    main.PushDouble(5).Conv(VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    main.PushVar(VM_SELECT_ARGUMENT, 1).PushVar(VM_SELECT_ARGUMENT, 0).Op(VM_OP_CALL, VM_TYPE_VARIABLE, 0, 1);
    main.PopLocal(2).PopNull(VM_TYPE_INT32);
    CScriptGame game({main, main.NextEntry(), main.NextEntry()});
    const auto twice = reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(CompiledTwice));
    const SCompiledFunction unit = {"lcl_Script_twice", twice};
    CScript* compiled = game.Script(1);
    delete compiled->code;
    compiled->code = nullptr;
    compiled->compiled = &unit;
    delete game.Script(2)->code->bytecode;
    game.Script(2)->code->bytecode = nullptr;
    CScriptRef* function = NewFunction(nullptr, compiled);
    ForEachMode([&](const SVMMode& mode) {
        ClearReports();
        CallTrace().clear();
        ZQObjectBase* locals = NewLocals();
        game.Run(0, Run(function, m_self, locals, mode.debugLoop));
        EXPECT_EQ(CallTrace(), (std::vector<std::string>{"compiled(number 4)", "compiled(number 5)"}));
        EXPECT_EQ(LocalText(locals, 0), "number 8");
        EXPECT_EQ(LocalText(locals, 1), "number 0");
        EXPECT_EQ(LocalText(locals, 2), "number 10");
        EXPECT_EQ(LastReport(), "");
    });
}
