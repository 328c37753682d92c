#include "Runner/LoadGame.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Background/Background_Main.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/StackTrace.h"
#include "Debug/Debug_Interpreter.h"
#include "Extension/Extension_Main.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "IO/IO_Main.h"
#include "Javascript/JS_Init.h"
#include "Language/Language_Manager.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Option/Options.h"
#include "Particle/Particle_Main.h"
#include "Path/Path_Main.h"
#include "Physics/PhysicsAssert.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/PlatformWindow.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Room/Room_Main.h"
#include "Room/Room_Views.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Report.h"
#include "Runner/LoadSupport.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Support/DataImage.h"
#include "Support/IniFile.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable.h"

SCompiledCodeLink* Runner_CompiledCodeLink = nullptr;
void (*Runner_LinkFiller)(SCompiledCodeLink* link) = nullptr;

namespace {

// Longest text of the error window.
constexpr size_t kErrorWindowTextSize = 1024;
// "FORM" and the size word: a data file of only this many bytes holds no
// chunks.
constexpr uint32_t kDataFileHeaderSize = 8;
// The collector generation of the global object: the oldest.
constexpr int32_t kGlobalObjectGeneration = 3;

void ReplaceText(char** slot, const char* text)
{
    MemoryManager_Free(*slot);
    *slot = String_Duplicate(text);
}

} // namespace

// =============================================================== finding

namespace {

// The link record, filled by the compiled code; it names the compiled
// functions and the stack-trace head.
void MakeLinkRecord()
{
    if (Runner_LinkFiller == nullptr || Runner_CompiledCodeLink != nullptr) return;
    auto* link = static_cast<SCompiledCodeLink*>(
        MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
    if (link == nullptr) return;
    Runner_LinkFiller(link);
    Runner_CompiledCodeLink = link;
    Code_CompiledFunctions = {link->functionTable, link->functionCount};
    StackTrace_Head = link->stackTraceHead;
}

// Something exists at the path as given, without the bundle's mapping.
bool PathExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// The game file path for "-game": the name's bundle place when it is
// there, else the name itself when a file of that name exists (the bundle
// lowers the letters of names below the game folder, which would lose a
// data file named with capitals), else its save-area place. False when the
// name maps nowhere.
bool ChooseGamePath(bool* fromBundle)
{
    char path[kLoadSavePathCapacity];
    *fromBundle = LoadSave_BundleFileExists(GameDataPath);
    if (*fromBundle) {
        LoadSave_MapBundlePath(path, GameDataPath);
    } else if (PathExists(GameDataPath) && strlen(GameDataPath) < sizeof path) {
        *fromBundle = true;
        strcpy(path, GameDataPath);
    } else {
        LoadSave_MapSavePath(path, GameDataPath);
    }
    if (path[0] == 0) return false;
    ReplaceText(&Runner_GameFilePath, path);
    SilentConsole->Output("RunnerLoadGame() - %s\n", path);
    return true;
}

// "options.ini" in the data file's folder, handed to the modules that read
// it. A path without a folder looks for none.
void ReadOptionsIni(const char* gamePath)
{
    const char* slash = strrchr(gamePath, '/');
    const char* backslash = strrchr(gamePath, '\\');
    if (slash == nullptr || (backslash != nullptr && backslash > slash)) slash = backslash;
    if (slash == nullptr) return;
    std::string path(gamePath, size_t(slash - gamePath));
    path += "/options.ini";
    ReplaceText(&Runner_OptionsIniPath, path.c_str());
    SilentConsole->Output("Checking if INIFile exists at %s\n", path.c_str());
    if (File_Exists(path.c_str())) {
        SilentConsole->Output("INIFile %s Exists, loading....\n", path.c_str());
        IniFile* ini = new IniFile(path.c_str(), true);
        if (Runner_OptionsIni != nullptr && Run_ChainedGame) {
            delete ini;
        } else if (ini != nullptr) {
            delete Runner_OptionsIni;
            Runner_OptionsIni = ini;
        }
    }
    Runner_ReadIniOptions(Runner_OptionsIni);
    IO_ReadOptions(Runner_OptionsIni);
}

// ---------------------------------------------------------- options.ini

constexpr const char* kIniSection = "Mac";

// A copy of the text without one surrounding pair of double quotes.
char* CopyUnquoted(const char* text)
{
    const size_t length = strlen(text);
    if (length < 2 || text[0] != '"' || text[length - 1] != '"') return String_Duplicate(text);
    char* copy = static_cast<char*>(MemoryManager_Alloc(length - 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    memcpy(copy, text + 1, length - 2);
    copy[length - 2] = 0;
    return copy;
}

void ReadOrientation(IniFile* ini, const char* key, bool* flag)
{
    const char* value = ini->ReadString(kIniSection, key, nullptr);
    if (value == nullptr) return;
    if (strcmp(value, "True") == 0) *flag = true;
    else if (strcmp(value, "False") == 0) *flag = false;
    else *flag = atoi(value) != 0;
}

void ReadDebugSwitches(IniFile* ini)
{
    const char* debug = ini->ReadString(kIniSection, "Debug", nullptr);
    if (debug != nullptr && atoi(debug) != 0) {
        Runner_DebugMode = true;
        DebugOverlayFlags = kDebugOverlayFrameTime;
        Physics_EnableAssertReports();
    } else if (debug != nullptr) {
        Runner_DebugMode = false;
    }
    const char* trace = ini->ReadString(kIniSection, "Trace", nullptr);
    if (trace != nullptr) Runner_ScriptTrace = atoi(trace) != 0;
}

// The debug file's tables, from chunks of non-zero size; each table needs
// the 4 bytes its address skips.
void WalkDebugFile(SDebugFile* debug)
{
    CDataImage image(debug->image, debug->size);
    CChunkWalker walker(&image);
    SDataChunkHeader chunk;
    while (walker.Next(&chunk)) {
        SilentConsole->Output("Process Chunk: %s   %d\n", chunk.name, int32_t(chunk.size));
        if (chunk.size < 4) continue;
        if (chunk.tag == DataImage_Tag("DBGI")) debug->lineTables = chunk.offset + 4;
        if (chunk.tag == DataImage_Tag("SCPT")) debug->sourceOffsets = chunk.offset + 4;
        if (chunk.tag == DataImage_Tag("INST")) {
            debug->instanceNameCount = image.U32(chunk.offset);
            debug->instanceNames = chunk.offset + 4;
        }
    }
    // A damaged debug file is only a loss of debug information.
    if (image.Failed()) {
        image.Report("debug file");
        debug->lineTables = debug->sourceOffsets = debug->instanceNames = debug->instanceNameCount = 0;
    }
}

void ReadDebugFile(const char* gamePath)
{
    const char* dot = strrchr(gamePath, '.');
    if (dot == nullptr) return;
    std::string path(gamePath, size_t(dot - gamePath));
    path += ".zqdebug";
    ReplaceText(&Runner_DebugFile.path, path.c_str());
    if (!LoadSave_BundleFileExists(path.c_str())) return;
    int32_t length = 0;
    uint8_t* image = LoadSave_ReadFile(path.c_str(), &length);
    if (image == nullptr) return;
    Runner_UseDebugFile(image, uint32_t(length));
}

bool ReadDataImage(const char* gamePath, bool fromBundle)
{
    SilentConsole->Output("Reading File %s\n", gamePath);
    MemoryManager_PushContext("WAD file");
    int32_t length = 0;
    uint8_t* image = fromBundle ? LoadSave_ReadFile(gamePath, &length) : LoadSave_ReadSaveFile(gamePath, &length);
    MemoryManager_PopContext();
    if (image == nullptr) {
        ErrorConsole->Output("FAILED to load File %s\n", gamePath);
        return false;
    }
    SilentConsole->Output("Loaded File %s(%d)\n", gamePath, length);
    MemoryManager_Free(GameDataImage);
    GameDataImage = image;
    GameDataImageSize = uint32_t(length);
    if (length >= 4 && (memcmp(image, "FORM", 4) == 0 || memcmp(image, "MROF", 4) == 0))
        SilentConsole->Output("IFF wad found\n");
    return true;
}

int32_t NoGame()
{
    if (Run_ChainedGame) Fast_GameEnd();
    return kRunnerLoadNoGame;
}

} // namespace

const char* Runner_NotAFile(const char* path)
{
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0 || S_ISREG(info.st_mode)) return nullptr;
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    return "neither a file nor a folder";
}

void Runner_ReadIniOptions(IniFile* ini)
{
    if (ini == nullptr) return;
    const char* displayName = ini->ReadString(kIniSection, "DisplayName", nullptr);
    if (displayName != nullptr) {
        MemoryManager_Free(CaptionText);
        CaptionText = CopyUnquoted(displayName);
    }
    const char* copyright = ini->ReadString(kIniSection, "Copyright", nullptr);
    if (copyright != nullptr) {
        MemoryManager_Free(IniOptions.copyright);
        IniOptions.copyright = CopyUnquoted(copyright);
    }
    IniOptions.majorVersion = ini->ReadInt(kIniSection, "MajorVersion", IniOptions.majorVersion);
    IniOptions.minorVersion = ini->ReadInt(kIniSection, "MinorVersion", IniOptions.minorVersion);
    IniOptions.buildVersion = ini->ReadInt(kIniSection, "BuildVersion", IniOptions.buildVersion);
    ReadOrientation(ini, "OrientLandscape", &IniOptions.orientLandscape);
    ReadOrientation(ini, "OrientLandscapeFlipped", &IniOptions.orientLandscapeFlipped);
    ReadOrientation(ini, "OrientPortrait", &IniOptions.orientPortrait);
    ReadOrientation(ini, "OrientPortraitFlipped", &IniOptions.orientPortraitFlipped);
    ReadDebugSwitches(ini);
}

void Runner_ResetIniOptions()
{
    MemoryManager_Free(IniOptions.copyright);
    IniOptions = {};
}

int32_t RunnerLoadGame()
{
    SilentConsole->Output("RunnerLoadGame: %s\n", GameDataPath != nullptr ? GameDataPath : "");
    MakeLinkRecord();
    const bool named = GameDataPath != nullptr && GameDataPath[0] != 0;
    const char* fallback = named || Runner_Headless ? nullptr : Runner_DefaultGameFile();
    if (fallback != nullptr) {
        ReplaceText(&GameDataPath, fallback);
        Platform_MarkFoldersStale();
    }
    if (GameDataPath == nullptr || GameDataPath[0] == 0) {
        ErrorConsole->Output("No game data file was named: start the runner with -game FILE\n");
        return NoGame();
    }
    bool fromBundle = false;
    const bool found = ChooseGamePath(&fromBundle);
    const char* notAFile = found ? Runner_NotAFile(Runner_GameFilePath) : nullptr;
    if (notAFile != nullptr) {
        ErrorConsole->Output("The game data file %s is not a file: it is %s\n", Runner_GameFilePath, notAFile);
        return NoGame();
    }
    if (found) {
        ReadOptionsIni(Runner_GameFilePath);
        ReadDebugFile(Runner_GameFilePath);
    }
    if (!found || !ReadDataImage(Runner_GameFilePath, fromBundle)) {
        char text[kErrorWindowTextSize];
        snprintf(text, sizeof text, "Unable to find game!!: %s", GameDataPath);
        Platform_ShowErrorWindow(text);
        return NoGame();
    }
    const char* path = Runner_GameFilePath;
    if (Runner_FirstGamePath == nullptr) Runner_FirstGamePath = String_Duplicate(path);
    LoadSave_InitWorkingDirectory();
    return kRunnerLoadOk;
}

// ================================================== the game data's effects

void Runner_ApplyGeneralFirstPass()
{
    Code_NewCodeFormat = GeneralInfo.version > 14;
    SilentConsole->Output("InitLCLFunctions\n");
    InitLCLFunctions();
}

void Runner_InstallFirstPassHook()
{
    Code_SetFirstPassHook(Runner_ApplyGeneralFirstPass);
}

void Runner_ApplyGeneralChunk(const uint8_t* chunk, const uint8_t* fileStart)
{
    if (GC_Enabled) JS_Init();
    const int64_t block = GeneralInfo.speedFieldOffset;
    Run_SetReportSource(block >= 0 ? chunk : nullptr, block >= 0 ? fileStart + block : nullptr);
}

void Runner_ApplyOptionsChunk()
{
    if (Options.chunkRead) Window_SetColour(Options.windowColour);
}

// ============================================================ chunk walk

namespace {

typedef bool (*TChunkLoader)(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// The general and options chunks: the game-data module reads them, and
// what they mean for the modules above it follows at once. A general chunk
// that fails to read changes nothing above; the options chunk's colour
// follows its layout even when its constants then fail.
bool LoadGeneral(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    if (!General_Load(chunk, size, fileStart)) return false;
    Runner_ApplyGeneralChunk(chunk, fileStart);
    return true;
}

bool LoadGeneralOld(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    if (!General_LoadOld(chunk, size, fileStart)) return false;
    Runner_ApplyGeneralChunk(chunk, fileStart);
    return true;
}

bool LoadOptions(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    const bool loaded = Options_Load(chunk, size, fileStart);
    Runner_ApplyOptionsChunk();
    return loaded;
}

bool LoadSounds(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    return NewAudioFlag ? Audio_Load(chunk, size, fileStart) : Sound_Init(chunk, size, fileStart);
}

bool LoadAudioGroups(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    return !NewAudioFlag || AudioGroup_Load(chunk, size, fileStart);
}

bool LoadWaves(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    return NewAudioFlag ? Audio_WAVs(chunk, size, fileStart, 0) : Wave_Init(chunk, size, fileStart);
}

bool LoadEmbeddedImages(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    const bool loaded = EmbeddedImage_Load(chunk, size, fileStart);
    Particle_BindShapeImages();
    return loaded;
}

void FreeGlobalInit()
{
    MemoryManager_Free(Runner_GlobalInit.codes);
    Runner_GlobalInit = {nullptr, 0};
}

// "GLOB": a count and that many code indexes.
bool KeepGlobalInit(const uint8_t* chunkData, uint32_t size, const uint8_t* fileStart)
{
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk chunk(&image, chunkData, size);
    const uint32_t count = chunk.CountedTable(0, 4);
    if (image.Failed()) return image.Report("global initialisation chunk");
    FreeGlobalInit();
    if (count == 0) return true;
    Runner_GlobalInit.codes =
        static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * 4, __FILE__, __LINE__, false));
    if (Runner_GlobalInit.codes == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) Runner_GlobalInit.codes[i] = chunk.I32(4 + 4 * i);
    Runner_GlobalInit.count = int32_t(count);
    return true;
}

// Every tag the walk knows. A null loader passes the chunk over: the
// string and variable chunks are read by Code_Load, the others by nobody.
struct SChunkLoader {
    uint32_t tag;
    TChunkLoader load;
};

const SChunkLoader kChunkLoaders[] = {
    {DataImage_Tag("GEN8"), LoadGeneral},
    {DataImage_Tag("GEN7"), LoadGeneralOld},
    {DataImage_Tag("GENL"), LoadGeneralOld},
    {DataImage_Tag("OPTN"), LoadOptions},
    {DataImage_Tag("EXTN"), Extension_Load},
    {DataImage_Tag("SOND"), LoadSounds},
    {DataImage_Tag("AGRP"), LoadAudioGroups},
    {DataImage_Tag("AUDO"), LoadWaves},
    {DataImage_Tag("SPRT"), Sprite_Load},
    {DataImage_Tag("BGND"), Background_Load},
    {DataImage_Tag("FONT"), Font_Load},
    {DataImage_Tag("TPAG"), Texture_KeepPageEntries},
    {DataImage_Tag("TXTR"), Texture_Load},
    {DataImage_Tag("EMBI"), LoadEmbeddedImages},
    {DataImage_Tag("PATH"), Path_Load},
    {DataImage_Tag("TMLN"), TimeLine_Load},
    {DataImage_Tag("OBJT"), Object_Load},
    {DataImage_Tag("ROOM"), Room_Load},
    {DataImage_Tag("SCPT"), Script_Load},
    {DataImage_Tag("SHDR"), Shader_LoadChunk},
    {DataImage_Tag("LANG"), Language_Load},
    {DataImage_Tag("CODE"), Code_PrepareBytecode},
    {DataImage_Tag("FUNC"), Code_BindFunctions},
    {DataImage_Tag("GLOB"), KeepGlobalInit},
    {DataImage_Tag("VARI"), nullptr},
    {DataImage_Tag("STRG"), nullptr},
    {DataImage_Tag("DAFL"), nullptr},
    {DataImage_Tag("HELP"), nullptr},
    {DataImage_Tag("STAT"), nullptr},
    {DataImage_Tag("RASP"), nullptr},
    {DataImage_Tag("PSPS"), nullptr},
};

const SChunkLoader* FindLoader(uint32_t tag)
{
    for (const SChunkLoader& loader : kChunkLoaders)
        if (loader.tag == tag) return &loader;
    return nullptr;
}

// Every resource module back to empty before the chunks are read, in the
// order their owners expect; the texture pages and the global
// initialisation list of the previous load go too, and the language
// tables that point into the previous image.
void ResetResourceModules()
{
    static void (*const kResets[])() = {
        Audio_ResetAssets, Sprite_Init, Background_Init, Path_FreeAll, Script_Reset, Font_Init,
        TimeLine_FreeAll,  Object_Init, Room_Init,       Options_Reset, Texture_ResetPages, FreeGlobalInit,
        Language_Reset,    Sound_FreeAll,     Shader_FreeAll,
    };
    for (void (*reset)() : kResets) reset();
    // Registered at start-up too; again here so that a load entered
    // without the start-up's module initialisation finds the names.
    Runner_RegisterAssetKinds();
}

// The global object: a slot for every instance and global variable, all
// unset, in the oldest collector generation, with no enclosing scope.
void MakeGlobalObject()
{
    const int32_t slots = Code_InstanceVariableCount > Code_GlobalVariableCount ? Code_InstanceVariableCount
                                                                                : Code_GlobalVariableCount;
    ZQObjectBase* global = ZQObjectBase::Alloc(uint32_t(slots > 0 ? slots : 0), KIND_UNSET, true);
    if (global == nullptr) return;
    global->generation = kGlobalObjectGeneration;
    global->outerScope = nullptr;
    GlobalObject = global;
    GlobalScope = global;
}

// One chunk to its loader; false when the tag is unknown or the loader
// failed.
bool LoadChunk(const SDataChunkHeader& chunk)
{
    const SChunkLoader* loader = FindLoader(chunk.tag);
    if (loader == nullptr) {
        DebugConsole->Output("unknown Chunk %s:%d\n", chunk.name, int32_t(chunk.size));
        return false;
    }
    if (loader->load == nullptr || loader->load(GameDataImage + chunk.offset, chunk.size, GameDataImage)) return true;
    DataImage_ReportChunk(CDataImage(), chunk);
    return false;
}

bool WalkChunks()
{
    CDataImage image(GameDataImage, GameDataImageSize);
    if (GameDataImage == nullptr) return true;
    if (!DataImage_HasChunks(image)) {
        DataImage_ReportContainer(image);
        return false;
    }
    bool loaded = true;
    CChunkWalker walker(&image);
    SDataChunkHeader chunk;
    while (walker.Next(&chunk)) {
        SilentConsole->Output("Process Chunk: %s   %d\n", chunk.name, int32_t(chunk.size));
        if (chunk.size == 0) continue;
        MemoryManager_PushContext(chunk.name);
        const bool known = FindLoader(chunk.tag) != nullptr;
        const bool ok = LoadChunk(chunk);
        MemoryManager_PopContext();
        loaded &= ok;
        // A damaged chunk stops the walk; an unknown one does not.
        if (!ok && known) return false;
    }
    if (!image.Failed()) return loaded;
    DataImage_ReportChunk(image, chunk);
    return false;
}

} // namespace

bool LoadGameData()
{
    SilentConsole->Output("LoadGameData()\n");
    SilentConsole->Output("initialise everything!\n");
    ResetResourceModules();
    if (Runner_CompiledCodeLink != nullptr) Code_PrepareLinkVariables(Runner_CompiledCodeLink);
    MakeGlobalObject();
    // Cameras exist only in the newer format, which the general chunk's
    // first pass has told: a new load starts their list again with the
    // default camera, before the rooms' views make theirs.
    if (Run_NewFormat) {
        CameraManager.Reset();
        Room_InitViewCamera();
    }
    const bool loaded = WalkChunks();
    if (GC_Enabled) JS_CreateResourceObject();
    if (Runner_CompiledCodeLink != nullptr) Code_BindLinkReferences(Runner_CompiledCodeLink);
    return loaded;
}

// ============================================================== checking

namespace {

void RefuseGame(const char* what)
{
    ErrorConsole->Output("The data file %s %s\n", Runner_GameFilePath != nullptr ? Runner_GameFilePath : "", what);
}

} // namespace

bool Runner_CheckFirstPass()
{
    if (GameDataImage != nullptr && GameDataImageSize == kDataFileHeaderSize) {
        RefuseGame("holds only its 8-byte header and no chunks");
        return false;
    }
    if (!Code_Chunks.generalRead) {
        RefuseGame("has no general chunk (GEN8), so it names no game and no built-in function can be bound");
        return false;
    }
    const int32_t mismatch = Code_FirstLinkMismatch();
    if (mismatch < 0) return true;
    const char* entry = Code_Chunks.entries[mismatch].name;
    char what[512];
    snprintf(what, sizeof what,
             "names code entry %d \"%.160s\" where the game's compiled code has \"%.160s\": it was not written "
             "for this game",
             mismatch, entry != nullptr ? entry : "", Code_CompiledFunctions.entries[mismatch].unitName);
    RefuseGame(what);
    return false;
}

bool Runner_CheckStartRoom()
{
    const int32_t first = Room_First();
    if (Room_Exists(first)) return true;
    char what[160];
    if (Room_Count() == 0)
        snprintf(what, sizeof what, "has no rooms");
    else if (first < 0)
        snprintf(what, sizeof what, "has no room to start in: its room order is empty");
    else
        snprintf(what, sizeof what,
                 "has no room to start in: its room order starts with room %d, which it does not hold", first);
    RefuseGame(what);
    return false;
}

// ============================================================= preparing

namespace {

// The sound hardware and every sound asset, then the audio groups.
bool PrepareSounds()
{
    if (!Sound_Prepare()) return false;
    Audio_Prepare();
    return true;
}

} // namespace

SPrepareStep Runner_PrepareSteps[kRunnerPrepareStepCount] = {
    {Extension_Prepare, "Extension_Prepare() \n", "Failed to prepare extension packages."},
    {Code_Constant_Prepare, "Code_Constant_Prepare() \n", "Failed to define the constants."},
    {Script_Prepare, "Script_Prepare() \n", "Failed to compile the scripts."},
    {TimeLine_Prepare, "TimeLine_Prepare() \n", "Failed to compile the actions in the time lines."},
    {Object_Prepare, "Object_Prepare() \n", "Failed to compile the actions in the objects."},
    {Room_Prepare, "Room_Prepare() \n", "Failed to compile the actions in the objects."},
    {PrepareSounds, "Sound_Prepare() \n", "Failed to prepare the sounds."},
};

bool PrepareGame()
{
    for (const SPrepareStep& step : Runner_PrepareSteps) {
        SilentConsole->Output("%s", step.announcement);
        if (step.prepare()) continue;
        Platform_ShowErrorWindow(step.failure);
        return false;
    }
    SilentConsole->Output("InitGraphics() \n");
    SilentConsole->Output("Finished PrepareGame() \n");
    return true;
}

void Runner_UseDebugFile(uint8_t* image, uint32_t size)
{
    MemoryManager_Free(Runner_DebugFile.image);
    Runner_DebugFile.image = image;
    Runner_DebugFile.size = size;
    Runner_DebugFile.lineTables = Runner_DebugFile.sourceOffsets = 0;
    Runner_DebugFile.instanceNames = Runner_DebugFile.instanceNameCount = 0;
    if (image == nullptr) return;
    CDataImage reader(image, size);
    if (DataImage_HasChunks(reader))
        WalkDebugFile(&Runner_DebugFile);
    else
        reader.Report("debug file");
}

void Runner_FreeGameData()
{
    // Breakpoint addresses point into the code freed here.
    Debug_ForgetBreakpoints();
    Path_FreeAll();
    TimeLine_FreeAll();
    Script_Reset();
    Code_FreeChunks();
    // The rooms' creation-code entries: a game loaded again makes its own.
    Code_FreeTable();
    Texture_ResetPages();
    FreeGlobalInit();
    // The loaders' pointers into the image die with their tables at
    // shutdown, so the image itself can go too.
    MemoryManager_Free(GameDataImage);
    GameDataImage = nullptr;
    GameDataImageSize = 0;
    MemoryManager_Free(Runner_CompiledCodeLink);
    Runner_CompiledCodeLink = nullptr;
    MemoryManager_Free(Runner_DebugFile.image);
    MemoryManager_Free(Runner_DebugFile.path);
    Runner_DebugFile = {};
    delete Runner_OptionsIni;
    Runner_OptionsIni = nullptr;
    MemoryManager_Free(Runner_OptionsIniPath);
    Runner_OptionsIniPath = nullptr;
    MemoryManager_Free(Runner_GameFilePath);
    Runner_GameFilePath = nullptr;
}

// ========================================================== command line

int32_t Runner_LoadAndPrepareFromCommandLine(int32_t argc, char** argv)
{
    MemoryManager_Init();
    // The first pass registers the built-ins through the start-up's hook,
    // which the module initialisation skipped here would install.
    Runner_InstallFirstPassHook();
    std::string text;
    if (!Runner_JoinArguments(argc, argv, 1, &text)) return 1;
    Runner_ParseCommandLine(text.c_str());
    if (RunnerLoadGame() != kRunnerLoadOk) return 1;
    if (!Code_Load(GameDataImage, GameDataImageSize) || !Runner_CheckFirstPass() || !LoadGameData() ||
        !Runner_CheckStartRoom()) {
        ErrorConsole->Output("Failed to load the game\n");
        return 1;
    }
    if (!PrepareGame()) return 1;
    DebugConsole->Output("Loaded and prepared the game %s (%u bytes)\n", Runner_GameFilePath, GameDataImageSize);
    return 0;
}
