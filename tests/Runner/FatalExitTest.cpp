// A fatal error in a running game ends the runner program with the error's
// report and status only: nothing of the half-ended game (its rooms, its
// instances, the tables that hold them) is torn down on the way out, where
// the sanitizers would find freed instances still listed, and no exit
// handler or static destructor, the engine's or the game's own native
// library's, runs over that state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/Event.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "RunnerProgramRun.h"
#include "game/GameUnits.h"
#include "support/BytecodeGameWriter.h"
#include "support/ExtensionChunkWriter.h"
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
    // The game's native library does its own tidying at a normal exit
    // (arm_exit_report, run as the file's initialisation function).
    SWrittenExtensionFunction arm;
    arm.name = "arm_exit_report";
    arm.id = 0;
    arm.externalName = "arm_exit_report";
    SWrittenExtensionFile library;
    library.fileName = "ext.so";
    library.initFunction = "arm_exit_report";
    library.functions = {arm};
    SWrittenExtensionPackage package;
    package.text1 = "FatalExitPackage";
    package.files = {library};
    game.chunks = {{"EXTN", ExtensionChunk_Write({package})},
                   {"OBJT", ObjectChunk_Write({object}, 15)},
                   {"ROOM", RoomChunk_Write({room}, 15)}};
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
    std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, dir.File("ext.so"));

    const SProgramRun run = RunRunnerProgram(dir, {"-game", dir.File("game.ios"), "-headless"});
    EXPECT_EQ(run.status, kErrorVMExitStatus & 0xFF) << run.output;
    EXPECT_NE(run.output.find("of Create Event\nfor object obj_fatal:\n\n\nDoDiv :: Divide by zero\n"),
              std::string::npos)
        << run.output;
    for (const char* fault : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "failed its consistency check"})
        EXPECT_EQ(run.output.find(fault), std::string::npos) << fault << "\n" << run.output;
    // The library was loaded and armed, and none of the game's exit-time
    // code ran over the half-ended game.
    EXPECT_NE(run.output.find("test extension: the exit report is armed\n"), std::string::npos) << run.output;
    for (const char* tidying : {"test extension: an exit handler ran", "test extension: a static destructor ran"})
        EXPECT_EQ(run.output.find(tidying), std::string::npos) << tidying << "\n" << run.output;
}
