#include "game/GameWrappers.h"

namespace {

ScriptValue s_missing;

} // namespace

ScriptValue* Game_MissingArgument()
{
    return &s_missing;
}

void Game_CallDiscarding(const SGameWrapper& wrapper, CInstance* self, CInstance* other, int32_t count,
                         ScriptValue* values)
{
    ScriptValue discarded;
    Game_CallBuiltinArray(&discarded, self, other, wrapper.function, count, values);
}
