/*
 * Checks how the runner turns one command line text into a token list and into settings. Most
 * tests feed tables of texts to Runner_ParseCommandLine and compare the globals it leaves, with
 * Tokens and Switches folding that state into values that can be compared and printed. The state
 * belongs to the process and partly survives from one parse to the next, so tests that depend on a
 * clean start hold a guard that resets it before and after. The cases go from plain splitting,
 * over single options and their values, to what a later parse or a reset puts back and how "-game"
 * affects "-debug" and the game folder.
 */
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Physics/PhysicsAssert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// Copies every token into a string of its own, so the result does not depend on the parser's
// storage when the next parse replaces the list.
std::vector<std::string> Tokens()
{
    std::vector<std::string> tokens;
    for (int32_t i = 0; i < Runner_ParameterCount(); ++i) tokens.push_back(Runner_ParameterString(i));
    return tokens;
}

// Keeps "no name" apart from "empty name" in comparisons, and avoids building a std::string from a
// null pointer, which is not allowed.
std::string TextOf(const char* text)
{
    return text != nullptr ? text : "(null)";
}

// The switches that differ from their state after a parse of the empty
// text in a fresh process, named in one line so a table can state them.
std::string Switches()
{
    struct SFlag {
        const char* name;
        bool set;
    };
    // The order of this table, not of the command line, sets the order in the result. "noerrors"
    // and "oldexec" are negated because their options clear a flag that is normally set, and
    // "headless" needs both the runner's and the console's flag.
    const SFlag flags[] = {
        {"debug", Runner_DebugMode},
        {"trace", Runner_ScriptTrace},
        {"vmtrace", VMTraceEnabled},
        {"ext", Runner_NativeCallsSkipped},
        {"noerrors", !Runner_ShowErrors},
        {"oldexec", !Runner_VMEnabled},
        {"noaudio", AudioDisabled},
        {"inawindow", Runner_InAWindow},
        {"record", Runner_RecordInput},
        {"playback", Runner_PlaybackInput},
        {"steam", SteamMode},
        {"intel", Runner_ClearByQuad},
        {"networkdebug", Runner_NetworkDebug},
        {"headless", Runner_Headless && Console_Headless},
    };
    std::string text;
    for (const SFlag& flag : flags) {
        if (flag.set) text += std::string(text.empty() ? "" : " ") + flag.name;
    }
    // The overlay word is printed as a number, so its single bits can be told apart: "-debug"
    // alone gives "debug overlay=2".
    if (DebugOverlayFlags != 0) text += (text.empty() ? "overlay=" : " overlay=") + std::to_string(DebugOverlayFlags);
    return text;
}

// Clearing the slot matters as much as freeing it: a parse takes a name that is not null as a data
// file already chosen.
void FreeName(char** slot)
{
    MemoryManager_Free(*slot);
    *slot = nullptr;
}

// Starts a test from the runner's first state (no file names, every switch
// as at program start, the default sleep margin, console settings clean)
// and leaves that state behind it.
class CRunnerStateGuard {
public:
    CRunnerStateGuard() { Reset(); }
    ~CRunnerStateGuard() { Reset(); }

private:
    static void Reset()
    {
        Runner_ResetCommandLine();
        // The margin is kept by the timing code and is put back by hand; 10 is the value the
        // tables expect when no "-sleepmargin" is given.
        Timing_SetSleepMargin(10);
    }

    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so both resets run while the console state is under its guard.
    CConsoleStateGuard m_console;
};

}  // namespace

TEST(CommandLine, SplitsIntoTokens)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Quotation marks group characters and vanish, even in the middle of a token: x"y z" gives "xy
    // z". Outside them blanks and bytes beyond ASCII both end a token, so the two bytes of an
    // accented letter split a word; inside them such bytes are kept. An empty pair still makes a
    // token.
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
    // One step outside the list on either side answers null rather than an empty token.
    EXPECT_EQ(Runner_ParameterString(-1), nullptr);
    EXPECT_EQ(Runner_ParameterString(Runner_ParameterCount()), nullptr);
}

TEST(CommandLine, NextTokenAnswersThePositionAfterTheToken)
{
    // Empties the token list, so that the counts in the table start from zero.
    Runner_ParseCommandLine("");
    // Thirteen characters: "ab" fills 2 and 3, the quoted part starts at 5, and the "e" glued to
    // it stands at 10.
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
    // Each call that finds a token also appends it to the list. From 4 the scan skips the blank,
    // joins "c d" and "e", and stops at 11 with a count of 2; calls that find nothing empty the
    // current token and leave the count alone.
    for (const Step& s : steps) {
        EXPECT_EQ(Runner_NextToken(s.from, text), s.to) << s.from;
        EXPECT_STREQ(Runner_Token(), s.token) << s.from;
        EXPECT_EQ(Runner_ParameterCount(), s.count) << s.from;
    }
    // A null text hands the position back unchanged.
    EXPECT_EQ(Runner_NextToken(5, nullptr), 5);
    EXPECT_STREQ(Runner_Token(), "");
}

TEST(CommandLine, LogOptionsSetTheConsoleSettings)
{
    CConsoleStateGuard guard;
    // Kept to tell whether the silent console is exchanged: "-headless" and "-output" must leave
    // it alone, "-debugoutput" must replace it.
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
    // The option counts as given even though its value is missing, so logging stays on while the
    // old name is replaced by an empty one.
    EXPECT_TRUE(Console_OutputLog);
    EXPECT_STREQ(Console_OutputLogFile, "");

    // No text changes nothing, not even the token list.
    Runner_ParseCommandLine(nullptr);
    EXPECT_EQ(Tokens(), (std::vector<std::string>{"-output"}));
}

TEST(CommandLine, OversizedInputIsCutNeverOverflowed)
{
    CConsoleStateGuard guard;
    // The token keeps its first kRunnerTokenBufferSize - 1 characters, which leaves room for the
    // terminator. The surplus is dropped, not turned into a further token, so "b" is still the
    // third.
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
    // The tokens are numbered from t0, so the literal "t99" also fixes kRunnerMaxTokens at 100.
    EXPECT_STREQ(Runner_ParameterString(kRunnerMaxTokens - 1), "t99");
    EXPECT_STREQ(Console_OutputLogFile, "late.log");
}

TEST(CommandLine, OptionsSetTheirSwitches)
{
    struct Case {
        const char* text;
        const char* switches;
    };
    // Expected names follow the order of the table in Switches. The overlay word shows that order
    // counts on the command line: "-debug" stores 2 and "-audiodebug" adds 16, so the first order
    // gives 18 and the reverse leaves 2.
    const Case cases[] = {
        {"", ""},
        {"runner -unknown -Debug -NOAUDIO", ""},
        {"-debug", "debug overlay=2"},
        {"-debug -audiodebug", "debug overlay=18"},
        {"-audiodebug -debug", "debug overlay=2"},  // "-debug" sets the word, it does not add
        {"-audiodebug", "overlay=16"},
        {"-trace -vmtrace -ext -noerrors -oldexec", "trace vmtrace ext noerrors oldexec"},
        {"-noaudio -inawindow -steam -intel -networkdebug -headless",
         "noaudio inawindow steam intel networkdebug headless"},
        // Options after "-game" still act; "-debug" after it does not.
        {"-game x.ios -noaudio -inawindow", "noaudio inawindow"},
        {"-game x.ios -debug -audiodebug", "overlay=16"},
        {"-debug -game x.ios", "debug overlay=2"},
        // A value is the next token whatever it looks like.
        {"-dir -noaudio -ext", "ext"},
        {"-output -headless", ""},
        {"-game -inawindow", ""},
        // Playback wins over recording in either order.
        {"-record r.bin", "record"},
        {"-playback p.bin", "playback"},
        {"-record r.bin -playback p.bin", "playback"},
        {"-playback p.bin -record r.bin", "playback"},
        // Options of other back ends change nothing.
        {"-software -vanillaGFX -multivb -novb -compresstextures -manualvsync -nodirectinput", ""},
        {"-sleepmargin 3 -profiledump p.txt 5 zavediva:x", ""},
    };
    for (const Case& c : cases) {
        // A fresh guard for each row: a game name left by one row would keep "-debug" from acting
        // in the next.
        CRunnerStateGuard guard;
        Runner_ParseCommandLine(c.text);
        EXPECT_EQ(Switches(), c.switches) << c.text;
    }
}

TEST(CommandLine, OptionsKeepTheirValues)
{
    struct Case {
        const char* text;
        const char* gameDataPath;
        const char* recordFile;
        const char* launchArgs;
        const char* profileDumpFile;
        int32_t profileDumpInterval;
        int32_t sleepMargin;
    };
    // Stands for a name that was never given, as opposed to "", which an option without its value
    // leaves behind.
    const char* none = nullptr;
    const Case cases[] = {
        {"-game \"/Games/My Game/game.ios\"", "/Games/My Game/game.ios", none, none, none, 0, 10},
        {"-game caf\xC3\xA9.ios", "caf", none, none, none, 0, 10},
        {"-game \"caf\xC3\xA9.ios\"", "caf\xC3\xA9.ios", none, none, none, 0, 10},
        {"-game a.ios -game b.ios", "b.ios", none, none, none, 0, 10},
        {"-game", "", none, none, none, 0, 10},
        {"-record r.bin -playback p.bin", none, "p.bin", none, none, 0, 10},
        {"-playback p.bin -record r.bin", none, "r.bin", none, none, 0, 10},
        {"zavediva://level7/", none, none, "level7", none, 0, 10},
        {"zavediva:level7", none, none, "level7", none, 0, 10},
        {"zavediva://a/b/", none, none, "a/b", none, 0, 10},
        {"zavediva:", none, none, "", none, 0, 10},
        {"zavediva:///", none, none, "", none, 0, 10},
        {"zavediva:one zavediva:two", none, none, "two", none, 0, 10},
        {"Zavediva:x zavediv:y", none, none, none, none, 0, 10},
        {"-profiledump", none, none, none, "", 0, 10},
        {"-profiledump prof.txt 30", none, none, none, "prof.txt", 30, 10},
        {"-profiledump prof.txt 12s", none, none, none, "prof.txt", 12, 10},
        {"-profiledump prof.txt soon", none, none, none, "prof.txt", 0, 10},
        {"-profiledump prof.txt 99999999999", none, none, none, "prof.txt", INT32_MAX, 10},
        {"-sleepmargin 4", none, none, none, none, 0, 4},
        {"-sleepmargin", none, none, none, none, 0, 0},
        {"-sleepmargin -5", none, none, none, none, 0, -5},  // the clock counts it as 0 when it plans
    };
    for (const Case& c : cases) {
        CRunnerStateGuard guard;
        Runner_ParseCommandLine(c.text);
        EXPECT_EQ(TextOf(GameDataPath), TextOf(c.gameDataPath)) << c.text;
        // Recording and playback share this one name. The last option given sets it, even where
        // the switch goes to playback: "-playback p.bin -record r.bin" leaves "r.bin".
        EXPECT_EQ(TextOf(Runner_RecordPlaybackFile), TextOf(c.recordFile)) << c.text;
        // Slashes are stripped from both ends after the prefix but kept inside, so "//a/b/"
        // becomes "a/b" and "///" becomes empty. The prefix has to match in case and in full.
        EXPECT_EQ(TextOf(Runner_LaunchArgs), TextOf(c.launchArgs)) << c.text;
        EXPECT_EQ(TextOf(Runner_ProfileDumpFile), TextOf(c.profileDumpFile)) << c.text;
        // Leading digits count and the rest is ignored: "12s" gives 12, "soon" gives 0, and a
        // number too large for the type stops at INT32_MAX.
        EXPECT_EQ(Runner_ProfileDumpInterval, c.profileDumpInterval) << c.text;
        // An option without a number sets 0, not the default of 10.
        EXPECT_EQ(Timing_GetSleepMargin(), c.sleepMargin) << c.text;
    }
}

TEST(CommandLine, EveryParseResetsTheSwitchesButKeepsTheNames)
{
    CRunnerStateGuard guard;
    // "-debug" stands before "-game" on purpose, since it has no effect after it.
    Runner_ParseCommandLine("-debug -ext -noaudio -inawindow -oldexec -record r -trace -steam -headless "
                            "-exit next.ios zavediva:x -game g.ios");
    EXPECT_EQ(Switches(), "debug trace ext oldexec noaudio inawindow record steam headless overlay=2");

    // A null text resets the switches too, and leaves the token list alone.
    Runner_ParseCommandLine(nullptr);
    // The parse resets only part of the switches: trace, steam and headless stay on until
    // Runner_ResetCommandLine, while the others of this line go back to their first state.
    EXPECT_EQ(Switches(), "trace steam headless");
    EXPECT_EQ(Runner_ParameterCount(), 15);

    Runner_ParseCommandLine("-noaudio");
    EXPECT_EQ(Switches(), "trace noaudio steam headless");
    EXPECT_STREQ(GameDataPath, "g.ios");
    EXPECT_STREQ(Runner_ExitGame, "next.ios");
    EXPECT_STREQ(Runner_RecordPlaybackFile, "r");
    EXPECT_STREQ(Runner_LaunchArgs, "x");

    // "-noerrors" lasts until something sets the flag again.
    Runner_ParseCommandLine("-noerrors");
    // An empty text is still a parse, unlike null, yet it does not turn error display back on.
    Runner_ParseCommandLine("");
    EXPECT_FALSE(Runner_ShowErrors);
}

TEST(CommandLine, ResetPutsBackEverySwitchAndName)
{
    CRunnerStateGuard guard;
    Runner_ParseCommandLine("-trace -vmtrace -ext -noerrors -oldexec -noaudio -inawindow -steam -intel "
                            "-audiodebug -networkdebug -headless -debug -game g.ios -exit e.ios -record r "
                            "-profiledump p 5 zavediva:x");
    // Makes sure the parse changed something, so that the empty result after the reset proves the
    // reset.
    ASSERT_NE(Switches(), "");
    Runner_ResetCommandLine();
    EXPECT_EQ(Switches(), "");
    for (char* name : {GameDataPath, Runner_ExitGame, Runner_RecordPlaybackFile, Runner_ProfileDumpFile,
                       Runner_LaunchArgs})
        EXPECT_EQ(name, nullptr);
    EXPECT_EQ(Runner_ProfileDumpInterval, 0);
    EXPECT_EQ(Runner_ParameterCount(), 0);
    EXPECT_STREQ(Runner_Token(), "");
}

TEST(CommandLine, DebugWaitsForNoKnownDataFile)
{
    CRunnerStateGuard guard;
    // The reports, once on, stay on for the process.
    bool reportsBefore = Physics_AssertReportsEnabled();
    Runner_ParseCommandLine("-game g.ios -debug");
    EXPECT_FALSE(Runner_DebugMode);
    EXPECT_EQ(Physics_AssertReportsEnabled(), reportsBefore);

    // The data file chosen before this parse counts as known.
    Runner_ParseCommandLine("-debug");
    EXPECT_FALSE(Runner_DebugMode);
    EXPECT_EQ(DebugOverlayFlags, 0u);
    EXPECT_EQ(Physics_AssertReportsEnabled(), reportsBefore);

    // With the name gone, the same text now switches debugging on.
    FreeName(&GameDataPath);
    Runner_ParseCommandLine("-debug");
    EXPECT_TRUE(Runner_DebugMode);
    EXPECT_TRUE(Physics_AssertReportsEnabled());
}

TEST(CommandLine, GameOptionMovesTheGameFolder)
{
    CTempDir temp;
    CEnvironmentScope dataHome("XDG_DATA_HOME", temp.Path().c_str());
    CRunnerStateGuard guard;
    // Starts from a folder that neither parse names, so the expected results can come only from
    // "-game".
    ASSERT_TRUE(Platform_SetGameDirectory("/somewhere/else"));
    Runner_ParseCommandLine("-game /Games/x/game.ios");
    // The folder is the path up to and including its last slash.
    EXPECT_STREQ(Platform_GetGameDirectory(), "/Games/x/");
    Runner_ParseCommandLine("-game \"/Games/y z/game.ios\"");
    EXPECT_STREQ(Platform_GetGameDirectory(), "/Games/y z/");
    // Makes the folders be worked out anew after this test, when its temporary data home is gone.
    Platform_MarkFoldersStale();
}
