/*
 * Turns one command-line text into the runner's switches, file names and parameter list, and
 * writes texts back so that the parser reads them as the same tokens. Runner_ParseCommandLine
 * draws tokens through Runner_NextToken into one shared buffer and looks each up in the option
 * table, whose row sets a flag, runs a handler or both. A handler reads its values through
 * Runner_NextToken too and returns the new position, which keeps the main loop from taking those
 * values for options. The writing half shares the separator test and length limit with the parser,
 * and the usage text comes from the same table.
 */
#include "Runner/Loomcraft.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/GarbageCollector.h"
#include "Debug/DebugLink.h"
#include "Physics/PhysicsAssert.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"

namespace {

// Overwritten by every Runner_NextToken call, so a handler that needs the option's own token must
// use it before it reads a value.
char s_token[kRunnerTokenBufferSize];

// The launch address's scheme; "//" after it is dropped too.
constexpr char kLaunchScheme[] = "zavediva:";

// Bytes compare as signed 8-bit values, so each byte of a non-ASCII UTF-8
// character separates tokens just as a blank does.
bool IsSeparator(char c)
{
    // Byte 0xC3 is -61 as a signed value and therefore below 33. The terminator counts as a
    // separator too, so scanning loops must test for it first.
    return static_cast<signed char>(c) < 33;
}

// Returns a terminated copy that the caller owns, or null when the allocation fails. The length
// excludes the terminator, so a caller can copy just the front of a text.
char* CopyText(const char* text, size_t length)
{
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// An empty token gives an allocated empty text, not null. After a "-game" without a value
// GameDataPath is therefore non-null but empty, which is why BuildCommandLine tests its first
// character as well.
char* CopyToken()
{
    return CopyText(s_token, strlen(s_token));
}


// Runs at the start of every parse, so these switches reflect the latest text alone. The other
// switches and the file names keep their values from one parse to the next until
// Runner_ResetCommandLine.
void ResetSwitches()
{
    Runner_DebugMode = false;
    Runner_NativeCallsSkipped = false;
    Runner_RecordInput = false;
    Runner_PlaybackInput = false;
    AudioDisabled = false;
    Runner_InAWindow = false;
    DebugOverlayFlags = 0;
    Runner_VMEnabled = true;
}

// Reads the option's value token and stores a copy of it in `slot`.
int32_t ReadFileName(int32_t position, const char* text, char** slot)
{
    // Whatever token follows is taken as the name, even one that looks like an option: "-game
    // -debug" names a file "-debug".
    position = Runner_NextToken(position, text);
    // The slot owns its text, so the former one is released before it is replaced; when an option
    // is repeated the last name stays.
    MemoryManager_Free(*slot);
    *slot = CopyToken();
    return position;
}

// Reads the option's value token as a decimal integer: its leading digits
// (after an optional sign), clamped to 32 bits; 0 when there are none.
int32_t ReadInteger(int32_t position, const char* text, int32_t* value)
{
    position = Runner_NextToken(position, text);
    // strtol stops at the first character that is no digit, so "5s" reads as 5. Where long is
    // wider than 32 bits, the two tests below turn 5000000000 into 2147483647.
    long number = strtol(s_token, nullptr, 10);
    if (number > INT32_MAX) number = INT32_MAX;
    if (number < INT32_MIN) number = INT32_MIN;
    *value = int32_t(number);
    return position;
}

// ------------------------------------------------------------- options ---
// Each handler gets the position after the option's own token and answers
// the position after the values it read.

typedef int32_t (*OptionHandler)(int32_t position, const char* text);

// An option sets `flag` to `value` when it has a flag, then runs `apply`
// when it has a handler; an option with neither is accepted and changes
// nothing. `values` names what follows the option (null: nothing) and
// `help` says what it does, for the usage text.
struct SCommandLineOption {
    const char* name;
    // Null when setting the flag is all the option does.
    OptionHandler apply;
    bool* flag;
    // Read only when there is a flag; false in the rows whose option switches something off, such
    // as "-noerrors".
    bool value;
    const char* values;
    const char* help;
};

// Takes effect only while no data file is named, so "-debug" counts before "-game" and is passed
// over after it, or when a path remains from an earlier parse.
int32_t ApplyDebug(int32_t position, const char*)
{
    if (GameDataPath != nullptr) return position;
    Runner_DebugMode = true;
    DebugOverlayFlags = kDebugOverlayFrameTime;
    Physics_EnableAssertReports();
    return position;
}

int32_t ApplyGame(int32_t position, const char* text)
{
    position = ReadFileName(position, text, &GameDataPath);
    Platform_MarkFoldersStale();
    return position;
}

// The name is kept for the end of the run: Runner_PrepareRestart makes the next command line from
// it, unless a pending chained game takes precedence.
int32_t ApplyExit(int32_t position, const char* text)
{
    return ReadFileName(position, text, &Runner_ExitGame);
}

// The value must still be consumed, or the main loop would look the folder up as an option. It
// also enters the parameter list like any other token.
int32_t SkipValue(int32_t position, const char* text)
{
    return Runner_NextToken(position, text);
}

// Serves both "-record" and "-playback", which share one file name; the flag in the table row
// tells them apart. With both given, the later name replaces the earlier.
int32_t ApplyRecordPlayback(int32_t position, const char* text)
{
    return ReadFileName(position, text, &Runner_RecordPlaybackFile);
}

int32_t ApplyAudioDebug(int32_t position, const char*)
{
    // Adds its bit instead of assigning, so the frame-time overlay of an earlier "-debug" stays
    // on.
    DebugOverlayFlags |= kDebugOverlayAudio;
    return position;
}

int32_t ApplyOutput(int32_t position, const char* text)
{
    Console_OutputLog = true;
    return ReadFileName(position, text, &Console_OutputLogFile);
}

int32_t ApplyDebugOutput(int32_t position, const char* text)
{
    Console_ShowSilentText();
    Console_DebugOutputLog = true;
    return ReadFileName(position, text, &Console_DebugOutputLogFile);
}

int32_t ApplyHeadless(int32_t position, const char*)
{
    Console_Headless = true;
    Runner_Headless = true;
    return position;
}

// Waiting for a debugger needs the server, so this option implies "-debugserver".
int32_t ApplyDebugWait(int32_t position, const char*)
{
    DebugLinkOptions.server = true;
    DebugLinkOptions.wait = true;
    return position;
}

// A target that Debug_SetPingTarget refuses is reported, and parsing goes on after the value.
int32_t ApplyDebugPing(int32_t position, const char* text)
{
    position = Runner_NextToken(position, text);
    if (!Debug_SetPingTarget(s_token)) DebugConsole->Output("-debugping wants HOST:PORT, not \"%s\"\n", s_token);
    return position;
}

int32_t ApplyScreenshot(int32_t position, const char* text)
{
    return ReadFileName(position, text, &Runner_ScreenshotFile);
}

// The values are read in the order they are written: "-profiledump out.txt 5" stores the name,
// then 5. Without the second value the interval becomes 0.
int32_t ApplyProfileDump(int32_t position, const char* text)
{
    position = ReadFileName(position, text, &Runner_ProfileDumpFile);
    return ReadInteger(position, text, &Runner_ProfileDumpInterval);
}

// An unknown mode is reported and the collector keeps its mode.
int32_t ApplyGCMode(int32_t position, const char* text)
{
    position = Runner_NextToken(position, text);
    EGCMode mode = kGCModeFull;
    if (GC_ParseMode(s_token, &mode)) {
        GC_SetMode(mode);
    } else {
        ErrorConsole->Output("Unknown collector mode \"%s\" for -gcmode\n", s_token);
    }
    return position;
}

int32_t ApplyLaunchAddress(int32_t position, const char*)
{
    // FindOption has already matched the scheme, so the token is at least this long.
    const char* rest = s_token + strlen(kLaunchScheme);
    if (strncmp(rest, "//", 2) == 0) rest += 2;
    size_t length = strlen(rest);
    if (length > 0 && rest[length - 1] == '/') --length;
    MemoryManager_Free(Runner_LaunchArgs);
    Runner_LaunchArgs = CopyText(rest, length);
    return position;
}

// A missing or unreadable number reaches Timing_SetSleepMargin as 0.
int32_t ApplySleepMargin(int32_t position, const char* text)
{
    int32_t milliseconds = 0;
    position = ReadInteger(position, text, &milliseconds);
    Timing_SetSleepMargin(milliseconds);
    return position;
}

// What the options of other back ends say in the usage text.
constexpr const char* kIgnoredOption = "accepted for other back ends; changes nothing";

// Tested in this order; names compare exactly and case-sensitively, except
// the launch address, matched by FindOption on its scheme.
const SCommandLineOption kOptions[] = {
    {"-debug", ApplyDebug, nullptr, false, nullptr, "debug mode and the frame-time overlay"},
    {"-trace", nullptr, &Runner_ScriptTrace, true, nullptr, "name every script as it is called"},
    {"-vmtrace", nullptr, &VMTraceEnabled, true, nullptr, "new script objects record where they were made"},
    {"-ext", nullptr, &Runner_NativeCallsSkipped, true, nullptr, "skip calls into native extension libraries"},
    {"-noerrors", nullptr, &Runner_ShowErrors, false, nullptr, "no error dialogs while the game loads"},
    {"-oldexec", nullptr, &Runner_VMEnabled, false, nullptr, "switch the virtual machine's toggle key off"},
    {"-noaudio", nullptr, &AudioDisabled, true, nullptr, "no sound: every audio call does nothing"},
    {"-inawindow", nullptr, &Runner_InAWindow, true, nullptr, "never start in full screen"},
    {"-game", ApplyGame, nullptr, false, "FILE", "the game data file to run"},
    {"-exit", ApplyExit, nullptr, false, "FILE", "the game data file to run when this game ends"},
    {"-dir", SkipValue, nullptr, false, "FOLDER", "accepted and ignored"},
    {"-record", ApplyRecordPlayback, &Runner_RecordInput, true, "FILE", "record the player's input into FILE"},
    {"-steam", nullptr, &SteamMode, true, nullptr, "run as a Steam game"},
    {"-software", nullptr, nullptr, false, nullptr, kIgnoredOption},
    {"-intel", nullptr, &Runner_ClearByQuad, true, nullptr, "clear the screen by drawing a rectangle"},
    {"-audiodebug", ApplyAudioDebug, nullptr, false, nullptr, "show the table of audio sources"},
    {"-networkdebug", nullptr, &Runner_NetworkDebug, true, nullptr, "log the packets sockets send and deliver"},
    {"-vanillaGFX", nullptr, nullptr, false, nullptr, kIgnoredOption},
    {"-playback", ApplyRecordPlayback, &Runner_PlaybackInput, true, "FILE", "play back input recorded in FILE"},
    {"-output", ApplyOutput, nullptr, false, "FILE", "append the start-up log to FILE"},
    {"-debugoutput", ApplyDebugOutput, nullptr, false, "FILE", "append the debug and error log to FILE"},
    {"-verbose", nullptr, &Console_Quiet, false, nullptr, "print the debug log on the terminal, not in the run's log file"},
    {"-headless", ApplyHeadless, nullptr, false, nullptr, "no window and no splash; errors go to standard error"},
    {"-debugserver", nullptr, &DebugLinkOptions.server, true, nullptr, "open the debugger server on the loopback address"},
    {"-debugwait", ApplyDebugWait, nullptr, false, nullptr, "open the debugger server and wait for a debugger"},
    {"-debugping", ApplyDebugPing, nullptr, false, "HOST:PORT", "announce the debugger server to HOST:PORT"},
    {"-screenshot", ApplyScreenshot, nullptr, false, "FILE", "write the first frame's picture to FILE as a PNG"},
    {"-profiledump", ApplyProfileDump, nullptr, false, "FILE SECONDS", "dump the profiler into FILE every SECONDS"},
    {"-gcmode", ApplyGCMode, nullptr, false, "MODE", "collect full (default), generational or incremental"},
    {kLaunchScheme, ApplyLaunchAddress, nullptr, false, "//ARGUMENTS", "the launch address the game reads"},
    {"-sleepmargin", ApplySleepMargin, nullptr, false, "MS", "wake MS milliseconds before a frame is due"},
    {"-multivb", nullptr, nullptr, false, nullptr, kIgnoredOption},
    {"-novb", nullptr, nullptr, false, nullptr, kIgnoredOption},
    {"-compresstextures", nullptr, nullptr, false, nullptr, kIgnoredOption},
    {"-manualvsync", nullptr, nullptr, false, nullptr, kIgnoredOption},
    {"-nodirectinput", nullptr, nullptr, false, nullptr, kIgnoredOption},
};

// Returns null for a token that is no option, including the empty one.
const SCommandLineOption* FindOption(const char* token)
{
    for (const SCommandLineOption& option : kOptions) {
        // Compares addresses, not texts: the launch row holds kLaunchScheme itself, which marks it
        // as the one row matched by prefix.
        bool matches = option.name == kLaunchScheme ? strncmp(token, kLaunchScheme, strlen(kLaunchScheme)) == 0
                                                    : strcmp(token, option.name) == 0;
        if (matches) return &option;
    }
    return nullptr;
}

// The flag is set before the handler reads its value, so "-record" switches recording on even when
// no file name follows.
int32_t ApplyOption(const SCommandLineOption& option, int32_t position, const char* text)
{
    if (option.flag != nullptr) *option.flag = option.value;
    return option.apply != nullptr ? option.apply(position, text) : position;
}

}  // namespace

// Quotes may open and close inside a token: a"b c"d reads as the single token ab cd. An unclosed
// quote runs to the end of the text, and "" gives an empty token that is still kept as a
// parameter.
int32_t Runner_NextToken(int32_t position, const char* text)
{
    // Cleared first so that the early returns below leave an empty token instead of the previous
    // one.
    s_token[0] = '\0';
    if (text == nullptr || position < 0 || size_t(position) >= strlen(text)) return position;
    while (text[position] != '\0' && IsSeparator(text[position])) ++position;
    // Trailing separators are already consumed here, so the loop in Runner_ParseCommandLine meets
    // the terminator and ends.
    if (text[position] == '\0') return position;

    int32_t length = 0;
    bool quoted = false;
    for (; text[position] != '\0'; ++position) {
        char c = text[position];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && IsSeparator(c)) {
            break;
        } else if (length < kRunnerTokenBufferSize - 1) {
            s_token[length++] = c;
        }
    }
    s_token[length] = '\0';
    // Option names, their values and unknown tokens all pass here, so the parameter list follows
    // the order of the text.
    Runner_KeepParameter(s_token);
    return position;
}

void Runner_ResetCommandLine()
{
    // The slots are set to null as well as freed, since a later parse frees whatever they hold and
    // ApplyDebug tests GameDataPath for null.
    for (char** name : {&GameDataPath, &Runner_ExitGame, &Runner_RecordPlaybackFile, &Runner_ProfileDumpFile,
                        &Runner_ScreenshotFile, &Runner_LaunchArgs}) {
        MemoryManager_Free(*name);
        *name = nullptr;
    }
    Runner_ProfileDumpInterval = 0;
    Runner_ClearParameters();
    s_token[0] = '\0';
    ResetSwitches();
    Runner_ScriptTrace = false;
    VMTraceEnabled = false;
    Runner_ShowErrors = true;
    SteamMode = false;
    Runner_ClearByQuad = false;
    Runner_NetworkDebug = false;
    Runner_Headless = false;
}

// Points into the shared buffer, so the text changes with the next token read; copy it to keep it.
const char* Runner_Token()
{
    return s_token;
}

// With "-game demo.bin -noaudio" the first token ends at position 5, ApplyGame reads the name and
// returns 14, and the next pass starts there and finds "-noaudio".
void Runner_ParseCommandLine(const char* text)
{
    // Comes before the null test, so a null text still resets the switches while the parameter
    // list stays.
    ResetSwitches();
    if (text == nullptr) return;
    Runner_ClearParameters();
    int32_t position = 0;
    // Ends because each pass starts on a character that is not the terminator, and
    // Runner_NextToken moves past at least that one.
    while (text[position] != '\0') {
        position = Runner_NextToken(position, text);
        const SCommandLineOption* option = FindOption(s_token);
        if (option != nullptr) position = ApplyOption(*option, position, text);
    }
    // Playback wins over recording whichever option came first; the two would otherwise use the
    // same file.
    if (Runner_PlaybackInput) Runner_RecordInput = false;
}

// ================================================= writing a command line

bool Runner_AppendToken(std::string* line, const char* text, bool alwaysQuoted)
{
    if (text == nullptr) text = "";
    const size_t length = strlen(text);
    // Both refusals come before the first append, which keeps the line unchanged on failure.
    if (strchr(text, '"') != nullptr) {
        ErrorConsole->Output("runner: the argument %s holds a double quotation mark; refused\n", text);
        return false;
    }
    if (length > size_t(kRunnerTokenBufferSize - 1)) {
        ErrorConsole->Output("runner: the argument %.40s... is longer than %d characters; refused\n", text,
                             kRunnerTokenBufferSize - 1);
        return false;
    }
    // An empty text written bare would vanish between the blanks, and the parser would take the
    // next token in its place.
    bool quoted = alwaysQuoted || length == 0;
    // Uses the parser's own test, so a name with a non-ASCII letter is quoted just like one with a
    // blank.
    for (const char* c = text; *c != '\0' && !quoted; ++c) quoted = IsSeparator(*c);
    if (quoted) *line += '"';
    *line += text;
    if (quoted) *line += '"';
    return true;
}

bool Runner_JoinArguments(int32_t count, char* const* arguments, int32_t first, std::string* line)
{
    // Built aside so that a refusal halfway leaves the caller's line untouched. No blank is put
    // before the first argument; a caller whose line already holds text must end it with one.
    std::string joined;
    for (int32_t i = first; i < count; ++i) {
        if (i > first) joined += ' ';
        if (!Runner_AppendToken(&joined, arguments[i], false)) return false;
    }
    *line += joined;
    return true;
}

// ================================================================= usage

void Runner_WriteUsage(std::string* text)
{
    // A minimum width, not a limit: "-profiledump FILE SECONDS" takes 25 characters and fits,
    // while a longer entry would push its help text to the right.
    constexpr int kNameColumn = 26;
    for (const SCommandLineOption& option : kOptions) {
        std::string name = option.name;
        // The launch address's value follows its scheme without a blank.
        if (option.values != nullptr) {
            if (option.name != kLaunchScheme) name += ' ';
            name += option.values;
        }
        // snprintf cuts a line at 255 characters, line break included. With the name column at its
        // normal width, that leaves 225 for a help text.
        char line[256];
        snprintf(line, sizeof line, "  %-*s %s\n", kNameColumn, name.c_str(), option.help);
        *text += line;
    }
}

