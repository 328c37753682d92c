// The enemy parents and the five bosses. obj_par_enemy (6) and
// obj_par_en_attack (7) give their children a depth from y at the start of
// every step; obj_par_boss (8) is how every boss is hurt by the player's
// shots. The bosses (9-13) are one family: they differ in hit-point scale,
// path, timing and shots (the tables below), and share their death, which
// re-arms the spawner, and the level clear of their Destroy event.
#include <cstdint>

#include "Function/Function_Instance.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// Handed to Level_PayHit on each hit; it is not the boss's health, which CreateBoss puts into hp.
constexpr double kHitPoints = 200;
// The "none" marks are -1 because 0 is a real path: the mask and boss2 rows both run path 0.
constexpr int32_t kNoPath = -1;
constexpr int32_t kNoSprite = -1;
constexpr int32_t kNoTrophy = -1;

// One row per boss, read by CreateBoss, Attack, EarnsTrophy and Destroyed. The rows are filled by
// position, so a new field must be added to each row in the same place.
struct SBoss {
    double firstAlarm;
    double scale;  // 0: as the sprite is
    int32_t path;  // kNoPath: stands at (500, 175)
    // The attack: base of the interval, object shot, its sprite, and how
    // many further shots take the spread's directions.
    double base;
    int32_t shot;
    int32_t shotSprite;
    // At most the length of kVorleSpread, since Attack indexes that array with it.
    int32_t extraShots;
    int32_t trophy;
};

// Directions in degrees, 15 to either side of 180 (straight left).
constexpr double kVorleSpread[] = {165, 195};
// The same numbers as the vorle and exavolt rows in GameDecorations.cpp, whose menu decorations
// appear once award[4] or award[6] is 1.
constexpr int32_t kVorleTrophy = 4;
constexpr int32_t kExaboltTrophy = 6;

// Indexes into kBosses, so the order here and the order of the rows must change together.
enum EBoss : int32_t { kVorle, kMask, kBoss2, kBoss, kExabolt };
constexpr SBoss kBosses[] = {
    {25, 2, 1, 25, kLevelShot, 16, 2, kVorleTrophy},
    {25, 0, 0, 20, kLevelShot, 15, 0, kNoTrophy},
    {60, 0, 0, 0, kLevelShot, kNoSprite, 0, kNoTrophy},
    {25, 2, 1, 17, kLevelDirectShot, 16, 0, kNoTrophy},
    {25, 0, kNoPath, 13, kLevelDirectShot, kNoSprite, 0, kExaboltTrophy},
};

// Takes one point of hp per collision and leaves the death to Die in the Step event, so several
// hits in one step still end in a single death.
void BossHit(CInstance* self, CInstance* other, bool rocket)
{
    // A rocket outlives the hit and only has its animation started; nothing here keeps it from
    // hitting again. Any other shot is used up.
    if (rocket) Game_SetBuiltin(other, B::image_speed, 1.0);
    else Level_DestroyOther(self, other);
    Game_AddReal(Game_Self(self, V::hp), -1);
    Level_PayHit(self, kHitPoints);
    Level_PlayEffect(self, other, 5, "snd_metal_hit");
}

// Returns the new instance's id, which Attack needs to set direction and sprite on that one shot.
int32_t CreateShot(CInstance* self, int32_t object)
{
    return Fast_InstanceCreate(object, float(Game_Real(Game_Builtin(self, B::x))),
                               float(Game_Real(Game_Builtin(self, B::y))));
}

void CreateBoss(CInstance* self, CInstance* other, const SBoss& boss)
{
    // Starts the attack cycle; from then on the alarm 0 event has to set the alarm again itself.
    Game_SetBuiltin(self, B::alarm, boss.firstAlarm, 0);
    // One point goes per hit, so a story boss takes 180 hits and a survival boss 120.
    Game_Assign(Game_Self(self, V::hp), Game_Above(*Game_Global(V::story_mode), 0.5) ? 180.0 : 120.0);
    Game_SetBuiltin(self, B::image_speed, 0.2);
    if (boss.path != kNoPath) {
        // Speed 6, restarting at the end, in absolute room coordinates: the (300, 300) at which
        // the spawner creates the boss does not matter.
        Game_Call(self, other, F::path_start, boss.path, 6, 1, 1);
    } else {
        Game_SetBuiltin(self, B::x, 500.0);
        Game_SetBuiltin(self, B::y, 175.0);
    }
    // 0 has to be skipped rather than written, as a scale of 0 would leave nothing to draw.
    if (boss.scale != 0) {
        Game_SetBuiltin(self, B::image_xscale, boss.scale);
        Game_SetBuiltin(self, B::image_yscale, boss.scale);
    }
}

// One shot with the table's sprite (its direction as created), then the
// extra shots turned to their directions; their sprites keep pointing
// left.
void Attack(CInstance* self, CInstance* other, const SBoss& boss)
{
    // Without setting the alarm again here the boss would fire only once.
    Game_SetBuiltin(self, B::alarm, Level_Interval(self, other, boss.base), 0);
    // For obj_vorle, with two extra shots, i = 0 keeps its created direction, i = 1 gets 165 and i
    // = 2 gets 195. With extraShots 0 the loop runs once.
    for (int32_t i = 0; i <= boss.extraShots; ++i) {
        const int32_t shot = CreateShot(self, boss.shot);
        if (i > 0) Level_WriteOn(shot, B::direction, kVorleSpread[i - 1]);
        if (boss.shotSprite != kNoSprite) Level_WriteOn(shot, B::sprite_index, boss.shotSprite);
    }
    Level_PlayEffect(self, other, 6, "snd_enemy");
}

// Found in the Step after the damage: the spawner resumes its traffic and
// sends the next boss 1800 steps later.
void Die(CInstance* self, CInstance* other)
{
    // With whole points lost, hp 1 is still alive and 0 is dead; the test also holds if several
    // hits in one step take hp below 0.
    if (!Game_Below(*Game_Self(self, V::hp), 1)) return;
    // Alarm 0 of the spawner still checks the player's x when it goes off: if the player stands at
    // 320 or more after these 45 steps, no traffic comes and the alarm is not set again.
    Level_WriteOn(kLevelSpawner, B::alarm, 45, 0);
    Level_WriteOn(kLevelSpawner, B::alarm, 1800, 2);
    Level_PlayEffect(self, other, 1, "snd_boss");
    Level_DestroySelf(self, other);
}

// The trophy number picks the condition, so a new trophy in the table is never earned until it
// gets a line here. vorle_hit is read behind that check because only obj_vorle sets it up at
// creation.
bool EarnsTrophy(CInstance* self, const SBoss& boss)
{
    if (boss.trophy == kVorleTrophy) return Game_AtMost(*Game_Self(self, V::vorle_hit), 15);
    if (boss.trophy == kExaboltTrophy) return Game_Equals(*Game_Global(V::boss_pown), 1);
    return false;
}

// The trophy counts in both modes; the level clear needs story mode and a rhino_hit of at most
// 0.5. hp is not looked at again here.
void Destroyed(CInstance* self, CInstance* other, const SBoss& boss)
{
    if (EarnsTrophy(self, boss)) Level_AwardTrophy(self, other, boss.trophy);
    if (Game_Equals(*Game_Global(V::story_mode), 1) && !Game_Above(*Game_Global(V::rhino_hit), 0.5))
        Game_WriteOn(kLevelPlayer, V::level_clear, ScriptValue::FromReal(1));
}

} // namespace

// =============================================================== parents

void lcl_Object_obj_par_enemy_Step_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_par_enemy_Step_1");
    frame.Statement(1);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

void lcl_Object_obj_par_en_attack_Step_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_par_en_attack_Step_1");
    frame.Statement(1);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

void lcl_Object_obj_par_boss_Collision_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_par_boss_Collision_2");
    frame.Statement(1);
    BossHit(self, other, false);
}

void lcl_Object_obj_par_boss_Collision_3(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_par_boss_Collision_3");
    frame.Statement(1);
    BossHit(self, other, true);
}

// ================================================================ bosses

void lcl_Object_obj_vorle_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_vorle_Create_0");
    frame.Statement(1);
    CreateBoss(self, other, kBosses[kVorle]);
    frame.Statement(6);
    Game_Assign(Game_Self(self, V::vorle_hit), 0.0);
}

void lcl_Object_obj_boss2_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_boss2_Create_0");
    frame.Statement(1);
    CreateBoss(self, other, kBosses[kBoss2]);
    // The same 60 as the row's firstAlarm, so switching and shooting begin in the same step.
    // attack starts at 0, so the first switch turns firing on.
    Game_SetBuiltin(self, B::alarm, 60.0, 1);
    Game_Assign(Game_Self(self, V::attack), 0.0);
}

void lcl_Object_obj_exabolt_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_exabolt_Create_0");
    frame.Statement(1);
    CreateBoss(self, other, kBosses[kExabolt]);
    // Global, unlike vorle_hit, and set again by each new exabolt; the trophy needs it to be still
    // 1 at the Destroy event.
    Game_Assign(Game_Global(V::boss_pown), 1.0);
}

// For the bosses that need nothing beyond their table row; the other three have bodies of their
// own because they set further variables.
#define BOSS_CREATE(object, index)                                            \
    void lcl_Object_##object##_Create_0(CInstance* self, CInstance* other)    \
    {                                                                         \
        CGameUnitFrame frame("lcl_Object_" #object "_Create_0");             \
        frame.Statement(1);                                                   \
        CreateBoss(self, other, kBosses[index]);                              \
    }
BOSS_CREATE(obj_mask, kMask)
BOSS_CREATE(obj_boss, kBoss)

#define BOSS_ATTACK(object, index)                                            \
    void lcl_Object_##object##_Alarm_0(CInstance* self, CInstance* other)     \
    {                                                                         \
        CGameUnitFrame frame("lcl_Object_" #object "_Alarm_0");              \
        frame.Statement(1);                                                   \
        Attack(self, other, kBosses[index]);                                  \
    }
BOSS_ATTACK(obj_vorle, kVorle)
BOSS_ATTACK(obj_mask, kMask)
BOSS_ATTACK(obj_boss, kBoss)
BOSS_ATTACK(obj_exabolt, kExabolt)

// boss2 switches between firing and resting every 8 steps.
void lcl_Object_obj_boss2_Alarm_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_boss2_Alarm_0");
    frame.Statement(1);
    // Alarm 1 runs every 3 steps, so a firing phase of 8 steps holds two or three shots.
    Game_SetBuiltin(self, B::alarm, 8.0, 0);
    ScriptValue* attack = Game_Self(self, V::attack);
    Game_Assign(attack, Game_Equals(*attack, 1) ? 0.0 : 1.0);
}

// Its sound repeats every 3 steps, in the resting phases too.
void lcl_Object_obj_boss2_Alarm_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_boss2_Alarm_1");
    frame.Statement(1);
    if (Game_True(*Game_Self(self, V::attack))) CreateShot(self, kLevelShot);
    frame.Statement(2);
    Game_SetBuiltin(self, B::alarm, 3.0, 1);
    Level_PlayEffect(self, other, 6, "snd_enemy");
}

// Step looks for the death and destroys the boss; Destroy then settles trophy and level clear from
// the boss's own row, so the index must match the object.
#define BOSS_DEATH(object, index)                                              \
    void lcl_Object_##object##_Step_0(CInstance* self, CInstance* other)       \
    {                                                                          \
        CGameUnitFrame frame("lcl_Object_" #object "_Step_0");                \
        frame.Statement(1);                                                    \
        Die(self, other);                                                      \
    }                                                                          \
    void lcl_Object_##object##_Destroy_0(CInstance* self, CInstance* other)    \
    {                                                                          \
        CGameUnitFrame frame("lcl_Object_" #object "_Destroy_0");             \
        frame.Statement(1);                                                    \
        Destroyed(self, other, kBosses[index]);                                \
    }
BOSS_DEATH(obj_vorle, kVorle)
BOSS_DEATH(obj_mask, kMask)
BOSS_DEATH(obj_boss2, kBoss2)
BOSS_DEATH(obj_boss, kBoss)
BOSS_DEATH(obj_exabolt, kExabolt)
