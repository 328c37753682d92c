// The shots of the level. The player's: obj_blast (2), which flies with a
// fading trail and leaves the hit effect when it goes; obj_bomb (3), the
// rocket, whose explosion a target starts and which vanishes at its last
// frame; obj_rage_bomb (5), which falls to mid-view and bursts for 20
// steps. The enemies': obj_attack (15), flying left, and obj_direct_a
// (14), aimed at the player when made; both vanish after 63 steps or on
// the zone (object 0) during combo rapid fire, leaving the hit effect.
// What a shot does to its target is the target's own collision event.
#include <cstdint>
#include <initializer_list>

#include "Function/Function_Instance.h"
#include "Function/Function_Math.h"
#include "Function/Function_SpriteDraw.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;

constexpr double kShotLife = 63;
constexpr double kPlayerShotSpeed = 10;
constexpr double kEnemyShotSpeed = 15;
constexpr double kLeft = 180;
constexpr int32_t kComboRapidFire = 20;

constexpr int32_t kTrailSprite = 8;
constexpr uint32_t kWhite = 0xFFFFFF;
// The trail's copies, one and two steps' travel behind: the farther, the
// smaller and fainter. Drawn farthest first.
constexpr struct {
    double stepsBehind;
    float scale;
    float alpha;
} kTrail[] = {{2, 0.8f, 0.33f}, {1, 0.9f, 0.66f}};

constexpr int32_t kFallingSprite = 2;
constexpr int32_t kBurstSprite = 1;
constexpr double kBurstHeight = 236;
constexpr double kBurstGrowth = 0.6;
constexpr double kBurstEnd = 13;
constexpr double kBossDamage = 90;

double Real(CInstance* self, B variable)
{
    return Game_Real(Game_Builtin(self, variable));
}

void LeaveHitEffect(CInstance* self)
{
    Fast_InstanceCreate(kLevelHitEffect, float(Real(self, B::x)), float(Real(self, B::y)));
}

bool ComboRapidFire()
{
    return Game_Equals(Game_ReadOn(kLevelPlayer, V::fire_speed), kComboRapidFire);
}

void LaunchEnemyShot(CInstance* self)
{
    Game_SetBuiltin(self, B::speed, kEnemyShotSpeed);
    Game_SetBuiltin(self, B::alarm, kShotLife, 0);
}

// Every step of the burst: the bosses lose 90 once (only while the bomb
// still shows its falling sprite), ships and enemy shots die, walls go.
void Burst(CInstance* self, CInstance* other)
{
    if (Game_Equals(Game_Builtin(self, B::sprite_index), kFallingSprite))
        for (CGameWith with(&self, &other, kLevelBoss); with.Running(); with.Next())
            Game_AddReal(Game_Self(self, V::hp), -kBossDamage);
    Game_SetBuiltin(self, B::sprite_index, double(kBurstSprite));
    for (int32_t group : {kLevelShipParent, kLevelEnemyShot})
        for (CGameWith with(&self, &other, group); with.Running(); with.Next())
            Game_Assign(Game_Self(self, V::hp), -1.0);
    Level_DestroyAll(self, other, kLevelWall);
    Game_SetBuiltin(self, B::vspeed, 0.0);
    Game_SetBuiltin(self, B::image_xscale, Real(self, B::image_xscale) + kBurstGrowth);
    Game_SetBuiltin(self, B::image_yscale, Real(self, B::image_yscale) + kBurstGrowth);
}

} // namespace

// ================================================================ blast

void lcl_Object_obj_blast_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_blast_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::speed, kPlayerShotSpeed);
    Game_SetBuiltin(self, B::alarm, kShotLife, 0);
    Game_SetBuiltin(self, B::image_speed, 0.0);
    frame.Statement(2);
    if (ComboRapidFire()) Game_SetBuiltin(self, B::image_index, 1.0);
}

void lcl_Object_obj_blast_Destroy_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_blast_Destroy_0");
    frame.Statement(1);
    LeaveHitEffect(self);
}

void lcl_Object_obj_blast_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_blast_Alarm_0");
    frame.Statement(1);
    Level_DestroySelf(self, other);
}

void lcl_Object_obj_blast_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_blast_Step_0");
    frame.Statement(1);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

void lcl_Object_obj_blast_Draw_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_blast_Draw_0");
    frame.Statement(1);
    const double x = Real(self, B::x), y = Real(self, B::y);
    const double hspeed = Real(self, B::hspeed), vspeed = Real(self, B::vspeed);
    const float direction = float(Real(self, B::direction));
    for (const auto& copy : kTrail)
        Fast_DrawSpriteExt(self, kTrailSprite, -1, float(x - copy.stepsBehind * hspeed),
                           float(y - copy.stepsBehind * vspeed), copy.scale, copy.scale, direction, kWhite, copy.alpha);
    frame.Statement(3);
    Fast_DrawSelf(self);
}

// =============================================================== rocket

void lcl_Object_obj_bomb_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_bomb_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::speed, kPlayerShotSpeed);
    Game_SetBuiltin(self, B::alarm, kShotLife, 0);
    Game_SetBuiltin(self, B::image_speed, 0.0);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

void lcl_Object_obj_bomb_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_bomb_Alarm_0");
    frame.Statement(1);
    Level_DestroySelf(self, other);
}

void lcl_Object_obj_bomb_Other_7(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_bomb_Other_7");
    frame.Statement(1);
    Level_DestroySelf(self, other);
}

// ============================================================ rage bomb

// Firing the bomb counts as one hit against the vorle's trophy.
void lcl_Object_obj_rage_bomb_Create_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_rage_bomb_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::vspeed, 6.0);
    frame.Statement(2);
    if (Fast_InstanceExists(self, other, kLevelVorle)) Level_CountOn(kLevelVorle, V::vorle_hit);
}

// The scale is stored in single precision: from 1, the 20th growth gives
// 13.0000029, past the end, so the burst lasts 20 steps.
void lcl_Object_obj_rage_bomb_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_rage_bomb_Step_0");
    frame.Statement(1);
    if (Game_Above(Game_Builtin(self, B::y), kBurstHeight)) Burst(self, other);
    frame.Statement(2);
    if (Game_Above(Game_Builtin(self, B::image_xscale), kBurstEnd)) Level_DestroySelf(self, other);
}

// ========================================================== enemy shots

void lcl_Object_obj_attack_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_attack_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::speed, kEnemyShotSpeed);
    Game_SetBuiltin(self, B::direction, kLeft);
    Game_SetBuiltin(self, B::image_angle, Game_Builtin(self, B::direction));
    Game_SetBuiltin(self, B::alarm, kShotLife, 0);
}

// Aimed once, in single precision, at the player's position; with no
// player the undefined position reads as (0, 0).
void lcl_Object_obj_direct_a_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_direct_a_Create_0");
    frame.Statement(1);
    LaunchEnemyShot(self);
    frame.Statement(3);
    const double targetX = Game_Real(Level_ReadOn(kLevelPlayer, B::x));
    const double targetY = Game_Real(Level_ReadOn(kLevelPlayer, B::y));
    const float direction =
        Fast_PointDirection(float(Real(self, B::x)), float(Real(self, B::y)), float(targetX), float(targetY));
    Game_SetBuiltin(self, B::direction, double(direction));
    Game_SetBuiltin(self, B::image_angle, Game_Builtin(self, B::direction));
}

#define ENEMY_SHOT_ENDS(object)                                                \
    void lcl_Object_##object##_Alarm_0(CInstance* self, CInstance* other)      \
    {                                                                          \
        CGameUnitFrame frame("lcl_Object_" #object "_Alarm_0");               \
        frame.Statement(1);                                                    \
        Level_DestroySelf(self, other);                                        \
    }                                                                          \
    void lcl_Object_##object##_Destroy_0(CInstance* self, CInstance*)          \
    {                                                                          \
        CGameUnitFrame frame("lcl_Object_" #object "_Destroy_0");             \
        frame.Statement(1);                                                    \
        LeaveHitEffect(self);                                                  \
    }                                                                          \
    void lcl_Object_##object##_Collision_0(CInstance* self, CInstance* other)  \
    {                                                                          \
        CGameUnitFrame frame("lcl_Object_" #object "_Collision_0");           \
        frame.Statement(1);                                                    \
        if (ComboRapidFire()) Level_DestroySelf(self, other);                  \
    }
ENEMY_SHOT_ENDS(obj_attack)
ENEMY_SHOT_ENDS(obj_direct_a)
