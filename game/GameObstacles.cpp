// What the spawner sends across a level besides the enemies: obj_block
// (20), drifting left and shaking, four hits to break, each destroyed one
// counted in the save file towards trophy 2; obj_wall (21), which swallows
// the player's shots and the enemies' attacks and is never harmed; the
// walkers obj_jogger (22) and obj_granny (23), gone after 175 steps; the
// pickups 24-26, which the player's own collisions take; and the hit
// effect obj_particle (48), gone at the end of its animation. Each takes
// its look from the level room. Nothing here removes what drifts out to
// the left.
#include <cstdint>

#include "Function/Function_Instance.h"
#include "Function/Function_Math.h"
#include "Function/Function_SpriteDraw.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// Compared exactly, which works because the tables hold this very constant and no computed value.
// Zero and negative settings, such as a depth of -100, are real values and get applied.
constexpr double kKeep = -1e9;
// Index into the award global; the save file's key is the separate literal "2" in CountBlock, so
// the two have to change together.
constexpr int32_t kBlockTrophy = 2;
// Compared with Game_Above, so a count of 24 is not enough and the 25th block earns the trophy.
constexpr double kBlockTrophyAfter = 24;
constexpr double kBlockPoints = 300;
// Steps set on alarm 0. At -2 a step a jogger covers about 350 pixels to the left in this time, a
// granny at 4 about 700 to the right.
constexpr double kWalkerLife = 175;
// The sprite kJoggerLooks gives in room 9. The step event knows the turning jogger by it, so a new
// sprite there needs the same change here.
constexpr int32_t kSpinningJogger = 49;
// The tint goes by room and not by sprite: rooms 7 and 8 both give the wall sprite 61, but only in
// 7 is it drawn grey.
constexpr int32_t kGreyWallRoom = 7;
constexpr uint32_t kGrey = 8421504;

// A room's look for one object; kKeep leaves a field as it is.
struct SLook {
    int32_t room;
    double sprite;
    double imageSpeed;
    double vspeed;
    double depth;
};

constexpr SLook kBlockLooks[] = {
    {8, 55, kKeep, kKeep, kKeep}, {7, 56, kKeep, kKeep, kKeep}, {6, 58, kKeep, kKeep, kKeep},
    {9, 57, kKeep, kKeep, kKeep}};
constexpr SLook kWallLooks[] = {{7, 61, kKeep, kKeep, kKeep}, {6, 62, 1, kKeep, kKeep}, {8, 61, kKeep, kKeep, kKeep},
                                {9, 60, kKeep, kKeep, kKeep}, {10, 54, kKeep, kKeep, kKeep}};
constexpr SLook kJoggerLooks[] = {{6, 50, 0.5, kKeep, kKeep}, {7, 42, kKeep, kKeep, kKeep},
                                  {8, 43, kKeep, kKeep, kKeep}, {9, 49, kKeep, kKeep, -100}};
// Room 9 is the one row in these tables that changes vspeed: a granny there sinks 2 pixels a step
// instead of 1, about 350 over its life instead of 175.
constexpr SLook kGrannyLooks[] = {{6, 51, 0.5, kKeep, kKeep}, {7, 41, kKeep, kKeep, kKeep},
                                  {8, 44, 0.5, kKeep, kKeep}, {9, 48, kKeep, 2, -100}};

void SetUnlessKept(CInstance* self, B variable, double value)
{
    if (value != kKeep) Game_SetBuiltin(self, variable, value);
}

// The look of the room's whole part; other rooms keep the object's own.
template <size_t N>
void ApplyLook(CInstance* self, const SLook (&looks)[N])
{
    // The comparison below is between integers, so 7.9 would match the rows for 7. Create events
    // call this after setting their defaults, since a matching row has to overwrite them.
    const int32_t room = Real_TruncateToInt32(Game_Real(Game_Builtin(self, B::room)));
    for (const SLook& look : looks) {
        if (look.room != room) continue;
        SetUnlessKept(self, B::sprite_index, look.sprite);
        SetUnlessKept(self, B::image_speed, look.imageSpeed);
        SetUnlessKept(self, B::vspeed, look.vspeed);
        SetUnlessKept(self, B::depth, look.depth);
        return;
    }
}

void StartWalker(CInstance* self, double hspeed, double vspeed)
{
    Game_SetBuiltin(self, B::hspeed, hspeed);
    Game_SetBuiltin(self, B::vspeed, vspeed);
}

// Every hit pays; a rocket is set going, a shot removed.
void HitBlock(CInstance* self, CInstance* other, bool rocket)
{
    // Creation stops the block's animation, so its frame advances by one with each hit and shows
    // how much it has taken.
    Game_SetBuiltin(self, B::image_index, Game_Real(Game_Builtin(self, B::image_index)) + 1);
    Game_AddReal(Game_Self(self, V::hp), -1);
    if (!rocket) Level_DestroyOther(self, other);
    Level_PayHit(self, kBlockPoints);
    Level_PlayEffect(self, other, 5, "snd_metal_hit");
    if (rocket) Game_SetBuiltin(other, B::image_speed, 1.0);
}

// The statistic is rewritten with every block; the trophy once.
void CountBlock(CInstance* self, CInstance* other)
{
    // In GameMaker a destroyed instance lasts until the event is over, so self can still be passed
    // to the scripts below and to the Shake that follows in the step event.
    Level_DestroySelf(self, other);
    ScriptValue* count = Game_Global(V::blocks_d);
    Game_AddReal(count, 1);
    Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
    Game_Script(lcl_Script_ini_write_real2, self, other, "Stats", "blocks_d", *count);
    // With a count of 24 the first test fails and the award is not looked up. At 25 the trophy is
    // written and its award set to 1, so at 26 only the statistic goes to the file.
    if (Game_Above(*count, kBlockTrophyAfter) && Level_AwardEquals0(kBlockTrophy)) {
        Game_Script(lcl_Script_ini_write_real2, self, other, "Trophy", "2", 1);
        Game_Assign(Game_ElementForWrite(Game_Global(V::award), kBlockTrophy), 1.0);
    }
    Game_Script(lcl_Script_close_savefile, self, other, 1);
}

// One pixel up with chance 1/4, down with 1/4.
void Shake(CInstance* self, CInstance* other)
{
    // A draw of 0.3 gives 0.7, rounded to 1, and y grows by one; 1.8 gives -0.8, rounded to -1;
    // draws between 0.5 and 1.5 round to 0, the remaining half.
    const ScriptValue step = Game_Call(self, other, F::round, 1 - Fast_Random(2));
    // The steps add up, as no starting height is kept to return to: the block wanders instead of
    // trembling in place.
    Game_SetBuiltin(self, B::y, Game_Real(Game_Builtin(self, B::y)) + Game_Real(step));
}

void CreatePickUp(CInstance* self, CInstance* other)
{
    Game_SetBuiltin(self, B::speed, -8.0);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

} // namespace

// ================================================================ block

void lcl_Object_obj_block_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_block_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::speed, -6.0);
    Game_SetBuiltin(self, B::image_speed, 0.0);
    // Four hits take this through 3, 2 and 1 to 0, where the step event's test first holds.
    Game_Assign(Game_Self(self, V::hp), 4.0);
    frame.Statement(2);
    ApplyLook(self, kBlockLooks);
}

// Hits of one frame's collisions all land before this check, so a block
// that drops below 0 is still counted once.
void lcl_Object_obj_block_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_block_Step_0");
    frame.Statement(1);
    if (Game_AtMost(*Game_Self(self, V::hp), 0)) CountBlock(self, other);
    frame.Statement(2);
    Shake(self, other);
}

// The number in a collision event's name is the other object's: 2 is a shot, which the hit
// removes, 3 a rocket, which stays and starts animating.
void lcl_Object_obj_block_Collision_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_block_Collision_2");
    frame.Statement(1);
    HitBlock(self, other, false);
}

void lcl_Object_obj_block_Collision_3(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_block_Collision_3");
    frame.Statement(1);
    HitBlock(self, other, true);
}

// ================================================================= wall

void lcl_Object_obj_wall_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_wall_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::speed, -5.0);
    // The literal the game gives, not the exact third.
    Game_SetBuiltin(self, B::image_speed, 0.333333333333333);
    frame.Statement(2);
    ApplyLook(self, kWallLooks);
}

// Builds one collision event per object number, pasting the number into both the function name and
// the frame's label. Only the other instance goes; the wall has no hp to lower.
#define WALL_SWALLOWS(subtype)                                                      \
    void lcl_Object_obj_wall_Collision_##subtype(CInstance* self, CInstance* other) \
    {                                                                               \
        CGameUnitFrame frame("lcl_Object_obj_wall_Collision_" #subtype);           \
        frame.Statement(1);                                                         \
        Level_DestroyOther(self, other);                                            \
    }
WALL_SWALLOWS(2)
WALL_SWALLOWS(14)
WALL_SWALLOWS(15)

void lcl_Object_obj_wall_Collision_3(CInstance*, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_wall_Collision_3");
    frame.Statement(1);
    Game_SetBuiltin(other, B::image_speed, 1.0);
}

void lcl_Object_obj_wall_Draw_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_wall_Draw_0");
    frame.Statement(1);
    if (!Game_Equals(Game_Builtin(self, B::room), kGreyWallRoom)) {
        Fast_DrawSelf(self);
        return;
    }
    frame.Statement(2);
    const auto real = [self](B variable) { return float(Game_Real(Game_Builtin(self, variable))); };
    // The instance's own fields are passed one by one so that only the colour differs from a plain
    // draw. Subimage -1 stands for the current image_index.
    Fast_DrawSpriteExt(self, int32_t(real(B::sprite_index)), -1, real(B::x), real(B::y), real(B::image_xscale),
                       real(B::image_yscale), real(B::image_angle), kGrey, real(B::image_alpha));
}

// ============================================================== walkers

void lcl_Object_obj_jogger_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_jogger_Create_0");
    frame.Statement(1);
    StartWalker(self, -2, -3);
    Game_SetBuiltin(self, B::image_speed, 0.2);
    Game_SetBuiltin(self, B::alarm, kWalkerLife, 0);
    frame.Statement(2);
    ApplyLook(self, kJoggerLooks);
}

void lcl_Object_obj_jogger_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_jogger_Step_0");
    frame.Statement(1);
    // At 2 degrees a step, the 175 steps of its life make 350, just short of a full turn.
    if (Game_Equals(Game_Builtin(self, B::sprite_index), kSpinningJogger))
        Game_SetBuiltin(self, B::image_angle, Game_Real(Game_Builtin(self, B::image_angle)) + 2);
    frame.Statement(2);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

void lcl_Object_obj_granny_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_granny_Create_0");
    frame.Statement(1);
    StartWalker(self, 4, 1);
    Game_SetBuiltin(self, B::alarm, kWalkerLife, 0);
    frame.Statement(2);
    ApplyLook(self, kGrannyLooks);
}

void lcl_Object_obj_granny_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_granny_Step_0");
    frame.Statement(1);
    Game_Script(lcl_Script_scr_set_depth, self, other);
}

#define SELF_ENDING(object, Event)                                         \
    void lcl_Object_##object##_##Event(CInstance* self, CInstance* other) \
    {                                                                      \
        CGameUnitFrame frame("lcl_Object_" #object "_" #Event);           \
        frame.Statement(1);                                                \
        Level_DestroySelf(self, other);                                    \
    }
// The walkers' alarm is set on creation; the particle needs none, as Other_7 is GameMaker's
// animation end event.
SELF_ENDING(obj_jogger, Alarm_0)
SELF_ENDING(obj_granny, Alarm_0)
SELF_ENDING(obj_particle, Other_7)

// ============================================================== pickups

#define PICK_UP(object)                                                         \
    void lcl_Object_##object##_Create_0(CInstance* self, CInstance* other)      \
    {                                                                           \
        CGameUnitFrame frame("lcl_Object_" #object "_Create_0");               \
        frame.Statement(1);                                                     \
        CreatePickUp(self, other);                                              \
    }
PICK_UP(obj_bomb_fire)
PICK_UP(obj_shot_fire)
PICK_UP(obj_r_fire)
