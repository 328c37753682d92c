// Events by number, alarms, variables by name and the game speed.
//
// Names are resolved the way compiled code names the same variable: a
// built-in variable first, then a variable slot of the object's kind (the
// global names for the global object, the instance names otherwise). A
// read or an existence test never adds a name; a write does. A built-in
// instance variable (an id below BuiltinVariableFirstGlobal) has no value
// on the global object: the global forms neither read nor write it, but
// count it as existing.
#include "Function/Function_Event.h"

#include <array>
#include <cstddef>
#include <utility>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Room/InstanceIterator.h"
#include "Room/Room_Events.h"
#include "Run/Run_Loop.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

constexpr double kMicrosecondsPerSecond = 1000000.0;

// ================================================================ events

// User events 0 to kUserEventCount - 1 each keep the handlers their last
// calls found, object by object: a user event fired from compiled code
// every frame is looked up once, not up the parent chain on every call.
// The resolvers forget on their own whenever objects, parents or handlers
// change (Object_EventGeneration), so they need no reset.
constexpr int32_t kUserEventCount = 16;

template <size_t... N>
std::array<CEventResolver, sizeof...(N)> MakeUserEventResolvers(std::index_sequence<N...>)
{
    return {CEventResolver(EVENT_OTHER, kUserEventFirst + int32_t(N))...};
}

std::array<CEventResolver, kUserEventCount> UserEventResolvers =
    MakeUserEventResolvers(std::make_index_sequence<kUserEventCount>());

// Subtypes wrap as the engine's int32 arithmetic does: a user event number
// near the top of the range names a negative subtype, which the dispatch
// refuses with its own report.
int32_t UserEventSubtype(int32_t n)
{
    return int32_t(uint32_t(n) + uint32_t(kUserEventFirst));
}

// ============================================================= variables

// The variable id of the name on the object, or -1. With add a name that
// has no slot yet is given one.
int32_t ResolveName(ZQObjectBase* object, const char* name, bool add)
{
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    const int32_t slot = add ? Code_Variable_FindOrAddSlot(object, name) : Code_Variable_FindSlot(object, name);
    return slot >= 0 ? slot + kVariableSlotIdBase : -1;
}

bool IsInstanceBuiltin(int32_t id)
{
    return id < BuiltinVariableFirstGlobal;
}

// The whole variable as read from the object; unset when it holds nothing
// or cannot be read.
ScriptValue ReadVariable(ZQObjectBase* object, int32_t id)
{
    ScriptValue value = ScriptValue::Unset();
    Variable_GetValue(object, id, kArrayNoIndex, &value);
    return value;
}

// Game code never sees the unset kind: a variable without a value reads as
// undefined, which the result already holds.
void SetReadResult(ScriptValue* result, const ScriptValue& value)
{
    if (value.Kind() != KIND_UNSET) *result = value;
}

// The instance variable_instance_get and _set name: only an instance id
// (self, other, all and object indexes name none).
CInstance* InstanceById(int32_t id)
{
    return id >= 0 ? InstanceIdMap.Find(id) : nullptr;
}

bool InstanceHolds(CInstance* instance, const char* name)
{
    const int32_t id = ResolveName(instance, name, false);
    return id >= 0 && ReadVariable(instance, id).Kind() != KIND_UNSET;
}

// Appends the name of every variable of the instance that holds a value,
// in the property map's slot order.
void AppendSetNames(ScriptValue* array, CInstance* instance)
{
    int32_t next = 0;
    instance->properties->ForEach([array, &next](int32_t slot, ScriptValue* cell) {
        if (cell->Kind() == KIND_UNSET) return;
        ScriptValue name;
        ScriptValue_CreateString(&name, Code_Variable_GetName(kVariableScopeInstance, slot + kVariableSlotIdBase));
        Array_SetElement(array, &name, next++);
    });
}

}  // namespace

// ===================================================== direct-call entries

void Fast_EventUser(CInstance* self, CInstance* other, int32_t n)
{
    if (uint32_t(n) < uint32_t(kUserEventCount))
        Event_PerformResolved(&UserEventResolvers[size_t(n)], self, other);
    else
        Event_Perform(self, other, EVENT_OTHER, UserEventSubtype(n));
}

void Fast_EventPerform(CInstance* self, CInstance* other, int32_t type, int32_t numb)
{
    Event_Perform(self, other, type, numb);
}

void Fast_EventPerformObject(CInstance* self, CInstance* other, int32_t object, int32_t type, int32_t numb)
{
    if (self != nullptr) PerformEvent(self, other, object, type, numb);
}

// A timeline moment names its timeline where an object event names its
// object: it has no parent to inherit from.
void Fast_EventInherited(CInstance* self, CInstance* other)
{
    if (self == nullptr || Event_CurrentType == EVENT_TIMELINE_MOMENT) return;
    const CObject* current = Object_Get(Event_CurrentObject);
    if (current == nullptr || !Object_Exists(current->parent)) return;
    PerformEvent(self, other, current->parent, Event_CurrentType, Event_CurrentSubtype);
}

// ============================================================== built-ins

void F_EventInherited(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue*)
{
    Fast_EventInherited(self, other);
}

void F_EventPerform(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    Fast_EventPerform(self, other, ZQGetInt32(args, 0), ZQGetInt32(args, 1));
}

void F_EventUser(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    Fast_EventUser(self, other, ZQGetInt32(args, 0));
}

void F_EventPerformObject(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    Fast_EventPerformObject(self, other, ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}

void F_AlarmSet(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const int32_t value = ZQGetInt32(args, 1);
    if (self != nullptr) self->SetAlarm(index, value);
}

void F_AlarmGet(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    *result = ScriptValue::FromReal(self != nullptr ? self->GetAlarm(index) : -1.0);
}

void F_VariableGlobalExists(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t id = ResolveName(GlobalObject, ZQGetString(args, 0), false);
    bool exists = false;
    if (id >= 0) exists = IsInstanceBuiltin(id) || ReadVariable(GlobalObject, id).Kind() != KIND_UNSET;
    *result = ScriptValue::FromBool(exists);
}

// An unset script global named like a script reads as a reference to it.
void F_VariableGlobalGet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t id = ResolveName(GlobalObject, ZQGetString(args, 0), false);
    if (id < 0 || IsInstanceBuiltin(id)) return;
    ScriptValue value = ScriptValue::Unset();
    if (id >= kVariableSlotIdBase)
        Variable_GetGlobal(id, kArrayNoIndex, &value);
    else
        Variable_GetValue(GlobalObject, id, kArrayNoIndex, &value);
    SetReadResult(result, value);
}

// A built-in global goes through its setter (a read-only one stores
// nothing); a new script global is enumerable, configurable and writable.
void F_VariableGlobalSet(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    if (GlobalObject == nullptr) return;
    const int32_t id = ResolveName(GlobalObject, name, true);
    if (id < 0 || IsInstanceBuiltin(id)) return;
    if (id >= kVariableSlotIdBase)
        Variable_SetGlobal(id, kArrayNoIndex, &args[1]);
    else
        Variable_SetValue(GlobalObject, id, kArrayNoIndex, &args[1]);
}

// Instances destroyed earlier in the frame and deactivated ones hold
// nothing.
void F_VariableInstanceExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    const int32_t target = ZQGetInt32(args, 0);
    const char* name = ZQGetString(args, 1);
    bool exists = false;
    for (SInstanceIterator it(target, self, other); CInstance* i = it.Current(); it.Next()) {
        if (i->marked || i->deactivated || !InstanceHolds(i, name)) continue;
        exists = true;
        break;
    }
    *result = ScriptValue::FromBool(exists);
}

void F_VariableInstanceGet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CInstance* instance = InstanceById(ZQGetInt32(args, 0));
    const char* name = ZQGetString(args, 1);
    if (instance == nullptr) return;
    const int32_t id = ResolveName(instance, name, false);
    if (id >= 0) SetReadResult(result, ReadVariable(instance, id));
}

void F_VariableInstanceSet(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CInstance* instance = InstanceById(ZQGetInt32(args, 0));
    const char* name = ZQGetString(args, 1);
    if (instance == nullptr) return;
    const int32_t id = ResolveName(instance, name, true);
    if (id >= 0) Variable_SetValue(instance, id, kArrayNoIndex, &args[2]);
}

void F_VariableInstanceGetNames(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CInstance* instance = InstanceById(ZQGetInt32(args, 0));
    *result = ScriptValue();
    RefCountedArray* record = Array_Create(result);
    if (record == nullptr) return;
    result->kind = KIND_ARRAY;
    result->arr = record;
    if (instance != nullptr && instance->properties != nullptr) AppendSetNames(result, instance);
}

// ============================================================ game speed

// 0 stops frame pacing in either unit; an unknown unit changes nothing.
void F_GameSetSpeed(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const double value = ZQGetReal(args, 0);
    const int32_t unit = ZQGetInt32(args, 1);
    if (!(value >= 0.0)) {
        Error_Show(kGameSpeedBackwardsMessage, false);
        return;
    }
    double rate = 0.0;
    if (value > 0.0) {
        if (unit == kGameSpeedFramesPerSecond)
            rate = value;
        else if (unit == kGameSpeedMicroseconds)
            rate = kMicrosecondsPerSecond / value;
        else
            return;
    }
    Run_GameTimingSource.SetFrameRate(rate);
}

void F_GameGetSpeed(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t unit = ZQGetInt32(args, 0);
    double speed = 0.0;
    if (Run_GameTimingSource.GetTargetRate() > 0.0) {
        const double rate = Run_GameTimingSource.GetFrameRate();
        speed = unit == kGameSpeedFramesPerSecond ? rate : kMicrosecondsPerSecond / rate;
    }
    *result = ScriptValue::FromReal(speed);
}
