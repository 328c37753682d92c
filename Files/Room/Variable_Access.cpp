#include "Room/Variable_Access.h"

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/Room.h"
#include "Room/Room_State.h"
#include "Variable/Variable.h"

namespace {

constexpr const char* kUnknownObjectName = "<unknown_object>";

// How an instance in a pending list is matched to an object index, and
// whether the pending activations are searched at all.
struct SPendingRule {
    bool byAncestor;
    bool activations;
};

constexpr SPendingRule kVariableRule = {true, true};
constexpr SPendingRule kSlotReadRule = {false, true};
constexpr SPendingRule kSlotWriteRule = {false, false};

// Takes part when found in a list: neither marked nor deactivated.
bool Usable(const CInstance* instance)
{
    return !instance->marked && !instance->deactivated;
}

// Parent links come from the game data, so the walk is bounded by the
// number of objects: a cycle ends it instead of hanging.
bool DescendsFrom(const CInstance* instance, int32_t index)
{
    const int32_t limit = Object_WalkLimit();
    int32_t steps = 0;
    for (const CObject* o = instance->objectDef; o != nullptr && steps <= limit; o = o->parentObject, ++steps)
        if (o->index == index) return true;
    return false;
}

bool PendingMatches(const CInstance* instance, int32_t index, SPendingRule rule)
{
    if (!Usable(instance)) return false;
    return rule.byAncestor ? DescendsFrom(instance, index) : instance->object_index == index;
}

bool ListHolds(const CObject* object, const CInstance* instance)
{
    if (object == nullptr) return false;
    for (const SObjectInstanceNode* n = object->allInstances.first; n != nullptr && n->instance != nullptr; n = n->next)
        if (n->instance == instance) return true;
    return false;
}

// ------------------------------------------------------------- searches ---
// Each calls visit(instance) for the instances it finds, in search order,
// until visit answers true, and answers the number of calls. The next
// link is taken before each call, so a visit may take its own instance
// out of a list.

template <typename F>
int32_t VisitActive(F&& visit)
{
    int32_t visited = 0;
    for (CInstance* i = Run_CurrentRoom != nullptr ? Run_CurrentRoom->activeInstances.first : nullptr; i != nullptr;) {
        CInstance* next = i->listNext;
        if (Usable(i)) {
            ++visited;
            if (visit(i)) break;
        }
        i = next;
    }
    return visited;
}

// The object's list ends at its first empty node. An instance waiting in
// the pending lists that the object's list already holds was visited
// there, and one in both pending lists is visited in the first.
template <typename F>
int32_t VisitObject(int32_t index, SPendingRule rule, F&& visit)
{
    const CObject* object = Object_Get(index);
    int32_t visited = 0;
    // Counts the call; true when the search ends.
    auto offer = [&visited, &visit](CInstance* i) {
        ++visited;
        return visit(i);
    };
    for (const SObjectInstanceNode* n = object != nullptr ? object->allInstances.first : nullptr;
         n != nullptr && n->instance != nullptr;) {
        const SObjectInstanceNode* next = n->next;
        if (Usable(n->instance) && offer(n->instance)) return visited;
        n = next;
    }
    for (int32_t k = 0; k < Run_PendingObjectChanges.count; ++k) {
        CInstance* i = Run_PendingObjectChanges.items[k];
        if (PendingMatches(i, index, rule) && !ListHolds(object, i) && offer(i)) return visited;
    }
    for (int32_t k = 0; rule.activations && k < Run_PendingActivations.count; ++k) {
        CInstance* i = Run_PendingActivations.items[k];
        if (PendingMatches(i, index, rule) && !ListHolds(object, i) && !Run_IsQueued(&Run_PendingObjectChanges, i) &&
            offer(i))
            return visited;
    }
    return visited;
}

CInstance* FindById(int32_t id)
{
    CInstance* instance = InstanceIdMap.Find(id);
    return instance != nullptr && !instance->marked ? instance : nullptr;
}

template <typename F>
int32_t VisitTarget(int32_t target, SPendingRule rule, F&& visit)
{
    if (target == kVariableTargetAll) return VisitActive(visit);
    if (target < 0) return 0;
    if (target < kVariableTargetFirstInstanceId) return VisitObject(target, rule, visit);
    CInstance* instance = FindById(target);
    if (instance == nullptr) return 0;
    visit(instance);
    return 1;
}

CInstance* FirstOfTarget(int32_t target, SPendingRule rule)
{
    CInstance* first = nullptr;
    VisitTarget(target, rule, [&first](CInstance* i) {
        first = i;
        return true;
    });
    return first;
}

CInstance* FirstOfObject(int32_t index, SPendingRule rule)
{
    CInstance* first = nullptr;
    VisitObject(index, rule, [&first](CInstance* i) {
        first = i;
        return true;
    });
    return first;
}

// ------------------------------------------------------------ one instance ---

bool ReadVariable(CInstance* instance, int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    if (instance == nullptr) {
        Variable_TargetNotFound = true;
        return false;
    }
    return Variable_GetValue(instance, id, arrayIndex, out);
}

bool ReadSlot(CInstance* instance, int32_t slotId, int32_t arrayIndex, ScriptValue* out)
{
    if (instance == nullptr) return false;
    if (ScriptValue* cell = Variable_GetSlotCell(instance, slotId)) Array_GetElement(out, cell, arrayIndex);
    return true;
}

void ReportNoInstance(int32_t target)
{
    if (target >= kVariableTargetFirstInstanceId || target < 0) {
        Error_Fatal("Unable to find any instance for object index '%d'", target);
        return;
    }
    const CObject* object = Object_Get(target);
    Error_Fatal("Unable to find any instance for object index '%d' name '%s'", target,
                object != nullptr && object->name != nullptr ? object->name : "(null)");
}

}  // namespace

// ================================================================= reads ===

bool Variable_GetFromTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    Variable_TargetNotFound = false;
    return ReadVariable(FirstOfTarget(target, kVariableRule), id, arrayIndex, out);
}

bool Variable_GetFromObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, ScriptValue* out)
{
    Variable_TargetNotFound = false;
    return ReadVariable(FirstOfObject(objectIndex, kVariableRule), id, arrayIndex, out);
}

bool Variable_GetSlotFromTarget(int32_t target, int32_t slotId, int32_t arrayIndex, ScriptValue* out)
{
    return ReadSlot(FirstOfTarget(target, kSlotReadRule), slotId, arrayIndex, out);
}

bool Variable_GetSlotFromObject(int32_t objectIndex, int32_t slotId, int32_t arrayIndex, ScriptValue* out)
{
    return ReadSlot(FirstOfObject(objectIndex, kSlotReadRule), slotId, arrayIndex, out);
}

// ================================================================ writes ===

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, ScriptValue* in)
{
    if (target < 0 && target != kVariableTargetAll) return false;
    bool last = false;
    const int32_t written = VisitTarget(target, kVariableRule, [&](CInstance* i) {
        last = Variable_SetValue(i, id, arrayIndex, in);
        return false;
    });
    if (written == 0) ReportNoInstance(target);
    return written > 0 && last;
}

bool Variable_SetSlotOnTarget(int32_t target, int32_t slotId, int32_t arrayIndex, ScriptValue* in)
{
    if (target < 0 && target != kVariableTargetAll) return false;
    VisitTarget(target, kSlotWriteRule, [&](CInstance* i) {
        if (ScriptValue* cell = Variable_GetSlotCell(i, slotId)) Array_AssignElement(cell, in, arrayIndex);
        return false;
    });
    return true;
}

// ================================================================= names ===

const char* Variable_TargetObjectName(int32_t target)
{
    if (target == kVariableTargetAll) {
        const CInstance* first = FirstOfTarget(target, kVariableRule);
        if (first == nullptr) Variable_TargetNotFound = true;
        return first != nullptr ? Object_GetName(first->object_index) : kUnknownObjectName;
    }
    if (target < 0) return kUnknownObjectName;
    if (target < kVariableTargetFirstInstanceId) return Object_GetName(target);
    const CInstance* instance = FindById(target);
    return instance != nullptr ? Object_GetName(instance->object_index) : kUnknownObjectName;
}
