// The builder program run as a child: a failure to write names its cause,
// exits with status 1 and leaves an older data file whole; a success
// leaves no temporary file behind. (That two builds give the same bytes is
// checked with the built file's other tests.)
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Oracle.h"

extern char** environ;

namespace {

struct SRun {
    int status;  // -1 when the program did not exit normally
    std::string output;
};

// Runs the builder with the arguments, its output collected in the folder.
SRun RunBuilder(const CTempDir& dir, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), TEST_GAMEDATA_PROGRAM);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string outputPath = dir.File("builder-output.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "cannot start the builder"};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(outputPath)};
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST(GameDataProgram, AFailedWriteNamesItsCauseAndKeepsTheOlderFile)
{
    CTempDir dir;
    const std::string older = "an older data file";
    const std::string path = dir.File("game.ios");
    std::ofstream(path, std::ios::binary) << older;
    // A folder where the temporary file would go: nothing can create it,
    // whoever runs the test.
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);

    const SRun run = RunBuilder(dir, {path});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output.rfind("gamedata: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(path + ".tmp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Is a directory"), std::string::npos) << run.output;
    EXPECT_EQ(ReadWholeFile(path), older);
}

TEST(GameDataProgram, RefusedRunsExitWithStatusOne)
{
    CTempDir dir;
    struct SCase {
        std::vector<std::string> arguments;
        const char* cause;
    };
    const SCase kCases[] = {
        {{dir.File("missing/game.ios")}, "No such file or directory"},
        {{dir.File("a.ios"), dir.File("b.ios")}, "usage: gamedata [FILE]"},
    };
    for (const SCase& c : kCases) {
        const SRun run = RunBuilder(dir, c.arguments);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output.rfind("gamedata: ", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(c.cause), std::string::npos) << run.output;
    }
    EXPECT_FALSE(Exists(dir.File("a.ios")));
}

TEST(GameDataProgram, ASuccessReplacesTheOlderFileAndLeavesNoTemporary)
{
    CTempDir dir;
    const std::string path = dir.File("game.ios");
    std::ofstream(path, std::ios::binary) << "older";
    const SRun run = RunBuilder(dir, {path});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "gamedata: wrote " + path + "\n");
    EXPECT_EQ(ReadWholeFile(path).substr(0, 4), "FORM");
    EXPECT_FALSE(Exists(path + ".tmp"));
}

}  // namespace
