// The ships, one family: obj_big_ship (17), obj_ship (18) and
// obj_moving_ship (19). The room gives a ship its look, the look selects
// its firing pattern; each fires on a timer that shortens with the score,
// pays for every hit, and at its death counts one more kill of its kind in
// the save file, with a trophy at the kind's threshold.
#include <cstdint>
#include <string>

#include "Function/Function_Instance.h"
#include "Function/Function_Math.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"
#include "game/GameSave.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// The three markers share the value -1 and the field holding it decides the meaning, so -1 cannot
// serve as a real room, sprite, image speed or sound in these tables.
constexpr int32_t kAny = -1;
constexpr int32_t kUnchanged = -1;
constexpr int32_t kSilent = -1;
// The literal the game gives, not the exact third.
constexpr double kThird = 0.333333333333333;

// What a ship looks like in one room. The sprite set here is later the key that PatternOf searches
// for, so the two lists of a kind have to agree on sprite numbers.
struct SLook {
    int32_t room;
    int32_t sprite;
    double imageSpeed;  // kUnchanged: as the object has it
};

// A firing pattern, chosen by the ship's own sprite (kAny: the fallback).
struct SPattern {
    int32_t sprite;
    // Added to the ship's x for the shot's starting place: at x 600 a dx of -70 starts it at 530.
    double dx;
    int32_t shotSprite;  // kUnchanged: obj_attack's own
    bool sooner;         // alarm 0 lowered by 3
    int32_t sound;       // kSilent: none
    const char* soundName;
};

// One row of data per kind, read by the shared event code below. The rows are constant; what
// changes during play lives in the instance (hp, alarm 0) and in the globals.
struct SShip {
    double firstAlarm;
    double hp;
    // Fire adds a random part drawn from this to base, then hands the sum to Level_Interval. For
    // the big ship that is Fast_Random(50) + 17.
    double randomPart;
    double base;
    double points;
    V counter;
    const char* counterKey;
    // The counter has to be above this, not equal to it: 99 gives the trophy at a count of 100.
    double threshold;
    int32_t trophy;
    // A list shorter than four would be filled with zeros, making an entry for room 0 with sprite
    // 0; kNoLook takes that place instead.
    SLook looks[4];
    // The first match wins, so a kAny entry ends the search and whatever follows it is not
    // reached. Specific sprites therefore stand before kPlain.
    SPattern patterns[5];
};

constexpr SPattern kPlain = {kAny, 0, kUnchanged, false, 6, "snd_enemy"};
// Fills a kind's shorter list of looks; it matches no room.
constexpr SLook kNoLook = {kAny, 0, kUnchanged};

// The values index kShips, so the order here and the order of its rows have to change together.
enum EShip : int32_t { kBigShip, kShip, kMovingShip };
constexpr SShip kShips[] = {
    {15, 8, 50, 17, 500, V::large_t, "large_t", 99, 9,
     {{8, 25, 0.4}, {7, 29, 1.0}, {6, 28, kThird}, {10, 31, kThird}},
     {{28, 0, 12, false, 8, "snd_throwing_star"},
      {29, -70, kUnchanged, false, 6, "snd_enemy"},
      {25, -32, 11, false, 9, "snd_scunk"},
      {31, -100, 13, true, 7, "snd_bullet"},
      kPlain}},
    {15, 6, 30, 30, 400, V::ships_d, "ships_d", 24, 0,
     {{6, 34, kThird}, {7, 32, 0.5}, {8, 33, 0.4}, {10, 36, kUnchanged}},
     {{34, 0, 12, false, 8, "snd_throwing_star"},
      {32, -90, kUnchanged, false, 6, "snd_enemy"},
      {33, -70, 14, true, 7, "snd_bullet"},
      {36, -60, 17, false, 9, "snd_scunk"},
      kPlain}},
    // The moving ship's room 8 look comes with its path (below).
    {25, 5, 30, 20, 500, V::moving_t, "moving_t", 49, 8,
     {{7, 24, kUnchanged}, {6, 23, kThird}, {10, 27, kUnchanged}, kNoLook},
     {{25, -32, 11, false, kSilent, nullptr},
      {23, 0, 12, false, 8, "snd_throwing_star"},
      {27, 0, 13, true, 7, "snd_bullet"},
      kPlain,
      kPlain}},
};

constexpr int32_t kSkunkRoom = 8;
// Also the sprite of the moving ship's first pattern, so in room 8 it fires shots of sprite 11
// from 32 left of itself, without a sound.
constexpr int32_t kSkunkSprite = 25;
constexpr int32_t kSkunkPath = 6;
constexpr int32_t kLoopPath = 0;

bool RoomIs(CInstance* self, int32_t room)
{
    return Game_Equals(Game_Builtin(self, B::room), room);
}

// Sets the look of the first entry for the current room. A room without an entry leaves sprite and
// image speed as they were, which the moving ship relies on in room 8.
void ApplyLook(CInstance* self, const SShip& ship)
{
    for (const SLook& look : ship.looks) {
        if (look.room == kAny || !RoomIs(self, look.room)) continue;
        Game_SetBuiltin(self, B::sprite_index, double(look.sprite));
        if (look.imageSpeed != kUnchanged) Game_SetBuiltin(self, B::image_speed, look.imageSpeed);
        return;
    }
}

// The moving ship loops its path (speed 6, restarting at the end, absolute);
// in room 8 it is the skunk ship on path 6.
void StartMovingShip(CInstance* self, CInstance* other)
{
    int32_t path = kLoopPath;
    if (RoomIs(self, kSkunkRoom)) {
        Game_SetBuiltin(self, B::sprite_index, double(kSkunkSprite));
        Game_SetBuiltin(self, B::image_speed, 0.2);
        path = kSkunkPath;
    }
    Game_Call(self, other, F::path_start, path, 6, 1, 1);
}

void CreateShip(CInstance* self, CInstance* other, EShip kind)
{
    const SShip& ship = kShips[kind];
    Game_SetBuiltin(self, B::alarm, ship.firstAlarm, 0);
    Game_Assign(Game_Self(self, V::hp), ship.hp);
    // Comes before ApplyLook, which would win if both set a sprite. The moving ship's list has no
    // room 8 entry, so the look given here stays; adding one would replace it.
    if (kind == kMovingShip) StartMovingShip(self, other);
    ApplyLook(self, ship);
}

// Goes by the sprite the ship has now, not by the room. A big ship in room 7 got sprite 29 from
// its look, so its pattern has dx -70, obj_attack's own sprite and sound 6. A look whose sprite is
// missing from the patterns falls to kPlain.
const SPattern& PatternOf(CInstance* self, const SShip& ship)
{
    const ScriptValue sprite = Game_Builtin(self, B::sprite_index);
    for (const SPattern& pattern : ship.patterns)
        if (pattern.sprite == kAny || Game_Equals(sprite, pattern.sprite)) return pattern;
    // Not reached with the present rows, since each list holds a kAny entry.
    return kPlain;
}

// The floor of 10 comes before the bullet patterns' 3 steps sooner, so
// they can fire every 7 steps.
void Fire(CInstance* self, CInstance* other, const SShip& ship)
{
    const double interval = Fast_Random(ship.randomPart) + ship.base;
    // An alarm runs out once, so each shot has to set the next one; without this write the ship
    // would fire a single time.
    Game_SetBuiltin(self, B::alarm, Level_Interval(self, other, interval), 0);
    const SPattern& pattern = PatternOf(self, ship);
    const double x = Game_Real(Game_Builtin(self, B::x)) + pattern.dx;
    // The returned id lets the sprite be changed on this one shot, leaving other shots alone.
    const int32_t shot = Fast_InstanceCreate(kLevelShot, float(x), float(Game_Real(Game_Builtin(self, B::y))));
    if (pattern.shotSprite != kUnchanged) Level_WriteOn(shot, B::sprite_index, pattern.shotSprite);
    // Reads alarm 0 back and lowers it, so it has to follow the write above; placed earlier, its
    // change would be overwritten.
    if (pattern.sooner)
        Game_SetBuiltin(self, B::alarm, Game_Real(Game_Builtin(self, B::alarm, 0)) - 3, 0);
    // The silent pattern has a null sound name, and this test keeps it from being passed on.
    if (pattern.sound != kSilent) Level_PlayEffect(self, other, pattern.sound, pattern.soundName);
}

// Takes one hp and pays for the hit, but leaves dying to Die in the step event. Several hits
// before that step are each paid, even when hp is already below 1.
void Hit(CInstance* self, CInstance* other, const SShip& ship, bool rocket)
{
    Game_AddReal(Game_Self(self, V::hp), -1);
    // A rocket is not destroyed by the hit: running its animation starts the explosion, and
    // obj_bomb removes itself at the last frame. Until then it can touch the ship again on later
    // steps, and each such collision costs another hp. A blast is gone after one hit.
    if (rocket) Game_SetBuiltin(other, B::image_speed, 1.0);
    else Level_DestroyOther(self, other);
    Level_PayHit(self, ship.points);
    Level_PlayEffect(self, other, 5, "snd_metal_hit");
}

// Every kill rewrites the statistic; the trophy is written once.
void Die(CInstance* self, CInstance* other, const SShip& ship)
{
    // Runs every step and looks only at hp, so it does not matter what lowered it. A big ship
    // starts at 8 and dies after eight hits, at 0; an hp set directly to -1 ends here too.
    if (!Game_Below(*Game_Self(self, V::hp), 1)) return;
    // Points at a global, not at a variable of the ship, so the count can still be read for the
    // save after Level_DestroySelf.
    ScriptValue* counter = Game_Global(ship.counter);
    Game_AddReal(counter, 1);
    Level_DestroySelf(self, other);
    Game_Script(lcl_Script_open_savefile, self, other, kGameSaveFile);
    Game_Script(lcl_Script_ini_write_real2, self, other, "Stats", ship.counterKey, *counter);
    // With large_t going from 99 to 100 and award[9] at 0, key "9" is written as 1 and award[9]
    // becomes 1. At 101 the award test fails, so only the statistic is written.
    if (Game_Above(*counter, ship.threshold) && Level_AwardEquals0(ship.trophy)) {
        const std::string key = std::to_string(ship.trophy);
        Game_Script(lcl_Script_ini_write_real2, self, other, "Trophy", key.c_str(), 1);
        Game_Assign(Game_ElementForWrite(Game_Global(V::award), ship.trophy), 1.0);
    }
    // Closes with saving, so both keys have to be written before it; the statistic and the trophy
    // share one opening of the file.
    Game_Script(lcl_Script_close_savefile, self, other, 1);
}

} // namespace

// Defines the five events of one object. Create passes the kind itself, because CreateShip treats
// the moving ship apart; the others need only its row. Collision 2 is the blast and collision 3
// the rocket, which is all that the last argument of Hit tells apart.
#define SHIP_EVENTS(object, kind)                                                     \
    void lcl_Object_##object##_Create_0(CInstance* self, CInstance* other)            \
    {                                                                                 \
        CGameUnitFrame frame("lcl_Object_" #object "_Create_0");                     \
        frame.Statement(1);                                                           \
        CreateShip(self, other, kind);                                                \
    }                                                                                 \
    void lcl_Object_##object##_Alarm_0(CInstance* self, CInstance* other)             \
    {                                                                                 \
        CGameUnitFrame frame("lcl_Object_" #object "_Alarm_0");                      \
        frame.Statement(1);                                                           \
        Fire(self, other, kShips[kind]);                                              \
    }                                                                                 \
    void lcl_Object_##object##_Step_0(CInstance* self, CInstance* other)              \
    {                                                                                 \
        CGameUnitFrame frame("lcl_Object_" #object "_Step_0");                       \
        frame.Statement(1);                                                           \
        Die(self, other, kShips[kind]);                                               \
    }                                                                                 \
    void lcl_Object_##object##_Collision_2(CInstance* self, CInstance* other)         \
    {                                                                                 \
        CGameUnitFrame frame("lcl_Object_" #object "_Collision_2");                  \
        frame.Statement(1);                                                           \
        Hit(self, other, kShips[kind], false);                                        \
    }                                                                                 \
    void lcl_Object_##object##_Collision_3(CInstance* self, CInstance* other)         \
    {                                                                                 \
        CGameUnitFrame frame("lcl_Object_" #object "_Collision_3");                  \
        frame.Statement(1);                                                           \
        Hit(self, other, kShips[kind], true);                                         \
    }
// A further kind needs an EShip value, a kShips row at the same position and a line here.
SHIP_EVENTS(obj_big_ship, kBigShip)
SHIP_EVENTS(obj_ship, kShip)
SHIP_EVENTS(obj_moving_ship, kMovingShip)
