// obj_rhino (object 4), the chaser: runs at the player's height and gains
// only when the player is hit. Its first contact with the player ends the
// run: a beaten best score of the mode is saved, the distance trophies are
// awarded, score, combo and distance go to 0, and 120 steps later the game
// returns to the menu. A story player who has beaten the level's boss
// cannot be caught.
#include <cstdint>

#include "Base/ScriptValue.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr double kCatchSteps = 120;
constexpr int32_t kFarRunTrophy = 11;
constexpr int32_t kEarlyCatchTrophy = 1;

// A beaten best score of one mode, saved under its key; the HUD shows it.
void SaveBestScore(CInstance* self, CInstance* other, const char* key, V best)
{
    const ScriptValue score = Game_Builtin(self, B::score);
    Game_SaveNumber(self, other, "Scores", key, score);
    Game_Assign(Game_Global(best), score);
    Game_WriteOn(kLevelHud, V::new_score, ScriptValue::FromReal(1));
}

void FirstContact(CInstance* self, CInstance* other)
{
    const ScriptValue& story = *Game_Global(V::story_mode);
    if (!Game_Equals(story, 0) && Level_ScoreBeats(self, V::hi_score)) SaveBestScore(self, other, "Story", V::hi_score);
    if (Game_Equals(story, 0) && Level_ScoreBeats(self, V::hi_score_2))
        SaveBestScore(self, other, "Survival", V::hi_score_2);
    Game_SetBuiltin(self, B::alarm, kCatchSteps, 0);
    if (Real_TruncateToInt64(Game_Real(*Game_Global(V::magic_t))) > 0 && !Level_AwardSet(kFarRunTrophy) &&
        Game_Above(*Game_Global(V::miles), 74.99))
        Level_AwardTrophy(self, other, kFarRunTrophy);
    if (Game_Below(*Game_Global(V::miles), 25)) Level_AwardTrophy(self, other, kEarlyCatchTrophy);
}

void ClearRun(CInstance* self)
{
    Game_SetBuiltin(self, B::score, 0.0);
    Game_Assign(Game_Global(V::combo), 0.0);
    Game_Assign(Game_Global(V::miles), 0.0);
}

} // namespace

void lcl_Object_obj_rhino_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_rhino_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::image_speed, 0.26);
}

void lcl_Object_obj_rhino_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_rhino_Alarm_0");
    frame.Statement(1);
    Game_Call(self, other, F::room_goto, kLevelMenuRoom);
    frame.Statement(2);
    Game_WriteOn(kLevelPlayer, V::shake, ScriptValue::FromReal(0));
    Game_Assign(Game_Global(V::rhino_hit), 0.0);
    ClearRun(self);
}

// Without a player there is no height to follow and the rhino stays.
void lcl_Object_obj_rhino_Step_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_rhino_Step_2");
    frame.Statement(1);
    const ScriptValue y = Level_ReadOn(kLevelPlayer, B::y);
    if (y.Kind() != KIND_UNDEFINED) Game_SetBuiltin(self, B::y, y);
    frame.Statement(2);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

// The player is the other instance.
void lcl_Object_obj_rhino_Collision_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_rhino_Collision_1");
    frame.Statement(1);
    if (Game_True(*Game_Self(other, V::level_clear)) && Game_True(*Game_Global(V::story_mode))) return;
    frame.Statement(2);
    if (Game_Equals(*Game_Global(V::rhino_hit), 0)) FirstContact(self, other);
    frame.Statement(3);
    ClearRun(self);
    Game_Assign(Game_Global(V::rhino_hit), 1.0);
    Game_Assign(Game_Self(other, V::shake), 1.0);
}
