#include "Run/Run_Room.h"

#include "Code/Code_Error.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/GarbageCollector.h"
#include "Debug/DebugLink.h"
#include "Extension/Extension_Main.h"
#include "Font/Graphics_Text.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/RenderStateManager.h"
#include "IO/IO_Main.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Option/Options.h"
#include "Particle/Particle_Main.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"
#include "Room/CameraManager.h"
#include "Room/CollisionTree.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Events.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Room/Room_Views.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Screenshot.h"
#include "Run/Run_Step.h"
#include "Sound/Audio_Main.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable.h"

CRoom** Run_Rooms = nullptr;
int32_t Run_RoomsLength = 0;
CInstance** Run_CarriedInstances = nullptr;
int32_t Run_CarriedCount = 0;
int32_t Run_CarriedCapacity = 0;

void Run_DefaultHeadlessExit()
{
    fflush(nullptr);
    exit(0);
}

TRunHeadlessExit Run_HeadlessExit = Run_DefaultHeadlessExit;

namespace {

// The carried list starts at this capacity and, whenever full, grows to the
// count plus kCarriedGrowth.
constexpr int32_t kCarriedStartCapacity = 10;
constexpr int32_t kCarriedGrowth = 6;

// Debugger tag kind of room switches.
constexpr int32_t kDebugTagRoomSwitch = 2;

// Other-event subtypes of the room and game events.
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;

// The instances that took over a carried copy during one room start (the
// carried-over mark): a placed instance among them gets no creation events.
struct SCarriedIn {
    CInstance** items;
    int32_t count;
};

bool CarriedIn_Holds(const SCarriedIn& in, const CInstance* instance)
{
    for (int32_t i = 0; i < in.count; ++i)
        if (in.items[i] == instance) return true;
    return false;
}

// --------------------------------------------------------- carrying out ---

// False, with the list unchanged, when the list cannot grow.
bool Carried_Append(CInstance* copy)
{
    if (Run_CarriedCount == Run_CarriedCapacity) {
        const int32_t capacity = Run_CarriedCount + kCarriedGrowth;
        void* block = MemoryManager_Realloc(Run_CarriedInstances, uint64_t(capacity) * sizeof(CInstance*), __FILE__,
                                            __LINE__);
        if (block == nullptr) return false;
        Run_CarriedInstances = static_cast<CInstance**>(block);
        Run_CarriedCapacity = capacity;
    }
    Run_CarriedInstances[Run_CarriedCount++] = copy;
    return true;
}

// Copies still waiting (a room ended twice without a start between) are
// deleted, not dropped.
void Carried_Reset()
{
    Run_FreeCarriedInstances();
    const uint64_t bytes = uint64_t(kCarriedStartCapacity) * sizeof(CInstance*);
    Run_CarriedInstances = static_cast<CInstance**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    if (Run_CarriedInstances != nullptr) Run_CarriedCapacity = kCarriedStartCapacity;
}

// Each live persistent instance leaves as a copy under its own id (in no
// object list, not in the id map) and is destroyed without events. One
// that cannot be copied stays behind and ends with the room.
void CarryOutPersistentInstances(CRoom* room)
{
    Carried_Reset();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->listNext) {
        if (instance->marked || instance->deactivated || !instance->persistent) continue;
        auto* copy = new CInstance(instance->id, instance->object_index, false, instance->x, instance->y);
        if (copy == nullptr) continue;
        copy->AssignFrom(instance, false);
        if (!Carried_Append(copy)) {
            delete copy;
            continue;
        }
        instance->marked = true;
        ++Room_DestroyedThisStage;
    }
    room->RemoveMarkedInstances();
}

// ---------------------------------------------------------- carrying in ---

// The first instance of the active list with the id, from the head.
CInstance* FindActiveById(const CRoom* room, int32_t id)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->listNext)
        if (instance->id == id) return instance;
    return nullptr;
}

// A placed instance with the copy's id takes over the copy's state in place.
void TakeOverPlaced(CRoom* room, CInstance* placed, CInstance* copy)
{
    if (Run_NewFormat) {
        placed->depth = copy->depth;
        if (placed->onLayer) Layer_RemoveInstance(room, placed);
    }
    placed->AssignFrom(copy, true);
    placed->RebuildPhysicsBody(room);
    placed->layerId = -1;
    placed->onLayer = false;
    Layer_AddInstance(room, placed);
}

// A new instance under the copy's id; null without memory.
CInstance* EnterCarriedCopy(CRoom* room, CInstance* copy)
{
    auto* instance = new CInstance(copy->id, copy->object_index, false, copy->x, copy->y);
    if (instance == nullptr) return nullptr;
    if (Run_NewFormat) instance->depth = copy->depth;
    instance->AssignFrom(copy, true);
    instance->CreatePhysicsBody(room);
    room->InsertInstanceByDepth(instance);
    InstanceIdMap.Insert(instance->id, instance);
    Collision_AddInstance(instance);
    instance->layerId = -1;
    instance->onLayer = false;
    Layer_AddInstance(room, instance);
    return instance;
}

// Puts every carried copy into the room and frees the list. The instances
// that took the copies over are listed in `in` (its block is the caller's
// to free).
void CarryInPersistentInstances(CRoom* room, SCarriedIn* in)
{
    *in = SCarriedIn{nullptr, 0};
    if (Run_CarriedCount > 0)
        in->items = static_cast<CInstance**>(
            MemoryManager_Alloc(uint64_t(Run_CarriedCount) * sizeof(CInstance*), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < Run_CarriedCount; ++i) {
        CInstance* copy = Run_CarriedInstances[i];
        if (copy == nullptr) continue;
        CInstance* target = FindActiveById(room, copy->id);
        if (target != nullptr)
            TakeOverPlaced(room, target, copy);
        else
            target = EnterCarriedCopy(room, copy);
        if (target != nullptr && in->items != nullptr) in->items[in->count++] = target;
        delete copy;
        Run_CarriedInstances[i] = nullptr;
    }
    Run_FreeCarriedInstances();
}

// -------------------------------------------------------- creation events ---

void RunInstanceCode(CInstance* instance, CCode* code)
{
    if (code == nullptr) return;
    ScriptValue result;
    Code_Execute(instance, instance, code, &result);
}

// Placed instances in placement order; an id that no longer names an
// instance (destroyed by an earlier creation event) is skipped, and so is
// an instance destroyed before its turn. The list is freed afterwards.
void PerformPlacedCreation(CRoom* room, const SCarriedIn& in)
{
    for (int32_t i = 0; i < room->placed.count; ++i) {
        const SRoomPlacedInstance entry = room->placed.records[i];
        CInstance* instance = InstanceIdMap.Find(entry.id);
        if (instance == nullptr || instance->marked || CarriedIn_Holds(in, instance)) continue;
        Event_Perform(instance, instance, EVENT_PRE_CREATE, 0);
        RunInstanceCode(instance, entry.preCreateCode);
        Event_Perform(instance, instance, EVENT_CREATE, 0);
        RunInstanceCode(instance, entry.creationCode);
    }
    MemoryManager_Free(room->placed.records);
    room->placed = SRoomRecordTable<SRoomPlacedInstance>{0, nullptr};
}

// With the collector on the room code runs on the global object, in which
// built-ins find no instance; otherwise on a scratch instance of object 0
// at the origin with id 0.
void RunRoomCreationCode(CRoom* room)
{
    ScriptValue result;
    if (GC_Enabled) {
        CInstance* global = Code_Args_ObjectAsSelf(GlobalObject);
        Code_Execute(global, global, room->creationCode, &result);
        return;
    }
    auto* scratch = new CInstance(0, 0, false, 0.0f, 0.0f);
    if (scratch == nullptr) return;
    Code_Execute(scratch, scratch, room->creationCode, &result);
    delete scratch;
}

void PerformAllAndRemove(CRoom* room, int32_t type, int32_t subtype)
{
    Event_PerformAll(type, subtype);
    room->RemoveMarkedInstances();
}

// ------------------------------------------------------------ the slots ---

// A new running copy of room r in its slot; null without memory (the slot
// stays empty).
CRoom* MakeRoomCopy(int32_t r)
{
    auto* copy = new CRoom();
    if (copy == nullptr) return nullptr;
    copy->Assign(Room_Get(r), true, true);
    Run_Rooms[r] = copy;
    return copy;
}

// Which structures hold an instance goes by the list it is in, never by
// its flags: an instance of the active list is in its object's lists (also
// while a deactivation waits in the queue), one of the deactivated list is
// not (also while an activation waits); both are in the id map while their
// room runs, and neither while it is away. So each path below puts each
// instance into each structure exactly once, whatever happened to the
// flags during Room End (the queue is dropped with the room).

// A kept persistent copy comes back: its instances rejoin the id map, the
// active ones their objects' lists too.
void ReenterRoomCopy(CRoom* room)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->listNext) {
        if (instance->objectDef != nullptr) instance->objectDef->AddInstance(instance);
        InstanceIdMap.Insert(instance->id, instance);
    }
    for (CInstance* instance = room->deactivatedInstances.first; instance != nullptr; instance = instance->listNext)
        InstanceIdMap.Insert(instance->id, instance);
    Collision_RebuildTree();
}

// Takes the instance's own entry out of the id map, leaving any other
// instance's entry under the same id.
void ForgetId(CInstance* instance)
{
    InstanceIdMap.DeleteFirstIfValue(instance->id, instance);
}

// A kept persistent copy waits for the next visit: all its instances leave
// the id map, the active ones their objects' lists too. Their layer
// elements stay, unbuilt at room end, so that the next visit binds them to
// the same layers.
void DetachRoomCopy(CRoom* room)
{
    for (CInstance* instance = room->activeInstances.first; instance != nullptr; instance = instance->listNext) {
        if (instance->objectDef != nullptr) instance->objectDef->RemoveInstance(instance);
        ForgetId(instance);
    }
    for (CInstance* instance = room->deactivatedInstances.first; instance != nullptr; instance = instance->listNext)
        ForgetId(instance);
}

// Slots from `first` on.
void DeleteRoomCopies(int32_t first)
{
    for (int32_t i = first; i < Run_RoomsLength; ++i) {
        CRoom* copy = Run_Rooms[i];
        Run_Rooms[i] = nullptr;
        delete copy;
    }
}

} // namespace

// ============================================================ room array ===

void RoomArray_SetLength(int32_t length)
{
    if (length <= 0) {
        DeleteRoomCopies(0);
        MemoryManager_Free(Run_Rooms);
        Run_Rooms = nullptr;
        Run_RoomsLength = 0;
        return;
    }
    // Copies beyond a shorter array would have no slot left to free them.
    DeleteRoomCopies(length);
    void* block = MemoryManager_Realloc(Run_Rooms, uint64_t(length) * sizeof(CRoom*), __FILE__, __LINE__);
    if (block == nullptr) return;
    Run_Rooms = static_cast<CRoom**>(block);
    // New slots are empty at once, so that no path can read one unset.
    for (int32_t i = Run_RoomsLength; i < length; ++i) Run_Rooms[i] = nullptr;
    Run_RoomsLength = length;
}

void Run_FreeCarriedInstances()
{
    for (int32_t i = 0; i < Run_CarriedCount; ++i) delete Run_CarriedInstances[i];
    MemoryManager_Free(Run_CarriedInstances);
    Run_CarriedInstances = nullptr;
    Run_CarriedCount = 0;
    Run_CarriedCapacity = 0;
}

// ============================================================ room start ===

// Slot r must exist; false when the array cannot grow to hold it.
static bool RoomArray_Reach(int32_t r)
{
    if (Run_RoomsLength <= r) RoomArray_SetLength(r + 1);
    return Run_RoomsLength > r;
}

// Cameras, layers, particle systems and the drawing area for the room.
static void PrepareRoomServices(CRoom* room)
{
    if (Run_NewFormat) {
        CameraManager.OnRoomStart();
        Layer_BuildRoomLayers(room);
        ParticleSystem_RoomStart();
    }
    Room_UpdateWindowSize();
}

void StartRoom(int32_t r, bool gameStart)
{
    Run_PendingRoom = kRoomChangeNone;
    if (gameStart) IO_Clear();
    Effect_Clear();
    if (!Room_Exists(r)) {
        // A game without rooms, or a saved or requested index that names
        // none, cannot run: say so and quit rather than run with no room.
        Run_PendingRoom = kRoomChangeQuit;
        Error_Fatal("Unexisting room number: %d", r);
        return;
    }
    if (!RoomArray_Reach(r)) return;
    Run_CurrentRoomIndex = r;
    CRoom* room = Run_Rooms[r];
    const bool fresh = room == nullptr;
    if (fresh) {
        room = MakeRoomCopy(r);
        if (room == nullptr) return;
    }
    Run_CurrentRoom = room;
    if (!fresh) ReenterRoomCopy(room);
    if (CollisionTree == nullptr) Collision_RebuildTree();
    PrepareRoomServices(room);

    SCarriedIn in;
    CarryInPersistentInstances(room, &in);
    if (fresh) PerformPlacedCreation(room, in);
    MemoryManager_Free(in.items);
    room->RemoveMarkedInstances();

    if (gameStart) PerformAllAndRemove(room, EVENT_OTHER, kOtherGameStart);
    // A headless run ends where the first room's creation code has run (or
    // would have run, for a room without any), unless it is to show its
    // first frame's picture first.
    if (fresh) {
        if (room->creationCode != nullptr) RunRoomCreationCode(room);
        if (Runner_Headless && !Run_ScreenshotPending()) Run_HeadlessExit();
    }
    PerformAllAndRemove(room, EVENT_OTHER, kOtherRoomStart);
}

// ============================================================== room end ===

void EndRoom(bool gameEnding)
{
    if (Run_NewFormat) CameraManager.OnRoomEnd();
    CRoom* room = Run_CurrentRoom;
    if (room != nullptr) {
        room->RemoveMarkedInstances();
        const int32_t pending = Run_PendingRoom;
        Run_PendingRoom = kRoomChangeNone;
        PerformAllAndRemove(room, EVENT_OTHER, kOtherRoomEnd);
        if (gameEnding) {
            room->PerformCleanUpPersistent();
            PerformAllAndRemove(room, EVENT_OTHER, kOtherGameEnd);
        }
        Run_PendingRoom = pending;
    }
    if (Run_NewFormat) ParticleSystem_RoomEnd();
    IO_DeleteAllVirtualButtons();
    if (room != nullptr) {
        CarryOutPersistentInstances(room);
        if (room->persistent) {
            DetachRoomCopy(room);
            Layer_UnbuildRoomLayers(room);
            Collision_ResetTree();
        } else {
            Layer_UnbuildRoomLayers(room);
            if (Run_CurrentRoomIndex >= 0 && Run_CurrentRoomIndex < Run_RoomsLength &&
                Run_Rooms[Run_CurrentRoomIndex] == room)
                Run_Rooms[Run_CurrentRoomIndex] = nullptr;
            delete room;
            Run_CurrentRoom = nullptr;
        }
    }
    Run_PendingActivations.count = 0;
}

void SwitchRoom(int32_t r)
{
    if (Run_NewFormat && !DebugDisabled)
        Debug_AddTag(kDebugTagRoomSwitch, "Room switch from %s to %s", Room_GetName(Run_CurrentRoomIndex),
                     Room_GetName(r));
    MemoryManager_LogEvent("SwitchRoom to %s", Room_GetName(r));
    EndRoom(false);
    StartRoom(r, false);
#if ENGINE_VALIDATE
    if (!Run_ValidateRooms()) Hash_ReportInvalid("the rooms' instance lists and the instance id map");
#endif
}

bool Run_ValidateRooms()
{
    std::unordered_set<const CInstance*> running;
    if (Run_CurrentRoom != nullptr)
        for (const CInstance* i = Run_CurrentRoom->activeInstances.first; i != nullptr; i = i->listNext)
            running.insert(i);
    // Object lists: each instance once, and only running active ones (under
    // their object, or the one they leave while a change waits).
    std::unordered_set<const CInstance*> listed;
    for (int32_t o = 0; o < Object_Count(); ++o) {
        const CObject* object = Object_Get(o);
        if (object == nullptr) continue;
        for (const SObjectInstanceNode* node = object->ownInstances.first; node != nullptr; node = node->next) {
            const CInstance* instance = node->instance;
            if (instance == nullptr || (instance->objectDef != object && instance->previousObject != object) ||
                running.count(instance) == 0 || !listed.insert(instance).second)
                return false;
        }
    }
    // The id map: each instance once, under its own id.
    std::unordered_map<const CInstance*, int32_t> mapped;
    bool ok = true;
    InstanceIdMap.ForEach([&](int32_t key, CInstance* value) {
        ok = ok && value != nullptr && value->id == key && mapped.emplace(value, key).second;
    });
    if (!ok) return false;
    // A room copy that is away holds none of its instances in either.
    for (int32_t r = 0; r < Run_RoomsLength; ++r) {
        const CRoom* room = Run_Rooms[r];
        if (room == nullptr || room == Run_CurrentRoom) continue;
        for (const SRoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances})
            for (const CInstance* i = list->first; i != nullptr; i = i->listNext)
                if (mapped.count(i) != 0 || listed.count(i) != 0) return false;
    }
    return true;
}

// ====================================================== game start, end ===

void StartGame()
{
    // Without "@@DrawColour" a game draws in opaque white.
    if (Run_NewFormat) Graphics_SetDrawColour(Options.drawColourGiven ? Options.drawColour : 0xFFFFFFFFu);
    Object_BuildEventLists();
    Run_Score = 0;
    Run_Lives = -1;
    Run_CursorSprite = -1;
    Run_FrameCount = 0;
    Run_TransitionKind = 0;
    if (!Extension_CallInitFunctions()) return;
    Window_SetCursor(Options.showCursor ? 0 : -1);
    Graphics_SetTextureInterpolation((GeneralInfo.infoFlags & kInfoFlagInterpolate) != 0);
    // Copies left by a game that was never ended go first: every game
    // starts from new copies.
    DeleteRoomCopies(0);
    RoomArray_SetLength(Room_Count());
    Run_FreeCarriedInstances();
    // A runner waiting for a debugger starts the first room once resumed.
    if (!Debug_WaitingForDebugger()) Run_StartFirstRoom();
    {
        CConsoleRoutineScope routine;
        MemoryManager_DumpMemory();
    }
}

void Run_StartFirstRoom()
{
    Run_PendingRoom = Room_First();
    StartRoom(Run_PendingRoom, true);
    if (Run_PendingRoom >= 0) SwitchRoom(Run_PendingRoom);
}

void EndGame()
{
    EndRoom(true);
    RoomArray_SetLength(0);
    Run_CurrentRoom = nullptr;
    if (!Extension_CallFinalFunctions()) return;
    Window_SetCursor(0);
    Audio_StopAll(true);
    Text_ResetState();
    CRenderStateManager::SetDefaults();
    Collision_ResetTree();
    GC_Collect(nullptr);
}
