// Calls in a booted game: an object's create event in bytecode calls the
// game's scripts by id and by number, and the engine's own built-in
// show_debug_message, whose lines the harness keeps from the error
// console.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Code/Event.h"
#include "Code/VM_Push.h"
#include "support/BytecodeGameWriter.h"
#include "support/CodeChunkWriter.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t kScriptId = 100000;

// A game of one room with one instance of "obj_calls", whose create event
// is entry 0; entry i is also script i.
SHarnessDataFile GameOf(const std::vector<VMAssembler>& entries)
{
    SBytecodeGame game;
    std::vector<std::optional<SWrittenScript>> scripts;
    for (size_t i = 0; i < entries.size(); ++i) {
        game.entries.push_back({"lcl_Calls_" + std::to_string(i), entries[i].Words(), 16, 0});
        scripts.push_back(SWrittenScript{"scr_" + std::to_string(i), int32_t(i)});
    }
    game.strings = entries[0].Strings();
    game.roomOrder = {0};
    SWrittenObject object;
    object.name = "obj_calls";
    object.events = {{EVENT_CREATE, 0, 0}};
    SWrittenRoom room;
    room.name = "room_calls";
    room.instances = {SWrittenRoomInstance{}};
    game.chunks = {{"SCPT", ScriptChunk(scripts)},
                   {"OBJT", ObjectChunk_Write({object}, 15)},
                   {"ROOM", RoomChunk_Write({room}, 15)}};
    SHarnessDataFile file;
    file.bytes = BytecodeGame_Build(game);
    return file;
}

// The built-in's id in a booted game, where the runner's start has
// registered every built-in in its order into an empty table (as a game's
// stop leaves it).
int32_t BuiltinId(const char* name)
{
    Code_Function_Free();
    CEngineHarness harness(GameOf({VMAssembler()}));
    int32_t id = -1;
    Code_Function_Find(name, &id);
    harness.Stop();
    return id;
}

// The lines show_debug_message wrote, told apart by their texts.
std::vector<std::string> CallLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        if (line.rfind("call ", 0) == 0 || line == "0") lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(VMCallGame, ACreateEventCallsScriptsAndBuiltins)
{
    const int32_t show = BuiltinId("show_debug_message");
    ASSERT_GE(show, 0);
    VMAssembler create;
    create.PushString("call one").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE).Call(kScriptId + 1, 1);
    create.Call(show, 1).PopNull(VM_TYPE_VARIABLE);
    create.PushString("call two").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE);
    create.PushI(2).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(kCallIdScriptFromArgument, 2);
    create.Call(show, 1).PopNull(VM_TYPE_VARIABLE);
    create.Call(kScriptId + 3, 0).Call(show, 1).PopNull(VM_TYPE_VARIABLE);
    // Scripts 1 and 2 show that they run and return their argument; script
    // 3 runs off its end.
    std::vector<VMAssembler> entries = {create};
    for (int32_t i = 1; i <= 3; ++i) {
        VMAssembler script = create.NextEntry();
        script.PushString("call in scr_" + std::to_string(i)).Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE);
        script.Call(show, 1).PopNull(VM_TYPE_VARIABLE);
        if (i < 3) script.PushVar(VM_SELECT_ARGUMENT, 0).Ret();
        entries.push_back(script);
    }
    CEngineHarness harness(GameOf(entries));
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    EXPECT_EQ(harness.Step(1), 1);
    const std::vector<std::string> expected = {"call in scr_1", "call one",      "call in scr_2",
                                               "call two",      "call in scr_3", "0"};
    EXPECT_EQ(CallLines(harness.ErrorOutput()), expected);
    EXPECT_EQ(harness.ErrorOutput().find("ERROR"), std::string::npos) << harness.ErrorOutput();
    harness.Stop();
}
