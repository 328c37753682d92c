#include "Run/Run_Step.h"

#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

int64_t Run_StageSerial = 0;

SInstanceQueue Run_PendingObjectChanges = {nullptr, 0, 0};
SInstanceQueue Run_PendingDepthChanges = {nullptr, 0, 0};
SInstanceQueue Run_PendingActivations = {nullptr, 0, 0};

namespace {

constexpr int32_t kInstanceQueueStart = 32;

void Run_Unqueue(SInstanceQueue* queue, const CInstance* instance)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < queue->count; ++i)
        if (queue->items[i] != instance) queue->items[kept++] = queue->items[i];
    queue->count = kept;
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

void Run_ForgetInstance(CInstance* instance)
{
    if (Run_PendingActivations.count > 0 && Run_CurrentRoom != nullptr) Run_CurrentRoom->UnlinkInstance(instance);
    Run_Unqueue(&Run_PendingObjectChanges, instance);
    Run_Unqueue(&Run_PendingDepthChanges, instance);
    Run_Unqueue(&Run_PendingActivations, instance);
}
