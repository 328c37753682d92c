#include "Runner/Runner_Startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Animation/SkeletonAnimation_Class.h"
#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "Base/ZQObjectBase.h"
#include "Buffer/Buffer_Main.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_FunctionReference.h"
#include "Code/Code_Load.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Exec.h"
#include "Debug/DebugLink.h"
#include "Debug/Profiler.h"
#include "Extension/Extension_Main.h"
#include "Font/Font_Main.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_3D.h"
#include "Function/Function_Action.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_Camera.h"
#include "Function/Function_DS.h"
#include "Function/Function_File.h"
#include "Function/Function_Game.h"
#include "Function/Function_Gamepad.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_Layer.h"
#include "Function/Function_Math.h"
#include "Function/Function_Misc.h"
#include "Function/Function_Networking.h"
#include "Function/Function_Particle.h"
#include "Function/Function_Physics.h"
#include "Function/Function_Push.h"
#include "Function/Function_Resource.h"
#include "Function/Function_Services.h"
#include "Function/Function_Shader.h"
#include "Function/Function_Sound.h"
#include "Function/Function_Steam.h"
#include "Function/Function_VertexBuffer.h"
#include "Function/Function_VertexFormat.h"
#include "Function/Function_Win8.h"
#include "Function/Services.h"
#include "Function/Variable_Global.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/BuiltinImage.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/DriverHeap.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Frame.h"
#include "Graphics_API/RenderStateManager.h"
#include "IO/Gesture.h"
#include "IO/HighScore.h"
#include "IO/IO_Main.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Javascript/JS_ObjectHooks.h"
#include "Motion/MotionGrid.h"
#include "Networking/Network.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Option/Options.h"
#include "Particle/Particle_Main.h"
#include "Path/Path_Main.h"
#include "Physics/PhysicsRoom.h"
#include "Platform/CRC32.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/Room_Hooks.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Room/Tilemap.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Runner/LoadGame.h"
#include "Runner/LoadSupport.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Steam/Steam_Main.h"
#include "Support/LoadSave.h"
#include "Support/Run_Unzip.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

int32_t Runner_ArgumentCount = 0;
char** Runner_Arguments = nullptr;
char* Runner_CommandLine = nullptr;
bool Runner_FirstStagePending = true;
bool Runner_RestartPending = true;
bool Runner_AddGameOption = true;
char Runner_GameFileName[kRunnerGameFileNameSize] = {};
int64_t Runner_StartTime = 0;

namespace {

constexpr const char* kBannerStars = "***************************************";

// The first stage read the data file and its code chunks; without them the
// second stage has no game to load.
bool s_gameRead = false;

// ------------------------------------------------------------------ text
// A bounded text in a memory-manager block: appends that do not fit mark
// it as overflowed instead of cutting it, and a token that no command line
// can carry marks it as refused.

struct SBoundedText {
    char* text;
    size_t size;
    size_t length;
    bool overflowed;
    bool refused;
};

bool BoundedText_Open(SBoundedText* text, size_t size)
{
    text->text = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
    text->size = size;
    text->length = 0;
    text->overflowed = text->text == nullptr;
    text->refused = false;
    return !text->overflowed;
}

void BoundedText_Append(SBoundedText* text, const char* part)
{
    const size_t length = strlen(part);
    if (text->overflowed || text->length + length >= text->size) {
        text->overflowed = true;
        return;
    }
    memcpy(text->text + text->length, part, length + 1);
    text->length += length;
}

void BoundedText_AppendToken(SBoundedText* text, const char* value, bool alwaysQuoted)
{
    std::string token;
    if (Runner_AppendToken(&token, value, alwaysQuoted))
        BoundedText_Append(text, token.c_str());
    else
        text->refused = true;
}

// `option "value"` with an optional final blank.
void BoundedText_AppendQuoted(SBoundedText* text, const char* option, const char* value, bool finalBlank)
{
    BoundedText_Append(text, option);
    BoundedText_Append(text, " ");
    BoundedText_AppendToken(text, value, true);
    if (finalBlank) BoundedText_Append(text, " ");
}

// Hands the finished text over as the new command line; an overflowed or
// refused text is reported and the command line stays as it was.
bool BoundedText_Commit(SBoundedText* text, const char* what)
{
    if (text->overflowed || text->refused) {
        if (text->overflowed)
            ErrorConsole->Output("%s does not fit in %d bytes; refused\n", what, int32_t(text->size - 1));
        else
            ErrorConsole->Output("%s cannot carry one of its names; refused\n", what);
        MemoryManager_Free(text->text);
        return false;
    }
    MemoryManager_Free(Runner_CommandLine);
    Runner_CommandLine = text->text;
    return true;
}

void FreeName(char** slot)
{
    MemoryManager_Free(*slot);
    *slot = nullptr;
}

// ---------------------------------------------------------- command line

// The process arguments after the program path, each followed by a blank
// (quoted when it needs it to stay one token), then the data file and the
// log files the launch parse named.
void BuildCommandLine()
{
    SBoundedText text;
    if (!BoundedText_Open(&text, kRunnerCommandLineSize)) return;
    for (int32_t i = 1; i < Runner_ArgumentCount; ++i) {
        BoundedText_AppendToken(&text, Runner_Arguments[i], false);
        BoundedText_Append(&text, " ");
    }
    if (Runner_AddGameOption) {
        const bool named = GameDataPath != nullptr && GameDataPath[0] != '\0';
        BoundedText_AppendQuoted(&text, "-game", named ? GameDataPath : Runner_GameFileName, true);
        if (Console_DebugOutputLogFile != nullptr)
            BoundedText_AppendQuoted(&text, "-debugoutput", Console_DebugOutputLogFile, true);
        if (Console_OutputLogFile != nullptr) BoundedText_AppendQuoted(&text, "-output", Console_OutputLogFile, true);
    }
    if (BoundedText_Commit(&text, "The command line")) DebugConsole->Output("CommandLine: %s\n", Runner_CommandLine);
}

// The heap as the run ends, before anything is freed: the memory manager's
// blocks, and the C library's heap in use (which holds those blocks too)
// less the OpenGL driver's share of it; the engine's own heap is the
// larger of the two.
void ReportMemory()
{
    const int64_t manager = int64_t(MemoryManager_TotalBytes());
    const int64_t inUse = DriverHeap_InUse();
    const int64_t driver = DriverHeap_Bytes();
    const int64_t own = inUse - driver > manager ? inUse - driver : manager;
    DebugConsole->Output("Memory: manager %lld bytes in %lld blocks, C library %lld bytes in use, OpenGL driver "
                         "%lld of them, engine heap %lld bytes\n",
                         static_cast<long long>(manager), static_cast<long long>(MemoryManager_BlockCount()),
                         static_cast<long long>(inUse), static_cast<long long>(driver), static_cast<long long>(own));
}

void WriteBanner(tagIConsole* console, const char* title)
{
    console->Output("\n%s\n%s\n%s\t \n", kBannerStars, title, kBannerStars);
}

// ---------------------------------------------------------------- stages

void FirstStage()
{
    char title[64];
    snprintf(title, sizeof title, "*     Ruvo Games Runner v%d.%d(%d)[r%d]    *", kRunnerVersionMajor,
             kRunnerVersionMinor, kRunnerVersionBuild, kRunnerRevision);
    WriteBanner(DebugConsole, title);
    s_gameRead = RunnerLoadGame() == kRunnerLoadOk;
    if (s_gameRead) {
        Runner_StartTime = int64_t(time(nullptr));
        DebugConsole->Output("Get Resolution\n");
        s_gameRead = Code_Load(GameDataImage, GameDataImageSize) && Runner_CheckFirstPass();
    }
    DebugConsole->Output("Create Window\n");
    Graphics_CreateWindow(WindowSize.width, WindowSize.height);
    Runner_FirstStagePending = false;
}

// One announced step of the second stage; a step without work is only
// announced (the debugger interface, which nothing creates here, and the
// forms, which this platform does not make).
struct SStageStep {
    const char* announcement;
    void (*run)();
};

const SStageStep kSecondStageSteps[] = {
    {"IO Init\n", IO_Init},
    {"Process Messages\n", Runner_ProcessMessages},
    // The runner's own splash: this platform shows the shell's instead.
    {"Splash!\n", nullptr},
    {"Start Frame\n", [] { Start_Frame(); }},
    {"Part Create Textures\n", Particle_CreateTextures},
    {"Debug Init Remote Interface\n", Debug_InitRemoteInterface},
    {"VM Init\n", VM_Init},
    {"Create Score Form\n", nullptr},
    {"Create Load Form\n", nullptr},
};

void SecondStage()
{
    DebugConsole->Output("Init Graphics\n");
    if (!Runner_InitGraphics()) return;
    for (const SStageStep& step : kSecondStageSteps) {
        DebugConsole->Output("%s", step.announcement);
        if (step.run != nullptr) step.run();
    }
    DebugConsole->Output("Do The Work\n");
    Runner_LoadAndStartGame();
}

// ---------------------------------------------------------- registration

struct SFunctionGroup {
    const char* label;
    void (*steps[4])();
};

void LoadHighScores() { HighScore_Load(kHighScoreFile); }

// In this order; the labels run together on the debug console up to "Fini".
const SFunctionGroup kFunctionGroups[] = {
    {"HighScore..", {LoadHighScores}},
    {"Game..", {InitGameFunctions}},
    {"Math..", {Math_InitFunctions}},
    {"Graphic..", {InitGraphicFunctions}},
    {"Action..", {InitActionFunctions}},
    {"File..", {File_InitFunctions}},
    {"Resource..", {InitResourceFunctions}},
    {"Interaction..", {InitInteractionFunctions}},
    {"3D..", {Init3DFunctions}},
    {"Particle..", {InitParticleFunctions}},
    {"Misc..", {InitMiscFunctions}},
    {"DS..", {DS_InitFunctions}},
    {"Sound..", {Sound_InitFunctions}},
    {"Physics..", {InitPhysicsFunctions}},
    {"Gamepad..", {InitGamepadFunctions}},
    {"Buffers..", {Buffer_InitFunctions, InitVertexBufferFunctions}},
    {"Networking..", {Network_RegisterBuiltins}},
    {"Shaders..", {InitShaderFunctions, InitVertexFormatFunctions, InitSteamFunctions, InitPushFunctions}},
    {"Ruvo..", {Services_RegisterBuiltins, InitWin8Functions, InitLayerFunctions}},
};

// ------------------------------------------------------- init, shutdown

}  // namespace

void Runner_RegisterAssetKinds()
{
    Sprite_RegisterAssetKind();
    Sound_RegisterAssetKind();
    Object_RegisterAssetKind();
    Audio_RegisterAssetKind();
    Background_RegisterAssetKind();
    Path_RegisterAssetKind();
    Font_RegisterAssetKind();
    TimeLine_RegisterAssetKind();
    Script_RegisterAssetKind();
    Room_RegisterAssetKind();
    Shader_RegisterAssetKind();
    Extension_RegisterAssetKind();
}

namespace {

// Runner_InitModules, in this order.
void (*const kModuleInits[])() = {
    // The value layer's error report and object runtime, and the
    // variables' global fallback, before anything can report an error,
    // make an object or read a global.
    Error_Init,
    JS_InstallObjectHooks,
    Code_Function_InstallGlobalFallback,
    LoadSave_Init,
    SkeletonAnimation_Init,
    Run_StaticInit,
    Run_CommandStaticInit,
    Run_ClearPendingLists,
    BuiltinImage_Init,
    Timing_Init,
    CRC32_BuildTable,
    Runner_InitHook,
    CRenderStateManager::SetDefaults,
    // The asset names and the constants of the modules above the script
    // runtime, before the runtime enters or looks up any.
    Runner_RegisterAssetKinds,
    Services_AddConstantProvider,
    Code_Constant_Init,
    Window_InitViewRecords,
    Particle_Reset,
    Run_ResetGameState,
    Variable_BuiltIn_Init,
    Path_Init,
    HighScore_Init,
    // The hooks of modules in those below them (the debugger's in the
    // interpreter and the consoles; the physics module's worlds and bodies
    // and the particle systems' layer elements in the rooms; the rooms'
    // handlers in the skeletons and the frame clock), as the frame loop's
    // reset installs its commands in the debugger. The skeleton sprites'
    // hooks come with SkeletonAnimation_Init.
    Debug_InstallHooks,
    Physics_InstallRoomHooks,
    Particle_InstallLayerKind,
    Room_InstallHandlers,
    // What the render back end asks of the window, the surfaces and the
    // texture table, and the overlays the audio module draws at the end of
    // each frame.
    Graphics_InstallDeviceHooks,
    Texture_InstallResolver,
    Audio_InstallOverlayPainters,
    // What the general chunk's first pass means above the game data: the
    // code format and the built-ins' registration, after Code_Load reads it.
    Runner_InstallFirstPassHook,
    Run_ResetLoopState,
    // The services' once-a-frame update in the frame step.
    Services_InstallFrameUpdate,
    InitCameraFunctions,
    Runner_ProcessMessages,
};

void SaveHighScores() { HighScore_Save(kHighScoreFile); }

// Runner_Shutdown, in this order. The run-command state goes last of all
// (Runner_Stop), after the restart text was prepared from the names it
// still holds.
void (*const kModuleShutdowns[])() = {
    Gesture_FreeAll,
    GC_ResetGenerations,
    GC_FreeAllObjects,
    JS_Object_ResetKeyTexts,
    DS_FreeAll,
    Services_Shutdown,
    Network_Shutdown,
    Steam_Shutdown,
    Push_Reset,
    SaveHighScores,
    Code_Constant_Free,
    Code_Function_Free,
    Extension_Reset,
    MPGrid_FreeAll,
    Room_FreeAll,
    Layer_Shutdown,
    Tilemap_Reset,
    InstanceIdMap_DeleteAllInstances,
    Run_FreeCarriedInstances,
    Object_FreeEventLists,
    Object_FreeAll,
    Particle_Shutdown,
    Sprite_Init,
    Background_Shutdown,
    // The fonts' textures go while the texture table still holds them.
    Font_Shutdown,
    // Buffer objects go while the context still exists.
    VertexBuffer_ReleaseObjects,
    VertexBuffer_FreeAll,
    Batch_FreeAll,
    Graphics_FreeRenderState,
    Texture_FreeAll,
    Variable_BuiltIn_Free,
    Text_Shutdown,
    File_CloseAll,
    TimeLine_FreeAll,
    // The samples and sound assets read the data image in place; the
    // assets delete their buffers while the OpenAL context still exists.
    Audio_ResetAssets,
    Sound_Shutdown,
    // The shader records point into the data image.
    Shader_FreeAll,
    Runner_FreeGameData,
    Profiler_Free,
    Graphics_Shutdown,
    Graphics_FreeRenderTargets,
    Runner_ShutdownHook,
    Buffer_FreeAll,
};

// ---------------------------------------------------------------- restart

// A game started by another one: the next start names it, and the one to
// return to afterwards when there is one.
void PrepareChainedGame()
{
    SBoundedText text;
    if (!BoundedText_Open(&text, kRunnerRestartLineSize)) return;
    BoundedText_AppendQuoted(&text, "-game", Runner_PendingGame, Runner_PendingExitGame != nullptr);
    if (Runner_PendingExitGame != nullptr) BoundedText_AppendQuoted(&text, "-exit", Runner_PendingExitGame, false);
    if (BoundedText_Commit(&text, "The next game's command line")) {
        if (Runner_PendingExitGame != nullptr) DebugConsole->Output("%s\n", Runner_CommandLine);
        Run_ChainedGame = true;
        Runner_RestartPending = true;
        Error_Quitting = false;
    }
    FreeName(&Runner_PendingGame);
    FreeName(&Runner_PendingExitGame);
}

// Back to the game named by "-exit".
void PrepareExitGame()
{
    SBoundedText text;
    if (!BoundedText_Open(&text, kRunnerRestartLineSize)) return;
    BoundedText_AppendQuoted(&text, "-game", Runner_ExitGame, false);
    if (BoundedText_Commit(&text, "The exit game's command line")) {
        Run_ChainedGame = false;
        FreeName(&Runner_PendingSaveFolder);
        Runner_RestartPending = true;
        Error_Quitting = false;
    }
    FreeName(&Runner_ExitGame);
}

} // namespace

// ================================================================ sequence

void Runner_Start()
{
    // A start is no error: the banner is logged with the rest of the
    // start-up text, so a quiet terminal stays quiet.
    WriteBanner(DebugConsole, "*     Ruvo Games Mac Runner V0.1      *");
    Runner_FirstStagePending = true;
    // A fatal error ended the last game; the next one (a restart or a
    // chained game) must report its own errors again.
    Error_Quitting = false;
    if (!Run_ChainedGame && Runner_CommandLine == nullptr) BuildCommandLine();
    MemoryManager_Init();
    DebugConsole->Output("MemoryManager allocated: %d\n", int32_t(MemoryManager_TotalBytes()));
    DebugConsole->Output("Processing command line %s\n", Runner_CommandLine != nullptr ? Runner_CommandLine : "");
    Runner_ParseCommandLine(Runner_CommandLine);
    if (Runner_InitModules()) Runner_StartupStage();
}

void Runner_StartupStage()
{
    DebugConsole->Output("Create Error Form\n");
    Error_Init();
    if (Runner_FirstStagePending) {
        FirstStage();
    } else {
        SecondStage();
    }
}

bool Runner_InitModules()
{
    for (void (*init)() : kModuleInits) init();
    return true;
}

bool Runner_LoadAndStartGame()
{
    srand(unsigned(time(nullptr)));
    if (!s_gameRead || !LoadGameData() || !Runner_CheckStartRoom()) {
        ErrorConsole->Output("Failed to load the game\n");
        return false;
    }
    Variable_ResetGlobalVarFlags();
    DebugConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    DebugConsole->Output("Run_Start\n");
    Run_Start();
    return true;
}

void InitLCLFunctions()
{
    // Every first pass registers the same built-ins: the table is grown
    // once to the size the last one left (a game loaded again).
    static int32_t s_lastRegistered = 0;
    Code_Function_Reserve(s_lastRegistered);
    // Every group registers from its module's constant tables.
    Code_Function_BeginStaticNames();
    for (const SFunctionGroup& group : kFunctionGroups) {
        DebugConsole->Output("%s", group.label);
        for (void (*step)() : group.steps)
            if (step != nullptr) step();
    }
    Code_Function_EndStaticNames();
    DebugConsole->Output("Fini\n");
    s_lastRegistered = Code_Function_Table.count;
}

void Runner_Stop()
{
    ReportMemory();
    if (!Run_Running) EndGame();
    IO_Shutdown();
    Profiler_End();
    Runner_Shutdown();
    Runner_PrepareRestart();
    Run_FreeGameState();
    ZQObjectBase::PurgeFreeList();
    Platform_MarkFoldersStale();
}

void Runner_Shutdown()
{
    for (void (*shutdown)() : kModuleShutdowns) shutdown();
}

void Runner_PrepareRestart()
{
    if (Runner_PendingGame != nullptr) {
        PrepareChainedGame();
    } else if (Runner_ExitGame != nullptr) {
        PrepareExitGame();
    }
}

int32_t Runner_Tick()
{
    return Run_MainLoopIteration();
}

// =================================================================== hooks

const char* Runner_GetProgramDirectory() { return Platform_GetGameDirectory(); }
bool Runner_ShowsSplash() { return false; }
void Runner_SplashProgress(int32_t) {}
void Runner_InitHook() {}
void Runner_ShutdownHook() {}

int32_t Runner_Unzip(const char* folder, const char* archive, char* names, int32_t nameCount, int32_t nameSize)
{
    return Run_Unzip(archive, folder, nameCount, nameSize, names);
}
