// Leaderboards. Game code names boards by text, Steam by handles it hands
// out only after an asynchronous find. A table keeps every board met so
// far; each is found once, uploads and downloads for a board wait in a
// queue until it is found, and their results become Steam events: an
// upload's as a map, a download's as a JSON text of its entries inside a
// map, delivered by its asynchronous request (Async/HttpRequest.h).
//
// Board names are kept in 128-byte fields, so a name of 128 bytes or more
// is refused with a line and -1.
//
// The request list is shared with the HTTP thread: a download's request is
// looked up, and its record changed, only under "HttpMutex".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Steam/SteamInterfaces.h"

struct HTTP_REQ_CONTEXT;
struct ScriptValue;

constexpr int32_t kLeaderboardNameCapacity = 128;
constexpr int32_t kLeaderboardMaxEntries = 100;
constexpr int32_t kLeaderboardTableGrowth = 64;
// An upload carries at most this many bytes of a buffer.
constexpr int32_t kLeaderboardMaxDetailBytes = 256;

struct SLeaderboardDetails {
    int32_t count;
    int32_t values[kLeaderboardMaxDetails];
};

// A download's receive buffer (28,944 bytes, made filled with 0xFF): the
// board, its name, the entry count and up to 100 entries with their
// details.
struct SLeaderboardDownload {
    SteamLeaderboard_t board;
    char name[kLeaderboardNameCapacity];
    int32_t entryCount;
    LeaderboardEntry_t entries[kLeaderboardMaxEntries];
    SLeaderboardDetails details[kLeaderboardMaxEntries];
};
static_assert(sizeof(SLeaderboardDownload) == 28944, "a download's buffer is 28,944 bytes");

// The table, made empty with room for 64 boards; and freed with every
// queued request.
void Leaderboard_CreateTable();
void Leaderboard_FreeTable();
// The post id counter back to 1 (tests).
void Leaderboard_Reset();

// The entries text of the first `count` entries of a download (count at
// most 100), each name the one nameOf gives for the entry's user: a new
// memory-manager text, null without memory. Names are written as JSON
// strings: '"' and '\' escaped, newline and tab as \n and \t, every other
// control character as \u00XX.
using TLeaderboardPersonaName = const char* (*)(uint64_t user);
char* Leaderboard_WriteEntriesText(const SLeaderboardDownload* download, int32_t count, TLeaderboardPersonaName nameOf);

// The download request's process callback: event 69 with its map.
int32_t Leaderboard_ProcessDownload(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);

void F_SteamCreateLeaderboard(ScriptValue* result, ScriptValue* args);
void F_SteamUploadScore(ScriptValue* result, ScriptValue* args);
void F_SteamUploadScoreExt(ScriptValue* result, ScriptValue* args);
void F_SteamUploadScoreBuffer(ScriptValue* result, ScriptValue* args);
void F_SteamUploadScoreBufferExt(ScriptValue* result, ScriptValue* args);
void F_SteamDownloadScores(ScriptValue* result, ScriptValue* args);
void F_SteamDownloadScoresAroundUser(ScriptValue* result, ScriptValue* args);
void F_SteamDownloadFriendsScores(ScriptValue* result, ScriptValue* args);
