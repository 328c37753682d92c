// One scene written twice, as the compiled game code's units and as
// bytecode: a global array filled and walked in a loop, a text built by
// concatenation, and a script that calls itself. Both forms must leave the
// same trace of built-in calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/VM_Call.h"
#include "Code/VM_Push.h"
#include "Variable/Variable.h"
#include "VMCallTestSupport.h"

namespace {

// Slot ids count from this base. g + 0 names the global array and, under VM_SELECT_LOCAL, the loop
// counter as well, so only the selector keeps the two apart.
constexpr int32_t g = kVMSlotIdBase;
constexpr int32_t kLess = 1 << 8;
constexpr int32_t kGreater = 6 << 8;
// The expected trace is written out for this count (sum 10, four times "ab"), so changing it means
// rewriting that list too.
constexpr int32_t kCount = 4;

// ------------------------------------------------------ compiled units ---

void CompiledTrace(CInstance* self, CInstance* other, std::vector<ScriptValue*> args)
{
    // The built-in needs somewhere to put its result. It is dropped here, as PopNull drops it in
    // the bytecode.
    ScriptValue result;
    VM_CallBuiltin(self, other, &result, int32_t(args.size()), kBuiltinTrace, args.data());
}

// sum_to(n): traces n, then n > 0 ? sum_to(n - 1) + n : 0.
ScriptValue* CompiledSumTo(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue** args)
{
    ScriptValue n = *args[0];
    CompiledTrace(self, other, {&n});
    // Written as a negated test so that NaN ends the recursion too.
    if (!(n.real > 0)) {
        *result = ScriptValue::FromReal(0);
        return result;
    }
    ScriptValue less = ScriptValue::FromReal(n.real - 1);
    ScriptValue* lessArgs[] = {&less};
    ScriptValue sum;
    // Each level has traced its n before this call, so the numbers come out falling from 4 to 0,
    // while the additions happen on the way back: 0 + 1 + 2 + 3 + 4 = 10.
    CompiledSumTo(self, other, &sum, 1, lessArgs);
    sum.AddAssign(&n);
    *result = sum;
    return result;
}

void CompiledScene(CInstance* self, CInstance* other)
{
    for (int32_t i = 0; i < kCount; ++i) {
        ScriptValue value = ScriptValue::FromReal(i + 1);
        Variable_SetGlobal(g + 0, i, &value);
    }
    ScriptValue text;
    ScriptValue_CreateString(&text, "");
    for (int32_t i = 0; i < kCount; ++i) {
        ScriptValue index = ScriptValue::FromReal(i);
        ScriptValue element;
        Variable_GetGlobal(g + 0, i, &element);
        CompiledTrace(self, other, {&index, &element});
        text.AddAssignCString("ab");
    }
    ScriptValue four = ScriptValue::FromReal(kCount);
    ScriptValue* fourArgs[] = {&four};
    ScriptValue sum;
    CompiledSumTo(self, other, &sum, 1, fourArgs);
    CompiledTrace(self, other, {&sum});
    CompiledTrace(self, other, {&text});
}

// ------------------------------------------------------------ bytecode ---

// i (local 0) from 0 while below kCount, the body between.
void Loop(VMAssembler& code, const std::string& name, const std::function<void(VMAssembler&)>& body)
{
    // The labels are made from the name, so two loops in one assembler need different names. The
    // body must leave the stack as it found it and local 0 unchanged.
    code.PushI(0).Pop(VM_SELECT_LOCAL, g + 0, VM_TYPE_INT32).Label(name);
    code.PushLocal(0).PushI(kCount).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess).BF(name + "_end");
    body(code);
    code.PushLocal(0).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(0);
    code.B(name).Label(name + "_end");
}

VMAssembler BytecodeScene()
{
    VMAssembler main;
    Loop(main, "fill", [](VMAssembler& a) {
        a.PushLocal(0).PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        // The value lies below and the index on top when the array store takes them: at i = 2,
        // element 2 becomes 3.
        a.PushLocal(0).Conv(VM_TYPE_VARIABLE, VM_TYPE_INT32).Pop(VM_SELECT_GLOBAL, g + 0, VM_TYPE_VARIABLE, true);
    });
    main.PushString("").Pop(VM_SELECT_LOCAL, g + 1, VM_TYPE_STRING);
    Loop(main, "walk", [](VMAssembler& a) {
        // Arguments are pushed last first: the element, then the index, which makes the index
        // argument 0.
        a.PushLocal(0).Conv(VM_TYPE_VARIABLE, VM_TYPE_INT32).PushVar(VM_SELECT_GLOBAL, g + 0, true);
        a.PushLocal(0).Call(kBuiltinTrace, 2).PopNull(VM_TYPE_VARIABLE);
        a.PushLocal(1).PushString("ab").Operator(VM_OP_ADD, VM_TYPE_STRING, VM_TYPE_VARIABLE).PopLocal(1);
    });
    // The result stays on the stack and is the argument of the trace call that follows.
    main.PushI(kCount).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1);
    main.Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE);
    main.PushLocal(1).Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE);
    return main;
}

VMAssembler BytecodeSumTo(const VMAssembler& main)
{
    VMAssembler sum = main.NextEntry();
    sum.PushVar(VM_SELECT_ARGUMENT, 0).Call(kBuiltinTrace, 1).PopNull(VM_TYPE_VARIABLE);
    sum.PushVar(VM_SELECT_ARGUMENT, 0).PushI(0).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreater);
    sum.BF("zero");
    sum.PushVar(VM_SELECT_ARGUMENT, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    // The inner call's result waits on the stack while argument 0 is read again, which must by
    // then be this call's own n: sum_to(2) adds 2 to 1.
    sum.Call(kScriptId + 1, 1).PushVar(VM_SELECT_ARGUMENT, 0);
    sum.Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE).Ret();
    sum.Label("zero").PushI(0).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Ret();
    return sum;
}

}  // namespace

class VMCallSceneTest : public CVMCallTest {};

TEST_F(VMCallSceneTest, CompiledUnitsAndBytecodeLeaveTheSameTrace)
{
    // Four lines from the walk, five from sum_to(4) down to 0, then the sum and the text.
    const std::vector<std::string> expected = {
        "trace(number 0, number 1)", "trace(number 1, number 2)", "trace(number 2, number 3)",
        "trace(number 3, number 4)", "trace(number 4)",           "trace(number 3)",
        "trace(number 2)",           "trace(number 1)",           "trace(number 0)",
        "trace(number 10)",          "trace(string abababab)",
    };
    const VMAssembler main = BytecodeScene();
    // The order matters: sum_to must be entry 1, because the bytecode calls it as kScriptId + 1.
    CScriptGame game({main, BytecodeSumTo(main)});
    CompiledScene(nullptr, nullptr);
    EXPECT_EQ(CallTrace(), expected);
    for (bool debugLoop : {false, true}) {
        ClearReports();
        // The trace still holds the previous run's lines, which would otherwise come before this
        // run's.
        CallTrace().clear();
        game.Run(0, {nullptr, nullptr, {}, nullptr, debugLoop});
        EXPECT_EQ(CallTrace(), expected) << (debugLoop ? "debugger loop" : "fast loop");
        EXPECT_EQ(LastReport(), "");
    }
}
