#include "Room/InstanceTargets.h"

#include <cstring>

#include "Base/Instance.h"
#include "Code/VM_Targets.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_ActiveWalk.h"
#include "Room/Room_State.h"
#include "Room/Variable_Access.h"

namespace {

bool IsLive(const CInstance* instance)
{
    return instance != nullptr && !instance->marked && !instance->deactivated;
}

// =============================================================== with-list ===
// The targets of one gathering in gathering order. Gathering an instance a
// second time moves it to the tail: its earlier entry becomes null (dropped
// when the gathering ends) and its slot in the membership table names the
// new entry. The table is open-addressed with linear probing; a slot is in
// use only when it carries the current gathering's stamp, so a gathering
// starts with an empty table without clearing it. The blocks are kept for
// the next gathering and only ever grow.

struct SWithSlot {
    CInstance* instance;
    int32_t entry;
    uint32_t stamp;
};

struct SWithList {
    CInstance** entries;
    int32_t count;
    int32_t limit;  // of this gathering: the table has room for this many
    int32_t capacity;
    SWithSlot* slots;
    uint32_t slotMask;  // slot count - 1; the count is a power of two
    uint32_t stamp;     // never 0, which marks a slot never used
};

SWithList s_withList = {nullptr, 0, 0, 0, nullptr, 0, 0};

// Room for `bound` entries; the list starts empty. False when no memory is
// left.
bool WithList_ReserveEntries(int32_t bound)
{
    SWithList& list = s_withList;
    list.count = 0;
    list.limit = 0;
    if (bound > list.capacity) {
        void* entries =
            MemoryManager_Realloc(list.entries, uint64_t(bound) * sizeof(CInstance*), __FILE__, __LINE__);
        if (entries == nullptr) return false;
        list.entries = static_cast<CInstance**>(entries);
        list.capacity = bound;
    }
    list.limit = bound;
    return true;
}

// Room for `bound` entries and an empty membership table that they fill at
// most half.
bool WithList_Reserve(int32_t bound)
{
    SWithList& list = s_withList;
    if (!WithList_ReserveEntries(bound)) return false;
    uint32_t slots = 64;
    while (slots < uint32_t(bound) * 2) slots *= 2;
    if (list.slots == nullptr || slots > list.slotMask + 1) {
        MemoryManager_Free(list.slots);
        list.slots = static_cast<SWithSlot*>(MemoryManager_Alloc(slots * sizeof(SWithSlot), __FILE__, __LINE__, true));
        list.slotMask = list.slots != nullptr ? slots - 1 : 0;
        if (list.slots == nullptr) return false;
    }
    // A new stamp empties the table; when the stamps wrap round, old slots
    // could carry the new one, so the table is cleared instead.
    if (++list.stamp == 0) {
        memset(list.slots, 0, (list.slotMask + 1) * sizeof(SWithSlot));
        list.stamp = 1;
    }
    return true;
}

SWithSlot* WithList_Slot(const CInstance* instance)
{
    SWithList& list = s_withList;
    uint32_t at = uint32_t((uint64_t(reinterpret_cast<uintptr_t>(instance)) * 0x9E3779B97F4A7C15ull) >> 32);
    for (;; ++at) {
        SWithSlot* slot = &list.slots[at & list.slotMask];
        if (slot->stamp != list.stamp || slot->instance == instance) return slot;
    }
}

void WithList_Add(CInstance* instance)
{
    SWithList& list = s_withList;
    if (list.count == list.limit) return;
    SWithSlot* slot = WithList_Slot(instance);
    if (slot->stamp == list.stamp) {
        list.entries[slot->entry] = nullptr;
    } else {
        slot->instance = instance;
        slot->stamp = list.stamp;
    }
    slot->entry = list.count;
    list.entries[list.count++] = instance;
}

// Drops the entries left behind by instances gathered again.
int32_t WithList_Close()
{
    SWithList& list = s_withList;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count; ++i)
        if (list.entries[i] != nullptr) list.entries[kept++] = list.entries[i];
    list.count = kept;
    return kept;
}

// Until the frame step applies an object change, the lists of the old
// object hold the instance; there it counts only while its new object is
// still the target or one of its descendants, as for the instance walk.
bool StillOfObject(const CInstance* instance, int32_t objectIndex)
{
    const CObject* now = instance->objectDef;
    return instance->previousObject == nullptr ||
           (now != nullptr && (now->index == objectIndex || now->HasAncestor(objectIndex)));
}

// The live instances of the object's all-instances list (its own and its
// descendants'), which ends at its first empty node, then the live ones of
// the frame step's pending object changes and activations that are of
// exactly this object.
int32_t GatherObject(int32_t objectIndex)
{
    const CObject* object = Object_Get(objectIndex);
    if (object == nullptr) return 0;
    const SInstanceQueue* pending[] = {&Run_PendingObjectChanges, &Run_PendingActivations};
    if (!WithList_Reserve(object->allInstances.count + pending[0]->count + pending[1]->count)) return 0;
    for (const SObjectInstanceNode* n = object->allInstances.first; n != nullptr && n->instance != nullptr; n = n->next)
        if (IsLive(n->instance) && StillOfObject(n->instance, objectIndex)) WithList_Add(n->instance);
    for (const SInstanceQueue* queue : pending)
        for (int32_t i = 0; i < queue->count; ++i) {
            CInstance* instance = queue->items[i];
            if (instance->object_index == objectIndex && IsLive(instance)) WithList_Add(instance);
        }
    return WithList_Close();
}

// The room's active list holds each instance once, so it needs no
// membership table. The walk asks ahead for what the block will read.
int32_t GatherRoom()
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr || !WithList_ReserveEntries(room->activeInstances.count)) return 0;
    SWithList& list = s_withList;
    CRoomActiveWalk<ERoomFetch::State> walk(room);
    CInstance* i = room->activeInstances.first;
    for (; i != nullptr && list.count < list.limit; i = i->listNext) {
        walk.Meet(i);
        if (IsLive(i)) list.entries[list.count++] = i;
    }
    if (i == nullptr) walk.End();
    return list.count;
}

// The targets of every form but self and other into the with-list; their
// number.
int32_t Gather(int32_t target)
{
    s_withList.count = 0;
    if (target == kInstanceTargetAll) return GatherRoom();
    if (target >= kInstanceTargetFirstId) {
        CInstance* instance = InstanceIdMap.Find(target);
        if (!IsLive(instance) || !WithList_ReserveEntries(1)) return 0;
        s_withList.entries[s_withList.count++] = instance;
        return 1;
    }
    return target >= 0 ? GatherObject(target) : 0;
}

}  // namespace

int32_t Room_CollectTargets(int32_t target, CInstance* const** queue)
{
    const int32_t n = Gather(target);
    if (n > 0) *queue = s_withList.entries;
    return n;
}

void Room_InstallInstanceTargets()
{
    VM_SetInstanceTargets(
        SInstanceTargets{Room_CollectTargets, Variable_GetFromTarget, Variable_SetOnTarget, Variable_TargetObjectName});
}
