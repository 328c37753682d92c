#include "Room/CollisionTree.h"

#include <algorithm>
#include <cmath>

#include "Animation/SkeletonAnimation_Class.h"
#include "Base/Instance.h"
#include "Object/Object_Class.h"
#include "Platform/MemoryManager.h"
#include "Room/InstanceGeometry.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_State.h"

CCollisionTree* CollisionTree = nullptr;

CollisionListLink CollisionCheckList = {&CollisionCheckList, &CollisionCheckList, nullptr, nullptr};
CollisionListLink CollisionDirtyList = {&CollisionDirtyList, &CollisionDirtyList, nullptr, nullptr};

namespace {

int64_t RebuildCount = 0;
// Every tree made gets the next serial; instances record the serial of the
// tree their entry is in (a queued entry counts as in it).
int64_t TreeSerial = 0;

// The first entries of new instances not yet in the tree, oldest first;
// each is the box the instance had when it was queued. All belong to the
// current tree, so there is one whenever the queue is not empty.
struct SQueuedEntry {
    SCollisionRect rect;
    CInstance* instance;
};

struct SEntryQueue {
    SQueuedEntry* entries;  // memory-manager block of capacity entries
    int32_t count;
    int32_t capacity;
};

constexpr int32_t kEntryQueueStart = 64;

SEntryQueue QueuedEntries = {nullptr, 0, 0};

CCollisionTree* TreeOrNew()
{
    if (CollisionTree == nullptr) {
        CollisionTree = new CCollisionTree(kCollisionTreeNodesPerBlock);
        ++TreeSerial;
    }
    return CollisionTree;
}

void ReplaceTree(CCollisionTree* tree)
{
    delete CollisionTree;
    CollisionTree = tree;
    ++TreeSerial;
    QueuedEntries.count = 0;
}

bool InCurrentTree(const CInstance* instance)
{
    return CollisionTree != nullptr && instance->collisionTreeSerial == TreeSerial;
}

void EnterTree(CInstance* instance)
{
    CollisionTree->Insert(Collision_InstanceRect(instance), instance);
    instance->collisionTreeSerial = TreeSerial;
}

// False, queueing nothing, when the queue cannot grow.
bool QueueEntry(CInstance* instance)
{
    SEntryQueue& queue = QueuedEntries;
    if (queue.count == queue.capacity) {
        const int32_t capacity = queue.capacity == 0 ? kEntryQueueStart : queue.capacity * 2;
        void* block = MemoryManager_Realloc(queue.entries, uint64_t(capacity) * sizeof(SQueuedEntry), __FILE__,
                                            __LINE__);
        if (block == nullptr) return false;
        queue.entries = static_cast<SQueuedEntry*>(block);
        queue.capacity = capacity;
    }
    queue.entries[queue.count++] = SQueuedEntry{Collision_InstanceRect(instance), instance};
    instance->collisionTreeSerial = TreeSerial;
    return true;
}

SCollisionRect Normalised(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return SCollisionRect{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

bool IsLive(const CInstance* instance)
{
    return !instance->marked && !instance->deactivated;
}

// The image frame: image_index truncated, saturating at the int32 range.
int32_t FrameOf(const CInstance* instance)
{
    const double index = std::trunc(double(instance->image_index));
    if (!(index >= double(INT32_MIN))) return INT32_MIN;
    return index >= double(INT32_MAX) ? INT32_MAX : int32_t(index);
}

// A skeleton instance's box comes from its skeleton, posed with the
// instance as the current skeleton owner; without a box from the skeleton
// the box stays as it was.
void RefreshSkeletonBox(CInstance* instance, CSkeletonInstance* skeleton)
{
    const SCollisionBox old{instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom};
    CInstance* const owner = CurrentDrawInstance;
    CurrentDrawInstance = instance;
    int32_t left, top, right, bottom;
    const bool posed = skeleton->GetBoundingBox(&left, &top, &right, &bottom, FrameOf(instance), instance->x,
                                                instance->y, instance->image_xscale, instance->image_yscale,
                                                instance->image_angle);
    CurrentDrawInstance = owner;
    if (posed) {
        instance->bbox_left = left;
        instance->bbox_top = top;
        instance->bbox_right = right;
        instance->bbox_bottom = bottom;
    }
    Collision_UpdateInstance(instance, old);
}

} // namespace

// ------------------------------------------------------------- lists ---

void CollisionList_InitLink(CollisionListLink* link)
{
    *link = CollisionListLink{link, link, nullptr, nullptr};
}

void CollisionList_Unlink(CollisionListLink* link)
{
    if (link->owner == nullptr) return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    CollisionList_InitLink(link);
}

void CollisionList_PushFront(CollisionListLink* list, CollisionListLink* link, CInstance* instance)
{
    CollisionList_Unlink(link);
    link->next = list->next;
    link->prev = list;
    list->next->prev = link;
    list->next = link;
    link->owner = list;
    link->instance = instance;
}

void CollisionList_Clear(CollisionListLink* list)
{
    while (list->next != list) CollisionList_Unlink(list->next);
}

// ------------------------------------------------------------ upkeep ---

bool Collision_IsTracked(const CInstance* instance)
{
    return instance->objectDef != nullptr && (instance->objectDef->flags & kObjectFlagCollisionTree) != 0;
}

SCollisionRect Collision_InstanceRect(const CInstance* instance)
{
    return Normalised(instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom);
}

void Collision_MarkMoved(CInstance* instance)
{
    if (!CollisionTreeEnabled) return;
    CollisionList_PushFront(&CollisionDirtyList, &instance->collisionMovedLink, instance);
    CollisionList_PushFront(&CollisionCheckList, &instance->collisionTreeLink, instance);
}

// The box is computed as the tree update would; only its first entry is
// queued rather than made. An instance that already has an entry moves it
// at once.
void Collision_AddInstance(CInstance* instance)
{
    if (!CollisionTreeEnabled) return;
    TreeOrNew();
    if (InCurrentTree(instance) || !IsLive(instance) || !Collision_IsTracked(instance)) {
        Compute_BoundingBox(instance, true);
    } else {
        Compute_BoundingBox(instance, false);
        if (!QueueEntry(instance)) {
            Collision_EnterQueuedEntries();
            EnterTree(instance);
        }
    }
    CollisionList_PushFront(&CollisionCheckList, &instance->collisionTreeLink, instance);
}

void Collision_EnterQueuedEntries()
{
    SEntryQueue& queue = QueuedEntries;
    for (int32_t i = 0; i < queue.count; ++i) CollisionTree->Insert(queue.entries[i].rect, queue.entries[i].instance);
    queue.count = 0;
}

void Collision_UpdateInstance(CInstance* instance, const SCollisionBox& oldBox)
{
    if (!CollisionTreeEnabled || !IsLive(instance) || !Collision_IsTracked(instance)) return;
    TreeOrNew();
    Collision_EnterQueuedEntries();
    if (InCurrentTree(instance)) {
        const SCollisionRect old = Normalised(oldBox.left, oldBox.top, oldBox.right, oldBox.bottom);
        Collision_RemoveFromTree(old.minX, old.minY, old.maxX, old.maxY, instance, true);
    }
    EnterTree(instance);
}

bool Collision_RemoveFromTree(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, CInstance* instance,
                              bool retry)
{
    if (CollisionTree == nullptr) return false;
    Collision_EnterQueuedEntries();
    if (CollisionTree->RemoveContained(SCollisionRect{minX, minY, maxX, maxY}, instance)) return true;
    const CCollisionTree::Node* root = CollisionTree->Root();
    if (!retry || root->count == 0) return false;
    return CollisionTree->Remove(CCollisionTree::NodeCover(root), instance);
}

// The entry goes whatever the switch: a tree built while the switch was
// off must not keep a pointer to a deleted instance either.
void Collision_RemoveInstance(CInstance* instance)
{
    if (InCurrentTree(instance)) {
        const SCollisionRect box = Collision_InstanceRect(instance);
        Collision_RemoveFromTree(box.minX, box.minY, box.maxX, box.maxY, instance, true);
    }
    instance->collisionTreeSerial = 0;
    CollisionList_Unlink(&instance->collisionMovedLink);
    CollisionList_Unlink(&instance->collisionTreeLink);
}

// Each instance leaves the list before its box is computed, so the walk
// ends with the list empty whatever the computation does.
void Collision_RefreshMovedBoxes()
{
    Collision_EnterQueuedEntries();
    if (!CollisionTreeEnabled) return;
    while (CollisionDirtyList.next != &CollisionDirtyList) {
        CollisionListLink* link = CollisionDirtyList.next;
        CInstance* instance = link->instance;
        CollisionList_Unlink(link);
        if (!IsLive(instance)) continue;
        CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
        if (skeleton != nullptr)
            RefreshSkeletonBox(instance, skeleton);
        else
            Compute_BoundingBox(instance, true);
    }
}

// ------------------------------------------------- whole-tree changes ---

void Collision_ResetTree()
{
    ReplaceTree(new CCollisionTree(kCollisionTreeNodesPerBlock));
    CollisionList_Clear(&CollisionCheckList);
    CollisionList_Clear(&CollisionDirtyList);
}

void Collision_DeleteTree()
{
    ReplaceTree(nullptr);
}

// A dirty box is recomputed without tree update and entered directly: the
// new tree cannot hold the instance yet, so the update's removal would
// only search the whole tree in vain (and would not enter the instance
// while the switch is off). With the switch off the tree is never
// searched, so its entries wait in the queue of first entries: a tree
// dropped before anything changes it (the next room, the next load) never
// costs the insertions, and any change enters them first, in list order.
void Collision_RebuildTree()
{
    ++RebuildCount;
    ReplaceTree(new CCollisionTree(kCollisionTreeNodesPerBlock));
    if (Run_CurrentRoom == nullptr) return;
    const bool queue = !CollisionTreeEnabled;
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;
         instance = instance->listNext) {
        if (!IsLive(instance) || !Collision_IsTracked(instance)) continue;
        if (instance->bboxDirty) Compute_BoundingBox(instance, false);
        if (queue && QueueEntry(instance)) continue;
        Collision_EnterQueuedEntries();
        EnterTree(instance);
    }
}

int64_t CollisionTree_RebuildCount()
{
    return RebuildCount;
}
