// obj_creator (object 28), the spawner of every level room. It has no
// step of its own and lives on three alarms: traffic from the right edge
// at a pace that quickens with the score, as long as the player keeps to
// the left half; a walker every 600 steps; and the level's boss, once.
#include <cstdint>

#include "Function/Function_Instance.h"
#include "Function/Function_Math.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;

constexpr double kFirstTraffic = 150;
constexpr double kWalkerPeriod = 600;
constexpr double kSurvivalBossStep = 1800;
constexpr double kStoryBossStep = 1750;
constexpr double kTrafficLimitX = 320;
constexpr double kEdgeMargin = 80;
constexpr double kSlowestTraffic = 40;
constexpr double kFastestTraffic = 15;
constexpr float kBossX = 300;
constexpr float kBossY = 300;

constexpr int32_t kGranny = 23;
constexpr int32_t kJogger = 22;

// Wall, block, ship, big ship, the three pickups, moving ship.
constexpr int32_t kTraffic[] = {21, 20, 18, 17, 26, 25, 24, 19};
constexpr int32_t kWalkers[] = {1, 2};
constexpr int32_t kSurvivalBosses[] = {12, 9, 10, 11, 13};

// The story boss of each level room, 6 to 10.
constexpr struct {
    int32_t room;
    int32_t boss;
} kStoryBosses[] = {{6, 12}, {7, 13}, {8, 10}, {9, 11}, {10, 9}};

// choose(...) over the list: each entry with the same chance.
template <size_t N>
int32_t Choose(const int32_t (&options)[N])
{
    ScriptValue values[N];
    ScriptValue* pointers[N];
    for (size_t i = 0; i < N; ++i) {
        values[i] = ScriptValue::FromReal(options[i]);
        pointers[i] = &values[i];
    }
    ScriptValue chosen;
    Fast_Choose(&chosen, int32_t(N), pointers);
    return int32_t(Game_Real(chosen));
}

double Real(CInstance* self, B variable)
{
    return Game_Real(Game_Builtin(self, variable));
}

// The first player's x; a room without one reads as 0, so traffic goes on.
ScriptValue PlayerX()
{
    const ScriptValue x = Level_ReadOn(kLevelPlayer, B::x);
    return x.Kind() == KIND_UNDEFINED ? ScriptValue::FromReal(0) : x;
}

void SendTraffic(CInstance* self, CInstance* other)
{
    const double w = Real(self, B::room_width);
    const double h = Real(self, B::room_height);
    // The height is drawn before the object.
    const double r = Fast_Random(h - 2 * kEdgeMargin);
    Fast_InstanceCreate(Choose(kTraffic), float(w), float(r + kEdgeMargin));
    double t = kSlowestTraffic - Level_Difficulty(self, other);
    if (Game_Below(ScriptValue::FromReal(t), kFastestTraffic)) t = kFastestTraffic;
    Game_SetBuiltin(self, B::alarm, t, 0);
}

void SendStoryBoss(CInstance* self)
{
    const ScriptValue room = Game_Builtin(self, B::room);
    for (const auto& entry : kStoryBosses)
        if (Game_Equals(room, entry.room)) Fast_InstanceCreate(entry.boss, kBossX, kBossY);
}

} // namespace

void lcl_Object_obj_creator_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_creator_Create_0");
    frame.Statement(1);
    Game_SetBuiltin(self, B::alarm, kFirstTraffic, 0);
    frame.Statement(2);
    Game_SetBuiltin(self, B::alarm, kWalkerPeriod, 1);
    frame.Statement(3);
    const bool survival = Game_Equals(*Game_Global(V::story_mode), 0);
    Game_SetBuiltin(self, B::alarm, survival ? kSurvivalBossStep : kStoryBossStep, 2);
}

// Once the player stands at x 320 or more the alarm is not set again: the
// traffic stops for the rest of the room (a boss's death re-arms it).
void lcl_Object_obj_creator_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_creator_Alarm_0");
    frame.Statement(1);
    if (Game_Below(PlayerX(), kTrafficLimitX)) SendTraffic(self, other);
}

void lcl_Object_obj_creator_Alarm_1(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_creator_Alarm_1");
    frame.Statement(1);
    const int32_t walker = Choose(kWalkers);
    frame.Statement(2);
    if (walker == 1) Fast_InstanceCreate(kGranny, 0, float(150 + Fast_Random(400)));
    frame.Statement(3);
    if (walker == 2) {
        const double h = Real(self, B::room_height);
        Fast_InstanceCreate(kJogger, float(150 + Fast_Random(490)), float(h));
    }
    frame.Statement(4);
    Game_SetBuiltin(self, B::alarm, kWalkerPeriod, 1);
}

void lcl_Object_obj_creator_Alarm_2(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_creator_Alarm_2");
    frame.Statement(1);
    if (Game_Equals(*Game_Global(V::story_mode), 1)) {
        SendStoryBoss(self);
        return;
    }
    frame.Statement(2);
    Fast_InstanceCreate(Choose(kSurvivalBosses), kBossX, kBossY);
}
