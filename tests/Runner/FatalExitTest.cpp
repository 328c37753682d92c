// A fatal error in a running game ends the runner program with the error's
// report and status only: nothing of the half-ended game (its rooms, its
// instances, the tables that hold them) is torn down on the way out, where
// the sanitizers would find freed instances still listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/Event.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "RunnerProgramRun.h"
#include "game/GameUnits.h"
#include "support/BytecodeGameWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/VMAssembler.h"

namespace {

// The runner program binds the game's compiled units to the first code
// entries by index (and refuses entries named otherwise), so the test's own
// bytecode comes after them. Three instances of one object run `create` in
// their create events.
SBytecodeGame GameCreating(const VMAssembler& create)
{
    SBytecodeGame game;
    for (int32_t i = 0; i < kGameUnitCount; ++i) game.entries.push_back({kGameUnits[i].name, {}, 16, 0});
    game.entries.push_back({"lcl_Fatal_Create_0", create.Words(), 16, 0});
    game.strings = create.Strings();
    game.roomOrder = {0};
    SWrittenObject object;
    object.name = "obj_fatal";
    object.events = {{EVENT_CREATE, 0, kGameUnitCount}};
    SWrittenRoom room;
    room.name = "room_fatal";
    for (int32_t id : {100001, 100002, 100003}) {
        SWrittenRoomInstance instance;
        instance.id = id;
        room.instances.push_back(instance);
    }
    game.chunks = {{"OBJT", ObjectChunk_Write({object}, 15)}, {"ROOM", RoomChunk_Write({room}, 15)}};
    return game;
}

}  // namespace

TEST(FatalExit, AFatalErrorInAGameEndsTheProgramWithOnlyItsReportAndStatus)
{
    // 1 / 0 in the create event of the room's first instance.
    VMAssembler create;
    create.PushI(1).PushI(0).Operator(VM_OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32).PopNull(VM_TYPE_INT32);
    CTempDir dir;
    const std::vector<uint8_t> bytes = BytecodeGame_Build(GameCreating(create));
    ASSERT_TRUE(WriteWholeFile(dir.File("game.ios"), std::string(bytes.begin(), bytes.end())));

    const SProgramRun run = RunRunnerProgram(dir, {"-game", dir.File("game.ios"), "-headless"});
    EXPECT_EQ(run.status, kErrorVMExitStatus & 0xFF) << run.output;
    EXPECT_NE(run.output.find("of Create Event\nfor object obj_fatal:\n\n\nDoDiv :: Divide by zero\n"),
              std::string::npos)
        << run.output;
    for (const char* fault : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "failed its consistency check"})
        EXPECT_EQ(run.output.find(fault), std::string::npos) << fault << "\n" << run.output;
}
