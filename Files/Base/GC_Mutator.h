// The calls code that changes script objects makes into the collector
// (Code/GarbageCollector.h): whether the collector is on, the owner stack
// of value copies, the write barrier and the object table's notes. They
// are declared here, below the interpreter, so that the value layer and
// the variables make them without reaching up; the collector defines them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class ZQObjectBase;

// Bit 15 of the general chunk's information flags: the object model and
// the collector are on.
extern bool GC_Enabled;

// ------------------------------------------------------------ owner stack ---
// Code that copies values into a container object pushes the container
// first and pops it after.

// Does nothing while GC_Enabled is off.
void GC_PushOwner(ZQObjectBase* object);
// Does nothing on an empty stack.
void GC_PopOwner();
// The owner on top, or null.
ZQObjectBase* GC_GetOwner();

// ------------------------------------------------------------ write barrier

// On while a mode that needs the barrier is in use: generational mode, or
// an incremental cycle that is marking.
extern bool GC_BarrierOn;

// The barrier's work: the owner joins the youngest generation's remembered
// set when it is older than the youngest, and is queued to be scanned again
// when an incremental cycle has marked it.
void GC_RecordStore(ZQObjectBase* owner);

// Called after an object reference is stored into the owner; null is
// ignored. Costs one test while no mode needs it.
inline void GC_WriteBarrier(ZQObjectBase* owner)
{
    if (GC_BarrierOn && owner != nullptr) GC_RecordStore(owner);
}

// The value copy's barrier: a value holding an object, copied while an
// owner is current, is a store into that owner.
inline void GC_NoteCopiedValue(const ScriptValue& value)
{
    if (GC_BarrierOn && (value.Kind() == KIND_OBJECT || value.Kind() == KIND_ACCESSOR)) GC_RecordStore(GC_GetOwner());
}

// ------------------------------------------------------------ object table

// Called by the object table when an object is registered (its tableIndex
// set) and when it leaves the table, however it leaves: the generations
// widen their index range or forget it, an incremental cycle keeps a new
// object and scans it before the cycle's sweep.
void GC_NoteRegistered(ZQObjectBase* object);
// False while no generation's remembered set has had a member since the
// sets were last found all empty: an object leaving the table is then in
// none, and is not looked for (every freed object comes here).
extern bool GC_RememberedSetsInUse;
void GC_ForgetRemembered(ZQObjectBase* object);
inline void GC_ForgetObject(ZQObjectBase* object)
{
    if (GC_RememberedSetsInUse) GC_ForgetRemembered(object);
}

// ------------------------------------------------------------------ stress ---

// N of the collector's stress switch (GC_SetStressInterval); -1 until the
// stress variable has been read.
extern int32_t GC_StressInterval;
// GC_NoteAllocation's work while the switch is on or not yet read.
void GC_NoteAllocationStressed();

// Called by every registration (ZQObjectBase::RegisterInTable): runs a full
// collection at every Nth call while the stress switch is on. Off, it is a
// test of one word.
inline void GC_NoteAllocation()
{
    if (GC_StressInterval != 0) GC_NoteAllocationStressed();
}
