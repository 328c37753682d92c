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

// The script's result as a double (Game_Real) for a unit that calls the
// wrapper with values: what calling lcl_Script_<script> gives, with the
// wrapper's body in the caller, where its constant fields and the
// caller's argument values fold away.
//   Game_WrapperTrue<kGameWrapper_gamepad_is_connected_2>(self, other, 0)
template <const SGameWrapper& Wrapper, class... TArgs>
double Game_WrapperReal(CInstance* self, CInstance* other, const TArgs&... arguments)
{
    if constexpr (kGameWrapperDirect<Wrapper, TArgs...>) {
        // What Game_RunWrapper does for a fresh result and a full argument
        // list, with the values put straight where the built-in reads them.
        CGameUnitFrame frame(Wrapper.unit);
        frame.Statement(Wrapper.statement);
        constexpr int32_t kCount = Wrapper.forwarded + (Wrapper.zeroTime ? 1 : 0);
        alignas(ScriptValue) unsigned char passed[(kCount > 0 ? kCount : 1) * sizeof(ScriptValue)];
        int32_t position = 0;
        const auto forward = [&](const auto& argument) {
            const int32_t place = position++ - Wrapper.first;
            if (place >= 0 && place < Wrapper.forwarded) Game_PutPlain(passed, place, argument);
        };
        (forward(arguments), ...);
        if constexpr (Wrapper.zeroTime) Game_PutPlain(passed, Wrapper.forwarded, 0.0);
        CGameValue result;
        Game_CallBuiltinArray(result.Pointer(), self, other, Wrapper.function, kCount,
                              reinterpret_cast<ScriptValue*>(passed));
        return Game_Real(result.Value());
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
// wrapper otherwise.
inline bool Game_KeyReleased(CInstance* self, CInstance* other, int32_t key)
{
    const SBuiltinFunction* entry =
        Code_Function_Entry(Game_FunctionReference(kGameWrapper_keyboard_check_released_2.function).id);
    if (entry != nullptr && entry->function == Fast_KeyboardCheckReleasedFunction)
        return Fast_KeyboardCheckReleased(key);
    return Game_WrapperTrue<kGameWrapper_keyboard_check_released_2>(self, other, -1, key);
}
