#include "support/Oracle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

// The name is lower-case (the process number and a count): the runtime
// reads a game's files under lower-cased names, so a folder that tests hand
// to it must not hold capitals. mkdir refuses a name that exists, so two
// processes never share a folder.
CTempDir::CTempDir()
{
    static std::atomic<int> made{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string name = "zqtest-" + std::to_string(getpid()) + "-" + std::to_string(made++);
        const std::string path = (base / name).string();
        if (mkdir(path.c_str(), 0700) == 0) {
            m_path = path;
            return;
        }
        if (errno != EEXIST) return;
    }
}

CTempDir::~CTempDir()
{
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream outFile(path, std::ios::binary);
    outFile.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(outFile);
}

// Runs `program` over the script written to a file of the given name,
// with the input's file name as its one argument; standard output is kept.
static bool RunScript(const char* program, const char* scriptName, const std::string& script,
                      const std::string& input, std::string* out)
{
    CTempDir dir;
    std::string scriptPath = dir.File(scriptName);
    std::string inputPath = dir.File("input.bin");
    std::string outputPath = dir.File("output.txt");
    if (dir.Path().empty() || !WriteWholeFile(scriptPath, script) || !WriteWholeFile(inputPath, input)) {
        *out = "cannot write the oracle's files";
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {program, scriptPath.c_str(), inputPath.c_str(), nullptr};
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        *out = std::string("cannot start ") + program;
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    *out = ReadWholeFile(outputPath);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Oracle_RunPython(const std::string& script, const std::string& input, std::string* out)
{
    return RunScript(TEST_PYTHON, "oracle.py", script, input, out);
}

bool Oracle_RunNode(const std::string& script, const std::string& input, std::string* out)
{
    return RunScript(kOracleNode, "oracle.js", script, input, out);
}
