/*
 * Keeps a first-in, first-out queue of submissions in AchievementQueue and feeds its head to a
 * platform hook, one entry at a time. Additions, removals and requeues each end in a save, so
 * waiting entries can be picked up by a later run. AchievementCache_Update drives the states: the
 * head is handed over, the answer arrives through AchievementCache_SetState, and the next update
 * removes the entry or moves it to the tail and waits. AchievementCache_Init must run before
 * Platform_InitAchievements, because it clears the available flag. The script built-ins at the end
 * leave the entries alone; they read at most that flag and call empty hooks.
 */
#include "Function/Services_Achievements.h"

#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Services_Builtins.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/PlatformLayer.h"
#include "Support/LoadSave.h"

// Zero-filled is already a valid empty queue: null head and tail, count 0 and state
// ACHIEVEMENT_IDLE. The available flag starts false, so updates do nothing until it is set and an
// entry is added.
AchievementCache AchievementQueue = {};

namespace {

// Joined to the user name without a separator, so "player" gives "playerachievementcache.dat".
// After a change here, entries saved under the old name are no longer found.
constexpr const char* kCacheFileSuffix = "achievementcache.dat";
// Kind, terminator and value around an entry's name.
constexpr int32_t kEntryFixedBytes = 9;

// Held by the submission step only; lives until the process ends.
Mutex& CacheMutex()
{
    // Built on the first call, which AchievementCache_Init makes, so the lock exists before the
    // first update. C++ guards the construction of a local static against concurrent first calls.
    static Mutex mutex("comsachievementcache");
    return mutex;
}

// "<user>achievementcache.dat"; false when there is no user or the name
// does not fit.
bool CacheFileName(char* out, size_t size)
{
    const char* user = Platform_GetUserName();
    if (user == nullptr) return false;
    const int written = snprintf(out, size, "%s%s", user, kCacheFileSuffix);
    // snprintf returns the length it wanted to write, without the terminator, so a cut name shows
    // as written >= size. With a 256-byte buffer and the 20-character suffix, a user name of 235
    // characters fits and one of 236 does not.
    return written >= 0 && size_t(written) < size;
}

AchievementCacheEntry* NewEntry(uint32_t kind, const char* name, const void* value)
{
    const size_t nameLength = strlen(name);
    // Record, name and terminator share one block, so a single free releases them together. The
    // name "level1" adds 7 bytes to the record's size.
    auto* entry = static_cast<AchievementCacheEntry*>(
        MemoryManager_Alloc(sizeof(AchievementCacheEntry) + nameLength + 1, __FILE__, __LINE__, true));
    if (entry == nullptr) return nullptr;
    entry->kind = kind;
    entry->name = reinterpret_cast<char*>(entry + 1);
    memcpy(entry->name, name, nameLength + 1);
    // Copies bits without converting them, so `value` must point to at least 4 readable bytes. The
    // kind alone tells later whether they are an integer or a float.
    memcpy(&entry->value, value, sizeof entry->value);
    return entry;
}

bool IsSubmittableKind(uint32_t kind)
{
    return kind == kAchievementKindInt || kind == kAchievementKindFloat || kind == kAchievementKindFloatAlt;
}

// Bytes the queue takes in the file; -1 past what one file write takes.
int64_t SavedSize()
{
    // Summed in 64 bits so that the total cannot wrap before it is compared with INT32_MAX. An
    // entry named "level1" counts 9 + 6 = 15 bytes, which must equal what AchievementCache_Save
    // writes for it (4 + 7 + 4), because the writers check no bounds.
    int64_t size = 0;
    for (const AchievementCacheEntry* e = AchievementQueue.head; e != nullptr; e = e->next)
        size += kEntryFixedBytes + int64_t(strlen(e->name));
    return size <= INT32_MAX ? size : -1;
}

// Reads one entry at the read position and adds it (when the queue has
// room); false at a cut entry, which is dropped.
bool LoadEntry(const uint8_t* bytes, int32_t length)
{
    // The fields are read through a local position that is stored back only when the three reads
    // succeed. After a cut entry readPosition therefore still marks that entry's start, which
    // AchievementCache_Load reports.
    int32_t position = AchievementQueue.readPosition;
    uint32_t kind = 0;
    const char* name = nullptr;
    uint32_t value = 0;
    if (!AchievementCache_ReadU32(bytes, length, &position, &kind) ||
        !AchievementCache_ReadString(bytes, length, &position, &name) ||
        !AchievementCache_ReadU32(bytes, length, &position, &value))
        return false;
    AchievementQueue.readPosition = position;
    // The name still points into `bytes`; the add copies it, so the buffer can be freed after
    // loading. An entry the full queue refuses is passed over, and reading goes on.
    AchievementCache_Add(kind, name, &value);
    return true;
}

// State 0: the head goes to the platform; an entry of an unknown kind is
// dropped and starts the retry wait.
void SubmitHead()
{
    AchievementCacheEntry* entry = AchievementQueue.head;
    if (entry == nullptr) return;
    if (!IsSubmittableKind(entry->kind)) {
        // Frees the entry, so nothing below may read it. It was never made current, so no pointer
        // to it stays behind.
        AchievementCache_Remove(entry);
        AchievementQueue.countdown = kAchievementRetryFrames;
        AchievementQueue.state = ACHIEVEMENT_RETRY_WAIT;
        return;
    }
    // Set before the hand-over: a platform may answer at once.
    AchievementQueue.current = entry;
    AchievementQueue.state = ACHIEVEMENT_WAITING;
    if (entry->kind == kAchievementKindInt) {
        int32_t value;
        memcpy(&value, &entry->value, sizeof value);
        // The return value is not used. The answer counts once it comes through
        // AchievementCache_SetState; until then the queue stays in ACHIEVEMENT_WAITING and updates
        // leave it alone.
        Platform_AchievementSubmitInt(entry->kind, entry->name, value);
    } else {
        float value;
        // Restores the float from its bits. A plain assignment would convert the number instead:
        // 0x3F800000 would become 1065353216.0 rather than 1.0.
        memcpy(&value, &entry->value, sizeof value);
        Platform_AchievementSubmitFloat(entry->kind, entry->name, value);
    }
}

// State 3: the entry goes behind all others and waits.
void RequeueCurrent()
{
    // Countdown and state are set before the null test, so a failure without a current entry also
    // leaves ACHIEVEMENT_FAILED.
    AchievementQueue.countdown = kAchievementRetryFrames;
    AchievementQueue.state = ACHIEVEMENT_RETRY_WAIT;
    AchievementCacheEntry* entry = AchievementQueue.current;
    AchievementQueue.current = nullptr;
    if (entry == nullptr) return;
    // Unlinking comes first because the append overwrites both links. When the first of three
    // entries fails, the order becomes second, third, first, so one failing entry does not hold up
    // the others.
    AchievementCache_Unlink(entry);
    AchievementCache_Append(entry);
    AchievementCache_Save();
}

// Clears `current` before the entry is freed, so it does not dangle. There is no wait after a
// success: the next update submits the new head.
void FinishCurrent()
{
    AchievementCacheEntry* entry = AchievementQueue.current;
    AchievementQueue.current = nullptr;
    AchievementQueue.state = ACHIEVEMENT_IDLE;
    if (entry != nullptr) AchievementCache_Remove(entry);
}

// A countdown of 600 reaches 0 on the 600th update spent here, and the update after that submits.
// Time passes only while the queue is available and holds entries, since AchievementCache_Update
// returns early otherwise.
void CountDown()
{
    if (AchievementQueue.countdown > 0) AchievementQueue.countdown -= 1;
    if (AchievementQueue.countdown == 0) AchievementQueue.state = ACHIEVEMENT_IDLE;
}

}  // namespace

// ================================================================ queue

void AchievementCache_Append(AchievementCacheEntry* entry)
{
    // The entry must not be linked at this point, as both links are overwritten. Saving is left to
    // the caller.
    entry->next = nullptr;
    entry->previous = AchievementQueue.tail;
    if (AchievementQueue.tail != nullptr) AchievementQueue.tail->next = entry;
    else AchievementQueue.head = entry;
    AchievementQueue.tail = entry;
    AchievementQueue.count += 1;
}

// The entry must be in the queue: a null link is taken to mean that it is the head or the tail.
// Passing an entry that is already unlinked would set both ends to null and lose the list.
void AchievementCache_Unlink(AchievementCacheEntry* entry)
{
    if (entry->previous != nullptr) entry->previous->next = entry->next;
    else AchievementQueue.head = entry->next;
    if (entry->next != nullptr) entry->next->previous = entry->previous;
    else AchievementQueue.tail = entry->previous;
    entry->next = nullptr;
    entry->previous = nullptr;
    AchievementQueue.count -= 1;
}

void AchievementCache_Remove(AchievementCacheEntry* entry)
{
    AchievementCache_Unlink(entry);
    MemoryManager_Free(entry);
    AchievementCache_Save();
}

void AchievementCache_Add(uint32_t kind, const char* name, const void* value)
{
    // The null test has to come before NewEntry, which measures the name with strlen.
    if (name == nullptr || AchievementQueue.count > kAchievementCacheLimit) return;
    AchievementCacheEntry* entry = NewEntry(kind, name, value);
    if (entry == nullptr) {
        ErrorConsole->Output("Achievement cache: no memory for the entry %s\n", name);
        return;
    }
    AchievementCache_Append(entry);
    AchievementCache_Save();
}

void AchievementCache_LoadAndAdd(uint32_t kind, const char* name, const void* value)
{
    // Loading first puts the saved entries ahead of the new one. Otherwise the save made by the
    // add would replace the file with the new entry alone.
    AchievementCache_Load();
    AchievementCache_Add(kind, name, value);
}

void AchievementCache_SetAvailable(bool available)
{
    AchievementQueue.available = available;
}

bool AchievementCache_IsAvailable()
{
    return AchievementQueue.available;
}

// Records the answer only; the entry is removed or requeued by the next AchievementCache_Update,
// under the lock.
void AchievementCache_SetState(int32_t state)
{
    AchievementQueue.state = state;
}

void AchievementCache_Init()
{
    CacheMutex();
    AchievementCache_Reset();
}

void AchievementCache_Reset()
{
    AchievementCacheEntry* entry = AchievementQueue.head;
    while (entry != nullptr) {
        // Read before the free, since the link lies inside the block being released.
        AchievementCacheEntry* next = entry->next;
        MemoryManager_Free(entry);
        entry = next;
    }
    // Also clears the available flag, the state and the countdown. The cache file is not touched,
    // so its entries can be loaded again.
    AchievementQueue = AchievementCache{};
}

// ========================================================== file fields

bool AchievementCache_ReadU32(const uint8_t* bytes, int32_t length, int32_t* position, uint32_t* value)
{
    // Compares the bytes left instead of adding 4 to the position, so the test cannot overflow.
    // With length 10 and position 7 only 3 bytes are left and the read fails.
    if (*position < 0 || length - *position < 4) return false;
    const uint8_t* at = bytes + *position;
    *value = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    *position += 4;
    return true;
}

bool AchievementCache_ReadString(const uint8_t* bytes, int32_t length, int32_t* position, const char** text)
{
    if (*position < 0 || *position >= length) return false;
    // The search stops at the end of the data, so a name without a terminator is refused rather
    // than read past the buffer. An empty name is valid and moves the position by 1.
    const void* end = memchr(bytes + *position, 0, size_t(length - *position));
    if (end == nullptr) return false;
    *text = reinterpret_cast<const char*>(bytes + *position);
    *position = int32_t(static_cast<const uint8_t*>(end) - bytes) + 1;
    return true;
}

void AchievementCache_WriteU32(uint8_t* bytes, int32_t* position, uint32_t value)
{
    uint8_t* at = bytes + *position;
    // Lowest byte first whatever the machine's byte order: 0x01020304 is written as 04 03 02 01.
    for (int32_t i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
    *position += 4;
}

void AchievementCache_WriteString(uint8_t* bytes, int32_t* position, const char* text)
{
    const size_t size = strlen(text) + 1;
    memcpy(bytes + *position, text, size);
    *position += int32_t(size);
}

// ========================================================= load and save

void AchievementCache_Save()
{
    char fileName[256];
    if (!CacheFileName(fileName, sizeof fileName)) return;
    const int64_t size = SavedSize();
    // Returns before the write, so the file keeps its earlier content.
    if (size < 0) {
        ErrorConsole->Output("Achievement cache: too large to save\n");
        return;
    }
    uint8_t* bytes = size > 0 ? static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, false))
                              : nullptr;
    if (size > 0 && bytes == nullptr) {
        ErrorConsole->Output("Achievement cache: no memory to save\n");
        return;
    }
    int32_t position = 0;
    for (const AchievementCacheEntry* e = AchievementQueue.head; e != nullptr; e = e->next) {
        AchievementCache_WriteU32(bytes, &position, e->kind);
        AchievementCache_WriteString(bytes, &position, e->name);
        AchievementCache_WriteU32(bytes, &position, e->value);
    }
    LoadSave_WriteSaveFile(fileName, bytes, size);
    MemoryManager_Free(bytes);
}

void AchievementCache_Load()
{
    char fileName[256];
    // Loading into a queue that holds entries would append the saved ones a second time.
    if (AchievementQueue.count != 0 || !CacheFileName(fileName, sizeof fileName)) return;
    if (!LoadSave_SaveFileExists(fileName)) return;
    int32_t length = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(fileName, &length);
    if (bytes == nullptr) return;
    AchievementQueue.readPosition = 0;
    // Each entry added here saves the queue, so the file is rewritten while its old content is
    // being read. That does not disturb the loop, which works on the copy in memory.
    while (AchievementQueue.readPosition < length) {
        if (!LoadEntry(bytes, length)) {
            DebugConsole->Output("Achievement cache: dropped a cut entry at byte %d of %s\n",
                                 AchievementQueue.readPosition, fileName);
            break;
        }
    }
    MemoryManager_Free(bytes);
}

// ============================================================ submission

void AchievementCache_Update()
{
    // Tested before locking, so a frame with nothing to submit does not take the mutex.
    if (!AchievementQueue.available || AchievementQueue.count == 0) return;
    MutexScope lock(CacheMutex());
    switch (AchievementQueue.state) {
    case ACHIEVEMENT_IDLE: SubmitHead(); break;
    case ACHIEVEMENT_SUCCEEDED: FinishCurrent(); break;
    case ACHIEVEMENT_FAILED: RequeueCurrent(); break;
    case ACHIEVEMENT_RETRY_WAIT: CountDown(); break;
    // Covers ACHIEVEMENT_WAITING: nothing more is submitted until the platform has answered.
    default: break;
    }
}

// ======================================================= platform service

bool Platform_AchievementsAvailable()
{
    return false;
}

int32_t Platform_AchievementSubmitInt(uint32_t, const char*, int32_t)
{
    return 0;
}

int32_t Platform_AchievementSubmitFloat(uint32_t, const char*, float)
{
    return 0;
}

void Platform_InitAchievements()
{
    AchievementCache_SetAvailable(Platform_AchievementsAvailable());
}

namespace {

// The service's operations behind the built-ins; this platform has none,
// so each takes its values and does nothing.
void Platform_AchievementLogin() {}
void Platform_AchievementLogout() {}
void Platform_AchievementPost(const char*, float) {}
void Platform_AchievementIncrement(const char*, float) {}
void Platform_AchievementPostScore(const char*, int32_t) {}
void Platform_AchievementEvent(const char*) {}
void Platform_AchievementReset() {}
void Platform_AchievementShowAchievements() {}
void Platform_AchievementShowLeaderboards() {}
void Platform_AchievementShow(int32_t, const char*) {}
void Platform_AchievementLoadFriends() {}
void Platform_AchievementLoadLeaderboard(const char*, int32_t, int32_t, int32_t) {}
void Platform_AchievementLoadProgress() {}
void Platform_AchievementGetPic(const char*) {}
void Platform_AchievementGetInfo(const char*) {}
void Platform_AchievementSendChallenge(const char*, const char*, int32_t, int32_t, const char*) {}
void Platform_AchievementGetChallenges() {}
void Platform_AchievementShowChallengeNotifications(int32_t, int32_t, int32_t) {}

void SetZero(ScriptValue* result)
{
    *result = ScriptValue::FromReal(0.0);
}

// The post built-ins take exactly a string and a plain real; integer and
// bool kinds are refused. Reported misuse hands nothing on.
bool PostArgumentsPass(ScriptValue* result, int32_t argumentCount, const ScriptValue* args)
{
    // Set before the checks, so a refused call answers 0.0 as well.
    SetZero(result);
    if (argumentCount != 2) {
        Error_ShowRuntime("Illegal argument count", false);
        return false;
    }
    if (args[0].Kind() != KIND_STRING || args[1].Kind() != KIND_NUMBER) {
        Error_ShowRuntime("Illegal argument type", false);
        return false;
    }
    // Well-formed arguments also stop here while the service is unavailable, without an error
    // message.
    return AchievementQueue.available;
}

}  // namespace

// ============================================================= built-ins

void F_AchievementAvailable(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    *result = ScriptValue::FromReal(AchievementCache_IsAvailable() ? 1.0 : 0.0);
}

void F_AchievementLogin(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementLogin();
}

void F_AchievementLogout(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementLogout();
}

void F_AchievementPost(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    // The values are fetched only after the check has passed, so the getters see a string and a
    // real.
    if (PostArgumentsPass(result, argumentCount, args))
        Platform_AchievementPost(ZQGetString(args, 0), ZQGetFloat(args, 1));
}

void F_AchievementIncrement(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (PostArgumentsPass(result, argumentCount, args))
        Platform_AchievementIncrement(ZQGetString(args, 0), ZQGetFloat(args, 1));
}

void F_AchievementPostScore(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (PostArgumentsPass(result, argumentCount, args))
        Platform_AchievementPostScore(ZQGetString(args, 0), ZQGetInt32(args, 1));
}

void F_AchievementEvent(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ErrorConsole->Output("Calling F_Ruvo_AchievementEvent\n");
    Platform_AchievementEvent(ZQGetString(args, 0));
    SetZero(result);
}

void F_AchievementReset(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementReset();
}

void F_AchievementShowAchievements(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementShowAchievements();
}

void F_AchievementShowLeaderboards(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementShowLeaderboards();
}

void F_AchievementShow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Platform_AchievementShow(ZQGetInt32(args, 0), ZQGetString(args, 1));
}

void F_AchievementLoadFriends(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementLoadFriends();
}

void F_AchievementLoadLeaderboard(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Platform_AchievementLoadLeaderboard(ZQGetString(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2),
                                        ZQGetInt32(args, 3));
    SetZero(result);
}

void F_AchievementLoadProgress(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementLoadProgress();
    SetZero(result);
}

void F_AchievementGetPic(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Platform_AchievementGetPic(ZQGetString(args, 0));
}

void F_AchievementGetInfo(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Platform_AchievementGetInfo(ZQGetString(args, 0));
    SetZero(result);
}

void F_AchievementSendChallenge(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Platform_AchievementSendChallenge(ZQGetString(args, 0), ZQGetString(args, 1), ZQGetInt32(args, 2),
                                      ZQGetInt32(args, 3), ZQGetString(args, 4));
    SetZero(result);
}

void F_AchievementGetChallenges(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    Platform_AchievementGetChallenges();
}

void F_AchievementShowChallengeNotifications(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Platform_AchievementShowChallengeNotifications(ZQGetInt32(args, 0), ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}
