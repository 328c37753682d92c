#include "Function/Services_Achievements.h"

#include "Function/Services_Builtins.h"

void F_AchievementAvailable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementLogin(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementLogout(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementPost(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementIncrement(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementPostScore(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementEvent(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementReset(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementShowAchievements(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementShowLeaderboards(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementShow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementLoadFriends(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementLoadLeaderboard(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementLoadProgress(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementGetPic(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementGetInfo(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementSendChallenge(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementGetChallenges(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_AchievementShowChallengeNotifications(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

void AchievementCache_Init() {}
void AchievementCache_Load() {}
void AchievementCache_Save() {}
void AchievementCache_Update() {}
void Platform_InitAchievements() {}
void AchievementCache_Reset() {}
