// The runner's start-up unit: the command line. One text configures the
// runner; it is split into tokens, every token is kept for the built-ins
// parameter_count and parameter_string, and the options the runner knows
// set its switches and file names. Unknown tokens are kept and otherwise
// ignored; nothing on the command line is ever reported. The start-up
// sequence, shutdown and restart of the unit are in Runner/Runner_Startup.h.
#pragma once

#include <cstdint>
#include <string>

#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"

#include "Runner/Runner_Startup.h"

// The token buffer, terminator included. A longer token is cut to
// kRunnerTokenBufferSize - 1 characters and the rest of it is skipped, so a
// tail can never be read as a token of its own.
constexpr int32_t kRunnerTokenBufferSize = 4096;
// Tokens kept per parse. Tokens beyond these are still read and still act
// as options; only the list refuses them.
constexpr int32_t kRunnerMaxTokens = 100;

// The runner's own version, shown by the start-up banner and "--version".
constexpr int32_t kRunnerVersionMajor = 1;
constexpr int32_t kRunnerVersionMinor = 0;
constexpr int32_t kRunnerVersionBuild = 9999;
constexpr int32_t kRunnerRevision = 45024;

// Bits of DebugOverlayFlags.
constexpr uint32_t kDebugOverlayFrameTime = 2;  // the frame-time overlay ("-debug")
constexpr uint32_t kDebugOverlayAudio = 16;     // the audio source table ("-audiodebug")

// ------------------------------------------------------ the game's files ---
// Memory-manager blocks, null until named. They outlive parses; a new name
// frees the one it replaces.

// The game data file to load: "-game", or the file start-up chooses. The
// game folder is computed from it (Platform_GetGameDirectory).
extern char*& GameDataPath;
// "-exit": the game to start when this one ends; read by the restart
// preparation of start-up.
extern char* Runner_ExitGame;
// "-record" and "-playback" share one file name; the input module records
// into it or plays it back.
extern char* Runner_RecordPlaybackFile;
// "-profiledump": the file the profiler dumps into, and the seconds between
// dumps (0: no periodic dump); the main loop's start hands both to the
// profiler.
extern char* Runner_ProfileDumpFile;
extern int32_t Runner_ProfileDumpInterval;
// "-screenshot": where the first presented frame's picture goes (a path as
// given, not in the save area); null when none is asked for.
extern char* Runner_ScreenshotFile;
// The launch address ("zavediva://name/" or "zavediva:name") without its
// scheme and final "/"; the built-in zqg_player_launch_args answers it.
extern char* Runner_LaunchArgs;

// ------------------------------------------------------------ switches ---
// Every parse first clears debug mode, native calls skipped, record,
// playback, audio disabled, in a window and the overlay word, and sets
// VM enabled; the other switches keep their values across parses.

// "-debug", only while no game data file is known (no "-game" before it
// and none chosen before the parse): the main loop's stop request stops
// the loop without ending the game. "-debug" also sets DebugOverlayFlags to
// kDebugOverlayFrameTime and turns on the physics library's failed-check
// reports. The options file's "Debug" key does the same.
extern bool Runner_DebugMode;
// The debug overlays drawn at the end of each frame (kDebugOverlay* bits)
// are the overlay module's DebugOverlayFlags
// (Graphics_API/CommonOpenGL/Graphics_FunctionsM.h).
// "-trace": the virtual machine names every script it calls and runs on
// the error console; the options file's "Trace" key sets it too.
extern bool Runner_ScriptTrace;
// "-vmtrace", or debug_event("VMTraceOn"): new script objects record where
// they were made.
extern bool VMTraceEnabled;
// "-ext": calls into native extension libraries are skipped.
extern bool Runner_NativeCallsSkipped;
// Cleared by "-noerrors": the error report shows no dialog. Reading the
// game data file sets it again, so "-noerrors" ends with the load.
extern bool Runner_ShowErrors;
// Cleared by "-oldexec"; only the input module's VM toggle key reads it.
extern bool Runner_VMEnabled;
// "-noaudio": the audio engine stays off and every audio call does nothing.
extern bool AudioDisabled;
// "-inawindow": the general and options chunks lose their full-screen bit
// when read.
extern bool Runner_InAWindow;
// "-record" / "-playback": the input module records or plays back input.
// When both are given, playback wins and recording is off.
extern bool Runner_RecordInput;
extern bool Runner_PlaybackInput;
// "-steam": the native-call constants and external_define/external_call
// are not registered; the general chunk can set it too.
extern bool SteamMode;
// "-intel": the graphics clear draws a quad instead of clearing.
extern bool Runner_ClearByQuad;
// "-networkdebug": sockets log the packets they send and deliver.
extern bool Runner_NetworkDebug;
// "-headless", with Console_Headless for the console's own output: read by
// the data-file load (no default game is asked for), room start, the error
// report (no dialog) and start-up (no splash of its own).
extern bool Runner_Headless;

// ----------------------------------------------------------- the parser ---

// Reads the token that starts at or after `position` in `text` into the
// token buffer, keeps a copy in the token list and answers the position
// just after it (at the blank or the end that ended it). Characters below
// 33, every byte from 128 up included, separate tokens; a double quotation
// mark is dropped and switches quoting, inside which every character is
// kept. With no text, at or past its end, or with only separators left,
// the buffer is emptied, nothing is kept and the answer is `position`.
int32_t Runner_NextToken(int32_t position, const char* text);

// The token buffer: the last token read, or the empty text.
const char* Runner_Token();

// Resets the switches; then, unless `text` is null, empties the token list
// and reads `text` to its end, applying the options it knows (exact,
// case-sensitive names; the launch address by its "zavediva:" prefix). An
// option's values are the tokens after it; a missing value reads as the
// empty text and a number that does not read as one as 0. Options beyond
// the switches above:
//   "-output" file       Console_OutputLog and Console_OutputLogFile
//   "-debugoutput" file  shows SilentConsole's text, and sets
//                        Console_DebugOutputLog and Console_DebugOutputLogFile
//   "-sleepmargin" ms    Timing_SetSleepMargin
//   "-dir" folder        read and dropped: nothing uses it
// "-software", "-vanillaGFX", "-multivb", "-novb", "-compresstextures",
// "-manualvsync" and "-nodirectinput" are options of other back ends and
// change nothing here.
void Runner_ParseCommandLine(const char* text);

// Every switch above back to its value at program start, every file name
// and the launch address freed, and the token list emptied, as before the
// first parse.
void Runner_ResetCommandLine();

// The tokens kept since the last parse began. A token text stays valid
// until the next parse; an index outside 0 to count - 1 answers null.
int32_t Runner_ParameterCount();
const char* Runner_ParameterString(int32_t index);

// Appends one line for every option the parser knows, in the parser's
// order: two blanks, the option with what follows it ("-game FILE"), and
// what it does.
void Runner_WriteUsage(std::string* text);

// ------------------------------------------------ writing a command line ---
// Texts written into a command line must come back from the parser as
// exactly those tokens. The parser knows no escape, so no token can hold a
// double quotation mark: one inside a name would end the quoting and let
// the rest of the name be read as options of its own. It also keeps only
// kRunnerTokenBufferSize - 1 characters of a token. A text that cannot be
// carried is refused, never cut or passed on.

// Appends the text to `line` as one token: between double quotation marks
// when `alwaysQuoted` is set or the text needs them (it is empty or holds a
// separator), as it stands otherwise; a null text counts as empty. False,
// with `line` unchanged and the refusal on ErrorConsole, when the text
// holds a double quotation mark or is longer than kRunnerTokenBufferSize - 1
// characters. Every writer of a command line quotes through here.
bool Runner_AppendToken(std::string* line, const char* text, bool alwaysQuoted);

// The arguments from index `first` to count - 1 as tokens (quoted when they
// need it) separated by single blanks, appended to `line`. False, with
// `line` unchanged, when one of them is refused.
bool Runner_JoinArguments(int32_t count, char* const* arguments, int32_t first, std::string* line);
