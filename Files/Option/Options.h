// What configures the runner for a game before any of its code runs: the
// general chunk of the data file ("GEN8"; older files "GEN7" or "GENL"),
// the options chunk ("OPTN") and the "Mac" section of "options.ini".
//
// This module only holds what they say: the readers fill its fields and
// the data file's switches of the floors below it (Support/RunSwitches.h,
// Base/GC_Mutator.h, Base/Errors.h). What a read means for the modules
// above (the built-ins' registration and the code format after the first
// pass, the object model's globals and the usage report's source after the
// walk's general chunk, the window colour after the options chunk, and the
// whole "Mac" section) the start-up applies where the load reads each one
// (Runner/LoadGame.h).
//
// The general chunk is read twice: its first pass (Code_Load) takes the
// fields the built-in registration depends on; the chunk walk takes the
// rest and reads the window fields again. Both read through the checked
// data-image reader (Support/DataImage.h), so a general chunk shorter than
// its version's layout fails the load instead of lending the bytes of the
// next chunk.
//
// General chunk, offsets from the start of its data (version = byte 1):
//   0x00 u8   quiet flag (DebugDisabled)
//   0x01 u8   format version
//   0x08 u32  configuration name (string offset)
//   0x0C u32  last instance id in use              (walk)
//   0x10 u32  last tile id in use                  (walk)
//   0x14 u32  game id                              (both)
//   0x18 16 bytes, kept                            (walk)
//   0x28 u32  project name (string offset)
//   0x2C u32  major version; above 1 sets Run_NewFormat
//   0x3C u32  window width                          version 8 and up (both)
//   0x40 u32  window height                         version 8 and up (both)
//   0x44 u32  information flags (kInfoFlag*)        version 8 and up (both)
//   0x48 u32, kept; 0x4C 16 bytes for the usage report (walk)
//   0x64 u32  display name (string offset)          version 10 and up
//   0x68 u64  kept                                  version 11 and up
//   0x70 u64  function classification mask          version 12 and up
//   0x78 u32  Steam application id                  version 13 and up
//   0x7C u32  debugger port                         version 14 and up
//   room order: u32 count N, N u32 room indexes, at 0x2C (versions 0-7),
//     0x64 (8, 9), 0x68 (10), 0x70 (11), 0x78 (12), 0x7C (13), 0x80 (14+)
//   version 14 and up with Run_NewFormat, after the room order and five
//   u64 that are not read: f32 game speed, u32 usage report allowed, 16
//   identifier bytes (walk)
#pragma once

#include <cstdint>

// ---------------------------------------------------------- general chunk

// The format number: 800 from the general chunk's first pass, 700 once the
// walk meets a "GEN7" or "GENL" chunk.
constexpr int32_t kDataFormatCurrent = 800;
constexpr int32_t kDataFormatOld = 700;
extern int32_t DataFormatVersion;

// Byte 0 of the general chunk: informational log lines are not written.
extern bool DebugDisabled;

// The game's display name (general chunk version 10 and up; the built-in
// variable game_display_name). A memory-manager copy; null until read.
extern char* CaptionText;

// The window's initial size and the default size of views and of the
// application surface: 800 x 480 until a general chunk of version 8 or up
// is read.
struct SWindowSize {
    int32_t width;
    int32_t height;
};
extern SWindowSize WindowSize;

// Bits of the information flags (general chunk 0x44); every other bit
// travels with the whole word to the graphics start.
constexpr uint32_t kInfoFlagFullScreen = 1u << 0;       // cleared by "-inawindow"
constexpr uint32_t kInfoFlagWaitVBlank = 1u << 1;
constexpr uint32_t kInfoFlagInterpolate = 1u << 3;
constexpr uint32_t kInfoFlagShowCursor = 1u << 5;
constexpr uint32_t kInfoFlagSizeable = 1u << 6;
constexpr uint32_t kInfoFlagScreenKey = 1u << 7;
constexpr uint32_t kInfoFlagZoomButton = 1u << 8;
constexpr uint32_t kInfoFlagSteam = 1u << 12;
constexpr uint32_t kInfoFlagObjectModel = 1u << 15;     // GC_Enabled
constexpr uint32_t kInfoFlagBuiltinSplash = 1u << 16;
// The information flags when the chunk does not carry them (version < 8).
constexpr uint32_t kInfoFlagsDefault = kInfoFlagWaitVBlank;

constexpr uint32_t kDebuggerPortDefault = 6502;

// Everything else the general chunk holds. Texts are memory-manager copies
// owned here for the whole run (a new read frees the old ones); the room
// order is a memory-manager array the room module reads.
struct SGeneralInfo {
    uint8_t version;            // byte 1
    char* configName;           // os_get_config
    uint32_t lastInstanceId;    // the room module's counters: new ids follow
    uint32_t lastTileId;
    uint32_t gameId;            // game_id
    uint8_t block18[16];
    char* projectName;          // game_project_name
    uint32_t majorVersion;
    uint32_t infoFlags;         // the runner's copy (full-screen bit cleared by "-inawindow")
    uint32_t word48;
    uint8_t reportKey[16];      // 0x4C, sent by the usage report as hex
    uint64_t value68;
    uint64_t functionMask;      // all ones below version 12
    uint32_t steamAppId;
    uint32_t debuggerPort;
    int32_t roomOrderCount;
    int32_t* roomOrder;         // room indexes in play order, or null
    double gameSpeed;           // frames per second (0: not given)
    // The game-speed field inside the data image, through which the usage
    // report reads the block after it; -1 when the chunk has none.
    int64_t speedFieldOffset;
    bool reportAllowed;
    uint8_t gameIdentifier[16];
};
extern SGeneralInfo GeneralInfo;

// The general chunk's first pass, made by Code_Load for "GEN7", "GEN8" and
// "GENL" before the built-ins are registered: "Get Header Information\n"
// on the silent console, the fields the first pass owns, then the format
// number 800, Run_NewFormat from the major version, Steam mode from bit 12
// (or the chained-game flag) and GC_Enabled from bit 15. The start-up then
// sets the code format and registers the built-ins, logging
// "InitLCLFunctions\n" first (Runner_ApplyGeneralFirstPass).
// Arguments as every chunk loader's: the chunk's data, its size and the
// first byte of the data file. False when the chunk is too short for its
// version or a text offset is bad.
bool General_LoadFirstPass(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// The chunk walk's read of "GEN8" (and, after setting the format number to
// 700, of "GEN7" and "GENL": General_LoadOld). The start-up applies it
// after a read that succeeds (Runner_ApplyGeneralChunk).
bool General_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool General_LoadOld(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Frees the texts and the room order and puts every general field back to
// its value before any data file (shutdown, and tests).
void General_Free();

// ---------------------------------------------------------- options chunk

// The options of the options chunk. Letters name options that are only
// stored. Defaults are those Options_Reset sets; fields marked "not reset"
// keep their value across walks.
struct SGameOptions {
    bool fullScreen;            // off whenever "-inawindow" was given
    bool optionA;
    bool optionB;
    bool showCursor;            // the cursor chosen when the game starts
    uint32_t numberC;           // 100
    bool optionD;
    bool optionE;
    uint32_t windowColour;      // 0xFFFFFF
    bool setDisplayMode;        // Runner_InitGraphics sets the display mode first
    uint32_t numberF;
    uint32_t numberG;
    uint32_t numberH;
    bool optionI;
    uint32_t numberJ;
    bool optionK[6];            // on
    uint32_t numberL;
    bool optionM;
    bool optionN1;              // not reset
    bool optionN2;              // not reset
    bool optionO;               // on
    uint32_t dataOffsetP;       // not reset; a file offset nothing reads
    bool optionQ;
    bool optionR;               // on (255 stored as 1)
    bool optionS;               // on
    bool optionT;
    bool unsetReadsNumber;      // unset variables read as kUnsetVariableNumber
    bool optionU;               // not reset

    // The game's constants, in chunk order without the consumed
    // "@@SleepMargin" and "@@DrawColour" pairs: memory-manager copies,
    // freed by Options_Reset (Code_Constant_Prepare defines copies).
    int32_t constantCount;
    char** constantNames;
    char** constantValues;

    // "VersionMajor" and "VersionMinor" among the constants (0 when absent),
    // for the debug overlay's "Game : %s v%d.%d".
    int32_t versionMajor;
    int32_t versionMinor;

    // "@@DrawColour": the drawing colour a newer-format game starts with.
    uint32_t drawColour;        // 0 (black)
    bool drawColourGiven;       // the pair was present; kept like the colour

    // The chunk's layout was read (an ignored chunk is not, and a chunk
    // cut short inside its switches and numbers is not): the start-up then
    // gives the window its colour (Runner_ApplyOptionsChunk).
    bool chunkRead;
};
extern SGameOptions Options;

// Option "new audio system": selects the newer audio loaders of the chunk
// walk and the newer audio code. Not reset by Options_Reset.
extern bool NewAudioFlag;

// What a read of an unset variable gives with Options.unsetReadsNumber.
constexpr double kUnsetVariableNumber = 12345678.9;

// The flag-word layout starts with a negative i32 and this value.
constexpr int32_t kOptionsFlagLayoutMark = 2;

// Reads the options chunk and its constants; always true unless a field or
// text lies outside the chunk or the file. A flag-word chunk whose second
// word is not kOptionsFlagLayoutMark is ignored. Sets the switches of the
// chunk (NewAudioFlag, Error_AllFatal, CollisionTreeEnabled and
// CollisionRoundBBox) with the options.
bool Options_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Every option with a default back to it (at the start of every chunk
// walk); also turns the error dialogs on again (Runner_ShowErrors) and
// frees the constants.
void Options_Reset();

// ------------------------------------------------------------ options.ini

// The "Mac" section's about-box and orientation values.
struct SIniOptions {
    int32_t majorVersion;
    int32_t minorVersion;
    int32_t buildVersion;
    char* copyright;            // memory-manager copy, quotes dropped; null when absent
    // Allowed orientations; each keeps its value when its key is absent.
    bool orientLandscape;
    bool orientLandscapeFlipped;
    bool orientPortrait;
    bool orientPortraitFlipped;
};
extern SIniOptions IniOptions;

// Read from the "Mac" section by Runner_ReadIniOptions (Runner/LoadGame.h),
// with CaptionText and the debug switches.
