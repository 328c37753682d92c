// obj_player (object 1): holds its place while the world scrolls, moves
// only up and down between y 80 and 400, fires on its own by `fire_speed`,
// picks up power-ups, is slowed and shaken by hits that let the rhino gain,
// and in story mode walks off to the next level once the boss is beaten.
#include <cstdint>

#include "Function/Function_Instance.h"
#include "Function/Function_Math.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// ClampY enforces this range after mouse and pad moves, while the key branches test it before they
// step and do not clamp.
constexpr double kTop = 80;
constexpr double kBottom = 400;
constexpr double kKeyStep = 11;
constexpr double kPadStep = 12;
constexpr double kWorldSpeed = -20;
constexpr double kSlowWorld = -2;
constexpr int32_t kLastLevel = 10;
constexpr double kWalkOffEnd = 680;
constexpr int32_t kMac = 1;
constexpr int32_t kAndroid = 4;

// Key codes by platform: os_type 4 has its own.
struct SKeys {
    // Any one of the four codes is enough. AnyKeyHeld loops over exactly four entries, so a longer
    // list needs that bound raised too.
    int32_t codes[4];
    int32_t android[4];
};
constexpr SKeys kDownKeys = {{40, 98, 34, 83}, {40, 146, 93, 47}};
constexpr SKeys kUpKeys = {{38, 104, 33, 87}, {38, 152, 92, 51}};
constexpr int32_t kHoldOffKey = 8;
constexpr int32_t kAndroidHoldOffKey = 67;

// The weapons by `fire_speed`: a value above 3, or 1, fires one blast.
constexpr int32_t kShotGun = 2;
constexpr int32_t kRockets = 3;
// A fire_speed, not a combo count, though ComboRapidFire also uses 20 as its first combo value. It
// doubles as a marker: PickUp refuses a new weapon while it is set, and Alarm 0 drops the shot
// sound from this value up.
constexpr int32_t kComboRapidFire = 20;
// Directions in degrees for four of the shotgun's five blasts. The fifth is created without a
// direction being written to it.
constexpr double kSpread[] = {45, 23, -45, -23};

bool IsAndroid(CInstance* self)
{
    return Game_Equals(Game_Builtin(self, B::os_type), kAndroid);
}

bool KeyHeld(CInstance* self, CInstance* other, int32_t key)
{
    return Game_True(Game_Script(lcl_Script_keyboard_check_2, self, other, -1, key));
}

// Picks the platform's code list once, then stops at the first held key.
bool AnyKeyHeld(CInstance* self, CInstance* other, const SKeys& keys)
{
    const int32_t* codes = IsAndroid(self) ? keys.android : keys.codes;
    for (int32_t i = 0; i < 4; ++i)
        if (KeyHeld(self, other, codes[i])) return true;
    return false;
}

double Y(CInstance* self)
{
    return Game_Real(Game_Builtin(self, B::y));
}

// Runs after a move has been written and corrects it: a y of 403 becomes 400, 75 becomes 80, and a
// y inside the range is not written again.
void ClampY(CInstance* self)
{
    const ScriptValue y = Game_Builtin(self, B::y);
    if (Game_Below(y, kTop)) Game_SetBuiltin(self, B::y, kTop);
    else if (Game_Above(y, kBottom)) Game_SetBuiltin(self, B::y, kBottom);
}

// Sets the scroll speed of background layers 0 to 4 together. Hit lowers it and Alarm 1 brings it
// back, so both must cover the same layers.
void SetWorldSpeed(CInstance* self, double speed)
{
    for (int32_t layer = 0; layer < 5; ++layer) Game_SetBuiltin(self, B::background_hspeed, speed, layer);
}

// Returns the new instance's id, which the shotgun branch of Alarm 0 needs to turn each blast
// after creating it.
int32_t CreateAtSelf(CInstance* self, int32_t object)
{
    return Fast_InstanceCreate(object, float(Game_Real(Game_Builtin(self, B::x))), float(Y(self)));
}

// ------------------------------------------------------------- gamepad

ScriptValue PadControl(CInstance* self, CInstance* other, V table, int32_t pad, bool axis)
{
    // The table holds the button or axis number that the remapping chose for this pad, so `axis`
    // must suit the table: true for the gp_axis tables, false for the gp_pad ones. A mismatch
    // would ask for a button by an axis number.
    const ScriptValue code = *Game_Element(Game_Global(table), pad);
    return Game_Script(axis ? lcl_Script_gamepad_axis_value_2 : lcl_Script_gamepad_button_check_2, self, other, pad,
                       code);
}

// Gives 0 except on os_type 1, the one platform where the remapping writes default right stick
// axes. Callers can therefore add it in without a platform test of their own.
double RightStick(CInstance* self, CInstance* other, int32_t pad)
{
    if (!Game_Equals(Game_Builtin(self, B::os_type), kMac)) return 0;
    return Game_Real(PadControl(self, other, V::gp_axisrv_2, pad, true));
}

// Either stick must be more than 0.2 from its centre, in either direction, so a resting stick that
// reads 0.1 does not claim the steering. The up and down buttons count as soon as they are
// pressed.
bool PadInUse(CInstance* self, CInstance* other, int32_t pad)
{
    const auto beyondDeadZone = [](double value) { return Game_Above(ScriptValue::FromReal(Fast_Abs(value)), 0.2); };
    return beyondDeadZone(Game_Real(PadControl(self, other, V::gp_axislv_2, pad, true))) ||
           beyondDeadZone(RightStick(self, other, pad)) ||
           Game_True(PadControl(self, other, V::gp_padd_2, pad, false)) ||
           Game_True(PadControl(self, other, V::gp_padu_2, pad, false));
}

void SteerByPad(CInstance* self, CInstance* other, int32_t pad)
{
    // Publishes the number of the pad that is steering. It keeps the last such pad when none is in
    // use.
    Game_Assign(Game_Global(V::gp), double(pad));
    // Sticks and buttons add up, with up negative because y grows downwards. Up and down held
    // together cancel out.
    const double push = Game_Real(PadControl(self, other, V::gp_axislv_2, pad, true)) + RightStick(self, other, pad) -
                        Game_Real(PadControl(self, other, V::gp_padu_2, pad, false)) +
                        Game_Real(PadControl(self, other, V::gp_padd_2, pad, false));
    // The clamp keeps several inputs from adding speed: a stick at 0.5 with down held gives 1.5,
    // cut to 1, so the move is 12 and not 18.
    const double step = Game_Real(Game_Call(self, other, F::clamp, push, -1, 1)) * kPadStep;
    Game_SetBuiltin(self, B::y, Y(self) + step);
    ClampY(self);
}

// ------------------------------------------------------------ End Step

bool MouseSteers(CInstance* self, CInstance* other)
{
    // The mouse is ignored in the corner where x is 600 or more and y is 45 or less: a press at
    // (650, 30) does not steer, one at (650, 46) does.
    const bool outsideCorner = Game_Below(Game_Builtin(self, B::mouse_x), 600) ||
                               Game_Above(Game_Builtin(self, B::mouse_y), 45);
    return outsideCorner && !Game_True(*Game_Global(V::dont_move)) &&
           Game_True(Game_Call(self, other, F::device_mouse_check_button, 0, 1)) &&
           !KeyHeld(self, other, IsAndroid(self) ? kAndroidHoldOffKey : kHoldOffKey);
}

// One source acts per step, in the order down keys, up keys, mouse. At the bottom limit a held
// down key fails the first test, so up keys or the mouse can still take over. Pad steering happens
// separately in the Step event, so it can add to this move.
void SteerByKeysOrMouse(CInstance* self, CInstance* other)
{
    const ScriptValue y = Game_Builtin(self, B::y);
    if (Game_Below(y, kBottom) && AnyKeyHeld(self, other, kDownKeys)) {
        Game_SetBuiltin(self, B::y, Game_Real(y) + kKeyStep);
    } else if (Game_Above(y, kTop) && AnyKeyHeld(self, other, kUpKeys)) {
        Game_SetBuiltin(self, B::y, Game_Real(y) - kKeyStep);
    } else if (MouseSteers(self, other)) {
        // The player jumps straight to the mouse's height instead of stepping towards it, so the
        // clamp has to follow.
        Game_SetBuiltin(self, B::y, Game_Builtin(self, B::mouse_y));
        ClampY(self);
    }
}

// Combo 20 or 100 keeps rapid fire on while it lasts, and for 75 (or 150)
// steps after.
void ComboRapidFire(CInstance* self)
{
    const ScriptValue& combo = *Game_Global(V::combo);
    constexpr struct {
        int32_t combo;
        double steps;
    } kCombos[] = {{20, 75}, {100, 150}};
    // The match is exact, so a combo of 21 does nothing here. While the combo stays at 20 the
    // alarm is set to 75 again every step, and its countdown only gets going once the combo
    // changes; Alarm 2 then returns fire_speed to 1.
    for (const auto& entry : kCombos) {
        if (!Game_Equals(combo, entry.combo)) continue;
        Game_Assign(Game_Self(self, V::fire_speed), double(kComboRapidFire));
        Game_SetBuiltin(self, B::alarm, entry.steps, 2);
    }
}

// Called every step of the walk, so x rises by 3 each time and enemies that appear during the walk
// are removed as well.
void WalkOff(CInstance* self, CInstance* other)
{
    Game_SetBuiltin(self, B::x, Game_Real(Game_Builtin(self, B::x)) + 3);
    Level_DestroyAll(self, other, kLevelEnemy);
    if (Level_ScoreBeats(self, V::hi_score)) Game_WriteOn(kLevelHud, V::new_score, ScriptValue::FromReal(1));
}

// Past x 680 the next level: the progress is counted and raised in the
// save file; after the last one the menu, with trophy 10.
void EndLevel(CInstance* self, CInstance* other)
{
    // A room change takes effect only after the event ends, so the saving below still runs in both
    // branches.
    if (Game_Equals(Game_Builtin(self, B::room), kLastLevel)) {
        Game_Call(self, other, F::room_goto, kLevelMenuRoom);
        Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
        Game_Script(lcl_Script_ini_write_real2, self, other, "Trophy", "10", 1);
        if (Level_ScoreBeats(self, V::hi_score)) {
            const ScriptValue score = Game_Builtin(self, B::score);
            Game_Script(lcl_Script_ini_write_real2, self, other, "Scores", "Story", score);
            // The global is raised along with the file, so later score comparisons in this run use
            // the new record.
            Game_Assign(Game_Global(V::hi_score), score);
        }
        // This closes the file before the progress code below opens it again.
        Game_Script(lcl_Script_close_savefile, self, other, 1);
        Game_Assign(Game_ElementForWrite(Game_Global(V::award), 10), 1.0);
    } else {
        Fast_RoomGotoNext();
    }
    // Stops WalkOff from running again for this level.
    Game_Assign(Game_Self(self, V::level_clear), 0.0);
    Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
    ScriptValue* level = Game_Global(V::current_level);
    Game_AddReal(level, 1);
    // Progress is written only when it grows. Finishing level 3 makes current_level 4: a stored 3
    // becomes 4, while a stored 7 stays, so replaying an early level loses nothing.
    if (Game_Compare(Game_ReadSaved(self, other, "Levels", "Complete", 0, 0, 5), *level) < 0) {
        Game_Script(lcl_Script_ini_write_real2, self, other, "Levels", "Complete", *level);
        Game_Assign(Game_Global(V::level_complete), *level);
    }
    Game_Script(lcl_Script_close_savefile, self, other, 1);
}

// ----------------------------------------------------------- collisions

void PickUp(CInstance* self, CInstance* other, double weapon)
{
    // During rapid fire the pick-up is neither used nor destroyed and gives no score, so the
    // weapon and its alarm stay as the combo set them. Otherwise the weapon lasts 150 steps, until
    // Alarm 2. boss_pown is cleared in both cases.
    if (!Game_Equals(*Game_Self(self, V::fire_speed), kComboRapidFire)) {
        Game_Assign(Game_Self(self, V::fire_speed), weapon);
        Game_SetBuiltin(self, B::alarm, 150.0, 2);
        Level_DestroyOther(self, other);
        Game_SetBuiltin(self, B::score, Game_Real(Game_Builtin(self, B::score)) + 10);
        if (Game_Below(*Game_Global(V::miles), 75)) Game_Assign(Game_Global(V::magic_t), 0.0);
    }
    Game_Assign(Game_Global(V::boss_pown), 0.0);
}

// An obstacle or enemy shot: the world slows, the rhino gains `push`, the
// combo is lost and the view shakes; `countsOnVorle` adds to the boss's
// tally against trophy 4.
void Hit(CInstance* self, CInstance* other, double push, bool countsOnVorle)
{
    // Alarm 1 ends the slowdown after 15 steps and Alarm 3 the shaking after 13. Another hit in
    // that time restarts both alarms, so the effects last longer but do not get stronger.
    SetWorldSpeed(self, kSlowWorld);
    Level_WriteOn(kLevelRhino, B::x, Game_Real(Level_ReadOn(kLevelRhino, B::x)) + push);
    Level_DestroyOther(self, other);
    Game_SetBuiltin(self, B::alarm, 15.0, 1);
    Level_PlayEffect(self, other, 0, "snd_hit");
    Game_Assign(Game_Global(V::combo), 0.0);
    // The tally is touched only while a kLevelVorle instance exists.
    if (countsOnVorle && Fast_InstanceNumber(self, other, kLevelVorle) > 0) Level_CountOn(kLevelVorle, V::vorle_hit);
    Game_Assign(Game_Self(self, V::shake), 1.0);
    Game_SetBuiltin(self, B::alarm, 13.0, 3);
}

} // namespace

// ================================================================ events

void lcl_Object_obj_player_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_player_Create_0");
    frame.Statement(1);
    // Starts the firing chain: the first shot comes after 15 steps, and from then on Alarm 0 sets
    // itself again.
    Game_SetBuiltin(self, B::alarm, 15.0, 0);
    Game_Assign(Game_Self(self, V::fire_speed), 1.0);
    Game_Assign(Game_Self(self, V::shake), 0.0);
    Game_Assign(Game_Self(self, V::level_clear), 0.0);
    Game_Assign(Game_Global(V::old_selection), -1.0);
}

// The alarm fires once per setting, so each weapon branch must set it again or firing ends. The
// early return while rhino_hit is true does just that: no shot and no new alarm.
void lcl_Object_obj_player_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_player_Alarm_0");
    frame.Statement(1);
    if (Game_True(*Game_Global(V::rhino_hit))) return;
    frame.Statement(2);
    const ScriptValue speed = *Game_Self(self, V::fire_speed);
    if (Game_Above(speed, 3) || Game_Equals(speed, 1)) {
        CreateAtSelf(self, kLevelBlast);
        // A higher fire_speed shortens the wait: 13 steps at 1, 3.4 at 5 and 1.6 at 20. The added
        // 1 keeps the wait above one step at any speed.
        Game_SetBuiltin(self, B::alarm, 8 / (Game_Real(speed) / 1.5) + 1, 0);
        if (Game_Below(speed, kComboRapidFire)) Level_PlayEffect(self, other, 2, "snd_shot");
    } else if (Game_Equals(speed, kShotGun)) {
        frame.Statement(3);
        for (double direction : kSpread)
            Level_WriteOn(CreateAtSelf(self, kLevelBlast), B::direction, direction);
        CreateAtSelf(self, kLevelBlast);
        Game_SetBuiltin(self, B::alarm, 6.0, 0);
        Level_PlayEffect(self, other, 2, "snd_shot");
    } else if (Game_Equals(speed, kRockets)) {
        frame.Statement(4);
        CreateAtSelf(self, kLevelRocket);
        Game_SetBuiltin(self, B::alarm, 9.0, 0);
        Level_PlayEffect(self, other, 3, "snd_rocket");
    }
    frame.Statement(5);
    // Inside the loop self is the blast, not the player. It visits older blasts too, turning each
    // sprite to its direction of flight.
    for (CGameWith with(&self, &other, kLevelBlast); with.Running(); with.Next())
        Game_SetBuiltin(self, B::image_angle, Game_Builtin(self, B::direction));
}

void lcl_Object_obj_player_Alarm_1(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_player_Alarm_1");
    frame.Statement(1);
    SetWorldSpeed(self, kWorldSpeed);
}

void lcl_Object_obj_player_Alarm_2(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_player_Alarm_2");
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::fire_speed), 1.0);
}

// Clearing the flag alone would leave the view at its last random offset, so both view positions
// return to 0.
void lcl_Object_obj_player_Alarm_3(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_player_Alarm_3");
    frame.Statement(1);
    Game_Assign(Game_Self(self, V::shake), 0.0);
    Game_SetBuiltin(self, B::view_yview, 0.0, 0);
    Game_SetBuiltin(self, B::view_xview, 0.0, 0);
}

// The highest-numbered pad in use steers.
void lcl_Object_obj_player_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_player_Step_0");
    frame.Statement(1);
    // This test is needed because gamepad_devices is set to 1 even without gamepad support, and
    // the loop would then ask pad 0.
    if (!Game_True(Game_Script(lcl_Script_gamepad_is_supported_2, self, other))) return;
    frame.Statement(2);
    for (int32_t pad = int32_t(Game_Real(*Game_Global(V::gamepad_devices))) - 1; pad >= 0; --pad) {
        if (!PadInUse(self, other, pad)) continue;
        SteerByPad(self, other, pad);
        return;
    }
}

void lcl_Object_obj_player_Step_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_player_Step_2");
    frame.Statement(1);
    Game_Script(lcl_Script_scr_set_depth, self, other);
    frame.Statement(2);
    SteerByKeysOrMouse(self, other);
    frame.Statement(3);
    ComboRapidFire(self);
    frame.Statement(4);
    // At 0.02 a step, the 75 miles that PickUp tests for take 3750 steps.
    Game_AddReal(Game_Global(V::miles), 0.02);
    frame.Statement(5);
    if (Game_True(*Game_Self(self, V::shake))) {
        // Each step picks a fresh offset of up to 15 either way, measured from 0 and not from the
        // last offset, so the view does not drift.
        Game_SetBuiltin(self, B::view_yview, Fast_Random(30) - 15, 0);
        Game_SetBuiltin(self, B::view_xview, Fast_Random(30) - 15, 0);
    }
    frame.Statement(6);
    const bool story = Game_Equals(*Game_Global(V::story_mode), 1);
    if (Game_Equals(*Game_Self(self, V::level_clear), 1) && story && !Game_True(*Game_Global(V::rhino_hit)))
        WalkOff(self, other);
    frame.Statement(7);
    // x is read again after WalkOff, so the step that carries the player past 680 also ends the
    // level.
    if (Game_Above(Game_Builtin(self, B::x), kWalkOffEnd) && story) EndLevel(self, other);
}

// Builds one collision event per subtype, using the number in both the function name and the frame
// label. The event's `other` is what was hit, and Hit destroys it.
#define PLAYER_HIT(subtype, push, countsOnVorle)                                      \
    void lcl_Object_obj_player_Collision_##subtype(CInstance* self, CInstance* other) \
    {                                                                                 \
        CGameUnitFrame frame("lcl_Object_obj_player_Collision_" #subtype);           \
        frame.Statement(1);                                                           \
        Hit(self, other, push, countsOnVorle);                                        \
    }
// Subtypes 14 and 15 push the rhino by 2, 20 and 21 by 1. Only 14 stays out of the boss's tally.
PLAYER_HIT(14, 2, false)
PLAYER_HIT(15, 2, true)
PLAYER_HIT(20, 1, true)
PLAYER_HIT(21, 1, true)

#define PLAYER_PICK_UP(subtype, weapon)                                               \
    void lcl_Object_obj_player_Collision_##subtype(CInstance* self, CInstance* other) \
    {                                                                                 \
        CGameUnitFrame frame("lcl_Object_obj_player_Collision_" #subtype);           \
        frame.Statement(1);                                                           \
        PickUp(self, other, weapon);                                                  \
    }
PLAYER_PICK_UP(24, 3)
PLAYER_PICK_UP(25, 2)
PLAYER_PICK_UP(26, 5)
