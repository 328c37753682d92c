// The frame step's bookkeeping that instances take part in: the stage
// serial that keeps new instances out of the stage that made them, and the
// pending lists of instance changes applied after each stage.
//
// So far only what instances call; the stages themselves come with the
// frame loop.
#pragma once

#include <cstdint>

class CInstance;

// Every stage takes the current value and raises it by one before it walks
// the instances; a new instance records the value current at its creation,
// and a stage skips instances whose value is above the one it took.
extern int64_t Run_StageSerial;

// An array of instances, each at most once. The block comes from the
// memory manager on the first addition (32 entries) and doubles when full.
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
