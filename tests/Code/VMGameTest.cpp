// Bytecode entries as a game carries them: the debug file's line tables
// and sources bound to the entries (and refused when damaged), the runtime
// error report of a failing instruction, and a booted game whose objects'
// events are bytecode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Buffer.h"
#include "Platform/Console.h"
#include "Run/Run_Loop.h"
#include "Variable/Variable.h"
#include "support/BytecodeGameWriter.h"
#include "support/DebugFileWriter.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/VMAssembler.h"

namespace {

// Base of the slot ids used for variables here; g + n is the nth name in a scope's name list.
// Instance and global lists both start at this base, so the scope operand decides what g + 0
// means.
constexpr int32_t g = kVMSlotIdBase;

std::vector<std::pair<int32_t, int32_t>> Lines() { return {{0, 0}, {8, 6}}; }

}  // namespace

// ============================================================ debug file ===

TEST(VMDebugFile, EntriesTakeTheirLineTablesAndSourcesFromTheDebugFile)
{
    SAssembledGameSetup setup;
    // Matched to the bytecode entries by position: the first has lines and text, the second has
    // neither.
    setup.debugEntries = {
        {Lines(), std::string("a = 1;\nb = 2;")},
        {{}, std::nullopt},
    };
    VMAssembler first;
    first.PushI(1).PushI(2).PopNull(VM_TYPE_INT32);
    CAssembledGame game({first, first.NextEntry()}, setup);
    const CCode* code = game.Entry(0);
    ASSERT_NE(code->debugLines, nullptr);
    // Two pairs of 32-bit values: 2 * 8 = 16 bytes.
    EXPECT_EQ(code->debugLines->size, 16);
    EXPECT_STREQ(code->sourceForErrors, "a = 1;\nb = 2;");
    const SVMDebugEntry* entry = VM_FindDebugEntry(code->debugLines, 8);
    EXPECT_EQ(VM_GetSourceLine(entry, code->sourceForErrors, nullptr), 2);
    EXPECT_EQ(game.Entry(1)->debugLines, nullptr) << "an entry the tables leave out has none";
    EXPECT_EQ(game.Entry(1)->sourceForErrors, nullptr);
}

TEST(VMDebugFile, AnythingOutsideTheDebugFileLeavesTheEntryWithoutDebugInformation)
{
    // Each case damages one field and leaves the other intact, so the two flags show that lines
    // and text are accepted or refused independently. With four-byte words, 0x40000000 words come
    // to 2^32 bytes, which wraps to 0 in 32 bits, so a bounds check on the wrapped product would
    // let the count through.
    const struct {
        const char* name;
        SWrittenDebugEntry entry;
        bool lines;
        bool source;
    } cases[] = {
        {"a word count past the file", {Lines(), std::string("a"), 0x40000000u, std::nullopt}, false, true},
        {"a text offset past the file", {Lines(), std::string("a"), std::nullopt, 0x7FFFFFF0u}, true, false},
        {"a text offset of 0 names no text", {Lines(), std::string("a"), std::nullopt, 0u}, true, false},
    };
    for (const auto& c : cases) {
        SAssembledGameSetup setup;
        setup.debugEntries = {c.entry};
        CAssembledGame game(VMAssembler().PushI(1).PopNull(VM_TYPE_INT32), setup);
        EXPECT_EQ(game.Entry(0)->debugLines != nullptr, c.lines) << c.name;
        EXPECT_EQ(game.Entry(0)->sourceForErrors != nullptr, c.source) << c.name;
    }
}

// ========================================================= error report ===

TEST(VMErrorReport, AnErrorInBytecodePrintsTheUnitTheLineAndItsText)
{
    // Process-wide setting, saved here and put back at the end for the tests that follow.
    const bool chained = Run_ChainedGame;
    Run_ChainedGame = true;
    Console_Headless = true;
    SAssembledGameSetup setup;
    // Position 14 is the z that opens the third line, so the failing read at offset 8 is reported
    // against that statement.
    setup.debugEntries = {{{{0, 0}, {8, 14}}, std::string("x = 1;\ny = 2;\nz = x + y;")}};
    // The local read at offset 8 was never set.
    VMAssembler code;
    code.PushI(1).PopNull(VM_TYPE_INT32).PushLocal(0);
    RunAssembled(code, {}, setup);
    // Compared before the second run below, which replaces the last error.
    EngineHarness_ExpectGolden("vm_error_report", ScriptValue_GetText(Error_LastError()));

    SAssembledGameSetup directive;
    // Position 30 is the z just after the #line directive. The directive renames the unit and
    // numbers the line after it 7, where plain counting would give 3.
    directive.debugEntries = {{{{0, 0}, {8, 30}}, std::string("x = 1;\n#line lcl_Object_a_3 7\nz = x + y;")}};
    // Clears the quitting state so that the first run's error cannot carry over into the second.
    Error_Quitting = false;
    RunAssembled(code, {}, directive);
    const std::string report = ScriptValue_GetText(Error_LastError());
    EXPECT_NE(report.find("action number 3\n"), std::string::npos) << report;
    EXPECT_NE(report.find(" at lcl_Object_a_3 (line 7) - z = x + y;\n"), std::string::npos) << report;
    Run_ChainedGame = chained;
}

// ================================================================= game ===

TEST(VMGame, BytecodeCreateAndStepEventsSetVariablesThatReadBack)
{
    const int32_t stress = GC_GetStressInterval();
    // An interval of 1 puts the collector under the most pressure, so the string "made" has to
    // stay reachable through the instance and the global to survive until it is read back.
    GC_SetStressInterval(1);
    VMAssembler create;
    create.PushI(10).Pop(-1, g + 0, VM_TYPE_INT32).PushString("made").Pop(-1, g + 1, VM_TYPE_STRING);
    VMAssembler step = create.NextEntry();
    // Scope -1 is the instance and -5 the globals: hp is copied to copy, and label to the global
    // last_label. Repeating this each step writes the same values, so the results don't depend on
    // the step count.
    step.PushVar(-1, g + 0).Pop(-1, g + 2).PushVar(-1, g + 1).Pop(-5, g + 0);

    SBytecodeGame game;
    game.entries = {{"lcl_Object_obj_a_Create_0", create.Words(), 16, 0}, {"lcl_Object_obj_a_Step_0", step.Words(), 16, 0}};
    // One string table serves both entries; the step code pushes no literal of its own.
    game.strings = create.Strings();
    game.instanceNames = {"hp", "label", "copy"};
    game.globalNames = {"last_label"};
    game.gcEnabled = true;
    game.roomOrder = {0};
    SWrittenObject object;
    object.name = "obj_a";
    // The last number of each event is the index of its bytecode in game.entries: 0 for create, 1
    // for step.
    object.events = {{EVENT_CREATE, 0, 0}, {EVENT_STEP, 0, 1}};
    SWrittenRoom room;
    room.name = "room_a";
    room.instances = {SWrittenRoomInstance{}};
    game.chunks = {{"OBJT", ObjectChunk_Write({object}, 15)}, {"ROOM", RoomChunk_Write({room}, 15)}};

    SHarnessDataFile file;
    file.bytes = BytecodeGame_Build(game);
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    EXPECT_EQ(harness.Step(2), 2);
    // The default room instance is expected to receive this id.
    CInstance* instance = InstanceIdMap.Find(100001);
    ASSERT_NE(instance, nullptr);
    const struct {
        ZQObjectBase* object;
        int32_t id;
        uint32_t kind;
        double real;
        const char* text;
    } reads[] = {
        {instance, g + 0, KIND_NUMBER, 10, ""},
        {instance, g + 1, KIND_STRING, 0, "made"},
        {instance, g + 2, KIND_NUMBER, 10, ""},
    };
    // The kind picks which expected field counts: text for strings, real for numbers. The other
    // one is just a filler.
    for (const auto& r : reads) {
        ScriptValue out = ScriptValue::Unset();
        ASSERT_TRUE(Variable_GetValue(r.object, r.id, kVMNoArrayIndex, &out)) << r.id;
        EXPECT_EQ(out.Kind(), r.kind) << r.id;
        if (r.kind == KIND_STRING) {
            EXPECT_STREQ(ScriptValue_GetText(&out), r.text) << r.id;
        } else {
            EXPECT_EQ(out.real, r.real) << r.id;
        }
    }
    ScriptValue global = ScriptValue::Unset();
    ASSERT_TRUE(Variable_GetGlobal(g + 0, kVMNoArrayIndex, &global));
    EXPECT_STREQ(ScriptValue_GetText(&global), "made");
    EXPECT_EQ(harness.ErrorOutput().find("ERROR"), std::string::npos) << harness.ErrorOutput();
    harness.Stop();
    GC_SetStressInterval(stress);
}
