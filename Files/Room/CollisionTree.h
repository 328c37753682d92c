// Collision tree upkeep: the switches that decide whether instances are
// kept in the rooms' collision tree, and the two intrusive instance lists
// through which instances whose box or collisions changed are queued.
//
// So far only what instances call: marking an instance moved, the tree
// update of a recomputed box and removal. The tree itself, its searches,
// the refresh of queued boxes and the rebuild come with the collision
// queries.
#pragma once

#include <cstdint>

class CInstance;

// A node of an intrusive doubly linked list. A list is a sentinel node
// whose next is the first node and prev the last; an empty list's sentinel
// points to itself. owner is the sentinel of the list holding the node, or
// null when it is in none (its links then point to itself).
struct CollisionListLink {
    CollisionListLink* next;
    CollisionListLink* prev;
    CollisionListLink* owner;
};

// An integer box, inclusive on every side.
struct SCollisionBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Instances are kept in the collision tree and the queries use it. Set by
// the options reader: option flag bit 26, or the newer data format.
extern bool CollisionTreeEnabled;
// Keeps bounding boxes rounded to the nearest integer even with the tree
// on; with the tree on and this off, box edges are truncated toward zero.
// Set by the options reader: option flag bit 27, or the newer data format.
extern bool CollisionRoundBBox;

// Instances whose collisions must be tested at the next collision pass
// (through CInstance::collisionTreeLink) and instances whose box must be
// recomputed and re-entered before the next tree search (through
// CInstance::collisionMovedLink).
extern CollisionListLink CollisionCheckList;
extern CollisionListLink CollisionDirtyList;

// A link in no list, pointing to itself.
void CollisionList_InitLink(CollisionListLink* link);
// True when the link is in the list whose sentinel is given.
inline bool CollisionList_Contains(const CollisionListLink* list, const CollisionListLink* link)
{
    return link->owner == list;
}

// Puts the instance at the head of both lists so that its tree entry is
// refreshed and its collisions tested. Nothing while the tree is off.
void Collision_MarkMoved(CInstance* instance);
// The tree update of Compute_BoundingBox: moves the instance's entry from
// the old box to its current one.
void Collision_UpdateInstance(CInstance* instance, const SCollisionBox& oldBox);
// Called by the instance destructor: takes the instance's entry out of the
// tree and unlinks it from both lists.
void Collision_RemoveInstance(CInstance* instance);
