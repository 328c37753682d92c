/*
 * Creates, changes and destroys instances for game code, requests room changes and saves the
 * screen. A creation checks the object, gets an instance from the running room and then performs
 * its creation events. Commands that act at a point first collect the matching instances into a
 * list, work through it and free it. Room and game commands leave a request in Run_PendingRoom,
 * where a later request replaces an earlier one.
 */
#include "Run/Run_Command.h"

#include <cstdio>

#include "Base/Instance.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Debug/DebugLink.h"
#include "Graphics/Graphics_Support.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Object/Object_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionQuery.h"
#include "Room/Layer_Instance.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Events.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Sprite/Sprite_Main.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"
#include "Variable/Variable.h"

int32_t Run_GameId = 0;
int32_t Run_Score = 0;
int32_t Run_Lives = -1;
int32_t Run_TransitionKind = 0;
double Run_Health = 100.0;
bool Run_ShowScore = true;
bool Run_ShowScoreAssigned = false;
bool Run_ShowLives = false;
bool Run_ShowHealth = false;
RefCountedString* Run_CaptionScore = nullptr;
RefCountedString* Run_CaptionLives = nullptr;
RefCountedString* Run_CaptionHealth = nullptr;

namespace {

// Longest runtime-error text of a command: the fixed text and an index.
constexpr int32_t kCommandMessageSize = 96;

// Each global is set to null after its release, so a second call cannot drop the same reference
// twice.
void ReleaseCaptions()
{
    for (RefCountedString** caption : {&Run_CaptionScore, &Run_CaptionLives, &Run_CaptionHealth}) {
        RefCountedString::Release(*caption);
        *caption = nullptr;
    }
}

// A non-fatal runtime error of a fixed text followed by an index.
void ReportIndex(const char* text, int32_t index)
{
    // snprintf cuts the text to 95 characters and a terminator, so a longer message loses its end
    // instead of overrunning the buffer.
    char message[kCommandMessageSize];
    snprintf(message, sizeof message, "%s%d", text, index);
    Error_ShowRuntime(message, false);
}

// A fatal room error requests quitting after the frame.
void FailRoomChange(const char* message)
{
    Error_ShowRuntime(message, true);
    // Written after the report, so the quit replaces the room number RequestRoom has already
    // stored.
    Run_PendingRoom = kRoomChangeQuit;
}

void RequestRoom(int32_t room)
{
    // The request is stored before the room is checked. For a missing room FailRoomChange then
    // overwrites it with the quit request, and the transition kind is 0 in both cases.
    Run_PendingRoom = room;
    Run_TransitionKind = 0;
    if (Room_Exists(room)) return;
    char message[kCommandMessageSize];
    snprintf(message, sizeof message, "Unexisting room number: %d", room);
    FailRoomChange(message);
}

void PerformCreationEvents(CInstance* instance)
{
    Event_Perform(instance, instance, EVENT_PRE_CREATE, 0);
    Event_Perform(instance, instance, EVENT_CREATE, 0);
}

// The creation commands' common part: the object is checked before the
// room is asked for an instance.
bool CheckCreatable(int32_t objectIndex)
{
    if (Object_Exists(objectIndex)) return true;
    ReportIndex("Creating instance for non-existing object: ", objectIndex);
    return false;
}

CInstance* FinishCreation(CInstance* instance)
{
    if (instance != nullptr) PerformCreationEvents(instance);
    return instance;
}

CInstance* CreateOnLayer(CLayer* layer, int32_t objectIndex, float x, float y)
{
    if (!CheckCreatable(objectIndex) || Run_CurrentRoom == nullptr) return nullptr;
    CInstance* instance = Run_CurrentRoom->CreateInstanceAtDepth(layer->depth, objectIndex, x, y);
    if (instance == nullptr) return nullptr;
    // Creation went by depth alone, so the instance is now put on exactly the layer asked for. The
    // id changes between the two calls: the removal still sees the old layer id, the addition sees
    // the new one. The creation events come last and so find the instance on its final layer.
    Layer_RemoveInstance(Run_CurrentRoom, instance);
    instance->layerId = layer->id;
    Layer_AddInstance(Run_CurrentRoom, instance);
    return FinishCreation(instance);
}

// Only performs the events and neither marks nor removes the instance, so ChangeObject can use it
// on an instance that lives on.
void PerformDestroyEvents(CInstance* instance)
{
    Event_Perform(instance, instance, EVENT_DESTROY, 0);
    Event_Perform(instance, instance, EVENT_CLEAN_UP, 0);
}

// With events, Destroy and Clean Up run while the instance still has its old object, Pre-Create
// and Create once it has the new one. Going from object 3 to object 5, the first pair finds
// object_index 3 and the second finds 5.
void ChangeObject(CInstance* instance, int32_t objectIndex, bool performEvents)
{
    if (instance->object_index == objectIndex) return;
    if (!performEvents) {
        instance->ChangeObject(objectIndex);
        return;
    }
    // The changed instance lives on, so its destroy is not marked as
    // begun: a later destroy must still run.
    if (!instance->destroyEventsDone) PerformDestroyEvents(instance);
    instance->ChangeObject(objectIndex);
    PerformCreationEvents(instance);
}

// The active instances whose shape holds the point, collected first: the
// events of one may create, destroy or move others.
SCollisionFound InstancesAtPoint(float x, float y)
{
    // Without a running room the list goes back empty, and a count of 0 makes the callers' loops
    // do nothing. The caller frees the list with CollisionFound_Free.
    SCollisionFound found = {nullptr, 0, 0};
    if (Run_CurrentRoom == nullptr) return found;
    for (CInstance* p = Run_CurrentRoom->activeInstances.first; p != nullptr; p = p->listNext)
        if (!p->marked && p->CollisionPoint(true, x, y)) CollisionFound_Add(&found, p);
    return found;
}

} // namespace

// ====================================================== game-wide values ===

void Run_ResetGameState()
{
    Run_GameId = 0;
    Run_Score = 0;
    Run_ShowScore = true;
    Run_ShowScoreAssigned = false;
    ReleaseCaptions();
    Run_Lives = -1;
    Run_ShowLives = false;
    Run_ShowHealth = false;
    Run_Health = 100.0;
    Run_CursorSprite = -1;
    Run_TransitionKind = 0;
    Run_FrameCount = 0;
    Run_DrawEnabled = true;
    Run_Running = false;
    Run_Paused = false;
    ApplicationSurface_Reset();
}

void Run_FreeGameState()
{
    ReleaseCaptions();
    MemoryManager_Free(GameDataPath);
    GameDataPath = nullptr;
    LoadSave_FreeWorkingDirectory();
    Run_GameId = 0;
    ApplicationSurface_Reset();
    // The scope may point at the global object that is about to be freed, so it is cleared first.
    // A scope on another object is left alone. The comparison has to come before GlobalObject is
    // set to null.
    if (GlobalScope == GlobalObject) GlobalScope = nullptr;
    ZQObjectBase::Free(GlobalObject);
    GlobalObject = nullptr;
}

void Run_CommandStaticInit()
{
    RoomArray_SetLength(0);
    Run_GameTimingSource.SetFrameRate(0.0);
}

// ============================================================= instances ===

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y)
{
    // The object is checked first, so a missing one is reported even when no room is running. A
    // valid object without a running room gives null with no message.
    if (!CheckCreatable(objectIndex) || Run_CurrentRoom == nullptr) return nullptr;
    return FinishCreation(Run_CurrentRoom->CreateInstance(objectIndex, x, y));
}

CInstance* Command_CreateInstanceAtDepth(int32_t objectIndex, int32_t depth, float x, float y)
{
    if (!CheckCreatable(objectIndex) || Run_CurrentRoom == nullptr) return nullptr;
    return FinishCreation(Run_CurrentRoom->CreateInstanceAtDepth(depth, objectIndex, x, y));
}

CInstance* Command_CreateInstanceOnLayer(int32_t objectIndex, int32_t layerId, float x, float y)
{
    CLayer* layer = Layer_FindById(Run_CurrentRoom, layerId);
    if (layer == nullptr) {
        ErrorConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return CreateOnLayer(layer, objectIndex, x, y);
}

CInstance* Command_CreateInstanceOnNamedLayer(int32_t objectIndex, const char* layerName, float x, float y)
{
    CLayer* layer = Layer_FindByName(Run_CurrentRoom, layerName);
    if (layer == nullptr) {
        // The format's %s needs a real string, so a null name is printed as an empty one.
        Error_Fatal("instance_create_layer :: specified layer \"%s\" does not exist",
                    layerName != nullptr ? layerName : "");
        return nullptr;
    }
    return CreateOnLayer(layer, objectIndex, x, y);
}

void Command_DestroyAtPosition(float x, float y)
{
    // The list is complete before the first destroy, so an instance that a destroy event creates
    // at this point is not destroyed by this loop.
    SCollisionFound found = InstancesAtPoint(x, y);
    for (int32_t i = 0; i < found.count; ++i) Command_DestroyInstance(found.items[i]);
    CollisionFound_Free(&found);
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents)
{
    if (!Object_Exists(objectIndex)) {
        ReportIndex("Asking to change into non-existing object: ", objectIndex);
        return;
    }
    if (instance != nullptr) ChangeObject(instance, objectIndex, performEvents);
}

void Command_ChangeAtPosition(int32_t objectIndex, bool performEvents, float x, float y)
{
    // Checked once before the instances are collected, so a bad index gives one error and not one
    // for each instance found.
    if (!Object_Exists(objectIndex)) {
        ReportIndex("Asking to change into non-existing object: ", objectIndex);
        return;
    }
    SCollisionFound found = InstancesAtPoint(x, y);
    for (int32_t i = 0; i < found.count; ++i) ChangeObject(found.items[i], objectIndex, performEvents);
    CollisionFound_Free(&found);
}

bool Command_PositionMeeting(int32_t target, float x, float y)
{
    return Collision_InstancePosition(target, nullptr, x, y) != nullptr;
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex)
{
    if (!Sprite_Exists(spriteIndex)) {
        ReportIndex("Setting instance to non-existing sprite: ", spriteIndex);
        return;
    }
    if (instance != nullptr) instance->SetSpriteIndex(spriteIndex);
}

// ======================================================== rooms and game ===

void Command_GotoRoom(int32_t room)
{
    RequestRoom(room);
}

void Command_GotoPreviousRoom()
{
    // The limit is the first room of the room order, not the lowest index. With the order 4, 2, 7,
    // going back from 2 requests 4, and going back from 4 is the error.
    if (Run_CurrentRoomIndex == Room_First()) {
        FailRoomChange("Moving to previous room before the first room.");
        return;
    }
    RequestRoom(Room_Previous(Run_CurrentRoomIndex));
}

void Command_GotoNextRoom()
{
    if (Run_CurrentRoomIndex == Room_Last()) {
        FailRoomChange("Moving to next room after the last room.");
        return;
    }
    RequestRoom(Room_Next(Run_CurrentRoomIndex));
}

void Command_RestartRoom()
{
    RequestRoom(Run_CurrentRoomIndex);
}

void Command_EndGame()
{
    // Replaces a room request made earlier in the frame, but unlike RequestRoom leaves
    // Run_TransitionKind as it is.
    Run_PendingRoom = kRoomChangeEndGame;
}

void Command_RestartGame()
{
    Run_PendingRoom = kRoomChangeRestartGame;
    if (Run_NewFormat && !DebugDisabled) Debug_AddTag(2, "Game restarted");
}

void Run_SetCurrentRoom(CRoom* room)
{
    Run_CurrentRoom = room;
}

// ================================================================= files ===

bool Command_SaveScreen(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == 0) {
        Error_ShowRuntime("Trying to save screen to empty image file name.", false);
        return false;
    }
    // Passed by address to the read-back, so the PNG is written with the size that call leaves
    // here.
    int32_t width = Window_GetWidth();
    int32_t height = Window_GetHeight();
    uint8_t* pixels = Graphics_ReadScreenPixels(0, 0, &width, &height);
    if (pixels == nullptr) return false;
    bool written = write_png_file(fileName, pixels, width, height);
    // The pixels belong to this function and are freed whether or not the file could be written.
    MemoryManager_Free(pixels);
    return written;
}
