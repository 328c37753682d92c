#include "Option/Options.h"

#include <cstdlib>
#include <cstring>

#include "Base/Errors.h"
#include "Base/GC_Mutator.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Support/DataImage.h"
#include "Support/RunSwitches.h"

namespace {

constexpr uint64_t kFunctionMaskAll = ~uint64_t(0);
constexpr SWindowSize kWindowSizeDefault = {800, 480};
// The longest side of the general chunk's window size a data file may
// give; sides of 0 or less are refused too.
constexpr int32_t kWindowSideLargest = 16384;

// The general fields before any data file is read.
constexpr SGeneralInfo DefaultGeneralInfo()
{
    SGeneralInfo info = {};
    info.infoFlags = kInfoFlagsDefault;
    info.functionMask = kFunctionMaskAll;
    info.debuggerPort = kDebuggerPortDefault;
    info.speedFieldOffset = -1;
    return info;
}

// The options as Options_Reset leaves them (and as they start).
constexpr SGameOptions DefaultOptions()
{
    SGameOptions options = {};
    options.showCursor = true;
    options.numberC = 100;
    options.windowColour = 0xFFFFFF;
    for (bool& k : options.optionK) k = true;
    options.optionO = true;
    options.optionR = true;
    options.optionS = true;
    return options;
}

} // namespace

int32_t DataFormatVersion = kDataFormatCurrent;
bool DebugDisabled = false;
char* CaptionText = nullptr;
SWindowSize WindowSize = kWindowSizeDefault;
SGeneralInfo GeneralInfo = DefaultGeneralInfo();
SGameOptions Options = DefaultOptions();
bool NewAudioFlag = false;
SIniOptions IniOptions = {};

// =================================================================== general

namespace {

// Where the room order's count stands, by format version: fields added by
// later versions come before it.
uint32_t RoomOrderOffset(uint8_t version)
{
    static const uint32_t kByVersion[] = {0x2C, 0x2C, 0x2C, 0x2C, 0x2C, 0x2C, 0x2C, 0x2C,
                                          0x64, 0x64, 0x68, 0x70, 0x78, 0x7C};
    return version < sizeof kByVersion / sizeof kByVersion[0] ? kByVersion[version] : 0x80;
}

// Replaces an owned copy with a copy of the text (null for none).
void SetText(char** slot, const char* text)
{
    MemoryManager_Free(*slot);
    *slot = String_Duplicate(text);
}

// Window size and information flags (version 8 and up), read by both
// passes; the runner's copy of the flags loses the full-screen bit under
// "-inawindow".
void ReadWindowFields(CDataChunk& chunk, uint8_t version)
{
    uint32_t flags = kInfoFlagsDefault;
    WindowSize = kWindowSizeDefault;
    if (version >= 8) {
        WindowSize.width = chunk.I32(0x3C);
        WindowSize.height = chunk.I32(0x40);
        flags = chunk.U32(0x44);
    }
    if (Runner_InAWindow) flags &= ~kInfoFlagFullScreen;
    GeneralInfo.infoFlags = flags;
    GC_Enabled = (flags & kInfoFlagObjectModel) != 0;
}

// The first pass's fields, read into locals first so that a damaged chunk
// leaves the state as it was.
bool ReadFirstPassFields(CDataChunk& chunk)
{
    const uint8_t version = chunk.U8(1);
    const char* configName = chunk.String(0x08);
    const char* projectName = chunk.String(0x28);
    const char* displayName = version >= 10 ? chunk.String(0x64) : nullptr;
    const uint64_t value68 = version >= 11 ? chunk.U64(0x68) : 0;
    const uint64_t mask = version >= 12 ? chunk.U64(0x70) : kFunctionMaskAll;
    const uint32_t steamAppId = version >= 13 ? chunk.U32(0x78) : 0;
    const uint32_t port = version >= 14 ? chunk.U32(0x7C) : kDebuggerPortDefault;
    const uint32_t gameId = chunk.U32(0x14);
    const uint32_t majorVersion = chunk.U32(0x2C);
    if (version >= 8) chunk.Bytes(0x3C, 12);
    if (chunk.Image().Failed()) return false;
    // Every surface, view port and window of the game starts from this
    // size: one no display or graphics driver could hold is refused here.
    const int32_t width = version >= 8 ? chunk.I32(0x3C) : kWindowSizeDefault.width;
    const int32_t height = version >= 8 ? chunk.I32(0x40) : kWindowSizeDefault.height;
    if (width < 1 || width > kWindowSideLargest || height < 1 || height > kWindowSideLargest) {
        ErrorConsole->Output("Bad data in the general chunk: a window of %d x %d pixels (each side must be 1 to %d)\n",
                             width, height, kWindowSideLargest);
        return false;
    }

    DebugDisabled = chunk.U8(0) != 0;
    GeneralInfo.version = version;
    SetText(&GeneralInfo.configName, configName);
    GeneralInfo.gameId = gameId;
    SetText(&GeneralInfo.projectName, projectName);
    GeneralInfo.majorVersion = majorVersion;
    ReadWindowFields(chunk, version);
    if (displayName != nullptr) SetText(&CaptionText, displayName);
    GeneralInfo.value68 = value68;
    GeneralInfo.functionMask = mask;
    GeneralInfo.steamAppId = steamAppId;
    GeneralInfo.debuggerPort = port;
    return true;
}

// Bytes of the fixed fields the walk reads (0x0C to the end of the
// 16-byte block at 0x4C), and of the block after the room order.
constexpr uint32_t kWalkFieldsStart = 0x0C;
constexpr uint32_t kWalkFieldsEnd = 0x5C;
constexpr uint32_t kTimingBlockSize = 24;

// The timing block follows the room order and five unread u64.
uint32_t TimingBlockOffset(uint32_t roomCount) { return 0x84 + 4 * roomCount + 40; }

// Room order: a count and that many room indexes, already checked to lie
// inside the chunk.
bool ReadRoomOrder(CDataChunk& chunk, uint32_t at, uint32_t count)
{
    MemoryManager_Free(GeneralInfo.roomOrder);
    GeneralInfo.roomOrder = nullptr;
    GeneralInfo.roomOrderCount = 0;
    if (count == 0) return true;
    GeneralInfo.roomOrder =
        static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * 4, __FILE__, __LINE__, false));
    if (GeneralInfo.roomOrder == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) GeneralInfo.roomOrder[i] = chunk.I32(at + 4 + 4 * i);
    GeneralInfo.roomOrderCount = int32_t(count);
    return true;
}

// Version 14 and up with the newer format: game speed, the usage report's
// switch and the game's identifier.
void ReadTimingBlock(CDataChunk& chunk, uint32_t at)
{
    GeneralInfo.gameSpeed = chunk.F32(at);
    GeneralInfo.reportAllowed = chunk.U32(at + 4) != 0;
    memcpy(GeneralInfo.gameIdentifier, chunk.Bytes(at + 8, 16), 16);
    GeneralInfo.speedFieldOffset = chunk.Start() + at;
}

} // namespace

bool General_LoadFirstPass(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    SilentConsole->Output("Get Header Information\n");
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    // A refused window size is no read failure: its line is already out.
    if (!ReadFirstPassFields(chunk)) return image.Failed() && image.Report("general chunk");
    DataFormatVersion = kDataFormatCurrent;
    Run_NewFormat = GeneralInfo.majorVersion > 1;
    if ((GeneralInfo.infoFlags & kInfoFlagSteam) != 0 || Run_ChainedGame) SteamMode = true;
    return true;
}

bool General_Load(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    // Every range the walk reads is checked before anything changes.
    const uint8_t version = chunk.U8(1);
    const uint32_t orderAt = RoomOrderOffset(version);
    const uint32_t rooms = chunk.CountedTable(orderAt, 4);
    const bool timing = version >= 14 && Run_NewFormat;
    chunk.Bytes(kWalkFieldsStart, kWalkFieldsEnd - kWalkFieldsStart);
    if (timing) chunk.Bytes(TimingBlockOffset(rooms), kTimingBlockSize);
    if (image.Failed()) return image.Report("general chunk");

    GeneralInfo.version = version;
    GeneralInfo.lastInstanceId = chunk.U32(0x0C);
    GeneralInfo.lastTileId = chunk.U32(0x10);
    GeneralInfo.gameId = chunk.U32(0x14);
    memcpy(GeneralInfo.block18, chunk.Bytes(0x18, 16), 16);
    GeneralInfo.word48 = chunk.U32(0x48);
    memcpy(GeneralInfo.reportKey, chunk.Bytes(0x4C, 16), 16);
    ReadWindowFields(chunk, version);
    GeneralInfo.speedFieldOffset = -1;
    if (!ReadRoomOrder(chunk, orderAt, rooms)) return false;
    if (timing) ReadTimingBlock(chunk, TimingBlockOffset(rooms));
    return image.Report("general chunk");
}

bool General_LoadOld(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    DataFormatVersion = kDataFormatOld;
    return General_Load(chunkData, size, fileStart);
}

void General_Free()
{
    MemoryManager_Free(GeneralInfo.configName);
    MemoryManager_Free(GeneralInfo.projectName);
    MemoryManager_Free(GeneralInfo.roomOrder);
    MemoryManager_Free(CaptionText);
    GeneralInfo = DefaultGeneralInfo();
    CaptionText = nullptr;
    WindowSize = kWindowSizeDefault;
    DataFormatVersion = kDataFormatCurrent;
    DebugDisabled = false;
}

// =================================================================== options

namespace {

// A switch of the options chunk: its u32 in the older layout, its bit in
// the flag word of the newer one.
struct SOptionSwitch {
    bool* target;
    uint32_t oldOffset;
    uint32_t bit;
};

// A number: its u32 in each layout.
struct SOptionNumber {
    uint32_t* target;
    uint32_t oldOffset;
    uint32_t newOffset;
};

const SOptionSwitch kSwitches[] = {
    {&Options.fullScreen, 0x00, 0},   {&Options.optionA, 0x04, 1},      {&NewAudioFlag, 0x08, 2},
    {&Options.optionB, 0x0C, 3},      {&Options.showCursor, 0x10, 4},   {&Options.optionD, 0x18, 5},
    {&Options.optionE, 0x1C, 6},      {&Options.setDisplayMode, 0x24, 7}, {&Options.optionI, 0x34, 8},
    {&Options.optionK[0], 0x3C, 9},   {&Options.optionK[1], 0x40, 10},  {&Options.optionK[2], 0x44, 11},
    {&Options.optionK[3], 0x48, 12},  {&Options.optionK[4], 0x4C, 13},  {&Options.optionK[5], 0x50, 14},
    {&Options.optionM, 0x58, 15},     {&Options.optionO, 0x5C, 16},     {&Options.optionQ, 0x6C, 17},
    {&Options.optionS, 0x74, 18},     {&Options.optionT, 0x7C, 20},     {&Error_AllFatal, 0x80, 21},
    {&Options.unsetReadsNumber, 0x84, 22},
};

const SOptionNumber kNumbers[] = {
    {&Options.numberC, 0x14, 0x10}, {&Options.windowColour, 0x20, 0x14}, {&Options.numberF, 0x28, 0x18},
    {&Options.numberG, 0x2C, 0x1C}, {&Options.numberH, 0x30, 0x20},      {&Options.numberJ, 0x38, 0x24},
    {&Options.numberL, 0x54, 0x28}, {&Options.dataOffsetP, 0x68, 0x34},
};

// Option U exists from general chunk version 5 on.
constexpr uint32_t kOptionUOldOffset = 0x88;
constexpr uint32_t kOptionUBit = 23;
constexpr uint32_t kOptionROldOffset = 0x70;
constexpr uint32_t kOptionRNewOffset = 0x38;

// Where the constants' count stands in each layout; the pairs follow it.
constexpr uint32_t kConstantsOldOffset = 0x8C;
constexpr uint32_t kConstantsNewOffset = 0x3C;

void ReadOldLayout(CDataChunk& chunk)
{
    for (const SOptionSwitch& s : kSwitches) *s.target = chunk.U32(s.oldOffset) != 0;
    for (const SOptionNumber& n : kNumbers) *n.target = chunk.U32(n.oldOffset);
    Options.optionR = chunk.U32(kOptionROldOffset) != 0;
    Options.optionN1 = false;
    Options.optionN2 = false;
    if (GeneralInfo.version >= 5) Options.optionU = chunk.U32(kOptionUOldOffset) != 0;
}

void ReadFlagLayout(CDataChunk& chunk)
{
    const uint64_t flags = chunk.U64(8);
    auto bit = [flags](uint32_t n) { return ((flags >> n) & 1) != 0; };
    for (const SOptionSwitch& s : kSwitches) *s.target = bit(s.bit);
    for (const SOptionNumber& n : kNumbers) *n.target = chunk.U32(n.newOffset);
    Options.optionR = chunk.U32(kOptionRNewOffset) != 0;
    Options.optionN1 = bit(24);
    Options.optionN2 = bit(25);
    CollisionTreeEnabled = bit(26) || Run_NewFormat;
    CollisionRoundBBox = bit(27) || Run_NewFormat;
    if (GeneralInfo.version >= 5) Options.optionU = bit(kOptionUBit);
}

// The pairs the runner takes for itself instead of storing them.
struct SRunnerConstant {
    const char* name;
    void (*apply)(const char* value);
};

const SRunnerConstant kRunnerConstants[] = {
    {"@@SleepMargin", [](const char* value) { Timing_SetSleepMargin(atoi(value)); }},
    {"@@DrawColour",
     [](const char* value) {
         Options.drawColour = uint32_t(strtoll(value, nullptr, 0));
         Options.drawColourGiven = true;
     }},
};

const SRunnerConstant* FindRunnerConstant(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr) return nullptr;
    for (const SRunnerConstant& constant : kRunnerConstants)
        if (strcmp(name, constant.name) == 0) return &constant;
    return nullptr;
}

void KeepConstant(int32_t slot, const char* name, const char* value)
{
    Options.constantNames[slot] = String_Duplicate(name != nullptr ? name : "");
    Options.constantValues[slot] = String_Duplicate(value != nullptr ? value : "");
    if (name == nullptr || value == nullptr) return;
    if (strcmp(name, "VersionMajor") == 0) Options.versionMajor = atoi(value);
    if (strcmp(name, "VersionMinor") == 0) Options.versionMinor = atoi(value);
}

void FreeConstants()
{
    for (int32_t i = 0; i < Options.constantCount; ++i) {
        MemoryManager_Free(Options.constantNames[i]);
        MemoryManager_Free(Options.constantValues[i]);
    }
    MemoryManager_Free(Options.constantNames);
    MemoryManager_Free(Options.constantValues);
    Options.constantNames = nullptr;
    Options.constantValues = nullptr;
    Options.constantCount = 0;
}

// Two passes over the pairs {name, value}: the first consumes the runner's
// own pairs and counts the rest, the second copies the rest in order.
bool ReadConstants(CDataChunk& chunk, uint32_t countAt)
{
    CDataImage& image = chunk.Image();
    const uint32_t count = chunk.CountedTable(countAt, 8);
    int32_t kept = 0;
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t at = countAt + 4 + 8 * i;
        const char* value = chunk.String(at + 4);
        const SRunnerConstant* own = FindRunnerConstant(chunk.String(at), value);
        if (own != nullptr) own->apply(value);
        else ++kept;
    }
    if (image.Failed()) return false;
    FreeConstants();
    if (kept == 0) return true;
    const uint64_t bytes = uint64_t(kept) * sizeof(char*);
    Options.constantNames = static_cast<char**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    Options.constantValues = static_cast<char**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (Options.constantNames == nullptr || Options.constantValues == nullptr) {
        FreeConstants();
        return false;
    }
    Options.constantCount = kept;
    int32_t slot = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = countAt + 4 + 8 * i;
        const char* name = chunk.String(at);
        const char* value = chunk.String(at + 4);
        if (FindRunnerConstant(name, value) == nullptr) KeepConstant(slot++, name, value);
    }
    return true;
}

} // namespace

bool Options_Load(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    const bool flagLayout = chunk.I32(0) < 0;
    if (flagLayout && chunk.I32(4) != kOptionsFlagLayoutMark) return image.Report("options chunk");
    if (flagLayout) ReadFlagLayout(chunk);
    else ReadOldLayout(chunk);
    if (Runner_InAWindow) Options.fullScreen = false;
    if (!image.Failed()) Options.chunkRead = true;
    if (!image.Failed()) ReadConstants(chunk, flagLayout ? kConstantsNewOffset : kConstantsOldOffset);
    return image.Report("options chunk");
}

void Options_Reset()
{
    // The constant table copies what it defines, so the old constants have
    // no other holder and go here.
    FreeConstants();
    const SGameOptions kept = Options;
    Options = DefaultOptions();
    Options.optionN1 = kept.optionN1;
    Options.optionN2 = kept.optionN2;
    Options.optionU = kept.optionU;
    Options.dataOffsetP = kept.dataOffsetP;
    Options.drawColour = kept.drawColour;
    Options.drawColourGiven = kept.drawColourGiven;
    Error_AllFatal = false;
    Runner_ShowErrors = true;
}
