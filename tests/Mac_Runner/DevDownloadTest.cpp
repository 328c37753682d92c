// The development download (states 0 to 4) against a real local server
// serving packages built with Python's zipfile. A fake runner stands in
// for the game and a test clock drives the waits between attempts; the
// only waits are bounded waits for events from real sockets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Host/BundleDefaults.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "support/ConsoleGuard.h"
#include "support/HttpTestServer.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

constexpr int32_t kWaitRounds = 600;
constexpr int32_t kWaitMs = 100;

double g_now = 0.0;
int32_t g_starts = 0;
double TestClock() { return g_now; }
void FakeStart() { ++g_starts; }
void FakeStage() {}
int32_t FakeTick() { return 0; }
void FakeStop() {}

typedef std::vector<std::pair<std::string, std::string>> TEntries;

// A zip package built by Python's zipfile at `path`.
bool WritePackage(const std::string& path, const TEntries& entries)
{
    std::string input = path + "\n";
    for (const auto& [name, bytes] : entries) input += name + "\n" + std::to_string(bytes.size()) + "\n" + bytes;
    const std::string script =
        "import sys, zipfile\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "path, _, rest = data.partition(b'\\n')\n"
        "with zipfile.ZipFile(path.decode(), 'w', zipfile.ZIP_DEFLATED) as package:\n"
        "    while rest:\n"
        "        name, _, rest = rest.partition(b'\\n')\n"
        "        size, _, rest = rest.partition(b'\\n')\n"
        "        package.writestr(name.decode(), rest[:int(size)])\n"
        "        rest = rest[int(size):]\n";
    std::string out;
    return Oracle_RunPython(script, input, &out);
}

std::string Sha256(const std::string& path)
{
    std::string out;
    Oracle_RunPython("import hashlib, sys\nprint(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())\n",
                     ReadWholeFile(path), &out);
    return out.substr(0, 64);
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

const std::string kDataFile = std::string("FORM") + std::string(60, '\x07');
const std::string kSplash = "\x89PNG\r\n\x1a\n not really a picture";

class DevDownloadTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_now = 100.0;
        g_starts = 0;
        Run_Running = false;
        Runner_RestartPending = true;
        Runner_AddGameOption = true;
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
        ASSERT_EQ(mkdir(m_dir.File("save").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(m_dir.File("packages").c_str(), 0755), 0);
        BundleDefaults_Reload();
        SetArguments({"-devdownload"});
        m_delegate.setRunnerCalls({FakeStart, FakeStage, FakeTick, FakeStop});
        m_delegate.setClock(TestClock);
    }
    void TearDown() override
    {
        Http_Shutdown();
        BundleDefaults_Reload();
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
        Runner_ArgumentCount = 0;
        Runner_Arguments = nullptr;
        Runner_RestartPending = true;
        Runner_AddGameOption = true;
    }

    void SetArguments(std::vector<std::string> arguments)
    {
        m_arguments = std::move(arguments);
        m_arguments.insert(m_arguments.begin(), "runner");
        m_argv.clear();
        for (std::string& argument : m_arguments) m_argv.push_back(argument.data());
        Runner_ArgumentCount = int32_t(m_argv.size());
        Runner_Arguments = m_argv.data();
    }
    void SetDefaults(const std::string& host, int port, const std::string& digest = "")
    {
        ASSERT_TRUE(BundleDefaults_SetString("host_ip_address_preference", host.c_str()));
        ASSERT_TRUE(BundleDefaults_SetString("host_port_preference", std::to_string(port).c_str()));
        ASSERT_TRUE(BundleDefaults_SetString("package_sha256", digest.c_str()));
        ASSERT_TRUE(BundleDefaults_Synchronize());
    }
    std::string Package() const { return m_dir.File("packages/GameAssetsMac.zip"); }
    std::string Save(const std::string& name) const { return m_dir.File("save/" + name); }

    // Delivers the HTTP client's events and ticks, the clock standing
    // still, until the state is `state` (after the events or after the
    // tick); while a download runs, each round waits (bounded) for its
    // events.
    bool TickUntil(Mac_RunnerAppDelegate& delegate, int32_t state)
    {
        for (int32_t round = 0; round < kWaitRounds && delegate.engineState() != state; ++round) {
            if (delegate.engineState() == kMacStateDownloading) Http_WaitForEvents(kWaitMs);
            delegate.pollHttp();
            if (delegate.engineState() != state) delegate.timerFunc();
        }
        return delegate.engineState() == state;
    }

    CConsoleStateGuard m_consoles;
    CTempDir m_dir;
    CGameFolderScope m_folders{"", m_dir.File("save")};
    std::vector<std::string> m_arguments;
    std::vector<char*> m_argv;
    Mac_RunnerAppDelegate m_delegate{false};
};

} // namespace

// The whole way with a window: empty defaults are written first (the local
// machine, port 51268) and the next tick connects; the package, its digest
// matching, expands into the save area, its data file becomes the game's
// and its splash picture the view's.
TEST_F(DevDownloadTest, AGoodPackageFromThisMachineStartsTheGame)
{
    ASSERT_TRUE(WritePackage(Package(), {{"assets/game.ios", kDataFile}, {"assets/splash.png", kSplash}}));
    CHttpTestServer server("127.0.0.1", m_dir.File("packages"));
    ASSERT_TRUE(server.Running());
    Mac_RunnerAppDelegate delegate(true);
    delegate.setRunnerCalls({FakeStart, FakeStage, FakeTick, FakeStop});
    delegate.setClock(TestClock);
    delegate.applicationDidFinishLaunching();
    ASSERT_EQ(delegate.engineState(), kMacStateConnect);
    ASSERT_NE(delegate.glView(), nullptr);
    // The launch may have marked the folders stale: the test's own again.
    ASSERT_TRUE(Platform_SetSaveDirectory(m_dir.File("save").c_str()));

    delegate.timerFunc();
    EXPECT_EQ(delegate.engineState(), kMacStateConnect);
    EXPECT_EQ(delegate.currentRequest(), 0u);
    std::string value;
    EXPECT_TRUE(BundleDefaults_GetString("host_ip_address_preference", &value));
    EXPECT_EQ(value, "127.0.0.1");
    EXPECT_TRUE(BundleDefaults_GetString("host_port_preference", &value));
    EXPECT_EQ(value, "51268");
    EXPECT_NE(ReadWholeFile(Save("runner_defaults.cfg")).find("host_port_preference=51268\n"), std::string::npos);

    SetDefaults("127.0.0.1", server.Port(), Sha256(Package()));
    delegate.timerFunc();
    EXPECT_EQ(delegate.engineState(), kMacStateDownloading);
    EXPECT_NE(delegate.currentRequest(), 0u);
    EXPECT_EQ(delegate.downloadPanel().label(), "127.0.0.1 port " + std::to_string(server.Port()));
    EXPECT_TRUE(delegate.downloadPanel().visible());

    ASSERT_TRUE(TickUntil(delegate, kMacStateStartRunner)) << delegate.downloadPanel().message();
    const std::string dataFile = Save("game/assets/game.ios");
    ASSERT_NE(GameDataPath, nullptr);
    EXPECT_EQ(std::string(GameDataPath), dataFile);
    EXPECT_EQ(std::string(Runner_GameFileName), dataFile);
    EXPECT_EQ(ReadWholeFile(dataFile), kDataFile);
    const std::vector<uint8_t>& splash = delegate.glView()->splashData();
    EXPECT_EQ(std::string(splash.begin(), splash.end()), kSplash);
    EXPECT_DOUBLE_EQ(delegate.downloadPanel().progress(), 1.0);
    EXPECT_FALSE(delegate.downloadPanel().visible());
    EXPECT_EQ(delegate.currentRequest(), 0u);
}

// A package without a data file is fetched again, after 1 s, then 2, 4,
// 8, 16 and 30 s at most, on the delegate's clock; no tick before then
// connects. The data file an earlier package left in the folder does not
// count. A restart connects at once.
TEST_F(DevDownloadTest, APackageWithoutADataFileIsFetchedAgainAfterLongerWaits)
{
    ASSERT_TRUE(WritePackage(Package(), {{"assets/readme.txt", "no game here"}}));
    ASSERT_EQ(mkdir(Save("game").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Save("game/assets").c_str(), 0755), 0);
    FILE* earlier = fopen(Save("game/assets/game.ios").c_str(), "wb");
    ASSERT_NE(earlier, nullptr);
    fputs("FORM from an earlier package", earlier);
    fclose(earlier);
    CHttpTestServer server("127.0.0.1", m_dir.File("packages"));
    ASSERT_TRUE(server.Running());
    SetDefaults("127.0.0.1", server.Port(), Sha256(Package()));
    m_delegate.startGame();
    for (double wait : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0}) {
        ASSERT_TRUE(TickUntil(m_delegate, kMacStateDownloading));
        ASSERT_TRUE(TickUntil(m_delegate, kMacStateConnect));
        EXPECT_EQ(m_delegate.downloadPanel().message(), "Not an iOS package, will retry...");
        const double failedAt = g_now;
        g_now = failedAt + wait - 0.01;
        for (int i = 0; i < 3; ++i) m_delegate.timerFunc();
        EXPECT_EQ(m_delegate.engineState(), kMacStateConnect) << wait;
        EXPECT_EQ(m_delegate.currentRequest(), 0u) << wait;
        g_now = failedAt + wait;
    }
    EXPECT_FALSE(FileExists(Save("game/assets/game.ios")));
    EXPECT_EQ(GameDataPath, nullptr);

    g_now -= 30.0;
    m_delegate.restartDownload();
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateDownloading);
    m_delegate.restartDownload();
    EXPECT_EQ(m_delegate.engineState(), kMacStateConnect);
    EXPECT_EQ(m_delegate.currentRequest(), 0u);
    EXPECT_EQ(g_starts, 0);
}

// A package runs only when its SHA-256 is the one the defaults name,
// from this machine as from any other host (any local process may have
// bound the port first); otherwise nothing of it is expanded.
TEST_F(DevDownloadTest, APackageFromAnyHostNeedsItsDigest)
{
    ASSERT_TRUE(WritePackage(Package(), {{"assets/game.ios", kDataFile}}));
    const std::string digest = Sha256(Package());
    ASSERT_EQ(digest.size(), 64u);
    std::string upper = digest;
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    struct SCase {
        std::string digest;
        bool runs;
    };
    const SCase cases[] = {
        {"", false},
        {std::string(64, '0'), false},
        {upper, true},
    };
    for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
        CHttpTestServer server(host, m_dir.File("packages"));
        ASSERT_TRUE(server.Running());
        // A game that started marked the folders stale: the test's own again.
        ASSERT_TRUE(Platform_SetSaveDirectory(m_dir.File("save").c_str()));
        Mac_RunnerAppDelegate delegate(false);
        delegate.setClock(TestClock);
        delegate.startGame();
        for (const SCase& c : cases) {
            remove(Save("game/assets/game.ios").c_str());
            SetDefaults(host, server.Port(), c.digest);
            delegate.restartDownload();
            ASSERT_TRUE(TickUntil(delegate, kMacStateExpand)) << host << " " << c.digest;
            delegate.timerFunc();
            if (c.runs) {
                EXPECT_EQ(delegate.engineState(), kMacStateStartRunner) << host;
                EXPECT_EQ(ReadWholeFile(Save("game/assets/game.ios")), kDataFile) << host;
                continue;
            }
            EXPECT_EQ(delegate.engineState(), kMacStateConnect) << host << " " << c.digest;
            EXPECT_EQ(delegate.downloadPanel().message(), "The package does not match its SHA-256, will retry...");
            EXPECT_FALSE(FileExists(Save("game/assets/game.ios"))) << host << " " << c.digest;
            EXPECT_EQ(GameDataPath, nullptr) << host << " " << c.digest;
        }
        MemoryManager_Free(GameDataPath);
        GameDataPath = nullptr;
    }
}

// A transfer that failed, was cut short or found no package is never
// expanded: the download fails (state 4) and is tried again later.
TEST_F(DevDownloadTest, AFailedOrCutShortTransferIsNotExpanded)
{
    ASSERT_TRUE(WritePackage(Package(), {{"assets/game.ios", kDataFile}}));
    CHttpTestServer cutting("127.0.0.1", m_dir.File("packages"), {"--cut-files"});
    CHttpTestServer empty("127.0.0.1", m_dir.File("save"));
    ASSERT_TRUE(cutting.Running() && empty.Running());
    struct SCase {
        int port;
        const char* message;
    };
    const SCase cases[] = {
        {cutting.Port(), "transfer closed"},
        {empty.Port(), "the host answered with HTTP status 404"},
        {HttpTestServer_RefusingPort(), "onnect"},
    };
    m_delegate.startGame();
    for (const SCase& c : cases) {
        SetDefaults("127.0.0.1", c.port);
        m_delegate.restartDownload();
        ASSERT_TRUE(TickUntil(m_delegate, kMacStateDownloadFailed)) << c.message;
        EXPECT_NE(m_delegate.downloadPanel().message().find(c.message), std::string::npos)
            << m_delegate.downloadPanel().message();
        m_delegate.timerFunc();
        EXPECT_EQ(m_delegate.engineState(), kMacStateConnect);
        EXPECT_FALSE(FileExists(Save("game/assets/game.ios"))) << c.message;
        EXPECT_EQ(GameDataPath, nullptr);
    }
}

// A package named on the command line is the user's own file: it expands
// without a digest, and when it cannot be run the program ends instead of
// downloading anything.
TEST_F(DevDownloadTest, APackageOnTheCommandLineIsNeverFollowedByADownload)
{
    SetArguments({});
    const std::string package = m_dir.File("local.zip");
    ASSERT_TRUE(WritePackage(package, {{"assets/readme.txt", "no game here"}}));
    GameDataPath = static_cast<char*>(MemoryManager_Alloc(package.size() + 1, __FILE__, __LINE__, false));
    memcpy(GameDataPath, package.c_str(), package.size() + 1);
    m_delegate.startGame();
    ASSERT_EQ(m_delegate.engineState(), kMacStateExpand);
    m_delegate.timerFunc();
    EXPECT_EQ(m_delegate.engineState(), kMacStateQuit);
    EXPECT_EQ(m_delegate.exitStatus(), 1);
    EXPECT_EQ(m_delegate.currentRequest(), 0u);
    m_delegate.restartDownload();
    EXPECT_EQ(m_delegate.engineState(), kMacStateQuit);
    EXPECT_EQ(Http_ActiveCount(), 0);
}
