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
    THttpHeaders headers;
    int64_t announced = 7;
    std::vector<EHttpHeaderLine> kinds;
    for (const std::string& line : lines) kinds.push_back(Http_TakeHeaderLine(line.data(), line.size(), &headers, &announced));
    EXPECT_EQ(kinds.front(), EHttpHeaderLine::Status);
    EXPECT_EQ(kinds[2], EHttpHeaderLine::Status);
    EXPECT_EQ(kinds.back(), EHttpHeaderLine::End);
    const THttpHeaders expected = {
        {"Content-Type", "text/plain"}, {"X-Folded", "one two"}, {"Content-Length", "12"}, {"Content-Length", "-3"}};
    EXPECT_EQ(headers, expected);
    EXPECT_EQ(announced, -1) << "the last Content-Length is not a length";
}
