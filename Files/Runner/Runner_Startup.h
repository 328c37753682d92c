// The runner's own start and stop, independent of the application shell.
//
// Runner_Start builds the command-line text (or reuses the one a restart
// prepared), parses it, initialises the modules and runs the first
// start-up stage (the data file into memory, the first pass over its code
// chunks with the built-in registration, the window). The shell then calls
// Runner_StartupStage for the second stage (graphics, input, the virtual
// machine, the game's load and preparation, the main loop's start),
// Runner_Tick once per timer tick while Run_Running stays set, and
// Runner_Stop when it finds it clear. When Runner_Stop leaves
// Runner_RestartPending (or Run_ChainedGame) set, the shell starts again
// with Runner_Start and Runner_StartupStage: a stop frees every module and
// the data image, so a restart is always a full start.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Support/GameImage.h"
#include "Support/RunSwitches.h"

// The text built from the process arguments.
constexpr int32_t kRunnerCommandLineSize = 8192;
// The text a restart prepares for the next game.
constexpr int32_t kRunnerRestartLineSize = 4096;
// The shell's game file name: the data file's last path component, or its
// full path once chosen.
constexpr int32_t kRunnerGameFileNameSize = 1024;

// ------------------------------------------------ shared with the shell ---

// The process arguments as main received them (the program path first);
// Runner_Start joins the second to the last into the command-line text.
extern int32_t Runner_ArgumentCount;
extern char** Runner_Arguments;
// The command-line text parsed by Runner_Start (a memory-manager block, or
// null before the first start); once present every later start reuses it.
extern char* Runner_CommandLine;
// Set until the first stage has run; Runner_Start sets it again so that
// each start runs both stages.
extern bool Runner_FirstStagePending;
// Set when the runner is to be started again with a prepared command line;
// the shell clears it when the second stage starts. Initially set.
extern bool Runner_RestartPending;
// Whether Runner_Start appends "-game" with the data file; the shell clears
// it when no data file was found. Initially set.
extern bool Runner_AddGameOption;
extern char Runner_GameFileName[kRunnerGameFileNameSize];
// The pending-game requests of zqg_player_run are in Support/GameImage.h;
// Runner_FirstRun and RunnerChecksEnabled in Support/RunSwitches.h.
// Seconds since the epoch, taken after the data file was read.
extern int64_t Runner_StartTime;

// ------------------------------------------------------------ sequence ---

// The whole start: banner, command-line text, memory manager, parse,
// module initialisation and the first stage.
void Runner_Start();
// The first stage while Runner_FirstStagePending is set, else the second.
void Runner_StartupStage();
// Module initialisation in fixed order; true.
bool Runner_InitModules();
// Registers every asset kind with the script runtime's registry
// (Code/Code_Assets.h), extension functions and their caller included: a
// step of the module initialisation, before any name is looked up, and of
// the test reset.
void Runner_RegisterAssetKinds();
// Loads and prepares the game and starts the main loop; false when the load
// ("Failed to load the game") or the preparation failed.
bool Runner_LoadAndStartGame();
// Registers every group of built-in functions in fixed order, naming each
// group on the debug console; run by the first pass over the code chunks.
void InitLCLFunctions();
// Ends the game, ends input and the profiler, shuts every module down,
// prepares the restart text and resets the run-command state.
void Runner_Stop();
// Module finalisation in fixed order.
void Runner_Shutdown();
// When another game is to run (Runner_PendingGame, or the "-exit" game),
// replaces the command-line text with one naming it and sets
// Runner_RestartPending (and Run_ChainedGame for a pending game). A text
// that does not fit kRunnerRestartLineSize is refused: nothing changes,
// the refusal is reported and the application quits when the game ends.
void Runner_PrepareRestart();
// One main-loop iteration (the shell's run state).
int32_t Runner_Tick();

// --------------------------------------------------------------- hooks ---
// Platform hooks; most do nothing on this platform. The message pump and
// the quit hook are installed through Support/RunSwitches.h; the save
// folder is Platform_GetSaveDirectory (Platform/PlatformPaths.h).

const char* Runner_GetProgramDirectory();
bool Runner_ShowsSplash();
void Runner_SplashProgress(int32_t step);
void Runner_InitHook();
void Runner_ShutdownHook();
// Extracts every entry of the archive into the folder; the number of
// entries, names written to `names` (nameCount slots of nameSize bytes).
int32_t Runner_Unzip(const char* folder, const char* archive, char* names, int32_t nameCount, int32_t nameSize);
