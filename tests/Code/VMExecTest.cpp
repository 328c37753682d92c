// Running bytecode: the fixtures under both loops with and without the
// collector, frames and their stack slices, arguments, the stack checks,
// the collector's frame roots and refused code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Arguments.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Javascript/JS_Least.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Loop.h"
#include "VMFixtures.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/VMAssembler.h"

namespace {

// VM_Error returns to the handler as it does in a game started by another
// one, and its text is read back from the kept message.
class VMExecTest : public ::testing::Test {
protected:
    // The chained flag and the stress interval are process-wide, so their old values are kept here
    // and put back by TearDown; a test may then change the interval freely, as the fixture loop
    // does.
    void SetUp() override
    {
        m_chained = Run_ChainedGame;
        m_stress = GC_GetStressInterval();
        Run_ChainedGame = true;
        Console_Headless = true;
    }
    void TearDown() override
    {
        Run_ChainedGame = m_chained;
        GC_SetStressInterval(m_stress);
    }

    // The copy into a std::string makes EXPECT_EQ compare the text rather than two pointers, and
    // lets the tests search it with find and rfind.
    static std::string LastError() { return Error_GetLastError(); }

private:
    bool m_chained = false;
    int32_t m_stress = 0;
};

// The kind is asserted first because it decides which field of the value may be read. A failed
// ASSERT leaves only this helper, so the caller's loop still goes on to the next fixture. Kinds
// other than string and int64 are compared through the real field.
void ExpectResult(const SVMFixture& f, const ScriptValue& result, const std::string& how)
{
    ASSERT_EQ(result.Kind(), f.kind) << f.name << how;
    if (f.kind == KIND_STRING)
        EXPECT_STREQ(ScriptValue_GetText(&result), f.text) << f.name << how;
    else if (f.kind == KIND_INT64)
        EXPECT_EQ(result.i64, f.integer) << f.name << how;
    else
        EXPECT_EQ(result.real, f.real) << f.name << how;
}

// A built-in variable whose getter runs test code inside the running
// bytecode; its index for PushBuiltin.
using THook = void (*)();
// A plain function pointer takes only lambdas without captures, which is why the tests below keep
// what their hooks need in statics. A test sets the hook before its run and clears it afterwards.
THook& Hook()
{
    static THook hook = nullptr;
    return hook;
}

// The hook runs in the middle of the push instruction, so VM_CurrentFrame is the frame of the
// bytecode that reads the variable. With no hook set the read simply gives 0; the test code
// discards that value.
bool HookGetter(ZQObjectBase*, int32_t, ScriptValue* out)
{
    if (Hook() != nullptr) Hook()();
    *out = ScriptValue::FromReal(0);
    return true;
}

// The variable is added only when the lookup gives a negative index, so several tests in one
// process share a single registration.
int32_t HookVariable()
{
    if (Variable_BuiltIn_Find("vm_test_hook") < 0) Variable_BuiltIn_Add("vm_test_hook", HookGetter, nullptr);
    return Variable_BuiltIn_Find("vm_test_hook");
}

}  // namespace

// ============================================================= fixtures ===

TEST_F(VMExecTest, EveryFixtureGivesItsResultUnderBothLoopsWithAndWithoutTheCollector)
{
    // Each fixture runs four times: collector off and on, each under the fast and the debugger
    // loop.
    for (const bool collector : {false, true}) {
        for (const bool debugLoop : {false, true}) {
            const std::string how = std::string(debugLoop ? ", debugger loop" : ", fast loop") +
                                    (collector ? ", collector on under stress" : "");
            GC_SetStressInterval(collector ? 1 : 0);
            SAssembledGameSetup setup;
            setup.gcEnabled = collector;
            for (const SVMFixture& f : VMFixtures()) {
                // Cleared for each fixture, so that an error kept from an earlier one is not
                // blamed on this one.
                Error_ClearLastError();
                // A fresh game per fixture keeps globals from carrying over. It is declared before
                // the result, so the result is destroyed first, while its game still exists.
                CAssembledGame game(f.code, setup);
                SVMRun run;
                run.debugLoop = debugLoop;
                const ScriptValue result = game.Run(0, run);
                EXPECT_EQ(LastError(), "") << f.name << how;
                ExpectResult(f, result, how);
                EXPECT_EQ(VM_CurrentFrame, nullptr) << f.name << how;
            }
        }
    }
}

// =============================================================== frames ===

namespace {

// The addresses are kept for comparison only: the inner frames are gone by the time the test looks
// at them, so they must not be followed.
struct SProbe {
    uint8_t* stack;
    SVMFrame* caller;
    SVMFrame* frame;
};

std::vector<SProbe>& Probes()
{
    static std::vector<SProbe> probes;
    return probes;
}

// Lets a hook, which cannot capture, start another run of the game under test. It has to be set
// before that game runs.
CAssembledGame*& NestGame()
{
    static CAssembledGame* game = nullptr;
    return game;
}

}  // namespace

// The outer entry reads the variable twice and each read starts one inner run, so the probes come
// in the order outer, inner, outer, inner: 0 and 2 are the outer run, 1 and 3 the nested ones.
TEST_F(VMExecTest, NestedRunsLinkFramesAndReuseOneSlice)
{
    // Slices come from the pool's free list only with the pools on.
    const bool pools = MemoryManager_SetPoolsEnabled(true);
    const int32_t hook = HookVariable();
    VMAssembler outer;
    outer.PushBuiltin(hook).PopNull(VM_TYPE_VARIABLE).PushBuiltin(hook).PopNull(VM_TYPE_VARIABLE);
    VMAssembler inner = outer.NextEntry();
    inner.PushBuiltin(hook).PopNull(VM_TYPE_VARIABLE);
    CAssembledGame game({outer, inner});
    NestGame() = &game;
    Probes().clear();
    // In the outer run the hook runs the inner entry; in the inner run it
    // notes the frames.
    Hook() = [] {
        // A frame with a caller belongs to the nested run. Returning here is what ends the
        // nesting, since the inner entry reads the same variable and would otherwise start yet
        // another run.
        if (VM_CurrentFrame->caller != nullptr) {
            Probes().push_back({VM_CurrentFrame->stack, VM_CurrentFrame->caller, VM_CurrentFrame});
            return;
        }
        // Noted before the nested run starts; the checks below rely on the outer probe coming
        // first.
        Probes().push_back({VM_CurrentFrame->stack, nullptr, VM_CurrentFrame});
        NestGame()->Run(1);
        EXPECT_EQ(VM_CurrentFrame->callee, nullptr) << "the nested frame is unlinked";
    };
    game.Run(0);
    Hook() = nullptr;
    // Asserted, not just expected, because the lines below index the probes up to 3.
    ASSERT_EQ(Probes().size(), 4u);
    EXPECT_EQ(Probes()[1].caller, Probes()[0].frame);
    EXPECT_NE(Probes()[1].stack, Probes()[0].stack) << "a nested run has a slice of its own";
    EXPECT_EQ(Probes()[3].stack, Probes()[1].stack) << "the next nested run reuses it";
    EXPECT_EQ(VM_CurrentFrame, nullptr);
    EXPECT_EQ(LastError(), "");
    MemoryManager_SetPoolsEnabled(pools);
}

TEST_F(VMExecTest, WithThePoolsOnThe32ndRunAddsAPageAndAGrownStackGoesToTheMemoryManager)
{
    const bool pools = MemoryManager_SetPoolsEnabled(true);
    const int32_t hook = HookVariable();
    static int32_t depth;
    // Indexed by depth from 1 to 32, so entry 0 stays unused.
    static int32_t cells[33];
    {
        // The game ends before the next one is loaded in its place.
        VMAssembler deep;
        deep.PushBuiltin(hook).PopNull(VM_TYPE_VARIABLE);
        CAssembledGame game(deep);
        NestGame() = &game;
        depth = 0;
        // Each call is one run deeper: it counts the pool's slices, used and free together, then
        // runs the same entry again, whose read calls the hook once more. The run at depth 32
        // starts no other, and all of them then return.
        Hook() = [] {
            ++depth;
            cells[depth] = VM_StackPool().Used() + VM_StackPool().FreeCount();
            if (depth < 32) NestGame()->Run(0);
        };
        game.Run(0);
        Hook() = nullptr;
        NestGame() = nullptr;
    }
    EXPECT_EQ(depth, 32);
    EXPECT_GE(cells[32], 2 * kVMStackSlicesPerPage) << "32 slices need a second page";
    // Pages already in the pool before this test would make the count larger from the start, so
    // the exact step from one page to two is checked only if the 31st run still saw a single page.
    if (cells[31] == kVMStackSlicesPerPage) {
        EXPECT_EQ(cells[32], 2 * kVMStackSlicesPerPage);
    }

    // 1100 values of 16 bytes do not fit the 16 KiB the run starts with.
    VMAssembler pushes;
    // Stores 5 in the global that is then pushed 1100 times: 1100 * 16 = 17600 bytes against
    // 16384. The last value pushed is the result, so reading 5 shows the values outlived the move
    // to a larger block.
    pushes.PushI(5).Pop(-5, kVMSlotIdBase, VM_TYPE_INT32);
    for (int32_t i = 0; i < 1100; ++i) pushes.PushGlobal(0);
    // Both counts are taken before the run: a slice not given back would change the used count,
    // and a grown block put into the pool would change the free count.
    const int32_t used = VM_StackPool().Used();
    const int32_t free = VM_StackPool().FreeCount();
    const ScriptValue result = RunAssembled(pushes);
    EXPECT_EQ(result.real, 5.0);
    EXPECT_EQ(VM_StackPool().Used(), used);
    EXPECT_EQ(VM_StackPool().FreeCount(), free) << "the slice went back, the grown block to the memory manager";
    EXPECT_EQ(LastError(), "");
    MemoryManager_SetPoolsEnabled(pools);
}

// ============================================================ arguments ===

TEST_F(VMExecTest, ArgumentsAreReadInPlaceAndStayTheCallers)
{
    std::vector<ScriptValue> args(2);
    ScriptValue_CreateString(&args[0], "first");
    args[1] = ScriptValue::FromReal(3);
    VMAssembler code;
    // Argument 0 is pushed last and so becomes the result; argument 1 stays below it for the run
    // to clean up.
    code.PushVar(-13, 1).PushVar(-13, 0);
    SVMRun run;
    run.args = args;
    // Read after the arguments were copied into the run, so any references that copy holds are in
    // both counts.
    const int32_t references = args[0].str->refCount;
    {
        // The inner block ends the result's life before the references are counted again.
        const ScriptValue result = RunAssembled(code, run);
        EXPECT_STREQ(ScriptValue_GetText(&result), "first");
    }
    EXPECT_EQ(args[0].str->refCount, references) << "the run's copies are gone, the caller's value is whole";
    EXPECT_EQ(ArgumentValues, nullptr);
    EXPECT_EQ(ArgumentCount, 0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(VMExecTest, OverAThousandArgumentsFitTheStack)
{
    SVMRun run;
    // Argument i holds the number i, so reading argument 255 must give 255. The 1500 arguments
    // take 24000 bytes, more than the 16 KiB of a starting stack.
    for (int32_t i = 0; i < 1500; ++i) run.args.push_back(ScriptValue::FromReal(i));
    VMAssembler code;
    code.PushVar(-13, 255);
    EXPECT_EQ(RunAssembled(code, run).real, 255.0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(VMExecTest, StackChecksGrowTheStackOrReportAndNeverPopPastTheBase)
{
    SVMRun run;
    run.args.resize(1);
    ScriptValue_CreateString(&run.args[0], "mine");
    // 1100 values and their copies do not fit the 16 KiB the run starts with.
    VMAssembler duplicated;
    duplicated.PushI(4).Pop(-5, kVMSlotIdBase, VM_TYPE_INT32);
    for (int32_t i = 0; i < 1100; ++i) duplicated.PushGlobal(0);
    // The operand is one less than the number of values copied: 1099 duplicates all 1100, which
    // leaves 2200 values or 35200 bytes on the stack.
    duplicated.Dup(VM_TYPE_VARIABLE, 1099);
    const struct {
        const char* name;
        VMAssembler code;
        const char* error;  // empty: none
    } cases[] = {
        {"a Dup of 1100 values", duplicated, ""},
        {"a discard with nothing pushed", VMAssembler().PopNull(VM_TYPE_VARIABLE),
         "malformed bytecode: type variable taken from an empty stack at offset 0"},
        {"a pop with nothing pushed", VMAssembler().PopLocal(0),
         "malformed bytecode: type variable taken from an empty stack at offset 0"},
        {"a branch test with nothing pushed", VMAssembler().BT("end").Label("end"),
         "malformed bytecode: type 4-byte taken from an empty stack at offset 0"},
    };
    for (const auto& c : cases) {
        Error_ClearLastError();
        const ScriptValue result = RunAssembled(c.code, run);
        // Searching for an empty text succeeds at once, so this line proves nothing for the case
        // without an error; the check below covers that one.
        EXPECT_NE(LastError().find(c.error), std::string::npos) << c.name << ": " << LastError();
        if (c.error[0] == '\0') {
            EXPECT_EQ(LastError(), "") << c.name;
        }
        // The run is shared by all cases and its string has a single reference, so a pop that went
        // below the stack's base into the arguments would show here.
        EXPECT_EQ(run.args[0].str->refCount, 1) << c.name << ": the caller's argument is not released";
        if (c.error[0] == '\0') {
            EXPECT_EQ(result.real, 4.0) << c.name;
        }
    }
}

// ================================================================ roots ===

TEST_F(VMExecTest, FramesAreCollectorRoots)
{
    const int32_t hook = HookVariable();
    static ZQObjectBase* argument;
    static bool argumentLived;
    static bool localsLived;
    // An object counts as registered when its index lies inside the table and the entry there is
    // that same object.
    auto registered = [](ZQObjectBase* object) {
        const SGlobalObjectTable& t = GlobalObjectTable;
        return object->tableIndex >= 0 && object->tableIndex < t.capacity && t.entries[object->tableIndex] == object;
    };
    // The lambda has no captures and so converts to a function pointer; as a static it can be
    // called from the hook.
    static bool (*isRegistered)(ZQObjectBase*) = registered;
    SAssembledGameSetup setup;
    setup.gcEnabled = true;
    VMAssembler code;
    code.PushBuiltin(hook).PopNull(VM_TYPE_VARIABLE);
    CAssembledGame game(code, setup);
    SVMRun run;
    run.args.resize(1);
    ScriptValue_CreateObject(&run.args[0]);
    // A raw pointer that holds no reference, so it does not itself keep the object alive.
    argument = run.args[0].obj;
    Hook() = [] {
        // Collects while the run is in progress, when its frame is still linked and has to supply
        // the roots.
        GC_Collect(nullptr);
        argumentLived = isRegistered(argument);
        localsLived = isRegistered(VM_CurrentFrame->locals);
    };
    game.Run(0, run);
    Hook() = nullptr;
    EXPECT_TRUE(argumentLived) << "an object only the frame's arguments hold survives a collection";
    EXPECT_TRUE(localsLived);
}

TEST_F(VMExecTest, TheArgumentsObjectBecomesLocalZeroOnlyWithTheCollector)
{
    // The entry is empty, so whatever local variable 0 holds afterwards was not stored by an
    // instruction.
    for (const bool collector : {false, true}) {
        SAssembledGameSetup setup;
        setup.gcEnabled = collector;
        CAssembledGame game(VMAssembler(), setup);
        ZQObjectBase* locals = VM_CreateLocals(4);
        ZQObjectBase* arguments = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        VM_Execute(game.Entry(0), nullptr, nullptr, nullptr, locals, 0, nullptr, arguments);
        const ScriptValue* zero = locals->GetOrAddProperty(0);
        if (collector) {
            EXPECT_EQ(zero->Kind(), KIND_OBJECT);
            EXPECT_EQ(zero->obj, arguments);
            EXPECT_EQ(zero->flags, 5u);
        } else {
            EXPECT_EQ(zero->Kind(), KIND_UNSET) << "local variable 0 is left alone";
        }
    }
}

// ============================================================= refusals ===

TEST_F(VMExecTest, MalformedCodeIsARuntimeErrorNamingTheEntryAndDoesNotRun)
{
    // The offsets follow from the sizes. In the first case a push of 4 bytes and a pop of 8 put
    // the bad instruction at 12. In the second the branch stands at 8, and one word back is 4, the
    // operand of the push before it.
    const struct {
        const char* name;
        VMAssembler code;
        const char* error;
    } cases[] = {
        {"an operand past the code", VMAssembler().PushI(1).Pop(-5, kVMSlotIdBase, VM_TYPE_INT32).Word(0x40000000),
         "an instruction of 12 bytes runs past the end of the code at offset 12"},
        {"a branch into an operand", VMAssembler().PushInt32(1).BranchBy(VM_OP_B, -1), "branch to 4"},
        {"a string past the table", VMAssembler().PushStringIndex(1000), "string 1000 out of range"},
        {"a local past the locals", VMAssembler().PushLocal(16), "local variable slot 16 out of range"},
        {"a global past the globals", VMAssembler().PushGlobal(16), "global variable slot 16 out of range"},
    };
    for (const auto& c : cases) {
        Error_ClearLastError();
        const ScriptValue result = RunAssembled(c.code);
        // Finding the text at position 0 means the message starts with it, entry name included.
        EXPECT_EQ(LastError().rfind("Unable to run code lcl_Assembled_0: malformed bytecode: ", 0), 0u)
            << c.name << ": " << LastError();
        EXPECT_NE(LastError().find(c.error), std::string::npos) << c.name << ": " << LastError();
        // The result still holds the value it had before the run, so no instruction, not even a
        // valid one ahead of the bad one, has given it another.
        EXPECT_EQ(result.real, kUntouchedResult) << c.name << ": nothing ran";
        EXPECT_TRUE(Code_ErrorPending) << c.name;
    }
}

TEST_F(VMExecTest, AnEntryWithACompiledFunctionRunsItInstead)
{
    static int32_t calls;
    // The static outlives the test body, so it is reset for a repeated run in the same process.
    calls = 0;
    const SCompiledFunction table[] = {{"lcl_compiled", [](CInstance*, CInstance*) { ++calls; }}};
    const SCompiledFunctionTable saved = Code_CompiledFunctions;
    // The table is swapped only around the constructor. The run below still reaches the function
    // with the old table back in place, so the entry takes its function when it is built, not when
    // it runs.
    Code_CompiledFunctions = SCompiledFunctionTable{table, 1};
    CCode* code = new CCode(0, 0);
    Code_CompiledFunctions = saved;
    VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(calls, 1);
    delete code;
}

// The fast loop keeps the running buffer's pointers from one instruction
// to the next: a call into another buffer whose entry starts right at the
// caller's next offset, and the return from it, must still switch the code
// that runs. The callee's words before its start would return 7.
TEST_F(VMExecTest, ACalleeStartingAtTheCallersNextOffsetRunsItsOwnCode)
{
    constexpr int32_t kCallee = 100001;
    VMAssembler caller;
    caller.Call(kCallee, 0);
    // The offset just after the call, where the caller goes on once the callee returns.
    const int32_t next = caller.Size();
    // Adds 1 to what the call returned: 5 from the callee's real start gives 6, while a start at
    // its first word would give 7 + 1 = 8.
    caller.PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Operator(VM_OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    caller.Ret();
    VMAssembler callee = caller.NextEntry();
    callee.PushI(7).Ret(VM_TYPE_INT32);
    // The test means something only if the callee's leading words are exactly as long as the
    // caller's call, so that both offsets agree.
    ASSERT_EQ(callee.Size(), next);
    callee.PushI(5).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Ret();
    SAssembledGameSetup setup;
    // Makes the entries scripts too, so that call id 100001 finds entry 1.
    setup.scripts = true;
    CAssembledGame game({caller, callee}, setup);
    // The script's own entry, which the call enters (not the game's copy).
    Script_Data(1)->code->startOffset = next;
    for (const bool debugLoop : {false, true}) {
        SVMRun run;
        run.debugLoop = debugLoop;
        const ScriptValue result = game.Run(0, run);
        ASSERT_EQ(result.Kind(), KIND_NUMBER) << debugLoop;
        EXPECT_EQ(result.real, 6.0) << debugLoop;
    }
}
