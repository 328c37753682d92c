// The spawner of a level room in the built game, with a fixed generator:
// its three alarms from its creation, the traffic interval by score, the
// stop once the player stands right of x 320 (until a boss dies), the
// walkers and the boss by mode and room.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Code/StackTrace.h"
#include "Function/Function_Math.h"
#include "LevelTestSupport.h"
#include "Room/Room_Events.h"

using namespace game_test;

namespace {

constexpr int32_t kCastle = 6;
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kGranny = 23;
constexpr int32_t kJogger = 22;
constexpr int32_t kTrafficObjects[] = {17, 18, 19, 20, 21, 24, 25, 26};
constexpr int32_t kBossObjects[] = {9, 10, 11, 12, 13};

// While it lives, the Create of each watched object first notes where the
// spawner stood when it made the instance: the statement number in the
// spawner's stack-trace frame, the one a runtime error inside that Create
// would show for the spawner. The Create itself then runs as compiled.
class CCreateWatch {
public:
    explicit CCreateWatch(const std::vector<int32_t>& objects)
    {
        Made().clear();
        for (int32_t object : objects) {
            int32_t holder = -1;
            CEvent* create = Event_Find(object, EVENT_CREATE, 0, &holder);
            if (create == nullptr || create->code == nullptr || create->code->compiledFunction == nullptr) continue;
            CCode* code = create->code;
            if (Originals().count(code) != 0) continue;
            Originals()[code] = code->compiledFunction;
            m_entries.push_back({code->compiledFunction->unitName, &Noted});
            code->compiledFunction = &m_entries.back();
        }
        // Resolvers keep the function a handler's code calls.
        ++Object_EventGeneration;
    }
    ~CCreateWatch()
    {
        for (const auto& [code, original] : Originals()) code->compiledFunction = original;
        Originals().clear();
        ++Object_EventGeneration;
    }
    CCreateWatch(const CCreateWatch&) = delete;
    CCreateWatch& operator=(const CCreateWatch&) = delete;

    struct SMade {
        int32_t object;
        std::string unit;  // the spawner's unit, "" when it had no frame
        int32_t statement;
    };
    static std::vector<SMade>& Made()
    {
        static std::vector<SMade> made;
        return made;
    }

private:
    static std::map<CCode*, const SCompiledFunction*>& Originals()
    {
        static std::map<CCode*, const SCompiledFunction*> originals;
        return originals;
    }
    static void Noted(CInstance* self, CInstance* other)
    {
        SMade made{self->object_index, "", -1};
        for (const SStackTraceFrame* f = StackTrace_Innermost(); f != nullptr; f = f->previous) {
            if (strncmp(f->unitName, "lcl_Object_obj_creator_", 23) != 0) continue;
            made.unit = f->unitName;
            made.statement = f->statement;
            break;
        }
        Made().push_back(made);
        int32_t holder = -1;
        Originals().at(Event_Find(self->object_index, EVENT_CREATE, 0, &holder)->code)->function(self, other);
    }

    std::deque<SCompiledFunction> m_entries;
};

class SpawnerTest : public LevelTest {
protected:
    void SetUp() override
    {
        Boot();
        Enter(kCastle);
        SetGlobal(V::story_mode, 0);
    }

    // A fresh spawner in place of the placed one, its alarms as its Create
    // sets them.
    CInstance* FreshSpawner()
    {
        for (CInstance* placed : Live(kSpawner)) Fast_InstanceDestroy(placed, placed, 0, nullptr);
        return Make(kSpawner, 0, 0);
    }

    template <size_t N>
    std::vector<CInstance*> All(const int32_t (&objects)[N]) const
    {
        std::vector<CInstance*> found;
        for (int32_t object : objects)
            for (CInstance* instance : Live(object)) found.push_back(instance);
        return found;
    }
    size_t Traffic() const { return All(kTrafficObjects).size(); }

    // Runs alarm 0 of the spawner now, as its alarm would.
    void FireTraffic(CInstance* spawner)
    {
        SetBuiltin(spawner, B::alarm, -1, 0);
        lcl_Object_obj_creator_Alarm_0(spawner, spawner);
    }
};

// Create: 150, 600, and 1800 (survival) or 1750 (story). The first object
// from the right edge comes in the 150th step, at x 640.
TEST_F(SpawnerTest, TheFirstTrafficComesAtStep150)
{
    SetGlobal(V::story_mode, 1);
    CInstance* story = FreshSpawner();
    EXPECT_EQ(Builtin(story, B::alarm, 2), 1750.0);
    SetGlobal(V::story_mode, 0);
    CInstance* spawner = FreshSpawner();
    EXPECT_EQ(Builtin(spawner, B::alarm, 0), 150.0);
    EXPECT_EQ(Builtin(spawner, B::alarm, 1), 600.0);
    EXPECT_EQ(Builtin(spawner, B::alarm, 2), 1800.0);
    m_harness->Step(149);
    EXPECT_EQ(Traffic(), 0u);
    m_harness->Step(1);
    const std::vector<CInstance*> made = All(kTrafficObjects);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->xstart, 640.0f);
    EXPECT_GE(made[0]->ystart, 80.0f);
    EXPECT_LT(made[0]->ystart, 400.0f);
    EXPECT_EQ(Builtin(spawner, B::alarm, 0), 39.0) << "score 0";
}

// The interval by score, down to the fastest 15: a score just past 800000
// would make it 14 and is held at 15, as is anything faster. Every object
// lies between 80 and 400 and each of the eight kinds comes.
TEST_F(SpawnerTest, TheIntervalShortensWithTheScore)
{
    CInstance* spawner = Live(kSpawner)[0];
    const struct {
        double score, interval;
    } kCases[] = {{0, 39}, {1, 38}, {33333, 38}, {33334, 37}, {100000, 36}, {500000, 24},
                  {766666, 16}, {766667, 15}, {800000, 15}, {800001, 15}, {833334, 15}, {10000000, 15}};
    for (const auto& c : kCases) {
        SetScore(c.score);
        FireTraffic(spawner);
        EXPECT_EQ(Builtin(spawner, B::alarm, 0), c.interval) << c.score;
    }
    SetScore(0);
    for (int32_t i = 0; i < 80; ++i) FireTraffic(spawner);
    std::set<int32_t> kinds;
    for (CInstance* made : All(kTrafficObjects)) {
        kinds.insert(made->object_index);
        EXPECT_EQ(made->xstart, 640.0f);
        EXPECT_GE(made->ystart, 80.0f);
        EXPECT_LT(made->ystart, 400.0f);
    }
    EXPECT_EQ(kinds.size(), 8u);
}

// With the player at x 320 or more when alarm 0 fires, the traffic stops
// for good, even when the player comes back; a boss's death re-arms it.
TEST_F(SpawnerTest, TrafficStopsRightOfTheMiddleUntilABossDies)
{
    CInstance* spawner = Live(kSpawner)[0];
    SetBuiltin(m_player, B::x, 320);
    SetBuiltin(spawner, B::alarm, 1, 0);
    m_harness->Step(1);
    EXPECT_EQ(Traffic(), 0u);
    EXPECT_LE(Builtin(spawner, B::alarm, 0), 0.0) << "not set again";
    SetBuiltin(m_player, B::x, 200);
    m_harness->Step(60);
    EXPECT_EQ(Traffic(), 0u);

    CInstance* boss = Make(kMask, 300, 300);
    SetBuiltin(boss, B::alarm, -1, 0);
    SetSlot(boss, V::hp, 0);
    m_harness->Step(1);
    EXPECT_EQ(Builtin(spawner, B::alarm, 0), 45.0);
    m_harness->Step(45);
    EXPECT_EQ(Traffic(), 1u);
    SetBuiltin(spawner, B::alarm, -1, 2);
}

// Without a player its x reads as 0: the traffic goes on.
TEST_F(SpawnerTest, WithoutAPlayerTrafficGoesOn)
{
    CInstance* spawner = Live(kSpawner)[0];
    Fast_InstanceDestroy(m_player, m_player, 0, nullptr);
    FireTraffic(spawner);
    EXPECT_EQ(Traffic(), 1u);
    EXPECT_EQ(Builtin(spawner, B::alarm, 0), 39.0);
}

// Every 600 steps a granny at x 0, y 150-550, or a jogger on the bottom
// edge, x 150-640; both kinds come.
TEST_F(SpawnerTest, WalkersEvery600Steps)
{
    CInstance* spawner = FreshSpawner();
    SetBuiltin(spawner, B::alarm, -1, 0);
    SetBuiltin(spawner, B::alarm, -1, 2);
    m_harness->Step(599);
    EXPECT_EQ(Count(kGranny) + Count(kJogger), 0u);
    m_harness->Step(1);
    EXPECT_EQ(Count(kGranny) + Count(kJogger), 1u);
    EXPECT_EQ(Builtin(spawner, B::alarm, 1), 600.0);
    std::set<int32_t> kinds;
    for (int32_t i = 0; i < 40; ++i) {
        SetBuiltin(spawner, B::alarm, -1, 1);
        lcl_Object_obj_creator_Alarm_1(spawner, spawner);
        EXPECT_EQ(Builtin(spawner, B::alarm, 1), 600.0);
    }
    for (CInstance* granny : Live(kGranny)) {
        kinds.insert(kGranny);
        EXPECT_EQ(granny->xstart, 0.0f);
        EXPECT_GE(granny->ystart, 150.0f);
        EXPECT_LT(granny->ystart, 550.0f);
    }
    for (CInstance* jogger : Live(kJogger)) {
        kinds.insert(kJogger);
        EXPECT_EQ(jogger->ystart, 480.0f);
        EXPECT_GE(jogger->xstart, 150.0f);
        EXPECT_LT(jogger->xstart, 640.0f);
    }
    EXPECT_EQ(kinds.size(), 2u);
}

// Story: the room's boss at (300, 300), in each level room; none outside
// rooms 6-10.
TEST_F(SpawnerTest, TheStoryBossByRoom)
{
    SetGlobal(V::story_mode, 1);
    const struct {
        int32_t room, boss;
    } kCases[] = {{6, kBoss}, {7, kExabolt}, {8, kMask}, {9, kBoss2}, {10, kVorle}};
    for (const auto& c : kCases) {
        if (c.room != kCastle) Enter(c.room);
        SetGlobal(V::story_mode, 1);
        CInstance* spawner = Live(kSpawner)[0];
        lcl_Object_obj_creator_Alarm_2(spawner, spawner);
        const std::vector<CInstance*> bosses = All(kBossObjects);
        ASSERT_EQ(bosses.size(), 1u) << c.room;
        EXPECT_EQ(bosses[0]->object_index, c.boss) << c.room;
        EXPECT_EQ(bosses[0]->xstart, 300.0f);
        EXPECT_EQ(bosses[0]->ystart, 300.0f);
    }
    Game_Call(m_globe, m_globe, EGameFunction::room_goto, kMenuRoom);
    m_harness->Step(1);
    ASSERT_EQ(m_harness->Room(), kMenuRoom);
    SetGlobal(V::story_mode, 1);
    CInstance* spawner = Make(kSpawner, 0, 0);
    lcl_Object_obj_creator_Alarm_2(spawner, spawner);
    EXPECT_EQ(All(kBossObjects).size(), 0u);
}

// Survival: one of the five at (300, 300), each drawn in time.
TEST_F(SpawnerTest, TheSurvivalBossIsOneOfFive)
{
    CInstance* spawner = Live(kSpawner)[0];
    std::set<int32_t> drawn;
    for (int32_t i = 0; i < 30; ++i) {
        lcl_Object_obj_creator_Alarm_2(spawner, spawner);
        const std::vector<CInstance*> bosses = All(kBossObjects);
        ASSERT_EQ(bosses.size(), 1u);
        drawn.insert(bosses[0]->object_index);
        EXPECT_EQ(bosses[0]->xstart, 300.0f);
        Fast_InstanceDestroy(bosses[0], bosses[0], 0, nullptr);
        m_harness->Step(1);
    }
    EXPECT_EQ(drawn, (std::set<int32_t>{9, 10, 11, 12, 13}));
}

// The places come from the generator's draws and nothing else: with the
// generator at a known seed, a walker lands exactly where a choice of kind
// then one draw over its band put it (a granny's y over 400 from 150, a
// jogger's x over 490 from 150), and traffic where a draw over the height
// less the two 80 margins, then a choice among the eight kinds in their
// order, put it.
TEST_F(SpawnerTest, PlacesAreTheGeneratorsDrawsOverTheirBands)
{
    CInstance* spawner = Live(kSpawner)[0];
    const auto choose = [](std::vector<double> options) {
        std::vector<ScriptValue> values;
        for (double option : options) values.push_back(ScriptValue::FromReal(option));
        std::vector<ScriptValue*> pointers;
        for (ScriptValue& value : values) pointers.push_back(&value);
        ScriptValue chosen;
        Fast_Choose(&chosen, int32_t(pointers.size()), pointers.data());
        return Game_Real(chosen);
    };
    const auto madeBy = [&](const std::vector<int32_t>& objects, auto fire) {
        std::set<CInstance*> before;
        for (int32_t object : objects)
            for (CInstance* instance : Live(object)) before.insert(instance);
        fire();
        std::vector<CInstance*> made;
        for (int32_t object : objects)
            for (CInstance* instance : Live(object))
                if (before.count(instance) == 0) made.push_back(instance);
        return made;
    };
    std::set<double> walkers;
    for (int32_t seed = 1; seed <= 16; ++seed) {
        Random_SetSeed(seed);
        const double walker = choose({1, 2});
        const double draw = Fast_Random(walker == 1 ? 400 : 490);
        walkers.insert(walker);
        Random_SetSeed(seed);
        const std::vector<CInstance*> made =
            madeBy({kGranny, kJogger}, [&] { lcl_Object_obj_creator_Alarm_1(spawner, spawner); });
        ASSERT_EQ(made.size(), 1u) << seed;
        if (walker == 1) {
            EXPECT_EQ(made[0]->object_index, kGranny) << seed;
            EXPECT_EQ(made[0]->xstart, 0.0f) << seed;
            EXPECT_EQ(made[0]->ystart, float(150 + draw)) << seed;
        } else {
            EXPECT_EQ(made[0]->object_index, kJogger) << seed;
            EXPECT_EQ(made[0]->xstart, float(150 + draw)) << seed;
            EXPECT_EQ(made[0]->ystart, 480.0f) << seed;
        }
    }
    EXPECT_EQ(walkers.size(), 2u);
    const std::vector<int32_t> traffic(std::begin(kTrafficObjects), std::end(kTrafficObjects));
    for (int32_t seed = 1; seed <= 16; ++seed) {
        Random_SetSeed(seed);
        const double draw = Fast_Random(480 - 2 * 80);
        const double kind = choose({21, 20, 18, 17, 26, 25, 24, 19});
        Random_SetSeed(seed);
        const std::vector<CInstance*> made = madeBy(traffic, [&] { FireTraffic(spawner); });
        ASSERT_EQ(made.size(), 1u) << seed;
        EXPECT_EQ(made[0]->object_index, int32_t(kind)) << seed;
        EXPECT_EQ(made[0]->xstart, 640.0f) << seed;
        EXPECT_EQ(made[0]->ystart, float(draw + 80)) << seed;
    }
}

// Each instance the spawner makes runs its Create while the spawner's
// frame shows the statement that made it, which an error inside that
// Create reports for the spawner: traffic at statement 1 of alarm 0, a
// granny at 2 and a jogger at 3 of alarm 1, the story boss at 1 and the
// survival boss at 2 of alarm 2.
TEST_F(SpawnerTest, WhatTheSpawnerMakesSeesTheStatementThatMadeIt)
{
    CInstance* spawner = Live(kSpawner)[0];
    std::vector<int32_t> watched(std::begin(kTrafficObjects), std::end(kTrafficObjects));
    watched.insert(watched.end(), std::begin(kBossObjects), std::end(kBossObjects));
    watched.push_back(kGranny);
    watched.push_back(kJogger);
    CCreateWatch watch(watched);
    using SSeen = std::map<int32_t, std::set<std::string>>;
    // Where the spawner stood, by the object made.
    const auto seen = [](const auto& fire) {
        CCreateWatch::Made().clear();
        fire();
        SSeen out;
        for (const CCreateWatch::SMade& m : CCreateWatch::Made())
            out[m.object].insert(m.unit + ":" + std::to_string(m.statement));
        return out;
    };
    const SSeen traffic = seen([&] {
        for (int32_t i = 0; i < 40; ++i) FireTraffic(spawner);
    });
    EXPECT_GE(traffic.size(), 2u) << "kinds of traffic seen";
    for (const auto& [object, places] : traffic)
        EXPECT_EQ(places, std::set<std::string>{"lcl_Object_obj_creator_Alarm_0:1"}) << object;
    const SSeen walkers = seen([&] {
        for (int32_t seed = 1; seed <= 16; ++seed) {
            Random_SetSeed(seed);
            lcl_Object_obj_creator_Alarm_1(spawner, spawner);
        }
    });
    EXPECT_EQ(walkers, (SSeen{{kGranny, {"lcl_Object_obj_creator_Alarm_1:2"}},
                              {kJogger, {"lcl_Object_obj_creator_Alarm_1:3"}}}));
    SetGlobal(V::story_mode, 1);
    EXPECT_EQ(seen([&] { lcl_Object_obj_creator_Alarm_2(spawner, spawner); }),
              (SSeen{{kBoss, {"lcl_Object_obj_creator_Alarm_2:1"}}}))
        << "the story boss of the castle";
    for (CInstance* boss : All(kBossObjects)) Fast_InstanceDestroy(boss, boss, 0, nullptr);
    SetGlobal(V::story_mode, 0);
    const SSeen survival = seen([&] { lcl_Object_obj_creator_Alarm_2(spawner, spawner); });
    ASSERT_EQ(survival.size(), 1u);
    EXPECT_EQ(survival.begin()->second, std::set<std::string>{"lcl_Object_obj_creator_Alarm_2:2"});
}

// The player's x decides against 320 itself: just left of it the traffic
// goes on.
TEST_F(SpawnerTest, JustLeftOfTheMiddleTrafficGoesOn)
{
    CInstance* spawner = Live(kSpawner)[0];
    SetBuiltin(m_player, B::x, 319.5);
    FireTraffic(spawner);
    EXPECT_EQ(Traffic(), 1u);
    EXPECT_EQ(Builtin(spawner, B::alarm, 0), 39.0);
}

} // namespace
