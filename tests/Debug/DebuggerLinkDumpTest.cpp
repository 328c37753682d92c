// The debugger's dumps of a written game, decoded by our Python client
// and checked against what the game was written with: the structure (tags,
// bytecode, events, scripts, names, room and timeline code), an instance
// against its built-in variables, data-structure contents and element
// changes, array rows, buffer blocks, a surface's pixels and the debug
// file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/Event.h"
#include "Code/Script_Main.h"
#include "Code/VM_Buffer.h"
#include "Debug/DebugLink.h"
#include "Debug/Debug_Interpreter.h"
#include "Debug/DebuggerLinkClient.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Run/Run_Loop.h"
#include "Runner/LoadGame.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/BytecodeGameWriter.h"
#include "support/CodeChunkWriter.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/TimeLinePathChunkWriter.h"
#include "support/VMAssembler.h"

namespace {

// The same number is also the variable id of "mana". The two never meet: one keys InstanceIdMap,
// the other is a variable operand in the bytecode.
constexpr int32_t kInstanceId = 100001;

// The data file the harness boots from, kept together with the words of each code entry, so that a
// test can compare the bytecode sent over the link with what was assembled. An entry's position in
// the vector is its code index in the game.
struct SDumpGame {
    SHarnessDataFile file;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> entries;
};

// obj_a's Step sets its "hp" to 5; the room's creation code sets the
// global "score_g" to 7, the placed instance's sets "mana" to 9.
SDumpGame WriteGame()
{
    // The later assemblers are all taken from this one with NextEntry, and only this one's string
    // table goes into the game, so a new entry should come from it too.
    VMAssembler step;
    // The operand 100000 is the first name of instanceNames below, "hp". The breakpoint test
    // counts on this shape: one word for the push, so the pop starts at byte 4.
    step.PushI(5).Pop(kVMSelfSelector, 100000, VM_TYPE_INT32);
    VMAssembler script = step.NextEntry();
    script.PushI(1).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Ret();
    VMAssembler roomCode = step.NextEntry();
    // With the global selector the same operand 100000 means the first global name, "score_g".
    // Globals and instance variables are numbered separately.
    roomCode.PushI(7).Pop(kVMGlobalSelector, 100000, VM_TYPE_INT32);
    VMAssembler instanceCode = step.NextEntry();
    instanceCode.PushI(9).Pop(kVMSelfSelector, 100001, VM_TYPE_INT32);
    VMAssembler moment = step.NextEntry();
    moment.Exit();

    SDumpGame out;
    // The order fixes the code indices the chunks below refer to: 0 is the Step event, 1 the
    // script, 2 the room's creation code, 3 the placed instance's, 4 the timeline moment.
    // Inserting an entry anywhere but at the end means renumbering those references and the
    // expected values in the structure test.
    out.entries = {{"lcl_Object_obj_a_Step_0", step.Words()},
                   {"scr_twice", script.Words()},
                   {"lcl_Room_room_a_Create", roomCode.Words()},
                   {"lcl_RoomCC_room_a_0", instanceCode.Words()},
                   {"lcl_Timeline_tl_a_0", moment.Words()}};
    SBytecodeGame game;
    for (const auto& [name, words] : out.entries) game.entries.push_back({name, words, 16, 0});
    game.strings = step.Strings();
    game.globalNames = {"score_g", "table_g"};
    // A name's position plus 100000 is its variable id, so "mana" at position 1 is 100001. In the
    // list above, "table_g" is global 100001 by the same rule, and the array test fills it.
    game.instanceNames = {"hp", "mana"};
    game.roomOrder = {0};
    SWrittenObject a;
    a.name = "obj_a";
    a.depth = -3;
    a.events = {{EVENT_STEP, 0, 0}};
    SWrittenObject b;
    b.name = "obj_b";
    // Parent 0 is the index of obj_a, the first object written. obj_a itself sets no parent, which
    // the dump shows as 0xFFFFFFFF.
    b.parent = 0;
    SWrittenRoom room;
    room.name = "room_a";
    room.creationCode = 2;
    SWrittenRoomInstance placed;
    placed.x = 10;
    placed.y = 20;
    placed.id = kInstanceId;
    placed.creationCode = 3;
    room.instances = {placed};
    // The moment is at time 5 and runs code entry 4, the lone Exit.
    SWrittenTimeLine timeLine{"tl_a", {SWrittenMoment{5, 4}}};
    game.chunks = {{"SCPT", ScriptChunk({SWrittenScript{"scr_0", 0}, SWrittenScript{"scr_twice", 1}})},
                   {"OBJT", ObjectChunk_Write({a, b}, 15)},
                   {"ROOM", RoomChunk_Write({room}, 15)},
                   {"TMLN", TimeLineChunk_Write({timeLine})}};
    out.file.bytes = BytecodeGame_Build(game);
    return out;
}

// Boots the written game, opens the debugger link and logs the Python client in before each test.
// The members are built in declared order, because the harness needs the finished game file, and
// they are destroyed in reverse, so the client quits and is waited for before the harness object
// goes.
class DebuggerDump : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_harness.Booted()) << m_harness.ErrorOutput();
        // One frame is run before the link is opened, so the room has been entered and obj_a's
        // Step has run by the time a test asks: hp is 5, mana 9 and score_g 7.
        m_harness.Step(1);
        GeneralInfo.debuggerPort = 0;
        Debug_Port = 0;
        // The link is brought up by hand on a game that already runs, so the options are set just
        // before the call. The client then takes the port from Debug_ServerPort, not from the
        // zeroes stored above.
        DebugLinkOptions.server = true;
        Debug_InitRemoteInterface();
        CJson hello = m_client.Connect(Debug_ServerPort());
        // JsonText gives "" for a missing member, so an empty "error" means the login went
        // through. A fatal failure here makes gtest skip the test body, while TearDown still runs.
        ASSERT_EQ(JsonText(hello.Root(), "error"), "");
    }

    // The room and instance creation code entries outlive the runner's
    // shutdown, their names pointing into the freed game image.
    void TearDown() override
    {
        // Stop has to come first: the table is freed only once the runner no longer runs code from
        // it.
        m_harness.Stop();
        Code_FreeTable();
    }

    // The reply of a request, with the client's error (if any) in the failure.
    CJson Ask(int32_t command, const std::string& data)
    {
        // Send waits for the reply and pumps the link meanwhile, so the runner answers on this
        // same thread, inside this call. A failed exchange is recorded but does not end the test;
        // a caller that needs the reply asserts on it.
        CJson answer = m_client.Send(command, data);
        EXPECT_EQ(JsonText(answer.Root(), "error"), "") << "command " << command;
        return answer;
    }

    SDumpGame m_game = WriteGame();
    CEngineHarness m_harness{m_game.file};
    CDebugClient m_client;
};

// The id by which the link names a code entry: the address of its bytecode words in this process.
// Tests cast the parsed JSON integer back to uint64_t before comparing, since JsonInt returns a
// signed value.
uint64_t CodeIdOf(const CCode* code)
{
    return uint64_t(reinterpret_cast<uintptr_t>(code->bytecode->words));
}

// Walks the runtime's linked list of code entries and returns the first match, or null. Entries
// may have no name, hence the check before the comparison. CodeIdOf dereferences its argument, so
// pass it only names that WriteGame put into the game.
const CCode* EntryNamed(const std::string& name)
{
    for (const CCode* code = Code_List.head; code != nullptr; code = code->next)
        if (code->name != nullptr && name == code->name) return code;
    return nullptr;
}

}  // namespace

TEST_F(DebuggerDump, TheStructureListsTheWrittenGame)
{
    // The names the runtime holds (the harness's empty link record clears
    // the loaded ones).
    Code_Variable_Define("score_g", kVariableScopeGlobal, 0);
    Code_Variable_Define("hp", kVariableScopeInstance, 0);
    // The last argument is the slot, and the dump reports it with 100000 added: slot 1 is expected
    // below as id 100001 in functions.instance.1.
    Code_Variable_Define("mana", kVariableScopeInstance, 1);
    // The tags' bytes are reversed on the wire; the client checks each.
    CJson answer = Ask(2, "");
    json_object* s = JsonAt(answer.Root(), "reply");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(JsonInt(s, "version"), 9);
    EXPECT_EQ(JsonInt(s, "os"), int64_t(Platform_GetOSType()));

    // CODE: every entry, its bytecode equal to the data file's.
    EXPECT_EQ(JsonLength(s, "code"), size_t(Code_List.count));
    // Entries are looked up by name, not by position, so the check does not depend on the order in
    // which the runtime lists them. Each word is 4 bytes, and both sides are compared as hex text
    // of the bytes in memory.
    for (const auto& [name, words] : m_game.entries) {
        bool found = false;
        for (size_t i = 0; i < JsonLength(s, "code"); ++i) {
            if (JsonText(s, "code." + std::to_string(i) + ".name") != name) continue;
            found = true;
            EXPECT_EQ(JsonText(s, "code." + std::to_string(i) + ".bytes"), Hex(words.data(), words.size() * 4)) << name;
        }
        EXPECT_TRUE(found) << name;
    }

    // OBJ_: fields, and obj_a's Step (type 3) with its code index and id.
    ASSERT_EQ(JsonLength(s, "objects"), 2u);
    EXPECT_EQ(JsonText(s, "objects.0.name"), "obj_a");
    // Words reach the test unsigned. A depth of -3 is 0xFFFFFFFD, or 4294967293, and becomes -3
    // again through the cast to int32_t; the parent below is compared as 0xFFFFFFFF without a
    // cast.
    EXPECT_EQ(int32_t(JsonInt(s, "objects.0.depth")), -3);
    EXPECT_EQ(JsonInt(s, "objects.0.parent"), 0xFFFFFFFF);
    EXPECT_EQ(JsonInt(s, "objects.1.parent"), 0);
    // Events are grouped by event type and then listed by position, so "events.3.0" is the first
    // event of type 3.
    ASSERT_EQ(JsonLength(s, "objects.0.events.3"), 1u);
    EXPECT_EQ(JsonInt(s, "objects.0.events.3.0.subtype"), 0);
    EXPECT_EQ(JsonInt(s, "objects.0.events.3.0.code"), 0);
    EXPECT_EQ(uint64_t(JsonInt(s, "objects.0.events.3.0.id")), CodeIdOf(Object_Get(0)->events[EVENT_STEP].events[0]->code));
    EXPECT_EQ(JsonText(s, "objects.0.events.3.0.name"), "lcl_Object_obj_a_Step_0");

    // SCRT: the script's code id and first instruction.
    ASSERT_EQ(JsonLength(s, "scripts"), size_t(Script_Count()));
    const CCode* script = Script_Data(1)->code;
    EXPECT_EQ(JsonText(s, "scripts.1.name"), "scr_twice");
    EXPECT_EQ(JsonInt(s, "scripts.1.code"), 1);
    EXPECT_EQ(uint64_t(JsonInt(s, "scripts.1.id")), CodeIdOf(script));
    // The first instruction is the id plus the entry's start offset. The id is already a plain
    // integer here, so the offset is added in bytes, not in words.
    EXPECT_EQ(uint64_t(JsonInt(s, "scripts.1.first")), CodeIdOf(script) + uint64_t(script->startOffset));

    // FUNC: the built-ins and the variable names.
    EXPECT_EQ(JsonLength(s, "functions.builtins"), size_t(Code_Function_Table.count));
    EXPECT_EQ(JsonText(s, "functions.builtins.0"), Code_Function_Table.entries[0].name);
    EXPECT_EQ(JsonText(s, "functions.globals.0.1"), "score_g");
    EXPECT_EQ(JsonInt(s, "functions.instance.1.0"), 100001);
    EXPECT_EQ(JsonText(s, "functions.instance.1.1"), "mana");

    // CCOD: the room's code and its placed instance's.
    ASSERT_EQ(JsonLength(s, "rooms"), 1u);
    EXPECT_EQ(JsonText(s, "rooms.0.name"), "room_a");
    EXPECT_EQ(JsonInt(s, "rooms.0.code"), 2);
    EXPECT_EQ(uint64_t(JsonInt(s, "rooms.0.id")), CodeIdOf(EntryNamed("lcl_Room_room_a_Create")));
    ASSERT_EQ(JsonLength(s, "rooms.0.instances"), 1u);
    EXPECT_EQ(JsonInt(s, "rooms.0.instances.0.code"), 3);
    EXPECT_EQ(JsonInt(s, "rooms.0.instances.0.instance"), kInstanceId);
    // No debug file has been loaded in this test, so there is no name table to take the instance's
    // name from. The last test in the file loads one and expects "inst_a" in the same place.
    EXPECT_EQ(JsonText(s, "rooms.0.instances.0.name"), "<null>");

    // TMLN: the moment's time and code.
    EXPECT_EQ(JsonText(s, "timelines.0.name"), "tl_a");
    EXPECT_EQ(JsonInt(s, "timelines.0.moments.0.time"), 5);
    EXPECT_EQ(JsonInt(s, "timelines.0.moments.0.code"), 4);
    EXPECT_EQ(uint64_t(JsonInt(s, "timelines.0.moments.0.id")), CodeIdOf(EntryNamed("lcl_Timeline_tl_a_0")));
}

TEST_F(DebuggerDump, AnInstanceDumpMatchesItsBuiltInVariables)
{
    CInstance* instance = InstanceIdMap.Find(kInstanceId);
    ASSERT_NE(instance, nullptr);
    // The alarm still reads 17 in the dump because no frame runs in between: the wait for the
    // reply pumps Debug_Update only.
    instance->SetAlarm(4, 17);
    // The payload is a count followed by that many instance ids. The id 100001 is 0x000186A1 and
    // goes out as "a1860100", low byte first. The answer has one element per id, in request order,
    // and an id that matches no instance gives an element with present 0.
    CJson answer = Ask(7, HexU32(3) + HexU32(kInstanceId) + HexU32(uint32_t(-1)) + HexU32(999));
    json_object* reply = JsonAt(answer.Root(), "reply");
    // An empty path makes JsonAt return the node itself, so this is the length of the reply array.
    ASSERT_EQ(JsonLength(reply, ""), 3u);
    EXPECT_EQ(JsonInt(reply, "1.present"), 0);
    EXPECT_EQ(JsonInt(reply, "2.present"), 0);
    ASSERT_EQ(JsonInt(reply, "0.present"), 1);
    json_object* dump = JsonAt(reply, "0.dump");
    EXPECT_EQ(JsonInt(dump, "id"), kInstanceId);
    EXPECT_EQ(JsonInt(dump, "object_index"), 0);
    // The expected values come from the built-in variable getters, not from constants, so the dump
    // is held to what the variables themselves report.
    for (const char* name : {"x", "y", "depth", "image_xscale", "xstart", "gravity_direction", "image_alpha"}) {
        ScriptValue value;
        Variable_GetValue(instance, Variable_BuiltIn_Find(name), kArrayNoIndex, &value);
        // The dump carries these as floats. The double from the getter is narrowed to float and
        // widened again, since a value such as 0.1 would otherwise differ in its low bits.
        EXPECT_EQ(JsonReal(dump, name), double(float(ScriptValue_ToReal(&value)))) << name;
    }
    EXPECT_EQ(JsonInt(dump, "alarm4"), 17);
    EXPECT_EQ(JsonInt(dump, "alarm0"), 0xFFFFFFFF);
    EXPECT_EQ(JsonInt(dump, "sprite_index"), 0xFFFFFFFF);
    EXPECT_EQ(JsonInt(dump, "visible"), 1);
    EXPECT_EQ(JsonInt(dump, "phy_active"), 0);
    // Its own variables: hp from the Step, mana from the creation code.
    std::vector<std::pair<int64_t, double>> variables;
    // Each element is a pair of variable id and value. The pairs are collected and searched, so
    // the order in which the instance stores its variables does not matter.
    for (size_t i = 0; i < JsonLength(dump, "variables"); ++i)
        variables.push_back({JsonInt(dump, "variables." + std::to_string(i) + ".0"),
                             JsonReal(dump, "variables." + std::to_string(i) + ".1.v")});
    EXPECT_NE(std::find(variables.begin(), variables.end(), std::make_pair(int64_t(100000), 5.0)), variables.end());
    EXPECT_NE(std::find(variables.begin(), variables.end(), std::make_pair(int64_t(100001), 9.0)), variables.end());
}

TEST_F(DebuggerDump, RunningStateSendsGlobalsWithTheirNamesOnceAndTheInstanceList)
{
    Code_Variable_Define("score_g", kVariableScopeGlobal, 0);
    // The argument is a set of flag bits that choose the parts of the state to send. The second
    // request drops 1, and the instance list goes with it; it keeps 8, but the global's name is
    // not repeated, having been sent once on this connection.
    CJson first = Ask(11, HexU32(1 | 8));
    json_object* reply = JsonAt(first.Root(), "reply");
    EXPECT_EQ(JsonInt(reply, "paused"), 0);
    ASSERT_GE(JsonLength(reply, "globals"), 1u);
    // Here a global is numbered by its bare slot, without the 100000 that the bytecode operand
    // carries.
    EXPECT_EQ(JsonInt(reply, "globals.0.id"), 0);
    EXPECT_EQ(JsonText(reply, "globals.0.name"), "score_g");
    EXPECT_EQ(JsonReal(reply, "globals.0.value.v"), 7.0);
    ASSERT_EQ(JsonLength(reply, "instances"), 1u);
    EXPECT_EQ(JsonInt(reply, "instances.0.0"), kInstanceId);
    CJson second = Ask(11, HexU32(8));
    EXPECT_EQ(JsonAt(second.Root(), "reply.globals.0.name"), nullptr);
    EXPECT_EQ(JsonLength(second.Root(), "reply.instances"), 0u);
}

TEST_F(DebuggerDump, DataStructureContentsFollowTheirLimits)
{
    const int32_t list = DS_CreateList();
    // Sixty items, more than the 50 the link sends in one answer, so that a cut-off page and a
    // short last page can both be asked for.
    for (int32_t i = 0; i < 60; ++i) {
        const ScriptValue value = ScriptValue::FromReal(i);
        DS_FindList(list)->Add(&value);
    }
    // The two grids sit on either side of the limit for sending a grid whole: 20 by 20 comes
    // complete, 21 by 20 does not and must be asked for column by column.
    const int32_t small = DS_CreateGrid(20, 20);
    const int32_t wide = DS_CreateGrid(21, 20);
    for (int32_t y = 0; y < 20; ++y) {
        // Column 3 gets a different value in each row, y * 100 + 3, so the last cell, y = 19, is
        // 1903. A mix-up of rows and columns would show.
        const ScriptValue cell = ScriptValue::FromReal(y * 100 + 3);
        Grid_SetCell(DS_FindGrid(wide), 3, y, &cell);
    }
    const int32_t map = DS_MapCreate();
    for (const char* key : {"a", "b", "c", "dd", "e"}) {
        ScriptValue k, v = ScriptValue::FromReal(key[0]);
        ScriptValue_CreateString(&k, key);
        DS_FindMap(map)->Add(&k, &v);
    }
    const int32_t stack = DS_StackCreate();
    const int32_t queue = DS_QueueCreateEmpty();
    for (int32_t i = 1; i <= 3; ++i) {
        const ScriptValue value = ScriptValue::FromReal(i);
        DS_FindStack(stack)->Push(&value);
        DS_FindQueue(queue)->Enqueue(&value);
    }
    // One request item: the kind of structure (0 list, 1 map, 2 stack, 3 queue, 5 grid), its
    // index, and the first element or grid column wanted. For a list, -1 asks for the size alone.
    auto item = [](uint32_t kind, int32_t index, int32_t start) {
        return HexU32(kind) + HexU32(uint32_t(index)) + HexU32(uint32_t(start));
    };
    // The leading 10 must equal the number of items that follow. Results come back in the same
    // order, so "r.2" below is the list from 55 on.
    CJson answer = Ask(13, HexU32(10) + item(0, list, -1) + item(0, list, 0) + item(0, list, 55) +
                               item(5, small, -1) + item(5, wide, -1) + item(5, wide, 3) + item(1, map, 0) +
                               item(2, stack, 0) + item(3, queue, 1) + item(0, 999, 0));
    json_object* r = JsonAt(answer.Root(), "reply");
    EXPECT_EQ(JsonInt(r, "0.size"), 60);
    EXPECT_EQ(JsonInt(r, "0.n"), 0);
    EXPECT_EQ(JsonInt(r, "1.n"), 50);
    EXPECT_EQ(JsonReal(r, "1.items.49.v"), 49.0);
    // From 55 only items 55 to 59 are left, so five are sent, not 50.
    EXPECT_EQ(JsonInt(r, "2.n"), 5);
    EXPECT_EQ(JsonInt(r, "2.start"), 55);
    EXPECT_EQ(JsonReal(r, "2.items.0.v"), 55.0);
    EXPECT_EQ(JsonLength(r, "3.columns"), 20u);
    EXPECT_EQ(JsonLength(r, "4.columns"), 0u);
    ASSERT_EQ(JsonLength(r, "5.columns"), 1u);
    EXPECT_EQ(JsonReal(r, "5.columns.0.19.v"), 1903.0);
    // The map in its own bucket order.
    std::string expected, got;
    CDS_Map* m = DS_FindMap(map);
    // The expected order is found by walking the live map, so a change in hashing does not break
    // the test. Key texts are joined into one string, which makes order and completeness a single
    // comparison.
    for (CDS_MapEntry* e = m->FindFirst(); e != nullptr; e = m->NextEntry(e)) expected += ScriptValue_GetText(&e->key);
    for (size_t i = 0; i < JsonLength(r, "6.items"); ++i) got += JsonText(r, "6.items." + std::to_string(i) + ".0.v");
    EXPECT_EQ(got, expected);
    // The stack is dumped from the top, so its first item is the last pushed, 3. The queue is
    // counted from its head, 1, so starting at 1 gives 2.
    EXPECT_EQ(JsonReal(r, "7.items.0.v"), 3.0);
    EXPECT_EQ(JsonReal(r, "8.items.0.v"), 2.0);
    EXPECT_TRUE(json_object_get_boolean(JsonAt(r, "9.absent")));
}

TEST_F(DebuggerDump, ElementSettersStoreInsideAndRefuseOutside)
{
    const int32_t list = DS_CreateList();
    const int32_t queue = DS_QueueCreateEmpty();
    const int32_t grid = DS_CreateGrid(4, 3);
    for (int32_t i = 0; i < 3; ++i) {
        const ScriptValue value = ScriptValue::FromReal(i);
        DS_FindList(list)->Add(&value);
        DS_FindQueue(queue)->Enqueue(&value);
    }
    // A string value is the type word 1, a length that counts the terminator, and the bytes: "new"
    // is 4 long and ends in "6e657700". A real is the type word 0 and eight bytes of double.
    const std::string text = HexU32(1) + HexU32(4) + Hex("new", 4);
    // One change request and the answer it should get, 1 for stored and 0 for refused. For lists
    // and queues a is the position and b is 0; for grids a is the column and b the row. On the 4
    // by 3 grid (3, 2) is the last cell and (4, 0) the first one outside.
    struct SCase {
        uint32_t kind;
        int32_t index, a, b;
        std::string value;
        int64_t stored;
    } cases[] = {
        {0, list, 1, 0, text, 1},
        {3, queue, 3, 0, HexU32(0) + HexF64(8.0), 0},  // a queue at its size
        {3, queue, 0, 0, HexU32(0) + HexF64(8.0), 1},
        {5, grid, 3, 2, HexU32(0) + HexF64(6.5), 1},
        {5, grid, 4, 0, HexU32(0) + HexF64(6.5), 0},
        {1, 999, 0, 0, HexU32(0) + HexF64(1.0), 0},
    };
    for (const SCase& c : cases) {
        CJson answer = Ask(17, HexU32(c.kind) + HexU32(uint32_t(c.index)) + HexU32(uint32_t(c.a)) +
                                   HexU32(uint32_t(c.b)) + c.value);
        EXPECT_EQ(JsonInt(answer.Root(), "reply"), c.stored) << c.kind << " " << c.a;
    }
    // The engine's own accessors confirm the stored values, so a reply of 1 is not taken on its
    // word. Queue position 0 is the head.
    EXPECT_STREQ(ScriptValue_GetText(DS_FindList(list)->GetItem(1)), "new");
    EXPECT_EQ(DS_FindQueue(queue)->Head()->real, 8.0);
    EXPECT_EQ(DS_FindGrid(grid)->Cell(3, 2)->real, 6.5);
}

TEST_F(DebuggerDump, ArrayRowsComeTenAtATimeFromAnArrayTheGameHolds)
{
    for (int32_t row = 0; row < 12; ++row) {
        ScriptValue value = ScriptValue::FromReal(row);
        // A two-dimensional element is addressed as row * 32000 + column. Row 7 writes column 7 %
        // 3 = 1, index 224001, which makes that row two elements long. Rows therefore have one to
        // three elements.
        Variable_SetGlobal(100001, row * 32000 + row % 3, &value);
    }
    ScriptValue held;
    ASSERT_TRUE(Variable_GetGlobal(100001, kArrayNoIndex, &held));
    ASSERT_EQ(held.Kind(), uint32_t(KIND_ARRAY));
    // The link names an array by its address in the runner, so the test needs the pointer of the
    // array the global really holds. Reading with kArrayNoIndex yields the whole array instead of
    // one element.
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(held.arr));
    // Three pairs of 64-bit address and 32-bit first row. A first row of -1 asks for the row count
    // only, 0 gives the full ten, and 7 gives the five that remain of twelve, rows 7 to 11.
    CJson answer = Ask(12, HexU32(3) + HexU64(address) + HexU32(uint32_t(-1)) + HexU64(address) + HexU32(0) +
                               HexU64(address) + HexU32(7));
    json_object* r = JsonAt(answer.Root(), "reply");
    EXPECT_EQ(JsonInt(r, "0.rows"), 12);
    EXPECT_EQ(JsonLength(r, "0.sent"), 0u);
    EXPECT_EQ(JsonLength(r, "1.sent"), 10u);
    ASSERT_EQ(JsonLength(r, "2.sent"), 5u);
    EXPECT_EQ(JsonInt(r, "2.first"), 7);
    EXPECT_EQ(JsonLength(r, "2.sent.0"), 2u);  // row 7: elements 0 and 1
    EXPECT_EQ(JsonReal(r, "2.sent.0.1.v"), 7.0);
}

TEST_F(DebuggerDump, BufferBlocksAndTheRequestsOwnBufferRefused)
{
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(bytes.size(), __FILE__, __LINE__, false));
    memcpy(block, bytes.data(), bytes.size());
    const int32_t index = Buffer_CreateFromMemory(block, int32_t(bytes.size()), true);
    // The request takes the next free slot while it is read.
    const int32_t requestSlot = index + 1;
    // Five pairs of buffer index and block number, a block being 1024 bytes. Block 2 starts at
    // 2048 and has 3000 - 2048 = 952 bytes left. Block 9 lies past the end and is answered with
    // the last block, offset 2048. The request's own slot and the unused index 77 are answered as
    // absent.
    CJson answer = Ask(16, HexU32(5) + HexU32(index) + HexU32(0) + HexU32(index) + HexU32(2) + HexU32(index) +
                               HexU32(9) + HexU32(requestSlot) + HexU32(0) + HexU32(77) + HexU32(0));
    json_object* r = JsonAt(answer.Root(), "reply");
    EXPECT_EQ(JsonInt(r, "0.size"), 3000);
    EXPECT_EQ(JsonText(r, "0.bytes"), Hex(bytes.data(), 1024));
    EXPECT_EQ(JsonInt(r, "1.offset"), 2048);
    EXPECT_EQ(JsonText(r, "1.bytes"), Hex(bytes.data() + 2048, 952));
    EXPECT_EQ(JsonInt(r, "2.offset"), 2048);
    EXPECT_TRUE(json_object_get_boolean(JsonAt(r, "3.absent")));
    EXPECT_TRUE(json_object_get_boolean(JsonAt(r, "4.absent")));
}

TEST_F(DebuggerDump, ASurfacesPixelsEqualItsReadBack)
{
    const int32_t surface = Surface_Create(8, 4, -1);
    ASSERT_GE(surface, 0);
    CJson answer = Ask(18, HexU32(2) + HexU32(uint32_t(surface)) + HexU32(0) + HexU32(4242) + HexU32(0));
    json_object* r = JsonAt(answer.Root(), "reply");
    EXPECT_EQ(JsonInt(r, "0.surface"), surface);
    EXPECT_EQ(JsonInt(r, "0.width"), 8);
    EXPECT_EQ(JsonInt(r, "0.height"), 4);
    // The reference pixels are read through the graphics layer after the dump, with nothing drawn
    // in between. They are 8 * 4 * 4 = 128 bytes, and the caller has to release them with
    // MemoryManager_Free.
    uint8_t* pixels = Graphics_ReadSurfacePixels(Texture_GetGLTexture(int32_t(Surface_GetTexture(surface))), 0, 0, 8, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(JsonText(r, "0.pixels"), Hex(pixels, 8 * 4 * 4));
    MemoryManager_Free(pixels);
    EXPECT_TRUE(json_object_get_boolean(JsonAt(r, "1.absent")));
}

TEST_F(DebuggerDump, TheDebugFileIsSentAsItWasRead)
{
    CJson none = Ask(21, "");
    // With no debug file loaded the reply is a single zero word, not an empty payload.
    EXPECT_EQ(JsonText(none.Root(), "reply.hex"), "00000000");
    // FORM, then the little-endian length 4 of the payload "zqdb". The payload must not begin with
    // a hex digit, because the escape \x00 would swallow it. The literal holds zero bytes, so its
    // size is taken with sizeof, less the terminator, and never with strlen.
    const char kFile[] = "FORM\x04\x00\x00\x00zqdb";
    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(sizeof kFile - 1, __FILE__, __LINE__, false));
    memcpy(image, kFile, sizeof kFile - 1);
    Runner_UseDebugFile(image, sizeof kFile - 1);
    CJson some = Ask(21, "");
    EXPECT_EQ(JsonText(some.Root(), "reply.hex"), Hex(kFile, sizeof kFile - 1));
}

TEST_F(DebuggerDump, ABreakpointSetOverTheLinkStopsTheFrameAndTheFullStateDescribesIt)
{
    // obj_a's Step: PushI (one word), then the pop of "hp" at byte 4.
    const CCode* step = Object_Get(0)->events[EVENT_STEP].events[0]->code;
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(step->bytecode->words + 1));
    // Command 9 is sent without a reply, so nothing yet says the runner has handled it. The
    // answered command 15 that follows does, since both travel in order on one connection, and
    // only then is the breakpoint count read.
    m_client.Send(9, HexU32(1) + HexU64(address) + HexU32(1) + HexU32(0), false);
    Ask(15, "");
    EXPECT_EQ(Debug_BreakpointCount(), 1);

    // Queued now, served by the stopped frame's wait: the full state, then run.
    ASSERT_TRUE(m_client.Queue(CDebugClient::SendOp(11, HexU32(0x7F), true)));
    ASSERT_TRUE(m_client.Queue(CDebugClient::SendOp(4, "", false)));
    // The Step event hits the breakpoint inside this call, which returns only once the queued
    // command 4 lets the frame go on. Without that command already on its way the test would hang
    // here.
    m_harness.Step(1);
    CJson state = m_client.Next();
    json_object* r = JsonAt(state.Root(), "reply");
    ASSERT_NE(r, nullptr) << JsonText(state.Root(), "error");
    EXPECT_EQ(JsonInt(r, "paused"), 1);
    EXPECT_EQ(uint64_t(JsonInt(r, "frame.code")), CodeIdOf(step));
    // The program counter is a byte offset from the entry's first word, so the breakpoint at words
    // + 1 shows as 4.
    EXPECT_EQ(JsonInt(r, "frame.pc"), 4);
    EXPECT_EQ(JsonInt(r, "frame.self"), kInstanceId);
    EXPECT_EQ(JsonInt(r, "frame.instance.id"), kInstanceId);
    EXPECT_EQ(JsonLength(r, "frame.args"), 0u);
    EXPECT_EQ(JsonLength(r, "frame.stack"), 0u);
    ASSERT_EQ(JsonLength(r, "instances"), 1u);
    EXPECT_EQ(JsonLength(r, "render"), 38u);
    EXPECT_EQ(JsonText(r, "error"), "");
    // Answers are matched to operations by order alone, so the client's line for the run command
    // is read too, though nothing in it is checked.
    m_client.Next();
    EXPECT_FALSE(Run_Paused);
    EXPECT_EQ(Debug_BreakpointCount(), 1);
}

TEST_F(DebuggerDump, ARuntimeErrorWhileConnectedWaitsStoppedAndComesWithTheNextState)
{
    ASSERT_TRUE(m_client.Queue(CDebugClient::SendOp(11, HexU32(0), true)));
    ASSERT_TRUE(m_client.Queue(CDebugClient::SendOp(4, "", false)));
    // With a debugger connected this call stops and serves the link until it is told to run. Both
    // operations are therefore queued beforehand, as in the breakpoint test. The state is asked
    // for with no flags at all, and the error text comes with it all the same.
    Error_ShowRuntime("the sky fell", false);
    CJson state = m_client.Next();
    json_object* r = JsonAt(state.Root(), "reply");
    ASSERT_NE(r, nullptr) << JsonText(state.Root(), "error");
    EXPECT_EQ(JsonInt(r, "paused"), 1);
    EXPECT_NE(JsonText(r, "error").find("the sky fell"), std::string::npos) << JsonText(r, "error");
    EXPECT_EQ(JsonAt(r, "frame"), nullptr);  // no bytecode was running
    m_client.Next();
    EXPECT_FALSE(Run_Paused);
    // The text went with that state only.
    CJson later = Ask(11, HexU32(0));
    EXPECT_EQ(JsonInt(later.Root(), "reply.paused"), 0);
}

// Stands outside the fixture because the wait is chosen by a command-line argument, which must be
// in the boot options before the harness is constructed. The link then comes up during boot,
// without the hand-made set-up.
TEST(DebuggerWait, ARunnerWaitingForADebuggerStartsItsFirstRoomOnceResumed)
{
    SDumpGame game = WriteGame();
    game.file.boot.arguments = {"-debugwait"};
    CEngineHarness harness(game.file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    EXPECT_NE(harness.ErrorOutput().find("...Waiting for debugger to connect...\n"), std::string::npos);
    // Frames can be stepped while the runner waits, but they do not enter the room, so the placed
    // instance does not exist yet.
    harness.Step(2);
    EXPECT_TRUE(Run_Paused);
    EXPECT_EQ(InstanceIdMap.Find(kInstanceId), nullptr);

    CDebugClient client;
    ASSERT_EQ(JsonText(client.Connect(Debug_ServerPort()).Root(), "error"), "");
    client.Send(4, "", false);
    // The run command has no reply of its own, so an answered command follows it to make sure it
    // was handled. No frame is stepped after that: the instance found below was created while the
    // link was being pumped.
    client.Send(15);
    EXPECT_FALSE(Debug_WaitingForDebugger());
    EXPECT_FALSE(Run_Paused);
    EXPECT_NE(InstanceIdMap.Find(kInstanceId), nullptr);
    // The same shutdown as the fixture's TearDown, done by hand and in the same order.
    harness.Stop();
    Code_FreeTable();
}

// The full state's 3D-mode word, the texture-table count, the surface
// counter and the surfaces' ids, each only when its flag bit asks.
TEST_F(DebuggerDump, TheFullStateCarriesTheModeTexturesAndSurfaces)
{
    // Created first and freed before the dump, so the id list has to leave out a surface from its
    // middle or start, not merely stop early.
    const int32_t freed = Surface_Create(4, 4, -1);
    const int32_t kept = Surface_Create(2, 2, -1);
    const int32_t second = Surface_Create(2, 2, -1);
    ASSERT_GE(freed, 0);
    Surface_Free(freed, true);
    const bool mode = Graphics3DModeFlag;
    Graphics3DModeFlag = true;
    // Stands in for a real stop at a breakpoint. This flag and the 3D mode are globals, so both
    // are put back right after the two requests, before an assertion can leave the test early.
    Run_Paused = true;
    CJson all = Ask(11, HexU32(2 | 4));
    CJson none = Ask(11, HexU32(0));
    Run_Paused = false;
    Graphics3DModeFlag = mode;

    json_object* r = JsonAt(all.Root(), "reply");
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(JsonLength(r, "render"), 38u);
    // The 3D-mode word is the last of the 38 render words, index 37.
    EXPECT_EQ(JsonInt(r, "render.37"), 1);
    EXPECT_EQ(JsonInt(r, "textures"), Texture_Table.count);
    ASSERT_GT(Texture_Table.count, 0);
    EXPECT_EQ(JsonInt(r, "surfaceCounter"), Surface_IdCounter());
    EXPECT_GT(Surface_IdCounter(), second);
    // Every live surface (the game's own among them), the freed one not.
    const std::vector<int32_t> ids = Surface_Ids();
    // Lengths and ids are compared with Surface_Ids in its own order. The searches after that tie
    // the list to the three surfaces made here.
    ASSERT_EQ(JsonLength(r, "surfaces"), ids.size());
    std::vector<int32_t> dumped;
    for (size_t i = 0; i < ids.size(); ++i) dumped.push_back(int32_t(JsonInt(r, "surfaces." + std::to_string(i))));
    EXPECT_EQ(dumped, ids);
    EXPECT_NE(std::find(dumped.begin(), dumped.end(), kept), dumped.end());
    EXPECT_NE(std::find(dumped.begin(), dumped.end(), second), dumped.end());
    EXPECT_EQ(std::find(dumped.begin(), dumped.end(), freed), dumped.end());

    json_object* n = JsonAt(none.Root(), "reply");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(JsonLength(n, "render"), 0u);
    EXPECT_EQ(JsonInt(n, "textures"), 0);
    EXPECT_EQ(JsonAt(n, "surfaceCounter"), nullptr);
    Surface_Free(kept, true);
    Surface_Free(second, true);
}

// An older-format game's structure ends its FUNC section with the debug
// file's instance-name table: its address, and each name, -4 as "<null>";
// the placed instance's creation code takes the table's first name.
TEST_F(DebuggerDump, AnOlderGamesStructureSendsTheDebugFilesNameTable)
{
    // FORM, INST {count 3, offsets 32, -4, 39}, "inst_a", "inst_b".
    std::vector<uint8_t> file;
    // Appends a word low byte first, whatever the host's byte order.
    auto word = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    auto text = [&file](const char* t) { file.insert(file.end(), t, t + strlen(t) + 1); };
    file.insert(file.end(), {'F', 'O', 'R', 'M'});
    // Sizes leave out the 8-byte header in front of them: 46 bytes in all give 38 for FORM, and 38
    // - 8 = 30 for INST. The count is at byte 16, the three offsets at 20, 24 and 28, and the
    // texts begin at 32. "inst_a" with its terminator takes 7 bytes, so "inst_b" is at 39.
    word(38);
    file.insert(file.end(), {'I', 'N', 'S', 'T'});
    word(30);
    word(3);
    word(32);
    word(0xFFFFFFFCu);
    word(39);
    text("inst_a");
    text("inst_b");
    ASSERT_EQ(file.size(), 46u);
    auto* image = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
    memcpy(image, file.data(), file.size());
    Runner_UseDebugFile(image, uint32_t(file.size()));
    ASSERT_EQ(Runner_DebugFile.instanceNameCount, 3u);

    const bool format = Run_NewFormat;
    Run_NewFormat = false;
    // The client states the format when it logs in, so the fixture's connection is closed and a
    // new one made with the old format. The frame in between gives the runner a turn before the
    // next login.
    m_client.Run("{\"op\": \"close\"}");
    m_harness.Step(1);
    ASSERT_EQ(JsonText(m_client.Connect(Debug_ServerPort(), false).Root(), "error"), "");
    CJson answer = Ask(2, "");
    Run_NewFormat = format;

    json_object* s = JsonAt(answer.Root(), "reply");
    ASSERT_NE(s, nullptr);
    // The table's address is that of the offsets, after FORM, its size, INST, its size and the
    // count: 5 * 4 = 20 bytes into the image. The runner therefore works on the very block handed
    // to it, not on a copy.
    EXPECT_EQ(uint64_t(JsonInt(s, "functions.nameTable")), uint64_t(reinterpret_cast<uintptr_t>(image + 20)));
    ASSERT_EQ(JsonLength(s, "functions.names"), 3u);
    EXPECT_EQ(JsonText(s, "functions.names.0"), "inst_a");
    EXPECT_EQ(JsonText(s, "functions.names.1"), "<null>");
    EXPECT_EQ(JsonText(s, "functions.names.2"), "inst_b");
    EXPECT_EQ(JsonText(s, "rooms.0.instances.0.name"), "inst_a");
}
