// The running room's instance lists: insertion by depth, creation,
// removal of destroyed instances, activation changes and freeing.
//
// Insertion places an instance after the last instance whose list depth is
// at or below its depth. Walking the list from its end for that instance
// costs a step per instance behind it; the depth index finds it at once
// instead. The index holds, in ascending depth, one run per list depth
// present (NaN excepted) with the run's last instance. A run's instances
// lie next to each other in the list (an insertion goes right behind its
// run's last instance, a NaN-depth instance goes to the head), so when a
// run's last instance leaves, its predecessor is the new last exactly when
// it has the same depth. When the index cannot grow it is set aside (stale)
// and insertion walks the list until the list next empties.
#include "Room/Room.h"

#include <cmath>
#include <cstring>

#include "Base/Instance.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"
#include "Room/Layer_Instance.h"
#include "Room/Room_ActiveWalk.h"
#include "Run/Run_Room.h"
#include "Support/RunSwitches.h"

namespace {

constexpr int32_t kDepthIndexStart = 16;
constexpr int32_t kWalkOrderStart = 64;

// The last run whose depth is at or below d (d not NaN); -1 when none.
// The halving picks its half with a select rather than a branch: over an
// index of thousands of depths each step's direction is a coin toss that a
// branch would mispredict half the time.
int32_t DepthIndex_Floor(const SRoomDepthIndex& index, float d)
{
    if (index.count == 0) return -1;
    const SRoomDepthRun* base = index.runs;
    for (int32_t n = index.count; n > 1;) {
        const int32_t half = n / 2;
        base = base[half].depth <= d ? base + half : base;
        n -= half;
    }
    return int32_t(base - index.runs) - (base->depth <= d ? 0 : 1);
}

bool DepthIndex_Insert(SRoomDepthIndex& index, int32_t at, float depth, CInstance* last)
{
    if (index.count == index.capacity) {
        const int32_t capacity = index.capacity == 0 ? kDepthIndexStart : index.capacity * 2;
        void* block = MemoryManager_Realloc(index.runs, uint64_t(capacity) * sizeof(SRoomDepthRun), __FILE__, __LINE__);
        if (block == nullptr) return false;
        index.runs = static_cast<SRoomDepthRun*>(block);
        index.capacity = capacity;
    }
    memmove(index.runs + at + 1, index.runs + at, size_t(index.count - at) * sizeof(SRoomDepthRun));
    index.runs[at] = SRoomDepthRun{depth, last};
    ++index.count;
    return true;
}

// Asks for the instance a new instance of depth d will follow, ahead of
// making it: that instance was made long ago and, in a room of thousands,
// is mostly out of the cache, while making the new one takes long enough
// for it to arrive. Only a guess: the insertion looks its place up again.
void DepthIndex_FetchFloor(const SRoomDepthIndex& index, float d)
{
    if (index.stale || index.count == 0 || std::isnan(d)) return;
    const int32_t run = DepthIndex_Floor(index, d);
    if (run >= 0) Room_FetchInstance<ERoomFetch::Link>(index.runs[run].last);
}

void DepthIndex_Erase(SRoomDepthIndex& index, int32_t at)
{
    memmove(index.runs + at, index.runs + at + 1, size_t(index.count - at - 1) * sizeof(SRoomDepthRun));
    --index.count;
}

// Writes the index of a list being thinned in one walk: Keep is told each
// instance that stays, in list order, and a kept instance ends a run when
// it has a list depth (not NaN) and the next kept instance does not have
// the same one. Inactive, it leaves the index alone.
struct SDepthIndexRewrite {
    SDepthIndexRewrite(SRoomDepthIndex& target, bool rewrite) : index(target), active(rewrite) {}

    void Keep(CInstance* instance)
    {
        if (last != nullptr && !(last->listDepth == instance->listDepth)) Close();
        last = instance;
    }
    void End()
    {
        if (!active) return;
        if (last != nullptr) Close();
        index.count = count;
    }

    SRoomDepthIndex& index;
    const bool active;

private:
    void Close()
    {
        if (!std::isnan(last->listDepth)) index.runs[count++] = SRoomDepthRun{last->listDepth, last};
    }

    CInstance* last = nullptr;
    int32_t count = 0;
};

// The reference rule: from the last instance towards the first, the first
// whose list depth is at or below d; null when none (or d is NaN).
CInstance* List_WalkToDepth(const SRoomInstanceList& list, float d)
{
    CInstance* after = list.last;
    while (after != nullptr && !(after->listDepth <= d)) after = after->listPrev;
    return after;
}

// Links the instance right after `after`, at the head when that is null.
void List_LinkAfter(SRoomInstanceList& list, CInstance* after, CInstance* instance)
{
    instance->listPrev = after;
    instance->listNext = after != nullptr ? after->listNext : list.first;
    (instance->listNext != nullptr ? instance->listNext->listPrev : list.last) = instance;
    (after != nullptr ? after->listNext : list.first) = instance;
    ++list.count;
}

// The instance must be in the list.
void List_Unlink(SRoomInstanceList& list, CInstance* instance)
{
    (instance->listPrev != nullptr ? instance->listPrev->listNext : list.first) = instance->listNext;
    (instance->listNext != nullptr ? instance->listNext->listPrev : list.last) = instance->listPrev;
    instance->listNext = instance->listPrev = nullptr;
    --list.count;
}

bool List_Holds(const SRoomInstanceList& list, const CInstance* instance)
{
    for (const CInstance* p = list.first; p != nullptr; p = p->listNext)
        if (p == instance) return true;
    return false;
}

// Links, counts and, for the active list, ascending non-NaN list depths.
bool List_Validate(const SRoomInstanceList& list, bool ordered)
{
    int32_t count = 0;
    const CInstance* previous = nullptr;
    float lastDepth = -INFINITY;
    for (const CInstance* p = list.first; p != nullptr; previous = p, p = p->listNext) {
        if (p->listPrev != previous || ++count > list.count) return false;
        if (!ordered || std::isnan(p->listDepth)) continue;
        if (p->listDepth < lastDepth) return false;
        lastDepth = p->listDepth;
    }
    return count == list.count && list.last == previous;
}

// Takes the instance's entry out of the id map. Normally the first entry
// under its id is its own, and the handle the map gave for it takes it out
// at once. A copied running room enters copies under the ids of the
// originals; then the entries under the id go round once, all but this
// instance's going back in their order. With no entry under the id there
// is nothing to do.
void IdMap_Forget(CInstance* instance)
{
    const int32_t id = instance->id;
    if (InstanceIdMap.DeleteHandled(&instance->idMapHandle, id)) return;
    const CInstance* firstEntry = InstanceIdMap.DeleteFirstIfValue(id, instance);
    if (firstEntry == instance || firstEntry == nullptr) return;
    int32_t entries = 0;
    InstanceIdMap.ForEach([id, &entries](int32_t key, CInstance*) { entries += key == id ? 1 : 0; });
    for (int32_t n = 0; n < entries; ++n) {
        CInstance* first = InstanceIdMap.Find(id);
        InstanceIdMap.Delete(id);
        if (first != instance) InstanceIdMap.Insert(id, first);
    }
}

} // namespace

// ========================================================= depth order ===

void CRoom::IndexRemoved(CInstance* instance)
{
    const float d = instance->listDepth;
    if (std::isnan(d) || depthIndex.stale) return;
    const int32_t run = DepthIndex_Floor(depthIndex, d);
    if (run < 0 || depthIndex.runs[run].last != instance) return;
    const CInstance* previous = instance->listPrev;
    if (previous != nullptr && previous->listDepth == d)
        depthIndex.runs[run].last = instance->listPrev;
    else
        DepthIndex_Erase(depthIndex, run);
}

// One search of the index finds both the place in the list and the run
// the instance joins or starts.
void CRoom::InsertInstanceByDepth(CInstance* instance)
{
    SRoomInstanceList& list = activeInstances;
    if (list.count == 0) depthIndex = SRoomDepthIndex{depthIndex.runs, 0, depthIndex.capacity, false};
    const float d = instance->depth;
    instance->listDepth = d;
    if (depthIndex.stale || std::isnan(d)) {
        List_LinkAfter(list, depthIndex.stale ? List_WalkToDepth(list, d) : nullptr, instance);
        return;
    }
    const int32_t run = DepthIndex_Floor(depthIndex, d);
    List_LinkAfter(list, run >= 0 ? depthIndex.runs[run].last : nullptr, instance);
    if (run >= 0 && depthIndex.runs[run].depth == d)
        depthIndex.runs[run].last = instance;
    else if (!DepthIndex_Insert(depthIndex, run + 1, d, instance))
        depthIndex.stale = true;
}

void CRoom::UnlinkActive(CInstance* instance)
{
    IndexRemoved(instance);
    List_Unlink(activeInstances, instance);
}

void CRoom::UnlinkInstance(CInstance* instance)
{
    if (List_Holds(deactivatedInstances, instance))
        List_Unlink(deactivatedInstances, instance);
    else if (List_Holds(activeInstances, instance))
        UnlinkActive(instance);
}

// ============================================================ creation ===

void CRoom::EnterNewInstance(CInstance* instance)
{
    instance->CreatePhysicsBody(this);
    InsertInstanceByDepth(instance);
    InstanceIdMap.InsertHandled(instance->id, instance, &instance->idMapHandle);
    Collision_AddInstance(instance);
}

CInstance* CRoom::AddNewInstance(int32_t objectIndex, float x, float y, const int32_t* depth)
{
    const CObject* object = Object_Get(objectIndex);
    if (depth != nullptr || object != nullptr)
        DepthIndex_FetchFloor(depthIndex, depth != nullptr ? float(*depth) : float(object->depth));
    auto* instance = new CInstance(Room_NextInstanceId(), objectIndex, true, x, y);
    if (instance == nullptr) return nullptr;
    if (depth != nullptr) instance->depth = float(*depth);
    EnterNewInstance(instance);
    if (Run_NewFormat) Layer_AddInstance(this, instance);
    return instance;
}

CInstance* CRoom::CreateInstance(int32_t objectIndex, float x, float y)
{
    return AddNewInstance(objectIndex, x, y, nullptr);
}

CInstance* CRoom::CreateInstanceAtDepth(int32_t depth, int32_t objectIndex, float x, float y)
{
    return AddNewInstance(objectIndex, x, y, &depth);
}

// ============================================================= removal ===

// The tree is rebuilt from the current room's list: only the running room
// removes its destroyed instances. The instance destructor takes each one
// out of the frame step's pending lists.
//
// A mass destruction also writes the depth index anew as the walk goes,
// rather than taking each instance out of it: a run that loses its last
// instance is erased from the middle of the index, and thousands of such
// erasures would move the index over and over. Any removal leaves no more
// runs than there were, so the runs are written over the old ones in place.
void CRoom::RemoveMarkedInstances()
{
    const bool mass = Room_DestroyedThisStage > kRoomMassDestroyThreshold;
    const bool rebuild = mass && CollisionTreeEnabled;
    if (rebuild) Collision_DeleteTree();
    SDepthIndexRewrite rewrite(depthIndex, mass && !depthIndex.stale);
    CRoomActiveWalk<ERoomFetch::Link> walk(this);
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->listNext;
        walk.Meet(instance);
        // The next instance's id-map entry, for its removal after this one.
        // The handle may be stale: its address is only asked for.
        if (next != nullptr) __builtin_prefetch(next->idMapHandle.node);
        if (instance->marked) {
            Layer_RemoveInstance(this, instance);
            IdMap_Forget(instance);
            if (rewrite.active)
                List_Unlink(activeInstances, instance);
            else
                UnlinkActive(instance);
            delete instance;
        } else if (rewrite.active) {
            rewrite.Keep(instance);
        }
        instance = next;
    }
    walk.End();
    rewrite.End();
    if (rebuild) Collision_RebuildTree();
    Room_DestroyedThisStage = 0;
}

void CRoom::DestroyInstance(CInstance* instance)
{
    Layer_RemoveInstance(this, instance);
    IdMap_Forget(instance);
    UnlinkInstance(instance);
    delete instance;
}

void CRoom::UpdateActivation()
{
    for (CInstance* instance = deactivatedInstances.first; instance != nullptr;) {
        CInstance* next = instance->listNext;
        if (!instance->deactivated) {
            List_Unlink(deactivatedInstances, instance);
            InsertInstanceByDepth(instance);
            if (instance->objectDef != nullptr) instance->objectDef->AddInstance(instance);
        }
        instance = next;
    }
    for (CInstance* instance = activeInstances.first; instance != nullptr;) {
        CInstance* next = instance->listNext;
        if (instance->deactivated) {
            UnlinkActive(instance);
            List_LinkAfter(deactivatedInstances, deactivatedInstances.last, instance);
            if (instance->objectDef != nullptr) instance->objectDef->RemoveInstance(instance);
        }
        instance = next;
    }
}

// Copies of a running source's live instances, under their ids; a
// definition has none. False when memory ran out on the way.
bool CRoom::CopyLiveInstancesFrom(const CRoom& source)
{
    bool complete = true;
    for (const SRoomInstanceList* list : {&source.activeInstances, &source.deactivatedInstances}) {
        const bool active = list == &source.activeInstances;
        for (CInstance* from = list->first; from != nullptr; from = from->listNext) {
            auto* copy = new CInstance(from->id, from->object_index, false, from->x, from->y);
            if (copy == nullptr) {
                complete = false;
                continue;
            }
            copy->AssignFrom(from, active);
            if (active)
                InsertInstanceByDepth(copy);
            else
                List_LinkAfter(deactivatedInstances, deactivatedInstances.last, copy);
            InstanceIdMap.Insert(copy->id, copy);
        }
    }
    return complete;
}

// The list is detached first: an instance destructor that looks for its
// instance in the room's lists (while activations are pending) finds
// nothing to unlink.
void CRoom::FreeList(SRoomInstanceList& list)
{
    CInstance* instance = list.first;
    list = SRoomInstanceList{nullptr, nullptr, 0};
    while (instance != nullptr) {
        CInstance* next = instance->listNext;
        instance->listNext = instance->listPrev = nullptr;
        Layer_RemoveInstance(this, instance);
        IdMap_Forget(instance);
        delete instance;
        instance = next;
    }
}

void CRoom::FreeActiveInstances()
{
    depthIndex = SRoomDepthIndex{depthIndex.runs, 0, depthIndex.capacity, false};
    FreeList(activeInstances);
}

void CRoom::FreeDeactivatedInstances()
{
    FreeList(deactivatedInstances);
}

// ================================================================ walks ===

// Without memory to grow, the order ends where the walk is.
void Room_RecordWalk(SRoomWalkOrder& order, int32_t at, CInstance* instance)
{
    if (at >= order.capacity) {
        const int32_t capacity = order.capacity == 0 ? kWalkOrderStart : order.capacity * 2;
        void* block = MemoryManager_Realloc(order.items, uint64_t(capacity) * sizeof(CInstance*), __FILE__, __LINE__);
        if (block == nullptr) {
            order.count = at < order.count ? at : order.count;
            return;
        }
        order.items = static_cast<CInstance**>(block);
        order.capacity = capacity;
    }
    order.items[at] = instance;
    order.count = at + 1;
}

// ============================================================ validate ===

// Every run's last instance ends a stretch of its depth in the list, and
// every such stretch has its run, in the same order.
bool CRoom::Validate() const
{
    if (!List_Validate(activeInstances, true) || !List_Validate(deactivatedInstances, false)) return false;
    if (depthIndex.stale) return true;
    int32_t run = 0;
    for (const CInstance* p = activeInstances.first; p != nullptr; p = p->listNext) {
        const float d = p->listDepth;
        if (std::isnan(d) || (p->listNext != nullptr && p->listNext->listDepth == d)) continue;
        if (run >= depthIndex.count || depthIndex.runs[run].last != p || !(depthIndex.runs[run].depth == d))
            return false;
        ++run;
    }
    return run == depthIndex.count;
}
