// The garbage collector of script objects (Base/ZQObjectBase.h).
//
// Objects are not reference counted: a full collection marks everything
// reachable from the roots, then frees every registered object it did not
// reach through ZQObjectBase::Free. An object's mark bit is bit
// (tableIndex % 32) of word tableIndex / 32 of a bitmap sized for
// GlobalObjectTable's capacity; a pass also stamps each object it reaches
// with CollectionEpoch, so an object reached twice is scanned once.
//
// Roots, in order:
//   - GlobalObject and the global scope chain from GlobalScope;
//   - every standard prototype and constructor of the object runtime
//     (JS_StandardObjectGlobals);
//   - every registered instance (an instance lives while registered: the
//     running room's lists, the layer and camera script instances and the
//     instances of persistent rooms all count);
//   - the interpreter's frames and the pending exception (VM_MarkRoots);
//   - every root marker added with GC_AddRootMarker, in the order added;
//   - under "DsMutex", every value held by a live data structure.
// Marking follows prototype, outerScope, property and slot values, and a
// script function's scope and bound self.
//
// The collector runs on the main thread, between frame stages or, under the
// stress switch, at any registration, bytecode running or not. It does
// nothing while GC_Enabled is off.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class ZQObjectBase;

// Bit 15 of the general chunk's information flags: the object model and
// the collector are on.
extern bool GC_Enabled;

// Objects marked in the current (or last) pass.
extern int32_t GC_MarkCount;

// Whether the collector may run on threads of its own: on at start, set
// and cleared by debug_event. This runner collects on the main thread
// alone, so nothing reads it.
extern bool GC_Multithreaded;

// The stress switch: the environment variable read, in builds that check
// structures (ENGINE_VALIDATE), for the number N of object registrations
// between two forced full collections. A collection at every Nth
// registration finds objects that are in use but reachable from no root.
constexpr const char* kGCStressVariable = "ZQ_GC_STRESS";

// ----------------------------------------------------------- collection ---

// Every caller passes null: one full collection. Nothing happens while
// GC_Enabled is off or while a collection is already running (a "dispose"
// method may ask for one). Objects registered after the marking began,
// for instance by a "dispose" method, are left for the next collection.
void GC_Collect(ZQObjectBase* object);

// Marks the object and everything reachable from it: stamps markEpoch,
// sets its bit when 0 <= tableIndex < bitCount, clears its dispose-done
// flag. An object already stamped in this pass stops the walk. Null is
// ignored. The walk uses a work stack of its own, so chain length does not
// reach the call stack.
void GC_MarkObject(ZQObjectBase* object, uint32_t* bitmap, int32_t bitCount);

// Marks the object of a value of kind object or accessor with a non-null
// payload; every other kind is ignored.
void GC_MarkValue(const ScriptValue* value, uint32_t* bitmap, int32_t bitCount);

// Marks every root listed above.
void GC_MarkRoots(uint32_t* bitmap, int32_t bitCount);

// A module whose objects the collector cannot name marks them through a
// root marker: it calls GC_MarkObject or GC_MarkValue with the bitmap and
// bit count it is given.
typedef void (*TGCRootMarker)(uint32_t* bitmap, int32_t bitCount);

constexpr int32_t kGCMaxRootMarkers = 16;

// Adds a marker. False when it is already added or kGCMaxRootMarkers are.
bool GC_AddRootMarker(TGCRootMarker marker);
// Removes a marker; false when it was not added.
bool GC_RemoveRootMarker(TGCRootMarker marker);

// ------------------------------------------------------------ owner stack ---
// Code that copies values into a container object pushes the container
// first and pops it after.

// Does nothing while GC_Enabled is off.
void GC_PushOwner(ZQObjectBase* object);
// Does nothing on an empty stack.
void GC_PopOwner();
// The owner on top, or null.
ZQObjectBase* GC_GetOwner();

// Called after an object reference is stored into the owner. A full
// collection needs no record of it, so it does nothing.
void GC_WriteBarrier(ZQObjectBase* owner);

// ---------------------------------------------------------------- shutdown ---

// When GC_Enabled: frees every registered object with DisposeSwitch off (no
// "dispose" method runs), passing over the table until nothing more is
// freed; then forgets GlobalObject, GlobalScope, every standard object of
// the object runtime and its cached slot id of "length". Instances are
// their rooms' to delete, and stay.
void GC_FreeAllObjects();

// ------------------------------------------------------------------ stress ---

// Called by every registration (ZQObjectBase::RegisterInTable): runs a full
// collection at every Nth call while the stress switch is on.
void GC_NoteAllocation();

// Sets N (0: off). Without a call, N comes from kGCStressVariable in
// builds that check structures and is 0 otherwise.
void GC_SetStressInterval(int32_t interval);
int32_t GC_GetStressInterval();
