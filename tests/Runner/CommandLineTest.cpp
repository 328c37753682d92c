#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"

namespace {

std::vector<std::string> Tokens()
{
    std::vector<std::string> tokens;
    for (int32_t i = 0; i < Runner_ParameterCount(); ++i) tokens.push_back(Runner_ParameterString(i));
    return tokens;
}

}  // namespace

TEST(CommandLine, SplitsIntoTokens)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"x\"y z\"", {"xy z"}},
        {"one two   ", {"one", "two"}},
        {"\t\r\n one\ttwo\nthree", {"one", "two", "three"}},
        {"caf\xC3\xA9 ok", {"caf", "ok"}},
        {"a\xC3\xA9z", {"a", "z"}},
        {"\"caf\xC3\xA9 ok\"", {"caf\xC3\xA9 ok"}},
        {"\"\" x", {"", "x"}},
        {"open \"quote runs to the end", {"open", "quote runs to the end"}},
        {"   ", {}},
        {"", {}},
        {"-Output file -headlessly", {"-Output", "file", "-headlessly"}},
    };
    for (const Case& c : cases) {
        Runner_ParseCommandLine(c.text);
        EXPECT_EQ(Tokens(), c.tokens) << c.text;
    }
    EXPECT_EQ(Runner_ParameterString(-1), nullptr);
    EXPECT_EQ(Runner_ParameterString(Runner_ParameterCount()), nullptr);
}

TEST(CommandLine, NextTokenAnswersThePositionAfterTheToken)
{
    Runner_ParseCommandLine("");
    const char* text = "  ab \"c d\"e  ";
    struct Step {
        int32_t from;
        int32_t to;
        const char* token;
        int32_t count;
    };
    const Step steps[] = {
        {0, 4, "ab", 1},
        {4, 11, "c de", 2},
        {11, 13, "", 2},  // only blanks left: no token
        {13, 13, "", 2},  // at the end
        {40, 40, "", 2},  // past the end
        {-3, -3, "", 2},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Runner_NextToken(s.from, text), s.to) << s.from;
        EXPECT_STREQ(Runner_Token(), s.token) << s.from;
        EXPECT_EQ(Runner_ParameterCount(), s.count) << s.from;
    }
    EXPECT_EQ(Runner_NextToken(5, nullptr), 5);
    EXPECT_STREQ(Runner_Token(), "");
}

TEST(CommandLine, LogOptionsSetTheConsoleSettings)
{
    CConsoleStateGuard guard;
    tagIConsole* silent = SilentConsole;
    Runner_ParseCommandLine("runner -output \"/tmp/a b.log\" -junk -headless");
    EXPECT_TRUE(Console_OutputLog);
    EXPECT_STREQ(Console_OutputLogFile, "/tmp/a b.log");
    EXPECT_TRUE(Console_Headless);
    EXPECT_FALSE(Console_DebugOutputLog);
    EXPECT_EQ(SilentConsole, silent);
    // Options and their values stay in the token list.
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"runner", "-output", "/tmp/a b.log", "-junk", "-headless"}));

    // A later parse replaces a name it gives and keeps one it does not give;
    // "-debugoutput" takes the silent console off the discarding object.
    Runner_ParseCommandLine("-debugoutput d.log -output o.log");
    EXPECT_STREQ(Console_OutputLogFile, "o.log");
    EXPECT_TRUE(Console_DebugOutputLog);
    EXPECT_STREQ(Console_DebugOutputLogFile, "d.log");
    EXPECT_NE(SilentConsole, silent);
    Runner_ParseCommandLine("-headless");
    EXPECT_STREQ(Console_OutputLogFile, "o.log");
    EXPECT_STREQ(Console_DebugOutputLogFile, "d.log");

    // A missing value reads as the empty name.
    Runner_ParseCommandLine("-output");
    EXPECT_TRUE(Console_OutputLog);
    EXPECT_STREQ(Console_OutputLogFile, "");

    // No text changes nothing, not even the token list.
    Runner_ParseCommandLine(nullptr);
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"-output"}));
}

TEST(CommandLine, OversizedInputIsCutNeverOverflowed)
{
    CConsoleStateGuard guard;
    std::string longToken(kRunnerTokenBufferSize + 900, 'p');
    Runner_ParseCommandLine(("a " + longToken + " b").c_str());
    ASSERT_EQ(Runner_ParameterCount(), 3);
    EXPECT_EQ(std::string(Runner_ParameterString(1)), longToken.substr(0, kRunnerTokenBufferSize - 1));
    EXPECT_STREQ(Runner_ParameterString(2), "b");

    // Tokens past the list's end are not kept but still act as options.
    std::string many;
    for (int i = 0; i < kRunnerMaxTokens + 20; ++i) many += "t" + std::to_string(i) + " ";
    Runner_ParseCommandLine((many + "-output late.log").c_str());
    ASSERT_EQ(Runner_ParameterCount(), kRunnerMaxTokens);
    EXPECT_STREQ(Runner_ParameterString(kRunnerMaxTokens - 1), "t99");
    EXPECT_STREQ(Console_OutputLogFile, "late.log");
}
