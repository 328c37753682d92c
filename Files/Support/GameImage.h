// The game the runner has loaded, and the game it is asked to start next.
//
// The loading module (Runner/LoadGame.h) fills these; every module reads
// them, so they sit here, below all of their readers. Main thread only.
#pragma once

#include <cstdint>

class IniFile;

// --------------------------------------------------------------- state

// The data image: the whole data file, in memory for the whole run (the
// loaders keep pointers into it). A memory-manager block; null until read.
extern uint8_t* GameDataImage;
extern uint32_t GameDataImageSize;

// The path the data file was read from (a memory-manager copy), and the
// path of the first game of the process, which the game-launching built-in
// returns to.
extern char* Runner_GameFilePath;
extern char* Runner_FirstGamePath;

// "options.ini" beside the data file: its path and the parsed INI, null
// when none was read.
extern char* Runner_OptionsIniPath;
extern IniFile* Runner_OptionsIni;

// The debug file beside the data file (its name with the extension
// replaced by ".zqdebug"), in the data file's container format. Its tables
// are file offsets into its image, 0 while unset:
//   lineTables     "DBGI" data + 4: the per-code-entry debug line tables
//   instanceNames  "INST" data + 4, after its u32 count instanceNameCount
//   sourceOffsets  "SCPT" data + 4: the per-code-entry source text offsets
struct SDebugFile {
    char* path;
    uint8_t* image;
    uint32_t size;
    uint32_t lineTables;
    uint32_t instanceNameCount;
    uint32_t instanceNames;
    uint32_t sourceOffsets;
};
extern SDebugFile Runner_DebugFile;

// The global initialisation code ("GLOB": a u32 count and that many u32
// code indexes), which Script_Prepare runs. A memory-manager copy.
struct SGlobalInitList {
    int32_t* codes;
    int32_t count;
};
extern SGlobalInitList Runner_GlobalInit;

// ------------------------------------------------------ the next game

// Set by zqg_player_run: the game to start next and the game to return to
// afterwards (memory-manager blocks, or null). A pending game ends the
// running one after the current frame.
extern char* Runner_PendingGame;
extern char* Runner_PendingExitGame;
// The save folder a chained run was given, dropped when the runner returns
// to the exit game.
extern char* Runner_PendingSaveFolder;
