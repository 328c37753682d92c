// The achievement cache file read at start-up. Whatever the bytes, the
// queue must be a well-linked list of at most 2,049 entries, and since the
// load saves after each entry it takes, the file it leaves must be the
// input's first bytes: the complete entries before any cut, in order.
#include <cstdint>
#include <cstring>
#include <string>

#include "Function/Services_Achievements.h"
#include "Platform/MemoryManager.h"
#include "FuzzSupport.h"
#include "Support/LoadSave.h"

namespace {

const char kCacheFile[] = "playerachievementcache.dat";

void CheckLinks()
{
    int32_t count = 0;
    const AchievementCacheEntry* previous = nullptr;
    for (const AchievementCacheEntry* e = AchievementQueue.head; e != nullptr; e = e->next) {
        if (e->previous != previous) Fuzz_Fail("entry %d links back to the wrong entry", count);
        previous = e;
        count += 1;
    }
    if (previous != AchievementQueue.tail) Fuzz_Fail("the tail is not the last entry");
    if (count != AchievementQueue.count) Fuzz_Fail("count %d for %d entries", AchievementQueue.count, count);
    if (count > kAchievementCacheLimit + 1) Fuzz_Fail("%d entries past the limit", count);
}

void CheckSavedPrefix(const uint8_t* data, size_t size)
{
    if (AchievementQueue.count == 0) return;
    int32_t length = 0;
    uint8_t* saved = LoadSave_ReadSaveFile(kCacheFile, &length);
    if (saved == nullptr) Fuzz_Fail("the loaded entries were not saved");
    if (size_t(length) > size || memcmp(saved, data, size_t(length)) != 0)
        Fuzz_Fail("the saved file is not the input's first %d bytes", length);
    MemoryManager_Free(saved);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, kCacheFile);
    if (path[0] == 0) Fuzz_Fail("no save area");
    Fuzz_WriteFile(path, data, size);
    AchievementCache_Load();
    CheckLinks();
    CheckSavedPrefix(data, size);
    AchievementCache_Reset();
    return 0;
}
