// How the interpreter reaches the instances a target names. Self and other
// are the interpreter's own; every other target (all, noone, an object
// index, an instance id: Base/Instance.h) names instances of the running
// room, and which ones, and how their variables are read and written, is
// the world's business. The world installs the table at start-up
// (Room/InstanceTargets.h); until it does, no target names an instance:
// a with-statement visits nothing, a read finds nothing (setting
// Variable_TargetNotFound) and a write writes nothing.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

struct SInstanceTargets {
    // The live instances the target names, in the order a with-statement
    // gathers them: *queue receives them, good until the next collect.
    // Their number; 0 (and *queue untouched) for none.
    int32_t (*collect)(int32_t target, CInstance* const** queue);
    // A variable (Variable/Variable.h's ids) of the first instance the
    // target names, and a write to every one: Room/Variable_Access.h's
    // Variable_GetFromTarget and Variable_SetOnTarget.
    bool (*get)(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out);
    bool (*set)(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* in);
    // The object name of the target for messages
    // (Variable_TargetObjectName).
    const char* (*objectName)(int32_t target);
};

// The table the interpreter calls through.
extern SInstanceTargets VM_InstanceTargets;

// Installs the world's table; every entry must be set.
void VM_SetInstanceTargets(const SInstanceTargets& targets);
