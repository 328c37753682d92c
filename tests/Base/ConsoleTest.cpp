#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"

namespace {

// What `body` wrote on file descriptor `target` (1 by default), which is
// pointed at a file meanwhile.
std::string Capture(const CTempDir& dir, const std::function<void()>& body, int target = 1)
{
    std::string path = dir.File("captured.txt");
    fflush(stdout);
    fflush(stderr);
    int saved = dup(target);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || fd < 0) return "capture failed";
    dup2(fd, target);
    close(fd);
    body();
    fflush(stdout);
    fflush(stderr);
    dup2(saved, target);
    close(saved);
    return ReadWholeFile(path);
}

bool FileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

std::string LogOptions(const CTempDir& dir, const char* options)
{
    std::string text = options;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        text.replace(at, 1, dir.Path() + "/");
    }
    return text;
}

}  // namespace

// Each case names its log files with "@" for the temporary folder; the
// file names hold a blank, so they are quoted as the runner passes them.
TEST(Console, CommandLineRoutesEachConsole)
{
    struct Case {
        const char* options;
        const char* stdoutText;
        const char* outputLog;  // null: the file is never created
        const char* debugLog;
    };
    const Case cases[] = {
        {"-output \"@out log\"", "debug\nerror\n", nullptr, nullptr},
        {"-output \"@out log\" -debugoutput \"@debug log\"", "debug\nerror\nsilent\n", "silent\n", "debug\nerror\n"},
        {"-headless -output \"@out log\" -debugoutput \"@debug log\"", "", "silent\n", "debug\nerror\n"},
        {"-debugoutput \"@debug log\"", "debug\nerror\nsilent\n", nullptr, "debug\nerror\n"},
        {"", "debug\nerror\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CConsoleStateGuard guard;
        CTempDir dir;
        Runner_ParseCommandLine(LogOptions(dir, c.options).c_str());
        std::string printed = Capture(dir, [] {
            DebugConsole->Output("%s\n", "debug");
            ErrorConsole->Output("error\n");
            SilentConsole->Output("silent%c", '\n');
        });
        EXPECT_EQ(printed, c.stdoutText);
        const std::pair<const char*, std::string> logs[] = {{c.outputLog, dir.File("out log")},
                                                            {c.debugLog, dir.File("debug log")}};
        for (const auto& [expected, path] : logs) {
            if (expected == nullptr) {
                EXPECT_FALSE(FileExists(path)) << path;
            } else {
                EXPECT_EQ(ReadWholeFile(path), expected) << path;
            }
        }
    }
}

// Under -headless standard output stays silent, but the error console
// still reaches standard error: a run without a screen says why it stopped.
TEST(Console, HeadlessErrorsGoToStandardError)
{
    struct Case {
        const char* options;
        const char* stderrText;
    };
    const Case cases[] = {
        {"-headless", "error\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CConsoleStateGuard guard;
        CTempDir dir;
        Runner_ParseCommandLine(c.options);
        const auto write = [] {
            DebugConsole->Output("debug\n");
            ErrorConsole->Output("error\n");
        };
        EXPECT_EQ(Capture(dir, write, 2), c.stderrText);
    }
}

// A quiet terminal (the program's default) prints the error console on
// standard error and notices on standard output, nothing else; the text of
// every console goes to the run's log, waiting in memory until the log is
// named. A routine error text stays off the terminal, -verbose prints the
// debug text as before, and -debugoutput takes the debug and error text
// in the run log's place.
TEST(Console, AQuietTerminalKeepsTheLogInTheRunLog)
{
    struct Printed {
        std::string out, err;
    };
    const auto capture = [](const std::function<void()>& body) {
        CTempDir outDir, errDir;
        Printed printed;
        printed.out = Capture(outDir, [&] { printed.err = Capture(errDir, body, 2); });
        return printed;
    };
    const auto write = [] {
        DebugConsole->Output("debug\n");
        ErrorConsole->Output("error\n");
        Console_Notice("notice %d\n", 1);
        CConsoleRoutineScope routine;
        ErrorConsole->Output("routine\n");
    };
    {
        CConsoleStateGuard guard;
        CTempDir dir;
        Console_Quiet = true;
        Runner_ParseCommandLine("");
        EXPECT_TRUE(Console_Quiet);
        const Printed printed = capture(write);
        EXPECT_EQ(printed.out, "notice 1\n");
        EXPECT_EQ(printed.err, "error\n");
        EXPECT_EQ(Console_RunLogFile(), nullptr);
        const std::string log = dir.File("runner.log");
        std::FILE* old = std::fopen(log.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("the last run\n", old);
        std::fclose(old);
        Console_SetRunLogFile(log.c_str());
        EXPECT_EQ(ReadWholeFile(log), "debug\nerror\nnotice 1\nroutine\n");
        capture([] { DebugConsole->Output("later\n"); });
        EXPECT_EQ(ReadWholeFile(log), "debug\nerror\nnotice 1\nroutine\nlater\n");
    }
    {
        CConsoleStateGuard guard;
        CTempDir dir;
        Console_Quiet = true;
        Runner_ParseCommandLine("-verbose");
        EXPECT_FALSE(Console_Quiet);
        const Printed printed = capture(write);
        EXPECT_EQ(printed.out, "debug\nerror\nnotice 1\nroutine\n");
        EXPECT_EQ(printed.err, "");
    }
    {
        CConsoleStateGuard guard;
        CTempDir dir;
        Console_Quiet = true;
        Runner_ParseCommandLine(LogOptions(dir, "-debugoutput \"@debug log\"").c_str());
        Console_SetRunLogFile(dir.File("runner.log").c_str());
        const Printed printed = capture(write);
        EXPECT_EQ(printed.out, "notice 1\n");
        EXPECT_EQ(printed.err, "error\n");
        EXPECT_EQ(ReadWholeFile(dir.File("debug log")), "debug\nerror\nnotice 1\nroutine\n");
        EXPECT_EQ(ReadWholeFile(dir.File("runner.log")), "");
    }
}

// The run's log lies in the save area, where a game writes files: a link
// planted at its name leads nowhere, and the text keeps waiting.
TEST(Console, TheRunLogFollowsNoLinkAtItsName)
{
    CConsoleStateGuard guard;
    CTempDir dir;
    CTempDir outside;
    const std::string target = outside.File("kept.txt");
    std::FILE* kept = std::fopen(target.c_str(), "w");
    ASSERT_NE(kept, nullptr);
    std::fputs("kept\n", kept);
    std::fclose(kept);
    const std::string log = dir.File("runner.log");
    ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
    Console_Quiet = true;
    DebugConsole->Output("waiting\n");
    Console_SetRunLogFile(log.c_str());
    EXPECT_EQ(Console_RunLogFile(), nullptr);
    EXPECT_EQ(ReadWholeFile(target), "kept\n");
    std::remove(log.c_str());
    Console_SetRunLogFile(log.c_str());
    ASSERT_NE(Console_RunLogFile(), nullptr);
    EXPECT_EQ(ReadWholeFile(log), "waiting\n");
}

TEST(Console, LongMessagePrintedWholeButLoggedCut)
{
    CConsoleStateGuard guard;
    CTempDir dir;
    Runner_ParseCommandLine(LogOptions(dir, "-output @out -debugoutput @debug").c_str());
    std::string message;
    for (int i = 0; i < 5000; ++i) message += char('a' + i % 26);
    message += '\n';

    std::string printed = Capture(dir, [&] {
        DebugConsole->Output("%s", message.c_str());
        SilentConsole->Output("%s", message.c_str());
    });
    EXPECT_EQ(printed, message + message);
    EXPECT_EQ(ReadWholeFile(dir.File("debug")), message.substr(0, kConsoleLineSize - 1));
    EXPECT_EQ(ReadWholeFile(dir.File("out")), message.substr(0, kConsoleLineSize - 1));
}

TEST(Console, LogFileAppendsAndSurvivesBadInput)
{
    CConsoleStateGuard guard;
    CTempDir dir;
    FILE* earlier = fopen(dir.File("debug").c_str(), "w");
    ASSERT_NE(earlier, nullptr);
    fputs("earlier\n", earlier);
    fclose(earlier);
    Runner_ParseCommandLine(LogOptions(dir, "-headless -debugoutput @debug").c_str());

    const char* noFormat = nullptr;
    DebugConsole->Output(noFormat);
    DebugConsole->Output("%d%%\n", 50);
    Skeleton_ReportError("bone \"torso\" missing");
    Skeleton_ReportError(nullptr);
    EXPECT_EQ(ReadWholeFile(dir.File("debug")),
              "earlier\n50%\nSkeleton Error:bone \"torso\" missing\nSkeleton Error:\n");

    // A log file that cannot be opened costs the line, nothing else.
    Runner_ParseCommandLine(LogOptions(dir, "-debugoutput @").c_str());
    ErrorConsole->Output("lost\n");
    EXPECT_EQ(ReadWholeFile(dir.File("debug")),
              "earlier\n50%\nSkeleton Error:bone \"torso\" missing\nSkeleton Error:\n");
}

TEST(Console, DummyConsoleDiscards)
{
    CTempDir dir;
    DummyConsole dummy;
    EXPECT_TRUE(dummy.IsAvailable());
    EXPECT_EQ(Capture(dir, [&] { dummy.Output("nothing %d\n", 1); }), "");
}

TEST(ErrStreamConsole, KeepsEveryCharacterWhileGrowing)
{
    TErrStreamConsole collector;
    EXPECT_TRUE(collector.IsAvailable());
    EXPECT_STREQ(collector.Text(), "");
    EXPECT_EQ(collector.Capacity(), kErrStreamInitialCapacity);

    // 200 lines of 1000 characters, each starting with its number so a lost
    // or repeated line shows.
    std::string expected;
    for (int line = 0; line < 200; ++line) {
        char head[16];
        snprintf(head, sizeof head, "%05d:", line);
        std::string text = head + std::string(993, char('A' + line % 26)) + "\n";
        collector.Output("%s", text.c_str());
        expected += text;
    }
    ASSERT_EQ(expected.size(), 200000u);
    EXPECT_EQ(collector.Length(), 200000);
    EXPECT_EQ(std::string(collector.Text()), expected);
    EXPECT_GT(collector.Capacity(), collector.Length() + 1);

    const char* noFormat = nullptr;
    collector.Output(noFormat);
    EXPECT_EQ(collector.Length(), 200000);
}

TEST(ErrStreamConsole, OneCallIsCutToTheScratchBuffer)
{
    TErrStreamConsole collector;
    std::string big(20000, 'q');
    collector.Output("<%s>", big.c_str());
    collector.Output("|end\n");
    std::string expected = "<" + big.substr(0, kErrStreamScratchSize - 2) + "|end\n";
    EXPECT_EQ(std::string(collector.Text()), expected);
    EXPECT_EQ(collector.Length(), int32_t(expected.size()));
}
