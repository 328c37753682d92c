#include "Room/Room_State.h"

#include <cstddef>

#include "Base/Instance.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"

CRoom* Run_CurrentRoom = nullptr;
int32_t Run_CurrentRoomIndex = 0;

int64_t Run_StageSerial = 0;
int32_t Async_LoadMap = -1;

SInstanceQueue Run_PendingObjectChanges = {nullptr, 0, 0};
SInstanceQueue Run_PendingDepthChanges = {nullptr, 0, 0};
SInstanceQueue Run_PendingActivations = {nullptr, 0, 0};

// ======================================================= instance queues ===

namespace {

constexpr int32_t kInstanceQueueStart = 32;

void Run_Unqueue(SInstanceQueue* queue, const CInstance* instance)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < queue->count; ++i)
        if (queue->items[i] != instance) queue->items[kept++] = queue->items[i];
    queue->count = kept;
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

void Run_ForgetInstance(CInstance* instance)
{
    if (Run_PendingActivations.count > 0 && Run_CurrentRoom != nullptr) Run_CurrentRoom->UnlinkInstance(instance);
    Run_Unqueue(&Run_PendingObjectChanges, instance);
    Run_Unqueue(&Run_PendingDepthChanges, instance);
    Run_Unqueue(&Run_PendingActivations, instance);
}

// ============================================================= the walks ===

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

// ================================================================ destroy ===

void Command_DestroyInstance(CInstance* instance)
{
    // Marked before the events run, so that a Destroy event destroying its
    // own instance again finds the destroy begun.
    if (instance == nullptr || instance->destroyEventsDone) return;
    instance->destroyEventsDone = true;
    Event_Perform(instance, instance, EVENT_DESTROY, 0);
    Event_Perform(instance, instance, EVENT_CLEAN_UP, 0);
    instance->marked = true;
    ++Room_DestroyedThisStage;
}
