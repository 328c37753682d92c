#include "Run/Run_Step.h"

#include <cstddef>

#include "Base/Instance.h"
#include "Room/Room_Events.h"
#include "Code/GarbageCollector.h"
#include "Debug/Profiler.h"
#include "Graphics_API/RenderStateManager.h"
#include "IO/IO_Main.h"
#include "Networking/Network.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Particle/Particle_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/CollisionPass.h"
#include "Room/Room.h"
#include "Room/Room_ActiveWalk.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Layers.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Async.h"
#include "Run/Run_Input.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Report.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "Run/Run_Stages.h"
#include "Steam/Steam_Main.h"

bool Run_WindowResized = false;

namespace {

// The Draw event's window-resize subtype.
constexpr int32_t kDrawWindowResize = 65;

// The engine clock at the start of the last frame step.
int64_t PreviousStepStart = 0;

// The services' once-a-frame update, installed from above the loop.
void (*ServicesUpdate)() = nullptr;

// For an instance that is not deactivated, once activations are applied:
// the only list that can hold it is the active one, and an instance in a
// list is its first or has a predecessor.
bool Run_ActiveListHolds(const CRoom* room, const CInstance* instance)
{
    return instance->listPrev != nullptr || room->activeInstances.first == instance;
}

} // namespace

void Run_NotifyWindowResized() { Run_WindowResized = true; }

void Run_SetStepStart(int64_t time) { PreviousStepStart = time; }

void Run_SetServicesUpdate(void (*update)()) { ServicesUpdate = update; }

// ================================================== after-stage changes ===

void Run_ApplyPendingActivations()
{
    if (Run_PendingActivations.count == 0) return;
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->UpdateActivation();
    Run_PendingActivations.count = 0;
}

void Run_ApplyPendingObjectChanges()
{
    for (int32_t i = 0; i < Run_PendingObjectChanges.count; ++i) Run_PendingObjectChanges.items[i]->ApplyPendingChange();
    Run_PendingObjectChanges.count = 0;
}

// Every queued instance leaves the active list before any goes back, so
// that each re-entry finds the others' final places and goes behind every
// instance of its new depth. Only instances the active list held go back:
// a queued instance that the room does not list stays out of it.
void Run_ApplyPendingDepthChanges()
{
    SInstanceQueue& queue = Run_PendingDepthChanges;
    CRoom* room = Run_CurrentRoom;
    if (queue.count == 0) return;
    if (room == nullptr) {
        queue.count = 0;
        return;
    }
    int32_t listed = 0;
    for (int32_t i = 0; i < queue.count; ++i) {
        CInstance* instance = queue.items[i];
        if (instance->deactivated || !Run_ActiveListHolds(room, instance)) continue;
        room->UnlinkInstance(instance);
        queue.items[listed++] = instance;
    }
    for (int32_t i = 0; i < listed; ++i) room->InsertInstanceByDepth(queue.items[i]);
    queue.count = 0;
}

void UpdateActiveLists()
{
    CProfileScope profile(kProfileUpdateActiveLists);
    Run_ApplyPendingActivations();
    Run_ApplyPendingObjectChanges();
    Run_ApplyPendingDepthChanges();
}

// ====================================================== the frame step ===

namespace {

// What the instance pass before the stages found, and whether the motion
// stage stepped a physics world in place of the instances' own motion.
struct SStepNotes {
    bool anyTimeline;
    bool anyPath;
    bool physicsStepped;
};

void Run_MeasureDelta()
{
    const int64_t now = Timing_Time();
    Run_DeltaTime = now - PreviousStepStart;
    PreviousStepStart = now;
}

void Run_RemoveMarked()
{
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->RemoveMarkedInstances();
}

void Run_PerformWindowResize()
{
    if (!Run_WindowResized) return;
    Run_WindowResized = false;
    Run_RemoveMarked();
    Event_PerformAll(EVENT_DRAW, kDrawWindowResize);
    Run_RemoveMarked();
}

// Previous positions and animation, in depth order; an instance that an
// Animation End event creates behind the one being advanced is advanced
// too.
SStepNotes Run_PrepareInstances()
{
    SStepNotes notes = {false, false, false};
    if (Run_CurrentRoom == nullptr) return notes;
    CEventResolver animationEnd(EVENT_OTHER, kOtherAnimationEnd);
    CRoomActiveWalk<ERoomFetch::State> walk(Run_CurrentRoom);
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->listNext;
        walk.Meet(instance);
        instance->xprevious = instance->x;
        instance->yprevious = instance->y;
        instance->path_positionprevious = instance->path_position;
        Run_AdvanceAnimationWith(instance, &animationEnd);
        notes.anyTimeline |= instance->timeline_running;
        notes.anyPath |= instance->path_index >= 0;
        instance = next;
    }
    walk.End();
    return notes;
}

void Run_StageBeginStep(SStepNotes*) { HandleStep(kStepBegin); }
void Run_StageNetworking(SStepNotes*)
{
    Network_Process();
    Steam_Update();
}
void Run_StageTimeLines(SStepNotes* notes)
{
    if (notes->anyTimeline) HandleTimeLine();
}
void Run_StageAlarms(SStepNotes*) { HandleAlarm(); }
void Run_StageKeyboard(SStepNotes*) { HandleKeyboard(); }
// A stage whose events no instance receives on this platform; it keeps its
// place in the order and its after-stage handling.
void Run_StageNone(SStepNotes*) {}
void Run_StageMouse(SStepNotes*) { HandleMouse(); }
void Run_StageStep(SStepNotes*) { HandleStep(kStepNormal); }
void Run_StageMotion(SStepNotes* notes) { notes->physicsStepped = HandleInstanceMovement(notes->anyPath); }
void Run_StageBoundary(SStepNotes*) { HandleOther(); }
void Run_StageAsync(SStepNotes*) { HandleAsyncEvents(); }
void Run_StageCollisions(SStepNotes* notes)
{
    if (!notes->physicsStepped) HandleCollision();
}
void Run_StageEndStep(SStepNotes*) { HandleStep(kStepEnd); }

typedef void (*TRunStage)(SStepNotes* notes);

// The instance stages in their order. After each one the requested list
// changes are applied and a pending room change ends the frame.
constexpr TRunStage kRunStages[] = {
    Run_StageBeginStep, Run_StageNetworking, Run_StageTimeLines, Run_StageAlarms, Run_StageKeyboard,
    Run_StageNone,      Run_StageMouse,      Run_StageStep,      Run_StageMotion, Run_StageBoundary,
    Run_StageAsync,     Run_StageCollisions, Run_StageEndStep,
};

}  // namespace

// The room is read again at every use: a queued load, for one, replaces it.
void DoAStep()
{
    Run_MeasureDelta();
    GC_FrameStep();
    CRenderStateManager::ResendAll();
    Run_ApplyQueuedLoad();
    IO_Update();
    if (ServicesUpdate != nullptr) ServicesUpdate();
    Run_PerformWindowResize();
    SStepNotes notes = Run_PrepareInstances();
    if (Run_NewFormat && Run_CurrentRoom != nullptr) Room_UpdateLayers(Run_CurrentRoom);
    for (TRunStage stage : kRunStages) {
        stage(&notes);
        UpdateActiveLists();
        if (Run_PendingRoom != kRoomChangeNone) return;
    }
    ParticleSystem_UpdateAll();
    Run_RemoveMarked();
    if (Run_DrawEnabled) {
        DrawRoom();
        UpdateActiveLists();
    }
    if (Run_ReportSettings != nullptr && !Run_ReportSent) {
        Run_ReportSent = true;
        Run_SendUsageReport();
    }
    if (Run_CurrentRoom != nullptr) Run_CurrentRoom->ScrollBackgrounds();
    UpdateActiveLists();
    ++Run_FrameCount;
}
