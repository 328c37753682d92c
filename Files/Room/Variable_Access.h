// Variable access on other instances: game code reading or writing a
// variable of all instances, of the instances of an object, or of one
// instance given by its id. A read takes the first instance the target
// names; a write goes to every one of them, once each. Variable ids and
// array indexes are those of Variable/Variable.h.
//
// Targets:
//   -3 (all)          every instance of the running room's active list
//   other negatives   no instance (self, other, global and the rest are
//                     resolved by the caller before it gets here)
//   0 to 99999        object index: the instances of that object and of its
//                     descendants
//   100000 and up     the instance with that id (InstanceIdMap)
//
// An instance takes part only when it is not marked for destruction; in a
// list it must also not be deactivated, while an instance named by its id
// is used deactivated or not.
//
// This runs during event processing, when instances that changed object or
// activation in the current stage are not yet in the lists they will end
// up in, so an object index also searches the frame step's pending lists
// of object changes and of activations (Run/Run_Step.h).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Variable/Variable.h"

struct ScriptValue;

constexpr int32_t kVariableTargetAll = -3;
// First target that is an instance id rather than an object index.
constexpr int32_t kVariableTargetFirstInstanceId = 100000;

// Variable_TargetNotFound (Variable/Variable.h) is set by the reads of a
// built-in or instance variable when the target names no usable instance,
// and cleared at the start of each.

// Reads a built-in or instance variable of the first instance of the
// target (Variable_GetValue). Without an instance: false, out untouched,
// Variable_TargetNotFound set. An instance in a pending list counts for
// its object and for every ancestor of it.
bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out);
// The object-index case of Variable_GetFromTarget.
bool Variable_GetFromObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, ScriptValue* out);

// Reads instance-variable slot slotId (not a variable id) of the first
// instance of the target. An instance in a pending list counts only for its
// own object index. True whenever an instance was found; the flag is left
// alone.
bool Variable_GetSlotFromTarget(int32_t target, int32_t slotId, int32_t arrayIndex, ScriptValue* out);
// The object-index case of Variable_GetSlotFromTarget.
bool Variable_GetSlotFromObject(int32_t objectIndex, int32_t slotId, int32_t arrayIndex, ScriptValue* out);

// Writes a built-in or instance variable on every instance of the target
// (Variable_SetValue); pending lists match as for Variable_GetFromTarget.
// With no instance to write it is a fatal error: "Unable to find any
// instance for object index '%d' name '%s'" for an object index (the name
// "(null)" when no object has the index), "Unable to find any instance for
// object index '%d'" for all and for an instance id; the answer is false.
// A negative target other than all answers false without a report.
// Otherwise the answer is that of the last write.
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* in);

// Writes instance-variable slot slotId on every instance of the target,
// without reports: of an object index, its instances and the pending object
// changes to exactly that object (the pending activations are not
// searched). False for a negative target other than all, true otherwise,
// also when nothing was written.
bool Variable_SetSlotOnTarget(int32_t target, int32_t slotId, int32_t arrayIndex, ScriptValue* in);

// The object name of the target for messages: of the first active instance
// for all (setting Variable_TargetNotFound when there is none), of the
// object for an object index ("<undefined>" when none has it), of the
// instance's object for an instance id; "<unknown_object>" for any other
// target, a missing or marked instance, or no active instance.
const char* Variable_TargetObjectName(int32_t target);
