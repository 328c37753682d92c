// The link to the authoring tool's debugger: one TCP connection to a
// debugger server that the runner opens only when asked ("-debugserver"),
// the command packets it receives and answers, the per-frame tags, the
// debug output text and the frame-rate samples collected for it, the UDP
// ping that announces the runner, and the poll thread that keeps the
// connection served while a modal message holds the main thread.
//
// Without a server nothing here runs except tag collection; Debug_Update
// returns at once.
//
// Packets from the tool (little-endian words):
//   0 magic 0xBE11C0DE   4 the value 44   8 whole length   12 command
//   16 command data
// Replies, built in the connection's reply buffer:
//   0 magic   4 whole length (filled in last)   8 the command answered
//   12 reply data
//
// A connection must prove it comes from the user's own debugger: its first
// packet after the login is the token command (22) carrying this run's
// token, the kDebugTokenLength hexadecimal digits made from the system's
// random source when the server opens, printed on the console and written
// to the file kDebugTokenFileName in the save area, readable by the user
// alone. The answer is a reply of command 22 holding the word 1. Any other
// first packet, a wrong token, or no token within kDebugTokenWait of the
// connection being accepted (login included) drops the connection with a
// line; until the token is seen the link counts no debugger as connected.
//
// The server is polled on the main thread, or on the poll thread while a
// modal message is shown; the packet handlers touch game state without
// further locking, which is why the poll thread answers the pixel command
// with its absent form (it has no graphics context).
#pragma once

#include <cstdint>

class IBuffer;
class zqSocket;

// Size of the buffer that keeps debug output text for the debugger
// between two frame status replies.
constexpr int32_t kDebugOutputSize = 32768;
// Tags kept for one send; the next is dropped with one message.
constexpr int32_t kDebugMaxTags = 4096;
// Characters of one formatted tag.
constexpr int32_t kDebugTagTextMax = 511;
// The port tried first, and how many ports are tried in all.
constexpr int32_t kDebugDefaultPort = 6502;
constexpr int32_t kDebugPortAttempts = 5;
// The run's token: its hexadecimal digits, the file it is written to in
// the save area, and how long (microseconds) a connection may take to
// present it.
constexpr int32_t kDebugTokenLength = 32;
constexpr const char* kDebugTokenFileName = "debugger_token";
constexpr int64_t kDebugTokenWait = 3000000;
// Microseconds between two pings.
constexpr int64_t kDebugPingInterval = 500000;
// The ping datagram's text (sent without terminator).
constexpr const char* kDebugPingText = "LCS:Ping";

// What the command line asked of the link.
struct SDebugLinkOptions {
    bool server = false;    // -debugserver: create the server at start-up
    bool wait = false;      // -debugwait: also wait for a debugger
    char* pingHost = nullptr;  // -debugping HOST:PORT (memory-manager block)
    int32_t pingPort = 0;
};
extern SDebugLinkOptions DebugLinkOptions;
// Parses "HOST:PORT" into the options' ping target; false, changing
// nothing, for text without a colon or a port outside 1 to 65535.
bool Debug_SetPingTarget(const char* hostAndPort);

// The debugger port: 6502, or the general chunk's word when it gives one.
extern int32_t Debug_Port;

// The second start-up stage's step: with "-debugserver", creates the
// server on the debugger port (trying the next four on failure) and the
// ping socket when a ping target was given.
void Debug_InitRemoteInterface();
// Debug_HasServer (Debug_Interpreter.h) is true while a server exists.
// The port the server listens on, or 0 without one.
int32_t Debug_ServerPort();
// This run's token while a server exists, else "".
const char* Debug_RunToken();

// While set the runner waits, paused and before its first room, until a
// debugger resumes it.
bool Debug_WaitingForDebugger();

// Per-frame service (after each main-loop iteration and while scripts wait
// for a debugger): serves the connection with breakpoints lifted, plants
// them again, pings, records the frame-rate sample, and ends the server
// once a quit was asked and the debugger has gone.
void Debug_Update();

// One debugger packet from the connection, handled and answered in the
// reply buffer. The packet is at least 16 bytes (the socket layer checks
// the length word); shorter ones are ignored with a line.
void ProcessDebugPacket(zqSocket* connection, IBuffer* reply, const uint8_t* packet, int32_t length);

void Debug_SetConnected(bool flag);
// True while a debugger client is connected.
bool Debug_IsConnected();

// Appends console output for the debugger. The buffer is made on first
// use; a text that would take the kept total past kDebugOutputSize - 2
// characters is dropped whole.
void Debug_AppendOutput(const char* text);
// The kept output text ("" when none) and emptying it.
const char* Debug_OutputText();
void Debug_ClearOutput();

// Adds a formatted tag of the kind to the current frame's list for the
// debugger; at kDebugMaxTags waiting the tag is dropped, with one message
// until the tags are next sent.
void Debug_AddTag(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t Debug_TagCount();

// True while this thread is the poll thread (the pixel command's check).
bool Debug_OnPollThread();
// Around a modal message shown while a debugger is connected.
void Debug_StartPollThread();
void Debug_StopPollThread();

void Debug_CreatePingSocket();
void Debug_DestroyPingSocket();
void Debug_Ping();

// Forgets the link: server, connection state, tags, output, samples,
// ping and options back to their start. Tests and restart.
void Debug_ResetLink();

// What the debugger's commands ask of the frame loop, which sits above the
// link: restart the game (the restart command), and start the first room
// when a runner that waited for the debugger is resumed. The frame loop
// installs them when it initialises; a null entry does nothing. Forgetting
// the link keeps them.
struct SDebugCommands {
    void (*restart)();
    void (*startFirstRoom)();
};
void Debug_SetCommands(const SDebugCommands& commands);

// Installs what the modules below ask of the debugger: the interpreter's
// hooks (VM_SetDebugHooks: stop checks, breakpoints, the stop on an error,
// the wait for a debugger) and the consoles' mirror of their output
// (Console_SetMirror: Debug_AppendOutput while a debugger is connected).
// Start-up calls it before any game code loads; forgetting the link or the
// interpreter keeps them.
void Debug_InstallHooks();
