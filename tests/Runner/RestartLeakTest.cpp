// What the runner's shutdown leaves behind when a game stops and starts
// again: a game that adds a font and leaves a finished HTTP request for an
// asynchronous stage that never comes, started and stopped ten times. The
// font table is empty after every stop, and in the sanitizer build a child
// process runs the ten restarts and has the leak checker look at the heap
// right after the last stop, before any test reset tidies up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Font/Font_Main.h"
#include "Platform/MemoryManager.h"
#include "RunnerProgramRun.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"

#if defined(ENGINE_SANITIZE)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr int32_t kRestarts = 10;

void FreeUserData(HTTP_REQ_CONTEXT* request)
{
    MemoryManager_Free(request->userData);
    request->userData = nullptr;
}

// The room's one instance adds a sprite font and starts two transfers at
// its creation, during the boot. With no transfer bridge installed each
// request completes at once, as failed, and waits for the first frame's
// asynchronous stage; one holds user data that only its cleanup frees.
SHarnessGame FontAndRequestGame()
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{}};
    SHarnessObject object;
    object.name = "obj_restart";
    object.events = {SHarnessEvent{EVENT_CREATE, 0, [](CInstance*, CInstance*) {
                                       Font_AddSprite(0, 32, true, 1);
                                       LoadSave_HttpGet("http://127.0.0.1:9/a", nullptr, nullptr, nullptr);
                                       void* data = MemoryManager_Alloc(48, __FILE__, __LINE__, true);
                                       LoadSave_HttpGet("http://127.0.0.1:9/b", nullptr, FreeUserData, data);
                                   }}};
    game.objects = {object};
    game.rooms = {HarnessRoom("room_restart", {HarnessPlaced(0, 100001)})};
    return game;
}

// Boots and stops the game kRestarts times, never stepping a frame.
void RestartTenTimes()
{
    const SHarnessGame game = FontAndRequestGame();
    for (int32_t run = 0; run < kRestarts; ++run) {
        CEngineHarness harness(game);
        ASSERT_TRUE(harness.Booted()) << "run " << run;
        ASSERT_GE(Font_GetCount(), 1) << "run " << run;
        int32_t waiting = 0;
        for (HTTP_REQ_CONTEXT* r = HttpRequestList; r != nullptr; r = r->next)
            waiting += r->status == kHttpStatusComplete ? 1 : 0;
        ASSERT_EQ(waiting, 2) << "run " << run;
        harness.Stop();
        EXPECT_EQ(Font_GetCount(), 0) << "run " << run << ": the shutdown frees the font table";
        EXPECT_EQ(HttpRequestList, nullptr) << "run " << run;
    }
}

}  // namespace

TEST(RunnerRestart, EveryStopEmptiesTheFontTableAndTheRequestList)
{
    RestartTenTimes();
}

#if defined(ENGINE_SANITIZE)

// Started by the test below: the ten restarts, then the leak check.
TEST(RunnerRestart, DISABLED_LeakCheckAfterTenRestarts)
{
    RestartTenTimes();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blocks were lost across the restarts";
}

TEST(RunnerRestart, TenRestartsLoseNoBlock)
{
    CTempDir dir;
    const std::string outputPath = dir.File("child.txt");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (strncmp(*entry, "ASAN_OPTIONS=", 13) != 0) environment.emplace_back(*entry);
    // The check that counts runs inside the child; its exit-time check,
    // after the test's resets, would only repeat it.
    environment.push_back(WithoutExitLeakCheck(getenv("ASAN_OPTIONS")));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=RunnerRestart.DISABLED_LeakCheckAfterTenRestarts";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    // The leak checker now and then crashes in its own thread under GL
    // (see LeakCheckerCrashed): such a run found nothing and is run again.
    SProgramRun run{-1, ""};
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        waitpid(pid, &status, 0);
        run = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(outputPath)};
        if (run.status == 0 || !LeakCheckerCrashed(run.output)) break;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

#endif
