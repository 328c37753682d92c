#include "Room/CollisionPass.h"

#include "Base/Instance.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"
#include "Room/InstanceGeometry.h"
#include "Room/Room_Events.h"
#include "Room/Room_State.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/ProfileScope.h"

SCollisionPairArray CollisionPairs = {nullptr, 0, 0};
int32_t CollisionPassNumber = 0;

namespace {

// The smallest capacity the pair array doubles from.
constexpr int32_t kPairArrayMinimum = 32;

void AppendPair(CInstance* first, CInstance* second)
{
    if (CollisionPairs.count == CollisionPairs.capacity) {
        const int32_t grown = 2 * (CollisionPairs.capacity > kPairArrayMinimum ? CollisionPairs.capacity
                                                                               : kPairArrayMinimum);
        MemoryManager_ReallocPtr(reinterpret_cast<void**>(&CollisionPairs.pairs),
                                 uint64_t(grown) * sizeof(SCollisionPair), __FILE__, __LINE__);
        CollisionPairs.capacity = grown;
    }
    CollisionPairs.pairs[CollisionPairs.count++] = SCollisionPair{first, second};
}

// Whether self's object (or an ancestor) handles a collision with other's
// object (or one of its ancestors).
bool HandlesCollisionWith(const CInstance* self, const CInstance* other)
{
    CObject* object = Object_Get(self->object_index);
    return object != nullptr && object->GetEventInherited(EVENT_COLLISION, other->object_index) != nullptr;
}

bool IsLive(const CInstance* instance)
{
    return !instance->marked && !instance->deactivated;
}

// A precise instance whose collision sprite animates may start or stop
// touching while it stands still, so it stays queued.
bool AnimatesPreciseMask(const CInstance* instance)
{
    if (!instance->precise) return false;
    const CSprite* sprite = Sprite_Get(instance->mask_index >= 0 ? instance->mask_index : instance->sprite_index);
    return sprite != nullptr && sprite->frameCount >= 2;
}

void RestorePrevious(CInstance* instance)
{
    instance->SetPosition(instance->xprevious, instance->yprevious);
    instance->SetPathPosition(instance->path_positionprevious);
}

void StepBySpeed(CInstance* instance)
{
    instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
}

// The events of one overlapping pair with the solid rule around them:
// solid pairs meet at their previous positions, and after the events each
// takes its step again, going back when the step still overlaps.
void PerformPair(CInstance* a, CInstance* b)
{
    if (a->solid || b->solid) {
        RestorePrevious(a);
        RestorePrevious(b);
    }
    Event_Perform(a, b, EVENT_COLLISION, b->object_index);
    Event_Perform(b, a, EVENT_COLLISION, a->object_index);
    if (!a->solid && !b->solid) return;
    a->AdvancePath();
    b->AdvancePath();
    StepBySpeed(a);
    StepBySpeed(b);
    if (!Collision_Instance(a, b, true)) return;
    RestorePrevious(a);
    RestorePrevious(b);
}

// ---------------------------------------------------------- tree path ---

void GatherPairs(CollisionListLink* keep)
{
    Collision_RefreshMovedBoxes();
    CollisionListLink* link = CollisionCheckList.next;
    while (link != &CollisionCheckList) {
        CollisionListLink* next = link->next;
        CInstance* query = link->instance;
        CollisionList_Unlink(link);
        if (IsLive(query)) {
            int32_t found = 0;
            CollisionTree->Search(CollisionTree->Root(), Collision_InstanceRect(query), &found,
                                  Collision_CollectPair, query);
            if (AnimatesPreciseMask(query)) CollisionList_PushFront(keep, link, query);
            query->collisionPassStamp = CollisionPassNumber;
        }
        link = next;
    }
}

// Moves the kept instances, front first, to the front of the check list:
// the last one moved ends first, as pushing each in turn does.
void RequeueKept(CollisionListLink* keep)
{
    while (keep->next != keep) {
        CollisionListLink* link = keep->next;
        CollisionList_PushFront(&CollisionCheckList, link, link->instance);
    }
}

void HandleCollisionTree()
{
    CollisionPairs.count = 0;
    CollisionListLink keep;
    CollisionList_InitLink(&keep);
    if (CollisionTree != nullptr) GatherPairs(&keep);
    ++CollisionPassNumber;
    CollisionList_Clear(&CollisionCheckList);
    RequeueKept(&keep);
    for (int32_t i = 0; i < CollisionPairs.count; ++i) Collision_ProcessPair(CollisionPairs.pairs[i]);
}

// ---------------------------------------------------------- list path ---

bool TakesPart(const CInstance* instance, int64_t stamp)
{
    return IsLive(instance) && instance->createdAtSerial <= stamp;
}

// Events may create instances (appended to the lists walked here, and
// skipped through the stamp) and destroy them (only marked during the
// stage, so their nodes stay valid); the next node is taken before the
// events run, and an instance marked meanwhile is skipped when reached.
void WalkObjectPair(const SObjectCollisionPair& entry, int64_t stamp)
{
    SObjectInstanceNode* nodeA = entry.objectI->ownInstances.first;
    while (nodeA != nullptr) {
        SObjectInstanceNode* nextA = nodeA->next;
        CInstance* a = nodeA->instance;
        for (SObjectInstanceNode* nodeB = entry.objectJ->ownInstances.first; nodeB != nullptr;) {
            SObjectInstanceNode* nextB = nodeB->next;
            CInstance* b = nodeB->instance;
            if (!TakesPart(a, stamp)) break;
            if (TakesPart(b, stamp) && Collision_Instance(a, b, true)) PerformPair(a, b);
            nodeB = nextB;
        }
        nodeA = nextA;
    }
}

// Events may rebuild the pair list (parent or event changes), so its
// length and array are read again for every entry and the entry is copied.
void HandleCollisionLists()
{
    for (int32_t i = 0;; ++i) {
        int32_t count = 0;
        const SObjectCollisionPair* pairs = Object_GetCollisionPairs(&count);
        if (i >= count) return;
        const SObjectCollisionPair entry = pairs[i];
        if (!entry.active || entry.objectI == nullptr || entry.objectJ == nullptr) continue;
        if (entry.objectI->ownInstances.first == nullptr) continue;
        const int64_t stamp = Run_StageSerial++;
        WalkObjectPair(entry, stamp);
    }
}

}  // namespace

bool Collision_CollectPair(CInstance* found, void* query)
{
    auto* self = static_cast<CInstance*>(query);
    if (found == self) return true;
    if (!HandlesCollisionWith(self, found) && !HandlesCollisionWith(found, self)) return true;
    if (found->collisionPassStamp == CollisionPassNumber) return true;
    AppendPair(self, found);
    return true;
}

void Collision_ProcessPair(const SCollisionPair& pair)
{
    CInstance* a = pair.first;
    CInstance* b = pair.second;
    if (!Collision_Instance(a, b, true) || a->deactivated || b->deactivated) return;
    if (CollisionTreeEnabled) CollisionList_PushFront(&CollisionCheckList, &b->collisionTreeLink, b);
    PerformPair(a, b);
}

void HandleCollision()
{
    CProfileScope profile(kProfileHandleCollision);
    if (CollisionTreeEnabled) {
        HandleCollisionTree();
    } else {
        HandleCollisionLists();
    }
}

void Collision_FreePairs()
{
    MemoryManager_Free(CollisionPairs.pairs);
    CollisionPairs = SCollisionPairArray{nullptr, 0, 0};
}
