// The runner's start-up unit: the command line. One text configures the
// runner; it is split into tokens, every token is kept for the built-ins
// parameter_count and parameter_string, and the options the runner knows
// set its switches and file names. Unknown tokens are kept and otherwise
// ignored; nothing on the command line is ever reported.
#pragma once

#include <cstdint>

// The token buffer, terminator included. A longer token is cut to
// kRunnerTokenBufferSize - 1 characters and the rest of it is skipped, so a
// tail can never be read as a token of its own.
constexpr int32_t kRunnerTokenBufferSize = 4096;
// Tokens kept per parse. Tokens beyond these are still read and still act
// as options; only the list refuses them.
constexpr int32_t kRunnerMaxTokens = 100;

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

// Empties the token list and reads `text` to its end, applying the options
// it knows; an option's values are the tokens after it, and a missing value
// reads as the empty text. A null text changes nothing.
//   "-output" file       Console_OutputLog and Console_OutputLogFile
//   "-debugoutput" file  shows SilentConsole's text, and sets
//                        Console_DebugOutputLog and Console_DebugOutputLogFile
//   "-headless"          Console_Headless
// File names outlive parses; a new name frees the one it replaces.
void Runner_ParseCommandLine(const char* text);

// The tokens kept since the last parse began. A token text stays valid
// until the next parse; an index outside 0 to count - 1 answers null.
int32_t Runner_ParameterCount();
const char* Runner_ParameterString(int32_t index);
