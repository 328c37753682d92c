/*
 * Carries out the rules that the level's objects have in common, on state that lives outside this
 * code: built-in variables of instances, and the globals for sound, rage, combo and awards. Timers
 * get their length from the score through the difficulty term. The destroy calls all end in one
 * runner function and differ only in the target they pass.
 */
#include "game/GameLevel.h"

#include <string>

#include "Function/Function_Instance.h"
#include "Room/Variable_Access.h"
#include "game/GameFrame.h"
#include "game/GameLink.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// The target is an instance id or an object index. The runner takes an array of non-const
// pointers, hence the local copy, which lives until the call returns.
void DestroyTarget(CInstance* self, CInstance* other, const ScriptValue& target)
{
    ScriptValue copy(target);
    ScriptValue* arguments[] = {&copy};
    Fast_InstanceDestroy(self, other, 1, arguments);
}

} // namespace

void Level_PlayEffect(CInstance* self, CInstance* other, int32_t sound, const char* name)
{
    if (Game_Above(*Game_Global(V::sounds), 0))
        Game_Script(lcl_Script_audio_play_sound_2, self, other, sound, 1, 0, name);
}

// At 33,333 points the quotient is 1.99999 and gives 2; at 33,334 it is 2.00002 and gives 3.
double Level_Difficulty(CInstance* self, CInstance* other)
{
    const double score = Game_Real(Game_Builtin(self, B::score));
    return Game_Real(Game_Call(self, other, F::ceil, (100000 + 3 * score) / 100000));
}

// At 50,000 points the term is 3: a base of 60 gives 57, while a base of 12 would give 9 and is
// held at 10.
double Level_Interval(CInstance* self, CInstance* other, double base)
{
    const double interval = base - Level_Difficulty(self, other);
    return Game_Below(ScriptValue::FromReal(interval), 10) ? 10 : interval;
}

ScriptValue Level_ReadOn(int32_t target, EGameBuiltinVar variable, int32_t index)
{
    ScriptValue value;
    Variable_GetFromTarget(target, Game_BuiltinVariableId(variable), index, &value);
    return value;
}

void Level_WriteOn(int32_t target, EGameBuiltinVar variable, double value, int32_t index)
{
    ScriptValue cell = ScriptValue::FromReal(value);
    Variable_SetOnTarget(target, Game_BuiltinVariableId(variable), index, &cell);
}

void Level_DestroySelf(CInstance* self, CInstance* other)
{
    Fast_InstanceDestroy(self, other, 0, nullptr);
}

void Level_DestroyOther(CInstance* self, CInstance* other)
{
    // Passing the id limits this to the one instance; an object index would take them all.
    DestroyTarget(self, other, Game_Builtin(other, B::id));
}

void Level_DestroyAll(CInstance* self, CInstance* other, int32_t object)
{
    DestroyTarget(self, other, ScriptValue::FromReal(object));
}

// Score is read through self, rage and combo are global. From rage 0, 500 hits make 50, where the
// HUD's bar, drawn at 2 × rage, is full.
void Level_PayHit(CInstance* self, double points)
{
    Game_SetBuiltin(self, B::score, Game_Real(Game_Builtin(self, B::score)) + points);
    Game_AddReal(Game_Global(V::rage), 0.1);
    Game_AddReal(Game_Global(V::combo), 1);
}

void Level_AwardTrophy(CInstance* self, CInstance* other, int32_t number)
{
    const std::string key = std::to_string(number);
    Game_SaveNumber(self, other, "Trophy", key.c_str(), ScriptValue::FromReal(1));
    Game_Assign(Game_ElementForWrite(Game_Global(V::award), number), 1.0);
}

// Not the exact opposite of Level_AwardSet: a value such as 0.3 passes neither test.
bool Level_AwardEquals0(int32_t number)
{
    return Game_Equals(*Game_Element(Game_Global(V::award), number), 0);
}

bool Level_AwardSet(int32_t number)
{
    return Game_True(*Game_Element(Game_Global(V::award), number));
}

// One count is shared out: if the first instance holds 2 and another 5, both end at 3.
void Level_CountOn(int32_t target, EGameVar slot)
{
    ScriptValue count = Game_ReadOn(target, slot);
    Game_WriteOn(target, slot, ScriptValue::FromReal(Game_Real(count) + 1));
}

// An equal score does not count as beating the best.
bool Level_ScoreBeats(CInstance* self, EGameVar best)
{
    return Game_Compare(Game_Builtin(self, B::score), *Game_Global(best)) > 0;
}
