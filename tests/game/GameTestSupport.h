// What the game's tests share: the builder's game.ios booted with the
// game's own link record, and the save file made and read by Python
// (base64 and configparser) as the outside view of its format.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/GameLink.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"

namespace game_test {

constexpr const char* kSaveName = "Fennigrow_Save";

// Object indices and rooms the tests name.
constexpr int32_t kGlobeObject = 27;
constexpr int32_t kGlobeId = 100001;
constexpr int32_t kHudObject = 29;
constexpr int32_t kRageBombObject = 5;
constexpr int32_t kGamepadObject = 32;
constexpr int32_t kKeyObject = 35;

inline SHarnessDataFile GameFile(int32_t width = 640, int32_t height = 480)
{
    const std::string bytes = ReadWholeFile(TEST_GAME_DATA_FILE);
    EXPECT_FALSE(bytes.empty()) << TEST_GAME_DATA_FILE " was not built";
    SHarnessDataFile file;
    file.bytes.assign(bytes.begin(), bytes.end());
    file.linkFiller = CompiledCode_FillLink;
    file.windowWidth = width;
    file.windowHeight = height;
    return file;
}

// The save file's line for an INI text given with "\n" line ends: each
// line ended by CR LF, base64-encoded, no line end of its own.
inline std::string SaveLine(const std::string& ini)
{
    const char* const script = R"(
import base64, sys
text = open(sys.argv[1], encoding='utf-8').read()
crlf = ''.join(line + '\r\n' for line in text.splitlines())
sys.stdout.write(base64.b64encode(crlf.encode('utf-8')).decode('ascii'))
)";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, ini, &out)) << out;
    return out;
}

// A save file as Python reads it: "lines <n> crlf <0|1>" (the file's line
// count and whether the decoded text ends every line in CR LF), then one
// "<section>/<key>=<raw value>" line per key in the file's order; "bad"
// when it is not base64 of an INI text.
inline std::string ReadSave(const std::string& bytes)
{
    const char* const script = R"(
import base64, binascii, configparser, sys
data = open(sys.argv[1], 'rb').read()
try:
    text = base64.b64decode(data, validate=True).decode('utf-8')
    ini = configparser.ConfigParser(interpolation=None)
    ini.optionxform = str
    ini.read_string(text)
except (binascii.Error, ValueError, configparser.Error):
    print('bad')
    sys.exit(0)
lines = [l for l in text.split('\n') if l]
crlf = all(l.endswith('\r') for l in lines)
print('lines %d crlf %d' % (data.count(b'\n') + 1, 1 if crlf else 0))
for section in ini.sections():
    for key, value in ini.items(section):
        print('%s/%s=%s' % (section, key, value))
)";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, bytes, &out)) << out;
    return out;
}

// Boot settings with the save file given.
inline SHarnessBoot WithSave(const std::string& saveBytes)
{
    SHarnessBoot boot;
    boot.saveFiles = {{kSaveName, saveBytes}};
    return boot;
}

struct SChildRun {
    int status = -1;
    std::string errors;
};

// Runs one DISABLED_ test of this program in a child process, with
// `variable` set to 1 (the child test refuses to run without it), leak
// checks off (a fatal error ends the child mid-test) and its output kept
// in a file: the child's exit status and what it wrote. `extra` adds
// "NAME=value" entries to the child's environment.
inline SChildRun RunChild(const std::string& test, const char* variable, const std::vector<std::string>& extra = {})
{
    CTempDir dir;
    const std::string errorsPath = dir.File("errors.txt");
    std::vector<std::string> environment = {std::string(variable) + "=1", "ASAN_OPTIONS=detect_leaks=0"};
    environment.insert(environment.end(), extra.begin(), extra.end());
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind("ASAN_OPTIONS=", 0) != 0) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe", filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    SChildRun run;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0);
    if (spawned != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.errors = ReadWholeFile(errorsPath);
    return run;
}

// A click of the whole-game runs, driven from the harness's frame
// callback: the pointer moves there and the left button goes down, and it
// comes up in the next frame.
class CHarnessClicker {
public:
    explicit CHarnessClicker(CEngineHarness& harness) : m_harness(harness) {}

    void Click(int32_t frame, int32_t x, int32_t y)
    {
        m_harness.MouseMove(x, y);
        m_harness.MouseDown(EHarnessButton::kLeft);
        m_upAt = frame + 1;
    }

    // True while a click is under way; the button comes up in the frame
    // after the click's.
    bool Clicking(int32_t frame)
    {
        if (m_upAt != frame) return m_upAt > frame;
        m_harness.MouseUp(EHarnessButton::kLeft);
        m_upAt = -1;
        return true;
    }

private:
    CEngineHarness& m_harness;
    int32_t m_upAt = -1;
};

} // namespace game_test
