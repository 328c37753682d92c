// The running room's instance lists: insertion by depth, creation,
// removal of destroyed instances, activation changes and freeing.
//
// Insertion places an instance after the last instance whose list depth is
// at or below its depth. Walking the list from its end for that instance
// costs a step per instance behind it; the depth index finds it at once
// instead. The index holds, in ascending depth, one run per list depth
// present (NaN excepted) with the run's first and last instance. A run's
// instances lie next to each other in the list (an insertion goes right
// behind its run's last instance, a NaN-depth instance goes to the head),
// so when a run's last instance leaves, its predecessor is the new last
// exactly when it has the same depth, and likewise its successor for a
// first. When the index cannot grow it is set aside (stale) and insertion
// walks the list until the list next empties.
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
    const float* base = index.depths;
    for (int32_t n = index.count; n > 1;) {
        const int32_t half = n / 2;
        base = base[half] <= d ? base + half : base;
        n -= half;
    }
    return int32_t(base - index.depths) - (*base <= d ? 0 : 1);
}

// The hint when it is the floor of d, else a search.
int32_t DepthIndex_HintedFloor(const SRoomDepthIndex& index, float d)
{
    const int32_t run = index.hint;
    const bool holds = run >= -1 && run < index.count && (run < 0 || index.depths[run] <= d) &&
                       (run + 1 == index.count || !(index.depths[run + 1] <= d));
    return holds ? run : DepthIndex_Floor(index, d);
}

// Free slots in front of the runs and behind them.
int32_t DepthIndex_Front(const SRoomDepthIndex& index)
{
    return index.block != nullptr ? int32_t(index.depths - static_cast<const float*>(index.block)) : 0;
}

int32_t DepthIndex_Back(const SRoomDepthIndex& index)
{
    return index.capacity - DepthIndex_Front(index) - index.count;
}

// Puts the runs at slot `front` of the block.
void DepthIndex_Place(SRoomDepthIndex& index, int32_t front)
{
    auto* depths = static_cast<float*>(index.block) + front;
    auto* runs = reinterpret_cast<SRoomDepthRun*>(static_cast<float*>(index.block) + index.capacity) + front;
    if (index.count > 0) {
        memmove(depths, index.depths, size_t(index.count) * sizeof(float));
        memmove(runs, index.runs, size_t(index.count) * sizeof(SRoomDepthRun));
    }
    index.depths = depths;
    index.runs = runs;
}

// A block of twice the slots, the runs in its middle.
bool DepthIndex_Grow(SRoomDepthIndex& index)
{
    const int32_t capacity = index.capacity == 0 ? kDepthIndexStart : index.capacity * 2;
    constexpr uint64_t kEntry = sizeof(float) + sizeof(SRoomDepthRun);
    void* block = MemoryManager_Alloc(uint64_t(capacity) * kEntry, __FILE__, __LINE__, false);
    if (block == nullptr) return false;
    void* old = index.block;
    index.block = block;
    index.capacity = capacity;
    DepthIndex_Place(index, (capacity - index.count) / 2);
    MemoryManager_Free(old);
    return true;
}

// The runs before `at` move a slot down, or those from `at` on a slot up,
// whichever side has room, the fewer when both have.
bool DepthIndex_Insert(SRoomDepthIndex& index, int32_t at, float depth, CInstance* instance)
{
    if (DepthIndex_Front(index) == 0 && DepthIndex_Back(index) == 0 && !DepthIndex_Grow(index)) return false;
    if (DepthIndex_Front(index) > 0 && (DepthIndex_Back(index) == 0 || at < index.count - at)) {
        memmove(index.depths - 1, index.depths, size_t(at) * sizeof(float));
        memmove(index.runs - 1, index.runs, size_t(at) * sizeof(SRoomDepthRun));
        --index.depths;
        --index.runs;
    } else {
        const size_t moved = size_t(index.count - at);
        memmove(index.depths + at + 1, index.depths + at, moved * sizeof(float));
        memmove(index.runs + at + 1, index.runs + at, moved * sizeof(SRoomDepthRun));
    }
    index.depths[at] = depth;
    index.runs[at] = SRoomDepthRun{instance, instance};
    ++index.count;
    return true;
}

// Asks for the two instances a new instance of depth d will go between,
// ahead of making it: they were made long ago and, in a room of thousands,
// are mostly out of the cache, while making the new one takes long enough
// for them to arrive. The one behind is guessed as the next run's first
// (a NaN-depth instance may sit between). The run found is kept as the
// insertion's hint.
void DepthIndex_FetchAround(SRoomDepthIndex& index, const SRoomInstanceList& list, float d)
{
    if (index.stale || std::isnan(d)) return;
    const int32_t run = DepthIndex_Floor(index, d);
    index.hint = run;
    if (run >= 0) Room_FetchInstance<ERoomFetch::Link>(index.runs[run].last);
    const CInstance* behind = run + 1 < index.count ? index.runs[run + 1].first : run < 0 ? list.first : nullptr;
    if (behind != nullptr) Room_FetchInstance<ERoomFetch::Link>(behind);
}

void DepthIndex_Erase(SRoomDepthIndex& index, int32_t at)
{
    if (at < index.count - 1 - at) {
        memmove(index.depths + 1, index.depths, size_t(at) * sizeof(float));
        memmove(index.runs + 1, index.runs, size_t(at) * sizeof(SRoomDepthRun));
        ++index.depths;
        ++index.runs;
    } else {
        const size_t moved = size_t(index.count - at - 1);
        memmove(index.depths + at, index.depths + at + 1, moved * sizeof(float));
        memmove(index.runs + at, index.runs + at + 1, moved * sizeof(SRoomDepthRun));
    }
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
        if (last == nullptr || !(last->listDepth == instance->listDepth)) {
            if (last != nullptr) Close();
            first = instance;
        }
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
        if (std::isnan(last->listDepth)) return;
        index.depths[count] = last->listDepth;
        index.runs[count++] = SRoomDepthRun{first, last};
    }

    CInstance* first = nullptr;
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

// Asks for every line of the instance's record, as its removal reads or
// writes nearly all of them, for writing: the record goes to the spares.
void FetchRecord(const CInstance* instance)
{
    const char* record = reinterpret_cast<const char*>(instance);
    for (size_t offset = 0; offset < sizeof(CInstance); offset += 64) __builtin_prefetch(record + offset, 1);
    __builtin_prefetch(record + sizeof(CInstance) - 1, 1);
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
    if (run < 0) return;
    SRoomDepthRun& ends = depthIndex.runs[run];
    if (ends.first == instance && ends.last == instance)
        DepthIndex_Erase(depthIndex, run);
    else if (ends.first == instance)
        ends.first = instance->listNext;
    else if (ends.last == instance)
        ends.last = instance->listPrev;
}

// One search of the index (or the hint of the search ahead of a creation)
// finds both the place in the list and the run the instance joins or
// starts.
void CRoom::InsertInstanceByDepth(CInstance* instance)
{
    SRoomInstanceList& list = activeInstances;
    if (list.count == 0) ResetDepthIndex();
    const float d = instance->depth;
    instance->listDepth = d;
    if (depthIndex.stale || std::isnan(d)) {
        List_LinkAfter(list, depthIndex.stale ? List_WalkToDepth(list, d) : nullptr, instance);
        return;
    }
    const int32_t run = DepthIndex_HintedFloor(depthIndex, d);
    depthIndex.hint = -2;
    List_LinkAfter(list, run >= 0 ? depthIndex.runs[run].last : nullptr, instance);
    if (run >= 0 && depthIndex.depths[run] == d)
        depthIndex.runs[run].last = instance;
    else if (!DepthIndex_Insert(depthIndex, run + 1, d, instance))
        depthIndex.stale = true;
}

void CRoom::ResetDepthIndex()
{
    depthIndex.count = 0;
    if (depthIndex.block != nullptr) DepthIndex_Place(depthIndex, depthIndex.capacity / 2);
    depthIndex.stale = false;
    depthIndex.hint = -2;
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
        DepthIndex_FetchAround(depthIndex, activeInstances, depth != nullptr ? float(*depth) : float(object->depth));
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
// Instances are mostly destroyed together, so while one marked instance is
// removed the next one's whole record is asked for; the walk itself only
// reads each record's first line. The id-map entry is asked for as the
// removal of its instance begins, its handle having come with the record.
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
        if (instance->marked) {
            // The handle may be stale: its address is only asked for.
            __builtin_prefetch(instance->idMapHandle.node, 1);
            if (next != nullptr) FetchRecord(next);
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
    ResetDepthIndex();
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

// The runs lie inside their block, every run's first and last instance
// begin and end a stretch of its depth in the list, and every such stretch
// has its run, in the same order.
bool CRoom::Validate() const
{
    if (!List_Validate(activeInstances, true) || !List_Validate(deactivatedInstances, false)) return false;
    if (depthIndex.stale) return true;
    const int32_t front = DepthIndex_Front(depthIndex);
    if (front < 0 || DepthIndex_Back(depthIndex) < 0 ||
        (depthIndex.block != nullptr &&
         depthIndex.runs != reinterpret_cast<const SRoomDepthRun*>(static_cast<const float*>(depthIndex.block) +
                                                                    depthIndex.capacity) + front))
        return false;
    int32_t run = 0;
    for (const CInstance* p = activeInstances.first; p != nullptr; p = p->listNext) {
        const float d = p->listDepth;
        if (std::isnan(d)) continue;
        const bool starts = p->listPrev == nullptr || !(p->listPrev->listDepth == d);
        if (starts && (run >= depthIndex.count || depthIndex.runs[run].first != p)) return false;
        if (p->listNext != nullptr && p->listNext->listDepth == d) continue;
        if (run >= depthIndex.count || depthIndex.runs[run].last != p || !(depthIndex.depths[run] == d)) return false;
        ++run;
    }
    return run == depthIndex.count;
}
