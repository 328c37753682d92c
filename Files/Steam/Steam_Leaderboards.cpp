/*
 * Turns the game's leaderboard calls into Steam calls, which need a board handle that must first
 * be found by name. A table records the boards found or being found; a request for a board still
 * being found waits in a queue, which the find's result then flushes or clears of that board's
 * requests. An upload's result is posted as an event at once, while a download's result is written
 * into the buffer of an asynchronous request and made into an event map later by
 * Leaderboard_ProcessDownload. Leaderboard_CreateTable has to run first: without a table no board
 * gets a record, and each request ends as for a missing board.
 */
#include "Steam/Steam_Leaderboards.h"

#include <charconv>
#include <cstring>

#include "Async/HttpRequest.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Steam/Steam_Builtins.h"
#include "Steam/Steam_Callbacks.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/TextEncoding.h"

namespace {

// The three kinds go unchanged to DownloadLeaderboardEntries, so their numbers must stay equal to
// the library's own.
constexpr int32_t kDownloadKindGlobal = 0;
constexpr int32_t kDownloadKindAroundUser = 1;
constexpr int32_t kDownloadKindFriends = 2;
// Leaderboard_ProcessDownload looks only at the sign: below 0 is a failure.
constexpr int32_t kHttpStatusFailed = -1;
constexpr int32_t kHttpStatusDelivered = 1;

// A board met so far; its handle is valid once found.
struct SLeaderboardRecord {
    // 0 until the find succeeds, so it means nothing while found is 0.
    SteamLeaderboard_t board;
    char name[kLeaderboardNameCapacity];
    // While this is 0 a find is under way: a record whose find could not start, or found no board,
    // is removed.
    uint8_t found;
    uint8_t createRequested;
};

// Records move when the table grows or loses one, so a pointer to a record must not be kept across
// AppendRecord or RemoveRecord.
SLeaderboardRecord* s_records = nullptr;
int32_t s_recordCount = 0;
int32_t s_recordCapacity = 0;

// A queued upload or download, waiting for its board to be found. A
// download is named by its asynchronous request's id, looked up under
// "HttpMutex" whenever it is needed.
struct SLeaderboardRequest {
    char name[kLeaderboardNameCapacity];
    bool isUpload;
    int32_t kind;
    int32_t score;
    int32_t rangeStart;
    int32_t rangeEnd;
    // Used by downloads only, as postId, score, method and the details are by uploads.
    int32_t requestId;
    SLeaderboardRequest* next;
    int32_t postId;
    int32_t method;
    int32_t* details;  // owned; null when there are none
    int32_t detailCount;
};

SLeaderboardRequest* s_queue = nullptr;
int32_t s_nextPostId = 1;

// Names reaching the table have passed ReadyBoardName and are shorter than the field, so two
// different names cannot match through truncation.
SLeaderboardRecord* FindRecord(const char* name)
{
    for (int32_t i = 0; i < s_recordCount; ++i)
        if (strncmp(s_records[i].name, name, kLeaderboardNameCapacity) == 0) return &s_records[i];
    return nullptr;
}

// A new record at the end; null when the table cannot grow.
SLeaderboardRecord* AppendRecord(const char* name, bool createRequested)
{
    // There is no table before Leaderboard_CreateTable, after Leaderboard_FreeTable or when its
    // allocation failed; the board then gets no record.
    if (s_records == nullptr) return nullptr;
    if (s_recordCount == s_recordCapacity) {
        const int32_t grown = s_recordCapacity + kLeaderboardTableGrowth;
        void* block =
            MemoryManager_Realloc(s_records, uint64_t(grown) * sizeof(SLeaderboardRecord), __FILE__, __LINE__);
        // The table pointer and capacity change only after a successful growth, so a failure
        // leaves the existing records in use.
        if (block == nullptr) return nullptr;
        s_records = static_cast<SLeaderboardRecord*>(block);
        s_recordCapacity = grown;
    }
    SLeaderboardRecord* record = &s_records[s_recordCount++];
    *record = SLeaderboardRecord{};
    // The record was just zeroed and the copy stops one byte short, which keeps the name
    // terminated.
    strncpy(record->name, name, kLeaderboardNameCapacity - 1);
    record->createRequested = createRequested ? 1 : 0;
    return record;
}

// The table's order is not kept: the last record takes the removed one's place.
void RemoveRecord(SLeaderboardRecord* record)
{
    *record = s_records[--s_recordCount];
}

// The request must already be unlinked from s_queue, because its next pointer is freed with it.
void FreeRequest(SLeaderboardRequest* request)
{
    MemoryManager_Free(request->details);
    MemoryManager_Free(request);
}

// Under "HttpMutex": the download's asynchronous request, or null.
HTTP_REQ_CONTEXT* FindDownloadLocked(int32_t requestId)
{
    for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next)
        if (request->id == requestId) return request;
    return nullptr;
}

// The download's request becomes complete with the HTTP status, so the next
// asynchronous stage delivers it.
void CompleteDownload(int32_t requestId, int32_t httpStatus)
{
    // Both fields change under one lock, so code holding the mutex cannot see a complete request
    // with its old HTTP status. A request that has left the list is ignored.
    MutexScope lock(HttpMutex_Get());
    if (HTTP_REQ_CONTEXT* request = FindDownloadLocked(requestId)) {
        request->status = kHttpStatusComplete;
        request->httpStatus = httpStatus;
    }
}

// Gives a text even without the interface or a name, so callers can print and copy the result
// untested.
const char* BoardName(SteamLeaderboard_t board)
{
    ISteamUserStats* stats = Steam_GetUserStats();
    const char* name = stats != nullptr ? stats->GetLeaderboardName(board) : nullptr;
    return name != nullptr ? name : "";
}

// ============================================================ handlers

void FlushQueue();
void DropRequests(const char* name);

// The board does not exist, or cannot be looked for: its queued requests
// are dropped and its record goes, so the next request for the name finds
// again.
void BoardNotFound(const char* name)
{
    DebugConsole->Output("Failed to find leaderboard \"%s\"\n", name);
    // Left in the queue, a download would wait for a record that is about to go, with no event for
    // its game code.
    DropRequests(name);
    if (SLeaderboardRecord* record = FindRecord(name)) RemoveRecord(record);
}

// Keeps everything a find needs, so that OnFindResult can start the same one again after an I/O
// failure. It destroys itself, in Start when no call began or else at the end of OnFindResult, so
// it must be made with new and not touched once Start has returned false.
class CLeaderboardFindHandler : public CSteamCallHandler {
public:
    CLeaderboardFindHandler(const char* boardName, bool createFlag, int32_t sortMethod, int32_t displayType)
        : create(createFlag), sort(sortMethod), display(displayType)
    {
        strncpy(name, boardName, kLeaderboardNameCapacity - 1);
    }

    // Starts (or starts again) the find. A find that did not start leaves
    // nothing to wait for: false, and the handler is gone.
    bool Start()
    {
        ISteamUserStats* stats = Steam_GetUserStats();
        SteamAPICall_t call = 0;
        if (stats != nullptr)
            call = create ? stats->FindOrCreateLeaderboard(name, sort, display) : stats->FindLeaderboard(name);
        // Set is given a call of 0 too, so IsActive covers both a missing interface and a call the
        // library refused. On a retry the binding has already cleared its old call, and nothing is
        // unregistered.
        binding.Set(call, this, &CLeaderboardFindHandler::OnFindResult);
        if (binding.IsActive()) return true;
        delete this;
        return false;
    }

    void OnFindResult(LeaderboardFindResult_t* result, bool ioFailure)
    {
        // Looked up again by name, because the table may have moved or lost the record while the
        // call was outstanding.
        SLeaderboardRecord* record = FindRecord(name);
        if (record == nullptr) {
            DebugConsole->Output("ERROR: failed to find entry for leaderboard: %s\n", name);
        } else if (ioFailure) {
            DebugConsole->Output("IO Error finding leaderboard \"%s\" - retrying\n", name);
            // When the retry cannot start, Start destroys this handler and its name with it, so
            // BoardNotFound needs a copy made beforehand.
            char board[kLeaderboardNameCapacity];
            memcpy(board, name, sizeof board);
            if (!Start()) BoardNotFound(board);
            // Leaves before the delete below: by now the handler is either waiting for the new
            // result or already gone.
            return;
        } else if (result->found != 0) {
            DebugConsole->Output("found leaderboard: %s\n", name);
            // The flag and the handle must both be set before FlushQueue, which skips boards not
            // marked found and sends with the record's handle.
            record->found = 1;
            record->board = result->board;
            FlushQueue();
        } else {
            BoardNotFound(name);
        }
        delete this;
    }

private:
    char name[kLeaderboardNameCapacity] = {};
    CCallResult<CLeaderboardFindHandler, LeaderboardFindResult_t> binding;
    bool create;
    int32_t sort;
    int32_t display;
};

// Carries the post id from the built-in's answer to the upload's event, so the game can tell which
// upload ended. The handler destroys itself after posting.
class CLeaderboardUploadHandler : public CSteamCallHandler {
public:
    explicit CLeaderboardUploadHandler(int32_t post) : postId(post) {}

    void Bind(SteamAPICall_t call) { binding.Set(call, this, &CLeaderboardUploadHandler::OnScoreUploaded); }

    void OnScoreUploaded(LeaderboardScoreUploaded_t* result, bool ioFailure)
    {
        const char* name = BoardName(result->board);
        const bool success = !ioFailure && result->success != 0;
        // An accepted score that did not replace the stored one gives success 1 and updated 0.
        const bool updated = success && result->scoreChanged != 0;
        if (ioFailure)
            DebugConsole->Output("IO Error uploading score %d to \"%s\"\n", result->score, name);
        else if (!success)
            DebugConsole->Output("Failed to upload score %d to \"%s\"\n", result->score, name);
        else
            DebugConsole->Output("uploaded score %d to lb %s - score was %s\n", result->score, name,
                                 updated ? "updated" : "not updated");
        const char* none = nullptr;
        // In each group of key, number and text, a null text makes the number the value: post 7 is
        // stored as "post_id" 7, while "lb_name" takes its text and the 0 is ignored.
        Steam_PostEvent(DS_MapCreateFromPairs(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name,
                                              "success", success ? 1.0 : 0.0, none, "updated", updated ? 1.0 : 0.0,
                                              none, "post_id", double(postId), none, "score", double(result->score),
                                              none));
        delete this;
    }

private:
    int32_t postId;
    CCallResult<CLeaderboardUploadHandler, LeaderboardScoreUploaded_t> binding;
};

// Fills the download's buffer from the library's entries. The caller holds
// "HttpMutex".
void FillDownloadLocked(SLeaderboardDownload* download, const LeaderboardScoresDownloaded_t* result)
{
    ISteamUserStats* stats = Steam_GetUserStats();
    // The count is limited at both ends before it bounds the loop, since entries and details are
    // fixed arrays inside the download.
    int32_t count = result->entryCount < 0 ? 0 : result->entryCount;
    if (count > kLeaderboardMaxEntries) count = kLeaderboardMaxEntries;
    download->entryCount = count;
    download->board = result->board;
    // Clearing the whole field and copying one byte less than its size guarantees a terminator.
    memset(download->name, 0, sizeof download->name);
    strncpy(download->name, BoardName(result->board), kLeaderboardNameCapacity - 1);
    DebugConsole->Output("got scores for lb:%s %d entries\n", download->name, count);
    for (int32_t i = 0; i < count; ++i) {
        LeaderboardEntry_t* entry = &download->entries[i];
        SLeaderboardDetails* details = &download->details[i];
        // An entry that cannot be read stays as a zeroed row instead of being skipped, so the row
        // numbers still agree with entryCount.
        if (stats == nullptr ||
            !stats->GetDownloadedLeaderboardEntry(result->entries, i, entry, details->values, kLeaderboardMaxDetails)) {
            *entry = LeaderboardEntry_t{};
            details->count = 0;
            continue;
        }
        // The count is cut to what values can hold, because the entries text later reads that many
        // values from it.
        const int32_t detailCount = entry->detailCount;
        details->count = detailCount < 0                        ? 0
                         : detailCount > kLeaderboardMaxDetails ? kLeaderboardMaxDetails
                                                                : detailCount;
    }
}

// Holds the request's id and no pointer, so a request that left the list during the call is simply
// not found.
class CLeaderboardDownloadHandler : public CSteamCallHandler {
public:
    explicit CLeaderboardDownloadHandler(int32_t request) : requestId(request) {}

    void Bind(SteamAPICall_t call) { binding.Set(call, this, &CLeaderboardDownloadHandler::OnScoresDownloaded); }

    void OnScoresDownloaded(LeaderboardScoresDownloaded_t* result, bool ioFailure)
    {
        {
            // The inner block releases the mutex before the handler and its binding are destroyed.
            MutexScope lock(HttpMutex_Get());
            HTTP_REQ_CONTEXT* request = FindDownloadLocked(requestId);
            if (request == nullptr) {
                DebugConsole->Output("ERROR: failed to identify context for leaderboard download result\n");
            } else {
                // Marked complete on failure as well as success, so that the game code gets its
                // one event either way.
                request->status = kHttpStatusComplete;
                request->httpStatus = kHttpStatusDelivered;
                // The buffer is about to be treated as an SLeaderboardDownload, so it must be
                // there and hold a whole one.
                if (ioFailure || request->buffer == nullptr ||
                    request->capacity < int32_t(sizeof(SLeaderboardDownload))) {
                    request->httpStatus = kHttpStatusFailed;
                    DebugConsole->Output("Download leaderboard scores: IO Failure\n");
                } else {
                    FillDownloadLocked(reinterpret_cast<SLeaderboardDownload*>(request->buffer), result);
                }
            }
        }
        delete this;
    }

private:
    int32_t requestId;
    CCallResult<CLeaderboardDownloadHandler, LeaderboardScoresDownloaded_t> binding;
};

// True means that a handler now waits for the result; false means that nothing is left running.
// The class's operator new is noexcept, so a failed allocation arrives here as null.
bool StartFind(const char* name, bool create, int32_t sortMethod, int32_t displayType)
{
    auto* handler = new CLeaderboardFindHandler(name, create, sortMethod, displayType);
    return handler != nullptr && handler->Start();
}

void BindUpload(int32_t postId, SteamAPICall_t call)
{
    // Without a call there is no result to wait for, and the upload ends without an event.
    if (call == 0) return;
    if (auto* handler = new CLeaderboardUploadHandler(postId)) handler->Bind(call);
}

// A download whose call did not start ends at once with a failure event:
// its game code waits for exactly one event.
void BindDownload(int32_t requestId, SteamAPICall_t call)
{
    // A call of 0 and a failed allocation both leave the handler null, and so share the failure
    // path below.
    auto* handler = call != 0 ? new CLeaderboardDownloadHandler(requestId) : nullptr;
    if (handler != nullptr)
        handler->Bind(call);
    else
        CompleteDownload(requestId, kHttpStatusFailed);
}

// ============================================================== queue

// Where a board stands for a new request.
enum ELeaderboardFind { BOARD_FOUND, BOARD_FINDING, BOARD_MISSING };

// The board's handle when it has been found; otherwise a find is started
// unless one is under way. A find that cannot start leaves no record.
ELeaderboardFind Leaderboard_Find(const char* name, SteamLeaderboard_t* board)
{
    if (SLeaderboardRecord* record = FindRecord(name)) {
        *board = record->board;
        // A board whose creation was requested also counts as being found, so no second find is
        // started for it.
        return record->found != 0 ? BOARD_FOUND : BOARD_FINDING;
    }
    // The record must be in the table before a result arrives, since OnFindResult gives up when
    // its name has none.
    if (AppendRecord(name, false) == nullptr) return BOARD_MISSING;
    // Sort method and display type are used only by a creating find, so the zeros here never reach
    // the library.
    if (StartFind(name, false, 0, 0)) return BOARD_FINDING;
    BoardNotFound(name);
    return BOARD_MISSING;
}

// Does nothing for a board already found or already being created. A plain find under way does not
// count as either, so a creating find is started beside it and the two share one record.
void Leaderboard_FindOrCreate(const char* name, int32_t sortMethod, int32_t displayType)
{
    SLeaderboardRecord* record = FindRecord(name);
    if (record != nullptr && (record->found != 0 || record->createRequested != 0)) return;
    if (record != nullptr)
        record->createRequested = 1;
    else if (AppendRecord(name, true) == nullptr)
        return;
    if (StartFind(name, true, sortMethod, displayType)) return;
    // An existing record belongs to the plain find still under way, so only the create mark is
    // taken back and a later call may try again. A record added here has no find behind it and is
    // removed.
    if (record != nullptr)
        record->createRequested = 0;
    else
        BoardNotFound(name);
}

// Takes over request.details: they move into the queued copy, or are freed when that copy cannot
// be allocated. A download that cannot be queued is completed as failed, so that its event still
// comes.
void Leaderboard_QueueRequest(const SLeaderboardRequest& request)
{
    auto* queued =
        static_cast<SLeaderboardRequest*>(MemoryManager_Alloc(sizeof(SLeaderboardRequest), __FILE__, __LINE__, true));
    if (queued == nullptr) {
        MemoryManager_Free(request.details);
        if (!request.isUpload) CompleteDownload(request.requestId, kHttpStatusFailed);
        return;
    }
    *queued = request;
    queued->next = s_queue;
    s_queue = queued;
}

// The request remains the caller's: FlushQueue frees it, details included, right after this
// returns. A missing interface counts as a call of 0, which the two Bind functions handle.
void Leaderboard_SendRequest(const SLeaderboardRequest* request, SteamLeaderboard_t board)
{
    ISteamUserStats* stats = Steam_GetUserStats();
    const char* name = BoardName(board);
    if (request->isUpload) {
        DebugConsole->Output("Sending queued LB post: %s, %d \n", name, request->score);
        BindUpload(request->postId, stats != nullptr
                                        ? stats->UploadLeaderboardScore(board, request->method, request->score,
                                                                        request->details, request->detailCount)
                                        : 0);
        return;
    }
    DebugConsole->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", name, request->requestId, request->kind,
                         request->rangeStart, request->rangeEnd);
    BindDownload(request->requestId,
                 stats != nullptr
                     ? stats->DownloadLeaderboardEntries(board, request->kind, request->rangeStart, request->rangeEnd)
                     : 0);
}

// Newest first: the queue's front is its newest request.
void FlushQueue()
{
    // The link points at whichever pointer leads to the current request, so unlinking the first
    // one needs no special case.
    SLeaderboardRequest** link = &s_queue;
    while (*link != nullptr) {
        SLeaderboardRequest* request = *link;
        // Looked up for each request, so one flush sends what waits for any found board. With A,
        // B, A queued and only A found, both A requests go out and B stays.
        const SLeaderboardRecord* record = FindRecord(request->name);
        if (record == nullptr || record->found == 0) {
            link = &request->next;
            continue;
        }
        *link = request->next;
        // Already unlinked at this point, so the queue never holds a request that is being sent or
        // freed.
        Leaderboard_SendRequest(request, record->board);
        FreeRequest(request);
    }
}

// Dropped downloads end with a failure event; dropped uploads end silently.
void DropRequests(const char* name)
{
    SLeaderboardRequest** link = &s_queue;
    while (*link != nullptr) {
        SLeaderboardRequest* request = *link;
        if (strncmp(request->name, name, kLeaderboardNameCapacity) != 0) {
            link = &request->next;
            continue;
        }
        *link = request->next;
        // Must come before the request is freed, as the download's id is read from it.
        if (!request->isUpload) CompleteDownload(request->requestId, kHttpStatusFailed);
        FreeRequest(request);
    }
}

// ============================================================ uploads

// The detail values of an upload: the bytes before the buffer's position,
// at most 256 of them, zero-padded to whole values. The count of values.
int32_t Leaderboard_TakeDetails(int32_t bufferIndex, int32_t* values)
{
    // UploadBuiltin passes -1 for the forms that take no buffer.
    if (bufferIndex < 0) return 0;
    const IBuffer* buffer = Buffer_GetByIndex(bufferIndex);
    if (buffer == nullptr) {
        DebugConsole->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
        return 0;
    }
    // The smaller of position and size is used, so the copy does not read past the buffer's size.
    int32_t size = buffer->position < buffer->size ? buffer->position : buffer->size;
    if (size <= 0) return 0;
    if (size > kLeaderboardMaxDetailBytes) {
        DebugConsole->Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", size);
        size = kLeaderboardMaxDetailBytes;
    }
    // The caller must pass a zeroed array of at least 256 bytes: the padding of the last value is
    // whatever was there before.
    memcpy(values, buffer->data, size_t(size));
    // Rounds up to whole values: 5 bytes give (5 + 3) / 4 = 2 values, the second with three zero
    // bytes, and 256 bytes give 64.
    return (size + 3) / 4;
}

// Null stands both for no details and for a failed allocation; FreeRequest releases the copy
// later.
int32_t* CopyDetails(const int32_t* values, int32_t count)
{
    if (count <= 0) return nullptr;
    auto* copy =
        static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * sizeof(int32_t), __FILE__, __LINE__, false));
    if (copy != nullptr) memcpy(copy, values, size_t(count) * sizeof(int32_t));
    return copy;
}

int32_t Leaderboard_UploadScore(const char* name, int32_t score, int32_t bufferIndex, bool forceUpdate)
{
    // ReadyBoardName has already checked the user and stats interfaces, so both are used here
    // without a null test.
    if (!Steam_GetUser()->BLoggedOn()) {
        DebugConsole->Output("Upload score failed: must be logged on\n");
        return -1;
    }
    int32_t values[kLeaderboardMaxDetails] = {};
    const int32_t count = Leaderboard_TakeDetails(bufferIndex, values);
    const int32_t method = forceUpdate ? kLeaderboardUploadForceUpdate : kLeaderboardUploadKeepBest;
    // Taken before the board is looked up, so the caller gets an id even for a missing board,
    // though no event follows then.
    const int32_t postId = s_nextPostId++;
    SteamLeaderboard_t board = 0;
    const ELeaderboardFind find = Leaderboard_Find(name, &board);
    if (find == BOARD_FOUND)
        BindUpload(postId, Steam_GetUserStats()->UploadLeaderboardScore(board, method, score,
                                                                        count > 0 ? values : nullptr, count));
    // A found board's upload has been handed over and a missing board's is given up; only a board
    // still being found needs the queue.
    if (find != BOARD_FINDING) return postId;
    SLeaderboardRequest request{};
    strncpy(request.name, name, kLeaderboardNameCapacity - 1);
    request.isUpload = true;
    request.score = score;
    request.method = method;
    request.postId = postId;
    // The values are on this function's stack while the queued request outlives the call, hence
    // the copy.
    request.details = CopyDetails(values, count);
    // When the copy fails, the score is still sent later, without its details.
    request.detailCount = request.details != nullptr ? count : 0;
    Leaderboard_QueueRequest(request);
    return postId;
}

// ========================================================== downloads

int32_t Leaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end)
{
    if (!Steam_GetUser()->BLoggedOn()) {
        DebugConsole->Output("Download scores failed: must be logged on\n");
        return -1;
    }
    // The buffer is sized for one whole SLeaderboardDownload, which the result handler fills in
    // place and Leaderboard_ProcessDownload reads back.
    auto* request = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(SLeaderboardDownload)), Leaderboard_ProcessDownload,
                                         nullptr, nullptr, false);
    if (request == nullptr) return -1;
    // Later steps use this id to look the request up under the mutex, and do not hold on to the
    // pointer.
    const int32_t requestId = request->id;
    SteamLeaderboard_t board = 0;
    const ELeaderboardFind find = Leaderboard_Find(name, &board);
    if (find == BOARD_FOUND)
        BindDownload(requestId, Steam_GetUserStats()->DownloadLeaderboardEntries(board, kind, start, end));
    // The id is returned even for a missing board, so the request is completed as failed and its
    // event still arrives.
    if (find == BOARD_MISSING) CompleteDownload(requestId, kHttpStatusFailed);
    if (find != BOARD_FINDING) return requestId;
    // Zeroed, so isUpload is false and details is null: the queue takes it for a download with
    // nothing to free but itself.
    SLeaderboardRequest queued{};
    strncpy(queued.name, name, kLeaderboardNameCapacity - 1);
    queued.kind = kind;
    queued.rangeStart = start;
    queued.rangeEnd = end;
    queued.requestId = requestId;
    Leaderboard_QueueRequest(queued);
    return requestId;
}

// ========================================================= entries text

// Appends to a text of the memory manager; after a failed growth every
// append does nothing and the text is dropped at the end.
struct SEntriesText {
    TextBuffer text{nullptr, 0, 0};
    bool failed = false;

    // Makes space for n characters and a final zero, and returns where the text now ends. The
    // length is not advanced; a caller adds what it really wrote. Once failed is set, no further
    // growth is tried, so a text with a gap cannot be finished.
    char* Room(int32_t n)
    {
        char* end = failed ? nullptr : TextBuffer_Reserve(&text, n + 1);
        failed = end == nullptr;
        return end;
    }
    void Append(const char* chars, int32_t length)
    {
        if (char* end = Room(length)) {
            memcpy(end, chars, size_t(length));
            text.length += length;
        }
    }
    void Append(const char* chars) { Append(chars, int32_t(strlen(chars))); }
    void AppendInt(int32_t value)
    {
        // The longest value, -2147483648, takes 11 characters. std::to_chars writes no terminator,
        // so the length is passed on explicitly.
        char digits[16];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
        Append(digits, int32_t(written.ptr - digits));
    }
    void AppendEscaped(const char* name);
    void AppendBase64(const int32_t* values, int32_t count);
};

// Each character of a name takes at most six in the text.
void SEntriesText::AppendEscaped(const char* name)
{
    const int32_t length = int32_t(strlen(name));
    // Reserving the worst case once lets the loop write without checking for space.
    char* out = Room(length * 6);
    if (out == nullptr) return;
    char* const start = out;
    static const char kHex[] = "0123456789abcdef";
    for (const char* c = name; *c != 0; ++c) {
        // Read as unsigned so that UTF-8 bytes from 0x80 up are copied as they are; as negative
        // chars they would pass the test for control characters.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            *out++ = '\\';
            *out++ = char(byte);
        } else if (byte == '\n' || byte == '\t') {
            *out++ = '\\';
            *out++ = byte == '\n' ? 'n' : 't';
        } else if (byte < 0x20) {
            memcpy(out, "\\u00", 4);
            out[4] = kHex[byte >> 4];
            out[5] = kHex[byte & 15];
            out += 6;
        } else {
            *out++ = char(byte);
        }
    }
    // Counts the characters written, not the six per character reserved above.
    text.length += int32_t(out - start);
}

void SEntriesText::AppendBase64(const int32_t* values, int32_t count)
{
    const int32_t bytes = count * 4;
    // Base64 writes four characters for every three bytes begun: 2 values are 8 bytes, and (8 + 2)
    // / 3 * 4 gives 12 characters.
    const int32_t length = (bytes + 2) / 3 * 4;
    if (char* end = Room(length)) {
        Base64_Encode(reinterpret_cast<const uint8_t*>(values), bytes, end);
        text.length += length;
    }
}

}  // namespace

// Writes the first count entries as JSON, so count must not exceed the download's arrays. The
// caller owns the returned text and releases it with MemoryManager_Free; null means that memory
// ran out.
char* Leaderboard_WriteEntriesText(const SLeaderboardDownload* download, int32_t count, TLeaderboardPersonaName nameOf)
{
    SEntriesText out;
    // Only a first reservation to save repeated growth: 10 entries ask for 4864 bytes. Longer
    // texts still grow as they are appended.
    out.Room(64 + count * 480);
    out.Append("{\n\"entries\": [\n");
    for (int32_t i = 0; i < count; ++i) {
        const LeaderboardEntry_t& entry = download->entries[i];
        const SLeaderboardDetails& details = download->details[i];
        const char* name = nameOf(entry.userId);
        out.Append("{ \"name\":\"");
        out.AppendEscaped(name != nullptr ? name : "");
        out.Append("\" , \"score\":");
        out.AppendInt(entry.score);
        out.Append(" , \"rank\":");
        out.AppendInt(entry.globalRank);
        // The "data" key appears only for entries that have details.
        if (details.count > 0) {
            out.Append(", \"data\":\"");
            out.AppendBase64(details.values, details.count);
            out.Append("\" }");
        } else {
            out.Append(" }");
        }
        // A comma follows each entry but the last, as JSON allows no trailing one.
        out.Append(i + 1 < count ? ",\n" : "\n");
    }
    out.Append("]}");
    // A text cut short by a failed growth is dropped whole, so that the caller never gets broken
    // JSON.
    if (out.failed) {
        TextBuffer_Free(&out.text);
        return nullptr;
    }
    // The extra byte that Room reserves with each append makes space for this zero.
    out.text.chars[out.text.length] = 0;
    return out.text.chars;
}

namespace {

const char* PersonaName(uint64_t user)
{
    ISteamFriends* friends = Steam_GetFriends();
    return friends != nullptr ? friends->GetFriendPersonaName(user) : "";
}

// Has the same six keys as a successful download's map, so game code can read them all without
// testing first. Here "lb_name" and "entries" hold the number 0 instead of a text.
int32_t DownloadFailedMap(int32_t requestId)
{
    const char* none = nullptr;
    return DS_MapCreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id", double(requestId), none, "status",
                                 -1.0, none, "lb_name", 0.0, none, "num_entries", 0.0, none, "entries", 0.0, none);
}

}  // namespace

// The request is out of the list by now, so its buffer is read without
// the lock.
int32_t Leaderboard_ProcessDownload(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const auto* download = reinterpret_cast<const SLeaderboardDownload*>(request->buffer);
    // The size is checked before the buffer's fields are read, since a smaller buffer would not
    // contain them.
    if (request->httpStatus < 0 || download == nullptr || request->capacity < int32_t(sizeof(SLeaderboardDownload))) {
        *map = DownloadFailedMap(request->id);
        return kSteamAsyncEvent;
    }
    // Limited again on reading, as the count bounds a walk over the fixed arrays.
    const int32_t count = download->entryCount < 0                        ? 0
                          : download->entryCount > kLeaderboardMaxEntries ? kLeaderboardMaxEntries
                                                                          : download->entryCount;
    // One byte longer than the stored field, so the name is terminated even if the field is full.
    char name[kLeaderboardNameCapacity + 1] = {};
    memcpy(name, download->name, kLeaderboardNameCapacity);
    char* entries = Leaderboard_WriteEntriesText(download, count, PersonaName);
    const char* none = nullptr;
    *map = DS_MapCreateFromPairs(6, "event_type", 0.0, "leaderboard_download", "id", double(request->id), none,
                                 "status", 0.0, none, "lb_name", 0.0, name, "num_entries", double(count), none,
                                 "entries", 0.0, entries != nullptr ? entries : "");
    // Released only once the map has been built from it.
    MemoryManager_Free(entries);
    return kSteamAsyncEvent;
}

// ============================================================= lifetime

void Leaderboard_CreateTable()
{
    // An earlier table is released first, so a repeated call starts again with no records; the
    // queue is left as it is.
    MemoryManager_Free(s_records);
    s_records = static_cast<SLeaderboardRecord*>(
        MemoryManager_Alloc(uint64_t(kLeaderboardTableGrowth) * sizeof(SLeaderboardRecord), __FILE__, __LINE__, true));
    s_recordCount = 0;
    // A failed allocation leaves the capacity 0 and the table null, which makes AppendRecord
    // refuse new boards.
    s_recordCapacity = s_records != nullptr ? kLeaderboardTableGrowth : 0;
}

void Leaderboard_FreeTable()
{
    MemoryManager_Free(s_records);
    s_records = nullptr;
    s_recordCount = 0;
    s_recordCapacity = 0;
    while (SLeaderboardRequest* request = s_queue) {
        // The head moves on before the request is freed, because next is stored inside it. No
        // failure event is produced here, unlike in DropRequests.
        s_queue = request->next;
        FreeRequest(request);
    }
}

void Leaderboard_Reset()
{
    Leaderboard_FreeTable();
    // Only a reset starts the post ids again; freeing the table alone lets them run on.
    s_nextPostId = 1;
}

// ============================================================ built-ins

namespace {

// The board name of a built-in, when Steam can take a leaderboard request:
// -1 stays the answer while Steam is not running, an interface is missing
// or the name does not fit its 128-byte field.
const char* ReadyBoardName(ScriptValue* result, const ScriptValue* args)
{
    Steam_SetReal(result, -1.0);
    if (Steam_Ready(Steam_GetUser) == nullptr || Steam_GetUserStats() == nullptr) return nullptr;
    const char* name = Steam_TextArgument(args, 0);
    const size_t length = strlen(name);
    // Names of up to 127 bytes fit with their terminator. Longer ones are refused, not cut, since
    // two names alike in their first 127 bytes would then share one record.
    if (length < size_t(kLeaderboardNameCapacity)) return name;
    DebugConsole->Output("Leaderboard name of %zu bytes refused: names must be shorter than %d bytes\n", length,
                         kLeaderboardNameCapacity);
    return nullptr;
}

// Serves the four upload built-ins; a negative argument number means that the form lacks that
// argument.
void UploadBuiltin(ScriptValue* result, const ScriptValue* args, int32_t bufferArgument, int32_t forceArgument)
{
    const char* name = ReadyBoardName(result, args);
    if (name == nullptr) return;
    const int32_t score = ZQGetInt32(args, 1);
    const int32_t bufferIndex = bufferArgument >= 0 ? ZQGetInt32(args, bufferArgument) : -1;
    const bool force = forceArgument >= 0 && ZQGetBool(args, forceArgument);
    // With a rejected argument nothing is sent and the -1 from ReadyBoardName stands.
    if (!ZQArgumentsRejected()) Steam_SetReal(result, Leaderboard_UploadScore(name, score, bufferIndex, force));
}

void DownloadBuiltin(ScriptValue* result, const ScriptValue* args, int32_t kind)
{
    const char* name = ReadyBoardName(result, args);
    if (name == nullptr) return;
    // The friends form takes no range, so its start and end are passed as 0 and arguments 1 and 2
    // are not read.
    const bool ranged = kind != kDownloadKindFriends;
    const int32_t start = ranged ? ZQGetInt32(args, 1) : 0;
    const int32_t end = ranged ? ZQGetInt32(args, 2) : 0;
    if (!ZQArgumentsRejected()) Steam_SetReal(result, Leaderboard_Download(name, kind, start, end));
}

}  // namespace

void F_SteamCreateLeaderboard(ScriptValue* result, ScriptValue* args)
{
    const char* name = ReadyBoardName(result, args);
    if (name == nullptr) return;
    const int32_t sortMethod = ZQGetInt32(args, 1);
    const int32_t displayType = ZQGetInt32(args, 2);
    if (ZQArgumentsRejected()) return;
    if (!Steam_GetUser()->BLoggedOn()) {
        DebugConsole->Output("Create leaderboard failed: must be logged on\n");
        // 0 tells a user who is not logged on from the -1 for Steam not being ready or a refused
        // name.
        Steam_SetReal(result, 0.0);
        return;
    }
    Leaderboard_FindOrCreate(name, sortMethod, displayType);
    // 1 says that the request was taken, not that the board exists: the find's result comes later.
    Steam_SetReal(result, 1.0);
}

void F_SteamUploadScore(ScriptValue* result, ScriptValue* args)
{
    UploadBuiltin(result, args, -1, -1);
}
void F_SteamUploadScoreExt(ScriptValue* result, ScriptValue* args)
{
    // Argument 2 is the force flag here, while in the buffer forms it is the buffer.
    UploadBuiltin(result, args, -1, 2);
}
void F_SteamUploadScoreBuffer(ScriptValue* result, ScriptValue* args)
{
    UploadBuiltin(result, args, 2, -1);
}
void F_SteamUploadScoreBufferExt(ScriptValue* result, ScriptValue* args)
{
    // The buffer comes before the force flag, which moves to argument 3.
    UploadBuiltin(result, args, 2, 3);
}

void F_SteamDownloadScores(ScriptValue* result, ScriptValue* args)
{
    DownloadBuiltin(result, args, kDownloadKindGlobal);
}

void F_SteamDownloadScoresAroundUser(ScriptValue* result, ScriptValue* args)
{
    // Start and end count from the user's own rank here, so -4 and 5 ask for up to ten entries,
    // the user's included.
    DownloadBuiltin(result, args, kDownloadKindAroundUser);
}

void F_SteamDownloadFriendsScores(ScriptValue* result, ScriptValue* args)
{
    DownloadBuiltin(result, args, kDownloadKindFriends);
}
