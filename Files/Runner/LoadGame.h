// Reading the game data file, the chunk walk and the game's preparation.
//
// Everything a game consists of, apart from its compiled logic, comes from
// one data file: "FORM" (or "MROF"), a u32 of the file size - 8, then
// chunks of a four-letter tag, a u32 data size n and n bytes, one after
// another. Inside chunks every reference is a u32 file offset (0: none),
// texts are zero-terminated, all integers little-endian.
//
// Loading takes four calls, in this order:
//   RunnerLoadGame  finds the file, reads "options.ini" beside it, the
//                   debug file and the data file into memory;
//   Code_Load       the first pass over the chunks (general chunk, code
//                   tables; Code/Code_Load.h);
//   LoadGameData    resets every resource module, makes the global object
//                   and hands every chunk to its owner's loader;
//   PrepareGame     prepares what was loaded.
// Runner_FreeGameData undoes them at shutdown.
//
// The data file is untrusted: the walk and every loader read it through
// the checked reader of Support/DataImage.h. A file that is not a container
// of chunks (too short, not "FORM", or cut short or grown so that its size
// word disagrees) fails the load with a line naming the file; a chunk that
// runs past the file, a count or offset past its end, or a text without
// its terminator fails it with a line naming the chunk; either way the
// start-up sequence then reports "Failed to load the game".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Support/GameImage.h"

class IniFile;
struct SCompiledCodeLink;

// --------------------------------------------------------------- state
// The data image, its paths, the options INI, the debug file and the
// global initialisation list are in Support/GameImage.h.

// Makes a memory-manager block the debug file (freeing the previous one)
// and walks it for its tables; a block that is not a container of chunks,
// or a damaged one, leaves the tables unset. Null forgets the debug file.
void Runner_UseDebugFile(uint8_t* image, uint32_t size);

// The compiled code's link record, and who fills it: the program's entry
// points Runner_LinkFiller at the game's CompiledCode_FillLink, tests at
// their own. Without a filler no record is made.
extern SCompiledCodeLink* Runner_CompiledCodeLink;
extern void (*Runner_LinkFiller)(SCompiledCodeLink* link);

// ------------------------------------------------------------ loading

// What RunnerLoadGame answers.
constexpr int32_t kRunnerLoadOk = 0;
constexpr int32_t kRunnerLoadNoGame = 1;

// Finds and reads the game (GameDataPath, "-game"): "RunnerLoadGame: %s\n"
// on the silent console; the link record; the game file path (the name as
// given when a file exists there, else its bundle place when it exists
// there, else its save-area place); the options
// INI, handed to Runner_ReadIniOptions; the debug file; the data image
// (inside the memory manager's scope "WAD file"). kRunnerLoadOk when the
// image was read. Without a name, when the path names a folder or a device
// ("The game data file %s is not a file: it is %s\n", before anything is
// read from it), or when the file cannot be read ("FAILED to load File
// %s\n", then "Unable to find game!!: %s" in the error window),
// kRunnerLoadNoGame: the caller ends the process with status 1, and under
// the chained-game flag the game's end is requested instead.
int32_t RunnerLoadGame();

// ------------------------------------------------ the game data's effects
// The general and options chunks and the "Mac" section of options.ini are
// read into the game-data module (Option/Options.h); what they mean for
// the modules above it is applied here, where the load reads each one.

// After each general chunk's first pass (Code_Load's first-pass hook):
// the code format (Code_NewCodeFormat, general chunk version above 14),
// then "InitLCLFunctions\n" on the silent console and the built-ins'
// registration (InitLCLFunctions).
void Runner_ApplyGeneralFirstPass();
// Installs Runner_ApplyGeneralFirstPass as Code_Load's first-pass hook
// (the module initialisation of start-up, and the loads that run without
// it).
void Runner_InstallFirstPassHook();

// After the chunk walk reads a general chunk (its data at `chunk`, in the
// image at `fileStart`): the object model's globals when the object model
// is on (JS_Init), then the usage report's source, the chunk and its
// report block (none without one: GeneralInfo.speedFieldOffset < 0).
void Runner_ApplyGeneralChunk(const uint8_t* chunk, const uint8_t* fileStart);

// After the chunk walk reads the options chunk: the window's colour
// (Window_SetColour) when the chunk's layout was read.
void Runner_ApplyOptionsChunk();

// Applies the "Mac" section of "options.ini": "DisplayName" (CaptionText,
// surrounding double quotes dropped), "Copyright", the three version
// numbers, the four orientations ("True" 1, "False" 0, otherwise the truth
// of the text's integer value) into IniOptions, "Debug" (debug mode as
// "-debug" on: the frame-time overlay and the physics library's failed-
// check reports; or off) and "Trace" (script-call tracing). A missing key
// changes nothing; a null file nothing at all.
void Runner_ReadIniOptions(IniFile* ini);
// The "Mac" section's values back to their start: no copyright, versions
// and orientations 0.
void Runner_ResetIniOptions();

// The chunk walk over the data image ("LoadGameData()\n" on the silent
// console): resets every resource module, readies the link record's
// variables, makes the global object, hands every chunk to its loader and
// binds the link record's references. A chunk of size 0 is passed over;
// an unknown tag is reported ("unknown Chunk %s:%d\n") and walked past.
// False when a tag was unknown or a chunk could not be read (the walk
// stops there), and when the image is not a container of chunks
// (DataImage_HasChunks: too short, not "FORM", or a size word that
// disagrees with its size), which is refused before any chunk is read.
bool LoadGameData();

// ------------------------------------------------------------ checking
// A data file can be read whole and still hold no game the runner can
// start. Each check refuses such a file with "The data file <path> " and
// what is wrong on the error console; the start-up sequence then stops
// with "Failed to load the game" instead of failing later on a name or a
// room the file never had.

// After Code_Load: false for a file of only the header, one whose first
// pass met no general chunk (without it no built-in is registered), or one
// whose code entries do not name the compiled units bound to them by index
// (Code_FirstLinkMismatch: the message names the entry, its name and the
// unit's).
bool Runner_CheckFirstPass();

// After LoadGameData: false unless the first room of the room order
// exists (no rooms, an empty room order, or a first room the file lacks).
bool Runner_CheckStartRoom();

// What stands at the path when it is not a file to read a game from: "a
// folder", "a device", "a pipe", or "neither a file nor a folder"; null for
// a regular file (or a link to one) and for a path where nothing is.
const char* Runner_NotAFile(const char* path);

// One step of the game's preparation: its announcement on the silent
// console and the message shown when it fails.
struct SPrepareStep {
    bool (*prepare)();
    const char* announcement;
    const char* failure;
};
constexpr int32_t kRunnerPrepareStepCount = 7;
// Extensions, constants, scripts, timelines, objects, rooms, sounds, in
// that order. Tests may swap a step's function.
extern SPrepareStep Runner_PrepareSteps[kRunnerPrepareStepCount];

// Runs the steps in order; the first that fails shows its message in the
// error window and PrepareGame answers false.
bool PrepareGame();

// Shutdown: frees the paths, the timelines, the scripts and the code-chunk
// tables (both keep names that point into the image), the data image, the
// link record, the debug file, the options INI and the loading state.
void Runner_FreeGameData();

// Loads and prepares the game a command line names without starting the
// runner's modules or running it (checks of a data file use it; the
// program itself starts through Runner_Start). Parses the command line
// (argv[1] on), then loads and prepares the game, saying so on the debug
// console; the status:
// 0 when the game was prepared, 1 when no game file was found, it could
// not be loaded or holds no game to start (Runner_CheckFirstPass,
// Runner_CheckStartRoom; "Failed to load the game") or preparing it
// failed. An
// argument that no command-line token can carry (Runner_AppendToken) is
// refused (status 1).
int32_t Runner_LoadAndPrepareFromCommandLine(int32_t argc, char** argv);
