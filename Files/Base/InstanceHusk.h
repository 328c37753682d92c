// What is left of a destroyed instance while script values may still hold
// it. Script values of kind object hold objects by address, and nothing
// counts them, so an instance the room deletes while a variable, a property
// or an array element of the game still names it would leave that value
// pointing at freed memory. While the collector runs the game's objects
// (GC_Enabled, with a global object), the deletion leaves a husk in the
// instance's record instead: an empty, non-extensible script object of
// class kind OBJECT_KIND_HUSK, registered like any other object, which the
// collector deletes once no value reaches it (the record then goes back as
// an instance record would). Reads through a husk find nothing (undefined),
// writes to it are refused as for any non-extensible object, a `with` over
// it visits nothing, and it is never taken for an instance: only the
// instance's own lifetime is over, not the values that named it.
//
// Without the collector the game's values hold instances by id, and a
// deleted instance's record goes back at once. Main thread only.
#pragma once

#include <cstdint>

#include "Base/ZQObjectBase.h"

// A husk's class kind is OBJECT_KIND_HUSK, listed with the others in
// Base/ZQObjectBase.h.
inline bool ObjectHeap_IsHusk(const ZQObjectBase* object)
{
    return object != nullptr && object->classKind == OBJECT_KIND_HUSK;
}
