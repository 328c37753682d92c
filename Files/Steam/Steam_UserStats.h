// Achievements and user statistics. Steam holds the values locally once
// the current user's statistics have arrived; every accepted change marks
// a store pending, and the frame's Steam update sends one store for all
// changes since the last accepted one. The module also owns the
// leaderboard table's lifetime (Steam_Leaderboards).
//
// Main thread only.
#pragma once

struct ScriptValue;

// Binds the three statistics callbacks, makes the leaderboard table and
// asks Steam for the current statistics.
void Steam_UserStats_Init();
// The store of pending changes, once the statistics have arrived; a
// refused store is tried again next frame.
void Steam_UserStats_Update();
// Unbinds the callbacks and frees the leaderboard table and queue.
void Steam_UserStats_Shutdown();

void F_SteamSetAchievement(ScriptValue* result, ScriptValue* args);
void F_SteamGetAchievement(ScriptValue* result, ScriptValue* args);
void F_SteamClearAchievement(ScriptValue* result, ScriptValue* args);
void F_SteamSetStatInt(ScriptValue* result, ScriptValue* args);
void F_SteamSetStatFloat(ScriptValue* result, ScriptValue* args);
void F_SteamSetStatAvgRate(ScriptValue* result, ScriptValue* args);
void F_SteamGetStatInt(ScriptValue* result, ScriptValue* args);
void F_SteamGetStatFloat(ScriptValue* result, ScriptValue* args);
void F_SteamResetAllStats(ScriptValue* result, ScriptValue* args);
void F_SteamResetAllStatsAchievements(ScriptValue* result, ScriptValue* args);
void F_SteamStatsReady(ScriptValue* result, ScriptValue* args);
