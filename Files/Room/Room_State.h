// The running room's state as the world's modules share it: which room
// runs, the instance-list changes game code requested during a stage of
// the frame step, the stage serial with the event-list walks that honour
// it, and the destroy command.
//
// The frame loop (Run/) starts and switches rooms and applies the queued
// changes after each stage; the modules of the world read and queue here,
// below the loop. Main thread only.
#pragma once

#include <cstdint>

class CEventResolver;
class CInstance;
class CRoom;

// The room that runs, null when none does (between games).
extern CRoom* Run_CurrentRoom;
// Index of the current room (built-in variable room).
extern int32_t Run_CurrentRoomIndex;

// ------------------------------------------------------- instance queues ---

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

// Program start: gives the three pending lists their first blocks.
void Run_StaticInit();
// Module start: empties the object-change and depth-change lists.
void Run_ClearPendingLists();

// ------------------------------------------------------ event-list walks ---

// Every stage takes the current value and raises it by one before it walks
// the instances; a new instance records the value current at its creation,
// and a stage skips instances whose value is above the one it took.
extern int64_t Run_StageSerial;

// The walk of the stages that follow an event list: takes a serial from
// Run_StageSerial, then, for each object of the event list of (type,
// subtype) in list order, visits the object's own instances in list order,
// skipping those that are destroyed, deactivated or newer than the serial.
// Instances are thus visited object by object, not in depth order.
typedef void (*TRunInstanceVisitor)(CInstance* instance, void* context);
void Run_ForEachEventListInstance(int32_t type, int32_t subtype, TRunInstanceVisitor visit, void* context);
// That walk performing the event with each instance as self and other.
void Run_PerformEventList(int32_t type, int32_t subtype);
// Run_ForEachEventListInstance without taking a serial: for a stage that
// walks several lists under one.
void Run_ForEachEventListInstanceAt(int32_t type, int32_t subtype, int64_t serial, TRunInstanceVisitor visit,
                                    void* context);
// The same walk performing the resolver's event on each instance (itself
// as other), the perform inlined in the walk.
void Run_PerformEventListAt(CEventResolver* resolver, int64_t serial);

// The ds_map index of the asynchronous event being performed (async_load);
// -1 outside those events. Whoever performs one sets it around the walk.
extern int32_t Async_LoadMap;

// ---------------------------------------------------------------- destroy ---

// Performs Destroy and Clean Up once per instance, marks it for removal
// after the stage and counts it in Room_DestroyedThisStage. A second call
// (for example from its own Destroy event) does nothing.
void Command_DestroyInstance(CInstance* instance);
