// The interpreter's side of the debugger, driven through its own functions
// with a stand-in for the link's service: breakpoints in the code of a
// written game (stops, conditions, refused addresses, the table's limits),
// stepping over, into and out of a script call, watch expressions read
// from their records (in the stopped frame, with the dummy instance, and
// every malformed record failing as "Unable to evaluate"), the wait of a
// runtime error, the callers' arguments in the state listing, and
// debug_get_callstack.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Script_Main.h"
#include "Code/StackTrace.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Push.h"
#include "Debug/Debug_Dump.h"
#include "Debug/Debug_Interpreter.h"
#include "Function/Function_Misc.h"
#include "Function/Variable_Global.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/VMAssembler.h"

namespace {

// Added to a slot number to name a variable slot in an instruction, so Pop(-5, g + 1, ...) writes
// the global cell that Global(1) reads back. Selector -7 uses the same form for a local slot.
constexpr int32_t g = kVMSlotIdBase;
// Added to a script's number to form a call target. Entry 0 is the event, so kScript + 1 calls the
// assembler's second entry. Calls to built-ins in the watch records carry 0 instead and get their
// target from the record's function table.
constexpr int32_t kScript = 100000;
// Passed as the last argument of the compare in DepthScripts, where it makes the test argument >
// 0. The value is 6 shifted above the low byte, 0x600.
constexpr int32_t kGreater = 6 << 8;

// -------------------------------------------------------- expression records

// An expression record as the debugger writes it.
struct SRecord {
    // One name with every place in the code that uses it. Bytes writes the scope again before each
    // position, so a variable used at two places yields two (scope, position) pairs after a single
    // name.
    struct SVariable {
        std::string name;
        uint32_t scope;
        // Byte offsets into the code, each naming the start of a push instruction and not its
        // operand. For a push at the start of the code the position is 0; 2 falls inside a word
        // and is refused.
        std::vector<uint32_t> positions;
    };
    // Positions here are byte offsets of call instructions, written without a scope. The tests
    // take them from LabelOffset, which counts bytes as well.
    struct SFunction {
        std::string name;
        std::vector<uint32_t> positions;
    };
    std::vector<uint32_t> code;
    std::vector<SVariable> variables = {};
    std::vector<SFunction> functions = {};
    std::vector<std::string> strings = {};
    // Byte offsets of the operand word that holds an index into strings, one word after the push
    // itself. A PushInt32 at offset 0 is therefore listed as 4; 0 would put the instruction before
    // the code, and 8 lies past it.
    std::vector<uint32_t> stringPushes = {};

    // Builds the record in a fixed order: name, code length, code, variables, functions, strings,
    // string pushes, each table led by its count. A record holding just PushI(1) takes 14 bytes of
    // name, 4 of length, 4 of code and 16 for four zero counts, 38 in all. The malformed-record
    // test relies on this layout when it patches a count counted back from the end.
    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out;
        const auto u32 = [&out](uint32_t v) {
            // Low byte first, so 0x12345678 is written as 78 56 34 12 whatever the byte order of
            // the machine running the test.
            for (int32_t i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        // The length goes first and no terminating zero follows, so a reader has to take the
        // length from the record and check it against the bytes left.
        const auto text = [&](const std::string& t) {
            u32(uint32_t(t.size()));
            out.insert(out.end(), t.begin(), t.end());
        };
        text("watch name");
        // The length is in bytes, the same unit as the positions, while the vector counts words.
        u32(uint32_t(code.size() * 4));
        for (uint32_t word : code) u32(word);
        u32(uint32_t(variables.size()));
        for (const SVariable& v : variables) {
            text(v.name);
            u32(uint32_t(v.positions.size()));
            for (uint32_t p : v.positions) {
                u32(v.scope);
                u32(p);
            }
        }
        u32(uint32_t(functions.size()));
        for (const SFunction& f : functions) {
            text(f.name);
            u32(uint32_t(f.positions.size()));
            for (uint32_t p : f.positions) u32(p);
        }
        u32(uint32_t(strings.size()));
        for (const std::string& s : strings) text(s);
        u32(uint32_t(stringPushes.size()));
        for (uint32_t p : stringPushes) u32(p);
        return out;
    }
};

// Turns a value into text the tests can compare. Strings are quoted, so the text "8" and the
// number 8 stay distinct, while the four numeric kinds print alike: an int32 3 and a real 3 both
// give 3. A cell never written shows as its kind number, which is how the tests recognize a global
// that is still unset.
std::string Shown(const ScriptValue& value)
{
    switch (value.Kind()) {
    case KIND_STRING: return std::string("\"") + ScriptValue_GetText(const_cast<ScriptValue*>(&value)) + "\"";
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: {
        char text[64];
        snprintf(text, sizeof text, "%g", ScriptValue_ToReal(const_cast<ScriptValue*>(&value)));
        return text;
    }
    default: return "kind " + std::to_string(value.Kind());
    }
}

// The state listing read back field by field, as the debugger reads it.
struct SStateReader {
    std::vector<uint8_t> bytes;
    // Read position, advanced by each field. The fields have no tags, so a test must read or skip
    // them in exactly the order in which they were written.
    size_t at = 0;

    // Assembles n bytes, low byte first. At the end of the bytes the loop stops and the missing
    // high bytes stay zero, so a listing that is too short gives zeros and a failed expectation
    // instead of a read out of bounds.
    uint64_t Bits(int32_t n)
    {
        uint64_t value = 0;
        for (int32_t i = 0; i < n && at < bytes.size(); ++i, ++at) value |= uint64_t(bytes[at]) << (8 * i);
        return value;
    }
    uint32_t U32() { return uint32_t(Bits(4)); }
    uint64_t U64() { return Bits(8); }
    // A frame's or call record's place: code, pc, self and other.
    void SkipPlace()
    {
        // Eight bytes for the code and four each for pc, self and other, 20 in total. Skipping a
        // different amount would shift every later field.
        U64();
        U32();
        U32();
        U32();
    }
    // A numeric value as text ("%g"), another kind by its number.
    std::string Value()
    {
        // The mask drops any bits stored above the kind, which would otherwise send a known kind
        // to the default case.
        const uint32_t kind = U32() & kValueKindMask;
        double number = 0;
        switch (kind) {
        case KIND_NUMBER:
        case KIND_BOOL: {
            // A bool travels as an eight-byte double just like a number. The bits are copied, not
            // converted, because U64 returns the raw pattern.
            const uint64_t bits = U64();
            memcpy(&number, &bits, sizeof number);
            break;
        }
        // The cast to a signed type comes before the widening to double, so 0xFFFFFFFF reads as -1
        // and not as 4294967295.
        case KIND_INT32: number = int32_t(U32()); break;
        case KIND_INT64: number = double(int64_t(U64())); break;
        // Nothing beyond the kind word is consumed here, so reading on after such a value works
        // just for kinds that are written without a payload.
        default: return "kind " + std::to_string(kind);
        }
        char text[64];
        snprintf(text, sizeof text, "%g", number);
        return text;
    }
    // A count and as many values.
    std::vector<std::string> Values()
    {
        // The count is read first and fixes the size; the loop then replaces each empty string by
        // the value read in its place.
        std::vector<std::string> values(U32());
        for (std::string& value : values) value = Value();
        return values;
    }
    // A count and as many (id, value) pairs.
    void SkipProperties()
    {
        for (uint32_t n = U32(); n > 0; --n) {
            U32();
            Value();
        }
    }
};

// Runs one record through the debugger's evaluator and returns the result as text. Failures come
// back the same way, as the quoted string "Unable to evaluate", so callers compare one string in
// either case. It works both inside a stop, where the stopped frame supplies locals and self, and
// with no code running.
std::string Evaluate(const SRecord& record)
{
    const std::vector<uint8_t> bytes = record.Bytes();
    ScriptValue value;
    Debug_EvaluateRecord(bytes.data(), int32_t(bytes.size()), &value);
    return Shown(value);
}

// A condition block as the link hands it over (the table takes it).
uint8_t* ConditionBlock(const SRecord& record, int32_t* length)
{
    const std::vector<uint8_t> bytes = record.Bytes();
    // The breakpoint table takes this block over, so it comes from the memory manager and no test
    // frees it. Passing the vector's own storage would leave the table holding memory that goes
    // away when this function returns.
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size(), __FILE__, __LINE__, false));
    memcpy(block, bytes.data(), bytes.size());
    *length = int32_t(bytes.size());
    return block;
}

// ---------------------------------------------------------- the fake link

// Where the debugger found the game each time it was asked to serve the
// connection while stopped.
struct SStop {
    std::string source;  // "" without a frame
    // Byte offset of the instruction about to run, comparable with LabelOffset; -1 when the stop
    // had no frame.
    int32_t pc;
    // Source line counted from 1, or -1 without a frame.
    int32_t line;
    bool paused;
};

// The service is a plain function without a context argument, so what it records lives in a static
// that the tests read afterwards. It outlives a test, which is why SetUp and TearDown clear it.
std::vector<SStop>& Stops()
{
    static std::vector<SStop> stops;
    return stops;
}

// What the debugger does at each stop, in order; with none left it resumes.
std::deque<std::function<void()>>& Commands()
{
    static std::deque<std::function<void()>> commands;
    return commands;
}

// Stands in for the connection while the game is stopped: it records where the game is, runs the
// next queued command and then lets the game go on. A test therefore queues its commands before
// the run, and the number of recorded stops tells how often the debugger halted.
void FakeService()
{
    const SVMFrame* frame = Debug_StoppedFrame();
    SStop stop{"", -1, -1, Debug_IsStopped()};
    // An error reported while no code runs stops the game without a frame. The stop then keeps its
    // empty source and the two -1 values.
    if (frame != nullptr) {
        const char* source = VM_FrameSource(frame);
        stop.source = source != nullptr ? source : "";
        stop.pc = frame->pc;
        stop.line = VM_GetSourceLine(VM_FindDebugEntry(VM_FrameDebugLines(frame), frame->pc), source, nullptr);
    }
    Stops().push_back(stop);
    if (!Commands().empty()) {
        // The command is copied and removed before it is called, because popping destroys the
        // stored function object. The queue has then already moved on if the command itself leads
        // to another stop.
        std::function<void()> command = Commands().front();
        Commands().pop_front();
        command();
    }
    // A command that started a step has already cleared the pause and left a step mode of 0 or
    // more, and it must keep that mode. In the other case the stop is ended here; otherwise the
    // game would stay stopped with nobody to release it.
    if (Debug_IsStopped() && Debug_StepMode() < 0) Debug_SetStopped(false);
}

// Gathers console output in one string so that a test can search it for a message. Successive
// calls append, and a test that wants the output of a single action clears text first.
class CLineRecorder : public tagIConsole {
public:
    bool IsAvailable() override { return true; }
    void Output(const char* format, ...) override
    {
        va_list arguments;
        va_start(arguments, format);
        char line[512];
        // The size limit cuts one message at 511 characters and still terminates it, so an
        // overlong line is shortened and not written past the buffer.
        vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        text += line;
    }
    std::string text;
};

// ------------------------------------------------------------- the game

// Entry 0, an event: line 1 sets global 0 and local 0, line 2 calls
// script 1, line 3 sets global 2. Entry 1, script 1: line 1 sets global 1,
// line 2 sets global 3.
struct SSteppingGame {
    VMAssembler caller;
    VMAssembler script;
    SAssembledGameSetup setup;

    SSteppingGame()
    {
        // PushI leaves an int32. The global store names that type itself, while the value for
        // local 0 is first converted to the variable type. Local 0 ends up as 9, which the watch
        // test reads.
        caller.PushI(1).Pop(-5, g + 0, VM_TYPE_INT32).PushI(9).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(0);
        caller.Label("call").Call(kScript + 1, 0).PopNull(VM_TYPE_VARIABLE);
        caller.Label("line3").PushI(3).Pop(-5, g + 2, VM_TYPE_INT32);
        // Taken once the caller is complete. Labels of the new assembler are measured from the
        // start of its own entry, so the script's first instruction is at pc 0.
        script = caller.NextEntry();
        script.PushI(5).Pop(-5, g + 1, VM_TYPE_INT32);
        script.Label("line2").PushI(6).Pop(-5, g + 3, VM_TYPE_INT32);
        setup.scripts = true;
        // Names belong to slots in order, so "second" is slot 1, the global the script sets to 5.
        // Watches and conditions use that name. Slot 3 is written by number alone and has no name.
        setup.globalNames = {"first", "second", "third"};
        setup.debugEntries = {
            {{{0, 0}, {caller.LabelOffset("call"), 2}, {caller.LabelOffset("line3"), 4}}, "a\nb\nc"},
            {{{0, 0}, {script.LabelOffset("line2"), 2}}, "d\ne"},
        };
    }
};

class DebuggerInterpTest : public ::testing::Test {
protected:
    // Breakpoints, step mode and service are global, so a test starts by resetting the debugger
    // and then installs its own service. The console setting is saved before it is changed, so
    // that TearDown can put it back.
    void SetUp() override
    {
        m_headless = Console_Headless;
        Console_Headless = true;
        Variable_BuiltIn_Init();
        Debug_ResetInterpreter();
        Debug_SetService(FakeService);
        Stops().clear();
        Commands().clear();
    }

    void TearDown() override
    {
        Debug_ResetInterpreter();
        Stops().clear();
        Commands().clear();
        // The pause flag is global too; a test that failed while stopped would otherwise hand a
        // paused game to the next one.
        Run_Paused = false;
        Variable_BuiltIn_Free();
        Console_Headless = m_headless;
    }

    static uint64_t Address(const CCode* code, int32_t offset)
    {
        // The offset is in bytes but the pointer moves in words, so offset 12 becomes words + 3.
        // The division drops the low two bits: a misaligned address can't be made by passing an
        // odd offset, and the test that needs one adds 2 to the result.
        return uint64_t(uintptr_t(code->bytecode->words + offset / 4));
    }

    // Reads a global by slot number. "none" means that the slot has no cell at all, whereas a cell
    // that exists but was not written shows its unset kind.
    static std::string Global(int32_t slot)
    {
        const ScriptValue* cell = Variable_GetSlotCell(GlobalObject, slot);
        return cell != nullptr ? Shown(*cell) : "none";
    }

    // Runs the game's entry 0 under the debugger (the debugger loop runs
    // because a service is set) with the code planted, as between two
    // services of the link.
    static void RunPlanted(CAssembledGame& game, ZQObjectBase* self = nullptr)
    {
        // Adding a breakpoint just enters its address in the table; planting writes the breakpoint
        // word into the code. The run must lie between planting and restoring, and restoring
        // afterwards lets tests compare or reuse the compiled words.
        Debug_PlantBreakpoints();
        SVMRun run;
        run.self = self;
        game.Run(0, run);
        Debug_RestoreCode();
    }

private:
    bool m_headless = false;
};

// ------------------------------------------------------------ breakpoints

TEST_F(DebuggerInterpTest, BreakpointStopsBeforeItsInstructionAndTheCodeRunsOn)
{
    SSteppingGame written;
    CAssembledGame game({written.caller, written.script}, written.setup);
    const int32_t line3 = written.caller.LabelOffset("line3");
    const uint32_t original = game.Entry(0)->bytecode->words[line3 / 4];
    ASSERT_TRUE(Debug_AddBreakpoint(Address(game.Entry(0), line3), 0, nullptr));
    std::string seenWord;
    Commands().push_back([&] {
        // Stopped with the code as compiled, the instruction not yet run.
        seenWord = game.Entry(0)->bytecode->words[line3 / 4] == original ? "restored" : "planted";
        EXPECT_EQ(Global(1), "5");
        EXPECT_EQ(Global(2), "kind " + std::to_string(KIND_UNSET));
    });
    Debug_PlantBreakpoints();
    EXPECT_EQ(game.Entry(0)->bytecode->words[line3 / 4], kDebugBreakpointWord);
    // Run directly and not through RunPlanted, because the test looks at the planted word before
    // the run and again after it, ahead of the restore.
    game.Run(0, {});
    ASSERT_EQ(Stops().size(), 1u);
    EXPECT_EQ(Stops()[0].source, "a\nb\nc");
    EXPECT_EQ(Stops()[0].pc, line3);
    EXPECT_EQ(Stops()[0].line, 3);
    EXPECT_TRUE(Stops()[0].paused);
    EXPECT_EQ(seenWord, "restored");
    EXPECT_FALSE(Run_Paused);
    EXPECT_EQ(Global(2), "3") << "the instruction under the breakpoint ran after the stop";
    EXPECT_EQ(game.Entry(0)->bytecode->words[line3 / 4], kDebugBreakpointWord) << "planted again";
    Debug_RestoreCode();
    EXPECT_EQ(game.Entry(0)->bytecode->words[line3 / 4], original);
}

// The debugger loop runs a fused run with one handler, yet a breakpoint
// on an instruction inside the run stops before that instruction.
TEST_F(DebuggerInterpTest, ABreakpointInsideAFusedRunStopsThere)
{
    VMAssembler code;
    // Stores 1.5 in local 0. The labelled run then adds 2 and leaves 3.5 in local 1, which the
    // last line copies to global 2 where the test can see it.
    code.PushDouble(1.5).Pop(-7, g + 0, VM_TYPE_DOUBLE);
    code.Label("run").PushLocal(0).PushDouble(2).Label("add");
    code.Operator(VM_OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE).PopLocal(1);
    code.PushLocal(1).Pop(-5, g + 2, VM_TYPE_VARIABLE);
    CAssembledGame game(code);
    const int32_t add = code.LabelOffset("add");
    ASSERT_TRUE(Debug_AddBreakpoint(Address(game.Entry(0), add), 0, nullptr));
    std::string atStop;
    Commands().push_back([&] { atStop = Global(2); });
    RunPlanted(game);
    ASSERT_EQ(Stops().size(), 1u);
    EXPECT_EQ(Stops()[0].pc, add);
    EXPECT_EQ(atStop, "kind " + std::to_string(KIND_UNSET));
    EXPECT_EQ(Global(2), "3.5");
    const VMBuffer* buffer = game.Entry(0)->bytecode;
    // offsetToIndex is indexed by word and gives an instruction number, which in turn indexes
    // spans. The span of 4 covers push local, push double, add and pop local. Without this check
    // the test would pass just as well if the instructions were not fused, and would show nothing.
    EXPECT_EQ(VM_SpanCount(buffer->spans[buffer->offsetToIndex[code.LabelOffset("run") / 4]]), 4)
        << "the run is fused";
}

// "s = s + t" over two string locals appends to s's text in place with
// one handler, yet a breakpoint on any instruction of the run after its
// first stops before that instruction, s not yet grown, and the run goes
// on as its instructions would. The first run gives s a text held by s
// alone, so the second is one the handler would grow in place.
TEST_F(DebuggerInterpTest, ABreakpointInsideAStringAppendStopsThere)
{
    constexpr uint32_t kV = VM_TYPE_VARIABLE;
    VMAssembler code;
    // Local 2 plays s and local 1 plays t. The first append turns "ab" into "abc" and the second
    // into "abcc", so "abc" at a stop proves that the second append has not touched s yet.
    code.PushString("ab").Conv(VM_TYPE_STRING, kV).PopLocal(2);
    code.PushString("c").Conv(VM_TYPE_STRING, kV).PopLocal(1);
    code.PushLocal(2).PushLocal(1).Operator(VM_OP_ADD, kV, kV).PopLocal(2);
    code.PushLocal(2).Label("piece").PushLocal(1).Label("add").Operator(VM_OP_ADD, kV, kV).Label("pop").PopLocal(2);
    code.PushLocal(2).Pop(-5, g + 0, kV);
    CAssembledGame game(code);
    for (const char* at : {"piece", "add", "pop"}) {
        const uint64_t address = Address(game.Entry(0), code.LabelOffset(at));
        ASSERT_TRUE(Debug_AddBreakpoint(address, 0, nullptr)) << at;
        // The same game runs once per position. Each run sets both locals afresh, so the expected
        // texts stay the same, but the stops of the previous round must go.
        Stops().clear();
        std::string atStop;
        Commands().push_back([&] {
            const SVMFrame* frame = Debug_StoppedFrame();
            const ScriptValue* s = frame != nullptr ? Variable_GetSlotCell(frame->locals, 2) : nullptr;
            atStop = s != nullptr ? Shown(*s) : "none";
        });
        RunPlanted(game);
        // Removed before the checks, so that the next round has one breakpoint and one stop.
        Debug_RemoveBreakpoint(address);
        ASSERT_EQ(Stops().size(), 1u) << at;
        EXPECT_EQ(Stops()[0].pc, code.LabelOffset(at)) << at;
        EXPECT_EQ(atStop, "\"abc\"") << at;
        EXPECT_EQ(Global(0), "\"abcc\"") << at;
    }
}

TEST_F(DebuggerInterpTest, OnlyInstructionStartsOfLoadedCodeAreAccepted)
{
    VMAssembler code;
    // The two one-word instructions put "double" at offset 8, and the operand of the double push
    // begins at 12. That gives the table an address which is aligned and inside the code, yet
    // starts no instruction.
    code.PushI(1).PopNull(VM_TYPE_INT32).Label("double").PushDouble(2.5).PopNull(VM_TYPE_DOUBLE);
    CAssembledGame game(code);
    const int32_t dbl = code.LabelOffset("double");
    // Ordinary memory with a recognizable first word. If a refused address were kept in the table,
    // planting would overwrite this word, and the check after Debug_PlantBreakpoints would notice.
    uint32_t notCode[2] = {0x12345678, 0};
    // Each address fails for a different reason. The last one, four below the end of the address
    // range, is word aligned, so an alignment check alone would let it through.
    const struct {
        const char* name;
        uint64_t address;
    } refused[] = {
        {"inside an operand", Address(game.Entry(0), dbl + 4)},
        {"not word aligned", Address(game.Entry(0), dbl) + 2},
        {"the end of the code", Address(game.Entry(0), code.Size())},
        {"memory that is no code", uint64_t(uintptr_t(notCode))},
        {"address 0", 0},
        {"an address far out", ~uint64_t(0) - 3},
    };
    CConsoleStateGuard consoles;
    CLineRecorder lines;
    DebugConsole = &lines;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        lines.text.clear();
        EXPECT_FALSE(Debug_AddBreakpoint(c.address, 0, nullptr));
        EXPECT_NE(lines.text.find("ignored"), std::string::npos) << lines.text;
    }
    EXPECT_EQ(notCode[0], 0x12345678u);
    EXPECT_EQ(Debug_BreakpointCount(), 0);
    Debug_PlantBreakpoints();
    EXPECT_EQ(notCode[0], 0x12345678u) << "nothing is written where no breakpoint was accepted";
    Debug_RestoreCode();
    // A valid start is still accepted after the refusals, so the earlier results are not due to
    // the table turning everything away.
    EXPECT_TRUE(Debug_AddBreakpoint(Address(game.Entry(0), dbl), 0, nullptr));
}

TEST_F(DebuggerInterpTest, TheTableKeepsOneEntryPerAddressAndAtMost255)
{
    VMAssembler code;
    // Each of these instructions takes one word, so every multiple of 4 is an instruction start.
    // The 600 of them are far more than the table can hold, which leaves its limit as the one
    // reason for a refusal.
    for (int32_t i = 0; i < 300; ++i) code.PushI(int16_t(i)).PopNull(VM_TYPE_INT32);
    CAssembledGame game(code);
    const uint64_t first = Address(game.Entry(0), 0);
    EXPECT_TRUE(Debug_AddBreakpoint(first, 0, nullptr));
    EXPECT_FALSE(Debug_AddBreakpoint(first, 0, nullptr));
    EXPECT_EQ(Debug_BreakpointCount(), 1);
    // The first address is already in, so these 254 additions bring the table to 255. Word 255,
    // tried next, is the 256th different address.
    for (int32_t i = 1; i < 255; ++i) EXPECT_TRUE(Debug_AddBreakpoint(first + 4 * uint64_t(i), 0, nullptr)) << i;
    EXPECT_EQ(Debug_BreakpointCount(), 255);
    EXPECT_FALSE(Debug_AddBreakpoint(first + 4 * 255, 0, nullptr)) << "the 256th";
    EXPECT_EQ(Debug_FindBreakpoint(game.Entry(0)->bytecode->words + 255), nullptr);
    // Frees the entry for word 1, from the middle of the table, so the address refused before now
    // finds room.
    Debug_RemoveBreakpoint(first + 4);
    EXPECT_EQ(Debug_BreakpointCount(), 254);
    EXPECT_TRUE(Debug_AddBreakpoint(first + 4 * 255, 0, nullptr)) << "a freed entry takes a new one";
    Debug_ClearBreakpoints();
    EXPECT_EQ(Debug_BreakpointCount(), 0);
}

TEST_F(DebuggerInterpTest, RemovingWhilePlantedPutsTheWordBack)
{
    VMAssembler code;
    code.PushI(4).Pop(-5, g + 0, VM_TYPE_INT32);
    CAssembledGame game(code);
    const uint32_t original = game.Entry(0)->bytecode->words[0];
    ASSERT_TRUE(Debug_AddBreakpoint(Address(game.Entry(0), 0), 0, nullptr));
    Debug_PlantBreakpoints();
    // Passing false removes the breakpoint. Its word has to return to the code in the same call:
    // once the entry is gone, nothing later would know the original, and the run below would meet
    // a breakpoint word without an entry.
    Debug_SetBreakpoint(Address(game.Entry(0), 0), false, 0, nullptr);
    EXPECT_EQ(game.Entry(0)->bytecode->words[0], original);
    game.Run(0, {});
    EXPECT_EQ(Global(0), "4");
    EXPECT_TRUE(Stops().empty());
}

TEST_F(DebuggerInterpTest, ConditionsDecideTheStop)
{
    SSteppingGame written;
    CAssembledGame game({written.caller, written.script}, written.setup);
    const uint64_t at = Address(game.Entry(0), written.caller.LabelOffset("line3"));
    // A condition lets the game run on when its result is a string or a number that does not count
    // as true, and 0.5 does not. A condition that can't be evaluated stops, so a mistake in it
    // shows up instead of silently disabling the breakpoint. The failing one adds with a single
    // value on the stack; the one that does not fit names position 40 in a far shorter code.
    const struct {
        const char* name;
        SRecord condition;
        // Stops expected in one run; the loop runs the game twice and expects double that number.
        size_t stops;
    } cases[] = {
        {"0 runs on", {VMAssembler().PushI(0).Words()}, 0},
        {"0.5 runs on", {VMAssembler().PushDouble(0.5).Words()}, 0},
        {"a string runs on", {VMAssembler().PushInt32(0).Words(), {}, {}, {"yes"}, {4}}, 0},
        {"1 stops", {VMAssembler().PushI(1).Words()}, 1},
        {"a global of the stopped game", {VMAssembler().PushVar(-5, 0).Words(), {{"second", 0, {0}}}}, 1},
        {"a failing one stops", {VMAssembler().PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32).Words()}, 1},
        {"one that does not fit stops", {VMAssembler().PushI(1).Words(), {{"second", 0, {40}}}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stops().clear();
        int32_t length = 0;
        uint8_t* block = ConditionBlock(c.condition, &length);
        ASSERT_TRUE(Debug_AddBreakpoint(at, length, block));
        RunPlanted(game);
        // The second run shows that evaluating the condition did not use the breakpoint up,
        // whether it stopped or not.
        RunPlanted(game);
        EXPECT_EQ(Stops().size(), 2 * c.stops) << "each run";
        EXPECT_NE(Debug_FindBreakpoint(reinterpret_cast<uint32_t*>(uintptr_t(at))), nullptr) << "stays armed";
        EXPECT_EQ(Global(2), "3");
        // A failing condition must leave no trace in the game: a pending error would end the code
        // at the breakpoint, and a quiet flag left set would change how later errors are reported.
        EXPECT_FALSE(Code_ErrorPending);
        EXPECT_FALSE(Error_Quiet);
        Debug_RemoveBreakpoint(at);
    }
}

// --------------------------------------------------------------- stepping

TEST_F(DebuggerInterpTest, StepsOverIntoAndOutOfAScriptCall)
{
    SSteppingGame written;
    CAssembledGame game({written.caller, written.script}, written.setup);
    const int32_t call = written.caller.LabelOffset("call");
    const int32_t afterCall = call + 8;
    const int32_t line3 = written.caller.LabelOffset("line3");
    const struct {
        const char* name;
        // Each mode becomes one queued command. The first answers the breakpoint and the rest
        // answer the stops their predecessors caused; at a stop with none left the service resumes
        // the game.
        std::vector<int32_t> steps;  // one per stop after the breakpoint
        std::vector<std::string> sources;
        std::vector<int32_t> pcs;
        // Stepping out of the outermost code finds no caller to stop in, so the mode is still set
        // when the run ends. That case stands last, and TearDown resets the mode before another
        // test runs.
        int32_t modeLeft = DEBUG_STEP_NONE;  // a step that never stopped stays
    } cases[] = {
        {"over: the script runs, the caller's next line stops", {DEBUG_STEP_OVER}, {"a\nb\nc", "a\nb\nc"}, {call, line3}},
        {"into: the script's first instruction", {DEBUG_STEP_INTO}, {"a\nb\nc", "d\ne"}, {call, 0}},
        {"into, then over to the script's next line",
         {DEBUG_STEP_INTO, DEBUG_STEP_OVER},
         {"a\nb\nc", "d\ne", "d\ne"},
         {call, 0, written.script.LabelOffset("line2")}},
        {"into, then out: back in the caller past the call",
         {DEBUG_STEP_INTO, DEBUG_STEP_OUT},
         {"a\nb\nc", "d\ne", "a\nb\nc"},
         {call, 0, afterCall}},
        {"out of the outermost code: runs to its end", {DEBUG_STEP_OUT}, {"a\nb\nc"}, {call}, DEBUG_STEP_OUT},
    };
    ASSERT_TRUE(Debug_AddBreakpoint(Address(game.Entry(0), call), 0, nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stops().clear();
        for (int32_t mode : c.steps) {
            Commands().push_back([mode] {
                Debug_StartStep(mode);
                // Starting a step ends the pause by itself, so the service has nothing left to
                // resume.
                EXPECT_FALSE(Run_Paused);
            });
        }
        RunPlanted(game);
        // Asserted and not merely expected, because the loop below indexes Stops() by the expected
        // count.
        ASSERT_EQ(Stops().size(), c.pcs.size());
        for (size_t i = 0; i < c.pcs.size(); ++i) {
            EXPECT_EQ(Stops()[i].source, c.sources[i]) << i;
            EXPECT_EQ(Stops()[i].pc, c.pcs[i]) << i;
        }
        EXPECT_EQ(Debug_StepMode(), c.modeLeft);
        EXPECT_EQ(Global(3), "6");
        EXPECT_EQ(Global(2), "3");
    }
}

TEST_F(DebuggerInterpTest, ABreakRequestStopsAtTheNextInstruction)
{
    SSteppingGame written;
    CAssembledGame game({written.caller, written.script}, written.setup);
    // Made before any code runs and without a breakpoint: the request waits for the first
    // instruction, stops there at pc 0 and is used up by that one stop.
    Debug_RequestBreak();
    game.Run(0, {});
    ASSERT_EQ(Stops().size(), 1u);
    EXPECT_EQ(Stops()[0].pc, 0);
    EXPECT_FALSE(Debug_BreakRequested());
    EXPECT_EQ(Global(2), "3");
}

TEST_F(DebuggerInterpTest, StepWithoutCodeRunningStopsAtTheFirstLineWithSource)
{
    SSteppingGame written;
    CAssembledGame game({written.caller, written.script}, written.setup);
    // Sets the pause by hand, as if the game had been halted between two pieces of code. The step
    // then has no frame to start from and takes effect in the next code that runs.
    Run_Paused = true;
    Debug_StartStep(DEBUG_STEP_INTO);
    EXPECT_FALSE(Run_Paused);
    game.Run(0, {});
    ASSERT_EQ(Stops().size(), 1u);
    EXPECT_EQ(Stops()[0].pc, 0);
    EXPECT_EQ(Stops()[0].line, 1);
}

// -------------------------------------------------------------- watches

TEST_F(DebuggerInterpTest, WatchesEvaluateInTheStoppedFrame)
{
    SSteppingGame written;
    CAssembledGame game({written.caller, written.script}, written.setup);
    ASSERT_TRUE(Debug_AddBreakpoint(Address(game.Entry(0), written.caller.LabelOffset("line3")), 0, nullptr));
    std::vector<std::string> seen;
    Commands().push_back([&] {
        seen.push_back(Evaluate({VMAssembler().PushLocal(0).Words()}));
        seen.push_back(Evaluate({VMAssembler().PushVar(-5, 0).Words(), {{"second", 0, {0}}}}));
        seen.push_back(Evaluate({VMAssembler().PushInt32(0).Words(), {}, {}, {"text"}, {4}}));
        VMAssembler call;
        // Arguments are passed as variables, so each int32 is converted before the call takes
        // both.
        call.PushI(2).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PushI(3).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE);
        call.Label("call").Call(0, 2);
        seen.push_back(Evaluate({call.Words(), {}, {{"twice_sum", {uint32_t(call.LabelOffset("call"))}}}}));
        // A watch that assigns changes the game, as the debugger asked.
        seen.push_back(Evaluate({VMAssembler().PushI(7).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).PopLocal(0).PushLocal(0).Words()}));
    });
    CBuiltinTableScope table;
    // Registered after the command is queued but before the run, which is early enough since the
    // command first looks the name up during the stop.
    Code_Function_Add("twice_sum", [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args) {
        *result = ScriptValue::FromReal(2 * (ScriptValue_ToReal(&args[0]) + ScriptValue_ToReal(&args[1])));
    }, 2, false);
    RunPlanted(game);
    EXPECT_EQ(seen, (std::vector<std::string>{"9", "5", "\"text\"", "10", "7"}));
    EXPECT_EQ(Global(2), "3") << "the stopped code went on after the watches";
}

TEST_F(DebuggerInterpTest, MalformedOrFailingWatchesAreUnableToEvaluate)
{
    CBuiltinTableScope table;
    Code_Function_Add("known", [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
        *result = ScriptValue::FromReal(1);
    }, 0, false);
    VMAssembler game;
    game.PushI(8).Pop(-5, g + 0, VM_TYPE_INT32);
    SAssembledGameSetup setup;
    setup.globalNames = {"first"};
    CAssembledGame loaded(game, setup);
    // Run once so that global 0 holds 8. The intact record at the end of the test must produce
    // that value, which shows that the refused variants fail because of their damage and not for
    // want of a variable.
    loaded.Run(0, {});
    const std::vector<uint32_t> push = VMAssembler().PushVar(-5, 0).Words();
    // Every case breaks one thing: a name that resolves to nothing, a position or string index out
    // of range, or code that fails its checks or its run. The huge position 0xFFFFFFF8 wraps to 0
    // when 8 is added in 32 bits, so a range check must not depend on such a sum.
    const struct {
        const char* name;
        SRecord record;
    } cases[] = {
        {"an unknown variable", {push, {{"nothing", 0, {0}}}}},
        {"a variable position past the code", {push, {{"first", 0, {8}}}}},
        {"a variable position inside a word", {push, {{"first", 0, {2}}}}},
        {"a huge variable position", {push, {{"first", 0, {0xFFFFFFF8u}}}}},
        {"an unknown function", {VMAssembler().Call(0, 0).Words(), {}, {{"unknown", {0}}}}},
        {"a function position past the code", {VMAssembler().Call(0, 0).Words(), {}, {{"known", {4}}}}},
        {"a string push before the code", {VMAssembler().PushInt32(0).Words(), {}, {}, {"s"}, {0}}},
        {"a string push past the code", {VMAssembler().PushInt32(0).Words(), {}, {}, {"s"}, {8}}},
        {"a string index past the table", {VMAssembler().PushInt32(3).Words(), {}, {}, {"s"}, {4}}},
        {"a string push with no strings", {VMAssembler().PushInt32(0).Words(), {}, {}, {}, {4}}},
        {"code that fails the checks", {VMAssembler().PopNull(VM_TYPE_VARIABLE).Words()}},
        {"a branch out of the code", {VMAssembler().BranchBy(VM_OP_B, 100).Words()}},
        {"an error while running", {VMAssembler().PushI(1).Operator(VM_OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32).Words()}},
        {"a local with no code running", {VMAssembler().PushLocal(0).Words()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Evaluate(c.record), "\"Unable to evaluate\"");
        EXPECT_FALSE(Code_ErrorPending);
        EXPECT_FALSE(Error_Quiet);
    }
    // The records themselves cut short: a count past the bytes, and every
    // length of the record less than its whole.
    std::vector<uint8_t> whole = SRecord{push, {{"first", 0, {0}}}, {}, {"a", "b"}, {}}.Bytes();
    // Tries every shorter prefix, from no bytes at all to all but the last. The evaluator gets the
    // cut length, so it must refuse a record even where the missing bytes do exist behind it in
    // memory.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ScriptValue value;
        Debug_EvaluateRecord(whole.data(), int32_t(cut), &value);
        EXPECT_EQ(Shown(value), "\"Unable to evaluate\"") << cut;
    }
    std::vector<uint8_t> counted = SRecord{VMAssembler().PushI(1).Words()}.Bytes();
    // The last eight bytes are the string count and the push count, both zero. In this 38-byte
    // record byte 30 is the low byte of the string count, so the record now announces 255 strings
    // with four bytes left.
    counted[counted.size() - 8] = 0xFF;  // string count 255 with no texts after it
    ScriptValue value;
    Debug_EvaluateRecord(counted.data(), int32_t(counted.size()), &value);
    EXPECT_EQ(Shown(value), "\"Unable to evaluate\"");
    EXPECT_EQ(Evaluate({push, {{"first", 0, {0}}}, {}, {"a", "b"}, {}}), "8") << "the whole one runs";
}

TEST_F(DebuggerInterpTest, WithNoCodeRunningTheDummyInstanceIsSelfAndOther)
{
    CBuiltinTableScope table;
    // The built-in is a lambda without captures, since it is registered as a plain function, so it
    // needs a static to report to. Clearing it first keeps a repeated run of the test from
    // counting old entries.
    static std::vector<std::pair<CInstance*, CInstance*>> seen;
    seen.clear();
    Code_Function_Add("whoami", [](ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue*) {
        seen.emplace_back(self, other);
        *result = ScriptValue::FromReal(self != nullptr ? self->id : -1);
    }, 0, false);
    VMAssembler game;
    game.PushI(1).PopNull(VM_TYPE_INT32);
    CAssembledGame loaded(game);
    const SRecord whoami{VMAssembler().Call(0, 0).Words(), {}, {{"whoami", {0}}}};
    // The function returns self's id, so 0 is the id of the dummy instance; -1 would mean there
    // was no self. Evaluating twice lets the checks below compare the two pointers.
    EXPECT_EQ(Evaluate(whoami), "0");
    EXPECT_EQ(Evaluate(whoami), "0");
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_NE(seen[0].first, nullptr);
    EXPECT_EQ(seen[0].first, seen[0].second);
    EXPECT_EQ(seen[0].first, seen[1].first) << "made once and kept";
    EXPECT_EQ(seen[0].first->object_index, 0);

    // While stopped, the stopped code's self.
    CInstance* self = new CInstance(77, 0, false, 0, 0);
    ASSERT_TRUE(Debug_AddBreakpoint(Address(loaded.Entry(0), 0), 0, nullptr));
    std::string stopped;
    // The same record gives 77 here because the stopped frame's self replaces the dummy.
    Commands().push_back([&] { stopped = Evaluate(whoami); });
    RunPlanted(loaded, self);
    EXPECT_EQ(stopped, "77");
    delete self;
}

TEST_F(DebuggerInterpTest, WatchesReadFromABufferOneAfterAnother)
{
    VMAssembler game;
    game.PushI(1).PopNull(VM_TYPE_INT32);
    CAssembledGame loaded(game);
    std::vector<uint8_t> bytes = SRecord{VMAssembler().PushI(11).Words()}.Bytes();
    const std::vector<uint8_t> second = SRecord{VMAssembler().PushI(22).Words()}.Bytes();
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Exactly as large as the two records, so the third read starts at the end with nothing left.
    Buffer_Standard buffer(int32_t(bytes.size()), BUFFER_FIXED, 1);
    // Copied straight into the storage, which leaves the read position at the start; writing
    // through the buffer would have moved it.
    memcpy(buffer.data, bytes.data(), bytes.size());
    std::vector<std::string> seen;
    for (int32_t i = 0; i < 3; ++i) {
        ScriptValue value;
        // Each call must leave the position right behind its record, or the second would not begin
        // at its own name. The third finds no record, fails, and leaves the position at the end.
        Debug_EvaluateExpression(&buffer, &value);
        seen.push_back(Shown(value));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"11", "22", "\"Unable to evaluate\""}));
    EXPECT_EQ(buffer.position, buffer.size);
}

// ---------------------------------------------------- errors and the stack

TEST_F(DebuggerInterpTest, ARuntimeErrorWaitsStoppedWithItsText)
{
    VMAssembler code;
    code.PushI(4).Pop(-5, g + 0, VM_TYPE_INT32);
    CAssembledGame game(code);
    const uint32_t original = game.Entry(0)->bytecode->words[0];
    ASSERT_TRUE(Debug_AddBreakpoint(Address(game.Entry(0), 0), 0, nullptr));
    Debug_PlantBreakpoints();
    std::string text;
    bool restored = false;
    // Runs while the error waits. The text is handed over with its ownership, so it is copied and
    // freed here, and a second take after the stop returns null.
    Commands().push_back([&] {
        restored = game.Entry(0)->bytecode->words[0] == original;
        char* kept = Debug_TakeErrorText();
        text = kept != nullptr ? kept : "(none)";
        MemoryManager_Free(kept);
    });
    // Called directly, with no code running. It returns once the service has ended the stop, so
    // the checks below see the state after the wait, with the breakpoint planted again.
    Debug_StopOnError("ERROR in action number 1");
    ASSERT_EQ(Stops().size(), 1u);
    EXPECT_TRUE(Stops()[0].paused);
    EXPECT_EQ(text, "ERROR in action number 1");
    EXPECT_TRUE(restored) << "the debugger reads the code as compiled";
    EXPECT_EQ(game.Entry(0)->bytecode->words[0], kDebugBreakpointWord);
    EXPECT_EQ(Debug_TakeErrorText(), nullptr);
    Debug_RestoreCode();

    // With no service there is nobody to end a wait, so the report must return at once, keep no
    // text and leave the game unpaused.
    Debug_SetService(nullptr);
    Debug_StopOnError("no debugger");
    EXPECT_EQ(Debug_TakeErrorText(), nullptr) << "nothing waits without a debugger";
    EXPECT_FALSE(Run_Paused);
}

namespace {

// The run calls depth(start), depth(n) = n > 0 ? depth(n - 1) : 0, each
// level leaving `kept` copies of its argument on the stack under its call;
// `leaf` is the offset of depth's leaf.
struct SDepthScripts {
    // The run at index 0 and depth as script 1, in the order in which CAssembledGame takes them.
    std::vector<VMAssembler> entries;
    // Byte offset within depth's own entry, so it has to be combined with the code of script 1 and
    // not with that of entry 0.
    int32_t leaf;
};

// Builds both entries. The leaf is reached when the argument is no longer above 0, so a start of 2
// gives the calls depth(2), depth(1), depth(0) and a stop in the last, with three calls open.
SDepthScripts DepthScripts(int32_t start, int32_t kept)
{
    VMAssembler main;
    main.PushInt32(start).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kScript + 1, 1).PopNull(VM_TYPE_VARIABLE);
    VMAssembler depth = main.NextEntry();
    depth.PushVar(VM_SELECT_ARGUMENT, 0).PushI(0).Operator(VM_OP_CMP, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreater);
    depth.BF("leaf");
    // These copies are never popped before the call. They lie beneath the new argument for as long
    // as the inner levels run, which is what makes the stack grow with the depth.
    for (int32_t i = 0; i < kept; ++i) depth.PushVar(VM_SELECT_ARGUMENT, 0);
    depth.PushVar(VM_SELECT_ARGUMENT, 0).PushI(1).Operator(VM_OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    depth.Call(kScript + 1, 1).Ret();
    depth.Label("leaf").PushI(0).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Ret();
    return {{main, depth}, depth.LabelOffset("leaf")};
}

}  // namespace

// depth(n) = n > 0 ? depth(n - 1) : 0, where each level leaves eight
// values on the stack under its call: the calls move the stack to a larger
// block every few dozen levels, and the breakpoint at the leaf lists the
// state there. Each call record of the listing (the innermost 100) shows
// its caller's argument, read where the stack now is.
TEST_F(DebuggerInterpTest, TheStateListsEachCallersArgumentsAfterTheStackMoved)
{
    constexpr int32_t kDepth = 300;
    constexpr uint32_t kListedRecords = 100;
    const SDepthScripts scripts = DepthScripts(kDepth, 8);
    SAssembledGameSetup setup;
    setup.scripts = true;
    CAssembledGame game(scripts.entries, setup);
    // Script 1's code is looked up after the game is loaded, and the leaf runs once, in depth(0),
    // so there is a single stop at full depth.
    ASSERT_TRUE(Debug_AddBreakpoint(Address(Script_Data(1)->code, scripts.leaf), 0, nullptr));
    SStateReader state;
    int32_t stackSize = 0;
    Commands().push_back([&] {
        IBuffer out(64, BUFFER_GROW, 1);
        Debug_WriteState(&out, 64);
        // Just the used part is copied: a growing buffer may be larger than what was written, and
        // it is gone once the command returns.
        state.bytes.assign(out.data, out.data + out.usedSize);
        stackSize = Debug_StoppedFrame()->stackSize;
    });
    RunPlanted(game);
    ASSERT_EQ(Stops().size(), 1u);
    // Checks the precondition of the test. If the stack had not outgrown its first size, arguments
    // read through old addresses would still look right.
    ASSERT_GE(stackSize, 4 * kVMStackSize) << "the stack moved several times";
    // The stopped frame: code, pc, self and other, no locals, no instance.
    state.SkipPlace();
    state.SkipProperties();
    ASSERT_EQ(state.U32(), 0u);
    EXPECT_TRUE(state.Values().empty()) << "the run's own arguments: none";
    // 301 calls are open, from depth(300) down to depth(0), but the listing stops after the
    // innermost 100.
    ASSERT_EQ(state.U32(), kListedRecords);
    for (uint32_t i = 0; i < kListedRecords; ++i) {
        SCOPED_TRACE(i);
        state.SkipPlace();
        // Record 0 describes the caller of depth(0), which is depth(1), so it shows 1; record 99
        // shows 100.
        EXPECT_EQ(state.Values(), std::vector<std::string>{std::to_string(i + 1)});
        state.SkipProperties();
    }
}

// The run (7, 8) calls depth(2), depth(n) = n > 0 ? depth(n - 1) : 0: at
// the leaf the listing's records show their callers' arguments, the last
// one the run's own, which lie above the outermost record.
TEST_F(DebuggerInterpTest, TheStateListsTheRunsArgumentsForTheOutermostCall)
{
    const SDepthScripts scripts = DepthScripts(2, 0);
    SAssembledGameSetup setup;
    setup.scripts = true;
    CAssembledGame game(scripts.entries, setup);
    ASSERT_TRUE(Debug_AddBreakpoint(Address(Script_Data(1)->code, scripts.leaf), 0, nullptr));
    SStateReader state;
    Commands().push_back([&] {
        IBuffer out(64, BUFFER_GROW, 1);
        Debug_WriteState(&out, 64);
        state.bytes.assign(out.data, out.data + out.usedSize);
    });
    // Planted and restored by hand, because RunPlanted has no way to pass arguments to the run.
    Debug_PlantBreakpoints();
    SVMRun run;
    run.args = {ScriptValue::FromReal(7), ScriptValue::FromReal(8)};
    game.Run(0, run);
    Debug_RestoreCode();
    ASSERT_EQ(Stops().size(), 1u);
    state.SkipPlace();
    state.SkipProperties();
    ASSERT_EQ(state.U32(), 0u);
    EXPECT_EQ(state.Values(), (std::vector<std::string>{"7", "8"})) << "the run's own arguments";
    ASSERT_EQ(state.U32(), 3u);
    // From the innermost outwards: depth(0) was called by depth(1), that by depth(2), and that by
    // the run itself, whose two arguments close the list.
    const std::vector<std::vector<std::string>> callers = {{"1"}, {"2"}, {"7", "8"}};
    for (const std::vector<std::string>& arguments : callers) {
        state.SkipPlace();
        EXPECT_EQ(state.Values(), arguments);
        state.SkipProperties();
    }
}

TEST_F(DebuggerInterpTest, CallstackListsTheCallersOfTheInnermostFrame)
{
    // The miscellaneous group in a table of its own.
    CBuiltinTableScope table;
    InitMiscFunctions();
    // With no compiled function on the trace there are no callers, and the result is still an
    // array of one row, holding the closing 0 alone.
    ScriptValue outermost = Builtin_Call("debug_get_callstack");
    ASSERT_EQ(outermost.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_EQ(outermost.arr->rowCount, 1);
    ASSERT_EQ(outermost.arr->rows[0].length, 1);
    EXPECT_EQ(Shown(outermost.arr->rows[0].elements[0]), "0");

    // Each frame points to its caller, so the chain runs from inner through middle to first. The
    // third member is the line, with -1 for none.
    SStackTraceFrame first = {nullptr, "lcl_Object_a_Create_0", -1};
    SStackTraceFrame middle = {&first, "lcl_Script_b", 4};
    SStackTraceFrame inner = {&middle, "lcl_Script_c", 9};
    // StackTrace_Head points to the variable that holds the innermost frame, so assigning head
    // below changes the trace without touching the global again.
    SStackTraceFrame* head = &inner;
    SStackTraceFrame** saved = StackTrace_Head;
    StackTrace_Head = &head;
    ScriptValue stack = Builtin_Call("debug_get_callstack");
    head = &first;
    ScriptValue alone = Builtin_Call("debug_get_callstack");
    // Put back before the checks, since a failed assertion returns at once and would leave the
    // global pointing at this function's locals.
    StackTrace_Head = saved;
    ASSERT_EQ(stack.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_EQ(stack.arr->rows[0].length, 3);
    EXPECT_EQ(Shown(stack.arr->rows[0].elements[0]), "\"lcl_Script_b:5\"");
    EXPECT_EQ(Shown(stack.arr->rows[0].elements[1]), "\"lcl_Object_a_Create_0\"");
    EXPECT_EQ(Shown(stack.arr->rows[0].elements[2]), "0");
    ASSERT_EQ(alone.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_EQ(alone.arr->rows[0].length, 1);
    EXPECT_EQ(Shown(alone.arr->rows[0].elements[0]), "0") << "the outermost compiled function";
}

}  // namespace
