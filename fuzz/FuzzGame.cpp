/*
 * Builds a tiny two-room game in memory, boots the runner on it and steps it frame by frame under
 * a simulated clock. FuzzGame_Boot writes the image from FuzzGame_DataFile to disk and points the
 * runner's globals at it. FuzzGame_FillValues and FuzzGame_Step need a boot that returned true,
 * and FuzzGame_Stop undoes the boot. Clock and Sleeper share s_now, so frame timing does not
 * depend on the machine. The instance ids, object indices and variable counts in the builders
 * refer to one another and have to change together.
 */
#include "FuzzGame.h"

#include <SDL.h>

#include <optional>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/Timing.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Variable/Variable.h"
#include "FuzzSupport.h"
#include "support/DataFileWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"
#include "support/TimeLinePathChunkWriter.h"

namespace {

// The general chunk's format version the chunks are written in.
constexpr int32_t kFormatVersion = 14;
// Has to match the number of names in s_variables: FillLink hands this count to the runner, and
// Fill uses it as its slot range.
constexpr int32_t kInstanceVariables = 4;
constexpr int32_t kGlobalVariables = 2;
// In microseconds, like the sleeper's argument; integer division makes it 16666.
constexpr int64_t kFramePeriod = 1000000 / 60;

SCompiledReference s_v0 = {"v0", 0}, s_v1 = {"v1", 1}, s_v2 = {"v2", 2}, s_v3 = {"v3", 3};
SCompiledReference* s_variables[] = {&s_v0, &s_v1, &s_v2, &s_v3, nullptr};
SCompiledReference* s_functions[] = {nullptr};
SStackTraceFrame* s_traceHead = nullptr;

void FillLink(SCompiledCodeLink* link)
{
    *link = SCompiledCodeLink{nullptr, 0,       kGlobalVariables, kInstanceVariables, 0, s_variables,
                              s_functions, nullptr, &s_traceHead};
}

// Simulated time in microseconds. A sleep adds its length here instead of blocking, so a wait for
// a later time still ends; a zero or negative request adds nothing, so the clock does not run
// back.
int64_t s_now = 0;
int64_t Clock() { return s_now; }
void Sleeper(int64_t microseconds) { s_now += microseconds > 0 ? microseconds : 0; }

std::string s_program = "fuzz";
// Points into s_program's own buffer, so that string must be defined first and not be reassigned.
char* s_argv[1] = {s_program.data()};
// Remembers whether the boot's SDL_InitSubSystem succeeded, because SDL counts these calls and
// FuzzGame_Stop must quit only what was started.
bool s_eventsStarted = false;

SWrittenRoomInstance Placed(int32_t object, int32_t id, int32_t x, int32_t y)
{
    SWrittenRoomInstance instance;
    instance.object = object;
    instance.id = id;
    instance.x = x;
    instance.y = y;
    return instance;
}

std::vector<std::optional<SWrittenObject>> Objects()
{
    SWrittenObject a;
    a.name = "obj_a";
    SWrittenObject b;
    b.name = "obj_b";
    b.persistent = true;
    b.parent = 0;
    b.depth = -5;
    return {a, b};
}

// The first room's layers, so that saves carry layer records of every
// saved kind: the placed instances' layer, a background, a tile and a
// sprite, and a 3 x 2 tilemap.
std::vector<SWrittenLayer> Layers()
{
    SWrittenLayer instances;
    instances.name = "instances";
    instances.id = 1;
    instances.instances = {100001, 100002};
    SWrittenLayer background;
    background.name = "background";
    background.id = 2;
    background.depth = 100;
    background.type = 1;
    SWrittenLayer assets;
    assets.name = "assets";
    assets.id = 3;
    assets.depth = -10;
    assets.type = 3;
    assets.tiles = {SWrittenLayerTile()};
    assets.sprites = {SWrittenLayerSprite()};
    SWrittenLayer tiles;
    tiles.name = "tiles";
    tiles.id = 4;
    tiles.depth = 50;
    tiles.type = 4;
    tiles.mapWidth = 3;
    tiles.mapHeight = 2;
    tiles.cells = {1, 2, 3, 4, 5, 6};
    return {instances, background, assets, tiles};
}

// Placed names an object by its index in Objects(). Ids run on across both rooms up to 100005,
// which FuzzGame_DataFile states as lastInstanceId, so a further instance needs a new id and a
// raised value there. Instance 100003 is in the room's own list but in no layer's list.
std::vector<std::optional<SWrittenRoom>> Rooms()
{
    SWrittenRoom first;
    first.name = "room_first";
    first.instances = {Placed(0, 100001, 10, 20), Placed(0, 100002, 40, 50), Placed(1, 100003, 70, 80)};
    first.layers = Layers();
    SWrittenRoom kept;
    kept.name = "room_kept";
    kept.persistent = true;
    kept.instances = {Placed(0, 100004, 5, 5), Placed(1, 100005, 15, 25)};
    return {first, kept};
}

// Four values of different kinds for an instance or the globals.
void Fill(ZQObjectBase* object, int32_t slots, int32_t seed)
{
    // The kind comes from slot + seed, so neighbouring slots differ. Seed 1 over four slots takes
    // cases 1 to 4: the text "text 1", an array of 1, 2 and 3, int32 -9 and int64 2^34. Seed 7
    // over the two globals gives "text 7" and an array of 7, 8 and 9.
    for (int32_t slot = 0; slot < slots; ++slot) {
        ScriptValue* cell = Variable_GetSlotCell(object, slot);
        if (cell == nullptr) continue;
        switch ((slot + seed) % 6) {
        case 0: *cell = ScriptValue::FromReal(seed * 1.25 + slot); break;
        case 1: ScriptValue_SetString(cell, ("text " + std::to_string(seed)).c_str()); break;
        case 2:
            // The third element goes to index kArrayRowLength + 2, beyond the first row, which
            // gives the array its second row.
            for (int32_t i = 0; i < 3; ++i) {
                ScriptValue element = ScriptValue::FromReal(seed + i);
                Array_AssignElement(cell, &element, i + (i == 2 ? kArrayRowLength : 0));
            }
            break;
        case 3: *cell = ScriptValue::FromInt32(-seed * 7 - slot); break;
        // With the positive seeds used here the shift stays within 33 to 52, so the value cannot
        // fit in an int32.
        case 4: *cell = ScriptValue::FromInt64(int64_t(1) << (33 + seed % 20)); break;
        default: *cell = ScriptValue::FromBool(((seed + slot) & 1) != 0); break;
        }
    }
}

} // namespace

std::vector<uint8_t> FuzzGame_DataFile()
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.version = kFormatVersion;
    general.majorVersion = 2;
    general.lastInstanceId = 100005;
    general.roomOrder = {0, 1};
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields()));
    SWrittenPath path;
    path.name = "path_square";
    path.points = {{0, 0, 100}, {32, 0, 100}, {32, 32, 50}, {0, 32, 100}};
    writer.AddChunk("PATH", PathChunk_Write({path}));
    SWrittenTimeLine timeline;
    timeline.name = "tl_empty";
    timeline.moments = {{0, std::nullopt}, {30, std::nullopt}};
    writer.AddChunk("TMLN", TimeLineChunk_Write({timeline}));
    writer.AddChunk("OBJT", ObjectChunk_Write(Objects(), kFormatVersion));
    writer.AddChunk("ROOM", RoomChunk_Write(Rooms(), kFormatVersion));
    return writer.Build();
}

bool FuzzGame_Boot(const std::string& folder)
{
    const std::vector<uint8_t> bytes = FuzzGame_DataFile();
    const std::string path = folder + "/game.ios";
    Fuzz_WriteFile(path, bytes.data(), bytes.size());

    // The clock, the sleeper and the zero margin go in before Runner_Start, so start-up already
    // runs on simulated time.
    s_now = 0;
    Timing_SetClock(Clock);
    Timing_SetSleeper(Sleeper);
    Timing_SetSleepMargin(0);
    s_eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;

    // The old path is freed and a duplicate stored, so GameDataPath owns its text and
    // FuzzGame_Stop can free it the same way.
    MemoryManager_Free(GameDataPath);
    GameDataPath = String_Duplicate(path.c_str());
    Platform_MarkFoldersStale();
    Error_Quitting = false;
    Error_Occurred = false;
    Runner_ArgumentCount = 1;
    Runner_Arguments = s_argv;
    Runner_CommandLine = nullptr;
    Runner_AddGameOption = true;
    Run_ChainedGame = false;
    Runner_LinkFiller = FillLink;

    Runner_Start();
    Runner_StartupStage();
    Fuzz_QuietConsoles();
    return Run_Running && Run_CurrentRoom != nullptr;
}

void FuzzGame_FillValues()
{
    // Seeds follow the order of the active list, so three instances get 1, 2 and 3. The room
    // pointer is not checked here.
    int32_t seed = 1;
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;
         instance = instance->listNext)
        Fill(instance, kInstanceVariables, seed++);
    if (GlobalObject != nullptr) Fill(GlobalObject, kGlobalVariables, 7);
}

void FuzzGame_Step()
{
    // Time moves first, so the tick finds at least one full frame period gone by since the last
    // step.
    s_now += kFramePeriod;
    Runner_Tick();
}

void FuzzGame_Stop()
{
    Run_Running = false;
    Runner_Stop();
    // Freed pointers are nulled because the next boot frees GameDataPath again before setting it.
    MemoryManager_Free(Runner_CommandLine);
    Runner_CommandLine = nullptr;
    MemoryManager_Free(GameDataPath);
    GameDataPath = nullptr;
    Runner_ArgumentCount = 0;
    Runner_Arguments = nullptr;
    Runner_LinkFiller = nullptr;
    Code_CompiledFunctions = {nullptr, 0};
    Platform_MarkFoldersStale();
    if (s_eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    s_eventsStarted = false;
    // Timing_Init comes after both overrides are cleared, so it does not start from simulated
    // time.
    Timing_SetClock(nullptr);
    Timing_SetSleeper(nullptr);
    Timing_Init();
    Fuzz_QuietConsoles();
}
