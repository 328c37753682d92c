// Collision tree upkeep: the one R-tree of instance bounding boxes that the
// collision queries and the collision-event pass search, its switch, and
// the two intrusive instance lists through which instances whose box or
// collisions changed are queued.
//
// Boxes are refreshed lazily. A change to anything that moves an instance's
// box only marks it (Collision_MarkMoved); Collision_RefreshMovedBoxes,
// called first by every tree search, re-enters the marked boxes once.
//
// A new instance's first entry waits in a queue, in creation order, until
// anything else reads or changes the tree, which enters the queue first:
// the tree goes through the same insertions in the same order as if each
// had been made at once, and entries whose tree is dropped before that
// (the mass destruction of Room.h, a room's end) never cost an insertion.
// Code that reads CollisionTree itself calls Collision_EnterQueuedEntries
// first.
//
// Tracking: only instances whose object has kObjectFlagCollisionTree are
// entered; marked (destroyed) and deactivated instances are never entered
// or moved, and a deactivated instance keeps the entry it had. Searches
// therefore skip marked and deactivated instances in their callbacks.
//
// While CollisionTreeEnabled is off, marking, adding, updating and
// refreshing do nothing; resetting, rebuilding and the removal of a
// destroyed instance run whatever the switch (a tree built then is never
// searched, but must not keep deleted instances either).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/Instance.h"
#include "Room/RTree.h"
#include "Support/RunSwitches.h"

class CInstance;

// The tree: instance pointers, integer boxes inclusive on every side,
// single-precision areas, 2 to 6 entries a node.
typedef RTree<CInstance*, int32_t, float, 6, 2> CCollisionTree;
typedef RTreeRect<int32_t> SCollisionRect;

// Nodes per pool block of every tree made here.
constexpr int32_t kCollisionTreeNodesPerBlock = 1024;

// An integer box, inclusive on every side.
struct SCollisionBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The switches CollisionTreeEnabled and CollisionRoundBBox are the data
// file's (Support/RunSwitches.h), which the objects' pair lists read too.

// The tree; null until first needed, and between Collision_DeleteTree and
// the next rebuild.
extern CCollisionTree* CollisionTree;

// Instances whose collisions must be tested at the next collision pass
// (through CInstance::collisionTreeLink) and instances whose box must be
// recomputed and re-entered before the next tree search (through
// CInstance::collisionMovedLink).
extern CollisionListLink CollisionCheckList;
extern CollisionListLink CollisionDirtyList;

// ------------------------------------------------------------- lists ---

// A link in no list, pointing to itself.
void CollisionList_InitLink(CollisionListLink* link);
// True when the link is in the list whose sentinel is given.
inline bool CollisionList_Contains(const CollisionListLink* list, const CollisionListLink* link)
{
    return link->owner == list;
}
// Puts the instance's link at the front of the list (a sentinel), taking it
// out of the list it was in first.
void CollisionList_PushFront(CollisionListLink* list, CollisionListLink* link, CInstance* instance);
// Takes the link out of its list; nothing when it is in none.
void CollisionList_Unlink(CollisionListLink* link);
// Unlinks every link of the list; the list ends empty.
void CollisionList_Clear(CollisionListLink* list);

// ------------------------------------------------------------ upkeep ---

// Instances of objects with kObjectFlagCollisionTree are entered.
bool Collision_IsTracked(const CInstance* instance);
// The instance's bounding box with min and max in order.
SCollisionRect Collision_InstanceRect(const CInstance* instance);

// Puts the instance at the head of both lists so that its tree entry is
// refreshed and its collisions tested.
void Collision_MarkMoved(CInstance* instance);
// For an instance new in the room: makes the tree when there is none,
// recomputes the box with tree update (which enters it, through the queue
// of first entries) and queues the instance for the next collision pass.
void Collision_AddInstance(CInstance* instance);
// Enters the queued first entries into the tree, oldest first.
void Collision_EnterQueuedEntries();
// The tree update of Compute_BoundingBox: moves a tracked, live instance's
// entry from the old box to its current one (entering it when it had
// none); makes the tree when there is none.
void Collision_UpdateInstance(CInstance* instance, const SCollisionBox& oldBox);
// Removes the instance's entry found under the box (min and max corners).
// With retry, an entry not under the box is looked for over the whole
// tree. False when the instance has no entry (or there is no tree).
bool Collision_RemoveFromTree(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY, CInstance* instance,
                              bool retry);
// Called by the instance destructor: takes the instance's entry out of the
// tree and unlinks it from both lists.
void Collision_RemoveInstance(CInstance* instance);
// Enters the queued first entries, then re-enters the box of every
// instance on CollisionDirtyList (skeleton boxes through the skeleton) and
// empties the list. Called first by every tree search.
void Collision_RefreshMovedBoxes();

// ------------------------------------------------- whole-tree changes ---

// Each of these drops the queued first entries with the tree they were
// for.

// End of a room and of the game: replaces the tree with an empty one and
// empties both lists.
void Collision_ResetTree();
// Deletes the tree and leaves none. The room's removal of a stage's
// destroyed instances calls it before destroying more than 250 of them
// (so that each destruction does not search the tree) and calls
// Collision_RebuildTree afterwards.
void Collision_DeleteTree();
// Room start and mass destruction: replaces the tree with one built from
// the running room's active instance list, in list order, skipping marked,
// deactivated and untracked instances; dirty boxes are recomputed on the
// way. While the switch is off the entries go through the queue of first
// entries. The two lists are left as they are. Counts one rebuild.
void Collision_RebuildTree();
// Rebuilds since program start.
int64_t CollisionTree_RebuildCount();
