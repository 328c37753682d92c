// Achievements and statistics against the test library: nothing is set
// before the statistics arrive, changes of a frame are stored once at its
// end, a refused store is tried again next frame, and records of another
// game change nothing.
#include <gtest/gtest.h>

#include <string>

#include "Steam/SteamInterfaces.h"
#include "SteamTestSupport.h"

namespace {

class SteamStats : public CSteamTest {
protected:
    // Steam started and the statistics arrived.
    void StartWithStats()
    {
        StartSteam();
        Settle();
        ASSERT_EQ(CallReal("steam_stats_ready"), 1.0);
    }
};

}  // namespace

TEST_F(SteamStats, ASetBeforeTheStatsArriveStoresNothing)
{
    StartSteam();
    EXPECT_EQ(CallReal("steam_stats_ready"), 0.0);
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("ACH_WIN")}), 0.0);
    EXPECT_EQ(CallReal("steam_set_stat_int", {Text("kills"), Real(3)}), 0.0);
    EXPECT_EQ(CallReal("steam_get_stat_int", {Text("kills")}), 0.0);
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("ACH_WIN")}), 0.0);
    EXPECT_EQ(Call("steam_reset_all_stats").Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Calls(), "") << "nothing set before the statistics arrived";
    Frame();
    EXPECT_EQ(DebugText(), "Received stats and achievements from Steam\n");
    EXPECT_EQ(CallCount("ISteamUserStats::StoreStats"), 0) << "nothing was pending";
    EXPECT_EQ(CallReal("steam_stats_ready"), 1.0);
}

// One store for the frame's three changes, after them, at the end of the
// Steam update; none the frame after.
TEST_F(SteamStats, ThreeSetsMakeOneStoreAtTheFramesEnd)
{
    StartWithStats();
    for (const char* name : {"kills", "deaths", "wins"})
        EXPECT_EQ(CallReal("steam_set_stat_int", {Text(name), Real(7)}), 1.0);
    EXPECT_EQ(CallCount("ISteamUserStats::StoreStats"), 0);
    Frame();
    EXPECT_EQ(CallCount("ISteamUserStats::StoreStats"), 1);
    EXPECT_TRUE(SteamTest_InOrder(
        Calls(), {"ISteamUserStats::SetStat wins 7\n", "SteamAPI_RunCallbacks\n", "ISteamUserStats::StoreStats\n"}))
        << Calls();
    EXPECT_EQ(DebugText(), "StoreStats called\n");
    Frame();
    EXPECT_EQ(CallCount("ISteamUserStats::StoreStats"), 1);
    EXPECT_EQ(DebugText(), "StoreStats called\nStoreStats - success\n");
    EXPECT_EQ(CallReal("steam_get_stat_int", {Text("deaths")}), 7.0);
}

TEST_F(SteamStats, ARefusedStoreIsTriedNextFrame)
{
    StartWithStats();
    fake.set("store_stats", 0);
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("ACH_WIN")}), 1.0);
    Frame();
    Frame();
    EXPECT_EQ(CallCount("ISteamUserStats::StoreStats"), 2);
    fake.set("store_stats", 1);
    Frame();
    Frame();
    EXPECT_EQ(CallCount("ISteamUserStats::StoreStats"), 3) << "accepted at the third frame, then nothing pending";
}

// A failed arrival is reported and not asked again; another game's record
// is ignored without a line; this game's record makes the stats ready.
TEST_F(SteamStats, AnotherGamesRecordChangesNothing)
{
    InstallLibrary();
    fake.set("stats_result", 2);
    Register(480);
    ClearDebugText();
    Frame();
    EXPECT_EQ(DebugText(), "RequestStats - failed: 2\n");
    EXPECT_EQ(CallReal("steam_stats_ready"), 0.0);
    const UserStatsReceived_t other{999, kSteamResultOK, 1};
    QueueCallback(UserStatsReceived_t::kCallback, &other, sizeof other);
    const UserStatsStored_t otherStored{999, kSteamResultOK};
    QueueCallback(UserStatsStored_t::kCallback, &otherStored, sizeof otherStored);
    Frame();
    EXPECT_EQ(CallReal("steam_stats_ready"), 0.0);
    EXPECT_EQ(DebugText(), "RequestStats - failed: 2\n") << "nothing logged for another game";
    const UserStatsReceived_t ours{480, kSteamResultOK, 1};
    QueueCallback(UserStatsReceived_t::kCallback, &ours, sizeof ours);
    Frame();
    EXPECT_EQ(CallReal("steam_stats_ready"), 1.0);
}

TEST_F(SteamStats, StoreResultLines)
{
    StartWithStats();
    const struct {
        int32_t code;
        const char* line;
    } cases[] = {{kSteamResultOK, "StoreStats - success\n"},
                 {kSteamResultInvalidParam, "StoreStats - some failed to validate\n"},
                 {2, "Error storing stats\n"}};
    for (const auto& c : cases) {
        ClearDebugText();
        const UserStatsStored_t stored{480, c.code};
        QueueCallback(UserStatsStored_t::kCallback, &stored, sizeof stored);
        Frame();
        EXPECT_EQ(DebugText(), c.line);
    }
    ClearDebugText();
    UserAchievementStored_t achievement{};
    achievement.gameId = 480;
    QueueCallback(UserAchievementStored_t::kCallback, &achievement, sizeof achievement);
    Frame();
    EXPECT_EQ(DebugText(), "achievement store SUCCESS\n");
}

// Gets of unknown names answer 0; floats narrow; a reset is undefined and
// stores at the next frame.
TEST_F(SteamStats, GetsSetsAndResets)
{
    StartWithStats();
    EXPECT_EQ(CallReal("steam_get_stat_float", {Text("unknown")}), 0.0);
    EXPECT_EQ(CallReal("steam_get_stat_int", {Text("unknown")}), 0.0);
    EXPECT_EQ(CallReal("steam_set_stat_float", {Text("speed"), Real(0.1)}), 1.0);
    EXPECT_EQ(CallReal("steam_get_stat_float", {Text("speed")}), double(0.1f));
    EXPECT_EQ(CallReal("steam_set_stat_avg_rate", {Text("rate"), Real(10), Real(4)}), 1.0);
    EXPECT_EQ(CallReal("steam_get_stat_avg_rate", {Text("rate")}), 2.5);
    EXPECT_EQ(CallReal("steam_set_achievement", {Text("ACH")}), 1.0);
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("ACH")}), 1.0);
    EXPECT_EQ(CallReal("steam_clear_achievement", {Text("ACH")}), 1.0);
    EXPECT_EQ(CallReal("steam_get_achievement", {Text("ACH")}), 0.0);
    Frame();
    Forget();
    EXPECT_EQ(Call("steam_reset_all_stats_achievements").Kind(), uint32_t(KIND_UNDEFINED));
    Frame();
    EXPECT_EQ(Calls(), "ISteamUserStats::ResetAllStats 1\nSteamAPI_RunCallbacks\nISteamUserStats::StoreStats\n");
}
