#include "game/GameFrame.h"

#include <cmath>
#include <cstdio>

#include "Base/Instance.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/VM_Call.h"
#include "Support/Support_Data_Structures/DS_Value.h"
#include "Variable/Variable.h"
#include "Variable/Variable_Access.h"
#include "game/GameLink.h"

// ================================================================ calls

ScriptValue Game_CallBuiltin(CInstance* self, CInstance* other, EGameFunction function, int32_t argumentCount,
                             ScriptValue** arguments)
{
    ScriptValue result;
    const SCompiledReference& record = Game_FunctionReference(function);
    if (record.id < 0) {
        // The runner could not bind the name: the call says which one and
        // the unit goes on with undefined, as after any failed built-in.
        char message[kBuiltinNameLength + 64];
        snprintf(message, sizeof message, "Unable to find function %s", record.name);
        Error_ShowRuntime(message, false);
        return result;
    }
    VM_CallBuiltin(self, other, &result, argumentCount, record.id, arguments);
    return result;
}

ScriptValue Game_CallScript(TGameScript script, CInstance* self, CInstance* other, int32_t argumentCount,
                            ScriptValue** arguments)
{
    ScriptValue result;
    script(self, other, &result, argumentCount, arguments);
    return result;
}

// ============================================================ variables

ScriptValue* Game_Global(EGameVar slot)
{
    return Variable_GetSlotCell(GlobalObject, int32_t(slot));
}

ScriptValue* Game_Self(CInstance* instance, EGameVar slot)
{
    return Variable_GetSlotCell(instance, int32_t(slot));
}

void Game_Assign(ScriptValue* cell, double value)
{
    if (cell == nullptr) return;
    if (cell->HoldsOwningKind()) ScriptValue_Free(cell);
    cell->real = value;
    cell->kind = KIND_NUMBER;
}

void Game_Assign(ScriptValue* cell, const ScriptValue& value)
{
    if (cell != nullptr) cell->Assign(value);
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

ScriptValue Game_Builtin(CInstance* self, EGameBuiltinVar variable, int32_t index)
{
    ScriptValue value;
    Variable_GetValue(self, Game_BuiltinVariableId(variable), index, &value);
    return value;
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

ScriptValue* Game_Element(ScriptValue* array, int32_t index)
{
    return array->ArrayElementForRead(index);
}

ScriptValue* Game_ElementForWrite(ScriptValue* array, int32_t index)
{
    return Array_GetElementForWrite(array, index);
}

// ================================================== truth and comparison

double Game_Real(const ScriptValue& value)
{
    if (value.Kind() == KIND_NUMBER) return value.real;
    return ScriptValue_ToReal(const_cast<ScriptValue*>(&value));
}

bool Game_True(const ScriptValue& value)
{
    return Game_Real(value) > 0.5;
}

bool Game_Above(const ScriptValue& value, double constant)
{
    return Math_Epsilon < Game_Real(value) - constant;
}

bool Game_AtLeast(const ScriptValue& value, double constant)
{
    return Game_Real(value) - constant >= -Math_Epsilon;
}

bool Game_Below(const ScriptValue& value, double constant)
{
    return Game_Real(value) - constant < -Math_Epsilon;
}

bool Game_AtMost(const ScriptValue& value, double constant)
{
    return Game_Real(value) - constant <= Math_Epsilon;
}

bool Game_Equals(const ScriptValue& value, int32_t n)
{
    return const_cast<ScriptValue&>(value).EqualsInt(n);
}

int32_t Game_Compare(const ScriptValue& a, const ScriptValue& b)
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
