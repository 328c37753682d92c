// The achievement cache: pending achievement and score submissions, kept
// in a queue that is written whole to "<user>achievementcache.dat" in the
// save area after every change and read back at start-up, and the
// per-frame step that hands the oldest entry to the platform's achievement
// service. This platform has no such service, so the queue is only loaded
// and saved.
#pragma once

#include <cstdint>

// Creates the cache's lock and empties the queue (registration, first).
void AchievementCache_Init();
// Reads the cache file into an empty queue.
void AchievementCache_Load();
// Writes the whole queue to the cache file.
void AchievementCache_Save();
// The submission step, once a frame.
void AchievementCache_Update();
// Sets the available flag from the platform (false here).
void Platform_InitAchievements();
// Frees every entry and returns to the start state (tests).
void AchievementCache_Reset();
