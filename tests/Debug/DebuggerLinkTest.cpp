// The debugger link against our Python debugger client on loopback: the
// server's port fallback, the handshake and the command table, the frame
// status with its samples, tags and output text, disconnects and the quit
// command, the UDP ping under a replaced clock, the poll thread, and
// packets a hostile or broken peer might send.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "Debug/DebugLink.h"
#include "Debug/Debug_Interpreter.h"
#include "Debug/DebuggerLinkClient.h"
#include "Debug/Profiler.h"
#include "Graphics_API/Graphics_Device.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "Support/RunSwitches.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

namespace {

class DebuggerLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        DebugConsole = &m_debug;
        ErrorConsole = &m_error;
        Run_NewFormat = true;
        // The port comes from Debug_Port alone: the tests pick their own.
        GeneralInfo.debuggerPort = 0;
        ASSERT_TRUE(m_client.Started());
    }

    // A server on a port the system picks, and the client logged in.
    int32_t OpenAndConnect()
    {
        DebugLinkOptions.server = true;
        Debug_Port = 0;
        Debug_InitRemoteInterface();
        const int32_t port = Debug_ServerPort();
        EXPECT_GT(port, 0);
        CJson hello = m_client.Connect(port);
        EXPECT_EQ(JsonText(hello.Root(), "greeting"), Hex("LC:Studio-Connect", 18)) << JsonText(hello.Root(), "error");
        return port;
    }

    CConsoleStateGuard m_guard;
    CRecordingConsole m_debug;
    CRecordingConsole m_error;
    CDebugClient m_client;
};

}  // namespace

TEST_F(DebuggerLink, APortInUseMovesTheServerOnAndFiveFailuresLeaveNone)
{
    CJson held = m_client.Run("{\"op\": \"hold\", \"count\": 5}");
    const int32_t base = int32_t(JsonInt(held.Root(), "base"));
    ASSERT_GT(base, 0) << JsonText(held.Root(), "error");

    DebugLinkOptions.server = true;
    Debug_Port = base;
    Debug_InitRemoteInterface();
    EXPECT_FALSE(Debug_HasServer());
    std::string expected;
    for (int32_t port = base; port < base + kDebugPortAttempts; ++port)
        expected += "Creating Debugger server port:" + std::to_string(port) + "\n";
    std::string tried;
    for (size_t at = m_debug.text.find("Creating"); at != std::string::npos; at = m_debug.text.find("Creating", at + 1))
        tried += m_debug.text.substr(at, m_debug.text.find('\n', at) - at + 1);
    EXPECT_EQ(tried, expected);

    // With the first four held and the fifth free, the fifth is taken.
    m_client.Run("{\"op\": \"quit\"}");
    CDebugClient four;
    CJson held4 = four.Run("{\"op\": \"hold\", \"count\": 1}");
    const int32_t one = int32_t(JsonInt(held4.Root(), "base"));
    Debug_Port = one;
    Debug_InitRemoteInterface();
    EXPECT_TRUE(Debug_HasServer());
    EXPECT_TRUE(m_debug.Holds("Creating Debugger server port:" + std::to_string(one + 1) + "\n"));
    EXPECT_TRUE(m_error.Holds("[DbgServer]" + std::to_string(one + 1) + "\n"));
    EXPECT_EQ(Debug_ServerPort(), one + 1);
}

TEST_F(DebuggerLink, TheHandshakeAndTheCommandTableAnswerAsTheToolExpects)
{
    OpenAndConnect();
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_TRUE(m_error.Holds("Debugger connected\n"));

    // Command 15: exactly 16 bytes.
    CJson ping = m_client.Run("{\"op\": \"raw\", \"hex\": \"dec011be2c000000100000000f000000\", \"reply\": true}");
    EXPECT_EQ(JsonText(ping.Root(), "hex"), "dec011be100000000f000000ffffffff");

    // An unknown command is logged and answered with nothing.
    m_client.Send(5, "", false);
    m_client.Send(77, "", false);
    CJson after = m_client.Send(15);
    EXPECT_EQ(JsonInt(after.Root(), "reply"), 0xFFFFFFFF);
    EXPECT_TRUE(m_error.Holds("ProcessDebugPacket called with unknown command 5\n"));
    EXPECT_TRUE(m_error.Holds("ProcessDebugPacket called with unknown command 77\n"));

    // A batch holding a batch answers the inner one with its number alone;
    // an unknown sub-command is logged and answered with its number.
    const std::string batch = HexU32(3) + HexU32(15) + HexU32(19) + HexU32(4) + HexU32(15);
    CJson answer = m_client.Send(19, batch);
    json_object* reply = JsonAt(answer.Root(), "reply");
    ASSERT_NE(reply, nullptr) << JsonText(answer.Root(), "error");
    ASSERT_EQ(JsonLength(reply, ""), 3u);
    EXPECT_EQ(JsonInt(reply, "0.0"), 15);
    EXPECT_EQ(JsonInt(reply, "0.1"), 0xFFFFFFFF);
    EXPECT_EQ(JsonInt(reply, "1.0"), 19);
    EXPECT_EQ(JsonInt(reply, "2.0"), 4);
    EXPECT_TRUE(m_debug.Holds("Debug_ReadCommand: unknown command 4\n"));
}

TEST_F(DebuggerLink, FrameStatusSendsAndEmptiesSamplesTagsAndOutputAndSetsTheSwitches)
{
    OpenAndConnect();
    // Empties what the handshake's frames recorded (at most 128 are kept).
    m_client.Send(1, HexU32(0) + HexU32(0));
    Graphics_FpsReal = 30.0f;
    Debug_Update();
    Graphics_FpsReal = 60.0f;
    Debug_Update();
    Debug_AddTag(2, "Room switch from %s to %s", "a", "b");
    Debug_AddTag(1, "%s", "100%");
    Debug_AppendOutput("hello\n");
    Run_Paused = false;
    Run_WaitEnabled = true;

    // v = 7, flags: bit 0 profiler on, bit 1 wait off.
    CJson first = m_client.Send(1, HexU32(7) + HexU32(3));
    json_object* reply = JsonAt(first.Root(), "reply");
    ASSERT_NE(reply, nullptr) << JsonText(first.Root(), "error");
    EXPECT_EQ(JsonInt(reply, "paused"), 0);
    EXPECT_EQ(JsonInt(reply, "v"), 7);
    // The samples of the frames served so far, the exchange's own included.
    // Samples of the frames served so far: the 30 and then the 60 among them.
    std::string samples = " ";
    for (size_t i = 0; i < JsonLength(reply, "samples"); ++i)
        samples += std::to_string(int32_t(JsonReal(reply, "samples." + std::to_string(i)))) + " ";
    EXPECT_NE(samples.find(" 30 60 "), std::string::npos) << samples;
    EXPECT_EQ(JsonInt(reply, "zero"), 0);
    ASSERT_EQ(JsonLength(reply, "tags"), 2u);
    EXPECT_EQ(JsonInt(reply, "tags.0.0"), 2);
    EXPECT_EQ(JsonText(reply, "tags.0.1"), "Room switch from a to b");
    EXPECT_EQ(JsonText(reply, "tags.1.1"), "100%");
    EXPECT_EQ(JsonText(reply, "output"), "hello\n");
    EXPECT_FALSE(Run_WaitEnabled);

    // Everything was emptied; flags 0 turn the wait back on.
    Run_Paused = true;
    CJson second = m_client.Send(1, HexU32(8) + HexU32(0));
    reply = JsonAt(second.Root(), "reply");
    EXPECT_EQ(JsonInt(reply, "paused"), 1);
    EXPECT_EQ(JsonLength(reply, "tags"), 0u);
    EXPECT_EQ(JsonText(reply, "output"), "");
    EXPECT_TRUE(Run_WaitEnabled);
    Run_Paused = false;
}

TEST_F(DebuggerLink, TheTagAfterTheFourThousandAndNinetySixthIsDroppedWithOneMessage)
{
    Debug_AddTag(1, "no server");
    EXPECT_EQ(Debug_TagCount(), 0) << "without the server nobody could collect it";
    OpenAndConnect();
    for (int32_t i = 0; i < kDebugMaxTags + 2; ++i) Debug_AddTag(1, "tag %d", i);
    EXPECT_EQ(Debug_TagCount(), kDebugMaxTags);
    const std::string message = "Tag name array exceeds max length of 4096 per frame (reduce calls to debug_event)\n";
    EXPECT_NE(m_error.text.find(message), std::string::npos) << m_error.text;

    CJson status = m_client.Send(1, HexU32(0) + HexU32(0));
    EXPECT_EQ(JsonLength(status.Root(), "reply.tags"), size_t(kDebugMaxTags));
    EXPECT_EQ(JsonText(status.Root(), "reply.tags.4095.1"), "tag 4095");
    // Sending cleared the overflow: the next overflow is reported again.
    for (int32_t i = 0; i < kDebugMaxTags + 1; ++i) Debug_AddTag(1, "again");
    EXPECT_EQ(Debug_TagCount(), kDebugMaxTags);
    size_t reports = 0;
    for (size_t at = m_error.text.find("Tag name array"); at != std::string::npos;
         at = m_error.text.find("Tag name array", at + 1))
        ++reports;
    EXPECT_EQ(reports, 2u);
}

TEST_F(DebuggerLink, ADisconnectClearsBreakpointsAndTheStopAndQuitEndsTheServer)
{
    OpenAndConnect();
    m_client.Send(3, "", false);
    m_client.Send(15);
    EXPECT_TRUE(Run_Paused);
    m_client.Send(20, "", false);
    m_client.Send(15);
    EXPECT_TRUE(m_error.Holds("Got Debugger quit command\n"));
    EXPECT_TRUE(Debug_HasServer());

    m_client.Run("{\"op\": \"close\"}");
    for (int32_t round = 0; round < CDebugClient::kPumpRounds && Debug_HasServer(); ++round) {
        Debug_Update();
        pollfd none{-1, 0, 0};
        poll(&none, 0, 1);
    }
    EXPECT_TRUE(m_error.Holds("Debugger disconnected\n"));
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_FALSE(Run_Paused);
    EXPECT_EQ(Debug_BreakpointCount(), 0);
    EXPECT_TRUE(m_error.Holds("Killing debug server\n"));
    EXPECT_FALSE(Debug_HasServer());
}

namespace {

int64_t s_now = 0;
int64_t ManualClock()
{
    return s_now;
}

}  // namespace

TEST_F(DebuggerLink, ThePingReachesAUdpSocketAtMostEveryHalfSecondOfTheClock)
{
    CJson udp = m_client.Run("{\"op\": \"udp\"}");
    const int32_t port = int32_t(JsonInt(udp.Root(), "port"));
    ASSERT_GT(port, 0);
    ASSERT_TRUE(Debug_SetPingTarget(("127.0.0.1:" + std::to_string(port)).c_str()));
    s_now = 1000000;
    Timing_SetClock(ManualClock);
    DebugLinkOptions.server = true;
    Debug_Port = 0;
    Debug_InitRemoteInterface();
    EXPECT_TRUE(m_error.Holds("DebuggerCreateIPSocket\n"));

    // Served at 0, 0.3, 0.5, 0.9 and 1.0 s: pings at 0, 0.5 and 1.0.
    for (const int64_t at : {0, 300000, 500000, 900000, 1000000}) {
        s_now = 1000000 + at;
        Debug_Update();
    }
    Timing_SetClock(nullptr);
    m_client.pump = nullptr;
    const std::string ping = Hex("\xde\xc0\xad\xde\x0c\x00\x00\x00\x08\x00\x00\x00LCS:Ping", 20);
    // Datagrams on loopback arrive before the send returns.
    CJson got = m_client.Run("{\"op\": \"pings\"}");
    ASSERT_EQ(JsonLength(got.Root(), "datagrams"), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(JsonText(got.Root(), "datagrams." + std::to_string(i)), ping);
    EXPECT_TRUE(m_error.Holds("PingIP 127.0.0.1 Port:" + std::to_string(port) + "\n"));

    // A debugger logging in ends the ping.
    m_client.pump = [] { Debug_Update(); };
    m_client.Connect(Debug_ServerPort());
    EXPECT_TRUE(m_error.Holds("DebuggerDestroyIPSocket"));
}

TEST_F(DebuggerLink, ThePollThreadAnswersWhileTheMainThreadWaits)
{
    OpenAndConnect();
    Debug_AppendOutput("from the message\n");
    Debug_StartPollThread();
    // The main thread serves nothing now: the poll thread answers.
    m_client.pump = nullptr;
    CJson status = m_client.Send(1, HexU32(1) + HexU32(0));
    EXPECT_EQ(JsonText(status.Root(), "reply.output"), "from the message\n") << JsonText(status.Root(), "error");
    // Pixels need the graphics context, which the poll thread has not.
    CJson pixels = m_client.Send(18, HexU32(1) + HexU32(0) + HexU32(1));
    EXPECT_TRUE(json_object_get_boolean(JsonAt(pixels.Root(), "reply.0.absent")));
    Debug_StopPollThread();
    m_client.pump = [] { Debug_Update(); };
    EXPECT_EQ(JsonInt(m_client.Send(15).Root(), "reply"), 0xFFFFFFFF);
}

TEST_F(DebuggerLink, BadPacketsGetAbsentFormsOrALineAndTheLinkRunsOn)
{
    OpenAndConnect();
    // Counts far beyond what the packet holds: reading stops at its end.
    for (const int32_t command : {7, 8, 10, 12, 13, 16, 18}) {
        CJson answer = m_client.Send(command, HexU32(0x7FFFFFFF) + HexU32(1));
        EXPECT_EQ(JsonText(answer.Root(), "error"), "") << command;
    }
    // A batch that claims more than it holds, and a set-element request cut short.
    EXPECT_EQ(JsonText(m_client.Send(19, HexU32(1000) + HexU32(15)).Root(), "error"), "");
    EXPECT_EQ(JsonInt(m_client.Send(17, HexU32(0)).Root(), "reply"), 0);
    // Addresses that name nothing of the game's.
    CJson objects = m_client.Send(8, HexU32(2) + HexU64(0x1000) + HexU64(0xDEADBEEF0));
    EXPECT_EQ(JsonInt(objects.Root(), "reply.0.present"), 0);
    EXPECT_EQ(JsonInt(objects.Root(), "reply.1.present"), 0);
    CJson arrays = m_client.Send(12, HexU32(1) + HexU64(0x1000) + HexU32(0));
    EXPECT_EQ(JsonInt(arrays.Root(), "reply.0.rows"), 0);
    EXPECT_EQ(JsonLength(arrays.Root(), "reply.0.sent"), 0u);
    // A breakpoint at an address outside every code buffer is refused.
    m_client.Send(9, HexU32(1) + HexU64(0x1000) + HexU32(1) + HexU32(0), false);
    m_client.Send(15);
    EXPECT_EQ(Debug_BreakpointCount(), 0);
    // A breakpoint whose condition claims more bytes than follow.
    m_client.Send(9, HexU32(1) + HexU64(0x2000) + HexU32(1) + HexU32(1000), false);
    EXPECT_EQ(JsonInt(m_client.Send(15).Root(), "reply"), 0xFFFFFFFF);
    EXPECT_EQ(Debug_BreakpointCount(), 0);

    // A step request cut before its mode word is refused with a line and
    // starts no step.
    const int32_t modeBefore = Debug_StepMode();
    m_client.Send(6, "", false);
    m_client.Send(6, "0100", false);
    m_client.Send(15);
    EXPECT_TRUE(m_debug.Holds("Debugger: a step request of 16 bytes has no step mode\n"));
    EXPECT_TRUE(m_debug.Holds("Debugger: a step request of 18 bytes has no step mode\n"));
    EXPECT_EQ(Debug_StepMode(), modeBefore);
    // A whole one starts its step.
    m_client.Send(6, HexU32(DEBUG_STEP_OUT), false);
    m_client.Send(15);
    EXPECT_FALSE(m_debug.Holds("a step request of 20 bytes"));
    EXPECT_EQ(Debug_StepMode(), DEBUG_STEP_OUT);
    Debug_StartStep(DEBUG_STEP_NONE);

    // A length word below 16 drops the connection with a line.
    m_client.Run("{\"op\": \"raw\", \"hex\": \"dec011be2c000000080000000f000000\"}");
    CJson closed = m_client.Run("{\"op\": \"closed\"}");
    EXPECT_TRUE(json_object_get_boolean(JsonAt(closed.Root(), "closed")));
    EXPECT_TRUE(m_debug.Holds("a packet header announces 8 bytes"));
    EXPECT_TRUE(Debug_HasServer());
}

TEST_F(DebuggerLink, ALengthWordPastSixteenMebibytesDropsTheConnection)
{
    OpenAndConnect();
    m_client.Run("{\"op\": \"raw\", \"hex\": \"dec011be2c00000001000001" + HexU32(15) + "\"}");
    CJson closed = m_client.Run("{\"op\": \"closed\"}");
    EXPECT_TRUE(json_object_get_boolean(JsonAt(closed.Root(), "closed")));
    EXPECT_TRUE(m_debug.Holds("a packet header announces 16777217 bytes"));
}

TEST(DebuggerLinkOptions, TheCommandLineAsksForTheServerTheWaitAndThePingTarget)
{
    struct SCase {
        const char* line;
        bool server, wait;
        const char* host;
        int32_t port;
    } cases[] = {
        {"-debugserver", true, false, nullptr, 0},
        {"-debugwait", true, true, nullptr, 0},
        {"-debugping 10.0.0.2:6510", false, false, "10.0.0.2", 6510},
        {"-debugping nowhere", false, false, nullptr, 0},
        {"-debugping host:70000", false, false, nullptr, 0},
    };
    for (const SCase& c : cases) {
        Debug_ResetLink();
        Runner_ParseCommandLine(c.line);
        EXPECT_EQ(DebugLinkOptions.server, c.server) << c.line;
        EXPECT_EQ(DebugLinkOptions.wait, c.wait) << c.line;
        EXPECT_STREQ(DebugLinkOptions.pingHost, c.host) << c.line;
        EXPECT_EQ(DebugLinkOptions.pingPort, c.port) << c.line;
        Runner_ResetCommandLine();
    }
    // Without the options nothing of the link runs.
    Debug_ResetLink();
    Debug_InitRemoteInterface();
    EXPECT_FALSE(Debug_HasServer());
    Debug_Update();
}

// Only a client holding the run's token gets the debugger's commands: a
// first packet of any other command, a wrong or cut token, or a token
// from another run drop the connection, and the link never counts it as
// connected; the right one is answered and the commands run. The token is
// new each run, and written to the save area for the user alone.
TEST_F(DebuggerLink, OnlyAClientWithTheRunsTokenIsServed)
{
    CTempDir save;
    CGameFolderScope folders(save.Path(), save.Path() + "/");
    DebugLinkOptions.server = true;
    Debug_Port = 0;
    Debug_InitRemoteInterface();
    const std::string token = Debug_RunToken();
    ASSERT_EQ(token.size(), size_t(kDebugTokenLength));
    EXPECT_TRUE(m_error.Holds("Debugger token: " + token + "\n"));
    EXPECT_EQ(ReadWholeFile(save.File(kDebugTokenFileName)), token + "\n");
    struct stat info {};
    ASSERT_EQ(stat(save.File(kDebugTokenFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::string other = token;
    other[0] = other[0] == '0' ? '1' : '0';
    const struct {
        const char* name;
        std::string first;  // the raw first packet after the login
        const char* line;
    } refused[] = {
        {"a command before any token", "dec011be2c000000100000000f000000", "(no token)"},
        {"a restart before any token", "dec011be2c000000100000000e000000", "(no token)"},
        {"a wrong token", "dec011be2c0000003000000016000000" + Hex(other.data(), other.size()), "(wrong token)"},
        {"a cut token", "dec011be2c0000001f00000016000000" + Hex(token.data(), 15), "(wrong token)"},
        {"an empty token packet", "dec011be2c0000001000000016000000", "(wrong token)"},
    };
    for (const auto& c : refused) {
        m_error.text.clear();
        CDebugClient intruder;
        intruder.pump = [] { Debug_Update(); };
        CJson hello = intruder.Connect(Debug_ServerPort(), true, nullptr);
        ASSERT_EQ(JsonText(hello.Root(), "error"), "") << c.name;
        intruder.Run("{\"op\": \"raw\", \"hex\": \"" + c.first + "\"}");
        CJson closed = intruder.Run("{\"op\": \"closed\"}");
        EXPECT_TRUE(json_object_get_boolean(JsonAt(closed.Root(), "closed"))) << c.name;
        EXPECT_TRUE(m_error.Holds(std::string("Debugger: refused a connection ") + c.line)) << c.name;
        EXPECT_FALSE(Debug_IsConnected()) << c.name;
        EXPECT_FALSE(m_error.Holds("Debugger connected")) << c.name;
    }

    CJson hello = m_client.Connect(Debug_ServerPort());
    EXPECT_EQ(JsonText(hello.Root(), "proof"), "dec011be100000001600000001000000") << JsonText(hello.Root(), "error");
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_EQ(JsonInt(m_client.Send(15).Root(), "reply"), 0xFFFFFFFF);

    // The next run has a token of its own.
    Debug_ResetLink();
    EXPECT_EQ(std::string(Debug_RunToken()), "");
    DebugLinkOptions.server = true;
    Debug_Port = 0;
    Debug_InitRemoteInterface();
    EXPECT_NE(std::string(Debug_RunToken()), token);
    EXPECT_EQ(ReadWholeFile(save.File(kDebugTokenFileName)), std::string(Debug_RunToken()) + "\n");
}

// A client that says nothing, or logs in and then says nothing, holds the
// single slot for kDebugTokenWait of the clock, not the connect time-out:
// then it is dropped and the debugger gets in.
TEST_F(DebuggerLink, ASilentClientLosesTheSlotAfterTheTokenWait)
{
    s_now = 1000000;
    Timing_SetClock(ManualClock);
    DebugLinkOptions.server = true;
    Debug_Port = 0;
    Debug_InitRemoteInterface();
    for (const bool logIn : {false, true}) {
        m_error.text.clear();
        CDebugClient silent;
        silent.pump = [] { Debug_Update(); };
        if (logIn) {
            ASSERT_EQ(JsonText(silent.Connect(Debug_ServerPort(), true, nullptr).Root(), "error"), "");
        } else {
            CJson opened = silent.Run("{\"op\": \"open\", \"port\": " + std::to_string(Debug_ServerPort()) + "}");
            ASSERT_EQ(JsonText(opened.Root(), "greeting"), Hex("LC:Studio-Connect", 18));
        }
        for (int32_t round = 0; round < 20; ++round) Debug_Update();
        s_now += kDebugTokenWait;
        Debug_Update();
        EXPECT_FALSE(m_error.Holds("no token within")) << logIn;
        s_now += 1;
        Debug_Update();
        EXPECT_TRUE(m_error.Holds("Debugger: refused a connection (no token within 3 s)\n")) << logIn;
        CJson closed = silent.Run("{\"op\": \"closed\"}");
        EXPECT_TRUE(json_object_get_boolean(JsonAt(closed.Root(), "closed"))) << logIn;
    }
    CJson hello = m_client.Connect(Debug_ServerPort());
    EXPECT_EQ(JsonText(hello.Root(), "proof"), "dec011be100000001600000001000000") << JsonText(hello.Root(), "error");
    EXPECT_TRUE(Debug_IsConnected());
    Timing_SetClock(nullptr);
}
