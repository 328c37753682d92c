// Switches that change behaviour across the runner: those the game data
// file sets, and those of the command line (Runner/Loomcraft.h parses it),
// with the file names it gives and the parameters it keeps. They sit here,
// below every module that reads them.
#pragma once

#include <cstdint>

// The game's general chunk has a major version above 1: the newer
// behaviour of timing, layers and cameras, drawing and text (a "#" in a
// message stays a "#").
extern bool Run_NewFormat;

// Instances are kept in the collision tree (Room/CollisionTree.h) and the
// collision queries and the pair lists of the objects use it. Set by the
// options chunk: option flag bit 26, or the newer data format.
extern bool CollisionTreeEnabled;
// Keeps bounding boxes rounded to the nearest integer even with the tree
// on; with the tree on and this off, box edges are truncated toward zero.
// Set by the options chunk: option flag bit 27, or the newer data format.
extern bool CollisionRoundBBox;

// The data file's switches back to the older behaviour, as before any
// data file was read. (The command line's are reset by its parse.)
void RunSwitches_Reset();

// ------------------------------------------------ the room-change request ---
// Any module may ask for a room change or the end of the game; the main
// loop (Run/Run_Loop.h) makes it after the frame, and every stage of the
// frame step ends early while one is pending.

// Pending room-change codes; 0 and up name the room to go to.
constexpr int32_t kRoomChangeNone = -1;
constexpr int32_t kRoomChangeEndGame = -100;
constexpr int32_t kRoomChangeRestartGame = -200;
constexpr int32_t kRoomChangeQuit = -400;

// The room change the main loop makes after the current frame;
// kRoomChangeNone at start.
extern int32_t Run_PendingRoom;

// Requests the end of the game (kRoomChangeEndGame) and returns at once; the
// main loop acts on it after the frame.
void Fast_GameEnd();

// Set while the running game was started by another game: errors that would
// end the process end only this game, and the runner returns to the game
// that started it. Set and cleared by the start-up sequence.
extern bool Run_ChainedGame;

// ---------------------------------------------------- the command line ---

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

// Whether the checking implementations of the grid and vertex built-ins
// are in use (lcl_release_mode).
extern bool RunnerChecksEnabled;
// Cleared whenever the shell restarts the runner; zqg_player_restarted
// answers its negation. Initially set.
extern bool Runner_FirstRun;

// ---------------------------------------------------------- parameters ---
// The tokens of the command line, kept by every parse for the built-ins
// parameter_count and parameter_string.

// Tokens kept per parse. Tokens beyond these are still read and still act
// as options; only the list refuses them.
constexpr int32_t kRunnerMaxTokens = 100;

// The tokens kept since the last parse began. A token text stays valid
// until the next parse; an index outside 0 to count - 1 answers null.
int32_t Runner_ParameterCount();
const char* Runner_ParameterString(int32_t index);
// Keeps a copy of the token, unless kRunnerMaxTokens are kept already.
void Runner_KeepParameter(const char* token);
// Frees the kept tokens.
void Runner_ClearParameters();

// ------------------------------------------------------ the shell's hooks ---
// Where the modules below the runner let the application shell act: its
// message pump, run during a long wait and around a paused frame, and its
// quit notice, given when the main loop stops the game. The shell installs
// them at start-up; until it does (and on this platform, whose shell reads
// window events once a frame and needs no notice) both do nothing.

void Runner_SetMessagePump(void (*pump)());
void Runner_SetQuitHook(void (*quit)());
void Runner_ProcessMessages();
void Runner_QuitHook();
