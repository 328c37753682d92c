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
//
// The frame step collects in one of three modes (GC_SetMode, "-gcmode"):
// a full collection every frame (the default); a generational step, which
// collects the generations up to the one its policy chose
// (Code/GC_Generations.h); or one round of an incremental cycle, which
// spreads one collection over kGCIncrementalRounds frames, more when its
// rounds run out of time (Code/GC_Incremental.h). One mode at a time: a
// full or generational collection first finishes a running incremental
// cycle, and the game's end always collects fully.
//
// The generational and incremental modes learn of new references through
// the write barrier: every store of an object reference into an object
// calls GC_WriteBarrier with the object stored into. The value copy does so
// for the collector's current owner (GC_PushOwner), so code that copies
// values into an object pushes it first; code that stores a reference by
// other means (a prototype, an outer scope, a function's scope or bound
// self, a property cell written directly) calls GC_WriteBarrier itself
// after the store.
//
// With GC_Multithreaded on, the contents of swept objects are cleared on
// the disposer thread (Code/GC_Disposer.h): their "dispose" methods still
// run on the main thread, during the sweep; the cleared objects join
// ObjectFreeList at the start of the next collection (at once in builds
// that check structures, which check the heap after every collection).
// Only a slot array the thread may free is worth the trip: property maps
// and the texts in slots come back to the main thread whole. So an object
// without slots, or with no more than kGCSweepKeepsSlotsUpTo, is freed by
// the sweep itself.
#pragma once

#include <cstdint>

#include "Base/GC_Mutator.h"
#include "Base/ScriptValue.h"

class ZQObjectBase;

// Objects marked in the current (or last) pass.
extern int32_t GC_MarkCount;

// Whether swept objects are cleared on the disposer thread: on at start,
// set and cleared by debug_event.
extern bool GC_Multithreaded;

// Whether every collection ends by taking back what the disposer cleared
// and checking the heap: on in builds that check structures, and for tests
// that look at the free list right after a collection in any build.
// GC_Reset puts back the build's default.
extern bool GC_SettleEachSweep;

// The stress switch: the environment variable read, in builds that check
// structures (ENGINE_VALIDATE), for the number N of object registrations
// between two forced full collections. A collection at every Nth
// registration finds objects that are in use but reachable from no root.
constexpr const char* kGCStressVariable = "ZQ_GC_STRESS";

// The largest slot array a sweep with the disposer on releases itself.
constexpr uint32_t kGCSweepKeepsSlotsUpTo = 16;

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

// GC_Enabled, the owner stack, the write barrier and the object table's
// notes are declared in Base/GC_Mutator.h.

// ------------------------------------------------------------------ modes

enum EGCMode : int32_t { kGCModeFull, kGCModeGenerational, kGCModeIncremental };

// Switching away from incremental mode finishes a running cycle.
void GC_SetMode(EGCMode mode);
EGCMode GC_GetMode();
// "full", "generational" or "incremental"; false for any other text.
bool GC_ParseMode(const char* text, EGCMode* mode);

// The frame step's collection in the current mode.
void GC_FrameStep();

// Finishes the disposer's work (GC_FinishDisposerWork: what its thread
// has not started on is cleared here) and links the objects it cleared
// into ObjectFreeList (every collection does so first).
void GC_MergeDisposer();

// The collector back to its start: the disposer merged and stopped, an
// incremental cycle dropped, the generations reset, full mode, the barrier
// off (module reset).
void GC_Reset();

// ---------------------------------------------------------------- shutdown ---

// When GC_Enabled: frees every registered object with DisposeSwitch off (no
// "dispose" method runs), passing over the table until nothing more is
// freed; then forgets GlobalObject, GlobalScope, every standard object of
// the object runtime and its cached slot id of "length". Instances are
// their rooms' to delete, and stay; without any, the table's entry array
// is released (GlobalObjectTable_Release).
void GC_FreeAllObjects();

// Merges and stops the disposer; when GC_Enabled, also finishes a running
// incremental cycle and puts every generation back to its state at start
// (runner shutdown, before GC_FreeAllObjects).
void GC_ResetGenerations();

// ------------------------------------------------------------------ stress ---

// The stress switch's N (GC_StressInterval and GC_NoteAllocation are in
// Base/GC_Mutator.h). Sets N (0: off). Without a call, N comes from
// kGCStressVariable in builds that check structures and is 0 otherwise.
void GC_SetStressInterval(int32_t interval);
int32_t GC_GetStressInterval();
