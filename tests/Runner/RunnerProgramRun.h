// Runs the built runner program as a child process, the way a player
// starts it, for tests of the whole program.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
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

// Whether a sanitizer build's run ended because the exit-time leak check
// crashed in its own thread ("Tracer caught signal"), with nothing found
// before it. Such a run's own exit status is lost, but nothing in it was
// wrong: in programs that draw through GL the check now and then reads the
// bounds of a library's thread-local block as a range that starts near
// address zero, and crashes scanning it.
inline bool LeakCheckerCrashed(const std::string& output)
{
    auto has = [&output](const char* text) { return output.find(text) != std::string::npos; };
    return has("Tracer caught signal") && has("LeakSanitizer has encountered a fatal error") &&
           !has("ERROR: AddressSanitizer") && !has("detected memory leaks") && !has("runtime error:");
}

// The sanitizer options of the test's environment with the exit-time leak
// check off, as "ASAN_OPTIONS=...".
inline std::string WithoutExitLeakCheck(const char* options)
{
    std::string entry = "ASAN_OPTIONS=";
    if (options != nullptr && options[0] != '\0') entry += std::string(options) + ":";
    return entry + "leak_check_at_exit=0";
}

// Starts the runner program with the arguments and a save area inside the
// folder, and waits for it. The environment is the test's, less the
// variables named in `unset`. A run whose exit-time leak check crashed (see
// above) runs once more without that check, which could not run for it
// anyway, so that its status and output still count.
inline SProgramRun RunRunnerProgram(const CTempDir& dir, std::vector<std::string> arguments,
                                    const std::vector<std::string>& unset = {}, bool exitLeakCheck = true)
{
    const std::vector<std::string> given = arguments;
    const std::string program = "/usr/bin/timeout";
    arguments.insert(arguments.begin(), {program, kRunnerRunLimitSeconds, TEST_RUNNER_PROGRAM});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    auto kept = [&unset, exitLeakCheck](const char* entry) {
        if (strncmp(entry, "XDG_DATA_HOME=", 14) == 0) return false;
        if (!exitLeakCheck && strncmp(entry, "ASAN_OPTIONS=", 13) == 0) return false;
        for (const std::string& name : unset)
            if (strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=') return false;
        return true;
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (kept(*entry)) environment.emplace_back(*entry);
    environment.push_back("XDG_DATA_HOME=" + dir.File("data-home"));
    if (!exitLeakCheck) environment.push_back(WithoutExitLeakCheck(getenv("ASAN_OPTIONS")));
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
    SProgramRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(outputPath)};
    if (exitLeakCheck && run.status != 0 && LeakCheckerCrashed(run.output)) {
        SProgramRun again = RunRunnerProgram(dir, given, unset, false);
        again.output = "(the first run's exit-time leak check crashed; run once more without it)\n" + again.output;
        return again;
    }
    return run;
}
