// Per-event object lists and collision pairs: for each event type and
// subtype the indices of the objects that handle it (their own handler or
// an ancestor's), so that a frame stage visits only the objects that
// handle its event, and the pairs of objects with collision events for the
// collision pass's list path.
//
// Built at game start and again whenever game code changes objects'
// events or parents; an object added later is in no list until the next
// build. Readers get the lists through the two accessors below, which
// check their arguments; the arrays stay valid until the next build or
// Object_FreeEventLists.
//
// A build makes each object's inherited answer once, from its parent's,
// so no walk up a parent chain is repeated: the lists cost each object's
// own handlers per type, and the pair list the object count squared plus
// the pairs it holds.
//
// Invariants (Object_ValidateEventLists): every count lies between 0 and
// its list's capacity, and each list's indices rise strictly; every pair
// names two indices below the object count, the pairs rise strictly by
// (i, j), and no two pairs join the same two objects.
//
// Main thread only.
#pragma once

#include <cstdint>

class CObject;

// One pair of objects with a collision event: i has the handler (its own,
// an ancestor's, or one for an ancestor of j), j is the other object.
// active turns false when one of the two is deleted, and its pointer null.
struct SObjectCollisionPair {
    int32_t i;
    int32_t j;
    CObject* objectI;
    CObject* objectJ;
    bool active;
};

// Rebuilds the lists of every type the frame stages read (Collision gets
// only its counts cleared; types 11 and 12 are left alone), then the pair
// list.
void Object_BuildEventLists();
// Rebuilds the lists of one type for subtypes 0 to `highest` (at most
// 255); the counts of its other subtypes become 0. Nothing for a type
// outside 0 to 14.
void Object_BuildEventList(int32_t type, int32_t highest);
// Rebuilds the pair list. With the collision tree on, no object using
// physics and bit 57 of the general chunk's function mask clear, the list
// stays empty: the collision pass works from the tree.
void Object_BuildCollisionPairs();

// The objects that handle (type, subtype), in ascending index order, and
// their number in *count; null and 0 for a type outside 0 to 14 or a
// subtype outside 0 to 255.
const int32_t* Object_GetEventList(int32_t type, int32_t subtype, int32_t* count);
// The pair list, in the order built (ascending i, then j), and its length.
const SObjectCollisionPair* Object_GetCollisionPairs(int32_t* count);

// Marks every pair naming the object inactive (Object_Delete).
void Object_ForgetInCollisionPairs(const CObject* object);

// Frees every list array and the pair array; every count becomes 0.
void Object_FreeEventLists();

bool Object_ValidateEventLists();
