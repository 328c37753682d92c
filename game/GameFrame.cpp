#include "game/GameFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Base/Instance.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/VM_Call.h"
#include "Room/Variable_Access.h"
#include "Support/Support_Data_Structures/DS_Value.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "game/GameLink.h"

// ================================================================ calls

namespace {

// Calls with more arguments than this go the interpreter's general way.
constexpr int32_t kGameStackArguments = 16;

// Numbers, bools, integers, undefined and null: a copy is the same sixteen
// bytes, with no reference to take and no collector barrier to pass.
bool IsPlain(const ScriptValue& value)
{
    const uint32_t kind = value.Kind();
    return !value.HoldsOwningKind() && kind != KIND_OBJECT && kind != KIND_ACCESSOR;
}

// Into a cell that holds no record: what Assign does for a plain value.
void CopyPlain(ScriptValue* cell, const ScriptValue& value)
{
    cell->i64 = value.i64;
    cell->flags = value.flags;
    cell->kind = value.kind;
}

// The interpreter's general call, which also reports a record the runner
// could not bind (the unit goes on with undefined, as after any failed
// built-in) and an entry without a function.
void CallThroughInterpreter(ScriptValue* out, CInstance* self, CInstance* other, const SCompiledReference& record,
                            int32_t argumentCount, ScriptValue* const* arguments)
{
    if (record.id < 0) {
        char message[kBuiltinNameLength + 64];
        snprintf(message, sizeof message, "Unable to find function %s", record.name);
        Error_ShowRuntime(message, false);
        return;
    }
    VM_CallBuiltin(self, other, out, argumentCount, record.id, const_cast<ScriptValue**>(arguments));
}

} // namespace

void Game_CallBuiltinFailed(ScriptValue* out, CInstance* self, CInstance* other, const SCompiledReference& record,
                            int32_t argumentCount, ScriptValue* values)
{
    // Only the failure is left to report: the arguments are not read.
    ScriptValue* pointers[kGameStackArguments];
    const int32_t passed = std::clamp(argumentCount, 0, kGameStackArguments);
    for (int32_t i = 0; i < passed; ++i) pointers[i] = &values[i];
    CallThroughInterpreter(out, self, other, record, passed, pointers);
}

void Game_CallBuiltinInto(ScriptValue* out, CInstance* self, CInstance* other, EGameFunction function,
                          int32_t argumentCount, ScriptValue* const* arguments)
{
    if (argumentCount > kGameStackArguments)
        return CallThroughInterpreter(out, self, other, Game_FunctionReference(function), argumentCount, arguments);
    if (argumentCount < 0) argumentCount = 0;
    alignas(ScriptValue) unsigned char array[kGameStackArguments * sizeof(ScriptValue)];
    for (int32_t i = 0; i < argumentCount; ++i)
        memcpy(array + size_t(i) * sizeof(ScriptValue), static_cast<const void*>(arguments[i]), sizeof(ScriptValue));
    Game_CallBuiltinArray(out, self, other, function, argumentCount, reinterpret_cast<ScriptValue*>(array));
}

// ============================================================ variables

void Game_Assign(ScriptValue* cell, const ScriptValue& value)
{
    if (cell == nullptr) return;
    if (IsPlain(value) && !cell->HoldsOwningKind()) {
        CopyPlain(cell, value);
    } else {
        cell->Assign(value);
    }
}

void Game_AssignText(ScriptValue* cell, const char* text)
{
    if (cell != nullptr) cell->AssignCString(text);
}

ScriptValue Game_ReadOn(int32_t target, EGameVar slot)
{
    ScriptValue value;
    Variable_GetSlotFromTarget(target, int32_t(slot), kArrayNoIndex, &value);
    return value;
}

void Game_WriteOn(int32_t target, EGameVar slot, const ScriptValue& value)
{
    ScriptValue copy(value);
    Variable_SetSlotOnTarget(target, int32_t(slot), kArrayNoIndex, &copy);
}

void Game_ReadBuiltinCell(CInstance* self, int32_t id, int32_t index, ScriptValue* out)
{
    // Read whole: copied straight from its cell when it holds a plain value.
    const bool inCell = index == kArrayNoIndex && id >= kVariableSlotIdBase && self != nullptr && self->slotCount != 0;
    const ScriptValue* cell = inCell ? Game_SlotCell(self, id - kVariableSlotIdBase) : nullptr;
    if (cell != nullptr && IsPlain(*cell))
        CopyPlain(out, *cell);
    else
        Variable_GetValue(self, id, index, out);
}

void Game_SetBuiltin(CInstance* self, EGameBuiltinVar variable, const ScriptValue& value, int32_t index)
{
    ScriptValue copy(value);
    Variable_SetValue(self, Game_BuiltinVariableId(variable), index, &copy);
}

void Game_SetBuiltin(CInstance* self, EGameBuiltinVar variable, double value, int32_t index)
{
    Game_SetBuiltin(self, variable, ScriptValue::FromReal(value), index);
}

// ================================================== truth and comparison

int32_t Game_CompareValues(const ScriptValue& a, const ScriptValue& b)
{
    return DS_CompareValues(&a, &b, Math_Epsilon);
}

void Game_AddReal(ScriptValue* value, double constant)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: value->real += constant; break;
    // Integers keep their kind: a fractional constant leaves them as they are.
    case KIND_INT32:
        if (constant == std::trunc(constant)) value->i32 += Real_TruncateToInt32(constant);
        break;
    case KIND_INT64:
        if (constant == std::trunc(constant)) value->i64 += Real_TruncateToInt64(constant);
        break;
    case KIND_STRING: Error_Fatal("%s", kGameAddToStringText); break;
    default: break;
    }
}

// ================================================================ with

CGameWith::CGameWith(CInstance** self, CInstance** other, int32_t target)
    : m_self(self), m_other(other), m_iterator{}, m_running(VM_WithBegin(&m_iterator, self, other, target) > 0)
{
}

CGameWith::~CGameWith()
{
    VM_WithEnd(&m_iterator, m_self, m_other);
}

void CGameWith::Next()
{
    m_running = VM_WithNext(&m_iterator, m_self);
}
