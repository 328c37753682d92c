// The delegate's HTTP bridge against a real local server (tests/support/
// http_test_server.py): engine request records start transfers through
// Mac_HttpGet, Mac_HttpPost and Mac_HttpRequest, and the client's events
// come back into every record with the id. The test drains the events
// itself, so that it sees each record's status after every event.
#include <gtest/gtest.h>


#include <cstring>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/ConsoleGuard.h"
#include "support/HttpTestServer.h"

namespace {

constexpr int32_t kWaitRounds = 600;
constexpr int32_t kWaitMs = 100;
constexpr int32_t kReceiveBuffer = 131072;

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char(i % 251);
    return bytes;
}

int32_t NoEvent(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 0; }

class HttpBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Running());
        Mac_Delegate = &m_delegate;
    }
    void TearDown() override
    {
        Mac_Delegate = nullptr;
        Http_Shutdown();
        while (HttpRequestList != nullptr) {
            HTTP_REQ_CONTEXT* request = HttpRequestList;
            HttpRequest_Unlink(request);
            delete request;
        }
    }

    HTTP_REQ_CONTEXT* NewRecord()
    {
        return new HTTP_REQ_CONTEXT("", kReceiveBuffer, NoEvent, nullptr, nullptr, false);
    }

    // Drains events into the delegate until the record completes; the
    // record's status after each event lands in m_statuses, the progress
    // counts in m_progress.
    bool RunUntilComplete(const HTTP_REQ_CONTEXT* request)
    {
        m_watched = request;
        m_statuses = {request->status};
        for (int32_t round = 0; round < kWaitRounds && request->status != kHttpStatusComplete; ++round) {
            Http_WaitForEvents(kWaitMs);
            Http_Poll(Deliver, this);
        }
        return request->status == kHttpStatusComplete;
    }

    static void Deliver(const SHttpEvent& event, void* context)
    {
        auto* test = static_cast<HttpBridgeTest*>(context);
        if (event.kind == EHttpEvent::Progress) test->m_progress.push_back(event.bytes);
        test->m_delegate.httpEvent(event);
        test->m_statuses.push_back(test->m_watched->status);
    }

    static std::string Body(const HTTP_REQ_CONTEXT* request)
    {
        return std::string(reinterpret_cast<const char*>(request->buffer), size_t(request->received));
    }
    static std::string Header(const HTTP_REQ_CONTEXT* request, const char* key)
    {
        const CDS_Map* map = DS_GetMap(request->responseMap);
        const CDS_MapEntry* entry = map != nullptr ? map->FindByName(key) : nullptr;
        const ScriptValue* value = entry != nullptr ? &entry->value : nullptr;
        const char* text = value != nullptr ? ScriptValue_GetText(value) : nullptr;
        return text != nullptr ? text : "(none)";
    }

    CConsoleStateGuard m_consoles;
    CHttpTestServer m_server;
    Mac_RunnerAppDelegate m_delegate{false};
    const HTTP_REQ_CONTEXT* m_watched = nullptr;
    std::vector<int32_t> m_statuses;
    std::vector<int64_t> m_progress;
};

} // namespace

// A GET goes pending -> receiving -> complete; the progress counts add up
// to the body, and the completion brings the body (in a receive buffer of
// its length), the status, the headers and the final URL.
TEST_F(HttpBridgeTest, GetReportsProgressThenCompletes)
{
    constexpr int32_t kLength = 300000;
    HTTP_REQ_CONTEXT* request = NewRecord();
    Mac_HttpGet(m_server.Url("/fixed/300000").c_str(), request->id);
    ASSERT_TRUE(RunUntilComplete(request));
    ASSERT_GE(m_statuses.size(), 3u);
    EXPECT_EQ(m_statuses.front(), kHttpStatusPending);
    EXPECT_EQ(m_statuses[1], kHttpStatusReceiving);
    EXPECT_EQ(m_statuses[m_statuses.size() - 2], kHttpStatusReceiving);
    EXPECT_EQ(m_statuses.back(), kHttpStatusComplete);
    int64_t progress = 0;
    for (int64_t bytes : m_progress) progress += bytes;
    EXPECT_EQ(progress, kLength);
    EXPECT_EQ(request->contentLength, kLength);
    EXPECT_EQ(request->received, kLength);
    EXPECT_EQ(request->capacity, kLength);
    EXPECT_EQ(Body(request), Pattern(kLength));
    EXPECT_EQ(request->httpStatus, 200);
    EXPECT_EQ(Header(request, "Content-Length"), "300000");
    EXPECT_EQ(Header(request, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(std::string(request->url), m_server.Url("/fixed/300000"));
}

// A POST and a general request go from pending straight to complete. The
// POST sends its text as a form; of the general request's three header
// lines only the one that ": " splits in two is sent.
TEST_F(HttpBridgeTest, PostAndGeneralRequestsReportNoProgress)
{
    HTTP_REQ_CONTEXT* post = NewRecord();
    Mac_HttpPost(m_server.Url("/echo").c_str(), "a=1&b=two", post->id);
    ASSERT_TRUE(RunUntilComplete(post));
    EXPECT_EQ(m_statuses, (std::vector<int32_t>{kHttpStatusPending, kHttpStatusComplete}));
    std::string echo = Body(post);
    EXPECT_NE(echo.find("\"method\": \"POST\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("[\"Content-Type\", \"application/x-www-form-urlencoded\"]"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"a=1&b=two\""), std::string::npos) << echo;

    HTTP_REQ_CONTEXT* request = NewRecord();
    Mac_HttpRequest(m_server.Url("/echo").c_str(), "PUT", "X-One: 1\r\nX-Two 2\r\nX-Three: 3: 4", "payload",
                    request->id);
    ASSERT_TRUE(RunUntilComplete(request));
    EXPECT_EQ(m_statuses, (std::vector<int32_t>{kHttpStatusPending, kHttpStatusComplete}));
    echo = Body(request);
    EXPECT_NE(echo.find("\"method\": \"PUT\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("[\"X-One\", \"1\"]"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("X-Two"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("X-Three"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"payload\""), std::string::npos) << echo;
    EXPECT_TRUE(m_progress.empty());
}

// Redirects end at the final URL; a 404 completes with its status and
// body; a refused connection completes with status 0, no headers and the
// body "unknown error".
TEST_F(HttpBridgeTest, RedirectsErrorStatusesAndFailures)
{
    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer_RefusingPort()) + "/fixed/10";
    struct SCase {
        std::string url;
        std::string finalUrl;
        int32_t status;
        std::string body;
    };
    const SCase cases[] = {
        {m_server.Url("/redirect/3"), m_server.Url("/fixed/10"), 200, Pattern(10)},
        {m_server.Url("/missing"), m_server.Url("/missing"), 404, "not here"},
        {refused, refused, 0, "unknown error"},
    };
    for (const SCase& c : cases) {
        HTTP_REQ_CONTEXT* request = NewRecord();
        Mac_HttpGet(c.url.c_str(), request->id);
        ASSERT_TRUE(RunUntilComplete(request)) << c.url;
        EXPECT_EQ(std::string(request->url), c.finalUrl);
        EXPECT_EQ(request->httpStatus, c.status) << c.url;
        EXPECT_EQ(Body(request), c.body) << c.url;
        EXPECT_EQ(DS_GetMap(request->responseMap)->Size() == 0, c.status == 0) << c.url;
    }
}

// One result completes every record with the id.
TEST_F(HttpBridgeTest, TwoRecordsOfOneIdBothComplete)
{
    HTTP_REQ_CONTEXT* first = NewRecord();
    HTTP_REQ_CONTEXT* second = NewRecord();
    second->id = first->id;
    HTTP_REQ_CONTEXT* other = NewRecord();
    Mac_HttpGet(m_server.Url("/fixed/100").c_str(), first->id);
    ASSERT_TRUE(RunUntilComplete(first));
    EXPECT_EQ(second->status, kHttpStatusComplete);
    EXPECT_EQ(Body(first), Pattern(100));
    EXPECT_EQ(Body(second), Pattern(100));
    EXPECT_EQ(other->status, kHttpStatusPending);
    EXPECT_EQ(other->received, 0);
}

// Progress sets no room aside: the client holds the body as it grows and
// the record takes it whole at the completion, so an announced length is
// never reserved a second time. A length over the body limit is not
// taken.
TEST_F(HttpBridgeTest, ProgressKeepsTheReceiveBufferAsItIs)
{
    struct SCase {
        int64_t announced;
        int32_t contentLength;
    };
    const SCase cases[] = {
        {200000, 200000},
        {int64_t(1) << 40, -1},
        {int64_t(Http_BodyLimit()) + 1, -1},
        {1000, 1000},
    };
    for (const SCase& c : cases) {
        HTTP_REQ_CONTEXT* request = NewRecord();
        const uint8_t* buffer = request->buffer;
        SHttpEvent event;
        event.kind = EHttpEvent::Progress;
        event.tag = request->id;
        event.bytes = 10;
        event.contentLength = c.announced;
        m_delegate.requestDidReceiveBytes(event);
        EXPECT_EQ(request->status, kHttpStatusReceiving) << c.announced;
        EXPECT_EQ(request->received, 10) << c.announced;
        EXPECT_EQ(request->capacity, kReceiveBuffer) << c.announced;
        EXPECT_EQ(request->buffer, buffer) << c.announced;
        EXPECT_EQ(request->contentLength, c.contentLength) << c.announced;
    }
}

// Without a launched delegate nothing can run the transfer: the record
// completes at once as failed.
TEST_F(HttpBridgeTest, WithoutADelegateRequestsFailAtOnce)
{
    Mac_Delegate = nullptr;
    HTTP_REQ_CONTEXT* request = NewRecord();
    Mac_HttpGet(m_server.Url("/fixed/10").c_str(), request->id);
    EXPECT_EQ(request->status, kHttpStatusComplete);
    EXPECT_EQ(request->httpStatus, 0);
    EXPECT_EQ(Body(request), "unknown error");
    EXPECT_EQ(Http_ActiveCount(), 0);
}
