// A Steam library for the Steam tests, loaded at run time as the runner
// loads "libsteam_api.so". It answers every method the engine calls from
// in-memory state, hands out call handles 1, 2, ... (0 when told to),
// delivers queued callbacks and call results only inside
// SteamAPI_RunCallbacks through the bindings' virtual operations, and
// writes every call it takes to a log.
//
// Results it makes by itself: the statistics arrive (UserStatsReceived_t)
// after RequestCurrentStats; an accepted store reports UserStatsStored_t;
// finds find the boards it holds (FindOrCreateLeaderboard makes one);
// downloads give a board's entries; uploads, shares, publishes, item calls
// and queries succeed with the codes the test sets.
//
// The test reaches the controls below by dlsym on the same handle. Built a
// second time with FAKE_STEAM_PARTIAL, the library lacks the entry point
// SteamAPI_UnregisterCallResult.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Steam/SteamInterfaces.h"

// One global state object stands behind every interface object and entry point here. The engine
// fetches the client, asks it for interfaces by version string and calls their virtual methods,
// which read or change that state and mostly write a log line. Work that ends later is queued as a
// copied record, and a pump hands each record to the bindings registered for its number or its
// call handle. A test therefore prepares state through the controls, lets the engine make its
// calls, pumps once per round of results, and then reads the log. A reset replaces the whole
// state, including registrations and queued records, so it belongs between tests.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// ============================================================== state

struct SEntry {
    // A row keeps the rank it was given. Nothing sorts the rows or works out ranks, so score and
    // rank agree only if the test supplies them so.
    uint64_t user;
    int32_t score;
    int32_t rank;
    std::vector<int32_t> details;
};

// The position of a row in entries is the index by which the engine later reads it, so rows come
// back in the order they were added.
struct SBoard {
    SteamLeaderboard_t handle;
    std::vector<SEntry> entries;
};

struct SItem {
    AppId_t app;
    // State bits as the engine sees them. Install information is given only when
    // kItemStateInstalled is among them.
    uint32_t state;
    std::string folder;
};

// One queued delivery: a callback to every binding of its number, or a
// call result to the binding of its handle.
struct SDelivery {
    // Compared with the registered numbers for callbacks only; a call result finds its binding
    // through the handle alone.
    int32_t number;
    SteamAPICall_t call;  // 0 for a callback
    // Stored as 64-bit words rather than bytes, so that a record holding 8-byte fields is suitably
    // aligned when a handler reads it through a pointer.
    std::vector<uint64_t> record;
};

// The initial values here are also what a reset returns to. The settings are all int64_t, whatever
// they are used as, so one table of pointers can reach them by name; they are narrowed where they
// are read.
struct SFake {
    // Settings the test changes by name (fake_steam_set).
    int64_t initSafe = 1;
    int64_t loggedOn = 1;
    int64_t appId = 480;
    int64_t steamId = 76561197960287930LL;
    int64_t overlayEnabled = 1;
    int64_t storeStats = 1;
    // Copied into the record when the statistics are requested, so a change after the request does
    // not affect an arrival already queued.
    int64_t statsResult = kSteamResultOK;
    int64_t zeroCalls = 0;
    // Read at delivery and not when the call starts, so setting it before a pump fails results
    // that were queued earlier.
    int64_t ioFailure = 0;
    int64_t quota = 1;
    int64_t shareResult = kSteamResultOK;
    int64_t publishResult = kSteamResultOK;
    int64_t queryResult = kSteamResultOK;
    int64_t queryResults = 2;
    int64_t updateStatus = 1;
    // Zero hides the held boards from FindLeaderboard; FindOrCreateLeaderboard does not look at
    // it.
    int64_t found = 1;

    // Once set, this and the set of null versions stay in force until a reset.
    bool nullClient = false;
    std::set<std::string> nullInterfaces;
    std::string calls;
    // Starts at 1 because 0 already has two meanings: a call that did not start, and a queued
    // delivery that is a callback.
    SteamAPICall_t nextCall = 1;
    std::vector<SDelivery> queue;
    // A list of pairs and not a map, since several bindings may listen to one number. Registration
    // order is delivery order.
    std::vector<std::pair<CCallbackBase*, int32_t>> callbacks;
    // One binding per handle; registering a second one for the same handle replaces the first.
    std::map<SteamAPICall_t, CCallbackBase*> callResults;

    std::map<std::string, int32_t> intStats;
    // Kept apart from the integer statistics: a name set through one overload of SetStat is not
    // found by the other overload of GetStat.
    std::map<std::string, float> floatStats;
    std::map<std::string, bool> achievements;
    std::map<std::string, std::string> files;
    // The name, and whether it counts as already known; the flag decides what
    // RequestUserInformation answers.
    std::map<uint64_t, std::pair<std::string, bool>> personas;
    std::map<std::string, SBoard> boards;
    // Boards are numbered 100, 101 and so on, which keeps them clear of 0, the handle reported
    // when a board is not found.
    SteamLeaderboard_t nextBoard = 100;
    std::vector<int32_t> lastDetails;
    // Ordered by item id, so the subscribed items are listed in ascending id and not in the order
    // they were added.
    std::map<PublishedFileId_t, SItem> items;
};

SFake s;

// The attribute makes the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...)
{
    // A longer line is cut to 2047 characters; the newline is added afterwards, so each call still
    // ends its own line.
    char line[2048];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    s.calls += line;
    s.calls += "\n";
}

// The record type supplies its own number through kCallback and must be plain data, because it is
// copied byte by byte. The caller's record may then go out of scope before the pump.
template <class P>
void Queue(const P& record, SteamAPICall_t call)
{
    // The size is rounded up to whole words: a record of 20 bytes gives (20 + 7) / 8 = 3 words, or
    // 24 bytes, with the spare bytes zero.
    SDelivery delivery{P::kCallback, call, std::vector<uint64_t>((sizeof(P) + 7) / 8)};
    memcpy(delivery.record.data(), &record, sizeof(P));
    s.queue.push_back(std::move(delivery));
}

// A new call handle whose result is the record; 0, with nothing queued,
// while calls are told not to start.
template <class P>
SteamAPICall_t Call(const P& record)
{
    // Leaves before the counter moves, so a refused call uses up no handle and the next accepted
    // one continues the sequence.
    if (s.zeroCalls != 0) return 0;
    const SteamAPICall_t call = s.nextCall++;
    // The result is queued before the caller has the handle. That works because nothing is
    // delivered until a pump, which leaves time to register a binding for it.
    Queue(record, call);
    return call;
}

// Cuts the text to size - 1 characters and always ends it with a zero. The text goes through "%s"
// so that a percent sign in it is not taken as a format.
void Copy(char* field, size_t size, const std::string& text)
{
    snprintf(field, size, "%s", text.c_str());
}

// Every field set to something recognisable.
void FillDetails(SteamUGCDetails_t* d, PublishedFileId_t item)
{
    *d = SteamUGCDetails_t{};
    d->publishedFileId = item;
    d->result = kSteamResultOK;
    d->fileType = 2;
    // The creator and consumer ids differ, as do the three times below, so a reader that mixes up
    // two of these fields gets a visibly wrong value.
    d->creatorAppId = 480;
    d->consumerAppId = 481;
    // The title carries the id, so item 1000 is "Title 1000" and two results can be told apart by
    // their text.
    Copy(d->title, sizeof d->title, "Title " + std::to_string(item));
    Copy(d->description, sizeof d->description, "A description");
    d->steamIdOwner = uint64_t(s.steamId);
    d->timeCreated = 1000;
    d->timeUpdated = 2000;
    d->timeAddedToUserList = 3000;
    d->visibility = 1;
    d->acceptedForUse = 1;
    Copy(d->tags, sizeof d->tags, "a,b");
    d->file = 11;
    d->previewFile = 12;
    Copy(d->fileName, sizeof d->fileName, "item.dat");
    d->fileSize = 100;
    d->previewFileSize = 50;
    Copy(d->url, sizeof d->url, "http://example.invalid/item");
    d->votesUp = 7;
    d->votesDown = 3;
    d->score = 0.75f;
    d->numChildren = 2;
}

// ========================================================= interfaces

class CFakeUtils : public ISteamUtils {
public:
    AppId_t GetAppID() override { return AppId_t(s.appId); }
    bool IsOverlayEnabled() override
    {
        Log("ISteamUtils::IsOverlayEnabled");
        return s.overlayEnabled != 0;
    }
};

// Neither answer is logged, so the engine may ask as often as it likes without changing the log a
// test compares.
class CFakeUser : public ISteamUser {
public:
    bool BLoggedOn() override { return s.loggedOn != 0; }
    uint64_t GetSteamID() override { return uint64_t(s.steamId); }
};

class CFakeFriends : public ISteamFriends {
public:
    const char* GetPersonaName() override { return "Fake Player"; }
    // The known flag is not consulted: a persona added as not yet known still gives its name here.
    // Only a user that was never added gives "[unknown]".
    const char* GetFriendPersonaName(uint64_t user) override
    {
        const auto found = s.personas.find(user);
        return found != s.personas.end() ? found->second.first.c_str() : "[unknown]";
    }
    // True means the information has still to be fetched. That is the answer for a user never
    // added and for one added with known false; a known one gives false. No arrival is queued, so
    // a test that wants one queues the callback itself.
    bool RequestUserInformation(uint64_t user, bool nameOnly) override
    {
        Log("ISteamFriends::RequestUserInformation %llu %d", (unsigned long long)user, nameOnly ? 1 : 0);
        const auto found = s.personas.find(user);
        return found == s.personas.end() || !found->second.second;
    }
    void ActivateGameOverlay(const char* dialog) override { Log("ISteamFriends::ActivateGameOverlay %s", dialog); }
    void ActivateGameOverlayToUser(const char* dialog, uint64_t user) override
    {
        Log("ISteamFriends::ActivateGameOverlayToUser %s %llu", dialog, (unsigned long long)user);
    }
    void ActivateGameOverlayToWebPage(const char* url) override
    {
        Log("ISteamFriends::ActivateGameOverlayToWebPage %s", url);
    }
    void ActivateGameOverlayToStore(AppId_t app, int32_t flag) override
    {
        Log("ISteamFriends::ActivateGameOverlayToStore %u %d", app, flag);
    }
};

class CFakeApps : public ISteamApps {
public:
    const char* GetCurrentGameLanguage() override { return "english"; }
    const char* GetAvailableGameLanguages() override { return "english,spanish"; }
};

// Writes show in the getters at once. StoreStats moves no data; it only decides whether the store
// is accepted and reports it.
class CFakeUserStats : public ISteamUserStats {
public:
    bool RequestCurrentStats() override
    {
        Log("ISteamUserStats::RequestCurrentStats");
        // Handle 0 makes this a callback, so it reaches the bindings registered for its number at
        // the pump, not those registered now.
        Queue(UserStatsReceived_t{uint64_t(s.appId), int32_t(s.statsResult), uint64_t(s.steamId)}, 0);
        return true;
    }
    // An unknown name answers false and leaves the caller's value untouched. The same holds for
    // the float overload and for GetAchievement.
    bool GetStat(const char* name, int32_t* value) override
    {
        const auto found = s.intStats.find(name);
        if (found == s.intStats.end()) return false;
        *value = found->second;
        return true;
    }
    bool GetStat(const char* name, float* value) override
    {
        const auto found = s.floatStats.find(name);
        if (found == s.floatStats.end()) return false;
        *value = found->second;
        return true;
    }
    bool SetStat(const char* name, int32_t value) override
    {
        Log("ISteamUserStats::SetStat %s %d", name, value);
        s.intStats[name] = value;
        return true;
    }
    bool SetStat(const char* name, float value) override
    {
        Log("ISteamUserStats::SetStat %s %g", name, double(value));
        s.floatStats[name] = value;
        return true;
    }
    bool UpdateAvgRateStat(const char* name, float count, double length) override
    {
        Log("ISteamUserStats::UpdateAvgRateStat %s %g %g", name, double(count), length);
        // Each call replaces the stored value; no running average is kept. A count of 10 over a
        // length of 4 stores 2.5, and a length of zero or less divides by 1, so 10 stays 10.
        s.floatStats[name] = float(double(count) / (length > 0 ? length : 1.0));
        return true;
    }
    bool GetAchievement(const char* name, bool* achieved) override
    {
        const auto found = s.achievements.find(name);
        if (found == s.achievements.end()) return false;
        *achieved = found->second;
        return true;
    }
    bool SetAchievement(const char* name) override
    {
        Log("ISteamUserStats::SetAchievement %s", name);
        s.achievements[name] = true;
        return true;
    }
    // Clearing a name that was never set also creates it, after which GetAchievement succeeds and
    // reports false instead of failing.
    bool ClearAchievement(const char* name) override
    {
        Log("ISteamUserStats::ClearAchievement %s", name);
        s.achievements[name] = false;
        return true;
    }
    bool StoreStats() override
    {
        Log("ISteamUserStats::StoreStats");
        // A refused store queues nothing, so no UserStatsStored_t follows it.
        if (s.storeStats == 0) return false;
        Queue(UserStatsStored_t{uint64_t(s.appId), kSteamResultOK}, 0);
        return true;
    }
    bool ResetAllStats(bool achievementsToo) override
    {
        Log("ISteamUserStats::ResetAllStats %d", achievementsToo ? 1 : 0);
        // The names are removed and not set to zero, so GetStat fails for them until they are set
        // again.
        s.intStats.clear();
        s.floatStats.clear();
        if (achievementsToo) s.achievements.clear();
        return true;
    }
    SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sort, int32_t display) override
    {
        Log("ISteamUserStats::FindOrCreateLeaderboard %s %d %d", name, sort, display);
        // A board that exists keeps its handle and entries. Sort and display are logged but not
        // kept. The board is made before the call starts, so it exists even when calls are told to
        // answer 0.
        if (s.boards.count(name) == 0) s.boards[name] = SBoard{s.nextBoard++, {}};
        return Call(LeaderboardFindResult_t{s.boards[name].handle, 1});
    }
    SteamAPICall_t FindLeaderboard(const char* name) override
    {
        Log("ISteamUserStats::FindLeaderboard %s", name);
        const auto board = s.boards.find(name);
        // The end check comes first, and the handle is read below only when found is true, so a
        // missing board is never dereferenced.
        const bool found = board != s.boards.end() && s.found != 0;
        // A board that is not found is still a call that started: the caller gets a handle as
        // usual and learns of the miss from the record, with handle 0 and flag 0.
        return Call(LeaderboardFindResult_t{found ? board->second.handle : 0, uint8_t(found ? 1 : 0)});
    }
    // Boards are keyed by name, so a handle needs a search. The answer points into the map's own
    // key and lasts until a reset; an unknown handle gives an empty string.
    const char* GetLeaderboardName(SteamLeaderboard_t handle) override
    {
        for (const auto& [name, board] : s.boards)
            if (board.handle == handle) return name.c_str();
        return "";
    }
    // Kind, start and end are logged but select nothing: the record reports every row of the
    // board. The board's own handle doubles as the handle of the downloaded entries, which is how
    // GetDownloadedLeaderboardEntry finds the rows again.
    SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t handle, int32_t kind, int32_t start,
                                              int32_t end) override
    {
        Log("ISteamUserStats::DownloadLeaderboardEntries %s %d %d %d", GetLeaderboardName(handle), kind, start, end);
        const SBoard* board = Board(handle);
        return Call(
            LeaderboardScoresDownloaded_t{handle, handle, board != nullptr ? int32_t(board->entries.size()) : 0});
    }
    // Reads the board as it is now, not as it was at the download. An unknown handle or an index
    // outside the rows answers false and writes nothing.
    bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index, LeaderboardEntry_t* entry,
                                       int32_t* details, int32_t maxDetails) override
    {
        const SBoard* board = Board(entries);
        if (board == nullptr || index < 0 || size_t(index) >= board->entries.size()) return false;
        const SEntry& source = board->entries[size_t(index)];
        *entry = LeaderboardEntry_t{source.user, source.rank, source.score, int32_t(source.details.size()), 0};
        // Copies no more than the caller has room for, while the entry reports the full number.
        // With 3 details and room for 2, two values are written and the entry says 3.
        for (int32_t i = 0; i < maxDetails && size_t(i) < source.details.size(); ++i)
            details[i] = source.details[size_t(i)];
        return true;
    }
    // The board itself does not change. The record echoes the handle and score beside fixed
    // values, and the details are kept for fake_steam_last_details.
    SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t handle, int32_t method, int32_t score,
                                          const int32_t* details, int32_t count) override
    {
        Log("ISteamUserStats::UploadLeaderboardScore %s %d %d %d", GetLeaderboardName(handle), method, score, count);
        // A count of zero or less gives an empty range, so nothing is read through the details
        // pointer and the previous upload's values are dropped.
        s.lastDetails.assign(details, details + (count > 0 ? count : 0));
        return Call(LeaderboardScoreUploaded_t{1, handle, score, 1, 1, 2});
    }

private:
    static const SBoard* Board(SteamLeaderboard_t handle)
    {
        for (const auto& [name, board] : s.boards)
            if (board.handle == handle) return &board;
        return nullptr;
    }
};

// Files live in memory under their name, in the map that fake_steam_put_file fills and
// fake_steam_file reads, so a test can check a write or prepare a read without touching a disk.
class CFakeRemoteStorage : public ISteamRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override
    {
        Log("ISteamRemoteStorage::FileWrite %s %d", name, size);
        // Built from pointer and size, so zero bytes inside the data are kept.
        s.files[name] = std::string(static_cast<const char*>(data), size_t(size));
        return true;
    }
    int32_t FileRead(const char* name, void* data, int32_t size) override
    {
        const auto found = s.files.find(name);
        if (found == s.files.end()) return 0;
        // The smaller of the buffer and the file: a 5-byte file read with size 3 gives 3 bytes,
        // with size 10 gives 5. A missing file gives 0, the same answer as an empty one.
        const int32_t count = size < int32_t(found->second.size()) ? size : int32_t(found->second.size());
        memcpy(data, found->second.data(), size_t(count));
        return count;
    }
    // The file stays in the map and can still be read; only the log shows that it was forgotten.
    bool FileForget(const char* name) override
    {
        Log("ISteamRemoteStorage::FileForget %s", name);
        return true;
    }
    bool FileDelete(const char* name) override
    {
        Log("ISteamRemoteStorage::FileDelete %s", name);
        // True only when a file of that name was there to remove.
        return s.files.erase(name) != 0;
    }
    // The file need not exist: the outcome comes from share_result alone. Fields not set here stay
    // zero.
    SteamAPICall_t FileShare(const char* name) override
    {
        Log("ISteamRemoteStorage::FileShare %s", name);
        RemoteStorageFileShareResult_t result{};
        result.result = int32_t(s.shareResult);
        Copy(result.fileName, sizeof result.fileName, name);
        return Call(result);
    }
    bool SetSyncPlatforms(const char* name, int32_t platforms) override
    {
        Log("ISteamRemoteStorage::SetSyncPlatforms %s %d", name, platforms);
        return true;
    }
    bool FileExists(const char* name) override { return s.files.count(name) != 0; }
    bool FilePersisted(const char* name) override { return s.files.count(name) != 0; }
    int32_t GetFileSize(const char* name) override
    {
        const auto found = s.files.find(name);
        return found != s.files.end() ? int32_t(found->second.size()) : 0;
    }
    // Both amounts are written even when the answer is false, so a caller that ignores the answer
    // sees ordinary numbers.
    bool GetQuota(uint64_t* total, uint64_t* available) override
    {
        *total = 1000000;
        *available = 750000;
        return s.quota != 0;
    }
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return true; }
    SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t app, const char* title,
                                       const char* description, int32_t visibility, const SteamParamStringArray_t*,
                                       int32_t fileType) override
    {
        // The preview is put in brackets so that an empty one still shows, as []. The tags are not
        // logged.
        Log("ISteamRemoteStorage::PublishWorkshopFile %s [%s] %u %s %s %d %d", file, preview, app, title, description,
            visibility, fileType);
        return Call(RemoteStoragePublishFileResult_t{int32_t(s.publishResult), 77, 0});
    }
    // Nothing is written to the location. The record claims 5 bytes and a fixed file name, and
    // echoes the content handle so the caller can match it to its request.
    SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) override
    {
        Log("ISteamRemoteStorage::UGCDownloadToLocation %llu %s %u", (unsigned long long)content, location, priority);
        RemoteStorageDownloadUGCResult_t result{};
        result.result = kSteamResultOK;
        result.file = content;
        result.appId = AppId_t(s.appId);
        result.sizeInBytes = 5;
        Copy(result.fileName, sizeof result.fileName, "original.dat");
        result.ownerId = uint64_t(s.steamId);
        return Call(result);
    }
};

class CFakeScreenshots : public ISteamScreenshots {
public:
    ScreenshotHandle AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width,
                                            int32_t height) override
    {
        // A null thumbnail is logged as "-", since "%s" needs a real string.
        Log("ISteamScreenshots::AddScreenshotToLibrary %s %s %d %d", path, thumbnail != nullptr ? thumbnail : "-",
            width, height);
        // Above 2147483647, the largest signed 32-bit value: code that keeps the handle in an
        // int32_t would see -294967296.
        return 4000000000u;
    }
    void HookScreenshots(bool hook) override { Log("ISteamScreenshots::HookScreenshots %d", hook ? 1 : 0); }
};

// Query and update settings are logged but not stored, so they do not affect the results; a test
// checks them in the log.
class CFakeUGC : public ISteamUGC {
public:
    UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t list, int32_t matching, int32_t sort,
                                               AppId_t creator, AppId_t consumer, uint32_t page) override
    {
        Log("ISteamUGC::CreateQueryUserUGCRequest %u %d %d %d %u %u %u", account, list, matching, sort, creator,
            consumer, page);
        // Fixed, and different from the 901 of the other kind of query, so later log lines show
        // which kind was sent.
        return 900;
    }
    UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t query, int32_t matching, AppId_t creator, AppId_t consumer,
                                              uint32_t page) override
    {
        Log("ISteamUGC::CreateQueryAllUGCRequest %d %d %u %u %u", query, matching, creator, consumer, page);
        return 901;
    }
    SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override
    {
        Log("ISteamUGC::SendQueryUGCRequest %llu", (unsigned long long)query);
        // The second count is always 10 above the first. With the default setting of 2, the record
        // holds 2 and 12, so the results returned and the larger total can be told apart.
        return Call(SteamUGCQueryCompleted_t{query, int32_t(s.queryResult), uint32_t(s.queryResults),
                                             uint32_t(s.queryResults) + 10, 0});
    }
    bool GetQueryUGCResult(UGCQueryHandle_t, uint32_t index, SteamUGCDetails_t* details) override
    {
        // The id follows from the index: index 0 gives item 1000, index 1 gives 1001. The query
        // handle plays no part.
        FillDetails(details, 1000 + index);
        return true;
    }
    bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override
    {
        Log("ISteamUGC::ReleaseQueryUGCRequest %llu", (unsigned long long)query);
        return true;
    }
    bool AddRequiredTag(UGCQueryHandle_t, const char* tag) override { return Setter("AddRequiredTag", tag); }
    bool AddExcludedTag(UGCQueryHandle_t, const char* tag) override { return Setter("AddExcludedTag", tag); }
    bool SetReturnLongDescription(UGCQueryHandle_t, bool flag) override
    {
        // A flag picks the uint32_t overload of Setter and is logged as 1 or 0.
        return Setter("SetReturnLongDescription", flag);
    }
    bool SetReturnTotalOnly(UGCQueryHandle_t, bool flag) override { return Setter("SetReturnTotalOnly", flag); }
    bool SetAllowCachedResponse(UGCQueryHandle_t, uint32_t age) override
    {
        return Setter("SetAllowCachedResponse", age);
    }
    bool SetCloudFileNameFilter(UGCQueryHandle_t, const char* name) override
    {
        return Setter("SetCloudFileNameFilter", name);
    }
    bool SetMatchAnyTag(UGCQueryHandle_t, bool flag) override { return Setter("SetMatchAnyTag", flag); }
    bool SetSearchText(UGCQueryHandle_t, const char* text) override { return Setter("SetSearchText", text); }
    bool SetRankedByTrendDays(UGCQueryHandle_t, uint32_t days) override { return Setter("SetRankedByTrendDays", days); }
    SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAge) override
    {
        Log("ISteamUGC::RequestUGCDetails %llu %u", (unsigned long long)item, maxAge);
        SteamUGCRequestUGCDetailsResult_t result{};
        // Filled when the call starts, so the record carries the owner id that was set at that
        // moment.
        FillDetails(&result.details, item);
        result.cachedData = 1;
        return Call(result);
    }
    SteamAPICall_t CreateItem(AppId_t app, int32_t fileType) override
    {
        Log("ISteamUGC::CreateItem %u %d", app, fileType);
        return Call(CreateItemResult_t{kSteamResultOK, 555, 1});
    }
    UGCUpdateHandle_t StartItemUpdate(AppId_t app, PublishedFileId_t item) override
    {
        Log("ISteamUGC::StartItemUpdate %u %llu", app, (unsigned long long)item);
        // Does not fit in 32 bits: item 555 gives 4294967851. Code that cuts the handle to 32 bits
        // would pass on plain 555, and the log of the submit would show it.
        return 0x100000000ull + item;
    }
    bool SetItemTitle(UGCUpdateHandle_t, const char* title) override { return Setter("SetItemTitle", title); }
    bool SetItemDescription(UGCUpdateHandle_t, const char* text) override { return Setter("SetItemDescription", text); }
    bool SetItemVisibility(UGCUpdateHandle_t, int32_t visibility) override
    {
        return Setter("SetItemVisibility", visibility);
    }
    bool SetItemTags(UGCUpdateHandle_t, const SteamParamStringArray_t* tags) override
    {
        // Joined into one line, count first, so the tags "a" and "b" give "SetItemTags 2 a b". It
        // is then passed as an argument and not as the format, so a percent sign in a tag is
        // harmless.
        std::string line = "ISteamUGC::SetItemTags " + std::to_string(tags->count);
        for (int32_t i = 0; i < tags->count; ++i) line += std::string(" ") + tags->strings[i];
        Log("%s", line.c_str());
        return true;
    }
    bool SetItemContent(UGCUpdateHandle_t, const char* folder) override { return Setter("SetItemContent", folder); }
    bool SetItemPreview(UGCUpdateHandle_t, const char* file) override { return Setter("SetItemPreview", file); }
    // Succeeds whatever was set on the update before, and the item list does not change.
    SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* note) override
    {
        Log("ISteamUGC::SubmitItemUpdate %llu %s", (unsigned long long)update, note);
        return Call(SubmitItemUpdateResult_t{kSteamResultOK, 0});
    }
    int32_t GetItemUpdateProgress(UGCUpdateHandle_t, uint64_t* processed, uint64_t* total) override
    {
        *processed = 50;
        *total = 100;
        // The amounts are fixed at 50 of 100; only the status follows the setting.
        return int32_t(s.updateStatus);
    }
    // Neither this nor UnsubscribeItem changes the subscribed items. Those come from
    // fake_steam_add_item, so a test that expects the list to grow must add the item itself.
    SteamAPICall_t SubscribeItem(PublishedFileId_t item) override
    {
        Log("ISteamUGC::SubscribeItem %llu", (unsigned long long)item);
        return Call(RemoteStorageSubscribePublishedFileResult_t{kSteamResultOK, item});
    }
    SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override
    {
        Log("ISteamUGC::UnsubscribeItem %llu", (unsigned long long)item);
        return Call(RemoteStorageUnsubscribePublishedFileResult_t{kSteamResultOK, item});
    }
    uint32_t GetNumSubscribedItems() override { return uint32_t(s.items.size()); }
    uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) override
    {
        uint32_t count = 0;
        // Stops storing at maxEntries and returns the number stored: with three items and room for
        // two, the two lowest ids come back.
        for (const auto& item : s.items)
            if (count < maxEntries) items[count++] = item.first;
        return count;
    }
    uint32_t GetItemState(PublishedFileId_t item) override
    {
        const auto found = s.items.find(item);
        return found != s.items.end() ? found->second.state : 0;
    }
    bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* size, char* folder, uint32_t folderSize,
                            uint32_t* timeStamp) override
    {
        const auto found = s.items.find(item);
        // An unknown item and one without the installed bit both answer false, with the outputs
        // untouched. The end check has to come first, since the state is read through the
        // iterator.
        if (found == s.items.end() || (found->second.state & kItemStateInstalled) == 0) return false;
        *size = 4096;
        *timeStamp = 1234;
        snprintf(folder, folderSize, "%s", found->second.folder.c_str());
        return true;
    }
    bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) override
    {
        // Asks only whether the item is there; its state bits do not matter here.
        if (s.items.count(item) == 0) return false;
        *downloaded = 10;
        *total = 20;
        return true;
    }

private:
    // Shared by the text settings: logs the method with its value and always succeeds. The
    // overload below does the same for flags and numbers.
    static bool Setter(const char* method, const char* value)
    {
        Log("ISteamUGC::%s %s", method, value);
        return true;
    }
    static bool Setter(const char* method, uint32_t value)
    {
        Log("ISteamUGC::%s %u", method, value);
        return true;
    }
};

// Any interface the engine only fetches and never calls.
class CFakeOther {
public:
    // The virtual destructor gives the object a virtual table, as a real interface would have, so
    // a fetched pointer is non-null and points at a polymorphic object.
    virtual ~CFakeOther() = default;
};

// These objects hold no data of their own, so interface pointers the engine has fetched stay valid
// across a reset and simply see the new state.
CFakeUtils s_utils;
CFakeUser s_user;
CFakeFriends s_friends;
CFakeApps s_apps;
CFakeUserStats s_userStats;
CFakeRemoteStorage s_remoteStorage;
CFakeScreenshots s_screenshots;
CFakeUGC s_ugc;
CFakeOther s_other;

struct SInterfaceAnswer {
    const char* version;
    // The address passes through void*, so the engine's cast back to the interface relies on each
    // class having that interface as its single base, at the start of the object.
    void* object;
};

// The utilities are missing from this table because the client answers them through
// GetISteamUtils.
const SInterfaceAnswer kInterfaces[] = {
    {kSteamVersionUser, &s_user},
    {kSteamVersionFriends, &s_friends},
    {kSteamVersionUserStats, &s_userStats},
    {kSteamVersionApps, &s_apps},
    {kSteamVersionRemoteStorage, &s_remoteStorage},
    {kSteamVersionScreenshots, &s_screenshots},
    {kSteamVersionUGC, &s_ugc},
};

class CFakeClient : public ISteamClient {
public:
    void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) override
    {
        Log("ISteamClient::SetWarningMessageHook");
        // The hook runs at once, inside this call, so whatever it uses must be ready before it is
        // installed.
        if (hook != nullptr) hook(0, "fake steam warning\n");
    }
    void* GetISteamGenericInterface(HSteamUser user, HSteamPipe pipe, const char* version) override
    {
        Log("ISteamClient::GetISteamGenericInterface %d %d %s", user, pipe, version);
        // Checked before the table, so a test can hide any version, including one that would
        // otherwise get the stand-by object below. A version not in the table is not a failure: it
        // gets s_other.
        if (s.nullInterfaces.count(version) != 0) return nullptr;
        for (const SInterfaceAnswer& answer : kInterfaces)
            if (strcmp(answer.version, version) == 0) return answer.object;
        return &s_other;
    }
    ISteamUtils* GetISteamUtils(HSteamPipe pipe, const char* version) override
    {
        Log("ISteamClient::GetISteamUtils %d %s", pipe, version);
        // Any version that was not made null is accepted; the string is not compared with an
        // expected one.
        return s.nullInterfaces.count(version) != 0 ? nullptr : &s_utils;
    }
};

CFakeClient s_client;

// Delivers one queued record; the binding is forgotten (and marked so)
// before it runs, since its handler may destroy it.
void Deliver(SDelivery& delivery)
{
    void* record = delivery.record.data();
    if (delivery.call == 0) {
        // Walks a copy, because a handler may register or unregister bindings and so change the
        // list under the loop. A binding added by a handler does not get this record.
        const auto bound = s.callbacks;
        for (const auto& [binding, number] : bound)
            if (number == delivery.number) binding->Run(record);
        return;
    }
    const auto found = s.callResults.find(delivery.call);
    // A result whose handle has no binding is dropped and is not kept for a later registration.
    if (found == s.callResults.end()) return;
    // Taken before the erase, which makes the iterator invalid.
    CCallbackBase* binding = found->second;
    s.callResults.erase(found);
    // Must come before Run, as the binding may no longer exist afterwards. A handler that starts a
    // new call can register the same binding again, and this order keeps that new registration
    // intact.
    binding->flags &= uint8_t(~kCallbackFlagRegistered);
    binding->Run(record, s.ioFailure != 0, delivery.call);
}

}  // namespace

// ========================================================= entry points

EXPORT bool SteamAPI_Init()
{
    Log("SteamAPI_Init");
    return true;
}

EXPORT bool SteamAPI_InitSafe()
{
    Log("SteamAPI_InitSafe");
    // Only the answer changes; the other entry points work whether or not this was called or
    // succeeded.
    return s.initSafe != 0;
}

EXPORT ISteamClient* SteamClient()
{
    return s.nullClient ? nullptr : &s_client;
}

// Only what was queued before this pump: results of calls its handlers
// start wait for the next one.
EXPORT void SteamAPI_RunCallbacks()
{
    Log("SteamAPI_RunCallbacks");
    std::vector<SDelivery> pending;
    // The swap leaves an empty queue for handlers to add to. Looping over the live queue would
    // break when a push moves its storage.
    pending.swap(s.queue);
    for (SDelivery& delivery : pending) Deliver(delivery);
}

// Clears nothing, so a test can still read the log and count the bindings left registered after
// the engine has shut down.
EXPORT void SteamAPI_Shutdown()
{
    Log("SteamAPI_Shutdown");
}

EXPORT HSteamUser SteamAPI_GetHSteamUser()
{
    // Differs from the pipe's 9, so the log of an interface request shows whether user and pipe
    // were passed in the right order.
    return 7;
}

EXPORT HSteamPipe SteamAPI_GetHSteamPipe()
{
    return 9;
}

EXPORT void SteamAPI_RegisterCallback(CCallbackBase* binding, int32_t callback)
{
    // The size comes from a virtual call, so the binding must be fully constructed before it is
    // registered.
    Log("SteamAPI_RegisterCallback %d %d", callback, binding->GetCallbackSizeBytes());
    binding->flags |= kCallbackFlagRegistered;
    // The number is the argument, not the binding's own field. Duplicates are not filtered: a
    // binding registered twice for one number runs twice per record.
    s.callbacks.emplace_back(binding, callback);
}

EXPORT void SteamAPI_UnregisterCallback(CCallbackBase* binding)
{
    Log("SteamAPI_UnregisterCallback %d", binding->callback);
    binding->flags &= uint8_t(~kCallbackFlagRegistered);
    for (auto it = s.callbacks.begin(); it != s.callbacks.end(); ++it) {
        // Removes the first registration of this binding and returns at once, because the erase
        // makes the iterator invalid. A binding that is not listed only has its flag cleared.
        if (it->first != binding) continue;
        s.callbacks.erase(it);
        return;
    }
}

EXPORT void SteamAPI_RegisterCallResult(CCallbackBase* binding, SteamAPICall_t call)
{
    Log("SteamAPI_RegisterCallResult %d %llu", binding->callback, (unsigned long long)call);
    binding->flags |= kCallbackFlagRegistered;
    // The result may already be in the queue; registering any time before the next pump is early
    // enough.
    s.callResults[call] = binding;
}

#ifndef FAKE_STEAM_PARTIAL
EXPORT void SteamAPI_UnregisterCallResult(CCallbackBase* binding, SteamAPICall_t call)
{
    Log("SteamAPI_UnregisterCallResult %d %llu", binding->callback, (unsigned long long)call);
    binding->flags &= uint8_t(~kCallbackFlagRegistered);
    const auto found = s.callResults.find(call);
    // The owner is compared too: if another binding has since taken over the handle, its
    // registration stays. After delivery the handle is already gone and nothing is erased.
    if (found != s.callResults.end() && found->second == binding) s.callResults.erase(found);
}
#endif

// ============================================================ controls

EXPORT void fake_steam_reset()
{
    // Also restarts the numbering, so the next call is 1 and the next board 100, and a test can
    // expect exact handles in the log.
    s = SFake{};
}

// A named setting: init_safe, logged_on, app_id, steam_id,
// overlay_enabled, store_stats (StoreStats' answer), stats_result (the
// code of the statistics' arrival), zero_calls (calls answer 0),
// io_failure (call results arrive failed), quota (GetQuota's answer),
// share_result, publish_result, query_result, query_results (results a
// query returns), update_status, found (FindLeaderboard finds the boards it
// holds). False for an unknown name.
EXPORT bool fake_steam_set(const char* name, int64_t value)
{
    // Pairs each name with the address of its field. A new setting needs both a field in SFake and
    // a row here. Values are stored unchecked.
    const std::pair<const char*, int64_t*> settings[] = {
        {"init_safe", &s.initSafe},
        {"logged_on", &s.loggedOn},
        {"app_id", &s.appId},
        {"steam_id", &s.steamId},
        {"overlay_enabled", &s.overlayEnabled},
        {"store_stats", &s.storeStats},
        {"stats_result", &s.statsResult},
        {"zero_calls", &s.zeroCalls},
        {"io_failure", &s.ioFailure},
        {"quota", &s.quota},
        {"share_result", &s.shareResult},
        {"publish_result", &s.publishResult},
        {"query_result", &s.queryResult},
        {"query_results", &s.queryResults},
        {"update_status", &s.updateStatus},
        {"found", &s.found},
    };
    for (const auto& [key, field] : settings) {
        if (strcmp(key, name) != 0) continue;
        *field = value;
        return true;
    }
    return false;
}

// The client hands out no interface of this version; "SteamClient" makes
// SteamClient() itself answer null.
EXPORT void fake_steam_null_interface(const char* version)
{
    if (strcmp(version, "SteamClient") == 0)
        s.nullClient = true;
    else
        s.nullInterfaces.insert(version);
}

// The pointer is into the live log: copy the text before the next logged call, forget or reset,
// which may move or clear it.
EXPORT const char* fake_steam_calls()
{
    return s.calls.c_str();
}

// Empties the log only; settings, registrations and queued records stay, so a test can look at one
// step on its own.
EXPORT void fake_steam_forget()
{
    s.calls.clear();
}

// Bindings registered now, callbacks and call results together.
EXPORT int32_t fake_steam_registered()
{
    // Counts registrations and not distinct bindings. Zero after the engine shuts down shows that
    // it unregistered everything and had no result outstanding.
    return int32_t(s.callbacks.size() + s.callResults.size());
}

// A callback record for the next pump, to every binding of the number.
EXPORT void fake_steam_queue_callback(int32_t number, const void* record, int32_t size)
{
    // One word more than the size needs, so even an empty record has storage to point at: size 0
    // gives 1 word, size 12 gives (12 + 7) / 8 + 1 = 3. The extra bytes are zero.
    SDelivery delivery{number, 0, std::vector<uint64_t>((size_t(size) + 7) / 8 + 1)};
    memcpy(delivery.record.data(), record, size_t(size));
    s.queue.push_back(std::move(delivery));
}

// Adding the same user again replaces the name and the flag, which lets a test turn an unknown
// persona into a known one before it queues the arrival.
EXPORT void fake_steam_add_persona(uint64_t user, const char* name, bool known)
{
    s.personas[user] = {name, known};
}

EXPORT void fake_steam_add_board(const char* name)
{
    // An existing board is left alone, so calling this twice does not lose its entries or change
    // its handle.
    if (s.boards.count(name) == 0) s.boards[name] = SBoard{s.nextBoard++, {}};
}

EXPORT void fake_steam_add_entry(const char* board, uint64_t user, int32_t score, int32_t rank, const int32_t* details,
                                 int32_t count)
{
    // Makes the board if it is missing, so a test can add rows without creating the board first.
    fake_steam_add_board(board);
    s.boards[board].entries.push_back(SEntry{user, score, rank, std::vector<int32_t>(details, details + count)});
}

// The detail values of the last upload.
EXPORT const int32_t* fake_steam_last_details(int32_t* count)
{
    *count = int32_t(s.lastDetails.size());
    // Points into the stored values and lasts until the next upload or reset.
    return s.lastDetails.data();
}

// Stores the file without a log line, unlike FileWrite, so preparing a test does not show up among
// the engine's calls.
EXPORT void fake_steam_put_file(const char* name, const void* bytes, int32_t size)
{
    s.files[name] = std::string(static_cast<const char*>(bytes), size_t(size));
}

// A cloud file's bytes, null when there is none.
EXPORT const char* fake_steam_file(const char* name, int32_t* size)
{
    const auto found = s.files.find(name);
    // The size is left untouched in this case, so test the pointer before using it.
    if (found == s.files.end()) return nullptr;
    *size = int32_t(found->second.size());
    // The bytes may contain zeros; use the size and not the first zero to find the end.
    return found->second.data();
}

// A workshop item: subscribed, with its app, state bits and install folder.
EXPORT void fake_steam_add_item(uint64_t item, uint32_t app, uint32_t state, const char* folder)
{
    // Adding an item again replaces it, which is how a test moves an item from one state to
    // another.
    s.items[item] = SItem{app, state, folder};
}
