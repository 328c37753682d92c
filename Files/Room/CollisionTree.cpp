#include "Room/CollisionTree.h"

#include "Base/Instance.h"

bool CollisionTreeEnabled = false;
bool CollisionRoundBBox = false;

CollisionListLink CollisionCheckList = {&CollisionCheckList, &CollisionCheckList, nullptr};
CollisionListLink CollisionDirtyList = {&CollisionDirtyList, &CollisionDirtyList, nullptr};

void CollisionList_InitLink(CollisionListLink* link)
{
    *link = CollisionListLink{link, link, nullptr};
}

static void CollisionList_Unlink(CollisionListLink* link)
{
    if (link->owner == nullptr) return;
    link->prev->next = link->next;
    link->next->prev = link->prev;
    CollisionList_InitLink(link);
}

static void CollisionList_PushFront(CollisionListLink* list, CollisionListLink* link)
{
    CollisionList_Unlink(link);
    link->next = list->next;
    link->prev = list;
    list->next->prev = link;
    list->next = link;
    link->owner = list;
}

void Collision_MarkMoved(CInstance* instance)
{
    if (!CollisionTreeEnabled) return;
    CollisionList_PushFront(&CollisionDirtyList, &instance->collisionMovedLink);
    CollisionList_PushFront(&CollisionCheckList, &instance->collisionTreeLink);
}

void Collision_UpdateInstance(CInstance*, const SCollisionBox&)
{
}

void Collision_RemoveInstance(CInstance* instance)
{
    CollisionList_Unlink(&instance->collisionMovedLink);
    CollisionList_Unlink(&instance->collisionTreeLink);
}
