// The usage report of a booted game against a real local HTTP server: the
// first frame sends one GET "/pingback?data=...&validate=...", which a
// Python oracle (usage_report_oracle.py) decodes and checks key by key
// against the facts of the machine and the game; the report is tried once
// per run, and nothing goes out when the game's block forbids it, when it
// has none, or when no endpoint is named.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Graphics/Graphics_Window.h"
#include "Host/Http.h"
#include "IO/GamePad.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Run/Run_Report.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Voice.h"
#include "support/EngineHarness.h"
#include "support/HttpTestServer.h"
#include "support/Oracle.h"

namespace {

// Bounds the wait in Received: 600 rounds that each ask for 100 ms give a lost report about a
// minute before the test fails instead of hanging.
constexpr int32_t kWaitRounds = 600;
constexpr int32_t kWaitMs = 100;

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads exactly 16 bytes. Each snprintf writes two digits and a terminator that the next round
// overwrites; the last terminator lands at index 32, hence the 33 characters.
std::string Hex(const uint8_t* bytes)
{
    char out[33];
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02x", bytes[i]);
    return out;
}

// Copies the bytes rather than casting the pointer, since the address need not be aligned for a
// 32-bit read. The value has the machine's own byte order.
uint32_t Word(const uint8_t* at)
{
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

// The single room matters beyond the boot: the 0xB0 distance used by the tests holds only for a
// room order of one entry.
SHarnessGame OneRoomGame(const std::string& optionsIni, std::vector<std::string> arguments = {})
{
    SHarnessGame game;
    SHarnessObject object;
    object.name = "obj_idle";
    game.objects = {object};
    game.rooms = {HarnessRoom("room_idle", {HarnessPlaced(0, 100001)})};
    game.boot.optionsIni = optionsIni;
    game.boot.arguments = std::move(arguments);
    return game;
}

class UsageReportTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test waits on a server that is
    // not there.
    void SetUp() override { ASSERT_TRUE(m_server.Running()); }
    // Runs even when an assertion ends the test early, so the bridges never outlive m_delegate.
    // What it frees is the name that Boot took out of GeneralInfo.
    void TearDown() override
    {
        HttpTest_RemoveBridges();
        MemoryManager_Free(m_projectName);
    }

    std::string Endpoint() const { return "[Mac]\nUsageReportEndpoint=" + m_server.Url("/") + "\n"; }

    // Boots the game with the HTTP bridges in place; the project name then
    // becomes one that needs escaping.
    void Boot(CEngineHarness& harness)
    {
        ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
        HttpTest_InstallBridges(&m_delegate);
        // From here the fixture owns the booted name, and GeneralInfo holds a replacement from the
        // same memory manager.
        m_projectName = GeneralInfo.projectName;
        const char* name = "Say \"hi\" \\ bye";
        GeneralInfo.projectName = static_cast<char*>(MemoryManager_Alloc(strlen(name) + 1, __FILE__, __LINE__, false));
        memcpy(GeneralInfo.projectName, name, strlen(name) + 1);
    }

    // Report requests in the list now.
    static std::vector<HTTP_REQ_CONTEXT*> Reports()
    {
        // The pointers are borrowed from the list and hold only until a frame or a stop frees the
        // requests. Requests without a url, or with another path, are passed over.
        std::vector<HTTP_REQ_CONTEXT*> found;
        for (HTTP_REQ_CONTEXT* r = HttpRequestList; r != nullptr; r = r->next)
            if (r->url != nullptr && strstr(r->url, "/pingback?data=") != nullptr) found.push_back(r);
        return found;
    }

    // The server's answer to the one report request: its request line.
    std::string Received()
    {
        std::vector<HTTP_REQ_CONTEXT*> reports = Reports();
        EXPECT_EQ(reports.size(), 1u);
        if (reports.size() != 1) return "";
        // No frame is stepped inside the loop, so the request stays listed while it is polled.
        // When the rounds run out, control still reaches the httpStatus check below.
        for (int32_t round = 0; round < kWaitRounds && reports[0]->status != kHttpStatusComplete; ++round) {
            Http_WaitForEvents(kWaitMs);
            m_delegate.pollHttp();
        }
        EXPECT_EQ(reports[0]->httpStatus, 200);
        // The length comes from the received count, so the buffer needs no terminator.
        return std::string(reinterpret_cast<const char*>(reports[0]->buffer), size_t(reports[0]->received));
    }

    // The oracle's verdict on the request, given what the machine and the
    // game hold now.
    static std::string Verdict(const std::string& request, const uint8_t* chunk, const uint8_t* block)
    {
        char* id = nullptr;
        OS_GetDeviceIdentifier(&id);
        char dpi[64];
        snprintf(dpi, sizeof dpi, "%.2f,%.2f", double(Platform_GetDpiX()), double(Platform_GetDpiY()));
        std::string slots;
        // An empty or unconnected slot still adds an entry, [false, 0, 0], so that the place in
        // the list stays equal to the slot number.
        for (int32_t i = 0; i < LCGamePad::msGamePadCount; ++i) {
            const LCGamePad* pad = LCGamePad::ms_ppGamePads[i];
            const bool on = pad != nullptr && pad->connected;
            slots += std::string(i > 0 ? ", " : "") + "[" + (on ? "true" : "false") + ", " +
                     std::to_string(on ? pad->ButtonCount() : 0) + ", " + std::to_string(on ? pad->AxisCount() : 0) +
                     "]";
        }
        // With audio off the device name is not asked for at all. That case and a null name both
        // give "unknown".
        const char* device = AudioDisabled ? "unknown" : Audio_GetOutputDeviceName();
        // The game's key is the 16 bytes from offset 8 of the block, and the version is the four
        // words of the chunk from 0x2C to 0x38. The view size is cut to whole numbers.
        const std::string facts =
            "{\"request\": " + Quoted(request) + ", \"salts\": [\"TORVK\", \"PUDNO\"], \"deviceId\": " + Quoted(id) +
            ", \"reportKey\": \"" + Hex(GeneralInfo.reportKey) + "\", \"gameKey\": \"" + Hex(block + 8) +
            "\", \"project\": " + Quoted(GeneralInfo.projectName) + ", \"version\": [" +
            std::to_string(Word(chunk + 0x2C)) + ", " + std::to_string(Word(chunk + 0x30)) + ", " +
            std::to_string(Word(chunk + 0x34)) + ", " + std::to_string(Word(chunk + 0x38)) + "], \"language\": " +
            Quoted(Platform_GetLanguage()) + ", \"region\": " + Quoted(Platform_GetRegion()) + ", \"win\": \"" +
            std::to_string(int32_t(Display_GetViewWidth())) + "," + std::to_string(int32_t(Display_GetViewHeight())) +
            "\", \"dpi\": \"" + dpi + "\", \"micN\": " + std::to_string(AudioDisabled ? 0 : Audio_GetRecorderCount()) +
            ", \"aud\": " + Quoted(device != nullptr ? device : "unknown") + ", \"slots\": [" + slots + "]}";
        // The identifier was copied into the facts above, so it can be released before the oracle
        // runs.
        MemoryManager_Free(id);
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(ReadWholeFile(TEST_SOURCE_DIR "/Run/usage_report_oracle.py"), facts, &out)) << out;
        return out;
    }

    CHttpTestServer m_server;
    Mac_RunnerAppDelegate m_delegate{false};
    char* m_projectName = nullptr;
};

}  // namespace

TEST_F(UsageReportTest, TheFirstFrameSendsOneReportThatDecodesToTheFacts)
{
    CEngineHarness harness(OneRoomGame(Endpoint()));
    Boot(harness);
    harness.AttachPad();
    // The general chunk's data starts 0xAC + 4N bytes before the block,
    // N = 1 room in the order.
    const uint8_t* block = Run_ReportSettings;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(harness.Step(1), 1);
    EXPECT_TRUE(Run_ReportSent);
    // 0xB0 is 0xAC + 4 * 1 for the one room. Received is evaluated first and brings the request to
    // its end before the facts are gathered.
    EXPECT_EQ(Verdict(Received(), block - 0xB0, block), "ok\n");
    // The finished request leaves the list in the next frame, so an empty list in each round also
    // shows that no second report was queued.
    for (int32_t frame = 0; frame < 3; ++frame) {
        harness.Step(1);
        EXPECT_TRUE(Reports().empty()) << "the report is tried once per run";
    }
    harness.Stop();
}

TEST_F(UsageReportTest, WithoutAudioTheReportSaysSoAndTheVersionWordsKeepTheirOrder)
{
    CEngineHarness harness(OneRoomGame(Endpoint(), {"-noaudio"}));
    Boot(harness);
    uint8_t chunk[0x5C] = {};
    // Four different values, so that two swapped words cannot go unnoticed.
    const uint32_t words[4] = {2, 3, 4, 5};
    memcpy(chunk + 0x2C, words, sizeof words);
    uint8_t block[24] = {};
    // A nonzero word at offset 4 allows the report; the next test clears the same four bytes to
    // forbid it.
    block[4] = 1;
    // The two keys differ: the block gets 0xF0 to 0xFF, reportKey gets 0x00, 0x11 and so on up to
    // 15 * 17 = 0xFF.
    for (int i = 0; i < 16; ++i) {
        block[8 + i] = uint8_t(0xF0 + i);
        GeneralInfo.reportKey[i] = uint8_t(i * 17);
    }
    // Must come before the first step, because the report is tried in the first frame.
    Run_SetReportSource(chunk, block);
    EXPECT_EQ(harness.Step(1), 1);
    const std::string request = Received();
    EXPECT_EQ(Verdict(request, chunk, block), "ok\n");
    // The finished request has not met an asynchronous stage yet: the stop
    // frees it.
    harness.Stop();
    EXPECT_TRUE(Reports().empty());
}

TEST_F(UsageReportTest, NothingIsSentUnlessTheGameAllowsItAndAnEndpointIsNamed)
{
    // Each row takes away exactly one of the three conditions, so a report that goes out points at
    // the check that did not hold.
    const struct {
        const char* name;
        bool newFormat;
        bool endpoint;
        bool allowed;
    } cases[] = {
        {"no report block in the older format", false, true, true},
        {"the block forbids the report", true, true, false},
        {"no endpoint named", true, false, true},
    };
    for (const auto& c : cases) {
        SHarnessGame game = OneRoomGame(c.endpoint ? Endpoint() : "");
        game.newFormat = c.newFormat;
        CEngineHarness harness(game);
        Boot(harness);
        EXPECT_EQ(Run_ReportSettings != nullptr, c.newFormat) << c.name;
        uint8_t block[24] = {};
        if (Run_ReportSettings != nullptr && !c.allowed) {
            // Works on a copy in which only the word at offset 4 is cleared; the rest of the block
            // stays as booted.
            memcpy(block, Run_ReportSettings, sizeof block);
            memset(block + 4, 0, 4);
            Run_SetReportSource(Run_ReportSettings - 0xB0, block);
        }
        for (int32_t frame = 0; frame < 3; ++frame) {
            harness.Step(1);
            EXPECT_TRUE(Reports().empty()) << c.name;
        }
        // The flag records the try, not a sent request: it is set when the block forbids the
        // report or no endpoint is named, and stays false without a block.
        EXPECT_EQ(Run_ReportSent, c.newFormat) << c.name << ": tried once, in the first frame";
        harness.Stop();
        // Boot runs again for the next row and overwrites m_projectName, so the row cleans up
        // itself. The null keeps TearDown from freeing the same name twice.
        HttpTest_RemoveBridges();
        MemoryManager_Free(m_projectName);
        m_projectName = nullptr;
    }
}
