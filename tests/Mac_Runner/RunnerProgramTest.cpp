// The program as a whole: the runner started on a written game with
// -headless ends after the first room starts; without -headless, under
// the offscreen driver, a quit request after a few frames ends it
// normally; without a data file it names the file and ends with status 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "Mac_Runner/Mac_Application.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "support/CodeChunkWriter.h"
#include "support/ConsoleGuard.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "Runner/RunnerProgramRun.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/Scopes.h"

extern char** environ;

namespace {

// Two objects and two rooms, the first holding an instance of each and a
// creation code entry without bytecode (a headless run ends after it).
std::vector<uint8_t> SmallGame()
{
    const int32_t version = 15;
    SWrittenCode code;
    code.entries = {{"lcl_RoomCC_room_first_Create", {}}};
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = version;
    general.windowWidth = 320;
    general.windowHeight = 240;
    general.roomOrder = {0, 1};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields{}));
    SWrittenObject player;
    player.name = "obj_player";
    SWrittenObject wall;
    wall.name = "obj_wall";
    writer.AddChunk("OBJT", ObjectChunk_Write({player, wall}, version));
    CodeChunks_Add(&writer, code);
    SWrittenRoom first;
    first.name = "room_first";
    first.creationCode = 0;
    first.speed = 60;
    first.instances = {{16, 16, 0, 100001}, {32, 32, 1, 100002}};
    SWrittenRoom second;
    second.name = "room_second";
    writer.AddChunk("ROOM", RoomChunk_Write({first, second}, version));
    return CodeChunks_Build(writer, code);
}

std::string WriteGame(const CTempDir& dir)
{
    const std::string path = dir.File("game.ios");
    const std::vector<uint8_t> bytes = SmallGame();
    FILE* file = fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return path;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(RunnerProgram, HeadlessRunsTheFirstRoomAndEndsWithStatusZero)
{
    CTempDir dir;
    const std::string game = WriteGame(dir);
    const std::string debugOutput = dir.File("debug.txt");
    const SProgramRun run = RunRunnerProgram(dir, {"-game", game, "-headless", "-debugoutput", debugOutput});
    const std::string debug = ReadWholeFile(debugOutput);
    EXPECT_EQ(run.status, 0) << run.output << debug;
    EXPECT_TRUE(Contains(debug, "HighScore..Game..Math..")) << debug;
}

TEST(RunnerProgram, WithoutADataFileItNamesThePathAndEndsWithStatusOne)
{
    CTempDir dir;
    const std::string missing = dir.File("nothing-here.ios");
    const SProgramRun run = RunRunnerProgram(dir, {"-game", missing});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "no game data file at " + missing)) << run.output;
}

namespace {

int32_t g_ticks = 0;

// One real main-loop iteration; after the third the window system is
// asked to quit, as a user's quit would.
int32_t TickThenQuit()
{
    const int32_t rate = Runner_Tick();
    if (++g_ticks == 3) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return rate;
}

// The splash passes in a few ticks: every reading is half a second on.
double FastClock()
{
    static double now = 0.0;
    return now += 0.5;
}

} // namespace

// In-process, with a window under the offscreen driver: the real runner
// starts, runs frames, and the quit stops it and ends the application.
TEST(RunnerProgram, AQuitAfterAFewFramesEndsNormally)
{
    CConsoleStateGuard consoles;
    CTempDir dir;
    CEnvironmentScope dataHome("XDG_DATA_HOME", dir.File("data-home").c_str());
    std::string game = WriteGame(dir);
    std::string program = "runner";
    std::string option = "-game";
    char* argv[] = {program.data(), option.data(), game.data(), nullptr};
    Runner_ArgumentCount = 3;
    Runner_Arguments = argv;
    g_ticks = 0;
    {
        Mac_RunnerAppDelegate delegate(true);
        delegate.setRunnerCalls({Runner_Start, Runner_StartupStage, TickThenQuit, Runner_Stop});
        delegate.setClock(FastClock);
        delegate.applicationDidFinishLaunching();
        Mac_RunTimerLoop(&delegate);
        EXPECT_TRUE(delegate.terminated());
        EXPECT_EQ(delegate.exitStatus(), 0);
        EXPECT_FALSE(delegate.runnerActive());
        EXPECT_EQ(g_ticks, 3);
        ASSERT_NE(delegate.glView(), nullptr);
        EXPECT_TRUE(delegate.glView()->HasContext());
    }
    // The next start in this process builds its text anew.
    MemoryManager_Free(Runner_CommandLine);
    Runner_CommandLine = nullptr;
    Runner_ArgumentCount = 0;
    Runner_Arguments = nullptr;
}
