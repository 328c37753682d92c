// The HTTP client against a real local server (tests/support/
// http_test_server.py): body limits, TLS verification, the protocols and
// redirects it follows, requests it refuses, bodies written to files, and
// cancelling. Waits are bounded waits for events from real sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/Http.h"
#include "support/HttpTestServer.h"
#include "support/Oracle.h"

namespace {

// Generous: a loaded machine may be slow, a working one never comes near.
constexpr int32_t kWaitRounds = 600;
constexpr int32_t kWaitMs = 100;

std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = char(i % 251);
    return bytes;
}

void Collect(const SHttpEvent& event, void* context) { static_cast<std::vector<SHttpEvent>*>(context)->push_back(event); }

bool IsEnd(const SHttpEvent& event) { return event.kind != EHttpEvent::Progress; }

// Every event delivered until the handle's transfer ends (or the wait runs
// out: then the last event is not an ending one).
std::vector<SHttpEvent> EventsUntilEnd(uint64_t handle)
{
    std::vector<SHttpEvent> events;
    for (int32_t round = 0; round < kWaitRounds; ++round) {
        Http_WaitForEvents(kWaitMs);
        Http_Poll(Collect, &events);
        for (const SHttpEvent& event : events)
            if (event.handle == handle && IsEnd(event)) return events;
    }
    return events;
}

SHttpEvent RunToEnd(const SHttpRequest& request)
{
    const uint64_t handle = Http_Start(request);
    const std::vector<SHttpEvent> events = EventsUntilEnd(handle);
    for (const SHttpEvent& event : events)
        if (event.handle == handle && IsEnd(event)) return event;
    ADD_FAILURE() << "no end for " << request.url;
    return SHttpEvent{};
}

SHttpRequest Get(const std::string& url)
{
    SHttpRequest request;
    request.url = url;
    return request;
}

class HttpTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Running()); }
    void TearDown() override
    {
        Http_SetBodyLimit(0);
        Http_Shutdown();
    }

    CHttpTestServer m_server;
};

} // namespace

// A body longer than the limit never arrives whole: announced, the
// transfer fails before a byte of it is read; growing without an
// announcement, it fails when it passes the limit. A body of exactly the
// limit arrives.
TEST_F(HttpTest, BodiesOverTheLimitFail)
{
    constexpr uint64_t kLimit = 1 << 20;
    struct SCase {
        const char* path;
        bool arrives;
        const char* error;
    };
    const SCase cases[] = {
        {"/fixed/1048576", true, ""},
        {"/chunked/1048576", true, ""},
        {"/fixed/1048577", false, "announces a body of 1048577 bytes"},
        {"/huge", false, "announces a body of 1099511627776 bytes"},
        {"/chunked/2097152", false, "longer than the limit of 1048576 bytes"},
    };
    Http_SetBodyLimit(kLimit);
    for (const SCase& c : cases) {
        SHttpRequest request = Get(m_server.Url(c.path));
        request.reportProgress = true;
        const uint64_t handle = Http_Start(request);
        const std::vector<SHttpEvent> events = EventsUntilEnd(handle);
        ASSERT_FALSE(events.empty()) << c.path;
        const SHttpEvent& end = events.back();
        int64_t progress = 0;
        for (const SHttpEvent& event : events)
            if (event.kind == EHttpEvent::Progress) progress += event.bytes;
        EXPECT_LE(uint64_t(progress), kLimit) << c.path;
        if (c.arrives) {
            EXPECT_EQ(end.kind, EHttpEvent::Finished) << c.path << ": " << end.error;
            EXPECT_EQ(end.body, Pattern(kLimit)) << c.path;
            EXPECT_EQ(progress, int64_t(kLimit)) << c.path;
        } else {
            EXPECT_EQ(end.kind, EHttpEvent::Failed) << c.path;
            EXPECT_NE(end.error.find(c.error), std::string::npos) << c.path << ": " << end.error;
            EXPECT_TRUE(end.body.empty()) << c.path;
        }
    }
    EXPECT_EQ(Http_BodyLimit(), kLimit);
    Http_SetBodyLimit(0);
    EXPECT_EQ(Http_BodyLimit(), kHttpDefaultBodyLimit);
}

// A self-signed certificate is not trusted: the transfer fails on it.
TEST_F(HttpTest, HttpsWithASelfSignedCertificateFailsToVerify)
{
    CHttpTestServer tls("127.0.0.1", "", {"--tls"});
    ASSERT_TRUE(tls.Running());
    const SHttpEvent end = RunToEnd(Get(tls.Url("/fixed/10")));
    EXPECT_EQ(end.kind, EHttpEvent::Failed);
    EXPECT_NE(end.error.find("certificate"), std::string::npos) << end.error;
    EXPECT_EQ(end.status, 0);
}

// Redirects are followed up to ten, to http and https only; requests that
// cannot be made end in a Failed event that says why.
TEST_F(HttpTest, RedirectsProtocolsAndRefusedRequests)
{
    struct SCase {
        std::string url;
        std::string method;
        THttpHeaders headers;
        bool finished;
        const char* error;
    };
    const SCase cases[] = {
        {m_server.Url("/redirect/10"), "GET", {}, true, ""},
        {m_server.Url("/redirect/11"), "GET", {}, false, "redirects"},
        {m_server.Url("/to-file"), "GET", {}, false, "file"},
        {"file:///etc/hostname", "GET", {}, false, "only http and https"},
        {"ftp://127.0.0.1/x", "GET", {}, false, "only http and https"},
        {m_server.Url("/echo"), "GE T", {}, false, "is not an HTTP method"},
        {m_server.Url("/echo"), "GET", {{"X-Bad", "a\r\nX-Injected: 1"}}, false, "is malformed"},
        {m_server.Url("/echo"), "GET", {{"Bad Name", "1"}}, false, "is malformed"},
    };
    for (const SCase& c : cases) {
        SHttpRequest request = Get(c.url);
        request.method = c.method;
        request.headers = c.headers;
        request.tag = 7;
        const SHttpEvent end = RunToEnd(request);
        EXPECT_EQ(end.tag, 7) << c.url;
        EXPECT_EQ(end.kind, c.finished ? EHttpEvent::Finished : EHttpEvent::Failed) << c.url << ": " << end.error;
        EXPECT_NE(end.error.find(c.error), std::string::npos) << c.url << ": " << end.error;
        if (c.finished) {
            EXPECT_EQ(end.finalUrl, m_server.Url("/fixed/10"));
            EXPECT_EQ(end.body, Pattern(10));
        }
    }
    EXPECT_EQ(Http_ActiveCount(), 0);
}

// A body for a file goes to the file, not the event; one cut short still
// finishes, with the error attached and its status.
TEST_F(HttpTest, BodiesToFilesAndBodiesCutShort)
{
    CTempDir dir;
    SHttpRequest request = Get(m_server.Url("/fixed/200000"));
    request.destination = dir.File("body.bin");
    SHttpEvent end = RunToEnd(request);
    EXPECT_EQ(end.kind, EHttpEvent::Finished) << end.error;
    EXPECT_TRUE(end.body.empty());
    EXPECT_EQ(end.bytes, 200000);
    EXPECT_EQ(end.contentLength, 200000);
    EXPECT_EQ(ReadWholeFile(dir.File("body.bin")), Pattern(200000));

    request.destination = dir.File("missing-folder/body.bin");
    end = RunToEnd(request);
    EXPECT_EQ(end.kind, EHttpEvent::Failed);
    EXPECT_NE(end.error.find("cannot write"), std::string::npos) << end.error;

    end = RunToEnd(Get(m_server.Url("/short")));
    EXPECT_EQ(end.kind, EHttpEvent::Finished);
    EXPECT_EQ(end.status, 200);
    EXPECT_FALSE(end.error.empty());
    EXPECT_EQ(end.body, Pattern(10));
}

// From Http_Cancel on nothing of the transfer is delivered, whether the
// worker had it yet or not; a later transfer runs as usual.
TEST_F(HttpTest, ACancelledTransferDeliversNothing)
{
    SHttpRequest slow = Get(m_server.Url("/fixed/4000000"));
    slow.reportProgress = true;
    const uint64_t cancelledAtOnce = Http_Start(slow);
    Http_Cancel(cancelledAtOnce);
    const uint64_t cancelledLater = Http_Start(slow);
    ASSERT_TRUE(Http_WaitForEvents(kWaitMs * kWaitRounds));
    Http_Cancel(cancelledLater);
    const uint64_t after = Http_Start(Get(m_server.Url("/fixed/10")));
    const std::vector<SHttpEvent> events = EventsUntilEnd(after);
    ASSERT_FALSE(events.empty());
    for (const SHttpEvent& event : events) EXPECT_EQ(event.handle, after);
    EXPECT_EQ(events.back().kind, EHttpEvent::Finished);
    EXPECT_EQ(Http_ActiveCount(), 0);
    Http_Cancel(cancelledLater);
    Http_Cancel(12345);
}

// Header lines as the server sends them, taken one by one: a status line
// starts over, folded lines join the field before, malformed lines and
// fields holding a bare carriage return or a zero byte are passed over
// (written out one a line, such a field would become two), and only a
// plain non-negative Content-Length is announced.
TEST(HttpHeaderLines, FieldsAreKeptTrimmedAndMalformedLinesPassedOver)
{
    const std::string lines[] = {
        "HTTP/1.1 302 Found\r\n",     "Location: /elsewhere\r\n", "HTTP/1.1 200 OK\r\n",
        "Content-Type:  text/plain \r\n", "X-Folded: one\r\n",     "\t two\r\n",
        "no colon\r\n",               "Bare\rSplit: x\r\n",       std::string("Zero: a\0b\r\n", 11),
        "Content-Length: 12\r\n",     "Content-Length: -3\r\n",   "\r\n",
    };
    SHttpAnswer answer;
    answer.announced = 7;
    std::vector<EHttpHeaderLine> kinds;
    std::vector<int32_t> statuses;
    for (const std::string& line : lines) {
        kinds.push_back(Http_TakeHeaderLine(line.data(), line.size(), &answer));
        statuses.push_back(answer.status);
    }
    EXPECT_EQ(kinds.front(), EHttpHeaderLine::Status);
    EXPECT_EQ(statuses.front(), 302);
    EXPECT_EQ(kinds[2], EHttpHeaderLine::Status);
    EXPECT_EQ(statuses.back(), 200);
    EXPECT_EQ(kinds.back(), EHttpHeaderLine::End);
    const THttpHeaders expected = {
        {"Content-Type", "text/plain"}, {"X-Folded", "one two"}, {"Content-Length", "12"}, {"Content-Length", "-3"}};
    EXPECT_EQ(answer.headers, expected);
    EXPECT_EQ(answer.announced, -1) << "the last Content-Length is not a length";
}

// What an answer means once its header is complete: interim answers count
// for nothing, only a redirect status with a Location that is not blank is
// a redirect, and every other answer whose body is read is held to the
// limit, with room for at most the first block set aside.
TEST(HttpAnswers, JudgedByStatusLocationAndLength)
{
    constexpr uint64_t kLimit = 1 << 20;
    struct SCase {
        int32_t status;
        THttpHeaders headers;
        int64_t announced;
        bool head;
        EHttpAnswerKind kind;
        bool refused;
        uint64_t reserve;
    };
    const SCase cases[] = {
        {100, {{"Content-Length", "999999999999"}}, 999999999999, false, EHttpAnswerKind::Interim, false, 0},
        {302, {{"Location", "/next"}}, 1000000000000000000, false, EHttpAnswerKind::Redirect, false, 0},
        {302, {{"Location", "  "}}, 1000000000000000000, false, EHttpAnswerKind::Final, true, 0},
        {302, {}, 1000000000000000000, false, EHttpAnswerKind::Final, true, 0},
        {300, {{"Location", "/next"}}, 10, false, EHttpAnswerKind::Final, false, 10},
        {200, {}, int64_t(kLimit) + 1, false, EHttpAnswerKind::Final, true, 0},
        {200, {}, int64_t(kLimit) + 1, true, EHttpAnswerKind::Final, false, 0},
        {204, {}, int64_t(kLimit) + 1, false, EHttpAnswerKind::Final, false, 0},
        {200, {}, int64_t(kLimit), false, EHttpAnswerKind::Final, false, kHttpFirstBlock},
        {200, {}, 1000, false, EHttpAnswerKind::Final, false, 1000},
        {200, {}, -1, false, EHttpAnswerKind::Final, false, 0},
    };
    for (const SCase& c : cases) {
        SHttpAnswer answer;
        answer.status = c.status;
        answer.headers = c.headers;
        answer.announced = c.announced;
        const SHttpVerdict verdict = Http_JudgeAnswer(answer, c.head, kLimit);
        EXPECT_EQ(verdict.kind, c.kind) << c.status << " " << c.announced;
        EXPECT_EQ(!verdict.refusal.empty(), c.refused) << c.status << " " << c.announced;
        EXPECT_EQ(verdict.reserve, c.reserve) << c.status << " " << c.announced;
    }
}

// Where a redirect leads and what the next request keeps: the caller's
// header fields only on the same scheme, host and port; never from https
// to http, never off http and https.
TEST(HttpRedirects, HopsKeepHeadersOnTheirOriginAndRefuseDowngrades)
{
    struct SCase {
        const char* from;
        const char* method;
        int32_t status;
        const char* location;
        int32_t hops;
        const char* url;  // empty: refused
        const char* nextMethod;
        bool keepHeaders;
        bool keepBody;
    };
    const SCase cases[] = {
        {"http://a.test/x/y", "GET", 302, "z", 0, "http://a.test/x/z", "GET", true, true},
        {"http://a.test/x", "GET", 302, "http://A.TEST:80/w", 0, "http://A.TEST:80/w", "GET", true, true},
        {"http://a.test/x", "GET", 302, "http://b.test/x", 0, "http://b.test/x", "GET", false, true},
        {"http://a.test:8080/x", "GET", 302, "http://a.test:8081/x", 0, "http://a.test:8081/x", "GET", false, true},
        {"http://a.test/x", "GET", 301, "https://a.test/x", 0, "https://a.test/x", "GET", false, true},
        {"https://a.test/x", "GET", 302, "http://a.test/x", 0, "", "", false, false},
        {"https://a.test/x", "GET", 302, "file:///etc/passwd", 0, "", "", false, false},
        {"http://a.test/x", "POST", 302, "/y", 0, "http://a.test/y", "GET", true, false},
        {"http://a.test/x", "POST", 303, "/y", 0, "http://a.test/y", "GET", true, false},
        {"http://a.test/x", "PUT", 307, "/y", 0, "http://a.test/y", "PUT", true, true},
        {"http://a.test/x", "GET", 302, "/y", kHttpMaxRedirects, "", "", false, false},
    };
    for (const SCase& c : cases) {
        const SHttpHop hop = Http_JudgeRedirect(c.from, c.method, c.status, c.location, c.hops);
        EXPECT_EQ(hop.url, c.url) << c.from << " -> " << c.location << ": " << hop.refusal;
        EXPECT_EQ(hop.refusal.empty(), c.url[0] != 0) << c.from << " -> " << c.location;
        if (c.url[0] == 0) continue;
        EXPECT_EQ(hop.method, c.nextMethod) << c.from << " -> " << c.location;
        EXPECT_EQ(hop.keepHeaders, c.keepHeaders) << c.from << " -> " << c.location;
        EXPECT_EQ(hop.keepBody, c.keepBody) << c.from << " -> " << c.location;
    }
}

namespace {

// Short limits, so a hostile row ends in about a second.
SHttpLimits ShortLimits()
{
    SHttpLimits limits;
    limits.connectMs = 1000;
    limits.lowSpeedBytes = 100;
    limits.lowSpeedSeconds = 1;
    limits.deadlineMs = 1500;
    return limits;
}

class HttpHostileTest : public HttpTest {
protected:
    void SetUp() override
    {
        HttpTest::SetUp();
        const SHttpLimits limits = ShortLimits();
        Http_SetLimits(&limits);
    }
    void TearDown() override
    {
        Http_SetLimits(nullptr);
        HttpTest::TearDown();
    }
};

} // namespace

// Answers a server may give to hurt its client each end in their one
// event, refused, taken or timed out under the short limits; and no call
// the frame makes into the client waits on a peer. Nothing here reads the
// clock: a transfer whose peer sends half its body and then holds the rest
// until the test lets it go (its server gives up holding only after a
// minute, and the default limits it started under time nothing out
// sooner) runs beside all the others. Starting it, starting the others and
// every poll that delivers their ends all come back while it is held, with
// its end not yet delivered; a call that waited on that peer would come
// back only once the transfer had ended, before the test let it go.
TEST_F(HttpHostileTest, HostileAnswersEndAndNeverHoldTheFrame)
{
    struct SCase {
        const char* path;
        bool finished;
        const char* text;  // Finished: the body; Failed: part of the error
    };
    const SCase cases[] = {
        {"/hostile/blank-location-huge", false, "announces a body of 1000000000000000000 bytes"},
        {"/hostile/continue", true, "hello"},
        {"/hostile/silent", false, "timed out"},
        {"/hostile/trickle", false, "timed out"},
        {"/hostile/endless", false, "timed out"},
    };
    std::vector<SHttpEvent> events;
    auto find = [&events](uint64_t handle, bool end, SHttpEvent* found) {
        for (const SHttpEvent& event : events)
            if (event.handle == handle && IsEnd(event) == end) {
                if (found != nullptr) *found = event;
                return true;
            }
        return false;
    };
    auto framesUntil = [&events](const auto& done) {
        for (int32_t frame = 0; frame < kWaitRounds * 10 && !done(); ++frame) {
            Http_WaitForEvents(kWaitMs / 10);
            Http_Poll(Collect, &events);
        }
        return done();
    };

    Http_SetLimits(nullptr);
    constexpr size_t kHeldBytes = 200;
    SHttpRequest holding = Get(m_server.Url("/hold/" + std::to_string(kHeldBytes) + "/frame"));
    holding.reportProgress = true;
    const uint64_t held = Http_Start(holding);
    const SHttpLimits limits = ShortLimits();
    Http_SetLimits(&limits);
    ASSERT_TRUE(framesUntil([&] { return find(held, false, nullptr) || find(held, true, nullptr); }));

    for (const SCase& c : cases) {
        const uint64_t handle = Http_Start(Get(m_server.Url(c.path)));
        SHttpEvent end;
        ASSERT_TRUE(framesUntil([&] { return find(handle, true, &end); })) << c.path;
        if (c.finished) {
            EXPECT_EQ(end.kind, EHttpEvent::Finished) << c.path << ": " << end.error;
            EXPECT_EQ(end.status, 200) << c.path;
            EXPECT_EQ(end.body, c.text) << c.path;
        } else {
            EXPECT_EQ(end.kind, EHttpEvent::Failed) << c.path;
            EXPECT_NE(end.error.find(c.text), std::string::npos) << c.path << ": " << end.error;
        }
    }

    SHttpEvent heldEnd;
    EXPECT_FALSE(find(held, true, &heldEnd)) << "the held transfer ended before it was let go: " << heldEnd.error;
    EXPECT_EQ(Http_ActiveCount(), 1);
    const uint64_t release = Http_Start(Get(m_server.Url("/release/frame")));
    ASSERT_TRUE(framesUntil([&] { return find(release, true, nullptr) && find(held, true, &heldEnd); }));
    EXPECT_EQ(heldEnd.kind, EHttpEvent::Finished) << heldEnd.error;
    EXPECT_EQ(heldEnd.body, Pattern(kHeldBytes));
    EXPECT_EQ(Http_ActiveCount(), 0);
}

// The caller's header fields go along a redirect on the same origin and
// stay behind on a redirect to another one (here another port).
TEST_F(HttpHostileTest, CallerHeadersStayOnTheirOrigin)
{
    CHttpTestServer other;
    ASSERT_TRUE(other.Running());
    const std::string cases[] = {m_server.Url("/goto?u=/echo"), m_server.Url("/goto?u=" + other.Url("/echo"))};
    for (const std::string& url : cases) {
        SHttpRequest request = Get(url);
        request.headers = {{"X-Api-Key", "secret"}};
        const SHttpEvent end = RunToEnd(request);
        ASSERT_EQ(end.kind, EHttpEvent::Finished) << url << ": " << end.error;
        const bool sameOrigin = &url == &cases[0];
        EXPECT_EQ(end.body.find("secret") != std::string::npos, sameOrigin) << url << ": " << end.body;
        EXPECT_NE(end.body.find("no-cache"), std::string::npos) << url << ": " << end.body;
    }
}

// No more transfers run at once than the cap: the third waits until a
// running one goes.
TEST_F(HttpHostileTest, TransfersOverTheCapWait)
{
    SHttpLimits limits;
    limits.maxRunning = 2;
    Http_SetLimits(&limits);
    uint64_t handles[3];
    for (int32_t i = 0; i < 3; ++i) {
        SHttpRequest request = Get(m_server.Url("/hold/100/cap" + std::to_string(i)));
        request.reportProgress = true;
        handles[i] = Http_Start(request);
    }
    std::vector<SHttpEvent> events;
    auto progressed = [&events](uint64_t handle) {
        for (const SHttpEvent& event : events)
            if (event.handle == handle && event.kind == EHttpEvent::Progress) return true;
        return false;
    };
    for (int32_t round = 0; round < kWaitRounds && !(progressed(handles[0]) && progressed(handles[1])); ++round) {
        Http_WaitForEvents(kWaitMs);
        Http_Poll(Collect, &events);
    }
    ASSERT_TRUE(progressed(handles[0]) && progressed(handles[1]));
    for (int32_t round = 0; round < 3; ++round) {
        Http_WaitForEvents(kWaitMs);
        Http_Poll(Collect, &events);
    }
    EXPECT_FALSE(progressed(handles[2]));
    EXPECT_EQ(Http_RunningCount(), 2);
    Http_Cancel(handles[0]);
    for (int32_t round = 0; round < kWaitRounds && !progressed(handles[2]); ++round) {
        Http_WaitForEvents(kWaitMs);
        Http_Poll(Collect, &events);
    }
    EXPECT_TRUE(progressed(handles[2]));
    Http_Cancel(handles[1]);
    Http_Cancel(handles[2]);
}
