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

// Defines lcl_Script_<script> as the wrapper of those fields.
#define GAME_WRAPPER(script, builtin, statement, first, forwarded, zeroTime, answersResult)                    \
    ScriptValue* lcl_Script_##script(CInstance* self, CInstance* other, ScriptValue* result, int32_t count,     \
                                     ScriptValue** arguments)                                                  \
    {                                                                                                          \
        static constexpr SGameWrapper kWrapper{"lcl_Script_" #script, EGameFunction::builtin, statement, first, \
                                               forwarded, zeroTime, answersResult};                            \
        return Game_RunWrapper(kWrapper, self, other, result, count, arguments);                               \
    }
