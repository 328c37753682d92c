// The HTTP built-ins against a real local server
// (tests/support/http_test_server.py) through the application's transfer
// bridges: each built-in's id, the event 62 map that game code reads
// (text, file and buffer results), the header map and buffer bodies of
// http_request, and the failure rules: no response gives "status" -1, and
// a download that fails or meets an error status keeps the old file.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Debug/AsyncEventCapture.h"
#include "Function/Function_Http.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/Mac_RunnerHttp.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/HttpTestServer.h"

namespace {

constexpr int32_t kWaitRounds = 600;
constexpr int32_t kWaitMs = 100;

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class HttpBuiltinTest : public CAsyncEventCapture {
protected:
    void SetUp() override
    {
        CAsyncEventCapture::SetUp();
        HttpRequest_Reset();
        ASSERT_TRUE(m_server.Running());
        DebugConsole = ErrorConsole = SilentConsole = &m_log;
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        HTTP_InitFunctions();
        HttpTest_InstallBridges(&m_delegate);
    }
    void TearDown() override
    {
        HttpTest_RemoveBridges();
        Code_Function_Free();
        Code_Function_Table = m_table;
        CAsyncEventCapture::TearDown();
    }

    double Call(const char* name, std::vector<ScriptValue> args)
    {
        const ScriptValue result = Builtin_Call(name, std::move(args));
        return result.real;
    }

    // Hands the client's events to the application until no request is
    // waiting for its transfer, then runs the asynchronous stage.
    std::vector<SAsyncEvent> Finish()
    {
        for (int32_t round = 0; round < kWaitRounds && Waiting(); ++round) {
            Http_WaitForEvents(kWaitMs);
            m_delegate.pollHttp();
        }
        EXPECT_FALSE(Waiting());
        HandleAsyncEvents();
        return TakeEvents();
    }

    // One request's event.
    SAsyncEvent FinishOne()
    {
        std::vector<SAsyncEvent> events = Finish();
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? SAsyncEvent{} : events[0];
    }

    static bool Waiting()
    {
        for (const HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next)
            if (request->status != kHttpStatusComplete) return true;
        return false;
    }

    std::string Url(const char* path) const { return m_server.Url(path); }

    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_log;
    CHttpTestServer m_server;
    Mac_RunnerAppDelegate m_delegate{false};
    SBuiltinTable m_table{};
};

const std::vector<std::string> kTextKeys = {"http_status", "id", "response_headers", "result", "status", "url"};

}  // namespace

// A text result carries exactly its six keys; the response headers are
// the request's own map, readable during the event.
TEST_F(HttpBuiltinTest, GetDeliversTheTextMap)
{
    const std::string url = Url("/fixed/10");
    const double id = Call("http_get", {Text(url.c_str())});
    ASSERT_GE(id, 0);
    const SAsyncEvent event = FinishOne();
    EXPECT_EQ(event.subtype, 62);
    EXPECT_EQ(event.Keys(), kTextKeys);
    // Walked as a map made with the keys in their fixed order walks: a
    // bucket's chain keeps the order keys went in.
    const int32_t model = DS_MapCreateFromPairs(6, "id", 0.0, nullptr, "url", 0.0, "", "result", 0.0, "",
                                                "http_status", 0.0, nullptr, "response_headers", 0.0, nullptr,
                                                "status", 0.0, nullptr);
    EXPECT_EQ(event.walk, AsyncEvent_Snapshot(model, 62).walk);
    DS_MapDestroy(model);
    EXPECT_EQ(event.Number("id"), id);
    EXPECT_EQ(event.Text("url"), url);
    EXPECT_EQ(event.Text("result").size(), 0u) << "the body starts with a zero byte";
    EXPECT_EQ(event.Number("http_status"), 200);
    EXPECT_EQ(event.Number("status"), 0);
    EXPECT_GE(event.Number("response_headers"), 0);
}

// POST sends its text; a 404 still delivers its body as the result.
TEST_F(HttpBuiltinTest, PostIsEchoedAndA404DeliversItsText)
{
    Call("http_post_string", {Text(Url("/echo").c_str()), Text("name=value&x=1")});
    SAsyncEvent event = FinishOne();
    EXPECT_NE(event.Text("result").find("\"method\": \"POST\""), std::string::npos) << event.Text("result");
    EXPECT_NE(event.Text("result").find("\"body\": \"name=value&x=1\""), std::string::npos) << event.Text("result");

    Call("http_get", {Text(Url("/missing").c_str())});
    event = FinishOne();
    EXPECT_EQ(event.Text("result"), "not here");
    EXPECT_EQ(event.Number("http_status"), 404);
    EXPECT_EQ(event.Number("status"), 0);
}

// The header map's text pairs become header lines; pairs with a number,
// and a value that would start a further line, are left out.
TEST_F(HttpBuiltinTest, RequestSendsTheTextPairsOfTheHeaderMap)
{
    const int32_t headers = DS_MapCreate();
    DS_MapAddString(headers, "Accept", "text/plain");
    DS_MapAddString(headers, "X-Game", "level 3");
    DS_MapAddReal(headers, "X-Number", 5);
    DS_MapAddStringWithRealKey(headers, 7, "seven");
    DS_MapAddString(headers, "X-Smuggled", "a\r\nX-Evil: 1");
    Call("http_request", {Text(Url("/echo").c_str()), Text("PUT"), ScriptValue::FromReal(headers), Text("payload")});
    const std::string echo = FinishOne().Text("result");
    EXPECT_NE(echo.find("\"method\": \"PUT\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("[\"Accept\", \"text/plain\"]"), std::string::npos) << echo;
    EXPECT_NE(echo.find("[\"X-Game\", \"level 3\"]"), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"payload\""), std::string::npos) << echo;
    for (const char* absent : {"X-Number", "seven", "X-Smuggled", "X-Evil"})
        EXPECT_EQ(echo.find(absent), std::string::npos) << absent << " in " << echo;
    DS_MapDestroy(headers);
}

// A buffer past position 0 is the body up to its first zero; one at 0
// receives the answer at its position, reported as "result".
TEST_F(HttpBuiltinTest, RequestWithBufferBodyAndBufferResult)
{
    const int32_t body = Buffer_CreateOfType(64, BUFFER_GROW, 1);
    ScriptValue text = Text("from buffer");
    Buffer_WriteValue(body, BUFFER_TEXT, &text);
    Call("http_request", {Text(Url("/echo").c_str()), Text("POST"), ScriptValue::FromReal(-1),
                          ScriptValue::FromReal(body)});
    const std::string echo = FinishOne().Text("result");
    EXPECT_NE(echo.find("\"body\": \"from buffer\""), std::string::npos) << echo;

    const int32_t target = Buffer_CreateOfType(4, BUFFER_GROW, 1);
    const double id = Call("http_request", {Text(Url("/fixed/300").c_str()), Text("GET"),
                                            ScriptValue::FromReal(-1), ScriptValue::FromReal(target)});
    EXPECT_EQ(Buffer_GetByIndex(target)->useCount, 1) << "the transfer holds the buffer";
    const SAsyncEvent event = FinishOne();
    EXPECT_EQ(event.Keys(), (std::vector<std::string>{"contentLength", "http_status", "id", "response_headers",
                                                      "result", "sizeDownloaded", "status", "url"}));
    EXPECT_EQ(event.Number("id"), id);
    EXPECT_EQ(event.Number("result"), 300);
    EXPECT_EQ(event.Number("contentLength"), 300);
    EXPECT_EQ(event.Number("sizeDownloaded"), 300);
    EXPECT_EQ(event.Number("status"), 0);
    const IBuffer* buffer = Buffer_GetByIndex(target);
    EXPECT_EQ(buffer->position, 300);
    EXPECT_EQ(buffer->useCount, 0);
    ASSERT_GE(buffer->size, 300);
    for (int32_t i = 0; i < 300; ++i) {
        if (buffer->data[i] != uint8_t(i % 251)) {
            ADD_FAILURE() << "byte " << i;
            break;
        }
    }
}

// The file is written for an answer below 400; a 404 or a refused
// connection keeps what was there, with "status" -1.
TEST_F(HttpBuiltinTest, GetFileWritesOnlyAnAnswer)
{
    const char* name = "http_downloads/got.bin";
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    ASSERT_NE(path[0], 0);
    const double id = Call("http_get_file", {Text(Url("/fixed/20").c_str()), Text(name)});
    SAsyncEvent event = FinishOne();
    EXPECT_EQ(event.Number("id"), id);
    EXPECT_EQ(event.Text("result"), path);
    EXPECT_EQ(event.Number("status"), 0);
    std::string expected(20, '\0');
    for (int32_t i = 0; i < 20; ++i) expected[size_t(i)] = char(i);
    EXPECT_EQ(ReadWhole(path), expected);

    const std::string refused = "http://127.0.0.1:" + std::to_string(HttpTestServer_RefusingPort()) + "/x";
    for (const std::string& url : {Url("/missing"), refused}) {
        Call("http_get_file", {Text(url.c_str()), Text(name)});
        event = FinishOne();
        EXPECT_EQ(event.Number("status"), -1) << url;
        EXPECT_EQ(ReadWhole(path), expected) << url;
    }
}

// No response at all: "status" -1 and the HTTP status 0, the failure text
// as the result.
TEST_F(HttpBuiltinTest, ARefusedPortGivesStatusMinusOne)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(HttpTestServer_RefusingPort()) + "/x";
    Call("http_get", {Text(url.c_str())});
    const SAsyncEvent event = FinishOne();
    EXPECT_EQ(event.Number("status"), -1);
    EXPECT_EQ(event.Number("http_status"), 0);
    EXPECT_FALSE(event.Text("result").empty());
}

// Only "http://" and "https://" as written start a transfer; the others
// answer -1 and leave no request behind.
TEST_F(HttpBuiltinTest, OtherSchemesStartNothing)
{
    for (const char* url : {"HTTP://127.0.0.1/", "Https://127.0.0.1/", "ftp://127.0.0.1/", "file:///etc/passwd", ""}) {
        EXPECT_EQ(Call("http_get", {Text(url)}), -1) << url;
        EXPECT_EQ(Call("http_post_string", {Text(url), Text("x")}), -1) << url;
        EXPECT_EQ(Call("http_get_file", {Text(url), Text("f.txt")}), -1) << url;
        EXPECT_EQ(Call("http_request", {Text(url), Text("GET"), ScriptValue::FromReal(-1), Text("")}), -1) << url;
    }
    EXPECT_EQ(HttpRequestList, nullptr);
}

// Each call answers its own record's id: two calls give consecutive ids
// whose events carry them.
TEST_F(HttpBuiltinTest, TwoCallsGiveConsecutiveIds)
{
    const double first = Call("http_get", {Text(Url("/fixed/1").c_str())});
    const double second = Call("http_get", {Text(Url("/fixed/2").c_str())});
    EXPECT_EQ(second, first + 1);
    std::vector<double> ids;
    for (const SAsyncEvent& event : Finish()) ids.push_back(event.Number("id"));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<double>{first, second}));
}
