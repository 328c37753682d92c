// The frame step: one frame of the game, stage by stage in a fixed order
// (Begin Step, networking, timelines, alarms, keyboard, mouse, Step,
// motion, boundary events, asynchronous events, collisions, End Step),
// then particles, drawing and background scrolling.
//
// After every stage from Begin Step to End Step the instance-list changes
// that game code requested during the stage (activation, object change,
// depth change) are applied, and a room change requested during the stage
// ends the frame at once: such a frame updates no particles, draws
// nothing and is not counted.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// Every stage takes the current value and raises it by one before it walks
// the instances; a new instance records the value current at its creation,
// and a stage skips instances whose value is above the one it took.
extern int64_t Run_StageSerial;

// An array of instances, each at most once. The block comes from the
// memory manager at Run_StaticInit or on the first addition (32 entries) and
// doubles when full.
struct SInstanceQueue {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};

// Instances whose object changed this stage (CInstance::ChangeObject).
extern SInstanceQueue Run_PendingObjectChanges;
// Instances whose depth changed and must be sorted in again.
extern SInstanceQueue Run_PendingDepthChanges;
// Instances whose activation changed.
extern SInstanceQueue Run_PendingActivations;

// Appends the instance unless the queue holds it already.
void Run_QueueInstance(SInstanceQueue* queue, CInstance* instance);
// True when the queue holds the instance.
bool Run_IsQueued(const SInstanceQueue* queue, const CInstance* instance);

// Called by the instance destructor: removes the instance from the three
// pending lists, keeping the order of the others; while activation changes
// are pending it also takes the instance out of the room's lists.
void Run_ForgetInstance(CInstance* instance);

// Time between the starts of the last two frame steps, in microseconds
// (delta_time).
extern int64_t Run_DeltaTime;
// Frame steps that ran to the end, not cut short by a room change.
extern int32_t Run_FrameCount;
// Set by Run_NotifyWindowResized; the next frame step clears it and
// performs the window-resize Draw event.
extern bool Run_WindowResized;

void Run_NotifyWindowResized();
// Makes the time the base of the next frame step's delta time (the main
// loop's start).
void Run_SetStepStart(int64_t time);
// Program start: gives the three pending lists their first blocks.
void Run_StaticInit();
// Module start: empties the object-change and depth-change lists.
void Run_ClearPendingLists();

// One frame.
void DoAStep();

// After a stage: activations, then object changes in queue order, then
// depth changes (each re-sorted instance goes after every instance of
// equal depth). The three lists end empty.
void UpdateActiveLists();
void Run_ApplyPendingObjectChanges();
void Run_ApplyPendingDepthChanges();
void Run_ApplyPendingActivations();

// Step kinds of HandleStep: the Step event's subtypes.
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;

// The stages. HandleInstanceMovement answers true when the room's physics
// world was stepped in place of the instances' own motion (the collision
// stage is then skipped).
void HandleStep(int32_t kind);
void HandleAlarm();
void HandleTimeLine();
bool HandleInstanceMovement(bool anyPath);
void HandleOther();
// Advances the image index by the image speed; when it leaves the frame
// range it wraps once and Animation End is performed.
void Run_AdvanceAnimation(CInstance* instance);

// The walk of the stages that follow an event list: takes a serial from
// Run_StageSerial, then, for each object of the event list of (type,
// subtype) in list order, visits the object's own instances in list order,
// skipping those that are destroyed, deactivated or newer than the serial.
// Instances are thus visited object by object, not in depth order.
typedef void (*TRunInstanceVisitor)(CInstance* instance, void* context);
void Run_ForEachEventListInstance(int32_t type, int32_t subtype, TRunInstanceVisitor visit, void* context);
// That walk performing the event with each instance as self and other.
void Run_PerformEventList(int32_t type, int32_t subtype);
