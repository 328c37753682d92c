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
#include "Support/RunSwitches.h"

// The token buffer, terminator included. A longer token is cut to
// kRunnerTokenBufferSize - 1 characters and the rest of it is skipped, so a
// tail can never be read as a token of its own.
constexpr int32_t kRunnerTokenBufferSize = 4096;

// The runner's own version, shown by the start-up banner and "--version".
constexpr int32_t kRunnerVersionMajor = 1;
constexpr int32_t kRunnerVersionMinor = 0;
constexpr int32_t kRunnerVersionBuild = 9999;
constexpr int32_t kRunnerRevision = 45024;

// The switches and file names the options set, and the kept parameters,
// are in Support/RunSwitches.h: every module reads them.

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
