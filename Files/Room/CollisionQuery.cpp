/*
 * Finds instances that meet a point, rectangle, ellipse, line or another instance's mask, and
 * turns a found list into ids. A query is packed into an SQuery and takes one of two routes:
 * RunWalk goes through the room, object or id lists, while SearchTree and SearchTreeSegment let
 * the collision tree propose candidates by box. On both routes Consider filters a candidate, runs
 * the exact shape test and decides whether to go on. Tree searches work on the shared SearchState,
 * filled only after pending box changes have been entered, and the first hit is read back from
 * there. Place queries also move self for the length of the test and put it back.
 */
#include "Room/CollisionQuery.h"

#include <algorithm>
#include <cmath>

#include "Base/Instance.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"
#include "Room/InstanceGeometry.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Room/Room_State.h"

// ------------------------------------------------------- found lists ---

void CollisionFound_Add(SCollisionFound* found, CInstance* instance)
{
    // Capacity goes 0, 16, 32, 64: adding the 17th instance grows the block to 32 before the
    // write.
    if (found->count == found->capacity) {
        const int32_t capacity = found->capacity == 0 ? 16 : found->capacity * 2;
        found->items = static_cast<CInstance**>(
            MemoryManager_Realloc(found->items, uint64_t(capacity) * sizeof(CInstance*), __FILE__, __LINE__));
        found->capacity = capacity;
    }
    found->items[found->count++] = instance;
}

void CollisionFound_Free(SCollisionFound* found)
{
    // The list is zeroed after the block is freed, so the same list can be filled again from
    // empty.
    MemoryManager_Free(found->items);
    *found = SCollisionFound{nullptr, 0, 0};
}

namespace {

// ------------------------------------------------------------ shapes ---

enum EShape { SHAPE_POINT, SHAPE_RECTANGLE, SHAPE_ELLIPSE, SHAPE_LINE, SHAPE_PLACE };

// One query: its shape and flags, and where hits go. Also the search state
// of the tree callbacks (one record, main thread only).
struct SQuery {
    // Picks the test in ExactTest, and with it which of the fields below matter.
    EShape shape;
    int32_t target;
    // The instance that notme excludes and that SHAPE_PLACE tests against; null for
    // Collision_InstancePosition.
    CInstance* self;
    bool precise;
    bool notme;
    bool solidOnly;
    // Points store their position twice; place queries leave these at 0, since the position of
    // self carries the place.
    float x1, y1, x2, y2;
    SCollisionFound* list;
    // The first hit of a query without a list; stays null when hits go to the list.
    CInstance* found;
};

// The searches pass a null context, so the callbacks read the query from here and leave the hit
// here.
SQuery SearchState;

// SHAPE_PLACE reads neither precise nor the coordinates: it relies on self already standing at the
// tested place, so it must run inside AtPlace.
bool ExactTest(const SQuery& q, CInstance* candidate)
{
    switch (q.shape) {
    case SHAPE_POINT: return candidate->CollisionPoint(q.precise, q.x1, q.y1);
    case SHAPE_RECTANGLE: return candidate->CollisionRectangle(q.precise, q.x1, q.y1, q.x2, q.y2);
    case SHAPE_ELLIPSE: return candidate->CollisionEllipse(q.precise, q.x1, q.y1, q.x2, q.y2);
    case SHAPE_LINE: return candidate->CollisionLine(q.precise, q.x1, q.y1, q.x2, q.y2);
    case SHAPE_PLACE: return Collision_Instance(candidate, q.self, true);
    }
    return false;
}

// Live, not excluded by notme or the solid filter, and passing the test.
// A hit without a list ends the query (false).
bool Consider(SQuery* q, CInstance* candidate)
{
    // True means "go on with the next candidate", so a rejected instance must return true; false
    // would end the whole query. The cheap checks come before the exact test.
    if (candidate->marked || candidate->deactivated) return true;
    if (q->notme && candidate == q->self) return true;
    if (q->solidOnly && !candidate->solid) return true;
    if (!ExactTest(*q, candidate)) return true;
    if (q->list == nullptr) {
        q->found = candidate;
        return false;
    }
    CollisionFound_Add(q->list, candidate);
    return true;
}

// ------------------------------------------------------- list walks ---

void WalkLists(SQuery* q)
{
    if (q->target == kInstanceTargetAll) {
        if (Run_CurrentRoom == nullptr) return;
        for (CInstance* i = Run_CurrentRoom->activeInstances.first; i != nullptr; i = i->listNext)
            if (!Consider(q, i)) return;
        return;
    }
    // An id names at most one instance, so there is nothing to stop and the answer of Consider is
    // not needed.
    if (q->target >= kInstanceTargetFirstId) {
        CInstance* instance = InstanceIdMap.Find(q->target);
        if (instance != nullptr) Consider(q, instance);
        return;
    }
    // Negative targets other than kInstanceTargetAll, such as self and other, become a null object
    // here and find nothing.
    const CObject* object = q->target >= 0 ? Object_Get(q->target) : nullptr;
    if (object == nullptr) return;
    for (const SObjectInstanceNode* node = object->allInstances.first; node != nullptr; node = node->next)
        if (!Consider(q, node->instance)) return;
}

// ------------------------------------------------------ tree searches ---

bool MatchesTarget(int32_t target, const CInstance* instance)
{
    // The tree mixes instances of different objects, so each candidate must be matched here.
    // Accepting descendants keeps this in step with WalkLists, which uses the object's
    // allInstances list.
    if (target == kInstanceTargetAll) return true;
    if (target >= kInstanceTargetFirstId) return instance->id == target;
    if (instance->object_index == target) return true;
    return instance->objectDef != nullptr && instance->objectDef->HasAncestor(target);
}

bool TreeCallback(CInstance* instance, void* /*context*/)
{
    if (!MatchesTarget(SearchState.target, instance)) return true;
    return Consider(&SearchState, instance);
}

// The place queries skip self by id as well: a second instance sharing
// self's id is self for the test.
bool PlaceCallback(CInstance* instance, void* /*context*/)
{
    if (instance->id == SearchState.self->id) return true;
    return Consider(&SearchState, instance);
}

// An integral value to int32, saturating; NaN gives 0.
int32_t ToInt(double value)
{
    // NaN has to be caught before the clamp, which would pass it on to a cast with no defined
    // result. Out-of-range values stop at the limits: 3e9 gives 2147483647.
    if (std::isnan(value)) return 0;
    return int32_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// The search rectangle covers every integer box the exact tests can meet:
// its minimum is rounded down and its maximum up.
SCollisionRect SearchRect(float x1, float y1, float x2, float y2)
{
    // Corners may come in either order: x1 = 10.2 and x2 = 3.7 give minX 3 and maxX 11.
    return SCollisionRect{ToInt(std::floor(std::min(x1, x2))), ToInt(std::floor(std::min(y1, y2))),
                          ToInt(std::ceil(std::max(x1, x2))), ToInt(std::ceil(std::max(y1, y2)))};
}

CInstance* SearchTree(SQuery* q, const SCollisionRect& rect, CCollisionTree::Callback callback)
{
    // The refresh comes before the null check because updating a moved instance can create the
    // tree. It also enters queued instances, which the search would otherwise miss.
    Collision_RefreshMovedBoxes();
    if (CollisionTree == nullptr) return nullptr;
    // The callbacks work on this copy, so the hit must be read from SearchState and not from q.
    // The list pointer is copied too, so listed hits still reach the caller's list.
    SearchState = *q;
    SearchState.found = nullptr;
    int32_t count = 0;
    CollisionTree->Search(CollisionTree->Root(), rect, &count, callback, nullptr);
    return SearchState.found;
}

// The segment search takes the segment with its own float ends, left to
// right, so that it reaches every box the exact line test accepts.
CInstance* SearchTreeSegment(SQuery* q)
{
    Collision_RefreshMovedBoxes();
    if (CollisionTree == nullptr) return nullptr;
    SearchState = *q;
    SearchState.found = nullptr;
    // A line from (10, 4) to (2, 0) is turned round: it starts at (2, 0) with extents 8 and 4.
    // Both ends are swapped together, so the slope is kept.
    const bool forward = q->x1 <= q->x2;
    const RTreeSegment segment = forward ? RTreeSegment{q->x1, q->y1, q->x2 - q->x1, q->y2 - q->y1}
                                         : RTreeSegment{q->x2, q->y2, q->x1 - q->x2, q->y1 - q->y2};
    int32_t count = 0;
    CollisionTree->SearchSegment(CollisionTree->Root(), segment, &count, TreeCallback, nullptr);
    return SearchState.found;
}

// Walks the lists; for an instance-id target naming self under notme
// nothing is found.
CInstance* RunWalk(SQuery q)
{
    // The query is taken by value, so the caller's record is not changed. Self may be null here,
    // hence the check before its id is read.
    if (q.notme && q.self != nullptr && q.target == q.self->id) return nullptr;
    q.found = nullptr;
    WalkLists(&q);
    return q.found;
}

SQuery MakeQuery(EShape shape, CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list,
                 float x1, float y1, float x2, float y2)
{
    // The solid filter starts off; PlaceClear sets it afterwards.
    return SQuery{shape, target, self, precise, notme, false, x1, y1, x2, y2, list, nullptr};
}

// Self moved to (x, y) around a test; answers what the test answers.
template <typename TTest>
auto AtPlace(CInstance* self, float x, float y, const TTest& test)
{
    // The result is held until self is back, so callers never see the temporary position. Anything
    // that depends on where self stands must be computed inside the test.
    const float savedX = self->x;
    const float savedY = self->y;
    self->SetPosition(x, y);
    auto result = test();
    self->SetPosition(savedX, savedY);
    return result;
}

// Place-empty and place-free: no target, every live instance (solid ones
// only for place-free). Both paths skip deactivated instances, so the
// answer does not depend on the tree switch.
bool PlaceClear(CInstance* self, float x, float y, bool solidOnly)
{
    SQuery q = MakeQuery(SHAPE_PLACE, self, kInstanceTargetAll, true, false, nullptr, 0, 0, 0, 0);
    q.solidOnly = solidOnly;
    return AtPlace(self, x, y, [&]() {
        if (!CollisionTreeEnabled) return RunWalk(q) == nullptr;
        // Collision_InstanceRect reads the stored box, and as an argument it is evaluated before
        // SearchTree refreshes anything. A dirty box must therefore be recomputed first, or the
        // search would cover the wrong place.
        if (self->bboxDirty) Compute_BoundingBox(self, true);
        return SearchTree(&q, Collision_InstanceRect(self), PlaceCallback) == nullptr;
    });
}

}  // namespace

// ----------------------------------------------------------- queries ---

int32_t Collision_UseTree(int32_t target)
{
    // The order of the checks matters: ids leave before any object lookup, and a missing object is
    // reported even with the tree switched off. Past the kInstanceTargetAll check, object cannot
    // be null.
    if (target >= kInstanceTargetFirstId) return kCollisionWalkLists;
    const CObject* object = target >= 0 ? Object_Get(target) : nullptr;
    if (target != kInstanceTargetAll && object == nullptr) return kCollisionNoObject;
    if (!CollisionTreeEnabled) return kCollisionWalkLists;
    if (target == kInstanceTargetAll) return kCollisionSearchTree;
    // Queued instances are entered first because their insertion can raise the root level compared
    // below. With a root level of 3, an object with 2 instances is walked and one with 3 is
    // searched; without a tree the level counts as 0.
    Collision_EnterQueuedEntries();
    const int32_t level = CollisionTree != nullptr ? CollisionTree->Root()->level : 0;
    return object->allInstances.count >= level ? kCollisionSearchTree : kCollisionWalkLists;
}

CInstance* Collision_Point(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list, float x,
                           float y)
{
    // Collision_UseTree is not needed for a query that always walks: WalkLists itself finds
    // nothing when the target names no object.
    return RunWalk(MakeQuery(SHAPE_POINT, self, target, precise, notme, list, x, y, x, y));
}

CInstance* Collision_Rectangle(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list,
                               float x1, float y1, float x2, float y2)
{
    // The exact test gets the float corners as given; only the tree's search rectangle is sorted
    // and rounded outward.
    SQuery q = MakeQuery(SHAPE_RECTANGLE, self, target, precise, notme, list, x1, y1, x2, y2);
    const int32_t use = Collision_UseTree(target);
    if (use == kCollisionNoObject) return nullptr;
    if (use == kCollisionWalkLists) return RunWalk(q);
    return SearchTree(&q, SearchRect(x1, y1, x2, y2), TreeCallback);
}

CInstance* Collision_Ellipse(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list,
                             float x1, float y1, float x2, float y2)
{
    // Walks the lists even when the tree is on; the corners are those of the enclosing rectangle.
    return RunWalk(MakeQuery(SHAPE_ELLIPSE, self, target, precise, notme, list, x1, y1, x2, y2));
}

CInstance* Collision_Line(CInstance* self, int32_t target, bool precise, bool notme, SCollisionFound* list, float x1,
                          float y1, float x2, float y2)
{
    SQuery q = MakeQuery(SHAPE_LINE, self, target, precise, notme, list, x1, y1, x2, y2);
    const int32_t use = Collision_UseTree(target);
    if (use == kCollisionNoObject) return nullptr;
    if (use == kCollisionWalkLists) return RunWalk(q);
    // No search rectangle is built: the segment comes from the coordinates in q, unrounded.
    return SearchTreeSegment(&q);
}

CInstance* Collision_InstancePosition(int32_t target, SCollisionFound* list, float x, float y)
{
    // With no self and notme off, no instance is left out for being the caller.
    return RunWalk(MakeQuery(SHAPE_POINT, nullptr, target, true, false, list, x, y, x, y));
}

CInstance* Collision_InstancePlace(CInstance* self, int32_t target, SCollisionFound* list, float x, float y)
{
    // The route is chosen before self is moved, so a target that names no object returns without
    // touching its position.
    const int32_t use = Collision_UseTree(target);
    if (use == kCollisionNoObject) return nullptr;
    SQuery q = MakeQuery(SHAPE_PLACE, self, target, true, false, list, 0, 0, 0, 0);
    return AtPlace(self, x, y, [&]() {
        if (use == kCollisionWalkLists) return RunWalk(q);
        // The box must match the temporary position before it becomes the search rectangle; false
        // recomputes it without a tree update.
        if (self->bboxDirty) Compute_BoundingBox(self, false);
        return SearchTree(&q, Collision_InstanceRect(self), TreeCallback);
    });
}

bool Collision_PlaceMeeting(CInstance* self, int32_t target, float x, float y)
{
    // Without a list the query stops at its first hit, which is all a yes or no answer needs.
    return Collision_InstancePlace(self, target, nullptr, x, y) != nullptr;
}

bool Collision_PlaceEmpty(CInstance* self, float x, float y)
{
    return PlaceClear(self, x, y, false);
}

bool Collision_PlaceFree(CInstance* self, float x, float y)
{
    return PlaceClear(self, x, y, true);
}

bool Collision_PositionMeeting(CInstance* self, CInstance* other, int32_t target, float x, float y)
{
    // Self and other are replaced by their instance ids, which Collision_UseTree sends to the list
    // walk, so their point is tested untruncated.
    if (target == kInstanceTargetSelf || target == kInstanceTargetOther) {
        const CInstance* named = target == kInstanceTargetSelf ? self : other;
        if (named == nullptr) return false;
        target = named->id;
    }
    const int32_t use = Collision_UseTree(target);
    if (use == kCollisionNoObject) return false;
    if (use == kCollisionWalkLists) return Collision_InstancePosition(target, nullptr, x, y) != nullptr;
    // Truncation goes toward zero: 12.9 becomes 12 and -3.7 becomes -3. The search box and the
    // exact test use the same whole point.
    const int32_t px = ToInt(std::trunc(x));
    const int32_t py = ToInt(std::trunc(y));
    SQuery q = MakeQuery(SHAPE_POINT, self, target, true, false, nullptr, float(px), float(py), float(px),
                         float(py));
    return SearchTree(&q, SCollisionRect{px, py, px, py}, TreeCallback) != nullptr;
}

void Collision_TransferList(const SCollisionFound* found, bool ordered, float x, float y, int32_t* ids)
{
    struct SEntry {
        int32_t id;
        float distance;
    };
    const int32_t n = found->count;
    // An empty list leaves ids untouched.
    if (n == 0) return;
    auto* entries =
        static_cast<SEntry*>(MemoryManager_Alloc(uint64_t(n) * sizeof(SEntry), __FILE__, __LINE__, false));
    // If the scratch block cannot be had, the ids are still delivered, but in the order found even
    // when ordered is set.
    if (entries == nullptr) {
        for (int32_t i = 0; i < n; ++i) ids[i] = found->items[i]->id;
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        const CInstance* instance = found->items[i];
        const float dx = instance->x - x;
        const float dy = instance->y - y;
        // Squared distances sort the same as true ones, without a root. From (0, 0), an instance
        // at (3, 4) gets 25 and comes after one at (0, 2) with 4.
        entries[i] = SEntry{instance->id, dx * dx + dy * dy};
    }
    if (ordered)
        std::stable_sort(entries, entries + n,
                         [](const SEntry& a, const SEntry& b) { return a.distance < b.distance; });
    for (int32_t i = 0; i < n; ++i) ids[i] = entries[i].id;
    MemoryManager_Free(entries);
}
