#include "Run/Run_Step.h"

#include <cstddef>

#include "Base/Instance.h"
#include "Code/Event.h"
#include "Code/GarbageCollector.h"
#include "Debug/Profiler.h"
#include "Graphics_API/RenderStateManager.h"
#include "IO/IO_Main.h"
#include "Networking/Network.h"
#include "Networking/Services.h"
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

int64_t Run_StageSerial = 0;
int64_t Run_DeltaTime = 0;
int32_t Run_FrameCount = 0;
bool Run_WindowResized = false;

SInstanceQueue Run_PendingObjectChanges = {nullptr, 0, 0};
SInstanceQueue Run_PendingDepthChanges = {nullptr, 0, 0};
SInstanceQueue Run_PendingActivations = {nullptr, 0, 0};

namespace {

constexpr int32_t kInstanceQueueStart = 32;

// The Draw event's window-resize subtype.
constexpr int32_t kDrawWindowResize = 65;

// The engine clock at the start of the last frame step.
int64_t PreviousStepStart = 0;

void Run_Unqueue(SInstanceQueue* queue, const CInstance* instance)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < queue->count; ++i)
        if (queue->items[i] != instance) queue->items[kept++] = queue->items[i];
    queue->count = kept;
}

// For an instance that is not deactivated, once activations are applied:
// the only list that can hold it is the active one, and an instance in a
// list is its first or has a predecessor.
bool Run_ActiveListHolds(const CRoom* room, const CInstance* instance)
{
    return instance->listPrev != nullptr || room->activeInstances.first == instance;
}

void Run_ReserveQueue(SInstanceQueue* queue)
{
    if (queue->items != nullptr) return;
    void* items = MemoryManager_Alloc(uint64_t(kInstanceQueueStart) * sizeof(CInstance*), __FILE__, __LINE__, true);
    if (items == nullptr) return;
    queue->items = static_cast<CInstance**>(items);
    queue->capacity = kInstanceQueueStart;
}

} // namespace

bool Run_IsQueued(const SInstanceQueue* queue, const CInstance* instance)
{
    for (int32_t i = 0; i < queue->count; ++i)
        if (queue->items[i] == instance) return true;
    return false;
}

void Run_QueueInstance(SInstanceQueue* queue, CInstance* instance)
{
    if (Run_IsQueued(queue, instance)) return;
    if (queue->count == queue->capacity) {
        const int32_t capacity = queue->capacity == 0 ? kInstanceQueueStart : queue->capacity * 2;
        void* items = MemoryManager_Realloc(queue->items, uint64_t(capacity) * sizeof(CInstance*), __FILE__, __LINE__);
        if (items == nullptr) return;
        queue->items = static_cast<CInstance**>(items);
        queue->capacity = capacity;
    }
    queue->items[queue->count++] = instance;
}

void Run_StaticInit()
{
    Run_ReserveQueue(&Run_PendingObjectChanges);
    Run_ReserveQueue(&Run_PendingDepthChanges);
    Run_ReserveQueue(&Run_PendingActivations);
}

void Run_ClearPendingLists()
{
    Run_PendingObjectChanges.count = 0;
    Run_PendingDepthChanges.count = 0;
}

void Run_NotifyWindowResized() { Run_WindowResized = true; }

void Run_SetStepStart(int64_t time) { PreviousStepStart = time; }

void Run_ForgetInstance(CInstance* instance)
{
    if (Run_PendingActivations.count > 0 && Run_CurrentRoom != nullptr) Run_CurrentRoom->UnlinkInstance(instance);
    Run_Unqueue(&Run_PendingObjectChanges, instance);
    Run_Unqueue(&Run_PendingDepthChanges, instance);
    Run_Unqueue(&Run_PendingActivations, instance);
}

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

// ========================================================== the walks ===

namespace {

// How far ahead the walk over an array asks for the instance it will
// visit: far enough to cover a fetch from memory.
constexpr int32_t kArrayFetchAhead = 8;

// Asks for the line of the fields a walk tests. Inlined by force: a
// function that only prefetches counts as having no effect, and calls to
// it are dropped.
[[gnu::always_inline]] inline void Run_FetchTested(const CInstance* instance)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr uintptr_t kTested = offsetof(CInstance, createdAtSerial);
#pragma GCC diagnostic pop
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(instance) + kTested));
}

// The first entry from k on that holds an instance; count when none does.
// Usually it is k itself.
int64_t Run_NextFilled(CInstance* const* instances, int64_t k, int64_t count)
{
    while (k < count && instances[k] == nullptr) ++k;
    return k;
}

// Entries behind `count` are never read. An entry a visit vacates stays
// vacant while the walk lasts and entries are only added behind `count`, so
// the successor found before a visit is where the search goes on after it.
template <typename TVisit>
void Run_WalkOwnArray(CObject* object, int32_t index, int64_t serial, const TVisit& visit)
{
    uint32_t generation = Object_EventGeneration;
    const SObjectInstanceArray& array = object->ownArray;
    for (int64_t k = Run_NextFilled(array.instances, 0, array.count); k < array.count;) {
        CInstance* const* instances = array.instances;
        const int64_t count = array.count;
        CInstance* instance = instances[k];
        const int64_t next = Run_NextFilled(instances, k + 1, count);
        // The fields tested below, for the instance a few entries on; a
        // hole there asks for a line near address 0, which is harmless.
        if (k + kArrayFetchAhead < count) Run_FetchTested(instances[k + kArrayFetchAhead]);
        if (!instance->marked && !instance->deactivated && instance->createdAtSerial <= serial) visit(instance);
        if (next >= count) return;
        if (generation != Object_EventGeneration) {
            generation = Object_EventGeneration;
            if (Object_Get(index) != object) return;
        }
        k = Run_NextFilled(array.instances, next, array.count);
    }
}

}  // namespace

// One walk of the event list under a serial the caller took. The list and
// its length are read again for every object, since game code may rebuild
// the lists. Each object's instances are walked through its own-list array
// (Object/Object_Class.h), in the list's order, as a walk along the list
// would take them: each instance's successor is taken before the instance
// is visited, so that a walk at the last instance ends there, while
// instances added behind an earlier one are reached and skipped, being
// newer than the serial; one taken out during the walk is passed over. The
// array and its length are read again after every visit, which may grow
// it or delete the object (the event generation moves and the object is
// looked up again). The visit is a template argument so that the frame
// step's own walks have it inlined.
template <typename TVisit>
static void Run_WalkEventList(int32_t type, int32_t subtype, int64_t serial, const TVisit& visit)
{
    const CObjectInstanceWalk walking;
    for (int32_t i = 0;; ++i) {
        int32_t count = 0;
        const int32_t* objects = Object_GetEventList(type, subtype, &count);
        if (objects == nullptr || i >= count) return;
        const int32_t index = objects[i];
        CObject* object = Object_Get(index);
        if (object != nullptr) Run_WalkOwnArray(object, index, serial, visit);
    }
}

void Run_ForEachEventListInstance(int32_t type, int32_t subtype, TRunInstanceVisitor visit, void* context)
{
    const int64_t serial = Run_StageSerial++;
    Run_WalkEventList(type, subtype, serial, [visit, context](CInstance* instance) { visit(instance, context); });
}

void Run_ForEachEventListInstanceAt(int32_t type, int32_t subtype, int64_t serial, TRunInstanceVisitor visit,
                                    void* context)
{
    Run_WalkEventList(type, subtype, serial, [visit, context](CInstance* instance) { visit(instance, context); });
}

void Run_PerformEventListAt(CEventResolver* resolver, int64_t serial)
{
    CEventPerformRun run(resolver);
    Run_WalkEventList(resolver->Type(), resolver->Subtype(), serial,
                      [&run](CInstance* instance) { run.PerformOf(instance->object_index, instance, instance); });
}

void Run_PerformEventList(int32_t type, int32_t subtype)
{
    CEventResolver resolver(type, subtype);
    Run_PerformEventListAt(&resolver, Run_StageSerial++);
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
    Services_FrameUpdate();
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
