// The thin scripts that stand for one built-in each ("_2" added to its
// name): the unit's frame, the result set to the real 0, the built-in
// called with some of the script's arguments by position, and either its
// result or the 0 answered.
//
// Scripts are called by other units and also by id from bytecode, with
// whatever argument count that caller chose, so an argument past the count
// (or a call with no array at all) reads as undefined rather than past the
// end of the caller's array.
#pragma once

#include <cstdint>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Function/Function_Interaction.h"
#include "game/GameFrame.h"
#include "game/GameReferences.h"

class CInstance;

// A shared undefined value that no caller writes.
ScriptValue* Game_MissingArgument();

// The argument, or the shared undefined value.
inline ScriptValue* Game_Argument(int32_t count, ScriptValue** arguments, int32_t index)
{
    if (arguments == nullptr || index < 0 || index >= count || arguments[index] == nullptr)
        return Game_MissingArgument();
    return arguments[index];
}

struct SGameWrapper {
    const char* unit;
    EGameFunction function;
    int32_t statement;
    // Arguments first .. first + forwarded - 1 go to the built-in, then a
    // constant time 0 when zeroTime is set.
    int32_t first;
    int32_t forwarded;
    bool zeroTime;
    // The built-in's result (a copy), or the real 0 whatever it answered.
    bool answersResult;
};

constexpr int32_t kGameWrapperMostForwarded = 3;

// Calls the wrapper's built-in with the values (bitwise copies borrowing
// the caller's), its answer let go.
void Game_CallDiscarding(const SGameWrapper& wrapper, CInstance* self, CInstance* other, int32_t count,
                         ScriptValue* values);

// Inline in each wrapper, whose constant fields then select the code.
inline ScriptValue* Game_RunWrapper(const SGameWrapper& wrapper, CInstance* self, CInstance* other,
                                    ScriptValue* result, int32_t argumentCount, ScriptValue** arguments)
{
    CGameUnitFrame frame(wrapper.unit);
    frame.Statement(wrapper.statement);
    // Released before the arguments are read: a result that is also an
    // argument is passed on as this 0.
    Game_Assign(result, 0.0);
    alignas(ScriptValue) unsigned char passed[(kGameWrapperMostForwarded + 1) * sizeof(ScriptValue)];
    int32_t count = 0;
    for (; count < wrapper.forwarded && count < kGameWrapperMostForwarded; ++count)
        memcpy(passed + size_t(count) * sizeof(ScriptValue),
               static_cast<const void*>(Game_Argument(argumentCount, arguments, wrapper.first + count)),
               sizeof(ScriptValue));
    if (wrapper.zeroTime) {
        const ScriptValue zero = ScriptValue::FromReal(0);
        memcpy(passed + size_t(count++) * sizeof(ScriptValue), static_cast<const void*>(&zero), sizeof(ScriptValue));
    }
    ScriptValue* values = reinterpret_cast<ScriptValue*>(passed);
    if (!wrapper.answersResult || result == nullptr) {
        Game_CallDiscarding(wrapper, self, other, count, values);
        return result;
    }
    // A built-in that sets nothing answers undefined; the 0 held no record.
    result->i64 = 0;
    result->flags = 0;
    result->kind = KIND_UNDEFINED;
    Game_CallBuiltinArray(result, self, other, wrapper.function, count, values);
    return result;
}

// Whether a call with these arguments may skip the argument list: every
// forwarded argument is given and plain, and the script answers the
// built-in's result.
template <const SGameWrapper& Wrapper, class... TArgs>
inline constexpr bool kGameWrapperDirect = Wrapper.answersResult && Wrapper.first >= 0 &&
                                           Wrapper.forwarded >= 0 &&
                                           Wrapper.forwarded <= kGameWrapperMostForwarded &&
                                           Wrapper.first + Wrapper.forwarded <= int32_t(sizeof...(TArgs)) &&
                                           (kGamePlainArgument<TArgs> && ...);

// What calling lcl_Script_<script> with a full list of plain arguments
// gives (see kGameWrapperDirect), as a double, with the built-in's entry
// found beforehand (Game_FunctionEntry) and the wrapper's stack-trace
// frame pushed by the caller: what Game_RunWrapper does for a fresh
// result, with the values put straight where the built-in reads them and
// the wrapper's constant fields folded away.
template <const SGameWrapper& Wrapper, class... TArgs>
double Game_WrapperBodyAt(SBuiltinFunction* entry, CInstance* self, CInstance* other, const TArgs&... arguments)
{
    static_assert(kGameWrapperDirect<Wrapper, TArgs...>);
    constexpr int32_t kCount = Wrapper.forwarded + (Wrapper.zeroTime ? 1 : 0);
    alignas(ScriptValue) unsigned char passed[(kCount > 0 ? kCount : 1) * sizeof(ScriptValue)];
    int32_t position = 0;
    [[maybe_unused]] const auto forward = [&](const auto& argument) {
        const int32_t place = position++ - Wrapper.first;
        if (place >= 0 && place < Wrapper.forwarded) Game_PutPlain(passed, place, argument);
    };
    (forward(arguments), ...);
    if constexpr (Wrapper.zeroTime) Game_PutPlain(passed, Wrapper.forwarded, 0.0);
    ScriptValue result;
    Game_CallBuiltinAt(entry, &result, self, other, Wrapper.function, kCount, reinterpret_cast<ScriptValue*>(passed));
    // A number (the usual answer) holds nothing to let go.
    if (result.kind == KIND_NUMBER) return result.real;
    return Game_Real(result);
}

// The same in the wrapper's own frame.
template <const SGameWrapper& Wrapper, class... TArgs>
double Game_WrapperRealAt(SBuiltinFunction* entry, CInstance* self, CInstance* other, const TArgs&... arguments)
{
    CGameUnitFrame frame(Wrapper.unit);
    frame.Statement(Wrapper.statement);
    return Game_WrapperBodyAt<Wrapper>(entry, self, other, arguments...);
}

// The script's result as a double (Game_Real) for a unit that calls the
// wrapper with values: what calling lcl_Script_<script> gives, with the
// wrapper's body in the caller, where its constant fields and the
// caller's argument values fold away.
//   Game_WrapperTrue<kGameWrapper_gamepad_is_connected_2>(self, other, 0)
template <const SGameWrapper& Wrapper, class... TArgs>
double Game_WrapperReal(CInstance* self, CInstance* other, const TArgs&... arguments)
{
    if constexpr (kGameWrapperDirect<Wrapper, TArgs...>) {
        return Game_WrapperRealAt<Wrapper>(Game_FunctionEntry(Wrapper.function), self, other, arguments...);
    } else {
        CGameValue result;
        return Game_CallWith(
            [&](int32_t count, ScriptValue** pointers) {
                Game_RunWrapper(Wrapper, self, other, result.Pointer(), count, pointers);
                return Game_Real(result.Value());
            },
            arguments...);
    }
}

template <const SGameWrapper& Wrapper, class... TArgs>
bool Game_WrapperTrue(CInstance* self, CInstance* other, const TArgs&... arguments)
{
    return Game_WrapperReal<Wrapper>(self, other, arguments...) > 0.5;
}

// A wrapper a unit calls many times in one step, its built-in's entry
// found once for them (the entry stands for the step; its function is read
// at each call) and its stack-trace frame filled in once, only linked in
// for each call. Answers as Game_WrapperReal and Game_WrapperTrue.
template <const SGameWrapper& Wrapper>
class CGameWrapperCall {
public:
    CGameWrapperCall() : m_entry(Game_FunctionEntry(Wrapper.function)) {}
    CGameWrapperCall(const CGameWrapperCall&) = delete;
    CGameWrapperCall& operator=(const CGameWrapperCall&) = delete;

    template <class... TArgs>
    double Real(CInstance* self, CInstance* other, const TArgs&... arguments) const
    {
        const CLinked linked(m_frame);
        return Game_WrapperBodyAt<Wrapper>(m_entry, self, other, arguments...);
    }
    template <class... TArgs>
    bool True(CInstance* self, CInstance* other, const TArgs&... arguments) const
    {
        return Real(self, other, arguments...) > 0.5;
    }
    // The function the entry holds now; null without one.
    TBuiltinFunction Function() const { return m_entry != nullptr ? m_entry->function : nullptr; }
    // The built-in's entry found for the step; null without one.
    SBuiltinFunction* Entry() const { return m_entry; }

private:
    // The frame on top of the trace for the call's length; its statement
    // is the wrapper's throughout (only a unit's own code moves it).
    class CLinked {
    public:
        explicit CLinked(SStackTraceFrame& frame) : m_frame(frame)
        {
            m_frame.previous = Game_StackTraceHead;
            Game_StackTraceHead = &m_frame;
        }
        ~CLinked() { Game_StackTraceHead = m_frame.previous; }
        CLinked(const CLinked&) = delete;
        CLinked& operator=(const CLinked&) = delete;

    private:
        SStackTraceFrame& m_frame;
    };

    SBuiltinFunction* m_entry;
    mutable SStackTraceFrame m_frame{nullptr, Wrapper.unit, Wrapper.statement};
};

// A pad wrapper a unit calls many times in one step while every function
// it can reach is one of the runner's own pad queries, which set a number,
// change no game variable, function entry or trace, and leave the current
// function as they found it. What stays fixed for the step is kept here
// once: the function and its entry, self and other, the pad, the current
// function and scratch mark to go back to after each call, and the
// wrapper's trace frame already pointing at the unit's own. A call passes
// only the control value and answers as Game_WrapperBodyAt does.
struct SGamePadCall {
    TBuiltinFunction function = nullptr;
    SBuiltinFunction* entry = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    SBuiltinFunction* previous = nullptr;
    int32_t scratch = 0;
    // 0 for a query of no arguments; 2 for the pad and a control.
    int32_t count = 0;
    SStackTraceFrame frame{};
    // The pad, then the control: bitwise copies borrowing their owners'.
    alignas(ScriptValue) unsigned char values[2 * sizeof(ScriptValue)] = {};

    // Filled in for the step from the wrapper's entry (which must hold a
    // function) and the trace and current function as they stand now.
    void Prepare(const SGameWrapper& wrapper, SBuiltinFunction* wrapperEntry, CInstance* callSelf,
                 CInstance* callOther, int32_t argumentCount);
    // The pad of the next calls.
    void SetPad(double pad) { Game_PutPlain(values, 0, pad); }
};

// Calls the prepared query (its trace frame linked, its entry current, the
// scratch texts released after); the built-in's result as a double. Inline
// at each call site, where the record's fields stay where the step keeps
// them.
[[gnu::always_inline]] inline double Game_PadCallPrepared(SGamePadCall& call)
{
    Game_StackTraceHead = &call.frame;
    Code_Function_Current = call.entry;
    ScriptValue result;
    call.function(&result, call.self, call.other, call.count, reinterpret_cast<ScriptValue*>(call.values));
    Code_Function_Current = call.previous;
    Game_StackTraceHead = call.frame.previous;
    Code_Args_ReleaseScratch(call.scratch);
    if (result.kind == KIND_NUMBER) return result.real;
    return Game_Real(result);
}

// The same for a query of the pad and a control.
[[gnu::always_inline]] inline double Game_PadCall(SGamePadCall& call, const ScriptValue& control)
{
    Game_PutPlain(call.values, 1, control);
    return Game_PadCallPrepared(call);
}

// kGameWrapper_<script>, the fields of a wrapper.
#define GAME_WRAPPER_RECORD(script, builtin, statement, first, forwarded, zeroTime, answersResult)          \
    inline constexpr SGameWrapper kGameWrapper_##script{"lcl_Script_" #script, EGameFunction::builtin, statement, \
                                                        first,  forwarded, zeroTime, answersResult};

// Defines lcl_Script_<script> as the wrapper of its record.
#define GAME_WRAPPER_SCRIPT(script)                                                                         \
    ScriptValue* lcl_Script_##script(CInstance* self, CInstance* other, ScriptValue* result, int32_t count, \
                                     ScriptValue** arguments)                                              \
    {                                                                                                      \
        return Game_RunWrapper(kGameWrapper_##script, self, other, result, count, arguments);              \
    }

// Both, for a wrapper only scripts call.
#define GAME_WRAPPER(script, builtin, statement, first, forwarded, zeroTime, answersResult)            \
    GAME_WRAPPER_RECORD(script, builtin, statement, first, forwarded, zeroTime, answersResult) \
    GAME_WRAPPER_SCRIPT(script)

// The input wrappers, which the units also run directly. The gamepad ones
// pass their first arguments; the keyboard ones skip argument 0, a device
// number the keyboard ignores, and pass the key.
GAME_WRAPPER_RECORD(gamepad_axis_value_2, gamepad_axis_value, 2, 0, 2, false, true)
GAME_WRAPPER_RECORD(gamepad_axis_count_2, gamepad_axis_count, 2, 0, 1, false, true)
GAME_WRAPPER_RECORD(gamepad_button_check_2, gamepad_button_check, 2, 0, 2, false, true)
GAME_WRAPPER_RECORD(gamepad_button_check_pressed_2, gamepad_button_check_pressed, 2, 0, 2, false, true)
GAME_WRAPPER_RECORD(gamepad_button_check_released_2, gamepad_button_check_released, 2, 0, 2, false, true)
GAME_WRAPPER_RECORD(gamepad_button_count_2, gamepad_button_count, 2, 0, 1, false, true)
GAME_WRAPPER_RECORD(gamepad_get_description_2, gamepad_get_description, 2, 0, 1, false, true)
GAME_WRAPPER_RECORD(gamepad_get_device_count_2, gamepad_get_device_count, 2, 0, 0, false, true)
GAME_WRAPPER_RECORD(gamepad_is_supported_2, gamepad_is_supported, 2, 0, 0, false, true)
GAME_WRAPPER_RECORD(gamepad_is_connected_2, gamepad_is_connected, 2, 0, 1, false, true)
GAME_WRAPPER_RECORD(gamepad_set_button_threshold_2, gamepad_set_button_threshold, 2, 0, 2, false, false)
GAME_WRAPPER_RECORD(keyboard_check_released_2, keyboard_check_released, 4, 1, 1, false, true)
GAME_WRAPPER_RECORD(keyboard_check_pressed_2, keyboard_check_pressed, 4, 1, 1, false, true)

// keyboard_check_released_2(device, key) for a unit with a key code: the
// keyboard's flag read straight while the built-in's entry holds the
// runner's own function (which answers just that for a number key), the
// wrapper otherwise. The entry as Game_FunctionEntry finds it.
inline bool Game_KeyReleasedAt(SBuiltinFunction* entry, CInstance* self, CInstance* other, int32_t key)
{
    if (entry != nullptr && entry->function == Fast_KeyboardCheckReleasedFunction)
        return Fast_KeyboardCheckReleased(key);
    return Game_WrapperRealAt<kGameWrapper_keyboard_check_released_2>(entry, self, other, -1, key) > 0.5;
}
inline bool Game_KeyReleased(CInstance* self, CInstance* other, int32_t key)
{
    return Game_KeyReleasedAt(Game_FunctionEntry(kGameWrapper_keyboard_check_released_2.function), self, other, key);
}
