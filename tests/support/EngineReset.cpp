#include "support/EngineReset.h"

#include "Animation/SkeletonHooks.h"
#include "Async/HttpRequest.h"
#include "Background/Background_Main.h"
#include "Base/PropertyCellsAside.h"
#include "Buffer/Buffer_Main.h"
#include "Code/Code_Error.h"
#include "Code/Code_FunctionReference.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Debug/DebugLink.h"
#include "Debug/Debug_Interpreter.h"
#include "Debug/InputQuery.h"
#include "Debug/Profiler.h"
#include "Extension/External_Call.h"
#include "Font/Graphics_Text.h"
#include "Function/Function_3D.h"
#include "Function/Function_ActionDraw.h"
#include "Function/Function_BufferAsync.h"
#include "Function/Function_Date.h"
#include "Function/Function_Debug.h"
#include "Function/Function_Dialog.h"
#include "Function/Function_File.h"
#include "Function/Function_Ini.h"
#include "Function/Function_Math.h"
#include "Function/Function_Push.h"
#include "Function/Function_Resource.h"
#include "Function/Function_String.h"
#include "Function/Services.h"
#include "Function/Services_Runner.h"
#include "Graphics/Graphics_3D_Model.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Buffer_Vertex.h"
#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/DriverHeap.h"
#include "Graphics_API/GraphicsRecorder.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_BuiltinShaders.h"
#include "Graphics_API/Graphics_Clear.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_Primitive3D.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/RenderStateManager.h"
#include "Graphics_API/VertexFormat.h"
#include "Host/AudioCapture.h"
#include "Host/Bundle.h"
#include "IO/GamePad.h"
#include "IO/GamepadMapping.h"
#include "IO/Gesture.h"
#include "IO/HighScore.h"
#include "IO/IO_Main.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Javascript/JS_ObjectHooks.h"
#include "Javascript/JS_String.h"
#include "Language/Language_Manager.h"
#include "Motion/MotionGrid.h"
#include "Motion/MotionPlanning.h"
#include "Networking/Network.h"
#include "Option/Options.h"
#include "Particle/Particle_Main.h"
#include "Physics/PhysicsRoom.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/Console.h"
#include "Platform/MemoryManagerFailure.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/CameraManager.h"
#include "Room/InstanceTargets.h"
#include "Room/Room_Hooks.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Views.h"
#include "Room/Tilemap.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Report.h"
#include "Run/Run_SaveLoad.h"
#include "Run/Run_Step.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_Voice.h"
#include "Sound/Sound_Main.h"
#include "Sound/ZQOpenAL/ALCcapture.h"
#include "Sound/ZQOpenAL/ALu.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Vector.h"
#include "Steam/Steam_Main.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// The checked built-ins (grid access, vertex writers) are the start-up
// default; a test of release mode leaves the unchecked ones in place.
void RestoreCheckedBuiltins()
{
    Runner_SetReleaseMode(true);
}

// The actions' relative flag, which a test may leave set at top level.
void ClearActionRelative()
{
    ActionRelative = false;
}

// Settings first, then the run state that reads them: the options reset
// clears the error switches it owns, and the error reset after it clears
// the rest. The general chunk's switches (data format, code format) go back
// to those of no data file read.
void (*const kModuleResets[])() = {
    MemoryManager_Reset,
    Console_Reset,
    // The value layer's error report and object runtime, and the
    // variables' global fallback, as start-up installs them.
    Error_Init,
    JS_InstallObjectHooks,
    Code_Function_InstallGlobalFallback,
    General_Free,
    RunSwitches_Reset,
    Code_Variable_Reset,
    Options_Reset,
    Runner_ResetCommandLine,
    Error_Reset,
    Run_ResetLoopState,
    Run_ResetGameState,
    // The layer counters, target room and layer script instance.
    Layer_Reset,
    Tilemap_Reset,
    Run_ClearPendingLists,
    // A load queued and never applied holds a buffer of the game's.
    Run_ClearQueuedLoad,
    // Queued dialogs destroy their response maps, so they go before the
    // structures.
    InputQuery_Reset,
    // Touches, recognisers and the queued gesture events with their maps.
    Gesture_Reset,
    // Steam shuts down while its queued downloads' requests still exist,
    // and before the structures its event maps live in.
    Steam_Reset,
    HostBundle_ResetInfo,
    HttpRequest_Reset,
    // The debugger's server and ping socket go before the sockets.
    Debug_ResetLink,
    Debug_ResetInterpreter,
    // The interpreter's and the consoles' hooks into the debugger, which
    // the runner installs at start-up.
    Debug_InstallHooks,
    // The services' once-a-frame update in the frame step.
    Services_InstallFrameUpdate,
    // Sockets, servers and the reliable layer; the event map goes with the
    // structures after it.
    Network_Reset,
    DS_Reset,
    // The native functions a game's extensions defined, with their
    // libraries, and the functions handed to native libraries, which the
    // ds_map module's start puts in place.
    External_Shutdown,
    External_ResetCallbacks,
    File_Reset,
    Services_Reset,
    Push_Reset,
    // Fixture definitions and joint records; the worlds are their rooms'.
    Physics_Reset,
    // The hooks the runner's start-up installs: the physics module's and
    // the particle systems' in the rooms, the rooms' in the skeletons and
    // the frame clock, and the skeleton sprites' in the sprites.
    Physics_InstallRoomHooks,
    Particle_InstallLayerKind,
    Room_InstallHandlers,
    SkeletonSprite_InstallHooks,
    // The virtual machine's and the collector's switches that debug_event
    // writes.
    DebugBuiltins_Reset,
    // The interpreter's frames, arguments and seams, and the pending
    // exception of the object runtime.
    VM_Reset,
    JS_ResetExceptions,
    // The one-unit texts the String lookup keeps, the name strings the
    // Object listings share.
    JS_String_Reset,
    JS_Object_ResetKeyTexts,
    // The collector's disposer thread, incremental cycle, generations and
    // mode; the profiler; the usage report's source and flag.
    GC_Reset,
    // The records and maps kept from destroyed instances.
    Instance_Reset,
    Profiler_Free,
    Run_ResetReport,
    INI_Reset,
    Language_Reset,
    // The comparison tolerance and the generator that game code changes.
    Math_Reset,
    // The motion-planning grids and the potential planner's settings.
    MPGrid_FreeAll,
    Motion_ResetPotentialSettings,
    // The locale the case built-ins read from the environment.
    String_Reset,
    // The time-zone switch and the locale of the date strings.
    Date_Reset,
    // The asynchronous files give back their uses of buffers first.
    BufferAsync_Reset,
    Buffer_Reset,
    RestoreCheckedBuiltins,
    Timing_Reset,
    Platform_MarkFoldersStale,
    // The paths the player chose in file panels.
    LoadSave_ResetWhitelists,
    // The working folder takes part in mapping every file name.
    LoadSave_FreeWorkingDirectory,
    Platform_ResetLayer,
    Window_ResetState,
    CameraManager_ResetModule,
    Surface_Reset,
    Room_ResetViews,
    // The interpreter reaches instances through the room's table.
    Room_InstallInstanceTargets,
    // The script runtime reaches asset names, extension functions and the
    // services' constants through what their modules register.
    Runner_RegisterAssetKinds,
    Services_AddConstantProvider,
    // The code format and the built-ins' registration after the general
    // chunk's first pass, which the runner installs at start-up.
    Runner_InstallFirstPassHook,
    // Models free their recordings, whose buffer objects go while the
    // capabilities still say they exist.
    Model_Reset,
    VertexBuffer_Reset,
    Batch_ResetAll,
    Shader_FreeAll,
    ShaderManager_FreePrograms,
    Graphics_ResetBuiltinShaders,
    Light_Reset,
    Graphics3D_Reset,
    VertexFormat_Reset,
    Graphics_ResetDeviceState,
    // What the device asks of the window and the surfaces, and the texture
    // table the primitives resolve handles through, which the runner
    // installs at start-up.
    Graphics_InstallDeviceHooks,
    Texture_InstallResolver,
    // The driver's counted share of the heap and its first frames.
    DriverHeap_Reset,
    Graphics_ResetDebugOverlay,
    // The audio module's overlays, which the runner adds at start-up.
    Audio_InstallOverlayPainters,
    Graphics_ResetMatrices,
    // The script's matrix stack and frustum planes.
    Functions3D_Reset,
    GraphicsRecorder_Reset,
    Graphics_ResetClear,
    RenderState_Reset,
    Graphics_ResetDrawSettings,
    Graphics_ResetPrimitives,
    Primitive3D_Reset,
    // The skeletal runtime's allocator, page hooks and y-down flag.
    SkeletonHooks_Reset,
    // Sprites, backgrounds and the default font free their textures, so
    // they go before the texture table.
    Text_Shutdown,
    Particle_Shutdown,
    ActionParticles_Reset,
    ClearActionRelative,
    Sprite_Init,
    // asset_get_index's answers kept by name.
    Resource_ResetAssetCache,
    // The anti-aliasing settings and draw_shape's mask stack.
    Vector_Reset,
    Background_Shutdown,
    Textures_Reset,
    Image_ResetTextureScale,
    Texture_Init,
    Texture_ResetDrawState,
    Graphics_ResetCapabilities,
    Gamepad_Reset,
    Gamepad_ResetMappings,
    IO_Reset,
    HighScore_Reset,
    Dialog_Reset,
    // Voices detach their buffers before the assets free them.
    Audio_ResetVoices,
    Audio_ResetAssets,
    // The legacy back end deletes its samples while the OpenAL layer lives.
    Sound_Reset,
    ZQOpenAL_Reset,
    ALu_Reset,
    ALC_CaptureReset,
    HostAudioCapture_Reset,
};

}  // namespace

void Test_ResetEngine()
{
    for (void (*reset)() : kModuleResets) reset();
}
