// The frame every unit of the game stands on. A unit keeps a
// CGameUnitFrame for its run (GameUnitFunctions.h), names the statement it
// is at, and reaches the engine only through what is here: the game's
// variables by slot, built-in variables and functions through the link
// record's records, the value operators, the comparison rules and the
// `with` iteration. The fast paths a unit calls directly (creating and
// destroying instances, the draw state) are the engine's own functions.
//
// The rules every unit keeps:
//   - a value is true when it is a number above 0.5 (other kinds are
//     converted first; an unset value stops the game);
//   - a value compares with a constant within the runtime's epsilon, with
//     an integer through ScriptValue::EqualsInt (a string never equals a
//     number), with another value through the data structures' ordering;
//   - `+=` of a constant is inline: numbers and bools add as doubles,
//     integers add whole constants, a string stops the game.
//
// Main thread only, inside the frame step.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Load.h"
#include "Code/VM_Call.h"
#include "Code/VM_With.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "game/GameReferences.h"
#include "game/GameUnitFunctions.h"

// The fatal error of an inline `+=` that meets a string.
constexpr const char* kGameAddToStringText = "unable to add a number to string";

// ============================================================ arguments

// One argument of a call: a number, a text (a string value made for the
// call and released after it), or a value of the caller, which the callee
// only reads. Only a text holds anything to release, so its end is one
// test rather than a call.
class CGameArg {
public:
    // The pointer to the union's own value is set in the body: taken in the
    // initialiser list it reads to some compilers as a use before the
    // member is made.
    CGameArg(double value) : m_value(ScriptValue::FromReal(value)) { m_pointer = &m_value; }
    CGameArg(int32_t value) : CGameArg(double(value)) {}
    CGameArg(const char* text) : m_value()
    {
        m_pointer = &m_value;
        ScriptValue_CreateString(&m_value, text);
    }
    CGameArg(const ScriptValue& value) : m_value(), m_pointer(const_cast<ScriptValue*>(&value)) {}
    ~CGameArg()
    {
        if (m_value.HoldsOwningKind()) ScriptValue_Free(&m_value);
    }
    CGameArg(const CGameArg&) = delete;
    CGameArg& operator=(const CGameArg&) = delete;

    ScriptValue* Pointer() const { return m_pointer; }

private:
    union {
        ScriptValue m_value;
    };
    ScriptValue* m_pointer = nullptr;
};

// A result a unit looks at and lets go: as a ScriptValue, but its release
// is one inline test, since most results are numbers.
class CGameValue {
public:
    CGameValue() : m_value() {}
    ~CGameValue()
    {
        if (m_value.HoldsOwningKind()) ScriptValue_Free(&m_value);
    }
    CGameValue(const CGameValue&) = delete;
    CGameValue& operator=(const CGameValue&) = delete;

    ScriptValue* Pointer() { return &m_value; }
    const ScriptValue& Value() const { return m_value; }

private:
    union {
        ScriptValue m_value;
    };
};

// The five-argument form of a script unit.
using TGameScript = ScriptValue* (*)(CInstance* self, CInstance* other, ScriptValue* result, int32_t argumentCount,
                                     ScriptValue** arguments);

// The failures of a call: a record whose name did not resolve reports
// itself, once per call; an entry without a function is the interpreter's
// fatal error. Out is left undefined.
void Game_CallBuiltinFailed(ScriptValue* out, CInstance* self, CInstance* other, const SCompiledReference& record,
                            int32_t argumentCount, ScriptValue* values);

// The built-in table's entry the record names; null when it names none.
// Only a load adds entries, so an entry found in a step stands for the
// step; its function is not fixed (a test's tracer may put another there).
inline SBuiltinFunction* Game_FunctionEntry(EGameFunction function)
{
    const SCompiledReference& record = Game_FunctionReference(function);
    return record.id >= 0 ? Code_Function_Entry(record.id) : nullptr;
}

// Calls the function the entry of the record holds now (entry as
// Game_FunctionEntry found it) with the values side by side (bitwise
// copies borrowing the caller's values); out, holding nothing yet, gets
// its result (undefined when it sets none).
inline void Game_CallBuiltinAt(SBuiltinFunction* entry, ScriptValue* out, CInstance* self, CInstance* other,
                               EGameFunction function, int32_t argumentCount, ScriptValue* values)
{
    if (entry != nullptr && entry->function != nullptr)
        VM_CallBuiltinEntry(entry, self, other, out, argumentCount, values);
    else
        Game_CallBuiltinFailed(out, self, other, Game_FunctionReference(function), argumentCount, values);
}

// The same with the entry looked up at this call.
inline void Game_CallBuiltinArray(ScriptValue* out, CInstance* self, CInstance* other, EGameFunction function,
                                  int32_t argumentCount, ScriptValue* values)
{
    Game_CallBuiltinAt(Game_FunctionEntry(function), out, self, other, function, argumentCount, values);
}
// The same with the pointed arguments.
void Game_CallBuiltinInto(ScriptValue* out, CInstance* self, CInstance* other, EGameFunction function,
                          int32_t argumentCount, ScriptValue* const* arguments);

// Calls the built-in of the record with the pointed arguments; its result.
inline ScriptValue Game_CallBuiltin(CInstance* self, CInstance* other, EGameFunction function, int32_t argumentCount,
                                    ScriptValue** arguments)
{
    ScriptValue result;
    Game_CallBuiltinInto(&result, self, other, function, argumentCount, arguments);
    return result;
}

// Calls a script unit directly; its result.
inline ScriptValue Game_CallScript(TGameScript script, CInstance* self, CInstance* other, int32_t argumentCount,
                                   ScriptValue** arguments)
{
    ScriptValue result;
    script(self, other, &result, argumentCount, arguments);
    return result;
}

// The argument lists of both, as values; what the call answers.
template <class TCall, class... TArgs>
auto Game_CallWith(TCall call, const TArgs&... arguments)
{
    if constexpr (sizeof...(TArgs) == 0) {
        return call(0, nullptr);
    } else {
        const CGameArg values[] = {arguments...};
        ScriptValue* pointers[sizeof...(TArgs)];
        for (size_t i = 0; i < sizeof...(TArgs); ++i) pointers[i] = values[i].Pointer();
        return call(int32_t(sizeof...(TArgs)), pointers);
    }
}

// An argument a unit passes as it is: a number, or a value of the caller
// the callee only reads. A text needs a string made for the call.
template <class T>
inline constexpr bool kGamePlainArgument = std::is_arithmetic_v<T> || std::is_same_v<T, ScriptValue>;

// Puts a plain argument at place i of a built-in's argument array: a
// number as ScriptValue::FromReal makes it, a value as a bitwise copy
// borrowing the caller's.
inline void Game_PutPlain(unsigned char* values, int32_t place, double value)
{
    const struct {
        double real;
        uint32_t flags, kind;
    } number{value, 0, KIND_NUMBER};
    static_assert(sizeof number == sizeof(ScriptValue));
    memcpy(values + size_t(place) * sizeof(ScriptValue), &number, sizeof number);
}
inline void Game_PutPlain(unsigned char* values, int32_t place, const ScriptValue& value)
{
    memcpy(values + size_t(place) * sizeof(ScriptValue), static_cast<const void*>(&value), sizeof(ScriptValue));
}

// Calls the built-in with plain arguments put straight into its array,
// as Game_CallBuiltinInto would copy them there.
template <class... TArgs>
void Game_CallPlain(ScriptValue* out, CInstance* self, CInstance* other, EGameFunction function,
                    const TArgs&... arguments)
{
    constexpr size_t kCount = sizeof...(TArgs);
    alignas(ScriptValue) unsigned char values[(kCount > 0 ? kCount : 1) * sizeof(ScriptValue)];
    int32_t place = 0;
    (Game_PutPlain(values, place++, arguments), ...);
    Game_CallBuiltinArray(out, self, other, function, int32_t(kCount), reinterpret_cast<ScriptValue*>(values));
}

// Game_Call(self, other, EGameFunction::room_goto, 2).
template <class... TArgs>
ScriptValue Game_Call(CInstance* self, CInstance* other, EGameFunction function, const TArgs&... arguments)
{
    if constexpr (sizeof...(TArgs) <= 4 && (kGamePlainArgument<TArgs> && ...)) {
        ScriptValue result;
        Game_CallPlain(&result, self, other, function, arguments...);
        return result;
    } else {
        return Game_CallWith(
            [&](int32_t count, ScriptValue** pointers) {
                return Game_CallBuiltin(self, other, function, count, pointers);
            },
            arguments...);
    }
}

// Game_Script(lcl_Script_scr_set_language, self, other, 1).
template <class... TArgs>
ScriptValue Game_Script(TGameScript script, CInstance* self, CInstance* other, const TArgs&... arguments)
{
    return Game_CallWith(
        [&](int32_t count, ScriptValue** pointers) { return Game_CallScript(script, self, other, count, pointers); },
        arguments...);
}

// ============================================================ variables

// A slot inside the object's slot array is read in place; any other goes
// the variable module's way.
inline ScriptValue* Game_SlotCell(ZQObjectBase* object, int32_t slot)
{
    if (object->slots != nullptr && uint32_t(slot) < object->slotCapacity) return &object->slots[slot];
    return Variable_GetSlotCell(object, slot);
}
// The cell of a global game variable (slots below 47) on the global object.
inline ScriptValue* Game_Global(EGameVar slot)
{
    return Game_SlotCell(GlobalObject, int32_t(slot));
}
// The cell of an instance game variable (slots 47 and up) on the instance.
inline ScriptValue* Game_Self(CInstance* instance, EGameVar slot)
{
    return Game_SlotCell(instance, int32_t(slot));
}
// Stores into a cell, releasing what it held.
inline void Game_Assign(ScriptValue* cell, double value)
{
    if (cell == nullptr) return;
    if (cell->HoldsOwningKind()) ScriptValue_Free(cell);
    cell->real = value;
    cell->kind = KIND_NUMBER;
}
void Game_Assign(ScriptValue* cell, const ScriptValue& value);
void Game_AssignText(ScriptValue* cell, const char* text);

// A variable of another instance: the target is an object index (its first
// live instance reads, every one is written) or an instance id. Reading
// where there is none gives undefined.
ScriptValue Game_ReadOn(int32_t target, EGameVar slot);
void Game_WriteOn(int32_t target, EGameVar slot, const ScriptValue& value);

// A variable the runner keeps as a variable of self (its name is not a
// registered built-in), read into out, which holds nothing yet.
void Game_ReadBuiltinCell(CInstance* self, int32_t id, int32_t index, ScriptValue* out);

// Built-in variables of self; the index selects an element (alarm 1,
// background_alpha 0) or, as kArrayNoIndex, the whole value. A registered
// variable is its getter's answer, as the variable module reads it.
inline void Game_ReadBuiltin(CInstance* self, EGameBuiltinVar variable, int32_t index, ScriptValue* out)
{
    const int32_t id = Game_BuiltinVariableId(variable);
    if (const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(id))
        entry->getter(self, index, out);
    else
        Game_ReadBuiltinCell(self, id, index, out);
}
inline ScriptValue Game_Builtin(CInstance* self, EGameBuiltinVar variable, int32_t index = kArrayNoIndex)
{
    ScriptValue value;
    Game_ReadBuiltin(self, variable, index, &value);
    return value;
}
void Game_SetBuiltin(CInstance* self, EGameBuiltinVar variable, const ScriptValue& value,
                     int32_t index = kArrayNoIndex);
void Game_SetBuiltin(CInstance* self, EGameBuiltinVar variable, double value, int32_t index = kArrayNoIndex);

// Element i of the array's first row when it has one; null otherwise.
inline ScriptValue* Game_FirstRowElement(const ScriptValue* array, int32_t index)
{
    if (array->kind != KIND_ARRAY || array->arr == nullptr || index < 0 || index >= kArrayRowLength) return nullptr;
    const RefCountedArray* record = array->arr;
    if (record->rowCount < 1 || index >= record->rows[0].length) return nullptr;
    return &record->rows[0].elements[index];
}

// Element i of an array value, for reading (a missing one stops the game)
// and for writing (the value becomes an array, unshared and grown). An
// element in range of a record with an owner is where the general read
// would point; one of this value's own record is where the general write
// would (no copy to make, nothing to grow).
inline ScriptValue* Game_Element(ScriptValue* array, int32_t index)
{
    ScriptValue* element = Game_FirstRowElement(array, index);
    if (element != nullptr && array->arr->owner != nullptr) return element;
    return array->ArrayElementForRead(index);
}
inline ScriptValue* Game_ElementForWrite(ScriptValue* array, int32_t index)
{
    ScriptValue* element = Game_FirstRowElement(array, index);
    if (element != nullptr && array->arr->owner == array) return element;
    return Array_GetElementForWrite(array, index);
}

// ================================================== truth and comparison

// The value as a double: a number's own, any other kind converted.
inline double Game_Real(const ScriptValue& value)
{
    return value.Kind() == KIND_NUMBER ? value.real : ScriptValue_ToReal(const_cast<ScriptValue*>(&value));
}
// Above 0.5.
inline bool Game_True(const ScriptValue& value)
{
    return Game_Real(value) > 0.5;
}
// a > c, a >= c, a < c, a <= c within the epsilon.
inline bool Game_Above(double value, double constant)
{
    return Math_Epsilon < value - constant;
}
inline bool Game_Below(double value, double constant)
{
    return value - constant < -Math_Epsilon;
}
inline bool Game_Above(const ScriptValue& value, double constant)
{
    return Game_Above(Game_Real(value), constant);
}
inline bool Game_AtLeast(const ScriptValue& value, double constant)
{
    return Game_Real(value) - constant >= -Math_Epsilon;
}
inline bool Game_Below(const ScriptValue& value, double constant)
{
    return Game_Below(Game_Real(value), constant);
}
inline bool Game_AtMost(const ScriptValue& value, double constant)
{
    return Game_Real(value) - constant <= Math_Epsilon;
}
// A number, int32, int64 or bool within the epsilon of n.
inline bool Game_Equals(const ScriptValue& value, int32_t n)
{
    if (value.kind == KIND_NUMBER) return std::fabs(value.real - n) <= Math_Epsilon;
    return const_cast<ScriptValue&>(value).EqualsInt(n);
}
// A script's or a built-in's result as a double (Game_Real), and whether
// it is true; the result is let go inline.
template <class... TArgs>
double Game_ScriptReal(TGameScript script, CInstance* self, CInstance* other, const TArgs&... arguments)
{
    return Game_CallWith(
        [&](int32_t count, ScriptValue** pointers) {
            CGameValue result;
            script(self, other, result.Pointer(), count, pointers);
            return Game_Real(result.Value());
        },
        arguments...);
}
template <class... TArgs>
bool Game_ScriptTrue(TGameScript script, CInstance* self, CInstance* other, const TArgs&... arguments)
{
    return Game_ScriptReal(script, self, other, arguments...) > 0.5;
}
template <class... TArgs>
double Game_CallReal(CInstance* self, CInstance* other, EGameFunction function, const TArgs&... arguments)
{
    if constexpr (sizeof...(TArgs) <= 4 && (kGamePlainArgument<TArgs> && ...)) {
        CGameValue result;
        Game_CallPlain(result.Pointer(), self, other, function, arguments...);
        return Game_Real(result.Value());
    } else {
        return Game_CallWith(
            [&](int32_t count, ScriptValue** pointers) {
                CGameValue result;
                Game_CallBuiltinInto(result.Pointer(), self, other, function, count, pointers);
                return Game_Real(result.Value());
            },
            arguments...);
    }
}

// Whether a built-in variable of self, read whole, equals n.
inline bool Game_BuiltinEquals(CInstance* self, EGameBuiltinVar variable, int32_t n)
{
    CGameValue value;
    Game_ReadBuiltin(self, variable, kArrayNoIndex, value.Pointer());
    return Game_Equals(value.Value(), n);
}

// -1, 0 or 1: the ordering of two values within the epsilon (two numbers
// inline, as the data structures' ordering compares them).
int32_t Game_CompareValues(const ScriptValue& a, const ScriptValue& b);
inline int32_t Game_Compare(const ScriptValue& a, const ScriptValue& b)
{
    if (a.kind != KIND_NUMBER || b.kind != KIND_NUMBER) return Game_CompareValues(a, b);
    const double d = a.real - b.real;
    return std::fabs(d) > Math_Epsilon ? (d < 0 ? -1 : 1) : 0;
}

// The inline `value += constant`.
void Game_AddReal(ScriptValue* value, double constant);

// ================================================================ with

// Runs a body once for each instance of a target (an instance id, an
// object index, -1 self, -2 other, -3 all) with that instance as self and
// the former self as other; self and other come back at the end:
//   for (CGameWith with(&self, &other, 35); with.Running(); with.Next()) ...
class CGameWith {
public:
    CGameWith(CInstance** self, CInstance** other, int32_t target);
    ~CGameWith();
    CGameWith(const CGameWith&) = delete;
    CGameWith& operator=(const CGameWith&) = delete;

    bool Running() const { return m_running; }
    void Next();

private:
    CInstance** m_self;
    CInstance** m_other;
    SWithIterator m_iterator;
    bool m_running;
};
