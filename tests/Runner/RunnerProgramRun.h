// Runs the built runner program as a child process, the way a player
// starts it, for tests of the whole program.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/Oracle.h"

extern char** environ;

struct SProgramRun {
    int status;          // the exit status; -1 when it did not exit normally
    std::string output;  // standard output and error together
};

// A run that has not ended by then is ended (status 124), so that a
// program that never quits fails the test instead of hanging it.
constexpr const char* kRunnerRunLimitSeconds = "120";

// Starts the runner program with the arguments and a save area inside the
// folder, and waits for it. The environment is the test's, less the
// variables named in `unset`.
inline SProgramRun RunRunnerProgram(const CTempDir& dir, std::vector<std::string> arguments,
                                    const std::vector<std::string>& unset = {})
{
    const std::string program = "/usr/bin/timeout";
    arguments.insert(arguments.begin(), {program, kRunnerRunLimitSeconds, TEST_RUNNER_PROGRAM});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    auto kept = [&unset](const char* entry) {
        if (strncmp(entry, "XDG_DATA_HOME=", 14) == 0) return false;
        for (const std::string& name : unset)
            if (strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return false;
        return true;
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (kept(*entry)) environment.emplace_back(*entry);
    environment.push_back("XDG_DATA_HOME=" + dir.File("data-home"));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string outputPath = dir.File("output.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-1, "cannot start " + program};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(outputPath)};
}
