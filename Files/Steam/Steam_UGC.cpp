/*
 * Gives game scripts access to Steam Workshop: creating and updating items, subscriptions, install
 * state, queries and downloads. Built-ins that start an asynchronous call go through StartIdCall,
 * which answers a request id at once and leaves a heap-allocated handler waiting; when Steam's
 * result arrives, the handler posts an event map with the same id and deletes itself. Updates and
 * queries are built in steps on a 64-bit handle: a script starts one, applies setters to it, then
 * submits or sends it. Separately, s_callbacks listens from Steam_UGC_Init to Steam_UGC_Shutdown
 * for items being subscribed, unsubscribed or installed. Folders of installed items are added to
 * the load/save read whitelist at start-up, on installation and when a script asks for install
 * information.
 */
#include "Steam/Steam_UGC.h"

#include <cinttypes>
#include <cstring>

#include "Base/Array.h"
#include "Platform/Console.h"
#include "Platform/FileNames.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Steam/Steam_Builtins.h"
#include "Steam/Steam_Callbacks.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Native.h"

namespace {

// The capacities count the terminating zero, so the longest text that fits is one character
// shorter, 511 here.
constexpr int32_t kInstallFolderCapacity = 512;
constexpr int32_t kWhitelistFolderCapacity = 1024;
constexpr int32_t kDestinationNameCapacity = 1024;

// Indexed by the status code that GetItemUpdateProgress returns, so the order has to follow
// Steam's numbering, which starts at 0 for an invalid update.
constexpr const char* kUpdateStatusNames[] = {
    "Invalid", "PreparingConfig", "PreparingContent", "UploadingContent", "UploadingPreviewFile", "CommittingChanges",
};
// Derived from the table, so it follows when a name is added; with the six names above, the valid
// codes are 0 to 5.
constexpr int32_t kUpdateStatusCount = int32_t(sizeof kUpdateStatusNames / sizeof kUpdateStatusNames[0]);

// Turns one flag of a state word into a script truth value: state 12 with bit 4 gives 1.0, and
// with bit 2 gives 0.0.
double Bit(uint32_t state, uint32_t bit)
{
    return (state & bit) != 0 ? 1.0 : 0.0;
}

// Item callbacks can concern another app, so each one is checked here first. It compares the whole
// 64-bit game id with the app id and is false when the current id can't be obtained, in which case
// the event is dropped.
bool ForThisApp(AppId_t app)
{
    uint64_t current = 0;
    return Steam_CurrentGameId(&current) && current == app;
}

// A new event map with "id", "event_type" and "result"; -1 without memory.
int32_t ResultMap(int32_t requestId, const char* eventType, int32_t resultCode)
{
    // Each entry below is a key, a number and a text. A numeric entry passes this null text, and
    // the text entry passes 0.0 as its number.
    const char* none = nullptr;
    return DS_MapCreateFromPairs(3, "id", double(requestId), none, "event_type", 0.0, eventType, "result",
                                 double(resultCode), none);
}

// A new event map with "event_type" and the 64-bit "published_file_id".
void PostItemEvent(const char* eventType, PublishedFileId_t item)
{
    const int32_t map = DS_MapCreateFromPairs(1, "event_type", 0.0, eventType);
    // Stored as a 64-bit integer because a double holds whole numbers exactly only up to 2^53, and
    // a rounded id would name another item.
    if (map >= 0) DSNative_MapAddInt64(map, "published_file_id", int64_t(item));
    Steam_PostEvent(map);
}

// =========================================================== handlers

// One started call whose result becomes the event of the request id its
// built-in answered. A call that did not start is answered at once as an
// I/O failure, so that its id still gets its one event.
template <class P>
class CUGCCallHandler : public CSteamCallHandler {
public:
    explicit CUGCCallHandler(int32_t id) : requestId(id) {}

    // Hands the handler over to the pending call. The handler must come from new, since each path
    // out of here ends in its deletion: later through OnResult when the call started, or before
    // Start returns when it did not. The caller must not use the handler afterwards.
    void Start(SteamAPICall_t call)
    {
        if (call != 0) {
            binding.Set(call, this, &CUGCCallHandler::OnResult);
            return;
        }
        P* empty = static_cast<P*>(MemoryManager_Alloc(sizeof(P), __FILE__, __LINE__, true));
        if (empty != nullptr)
            OnResult(empty, true);
        else
            delete this;
        // By now the handler has deleted itself, so this line may use only the local pointer and
        // no member.
        MemoryManager_Free(empty);
    }

    // Runs once per handler. Post comes first because it reads the request id and the derived
    // class's own fields, which are gone after the deletion.
    void OnResult(P* record, bool ioFailure)
    {
        Post(*record, ioFailure);
        delete this;
    }

protected:
    // Builds and posts the event for one result. On an I/O failure the record carries no real
    // answer, so an implementation has to take the result code from ioFailure first, as ResultOf
    // does.
    virtual void Post(const P& record, bool ioFailure) = 0;
    int32_t requestId;

private:
    // Ties the pending call to this object, which is why the handler has to stay alive at the same
    // address until the result arrives.
    CCallResult<CUGCCallHandler, P> binding;
};

// The result code of an event: 0 for an I/O failure.
template <class P>
int32_t ResultOf(const P& record, bool ioFailure)
{
    // Steam's success code is 1, so a 0 can't be mistaken for success by a script or by the checks
    // against kSteamResultOK.
    return ioFailure ? 0 : record.result;
}

// Reports the new item's id, which the script then passes to F_SteamUgcStartItemUpdate to fill the
// item with content.
class CCreateItemResultHandler : public CUGCCallHandler<CreateItemResult_t> {
    using CUGCCallHandler::CUGCCallHandler;
    void Post(const CreateItemResult_t& record, bool ioFailure) override
    {
        const int32_t map = ResultMap(requestId, "ugc_create_item", ResultOf(record, ioFailure));
        // Set when the user still has to accept the Workshop legal agreement. It is separate from
        // the result code, so an item can be created successfully with this flag at 1.
        DSNative_MapAddInt(map, "legal_agreement_required", record.userNeedsToAcceptAgreement != 0 ? 1 : 0);
        DSNative_MapAddInt64(map, "published_file_id", int64_t(record.publishedFileId));
        Steam_PostEvent(map);
    }
};

// Ends the update sequence begun by F_SteamUgcStartItemUpdate. The event carries no item id, so
// the script has to match it by request id.
class CSubmitItemUpdateResultHandler : public CUGCCallHandler<SubmitItemUpdateResult_t> {
    using CUGCCallHandler::CUGCCallHandler;
    void Post(const SubmitItemUpdateResult_t& record, bool ioFailure) override
    {
        const int32_t map = ResultMap(requestId, "ugc_update_item", ResultOf(record, ioFailure));
        DSNative_MapAddInt(map, "legal_agreement_required", record.userNeedsToAcceptAgreement != 0 ? 1 : 0);
        Steam_PostEvent(map);
    }
};

// Subscribe and unsubscribe differ only in their record and event name.
template <class P>
class CSubscriptionResultHandler : public CUGCCallHandler<P> {
public:
    // Keeps the pointer and not a copy of the name, so the text must outlive the pending call. The
    // callers pass string literals, which do.
    CSubscriptionResultHandler(int32_t id, const char* event) : CUGCCallHandler<P>(id), eventType(event) {}

private:
    void Post(const P& record, bool ioFailure) override
    {
        // The base class depends on P, so its member is found only through this->; a bare
        // requestId would not compile here.
        const int32_t map = ResultMap(this->requestId, eventType, ResultOf(record, ioFailure));
        DSNative_MapAddInt64(map, "published_file_id", int64_t(record.publishedFileId));
        Steam_PostEvent(map);
    }
    const char* eventType;
};
using CSubscribeItemResultHandler = CSubscriptionResultHandler<RemoteStorageSubscribePublishedFileResult_t>;
using CUnsubscribeItemResultHandler = CSubscriptionResultHandler<RemoteStorageUnsubscribePublishedFileResult_t>;

class CRequestUGCDetailsResultHandler : public CUGCCallHandler<SteamUGCRequestUGCDetailsResult_t> {
    using CUGCCallHandler::CUGCCallHandler;
    void Post(const SteamUGCRequestUGCDetailsResult_t& record, bool ioFailure) override
    {
        // This record keeps its result code inside the details, so ResultOf, which reads
        // record.result, can't be used.
        const int32_t code = ioFailure ? 0 : record.details.result;
        const int32_t map = ResultMap(requestId, "ugc_item_details", code);
        DSNative_MapAddInt(map, "cached_data", record.cachedData != 0 ? 1 : 0);
        // Details are added only on success, so a failed request yields an event without title,
        // owner and the like. The call also writes "result" again, with the same code.
        if (code == kSteamResultOK) UGC_AddDetailsToMap(map, record.details);
        Steam_PostEvent(map);
    }
};

// The query's handle is spent once its result has arrived, whatever it is.
class CQueryUGCResultHandler : public CUGCCallHandler<SteamUGCQueryCompleted_t> {
public:
    CQueryUGCResultHandler(int32_t id, UGCQueryHandle_t handle) : CUGCCallHandler(id), query(handle) {}

private:
    // Turns a finished query into one event. The results have to be read and the event built
    // before the release at the end, because GetQueryUGCResult works through the same query
    // handle.
    void Post(const SteamUGCQueryCompleted_t& record, bool ioFailure) override
    {
        const int32_t code = ResultOf(record, ioFailure);
        const int32_t map = ResultMap(requestId, "ugc_query", code);
        DSNative_MapAddInt(map, "num_results", int32_t(record.numResultsReturned));
        // Counts matches over all pages, while "num_results" covers just the page returned: 120
        // matches with 50 on this page give 120 and 50.
        DSNative_MapAddInt(map, "total_matching", int32_t(record.totalMatchingResults));
        // Lets the script match the event to its query. The handle is released right after the
        // event is posted, so it can't be used for another send or setter.
        DSNative_MapAddInt64(map, "ugc_query_handle", int64_t(query));
        DSNative_MapAddInt(map, "cached_data", record.cachedData != 0 ? 1 : 0);
        ISteamUGC* ugc = Steam_GetUGC();
        // "results_list" is present only for a successful query with at least one result, so
        // scripts have to check for the key before they read it.
        if (code == kSteamResultOK && record.numResultsReturned > 0 && ugc != nullptr && map >= 0)
            DSNative_MapAddList(map, "results_list", ResultsList(ugc, record.numResultsReturned));
        Steam_PostEvent(map);
        // Runs for failed queries and for sends that never started too, since each of them reaches
        // Post; otherwise their handles would stay held in Steam.
        if (ugc != nullptr) ugc->ReleaseQueryUGCRequest(query);
    }

    // Builds a list of maps, one per result. One heap record is reused for each result, which
    // works because its fields are moved into the item's map before the next read. Without memory
    // for the record the list stays empty.
    int32_t ResultsList(ISteamUGC* ugc, uint32_t count) const
    {
        const int32_t list = DSNative_ListCreate();
        auto* details =
            static_cast<SteamUGCDetails_t*>(MemoryManager_Alloc(sizeof(SteamUGCDetails_t), __FILE__, __LINE__, true));
        for (uint32_t i = 0; details != nullptr && list >= 0 && i < count; ++i) {
            // A result that can't be read is skipped, so the list can be shorter than
            // "num_results": with three results and a failure at index 1, it holds the maps of
            // results 0 and 2.
            if (!ugc->GetQueryUGCResult(query, i, details)) continue;
            const int32_t item = DSNative_MapCreate();
            UGC_AddDetailsToMap(item, *details);
            DSNative_ListAddMap(list, item);
        }
        MemoryManager_Free(details);
        return list;
    }

    UGCQueryHandle_t query;
};

// Reports a finished download under the name the script gave, not under the mapped path to which
// the file was written.
class CUGCDownloadResultHandler : public CUGCCallHandler<RemoteStorageDownloadUGCResult_t> {
public:
    CUGCDownloadResultHandler(int32_t id, const char* name) : CUGCCallHandler(id)
    {
        // The name is copied because the event comes after the built-in has returned. The buffer
        // starts zeroed and its last byte is never written, so the text stays terminated; a name
        // of 2000 characters is reported as its first 1023.
        strncpy(destination, name, kDestinationNameCapacity - 1);
    }

private:
    void Post(const RemoteStorageDownloadUGCResult_t& record, bool ioFailure) override
    {
        // One byte larger than the record's field and zeroed, so a name that fills the whole field
        // still ends in a zero.
        char original[sizeof record.fileName + 1] = {};
        memcpy(original, record.fileName, sizeof record.fileName);
        const int32_t map = ResultMap(requestId, "ugc_download", ResultOf(record, ioFailure));
        DSNative_MapAddString(map, "original_filename", original);
        DSNative_MapAddString(map, "dest_filename", destination);
        DSNative_MapAddInt64(map, "ugc_handle", int64_t(record.file));
        Steam_PostEvent(map);
    }

    char destination[kDestinationNameCapacity] = {};
};

// Answers the request id of a started call, whose handler posts its one
// event; the caller has read the arguments, and nothing starts when one
// was rejected.
template <class H, typename Call, typename... A>
void StartIdCall(ScriptValue* result, Call call, A... handlerArguments)
{
    // Checked after the caller has read its arguments and before an id is taken. The caller has
    // already set the answer to -1, and that stands on this early return and on the one below.
    if (ZQArgumentsRejected()) return;
    const int32_t id = Steam_TakeRequestId();
    H* handler = new H(id, handlerArguments...);
    if (handler == nullptr) return;
    // The Steam call is made only now, when a handler exists to receive its result. If it fails to
    // start, the event is posted inside Start, before the script has been given the id. The
    // handler may be gone after this line.
    handler->Start(call());
    Steam_SetReal(result, double(id));
}

// ===================================================== item callbacks

struct CUGCCallbacks : CSteamAllocated {
    // Each member is bound to this object and one of its methods, so listening lasts as long as
    // the object does.
    CUGCCallbacks()
        : subscribed(this, &CUGCCallbacks::OnItemSubscribed),
          unsubscribed(this, &CUGCCallbacks::OnItemUnsubscribed),
          installed(this, &CUGCCallbacks::OnItemInstalled)
    {
    }

    void OnItemSubscribed(RemoteStoragePublishedFileSubscribed_t* record)
    {
        if (!ForThisApp(record->appId)) return;
        DebugConsole->Output("Steam UGC - an item was subscribed (%" PRId64 ")\n", int64_t(record->publishedFileId));
        PostItemEvent("ugc_item_subscribed", record->publishedFileId);
    }

    void OnItemUnsubscribed(RemoteStoragePublishedFileUnsubscribed_t* record)
    {
        if (!ForThisApp(record->appId)) return;
        DebugConsole->Output("Steam UGC - an item was unsubscribed (%" PRId64 ")\n", int64_t(record->publishedFileId));
        PostItemEvent("ugc_item_unsubscribed", record->publishedFileId);
    }

    void OnItemInstalled(ItemInstalled_t* record)
    {
        if (!ForThisApp(record->appId)) return;
        DebugConsole->Output("SteamUGC - an item was installed (%x)\n", uint32_t(record->publishedFileId));
        // Whitelisted before the event is posted, so a script reacting to the event can already
        // read the item's files.
        UGC_WhitelistItemFolder(record->publishedFileId);
        PostItemEvent("ugc_item_installed", record->publishedFileId);
    }

    CCallback<CUGCCallbacks, RemoteStoragePublishedFileSubscribed_t> subscribed;
    CCallback<CUGCCallbacks, RemoteStoragePublishedFileUnsubscribed_t> unsubscribed;
    CCallback<CUGCCallbacks, ItemInstalled_t> installed;
};

// Owned here: created by Steam_UGC_Init and deleted by Steam_UGC_Shutdown. Init overwrites the
// pointer, so a second Init needs a Shutdown before it.
CUGCCallbacks* s_callbacks = nullptr;

// The subscribed items' ids, a memory-manager block; their count in *count.
PublishedFileId_t* SubscribedItems(ISteamUGC* ugc, uint32_t* count)
{
    // Gives null and a count of 0 when nothing is subscribed or memory runs out. Otherwise the
    // caller owns the block and frees it with MemoryManager_Free.
    const uint32_t wanted = ugc->GetNumSubscribedItems();
    *count = 0;
    if (wanted == 0) return nullptr;
    auto* items = static_cast<PublishedFileId_t*>(
        MemoryManager_Alloc(uint64_t(wanted) * sizeof(PublishedFileId_t), __FILE__, __LINE__, true));
    if (items == nullptr) return nullptr;
    // The number of subscriptions can differ between the two calls, so the count is held to the
    // block's size: 10 wanted and 7 received gives 7, while an answer of 12 would give 10 and keep
    // callers inside the block.
    const uint32_t got = ugc->GetSubscribedItems(items, wanted);
    *count = got < wanted ? got : wanted;
    return items;
}

}  // namespace

// Creates the callbacks before looking for the Workshop interface, so they exist even when the
// function returns early. Items that were already installed trigger no install callback now, so
// their folders are whitelisted by the loop at the end.
void Steam_UGC_Init()
{
    s_callbacks = new CUGCCallbacks();
    ISteamUser* user = Steam_GetUser();
    if (user != nullptr && user->BLoggedOn())
        DebugConsole->Output("Logged in steam user id %" PRId64 "\n", int64_t(user->GetSteamID()));
    ISteamUGC* ugc = Steam_GetUGC();
    if (ugc == nullptr) {
        DebugConsole->Output("SteamUGC is NULL, stopping init\n");
        return;
    }
    DebugConsole->Output("Found %d subscribed items\n", int32_t(ugc->GetNumSubscribedItems()));
    uint32_t count = 0;
    PublishedFileId_t* items = SubscribedItems(ugc, &count);
    for (uint32_t i = 0; i < count; ++i) UGC_WhitelistItemFolder(items[i]);
    MemoryManager_Free(items);
}

// Stops the item callbacks only. Handlers of calls still pending are not held by s_callbacks.
void Steam_UGC_Shutdown()
{
    delete s_callbacks;
    s_callbacks = nullptr;
}

void UGC_AddDetailsToMap(int32_t map, const SteamUGCDetails_t& d)
{
    // A failed map creation gives a negative id, which callers may pass on unchecked; nothing is
    // added then.
    if (map < 0) return;
    // One buffer serves all the text fields, so the description has to remain the longest of them.
    // A longer field elsewhere in the record would overrun it.
    char text[sizeof d.description + 1] = {};
    // Copies a fixed-size field and terminates it, so a field without a zero of its own is still a
    // valid text. Each call overwrites the previous text, so the result must be used before the
    // next call, as each line below does.
    auto field = [&text](const char* chars, size_t size) {
        memcpy(text, chars, size);
        text[size] = 0;
        return text;
    };
    DSNative_MapAddInt64(map, "published_file_id", int64_t(d.publishedFileId));
    DSNative_MapAddInt(map, "result", d.result);
    DSNative_MapAddInt(map, "file_type", d.fileType);
    // Unsigned 32-bit values are added as reals, which hold them all exactly. As a signed integer,
    // 3000000000 would turn into -1294967296.
    DSNative_MapAddReal(map, "creator_app_id", double(d.creatorAppId));
    DSNative_MapAddReal(map, "consumer_app_id", double(d.consumerAppId));
    DSNative_MapAddString(map, "title", field(d.title, sizeof d.title));
    DSNative_MapAddString(map, "description", field(d.description, sizeof d.description));
    DSNative_MapAddInt64(map, "steam_id_owner", int64_t(d.steamIdOwner));
    DSNative_MapAddReal(map, "time_created", double(d.timeCreated));
    DSNative_MapAddReal(map, "time_updated", double(d.timeUpdated));
    DSNative_MapAddReal(map, "time_added_to_user_list", double(d.timeAddedToUserList));
    DSNative_MapAddInt(map, "visibility", d.visibility);
    DSNative_MapAddInt(map, "banned", d.banned != 0 ? 1 : 0);
    DSNative_MapAddInt(map, "accepted_for_use", d.acceptedForUse != 0 ? 1 : 0);
    DSNative_MapAddInt(map, "tags_truncated", d.tagsTruncated != 0 ? 1 : 0);
    DSNative_MapAddString(map, "tags", field(d.tags, sizeof d.tags));
    DSNative_MapAddInt64(map, "handle_file", int64_t(d.file));
    DSNative_MapAddInt64(map, "handle_preview_file", int64_t(d.previewFile));
    DSNative_MapAddString(map, "filename", field(d.fileName, sizeof d.fileName));
    DSNative_MapAddInt(map, "file_size", d.fileSize);
    DSNative_MapAddInt(map, "preview_file_size", d.previewFileSize);
    DSNative_MapAddString(map, "url", field(d.url, sizeof d.url));
    DSNative_MapAddReal(map, "votes_up", double(d.votesUp));
    DSNative_MapAddReal(map, "votes_down", double(d.votesDown));
    DSNative_MapAddReal(map, "score", double(d.score));
    DSNative_MapAddReal(map, "num_children", double(d.numChildren));
    // The low 32 bits of a Steam id are the account number: 0x0110000100000005 gives 5. Being
    // signed here, accounts from 2^31 upwards appear negative.
    DSNative_MapAddInt(map, "account_id_owner", int32_t(uint32_t(d.steamIdOwner)));
}

// Lets the game read files from an installed item's folder. An item without install information is
// left alone, so calling this before the installation has finished does nothing.
void UGC_WhitelistItemFolder(PublishedFileId_t item)
{
    ISteamUGC* ugc = Steam_GetUGC();
    if (ugc == nullptr) return;
    const uint32_t state = ugc->GetItemState(item);
    char folder[kWhitelistFolderCapacity] = {};
    uint64_t size = 0;
    uint32_t timeStamp = 0;
    if (!ugc->GetItemInstallInfo(item, &size, folder, sizeof folder, &timeStamp)) return;
    folder[sizeof folder - 1] = 0;
    // For a legacy item Steam reports the path of a single file instead of a folder, so its parent
    // directory is whitelisted: "/w/12/level.bin" gives "/w/12". The extracted path is a separate
    // block, freed at the end; it is null for other items.
    char* parent = (state & kItemStateLegacyItem) != 0 ? File_ExtractDir(folder) : nullptr;
    const char* path = parent != nullptr ? parent : folder;
    // This function runs for the same item at start-up, on installation and on each successful
    // install query. The check keeps one folder from being added again and again.
    if (!LoadSave_IsUnderWhitelistedFolder(LoadSaveReadWhitelist, path)) {
        DebugConsole->Output("Adding Workshop Item to whitelist: %s\n", path);
        LoadSave_AddToWhitelist(&LoadSaveReadWhitelist, path, true);
    }
    MemoryManager_Free(parent);
}

// ============================================================ built-ins

namespace {

// Sets the answer to -1 before anything can fail, so a built-in that returns early on a null
// interface or rejected arguments has already answered. Callers overwrite it once they have
// something better.
ISteamUGC* UGCFor(ScriptValue* result)
{
    Steam_SetReal(result, -1.0);
    return Steam_Ready(Steam_GetUGC);
}

// Has no general definition: a setter with a new value type needs its own specialisation below, or
// the program won't link.
template <typename A>
A SetterArgument(const ScriptValue* args, int32_t index);

template <>
const char* SetterArgument<const char*>(const ScriptValue* args, int32_t index)
{
    return Steam_TextArgument(args, index);
}

template <>
bool SetterArgument<bool>(const ScriptValue* args, int32_t index)
{
    return ZQGetInt32(args, index) != 0;
}

template <>
int32_t SetterArgument<int32_t>(const ScriptValue* args, int32_t index)
{
    return ZQGetInt32(args, index);
}

template <>
uint32_t SetterArgument<uint32_t>(const ScriptValue* args, int32_t index)
{
    // The bits are kept, so a negative script value becomes a very large one: -1 turns into
    // 4294967295.
    return uint32_t(ZQGetInt32(args, index));
}

// The setters of an update or a query: a 64-bit handle and one value, the
// library's answer as 1 or 0.
template <typename A>
void HandleSetter(ScriptValue* result, const ScriptValue* args, bool (ISteamUGC::*method)(uint64_t, A))
{
    // Scripts can tell three outcomes apart: -1 when Steam is unavailable or an argument was
    // rejected, 0 when the library refused the value, and 1 when it took it. Update and query
    // handles are both plain 64-bit values, so one template serves both.
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const uint64_t handle = uint64_t(ZQGetInt64(args, 0));
    const A value = SetterArgument<A>(args, 1);
    // Asked only after both arguments have been read, since the reads are what can reject them.
    if (!ZQArgumentsRejected()) Steam_SetReal(result, (ugc->*method)(handle, value) ? 1.0 : 0.0);
}

// A query handle from the library, or the 64-bit -1 while Steam is not
// running or an interface it needs is missing.
template <typename Make>
void QueryHandle(ScriptValue* result, Make make)
{
    // As 64 bits, -1 is all ones, the same pattern as Steam's invalid query handle, so a script
    // can use one test for both kinds of failure.
    Steam_SetInt64(result, -1);
    ISteamUGC* ugc = Steam_Ready(Steam_GetUGC);
    ISteamUtils* utils = Steam_GetUtils();
    ISteamUser* user = Steam_GetUser();
    // The callers read their arguments before they call this, so the rejection check covers those
    // reads too.
    if (ugc == nullptr || utils == nullptr || user == nullptr || ZQArgumentsRejected()) return;
    // Passes the current app and the low half of the user's Steam id, which is the account number,
    // to the query maker. The makers with explicit ids ignore these, yet still need the interfaces
    // to be present.
    Steam_SetInt64(result, int64_t(make(ugc, utils->GetAppID(), uint32_t(user->GetSteamID()))));
}

// The texts of the string elements of the array's first row (a string with
// no text counts as the empty one); their count, 0 when there are none.
int32_t CollectTags(const ScriptValue* array, const char*** tags)
{
    *tags = nullptr;
    // Reads the array member directly, so the caller must have checked that the value is an array.
    const RefCountedArray* record = array->arr;
    if (record == nullptr || record->rowCount < 1 || record->rows[0].length < 1) return 0;
    const ArrayRow& row = record->rows[0];
    *tags =
        static_cast<const char**>(MemoryManager_Alloc(uint64_t(row.length) * sizeof(char*), __FILE__, __LINE__, true));
    // The block has room for the whole row, though fewer entries may be used. It holds only
    // pointers to the texts, so the caller frees the block and not the strings, and does so even
    // for a count of 0.
    if (*tags == nullptr) return 0;
    int32_t count = 0;
    for (int32_t i = 0; i < row.length; ++i) {
        // Other kinds are skipped without leaving a gap: {"map", 5, "coop"} gives a count of 2,
        // with "map" and "coop" next to each other.
        if (row.elements[i].Kind() != KIND_STRING) continue;
        const char* text = ScriptValue_GetText(&row.elements[i]);
        (*tags)[count++] = text != nullptr ? text : "";
    }
    return count;
}

// The folder's save-area place when it is a folder there, else its place in
// the game's folder; false when neither is a folder.
bool FindContentFolder(const char* name, char* path)
{
    // The save area is tried first, so a folder there wins over one of the same name shipped with
    // the game. An empty path means that the name could not be mapped.
    LoadSave_MapSavePath(path, name);
    if (path[0] != 0 && Platform_DirectoryExists(path)) return true;
    LoadSave_MapBundlePath(path, name);
    return path[0] != 0 && Platform_DirectoryExists(path);
}

}  // namespace

// ---------------------------------------------------------- item calls

void F_SteamUgcCreateItem(ScriptValue* result, ScriptValue* args)
{
    // The pattern shared by the calls that answer with an id: fetch the interface, read the
    // arguments, then wrap the Steam call in a lambda, so that StartIdCall can hold it back until
    // the arguments have passed and the handler exists.
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const AppId_t app = AppId_t(ZQGetInt32(args, 0));
    const int32_t fileType = ZQGetInt32(args, 1);
    StartIdCall<CCreateItemResultHandler>(result, [=] { return ugc->CreateItem(app, fileType); });
}

void F_SteamUgcSubmitItemUpdate(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const UGCUpdateHandle_t update = uint64_t(ZQGetInt64(args, 0));
    const char* note = Steam_TextArgument(args, 1);
    // Sends off what the setters stored under the update handle, so they have to be called before
    // this. Progress can then be polled with F_SteamUgcGetItemUpdateProgress until the event
    // arrives.
    StartIdCall<CSubmitItemUpdateResultHandler>(result, [=] { return ugc->SubmitItemUpdate(update, note); });
}

void F_SteamUgcSubscribeItem(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const PublishedFileId_t item = uint64_t(ZQGetInt64(args, 0));
    StartIdCall<CSubscribeItemResultHandler>(
        result, [=] { return ugc->SubscribeItem(item); }, "ugc_subscribe_item");
}

void F_SteamUgcUnsubscribeItem(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const PublishedFileId_t item = uint64_t(ZQGetInt64(args, 0));
    StartIdCall<CUnsubscribeItemResultHandler>(
        result, [=] { return ugc->UnsubscribeItem(item); }, "ugc_unsubscribe_item");
}

void F_SteamUgcRequestItemDetails(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const PublishedFileId_t item = uint64_t(ZQGetInt64(args, 0));
    // The age in seconds up to which Steam may answer from its cache; the event's "cached_data"
    // tells whether it did.
    const uint32_t maxAge = uint32_t(ZQGetInt32(args, 1));
    StartIdCall<CRequestUGCDetailsResultHandler>(result, [=] { return ugc->RequestUGCDetails(item, maxAge); });
}

void F_SteamUgcSendQuery(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const UGCQueryHandle_t query = uint64_t(ZQGetInt64(args, 0));
    // The handle goes both to the call and to the handler, which releases it when the result
    // arrives. Filters and options therefore have to be set before this, and another page needs a
    // new query.
    StartIdCall<CQueryUGCResultHandler>(
        result, [=] { return ugc->SendQueryUGCRequest(query); }, query);
}

// The destination goes through the save area's mapping: a name that maps
// nowhere (one climbing out with "..") starts nothing and answers -1.
void F_SteamUgcDownload(ScriptValue* result, ScriptValue* args)
{
    Steam_SetReal(result, -1.0);
    ISteamRemoteStorage* storage = Steam_Ready(Steam_GetRemoteStorage);
    if (storage == nullptr) return;
    const UGCHandle_t content = uint64_t(ZQGetInt64(args, 0));
    const char* name = Steam_TextArgument(args, 1);
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    // An empty name is refused as well as an unmapped one, because a download needs a file name of
    // its own.
    if (path[0] == 0 || name[0] == 0) {
        DebugConsole->Output("steam_ugc_download: \"%s\" names no file in the save area\n", name);
        return;
    }
    // Capturing the local path by reference works because StartIdCall runs the lambda before it
    // returns. The handler gets the script's name and keeps its own copy.
    StartIdCall<CUGCDownloadResultHandler>(
        result, [&] { return storage->UGCDownloadToLocation(content, path, 0); }, name);
}

// ------------------------------------------------------------ updates

void F_SteamUgcStartItemUpdate(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = Steam_Ready(Steam_GetUGC);
    if (ugc == nullptr) return;
    const AppId_t app = AppId_t(ZQGetInt32(args, 0));
    const PublishedFileId_t item = uint64_t(ZQGetInt64(args, 1));
    // The handle is answered as a 64-bit integer, since a real could round it and the setters
    // would then address another update.
    if (!ZQArgumentsRejected()) Steam_SetInt64(result, int64_t(ugc->StartItemUpdate(app, item)));
}

void F_SteamUgcSetItemTitle(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<const char*>(result, args, &ISteamUGC::SetItemTitle);
}

void F_SteamUgcSetItemDescription(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<const char*>(result, args, &ISteamUGC::SetItemDescription);
}

void F_SteamUgcSetItemVisibility(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<int32_t>(result, args, &ISteamUGC::SetItemVisibility);
}

// A second argument that is not an array answers 0.
void F_SteamUgcSetItemTags(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const uint64_t update = uint64_t(ZQGetInt64(args, 0));
    // From here on failure reads 0 instead of -1, rejected arguments included, which differs from
    // HandleSetter.
    Steam_SetReal(result, 0.0);
    if (ZQArgumentsRejected() || args[1].Kind() != KIND_ARRAY) return;
    const char** tags = nullptr;
    const int32_t count = CollectTags(&args[1], &tags);
    // An array without any strings never reaches Steam and answers 0, so an empty array does not
    // clear an item's tags.
    if (count > 0) {
        const SteamParamStringArray_t list{tags, count};
        Steam_SetReal(result, ugc->SetItemTags(update, &list) ? 1.0 : 0.0);
    }
    // Freed only after SetItemTags has returned, because the list passed to it points into this
    // block. This also covers a block allocated for a row that held no strings.
    MemoryManager_Free(tags);
}

// What an update's content folder and its preview file share: the name is
// looked up, each step logged with its own texts, and the update told the
// path found. 1 when the update took it, else 0.
struct SItemPathStep {
    // Must write a terminated path into a buffer of kLoadSavePathCapacity bytes, as SetItemPath
    // supplies, and return false when nothing was found.
    bool (*find)(const char* name, char* path);
    const char* missing; // "%s": the name
    const char* found;   // "%s": the path
    bool (ISteamUGC::*set)(UGCUpdateHandle_t update, const char* path);
    const char* told;    // "%d": the update's answer
};

// Answers -1 without Steam or with rejected arguments, and 0 when the name isn't found or the
// update refuses the path. The messages are used as format strings, so each must keep exactly the
// one conversion noted beside it.
void SetItemPath(ScriptValue* result, ScriptValue* args, const SItemPathStep& step)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const uint64_t update = uint64_t(ZQGetInt64(args, 0));
    const char* name = Steam_TextArgument(args, 1);
    if (ZQArgumentsRejected()) return;
    char path[kLoadSavePathCapacity];
    Steam_SetReal(result, 0.0);
    if (!step.find(name, path)) {
        DebugConsole->Output(step.missing, name);
        return;
    }
    DebugConsole->Output(step.found, path);
    const bool set = (ugc->*step.set)(update, path);
    DebugConsole->Output(step.told, set ? 1 : 0);
    Steam_SetReal(result, set ? 1.0 : 0.0);
}

void F_SteamUgcSetItemContent(ScriptValue* result, ScriptValue* args)
{
    static const SItemPathStep step{FindContentFolder, "ERROR:failed to find content directory %s\n",
                                    "Found content directory: %s\n", &ISteamUGC::SetItemContent,
                                    "SetItemContent result=%d\n"};
    SetItemPath(result, args, step);
}

void F_SteamUgcSetItemPreview(ScriptValue* result, ScriptValue* args)
{
    static const SItemPathStep step{Steam_FindLocalFile, "ERROR:failed to find preview file %s\n",
                                    "found preview file: %s\n", &ISteamUGC::SetItemPreview,
                                    "SetItemPreview result=%d\n"};
    SetItemPath(result, args, step);
}

// Answers 1 whenever Steam could be asked, even for a finished or unknown update, so the script
// has to look at "status_code" to see the actual state.
void F_SteamUgcGetItemUpdateProgress(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const uint64_t update = uint64_t(ZQGetInt64(args, 0));
    const int32_t map = ZQGetInt32(args, 1);
    if (ZQArgumentsRejected()) return;
    uint64_t processed = 0, total = 0;
    const int32_t status = ugc->GetItemUpdateProgress(update, &processed, &total);
    // A negative map id skips the report without failing the call. Otherwise old entries are
    // cleared first, so nothing from an earlier poll remains.
    if (map >= 0) {
        DSNative_MapClear(map);
        DSNative_MapAddInt(map, "status_code", status);
        // Codes outside the table, such as 6 from a newer library, become "unknown" instead of
        // reading past its end.
        DSNative_MapAddString(map, "status_string",
                              status >= 0 && status < kUpdateStatusCount ? kUpdateStatusNames[status] : "unknown");
        DSNative_MapAddReal(map, "bytes_processed", double(processed));
        DSNative_MapAddReal(map, "bytes_total", double(total));
    }
    Steam_SetReal(result, 1.0);
}

// ------------------------------------------------------ subscriptions

void F_SteamUgcNumSubscribedItems(ScriptValue* result, ScriptValue*)
{
    if (ISteamUGC* ugc = UGCFor(result)) Steam_SetReal(result, double(ugc->GetNumSubscribedItems()));
}

void F_SteamUgcGetSubscribedItems(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const int32_t list = ZQGetInt32(args, 0);
    Steam_SetReal(result, 0.0);
    if (ZQArgumentsRejected() || list < 0) return;
    // Cleared before the items are fetched, so the list ends up empty and not stale when there are
    // no subscriptions. The ids go in as 64-bit integers, to keep all their digits.
    DSNative_ListClear(list);
    uint32_t count = 0;
    PublishedFileId_t* items = SubscribedItems(ugc, &count);
    for (uint32_t i = 0; i < count; ++i) DSNative_ListAddInt64(list, int64_t(items[i]));
    MemoryManager_Free(items);
    Steam_SetReal(result, double(count));
}

void F_SteamUgcGetItemInstallInfo(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const PublishedFileId_t item = uint64_t(ZQGetInt64(args, 0));
    const int32_t map = ZQGetInt32(args, 1);
    if (ZQArgumentsRejected()) return;
    const uint32_t state = ugc->GetItemState(item);
    uint64_t sizeOnDisk = 0;
    uint32_t timeStamp = 0;
    char folder[kInstallFolderCapacity] = {};
    const bool ok = ugc->GetItemInstallInfo(item, &sizeOnDisk, folder, sizeof folder, &timeStamp);
    folder[sizeof folder - 1] = 0;
    // The map is emptied even when the item has no install information, so an answer of 0 never
    // comes with an earlier item's data.
    if (map >= 0) DSNative_MapClear(map);
    if (map >= 0 && ok) {
        DSNative_MapAddReal(map, "size_on_disk", double(sizeOnDisk));
        DSNative_MapAddReal(map, "legacy_item", Bit(state, kItemStateLegacyItem));
        DSNative_MapAddString(map, "folder", folder);
    }
    // Makes the folder readable before the script receives its path. For a legacy item the map
    // holds the path of the file itself, while the whitelist gets its parent directory.
    if (ok) UGC_WhitelistItemFolder(item);
    Steam_SetReal(result, ok ? 1.0 : 0.0);
}

// Reports download progress and state flags together. The flags are independent bits, so several
// can be 1 at once, for example an installed item that also needs an update.
void F_SteamUgcGetItemUpdateInfo(ScriptValue* result, ScriptValue* args)
{
    ISteamUGC* ugc = UGCFor(result);
    if (ugc == nullptr) return;
    const PublishedFileId_t item = uint64_t(ZQGetInt64(args, 0));
    const int32_t map = ZQGetInt32(args, 1);
    if (ZQArgumentsRejected()) return;
    uint64_t downloaded = 0, total = 0;
    const bool ok = ugc->GetItemDownloadInfo(item, &downloaded, &total);
    const uint32_t state = ugc->GetItemState(item);
    if (map >= 0) DSNative_MapClear(map);
    if (map >= 0 && ok) {
        DSNative_MapAddReal(map, "needs_update", Bit(state, kItemStateNeedsUpdate));
        DSNative_MapAddReal(map, "is_downloading", Bit(state, kItemStateDownloading));
        DSNative_MapAddReal(map, "bytes_downloaded", double(downloaded));
        DSNative_MapAddReal(map, "bytes_total", double(total));
        DSNative_MapAddReal(map, "is_legacy", Bit(state, kItemStateLegacyItem));
        DSNative_MapAddReal(map, "is_download_pending", Bit(state, kItemStateDownloadPending));
        DSNative_MapAddReal(map, "is_installed", Bit(state, kItemStateInstalled));
    }
    Steam_SetReal(result, ok ? 1.0 : 0.0);
}

// ------------------------------------------------------------ queries

void F_SteamUgcCreateQueryUser(ScriptValue* result, ScriptValue* args)
{
    // The arguments are read here, before QueryHandle, whose rejection check depends on these
    // reads having been made.
    const int32_t listType = ZQGetInt32(args, 0), matching = ZQGetInt32(args, 1), sort = ZQGetInt32(args, 2);
    const uint32_t page = uint32_t(ZQGetInt32(args, 3));
    QueryHandle(result, [=](ISteamUGC* ugc, AppId_t app, uint32_t account) {
        // Lists items of the logged-in user for the running game: the account and the consumer app
        // come from QueryHandle, and the creator app is left at 0.
        return ugc->CreateQueryUserUGCRequest(account, listType, matching, sort, 0, app, page);
    });
}

void F_SteamUgcCreateQueryUserEx(ScriptValue* result, ScriptValue* args)
{
    const int32_t listType = ZQGetInt32(args, 0), matching = ZQGetInt32(args, 1), sort = ZQGetInt32(args, 2);
    // Undoes the sign of "account_id_owner" from the details map: -1294967296 becomes account
    // 3000000000 again.
    const uint32_t page = uint32_t(ZQGetInt32(args, 3)), account = uint32_t(ZQGetInt32(args, 4));
    const AppId_t creator = AppId_t(ZQGetInt32(args, 5)), consumer = AppId_t(ZQGetInt32(args, 6));
    // The app and account offered by QueryHandle are left unnamed, because the script supplies its
    // own here.
    QueryHandle(result, [=](ISteamUGC* ugc, AppId_t, uint32_t) {
        return ugc->CreateQueryUserUGCRequest(account, listType, matching, sort, creator, consumer, page);
    });
}

void F_SteamUgcCreateQueryAll(ScriptValue* result, ScriptValue* args)
{
    const int32_t queryType = ZQGetInt32(args, 0), matching = ZQGetInt32(args, 1);
    const uint32_t page = uint32_t(ZQGetInt32(args, 2));
    QueryHandle(result, [=](ISteamUGC* ugc, AppId_t app, uint32_t) {
        return ugc->CreateQueryAllUGCRequest(queryType, matching, 0, app, page);
    });
}

void F_SteamUgcCreateQueryAllEx(ScriptValue* result, ScriptValue* args)
{
    const int32_t queryType = ZQGetInt32(args, 0), matching = ZQGetInt32(args, 1);
    const uint32_t page = uint32_t(ZQGetInt32(args, 2));
    const AppId_t creator = AppId_t(ZQGetInt32(args, 3)), consumer = AppId_t(ZQGetInt32(args, 4));
    QueryHandle(result, [=](ISteamUGC* ugc, AppId_t, uint32_t) {
        return ugc->CreateQueryAllUGCRequest(queryType, matching, creator, consumer, page);
    });
}

void F_SteamUgcQuerySetCloudFilenameFilter(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<const char*>(result, args, &ISteamUGC::SetCloudFileNameFilter);
}

void F_SteamUgcQuerySetMatchAnyTag(ScriptValue* result, ScriptValue* args)
{
    // With a true value an item needs only one of the required tags; otherwise it must have them
    // all.
    HandleSetter<bool>(result, args, &ISteamUGC::SetMatchAnyTag);
}

void F_SteamUgcQuerySetSearchText(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<const char*>(result, args, &ISteamUGC::SetSearchText);
}

void F_SteamUgcQuerySetRankedByTrendDays(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<uint32_t>(result, args, &ISteamUGC::SetRankedByTrendDays);
}

void F_SteamUgcQueryAddRequiredTag(ScriptValue* result, ScriptValue* args)
{
    // Adds to the query instead of replacing, so a script calls this once for each tag.
    HandleSetter<const char*>(result, args, &ISteamUGC::AddRequiredTag);
}

void F_SteamUgcQueryAddExcludedTag(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<const char*>(result, args, &ISteamUGC::AddExcludedTag);
}

void F_SteamUgcQuerySetReturnLongDescription(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<bool>(result, args, &ISteamUGC::SetReturnLongDescription);
}

void F_SteamUgcQuerySetReturnTotalOnly(ScriptValue* result, ScriptValue* args)
{
    HandleSetter<bool>(result, args, &ISteamUGC::SetReturnTotalOnly);
}

void F_SteamUgcQuerySetAllowCachedResponse(ScriptValue* result, ScriptValue* args)
{
    // The value is the largest cache age in seconds that the query accepts; "cached_data" in the
    // query's event shows whether the answer came from the cache.
    HandleSetter<uint32_t>(result, args, &ISteamUGC::SetAllowCachedResponse);
}
