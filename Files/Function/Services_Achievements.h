// The achievement cache: pending achievement and score submissions, kept
// in a queue that is written whole to "<user>achievementcache.dat" in the
// save area after every change and read back at start-up, and the
// per-frame step that hands the oldest entry to the platform's achievement
// service. This platform has no such service, so the queue is only loaded
// and saved.
//
// Cache file layout (little-endian, no header, no count): the entries from
// head to tail, each
//   u32 kind | name bytes | 0 | u32 value (integer or float bits)
// so an entry takes 9 bytes plus its name's length.
#pragma once

#include <cstdint>

// Kinds of entry: 1 carries a signed 32-bit integer, 2 and 3 a 32-bit
// float. Any other kind is kept in the file as it is and dropped only when
// it reaches the head of the queue.
constexpr uint32_t kAchievementKindInt = 1;
constexpr uint32_t kAchievementKindFloat = 2;
constexpr uint32_t kAchievementKindFloatAlt = 3;

// The queue takes entries while it holds at most this many, so its largest
// size is one more.
constexpr int32_t kAchievementCacheLimit = 2048;
// Frames to wait after a failed or discarded submission.
constexpr int32_t kAchievementRetryFrames = 600;

// Submission states.
enum : int32_t {
    ACHIEVEMENT_IDLE = 0,
    ACHIEVEMENT_WAITING = 1,
    ACHIEVEMENT_SUCCEEDED = 2,
    ACHIEVEMENT_FAILED = 3,
    ACHIEVEMENT_RETRY_WAIT = 4,
};

// One queued submission: one memory-manager block holding the record and,
// right after it, the zero-terminated name that `name` points to.
struct AchievementCacheEntry {
    AchievementCacheEntry* next;      // toward the tail
    AchievementCacheEntry* previous;  // toward the head
    uint32_t kind;
    char* name;
    uint32_t value;  // the 4 bytes the adder passed, unchanged
};

struct AchievementCache {
    AchievementCacheEntry* head;  // oldest
    AchievementCacheEntry* tail;
    bool available;
    int32_t count;
    int32_t state;
    AchievementCacheEntry* current;  // handed to the platform, awaiting its answer
    int32_t countdown;
    int32_t readPosition;  // while the file is being read
};

// The one cache of the runner.
extern AchievementCache AchievementQueue;

// Creates the cache's lock and empties the queue (registration, first).
void AchievementCache_Init();
// Reads the cache file into an empty queue; nothing when the queue holds
// entries. A cut last entry is dropped with the complete ones before it
// kept.
void AchievementCache_Load();
// Writes the whole queue to the cache file; an empty queue writes an empty
// file, so entries already submitted cannot come back at the next start.
void AchievementCache_Save();
// The submission step, once a frame.
void AchievementCache_Update();
// Sets the available flag from the platform (false here).
void Platform_InitAchievements();
// Frees every entry and returns to the start state (tests).
void AchievementCache_Reset();

// Links a new entry (kind, a copy of the name, the 4 bytes at `value`) at
// the tail and saves, while the queue holds at most kAchievementCacheLimit
// entries; otherwise nothing.
void AchievementCache_Add(uint32_t kind, const char* name, const void* value);
// AchievementCache_Load, then AchievementCache_Add.
void AchievementCache_LoadAndAdd(uint32_t kind, const char* name, const void* value);
// Links an entry at the tail / takes it out of the list without freeing it.
void AchievementCache_Append(AchievementCacheEntry* entry);
void AchievementCache_Unlink(AchievementCacheEntry* entry);
// Unlinks and frees the entry, then saves.
void AchievementCache_Remove(AchievementCacheEntry* entry);
void AchievementCache_SetAvailable(bool available);
bool AchievementCache_IsAvailable();
// The platform's answer: ACHIEVEMENT_SUCCEEDED or ACHIEVEMENT_FAILED.
void AchievementCache_SetState(int32_t state);

// The file's field readers: each reads at *position and moves it past the
// field; false, with *position unchanged, when the field does not lie
// whole within `length` bytes. A name points into `bytes`.
bool AchievementCache_ReadU32(const uint8_t* bytes, int32_t length, int32_t* position, uint32_t* value);
bool AchievementCache_ReadString(const uint8_t* bytes, int32_t length, int32_t* position, const char** text);
// Their writing counterparts; the caller sized the buffer.
void AchievementCache_WriteU32(uint8_t* bytes, int32_t* position, uint32_t value);
void AchievementCache_WriteString(uint8_t* bytes, int32_t* position, const char* text);

// The platform's achievement service; none on this platform.
bool Platform_AchievementsAvailable();
int32_t Platform_AchievementSubmitInt(uint32_t kind, const char* name, int32_t value);
int32_t Platform_AchievementSubmitFloat(uint32_t kind, const char* name, float value);
