// The Steam library as the engine reaches it: the handle types, the result
// records its callbacks and call results deliver, the callback binding's
// base, the interface classes in method order, the eleven entry points and
// the twenty interface versions. The library is loaded at run time
// (Steam_Main), so this header is the whole contract between the engine
// and whatever library answers it; the test library of tests/fakes builds
// against it too.
//
// Every interface is an abstract class of virtual methods: a caller goes
// through the object's table of methods, so the order of the methods below
// is part of the contract and only ever grows at the end.
//
// Main thread only.
#pragma once

#include <cstdint>

// ------------------------------------------------------------ handles ---

using HSteamUser = int32_t;
using HSteamPipe = int32_t;
// One asynchronous call; 0 means the call did not start.
using SteamAPICall_t = uint64_t;
using AppId_t = uint32_t;
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;
using PublishedFileId_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using ScreenshotHandle = uint32_t;

// Result codes of the records: 1 success; 8 some values failed to
// validate; anything else a failure the engine only reports.
constexpr int32_t kSteamResultOK = 1;
constexpr int32_t kSteamResultInvalidParam = 8;

// Leaderboard upload methods.
constexpr int32_t kLeaderboardUploadKeepBest = 1;
constexpr int32_t kLeaderboardUploadForceUpdate = 2;

// ItemState bits of a workshop item.
constexpr uint32_t kItemStateLegacyItem = 2;
constexpr uint32_t kItemStateInstalled = 4;
constexpr uint32_t kItemStateNeedsUpdate = 8;
constexpr uint32_t kItemStateDownloading = 16;
constexpr uint32_t kItemStateDownloadPending = 32;

// Detail values one leaderboard entry carries at most.
constexpr int32_t kLeaderboardMaxDetails = 64;

// A list of texts handed to the library (workshop tags).
struct SteamParamStringArray_t {
    const char** strings;
    int32_t count;
};

// --------------------------------------------------- result records ---
// Each record names the callback number it is delivered under.

struct GameOverlayActivated_t {
    static constexpr int32_t kCallback = 331;
    uint8_t active;
};

struct UserStatsReceived_t {
    static constexpr int32_t kCallback = 1101;
    uint64_t gameId;
    int32_t result;
    uint64_t userId;
};

struct UserStatsStored_t {
    static constexpr int32_t kCallback = 1102;
    uint64_t gameId;
    int32_t result;
};

struct UserAchievementStored_t {
    static constexpr int32_t kCallback = 1103;
    uint64_t gameId;
    uint8_t groupAchievement;
    char achievementName[128];
    uint32_t currentProgress;
    uint32_t maxProgress;
};

struct LeaderboardFindResult_t {
    static constexpr int32_t kCallback = 1104;
    SteamLeaderboard_t board;
    uint8_t found;
};

struct LeaderboardScoresDownloaded_t {
    static constexpr int32_t kCallback = 1105;
    SteamLeaderboard_t board;
    SteamLeaderboardEntries_t entries;
    int32_t entryCount;
};

struct LeaderboardScoreUploaded_t {
    static constexpr int32_t kCallback = 1106;
    uint8_t success;
    SteamLeaderboard_t board;
    int32_t score;
    uint8_t scoreChanged;
    int32_t globalRankNew;
    int32_t globalRankPrevious;
};

struct RemoteStorageFileShareResult_t {
    static constexpr int32_t kCallback = 1307;
    int32_t result;
    UGCHandle_t file;
    char fileName[260];
};

struct RemoteStoragePublishFileResult_t {
    static constexpr int32_t kCallback = 1309;
    int32_t result;
    PublishedFileId_t publishedFileId;
    uint8_t userNeedsToAcceptAgreement;
};

struct RemoteStorageSubscribePublishedFileResult_t {
    static constexpr int32_t kCallback = 1313;
    int32_t result;
    PublishedFileId_t publishedFileId;
};

struct RemoteStorageUnsubscribePublishedFileResult_t {
    static constexpr int32_t kCallback = 1315;
    int32_t result;
    PublishedFileId_t publishedFileId;
};

struct RemoteStorageDownloadUGCResult_t {
    static constexpr int32_t kCallback = 1317;
    int32_t result;
    UGCHandle_t file;
    AppId_t appId;
    int32_t sizeInBytes;
    char fileName[260];
    uint64_t ownerId;
};

struct RemoteStoragePublishedFileSubscribed_t {
    static constexpr int32_t kCallback = 1321;
    PublishedFileId_t publishedFileId;
    AppId_t appId;
};

struct RemoteStoragePublishedFileUnsubscribed_t {
    static constexpr int32_t kCallback = 1322;
    PublishedFileId_t publishedFileId;
    AppId_t appId;
};

// One workshop item's details, as queries and detail requests give them.
struct SteamUGCDetails_t {
    PublishedFileId_t publishedFileId;
    int32_t result;
    int32_t fileType;
    AppId_t creatorAppId;
    AppId_t consumerAppId;
    char title[129];
    char description[8000];
    uint64_t steamIdOwner;
    uint32_t timeCreated;
    uint32_t timeUpdated;
    uint32_t timeAddedToUserList;
    int32_t visibility;
    uint8_t banned;
    uint8_t acceptedForUse;
    uint8_t tagsTruncated;
    char tags[1025];
    UGCHandle_t file;
    UGCHandle_t previewFile;
    char fileName[260];
    int32_t fileSize;
    int32_t previewFileSize;
    char url[256];
    uint32_t votesUp;
    uint32_t votesDown;
    float score;
    uint32_t numChildren;
};

struct SteamUGCQueryCompleted_t {
    static constexpr int32_t kCallback = 3401;
    UGCQueryHandle_t handle;
    int32_t result;
    uint32_t numResultsReturned;
    uint32_t totalMatchingResults;
    uint8_t cachedData;
};

struct SteamUGCRequestUGCDetailsResult_t {
    static constexpr int32_t kCallback = 3402;
    SteamUGCDetails_t details;
    uint8_t cachedData;
};

struct CreateItemResult_t {
    static constexpr int32_t kCallback = 3403;
    int32_t result;
    PublishedFileId_t publishedFileId;
    uint8_t userNeedsToAcceptAgreement;
};

struct SubmitItemUpdateResult_t {
    static constexpr int32_t kCallback = 3404;
    int32_t result;
    uint8_t userNeedsToAcceptAgreement;
};

struct ItemInstalled_t {
    static constexpr int32_t kCallback = 3405;
    AppId_t appId;
    PublishedFileId_t publishedFileId;
};

struct ScreenshotRequested_t {
    static constexpr int32_t kCallback = 2302;
};

// One downloaded leaderboard entry: 28 bytes, the 64-bit fields on 4-byte
// boundaries (user id 0, global rank 8, score 12, detail count 16, UGC
// handle 20).
#pragma pack(push, 4)
struct LeaderboardEntry_t {
    uint64_t userId;
    int32_t globalRank;
    int32_t score;
    int32_t detailCount;
    UGCHandle_t ugc;
};
#pragma pack(pop)
static_assert(sizeof(LeaderboardEntry_t) == 28, "a leaderboard entry is 28 bytes");

// ---------------------------------------------------- binding base ---
// What the library keeps of a callback binding or a call-result binding.
// The three virtual operations are the library's only way back into the
// engine, in this slot order: the record of a callback; the record of a
// call result with its I/O failure flag and call handle; the record's size.
// There is deliberately no virtual destructor, which would add slots: a
// binding is always destroyed through its own type.

constexpr uint8_t kCallbackFlagRegistered = 1;

class CCallbackBase {
public:
    virtual void Run(void* record) = 0;
    virtual void Run(void* record, bool ioFailure, SteamAPICall_t call) = 0;
    virtual int32_t GetCallbackSizeBytes() = 0;

    // Bit 0 (kCallbackFlagRegistered) is set by the library while the
    // binding is registered and cleared when it is unregistered.
    uint8_t flags = 0;
    // The callback number of the bound record.
    int32_t callback = 0;

protected:
    CCallbackBase() = default;
    ~CCallbackBase() = default;
    CCallbackBase(const CCallbackBase&) = delete;
    CCallbackBase& operator=(const CCallbackBase&) = delete;
};

// ------------------------------------------------------- interfaces ---

using SteamAPIWarningMessageHook_t = void (*)(int32_t severity, const char* text);

class ISteamUtils {
public:
    virtual AppId_t GetAppID() = 0;
    virtual bool IsOverlayEnabled() = 0;
};

class ISteamClient {
public:
    virtual void SetWarningMessageHook(SteamAPIWarningMessageHook_t hook) = 0;
    // Every interface but utils, by its version text; null when the
    // library has no such interface.
    virtual void* GetISteamGenericInterface(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamUtils* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;
};

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;
    // The user's 64-bit id; its low 32 bits are the account id.
    virtual uint64_t GetSteamID() = 0;
};

class ISteamFriends {
public:
    virtual const char* GetPersonaName() = 0;
    virtual const char* GetFriendPersonaName(uint64_t user) = 0;
    // True when the name must be fetched first (a callback follows); false
    // when it is known already.
    virtual bool RequestUserInformation(uint64_t user, bool nameOnly) = 0;
    virtual void ActivateGameOverlay(const char* dialog) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t user) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(AppId_t app, int32_t flag) = 0;
};

class ISteamApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;
    virtual const char* GetAvailableGameLanguages() = 0;
};

class ISteamUserStats {
public:
    virtual bool RequestCurrentStats() = 0;
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool UpdateAvgRateStat(const char* name, float countThisSession, double sessionLength) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType) = 0;
    virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
    virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
    virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int32_t kind, int32_t start,
                                                      int32_t end) = 0;
    virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int32_t index,
                                               LeaderboardEntry_t* entry, int32_t* details, int32_t maxDetails) = 0;
    virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int32_t method, int32_t score,
                                                  const int32_t* details, int32_t detailCount) = 0;
};

class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
    // The bytes read.
    virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
    virtual bool FileForget(const char* name) = 0;
    virtual bool FileDelete(const char* name) = 0;
    virtual SteamAPICall_t FileShare(const char* name) = 0;
    virtual bool SetSyncPlatforms(const char* name, int32_t platforms) = 0;
    virtual bool FileExists(const char* name) = 0;
    virtual bool FilePersisted(const char* name) = 0;
    virtual int32_t GetFileSize(const char* name) = 0;
    virtual bool GetQuota(uint64_t* totalBytes, uint64_t* availableBytes) = 0;
    virtual bool IsCloudEnabledForAccount() = 0;
    virtual bool IsCloudEnabledForApp() = 0;
    virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* previewFile, AppId_t consumerApp,
                                               const char* title, const char* description, int32_t visibility,
                                               const SteamParamStringArray_t* tags, int32_t fileType) = 0;
    virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;
};

class ISteamScreenshots {
public:
    virtual ScreenshotHandle AddScreenshotToLibrary(const char* path, const char* thumbnailPath, int32_t width,
                                                    int32_t height) = 0;
    virtual void HookScreenshots(bool hook) = 0;
};

class ISteamUGC {
public:
    virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matchingType,
                                                       int32_t sortOrder, AppId_t creatorApp, AppId_t consumerApp,
                                                       uint32_t page) = 0;
    virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matchingType, AppId_t creatorApp,
                                                      AppId_t consumerApp, uint32_t page) = 0;
    virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
    virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
    virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
    virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool flag) = 0;
    virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool flag) = 0;
    virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
    virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* fileName) = 0;
    virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool flag) = 0;
    virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
    virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
    virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;
    virtual SteamAPICall_t CreateItem(AppId_t consumerApp, int32_t fileType) = 0;
    virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumerApp, PublishedFileId_t item) = 0;
    virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
    virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
    virtual bool SetItemVisibility(UGCUpdateHandle_t update, int32_t visibility) = 0;
    virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
    virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
    virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
    virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* changeNote) = 0;
    virtual int32_t GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
    virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
    virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
    virtual uint32_t GetNumSubscribedItems() = 0;
    virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t maxEntries) = 0;
    virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
    virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) = 0;
    virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;
};

// ------------------------------------------------------ entry points ---
// Resolved by name in this order (kSteamEntryPointNames).

using TSteamAPI_Init = bool (*)();
using TSteamAPI_InitSafe = bool (*)();
using TSteamClient = ISteamClient* (*)();
using TSteamAPI_RunCallbacks = void (*)();
using TSteamAPI_Shutdown = void (*)();
using TSteamAPI_GetHSteamUser = HSteamUser (*)();
using TSteamAPI_GetHSteamPipe = HSteamPipe (*)();
using TSteamAPI_RegisterCallback = void (*)(CCallbackBase* binding, int32_t callback);
using TSteamAPI_UnregisterCallback = void (*)(CCallbackBase* binding);
using TSteamAPI_RegisterCallResult = void (*)(CCallbackBase* binding, SteamAPICall_t call);
using TSteamAPI_UnregisterCallResult = void (*)(CCallbackBase* binding, SteamAPICall_t call);

constexpr int32_t kSteamEntryPointCount = 11;
inline constexpr const char* kSteamEntryPointNames[kSteamEntryPointCount] = {
    "SteamAPI_Init",
    "SteamAPI_InitSafe",
    "SteamClient",
    "SteamAPI_RunCallbacks",
    "SteamAPI_Shutdown",
    "SteamAPI_GetHSteamUser",
    "SteamAPI_GetHSteamPipe",
    "SteamAPI_RegisterCallback",
    "SteamAPI_UnregisterCallback",
    "SteamAPI_RegisterCallResult",
    "SteamAPI_UnregisterCallResult",
};

// ---------------------------------------------------------- versions ---
// The interfaces in the order they are asked for; utils alone is asked
// with the pipe and no user.

constexpr int32_t kSteamInterfaceCount = 20;
inline constexpr const char* kSteamVersionUser = "SteamUser018";
inline constexpr const char* kSteamVersionFriends = "SteamFriends015";
inline constexpr const char* kSteamVersionUtils = "SteamUtils007";
inline constexpr const char* kSteamVersionMatchmaking = "SteamMatchMaking009";
inline constexpr const char* kSteamVersionMatchmakingServers = "SteamMatchMakingServers002";
inline constexpr const char* kSteamVersionUserStats = "STEAMUSERSTATS_INTERFACE_VERSION011";
inline constexpr const char* kSteamVersionApps = "STEAMAPPS_INTERFACE_VERSION007";
inline constexpr const char* kSteamVersionNetworking = "SteamNetworking005";
inline constexpr const char* kSteamVersionRemoteStorage = "STEAMREMOTESTORAGE_INTERFACE_VERSION013";
inline constexpr const char* kSteamVersionScreenshots = "STEAMSCREENSHOTS_INTERFACE_VERSION002";
inline constexpr const char* kSteamVersionHttp = "STEAMHTTP_INTERFACE_VERSION002";
inline constexpr const char* kSteamVersionUnifiedMessages = "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001";
inline constexpr const char* kSteamVersionController = "SteamController003";
inline constexpr const char* kSteamVersionUGC = "STEAMUGC_INTERFACE_VERSION007";
inline constexpr const char* kSteamVersionAppList = "STEAMAPPLIST_INTERFACE_VERSION001";
inline constexpr const char* kSteamVersionMusic = "STEAMMUSIC_INTERFACE_VERSION001";
inline constexpr const char* kSteamVersionMusicRemote = "STEAMMUSICREMOTE_INTERFACE_VERSION001";
inline constexpr const char* kSteamVersionHtmlSurface = "STEAMHTMLSURFACE_INTERFACE_VERSION_003";
inline constexpr const char* kSteamVersionInventory = "STEAMINVENTORY_INTERFACE_V001";
inline constexpr const char* kSteamVersionVideo = "STEAMVIDEO_INTERFACE_V001";
