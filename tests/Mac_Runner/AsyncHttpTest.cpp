// HTTP requests from the engine's side against a real local server
// (tests/support/http_test_server.py): LoadSave_HttpGet, _HttpPost and
// _HttpRequest through the application's bridges, the progress events of a
// transfer whose body is held half way, and the completion's body,
// status and headers as the record's process function sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Run/EventLogWorld.h"
#include "Run/Run_Async.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/ConsoleGuard.h"
#include "support/HttpTestServer.h"

namespace {

constexpr int32_t kHttpEvent = 62;
constexpr int32_t kWaitRounds = 600;
constexpr int32_t kWaitMs = 100;

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char(i % 251);
    return bytes;
}

// What a finished request handed its process function.
struct SResult {
    bool done = false;
    int32_t httpStatus = -1;
    std::string body;
    std::string contentLength;
    std::string url;
};

std::string MapText(int32_t map, const char* key)
{
    const CDS_Map* found = DS_GetMap(map);
    const CDS_MapEntry* entry = found != nullptr ? found->FindByName(key) : nullptr;
    const char* text = entry != nullptr ? ScriptValue_GetText(&entry->value) : nullptr;
    return text != nullptr ? text : "(none)";
}

double MapNumber(int32_t map, const char* key)
{
    const CDS_Map* found = DS_GetMap(map);
    const CDS_MapEntry* entry = found != nullptr ? found->FindByName(key) : nullptr;
    return entry != nullptr ? entry->value.real : std::nan("");
}

// As the HTTP built-ins do: the event's map is made from the record, the
// response headers read from its own map before it goes.
int32_t NoteResult(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map)
{
    auto* result = static_cast<SResult*>(userData);
    result->done = true;
    result->httpStatus = request->httpStatus;
    result->body.assign(reinterpret_cast<const char*>(request->buffer), size_t(request->received));
    result->contentLength = MapText(request->responseMap, "Content-Length");
    result->url = request->url != nullptr ? request->url : "";
    *map = DS_MapCreateFromPairs(1, "id", double(request->id), static_cast<const char*>(nullptr));
    return kHttpEvent;
}

int32_t NoEvent(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }

class AsyncHttpTest : public CEventLogWorld {
protected:
    struct SProgress {
        double id;
        double status;
        double contentLength;
        double sizeDownloaded;
        std::string url;
    };

    void SetUp() override
    {
        CEventLogWorld::SetUp();
        ASSERT_TRUE(m_server.Running());
        HttpTest_InstallBridges(&m_delegate);
        const int32_t object = AddLoggingObject({{EVENT_OTHER, kHttpEvent}}, kUnitLogAndAct);
        Make(object, 0, 0);
        HandlerAction() = [this](CInstance*) {
            if (MapNumber(Async_LoadMap, "sizeDownloaded") >= 0)
                m_progress.push_back({MapNumber(Async_LoadMap, "id"), MapNumber(Async_LoadMap, "status"),
                                      MapNumber(Async_LoadMap, "contentLength"),
                                      MapNumber(Async_LoadMap, "sizeDownloaded"), MapText(Async_LoadMap, "url")});
            else
                m_finished.push_back(MapNumber(Async_LoadMap, "id"));
        };
    }
    void TearDown() override
    {
        HttpTest_RemoveBridges();
        CEventLogWorld::TearDown();
    }

    static HTTP_REQ_CONTEXT* Find(int32_t id)
    {
        for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next)
            if (request->id == id) return request;
        return nullptr;
    }

    // Hands the client's events to the delegate until the condition holds;
    // false when it never does.
    template <typename TCondition>
    bool PollUntil(TCondition condition)
    {
        for (int32_t round = 0; round < kWaitRounds && !condition(); ++round) {
            Http_WaitForEvents(kWaitMs);
            m_delegate.pollHttp();
        }
        return condition();
    }

    bool PollUntilComplete(int32_t id)
    {
        return PollUntil([id] {
            const HTTP_REQ_CONTEXT* request = Find(id);
            return request != nullptr && request->status == kHttpStatusComplete;
        });
    }

    CConsoleStateGuard m_consoles;
    CHttpTestServer m_server;
    Mac_RunnerAppDelegate m_delegate{false};
    std::vector<SProgress> m_progress;
    std::vector<double> m_finished;
};

}  // namespace

// A body sent half way and then held: each stage while it waits performs a
// progress event (status 1, the announced length, the bytes so far); once
// the rest is let go, the request completes with the whole body, its
// status and its headers, and its own event runs.
TEST_F(AsyncHttpTest, AHeldTransferReportsProgressThenCompletes)
{
    constexpr int32_t kLength = 20000;
    const std::string url = m_server.Url("/hold/20000/progress");
    SResult result;
    const int32_t id = LoadSave_HttpGet(url.c_str(), NoteResult, nullptr, &result);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(PollUntil([id] { return Find(id) != nullptr && Find(id)->received == kLength / 2; }));
    EXPECT_EQ(Find(id)->status, kHttpStatusReceiving);

    HandleAsyncEvents();
    HandleAsyncEvents();
    ASSERT_EQ(m_progress.size(), 2u);
    for (const SProgress& progress : m_progress) {
        EXPECT_EQ(progress.id, id);
        EXPECT_EQ(progress.status, 1);
        EXPECT_EQ(progress.contentLength, kLength);
        EXPECT_EQ(progress.sizeDownloaded, kLength / 2);
        EXPECT_EQ(progress.url, url);
    }
    EXPECT_TRUE(m_finished.empty());
    EXPECT_FALSE(result.done);

    const int32_t release = LoadSave_HttpGet(m_server.Url("/release/progress").c_str(), NoEvent, nullptr, nullptr);
    ASSERT_TRUE(PollUntilComplete(id));
    ASSERT_TRUE(PollUntilComplete(release));
    m_progress.clear();
    HandleAsyncEvents();
    EXPECT_TRUE(m_progress.empty());
    EXPECT_EQ(m_finished, (std::vector<double>{double(id)}));
    ASSERT_TRUE(result.done);
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(result.body, Pattern(kLength));
    EXPECT_EQ(result.contentLength, "20000");
    EXPECT_EQ(result.url, url);
    EXPECT_EQ(HttpRequestList, nullptr);
}

// POST sends its text as a form; the general request sends its method,
// header lines and body.
TEST_F(AsyncHttpTest, PostAndGeneralRequestsGoThroughTheirBridges)
{
    SResult post;
    SResult put;
    const int32_t postId = LoadSave_HttpPost(m_server.Url("/echo").c_str(), "a=1&b=two", NoteResult, nullptr, &post);
    const int32_t putId = LoadSave_HttpRequest(m_server.Url("/echo").c_str(), "PUT", "X-One: 1\r\nX-Two: 2\r\n",
                                               "payload", NoteResult, nullptr, &put);
    ASSERT_TRUE(PollUntilComplete(postId));
    ASSERT_TRUE(PollUntilComplete(putId));
    HandleAsyncEvents();
    ASSERT_TRUE(post.done);
    ASSERT_TRUE(put.done);
    EXPECT_NE(post.body.find("\"method\": \"POST\""), std::string::npos) << post.body;
    EXPECT_NE(post.body.find("[\"Content-Type\", \"application/x-www-form-urlencoded\"]"), std::string::npos)
        << post.body;
    EXPECT_NE(post.body.find("\"body\": \"a=1&b=two\""), std::string::npos) << post.body;
    EXPECT_NE(put.body.find("\"method\": \"PUT\""), std::string::npos) << put.body;
    EXPECT_NE(put.body.find("[\"X-One\", \"1\"], [\"X-Two\", \"2\"]"), std::string::npos) << put.body;
    EXPECT_NE(put.body.find("\"body\": \"payload\""), std::string::npos) << put.body;
    EXPECT_EQ(post.contentLength, std::to_string(post.body.size()));
    // Requests are linked newest first, so the later one is reported first.
    EXPECT_EQ(m_finished, (std::vector<double>{double(putId), double(postId)}));
}

// With no bridge installed the three kinds complete at once as failed.
TEST_F(AsyncHttpTest, WithoutABridgeRequestsFailAtOnce)
{
    LoadSave_SetHttpGetBridge(nullptr);
    LoadSave_SetHttpPostBridge(nullptr);
    LoadSave_SetHttpRequestBridge(nullptr);
    SResult results[3];
    const std::string url = m_server.Url("/fixed/10");
    LoadSave_HttpGet(url.c_str(), NoteResult, nullptr, &results[0]);
    LoadSave_HttpPost(url.c_str(), "x", NoteResult, nullptr, &results[1]);
    LoadSave_HttpRequest(url.c_str(), "GET", nullptr, nullptr, NoteResult, nullptr, &results[2]);
    EXPECT_EQ(Http_ActiveCount(), 0);
    HandleAsyncEvents();
    for (const SResult& result : results) {
        EXPECT_TRUE(result.done);
        EXPECT_EQ(result.httpStatus, 0);
        EXPECT_EQ(result.body, "");
        EXPECT_EQ(result.url, url);
    }
}
