/*
 * Puts script built-ins on top of Steam's achievement and statistics interface, steered by two
 * flags. Steam_UserStats_Init binds the callbacks and requests the values; the received callback
 * then raises s_statsReceived, which opens the gets, sets, clears and resets. Changes raise
 * s_storePending, and Steam_UserStats_Update turns that into a StoreStats call.
 * Steam_UserStats_Shutdown drops both flags, so a later start waits for fresh values.
 */
#include "Steam/Steam_UserStats.h"

#include "Platform/Console.h"
#include "Steam/Steam_Builtins.h"
#include "Steam/Steam_Callbacks.h"
#include "Steam/Steam_Leaderboards.h"

namespace {

// Raised only by OnUserStatsReceived on a good result. A failed result does not lower it again;
// Init and Shutdown do.
bool s_statsReceived = false;
// True while a change or reset still has to be sent by StoreStats.
bool s_storePending = false;

// Records of another game are passed over, as are all records while there
// is no utils interface to say which game this is.
bool ForThisGame(uint64_t gameId)
{
    uint64_t current = 0;
    return Steam_CurrentGameId(&current) && current == gameId;
}

// The three bindings, registered in declaration order and so unregistered
// in the reverse one.
struct UserStatCallbacks : CSteamAllocated {
    // Each binding is given this object's address, so the object must not move while bound. Init
    // therefore makes it on the heap and Shutdown deletes it.
    UserStatCallbacks()
        : stored(this, &UserStatCallbacks::OnUserStatsStored),
          achievementStored(this, &UserStatCallbacks::OnAchievementStored),
          received(this, &UserStatCallbacks::OnUserStatsReceived)
    {
    }

    void OnUserStatsReceived(UserStatsReceived_t* record)
    {
        if (!ForThisGame(record->gameId)) return;
        // A failure leaves the flag as it was. The only request here is made in Init, so after a
        // failed first answer the built-ins keep answering 0.
        if (record->result != kSteamResultOK) {
            DebugConsole->Output("RequestStats - failed: %d\n", record->result);
            return;
        }
        DebugConsole->Output("Received stats and achievements from Steam\n");
        s_statsReceived = true;
    }

    void OnUserStatsStored(UserStatsStored_t* record)
    {
        // The outcome is only logged. s_storePending was already settled by StoreStats' return
        // value, so an error reported here does not mark another store.
        if (!ForThisGame(record->gameId)) return;
        DebugConsole->Output("%s", record->result == kSteamResultOK ? "StoreStats - success\n"
                                   : record->result == kSteamResultInvalidParam
                                       ? "StoreStats - some failed to validate\n"
                                       : "Error storing stats\n");
    }

    void OnAchievementStored(UserAchievementStored_t* record)
    {
        if (ForThisGame(record->gameId)) DebugConsole->Output("achievement store SUCCESS\n");
    }

    CCallback<UserStatCallbacks, UserStatsStored_t> stored;
    CCallback<UserStatCallbacks, UserAchievementStored_t> achievementStored;
    CCallback<UserStatCallbacks, UserStatsReceived_t> received;
};

UserStatCallbacks* s_callbacks = nullptr;

// The interface for a get, set or clear: null, with the answer set, while
// Steam is not running (-1) or the statistics have not arrived (0).
ISteamUserStats* StatsFor(ScriptValue* result)
{
    // The answer is written before each test, so a caller can simply return on null. When the
    // interface is returned the answer already holds 0, which the getters leave in place if their
    // read fails.
    Steam_SetReal(result, -1.0);
    ISteamUserStats* stats = Steam_Ready(Steam_GetUserStats);
    if (stats == nullptr) return nullptr;
    Steam_SetReal(result, 0.0);
    return s_statsReceived ? stats : nullptr;
}

void AnswerChange(ScriptValue* result, bool accepted)
{
    // The flag is raised but not lowered here: a refused change must not cancel the store owed to
    // an earlier accepted one.
    if (accepted) s_storePending = true;
    Steam_SetReal(result, accepted ? 1.0 : 0.0);
}

void ResetAll(bool achievementsToo)
{
    // Resets give the script no answer, so an unready state just returns. Otherwise the reset is
    // sent with the next store, like a set or clear.
    ISteamUserStats* stats = Steam_Ready(Steam_GetUserStats);
    if (stats == nullptr || !s_statsReceived) return;
    stats->ResetAllStats(achievementsToo);
    s_storePending = true;
}

}  // namespace

void Steam_UserStats_Init()
{
    s_callbacks = new UserStatCallbacks();
    Leaderboard_CreateTable();
    s_statsReceived = false;
    s_storePending = false;
    // Asked last, when the callbacks are bound to hear the answer and the flags are cleared.
    if (ISteamUserStats* stats = Steam_GetUserStats()) stats->RequestCurrentStats();
}

void Steam_UserStats_Update()
{
    ISteamUserStats* stats = Steam_GetUserStats();
    if (!s_storePending || !s_statsReceived || stats == nullptr) return;
    DebugConsole->Output("StoreStats called\n");
    // StoreStats returns true when it takes the request. Three sets in one frame thus cost one
    // call; if it returns false, the flag stays true and the next update calls again.
    s_storePending = !stats->StoreStats();
}

void Steam_UserStats_Shutdown()
{
    // Deleting null does nothing, so this also holds when Init did not run.
    delete s_callbacks;
    s_callbacks = nullptr;
    Leaderboard_FreeTable();
    s_statsReceived = false;
    s_storePending = false;
}

// ============================================================ built-ins

void F_SteamSetAchievement(ScriptValue* result, ScriptValue* args)
{
    if (ISteamUserStats* stats = StatsFor(result))
        AnswerChange(result, stats->SetAchievement(Steam_TextArgument(args, 0)));
}

void F_SteamGetAchievement(ScriptValue* result, ScriptValue* args)
{
    ISteamUserStats* stats = StatsFor(result);
    // The return value says whether the read worked, and achieved says whether it is unlocked.
    // Both are needed for 1; an unknown name and a locked achievement both answer 0.
    bool achieved = false;
    if (stats != nullptr && stats->GetAchievement(Steam_TextArgument(args, 0), &achieved) && achieved)
        Steam_SetReal(result, 1.0);
}

void F_SteamClearAchievement(ScriptValue* result, ScriptValue* args)
{
    if (ISteamUserStats* stats = StatsFor(result))
        AnswerChange(result, stats->ClearAchievement(Steam_TextArgument(args, 0)));
}

void F_SteamSetStatInt(ScriptValue* result, ScriptValue* args)
{
    ISteamUserStats* stats = StatsFor(result);
    if (stats == nullptr) return;
    const char* name = Steam_TextArgument(args, 0);
    // The type of value picks the integer form of SetStat. Rejected arguments are checked after
    // the reads and before the call, so Steam sees no bad value and the answer stays 0.
    const int32_t value = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejected()) AnswerChange(result, stats->SetStat(name, value));
}

void F_SteamSetStatFloat(ScriptValue* result, ScriptValue* args)
{
    ISteamUserStats* stats = StatsFor(result);
    if (stats == nullptr) return;
    const char* name = Steam_TextArgument(args, 0);
    // The script's double is narrowed to float, which picks the float form of SetStat.
    const float value = float(ZQGetReal(args, 1));
    if (!ZQArgumentsRejected()) AnswerChange(result, stats->SetStat(name, value));
}

void F_SteamSetStatAvgRate(ScriptValue* result, ScriptValue* args)
{
    ISteamUserStats* stats = StatsFor(result);
    if (stats == nullptr) return;
    const char* name = Steam_TextArgument(args, 0);
    const float count = float(ZQGetReal(args, 1));
    const double length = ZQGetReal(args, 2);
    if (!ZQArgumentsRejected()) AnswerChange(result, stats->UpdateAvgRateStat(name, count, length));
}

void F_SteamGetStatInt(ScriptValue* result, ScriptValue* args)
{
    ISteamUserStats* stats = StatsFor(result);
    // A failed read and a stored 0 give the same answer.
    int32_t value = 0;
    if (stats != nullptr && stats->GetStat(Steam_TextArgument(args, 0), &value)) Steam_SetReal(result, value);
}

// Also steam_get_stat_avg_rate: an average rate is read as a float.
void F_SteamGetStatFloat(ScriptValue* result, ScriptValue* args)
{
    ISteamUserStats* stats = StatsFor(result);
    float value = 0.0f;
    if (stats != nullptr && stats->GetStat(Steam_TextArgument(args, 0), &value)) Steam_SetReal(result, double(value));
}

void F_SteamResetAllStats(ScriptValue*, ScriptValue*)
{
    ResetAll(false);
}

void F_SteamResetAllStatsAchievements(ScriptValue*, ScriptValue*)
{
    ResetAll(true);
}

void F_SteamStatsReady(ScriptValue* result, ScriptValue*)
{
    // Answers -1 without Steam, 0 while waiting and 1 once gets and sets can go through.
    Steam_SetReal(result, -1.0);
    if (Steam_Ready(Steam_GetUserStats) != nullptr) Steam_SetReal(result, s_statsReceived ? 1.0 : 0.0);
}
