// The game's link record: the function table made from the unit table,
// the reference records and their reset, units that keep their frames,
// and a runner booted on the builder's code chunks with this record.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Script_Main.h"
#include "Code/StackTrace.h"
#include "game/GameLink.h"
#include "game/GameUnits.h"
#include "support/DataFileWriter.h"
#include "support/EngineHarness.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "tools/gamedata/GameData.h"

namespace {

int32_t ListLength(SCompiledReference** list)
{
    int32_t length = 0;
    while (list != nullptr && list[length] != nullptr) ++length;
    return length;
}

TCompiledScriptFunction AsScript(TCompiledCodeFunction function)
{
    return reinterpret_cast<TCompiledScriptFunction>(reinterpret_cast<void (*)()>(function));
}

} // namespace

TEST(GameLink, TheFunctionTableIsTheUnitTable)
{
    SCompiledCodeLink link;
    memset(&link, 0xAB, sizeof link);
    CompiledCode_FillLink(&link);
    EXPECT_EQ(link.dataImage, nullptr) << "the data file is read from disk";
    EXPECT_EQ(link.dataImageLength, 0);
    EXPECT_EQ(link.globalVariableCount, 150);
    EXPECT_EQ(link.instanceVariableCount, 150);
    EXPECT_EQ(link.stackTraceHead, &Game_StackTraceHead);
    ASSERT_EQ(link.functionCount, kGameUnitCount);
    ASSERT_NE(link.functionTable, nullptr);
    std::set<TCompiledCodeFunction> functions;
    for (int32_t i = 0; i < kGameUnitCount; ++i) {
        EXPECT_STREQ(link.functionTable[i].unitName, kGameUnits[i].name) << i;
        EXPECT_TRUE(functions.insert(link.functionTable[i].function).second) << "shared function at " << i;
    }
    EXPECT_EQ(functions.count(nullptr), 0u);
}

TEST(GameLink, ReferencesStartUnboundOnEveryFill)
{
    SCompiledCodeLink link;
    CompiledCode_FillLink(&link);
    ASSERT_EQ(ListLength(link.variableReferences), 150 + 34);
    ASSERT_EQ(ListLength(link.functionReferences), 123);

    std::set<std::string> names;
    for (int32_t i = 0; i < 150 + 34; ++i) {
        const SCompiledReference& reference = *link.variableReferences[i];
        EXPECT_TRUE(names.insert(reference.name).second) << reference.name;
        EXPECT_EQ(reference.id, i < 150 ? i : -1) << reference.name;
    }
    // The slots the game's units will reach by number.
    const std::pair<int32_t, const char*> kSlots[] = {
        {0, "award"},     {46, "story_mode"}, {47, "activated"},      {68, "number"},    {78, "shake"},
        {79, "str_bomb"}, {147, "strTouchOrMouse"}, {148, "trophy"},  {149, "use_rage"}, {150, "os_type"},
        {183, "background_hspeed"},
    };
    for (const auto& [slot, name] : kSlots) EXPECT_STREQ(link.variableReferences[slot]->name, name) << slot;

    names.clear();
    for (int32_t i = 0; i < 123; ++i) {
        EXPECT_TRUE(names.insert(link.functionReferences[i]->name).second) << link.functionReferences[i]->name;
        EXPECT_EQ(link.functionReferences[i]->id, 0);
    }
    EXPECT_STREQ(link.functionReferences[0]->name, "instance_activate_object");
    EXPECT_STREQ(link.functionReferences[122]->name, "device_mouse_check_button_released");

    // The runner writes the bound ids into the records; the next boot's
    // fill starts from the unbound ones again.
    link.variableReferences[3]->id = 100003;
    link.variableReferences[150]->id = 7;
    link.functionReferences[5]->id = 42;
    CompiledCode_FillLink(&link);
    EXPECT_EQ(link.variableReferences[3]->id, 3);
    EXPECT_EQ(link.variableReferences[150]->id, -1);
    EXPECT_EQ(link.functionReferences[5]->id, 0);
}

// Every unit, written or still empty, runs in the booted game with the
// controller as self and other (scripts with four arguments: the save
// file's name and three zeros), answers a value of its own when it is a
// script (a number, or a text or undefined from the trophy client's
// readers) and leaves the stack-trace head as it found it.
TEST(GameLink, EveryUnitRunsAndRestoresTheStackTraceHead)
{
    SHarnessDataFile file;
    const std::string bytes = ReadWholeFile(TEST_GAME_DATA_FILE);
    ASSERT_FALSE(bytes.empty()) << TEST_GAME_DATA_FILE " was not built";
    file.bytes.assign(bytes.begin(), bytes.end());
    file.linkFiller = CompiledCode_FillLink;
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    CInstance* globe = InstanceIdMap.Find(100001);
    ASSERT_NE(globe, nullptr);

    SStackTraceFrame outer{nullptr, "outer", 3};
    Game_StackTraceHead = &outer;
    ScriptValue name, zero = ScriptValue::FromReal(0);
    name.AssignCString("Fennigrow_Save");
    ScriptValue* arguments[] = {&name, &zero, &zero, &zero};
    for (int32_t i = 0; i < kGameUnitCount; ++i) {
        const SCompiledFunction& entry = Code_CompiledFunctions.entries[i];
        if (kGameUnits[i].kind == kGameUnitScript) {
            // A script's result is replaced, releasing what it held.
            ScriptValue result;
            result.AssignCString("before");
            EXPECT_EQ(AsScript(entry.function)(globe, globe, &result, 4, arguments), &result);
            const char* text = ScriptValue_GetText(&result);
            EXPECT_FALSE(text != nullptr && std::string(text) == "before") << entry.unitName;
        } else {
            entry.function(globe, globe);
        }
        ASSERT_EQ(Game_StackTraceHead, &outer) << entry.unitName;
    }
    Game_StackTraceHead = nullptr;
}

TEST(GameLink, TheRunnerBindsTheBuildersCodeChunksToTheRecord)
{
    SGameCode code;
    std::string error;
    ASSERT_TRUE(GameCode_Build(&code, &error)) << error;

    SGeneralChunkFields general;
    general.version = kGameFormatVersion;
    general.majorVersion = uint32_t(kGameMajorVersion);
    general.roomOrder = {0};
    general.lastInstanceId = 100282;
    SWrittenObject globe;
    globe.name = "obj_globe";
    globe.events = {{kGameEventCreate, 0, GameUnit_ObjectEvent(27, kGameEventCreate, 0)}};
    SWrittenRoom room;
    room.name = "rm_intro";
    room.creationCode = GameUnit_RoomCreation(0);
    room.instances = {{0, 0, 0, 100282, GameUnit_InstanceCreation(282)}};

    CDataFileWriter writer;
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields{}));
    writer.AddChunk("CODE", code.code);
    writer.AddChunk("VARI", code.variables);
    writer.AddChunk("FUNC", code.functions);
    writer.AddChunk("SCPT", code.scripts);
    writer.AddChunk("GLOB", code.globalInit);
    writer.AddChunk("OBJT", ObjectChunk_Write({globe}, general.version));
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));

    SHarnessDataFile file;
    file.bytes = writer.Build();
    file.linkFiller = CompiledCode_FillLink;
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    EXPECT_EQ(harness.Step(2), 2);
    // The error console carries the runner's banner and nothing reported.
    const std::string errors = harness.ErrorOutput();
    EXPECT_EQ(errors.find("Error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("ERROR"), std::string::npos) << errors;
    EXPECT_FALSE(Error_Occurred);

    EXPECT_EQ(Code_CompiledFunctions.count, kGameUnitCount);
    EXPECT_EQ(Code_Chunks.count, kGameUnitCount);
    ASSERT_EQ(Script_Count(), 73);
    const int32_t pause = Script_Find("scr_pause");
    ASSERT_EQ(pause, 61);
    const CScript* script = Script_Data(pause);
    ASSERT_NE(script, nullptr);
    ASSERT_NE(script->compiled, nullptr);
    EXPECT_STREQ(script->compiled->unitName, "lcl_Script_scr_pause");
    // The placed instance as the caller; it is not paused, so the script
    // only answers.
    CInstance* caller = InstanceIdMap.Find(100282);
    ASSERT_NE(caller, nullptr);
    ScriptValue result;
    EXPECT_TRUE(Script_Perform(pause, caller, caller, 0, &result, nullptr));
    EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(result.real, 0.0);
}
