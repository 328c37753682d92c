/*
 * Holds the interpreter's table of target functions, filled from the start with defaults that
 * match no instance, so its entries can be called before VM_SetInstanceTargets replaces all four.
 */
#include "Code/VM_Targets.h"

#include "Variable/Variable.h"

namespace {

int32_t CollectNone(int32_t, CInstance* const**)
{
    return 0;
}

bool GetNone(int32_t, int32_t, int32_t, ScriptValue*)
{
    Variable_TargetNotFound = true;
    return false;
}

bool SetNone(int32_t, int32_t, int32_t, ScriptValue*)
{
    return false;
}

const char* NameNone(int32_t)
{
    return "<unknown_object>";
}

}  // namespace

SInstanceTargets VM_InstanceTargets = {CollectNone, GetNone, SetNone, NameNone};

void VM_SetInstanceTargets(const SInstanceTargets& targets)
{
    VM_InstanceTargets = targets;
}
