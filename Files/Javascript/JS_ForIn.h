// For-in iteration of the object runtime: the names of an object's
// properties, then those of its prototypes that nearer objects do not
// hide. Compiled loops create an iterator ("@@ForInIterator@@"), ask for
// one name per pass ("@@ForInIteratorGetNext@@") and free it
// ("@@ForInIteratorDelete@@"); the iterator travels as a value of kind
// iterator. The debugger and the name-listing methods step it directly.
//
// An iterator does not own its object: the loop's code keeps it alive. A
// primitive's loop walks a wrapper object that only the iterator holds, so
// the iterator keeps that one rooted until it is freed.
//
// The property map is walked over the keys it held when the walk began,
// taken once in table order: each step is a look-up, not a walk of the map
// up to the position, and a key removed meanwhile is passed over.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class ZQObjectBase;
class CInstance;

// States of an iterator.
constexpr int32_t kForInMap = 0;       // walking the property map
constexpr int32_t kForInElements = 1;  // walking the element store (key 1)
constexpr int32_t kForInDone = 2;

struct ForInIterator {
    ZQObjectBase* object;   // whose own names this level yields
    int32_t state;
    int32_t position;       // entries or elements yielded so far in the state
    int32_t attributeMask;  // a name is yielded only when its flags have all these bits
    uint8_t walkPrototypes; // 1: continue with the prototype when done
    uint8_t includeInternal;  // 1: names beginning with "[[" are yielded too
    ZQObjectBase* root;     // the object the loop started on, for a prototype's level; else null
    ForInIterator* nested;  // the iterator over the prototype, made on demand
    int32_t* keys;          // the map's keys in table order, taken at the walk's first step; owned
    int32_t keyCount;
    ZQObjectBase* wrapper;  // an object made for a primitive, rooted while the iterator lives; else null
    ForInIterator* previousRooted;  // the list of iterators holding a wrapper
    ForInIterator* nextRooted;
};

// Map entries the iterators have read since the program started: a work
// count for the tests and benchmarks, which expect one read per name.
extern uint64_t JS_ForInEntriesRead;

// Starts an iterator over the object with the mask; both flags 0, no root
// or nested iterator; state done at once when the object has no property
// map. The element store is walked only on "Array" and "Arguments"
// objects: on others key 1 may be an ordinary variable.
void JS_ForInIterator_Init(ForInIterator* iterator, ZQObjectBase* object, int32_t attributeMask);

// One candidate of the current level: 1 with the name (a new string, or
// the empty text past an element store that has none) and a bit copy of
// its value; 0 once the level is done.
int32_t JS_ForInIterator_Step(ForInIterator* iterator, ScriptValue* name, ScriptValue* value);

// The next name that passes the filters (a string, no "[[" name unless
// asked, set, flags with the mask's bits, not hidden from the root by a
// nearer object), walking on to the prototypes when asked: 1 with out the
// name, 0 when there is none left.
int32_t JS_ForInIterator_Next(ForInIterator* iterator, ScriptValue* out);

// Frees a heap iterator with its nested ones.
void JS_ForInIterator_Free(ForInIterator* iterator);
// Frees what a stack record holds: its nested iterators and its keys.
void JS_ForInIterator_FreeNested(ForInIterator* iterator);

// The collector's root marker for the wrappers iterators hold.
void JS_ForIn_MarkRoots(uint32_t* bitmap, int32_t bitCount);
// Forgets every rooted iterator (the runtime's reset).
void JS_ForIn_ResetRoots();

// "@@ForInIterator@@" (value): an iterator over the value's object (mask
// 1, prototypes walked), undefined for undefined, null and unset; TypeError
// "Cannot convert argument of for-in loop to an object" for what becomes
// no object.
void JS_Builtin_ForInIterator(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                              ScriptValue* arguments);
// "@@ForInIteratorGetNext@@" (iterator): the next name, or undefined.
void JS_Builtin_ForInIteratorGetNext(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                     ScriptValue* arguments);
// "@@ForInIteratorDelete@@" (iterator): frees it; undefined does nothing.
void JS_Builtin_ForInIteratorDelete(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                    ScriptValue* arguments);
