// Shape queries over the running room's instances: which instances cover a
// point, meet a rectangle, an ellipse or a segment, or would meet an
// instance standing somewhere else.
//
// Targets: kInstanceTargetAll (-3) every instance, an id from
// kInstanceTargetFirstId up that one instance, any other value from 0 an
// object with its descendants. Self (-1) and other (-2) name no object
// here, so they find nothing; the built-ins resolve them where they must.
//
// Only live instances are reported: never marked or deactivated ones. The
// rectangle, line and place queries search the collision tree when it is
// on and worth it (Collision_UseTree), otherwise every query walks the
// room's lists; both paths give the same set, except that the tree holds
// only instances of objects with kObjectFlagCollisionTree.
//
// With a found list every hit is appended in the order found and the
// query answers null; without one the first hit is the answer.
//
// Main thread only. A tree search keeps its state in one global record,
// so queries are not re-entrant; nothing here runs game code.
#pragma once

#include <cstdint>

class CInstance;

// Instances a query found, in the order found. Zero-initialise; free with
// CollisionFound_Free.
struct SCollisionFound {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};

void CollisionFound_Add(SCollisionFound* found, CInstance* instance);
void CollisionFound_Free(SCollisionFound* found);

// Answers of Collision_UseTree.
constexpr int32_t kCollisionSearchTree = 1;
constexpr int32_t kCollisionWalkLists = 2;
constexpr int32_t kCollisionNoObject = -1;

// The tree is searched when it is on and the target is every instance, or
// an object whose all-descendants list holds at least as many instances as
// the tree's root level. Instance ids always walk; an object index (or
// other negative value) that names no object finds nothing.
int32_t Collision_UseTree(int32_t target);

// notme skips self. Corners may come in either order.
CInstance* Collision_Point(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list, float x,
                           float y);
CInstance* Collision_Rectangle(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list,
                               float x1, float y1, float x2, float y2);
// The ellipse inscribed in the rectangle.
CInstance* Collision_Ellipse(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list,
                             float x1, float y1, float x2, float y2);
CInstance* Collision_Line(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list, float x1,
                          float y1, float x2, float y2);
// The instances whose mask holds the point (always precise).
CInstance* Collision_InstancePosition(int32_t target, SCollisionFound* list, float x, float y);

// Place queries: self is moved to (x, y) for the test and moved back, so a
// differing position marks it for the next collision pass. Always precise.
CInstance* Collision_InstancePlace(CInstance* self, int32_t target, SCollisionFound* list, float x, float y);
bool Collision_PlaceMeeting(CInstance* self, int32_t target, float x, float y);
// No live instance at all, or no live solid one, met at (x, y).
bool Collision_PlaceEmpty(CInstance* self, float x, float y);
bool Collision_PlaceFree(CInstance* self, float x, float y);

// position_meeting: the target may also be self (-1) or other (-2). The
// tree path tests the point truncated to integers.
bool Collision_PositionMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y);

// The ids of the found instances into ids (room for found->count): in the
// order found, or, when ordered, by the single-precision squared distance
// of each instance's position from (x, y), nearest first, equal distances
// in the order found.
void Collision_TransferList(const SCollisionFound* found, bool ordered, float x, float y, int32_t* ids);
