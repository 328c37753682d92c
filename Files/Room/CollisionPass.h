// The collision-event pass: once a frame, every pair of live instances that
// overlap and whose objects have a collision event for each other receives
// that event on both sides, with solid instances put back where they were
// before the events.
//
// Two ways of finding the pairs. With CollisionTreeEnabled the instances on
// CollisionCheckList (moved, new, changed, or the second of a pair that
// collided last frame) each search the tree once; every pair is gathered
// before any game code runs. Without it the object pair list is walked
// over the objects' own instance lists, events running during the walk.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// One gathered pair of the tree path: first was the query, second found.
struct SCollisionPair {
    CInstance* first;
    CInstance* second;
};

// Pairs gathered by the current (or last) tree-path pass; reused from pass
// to pass, doubling when full, never shrunk.
struct SCollisionPairArray {
    SCollisionPair* pairs;
    int32_t count;
    int32_t capacity;
};
extern SCollisionPairArray CollisionPairs;

// Raised once after the gathering step of every tree-path pass. An
// instance whose collisionPassStamp equals it has already been a query in
// the pass under way.
extern int32_t CollisionPassNumber;

// The pass; the frame step calls it after the asynchronous stage unless
// the room's physics world ran.
void HandleCollision();

// The tree-search callback of the gathering step, context the query
// instance; always true (the search never stops early).
bool Collision_CollectPair(CInstance* found, void* query);

// Tests one gathered pair and, when it still overlaps, performs its events.
void Collision_ProcessPair(const SCollisionPair& pair);

// Frees the pair array (end of the run); the next pass grows a new one.
void Collision_FreePairs();
