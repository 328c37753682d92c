// Steam's start-up, frame update and shutdown: no Steam for app id 0; the
// failure lines of a missing library, a library lacking an entry point and
// Steam not running, each attempted once; the library beside the data
// file; ids given by the bundle; the start's lines with the test library;
// the 82 registrations after the start; the not-initialised answer of
// every built-in, also for interfaces the library does not hand out; and
// a shutdown that unregisters every binding.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Function/Function_Steam.h"
#include "Host/Bundle.h"
#include "Host/Window.h"
#include "Mac_Runner/ZQGLView.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Steam/Steam_Callbacks.h"
#include "Steam/Steam_Main.h"
#include "SteamTestSupport.h"
#include "support/Scopes.h"

namespace {

// Both failing starts, the missing library and the one lacking an entry point, end in this same
// text, logged once after "Failed LoadSteamLib() call: " and once after "SteamInit failed: ".
constexpr const char* kLoadFailed = "Error loading libsteam_api.so";

// The game data file's path for one scope (null: none known).
class CGameDataPathScope {
public:
    // Stores a copy of the path in the global, so the argument may be a temporary, as in
    // game.File("game.ios").c_str(), whose string is gone after the declaration.
    explicit CGameDataPathScope(const char* path) : m_old(Platform_GameDataPath)
    {
        Platform_GameDataPath = String_Duplicate(path);
    }
    ~CGameDataPathScope()
    {
        // The copy is freed before the old pointer goes back. In the other order the saved path
        // would be freed and the copy lost.
        MemoryManager_Free(Platform_GameDataPath);
        Platform_GameDataPath = m_old;
    }
    // A copied scope would hold the same m_old and run the destructor a second time, freeing
    // whatever path the first had just restored.
    CGameDataPathScope(const CGameDataPathScope&) = delete;
    CGameDataPathScope& operator=(const CGameDataPathScope&) = delete;

private:
    // The pointer found at construction, kept untouched while the scope lives and put back at its
    // end, so scopes must end in the reverse order of their start.
    char* m_old;
};

bool FileExists(const std::string& path)
{
    // F_OK asks for existence alone, so a file that can't be read still counts as present, which
    // is what the tests for an unwritten id file need.
    return access(path.c_str(), F_OK) == 0;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class SteamStart : public CSteamTest {};

}  // namespace

TEST_F(SteamStart, AppIdZeroStartsNothingAndSaysNothing)
{
    // The library is put in place although nothing should load it. Without it, the empty call
    // record below would prove nothing, since a missing library can't be called either.
    InstallLibrary();
    Register(0);
    EXPECT_EQ(DebugText(), "");
    EXPECT_EQ(CallReal("steam_initialised"), 0.0);
    EXPECT_FALSE(FileExists(Folder() + "/steam_appid.txt"));
    EXPECT_EQ(Calls(), "");
}

// Both folders tried, the app id file written, and a second start refused
// without trying again.
TEST_F(SteamStart, MissingLibraryFailsOnceWithItsLines)
{
    // With no data file known there is no second folder to look in, and the start logs "GameName
    // not set at this point" instead of a second load failure.
    const CGameDataPathScope noDataFile(nullptr);
    Register(480);
    EXPECT_EQ(ReadWholeFile(Folder() + "/steam_appid.txt"), "480");
    const std::vector<std::string> lines = SteamTest_Lines(DebugText());
    // An assertion rather than an expectation, because the lines are indexed up to 6 below and a
    // shorter list would be read past its end.
    ASSERT_EQ(lines.size(), 7u) << DebugText();
    EXPECT_EQ(lines[0], "steamfile:" + Folder() + "/steam_appid.txt\n");
    EXPECT_EQ(lines[1], "Steam_Init\n");
    EXPECT_EQ(lines[2], "Error: Failed to load libsteam_api.so from  " + Folder() + "/libsteam_api.so\n");
    // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of
    // the line is the dynamic loader's own wording, which differs between systems.
    EXPECT_EQ(lines[3].rfind("dlerror:", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "GameName not set at this point\n");
    EXPECT_EQ(lines[5], std::string("Failed LoadSteamLib() call: ") + kLoadFailed + "\n");
    EXPECT_EQ(lines[6], std::string("SteamInit failed: ") + kLoadFailed + "\n");
    EXPECT_EQ(CallReal("steam_initialised"), 0.0);
    ClearDebugText();
    // The library is supplied now, so a second attempt could succeed. The line "Steam already
    // initialised" therefore means that a start was already attempted, not that it worked:
    // Steam_IsInitialised() stays false.
    InstallLibrary();
    Steam_Init();
    EXPECT_EQ(DebugText(), "Steam already initialised\n");
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(Calls(), "") << "a failed start is not tried again";
}

TEST_F(SteamStart, TheLibraryBesideTheDataFileIsTheSecondChoice)
{
    // Two passes share this folder. In the first neither folder holds the library, so both failure
    // lines appear; in the second it lies beside the data file alone, so the first folder fails
    // and the second succeeds.
    const CTempDir game;
    {
        const CGameDataPathScope dataFile(game.File("game.ios").c_str());
        Register(480);
        EXPECT_TRUE(SteamTest_InOrder(DebugText(),
                                      {"Error: Failed to load libsteam_api.so from  " + Folder() + "/libsteam_api.so\n",
                                       "Error: Failed to load libsteam_api.so: "}))
            << DebugText();
        EXPECT_FALSE(Steam_IsInitialised());
    }
    // A start is attempted once, so without this reset the second Register would be refused. The
    // executable path is given again afterwards, before the next start needs it.
    Steam_Reset();
    ClearDebugText();
    Steam_SetExecutablePath(Executable().c_str());
    // The first argument asks for the complete library, where true gives the one lacking an entry
    // point. The second puts it in the game's folder, leaving the executable's folder without one.
    InstallLibrary(false, game.Path());
    const CGameDataPathScope dataFile(game.File("game.ios").c_str());
    Register(480);
    EXPECT_TRUE(Steam_IsInitialised()) << DebugText();
    // The failure line must still come first: it shows that the executable's folder was tried
    // before the data file's, and that its failure did not end the start.
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"Error: Failed to load libsteam_api.so from  ",
                                                "LoadSteamLib and _steamInit both ok\n"}));
}

// A bare executable name looks for the library by its bare name, and the
// app id file lands in the current folder.
TEST_F(SteamStart, ABareExecutableNameIsTriedAsItIs)
{
    // The bare name leads to paths relative to the current folder, so the test moves into its own
    // folder, where the id file can then be read back by its full path.
    const CWorkingDirectoryScope inFolder(Folder());
    const CGameDataPathScope noDataFile(nullptr);
    Steam_SetExecutablePath("runner");
    Register(480);
    // The two names are built differently: the id file gets "./" in front, while the library's
    // name has no folder at all. For dlopen a name without a slash means the system's library
    // search, not the current folder.
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"steamfile:./steam_appid.txt\n",
                                                "Error: Failed to load libsteam_api.so from  libsteam_api.so\n"}))
        << DebugText();
    EXPECT_EQ(ReadWholeFile(Folder() + "/steam_appid.txt"), "480");
}

// 480 and -480 alike are stored as -480: no file, and the magnitude shown.
TEST_F(SteamStart, BundleIdsAreStoredNegatedAndWriteNoFile)
{
    const CGameDataPathScope noDataFile(nullptr);
    for (const char* text : {"480", "-480"}) {
        // Each pass must start afresh, as the first one has used up the single attempt. The id is
        // cleared as well, or the second pass could succeed on the -480 left by the first.
        Steam_Reset();
        Steam_SetExecutablePath(Executable().c_str());
        GeneralInfo.steamAppId = 0;
        ClearDebugText();
        MacAppSteamInit(text);
        // The field is unsigned, so -480 is held as 4294966816, which is 4294967296 - 480. The
        // cast turns it back into the signed value for the comparison.
        EXPECT_EQ(int32_t(GeneralInfo.steamAppId), -480) << text;
        // The "steamfile:" line is logged even though no file is written for a negative id, so the
        // line alone does not show that the file exists. The check of the folder below settles
        // that.
        EXPECT_TRUE(SteamTest_InOrder(DebugText(), {std::string("MacAppSteamInit ") + text + "\n",
                                                    "steamfile:" + Folder() + "/steam_appid.txt\n",
                                                    "Steam being initialised with appId 480\n", "Steam_Init\n"}))
            << DebugText();
        EXPECT_FALSE(FileExists(Folder() + "/steam_appid.txt")) << text;
    }
    ClearDebugText();
    Steam_Reset();
    GeneralInfo.steamAppId = 0;
    // An id of 0 is echoed and nothing more: the exact comparison of the text rules out a
    // "Steam_Init" line, and the stored id stays 0.
    MacAppSteamInit("0");
    EXPECT_EQ(DebugText(), "MacAppSteamInit 0\n");
    EXPECT_EQ(GeneralInfo.steamAppId, 0u);
}

// The key is absent until the build settings give it; the view's
// preparation hands it to the Steam start.
TEST_F(SteamStart, TheViewStartsSteamWithTheBundlesId)
{
    EXPECT_EQ(HostBundle_InfoValue(kHostBundleSteamIdKey), nullptr);
    InstallLibrary();
    // The id has to be in the bundle before prepareGL runs, since the view's preparation is the
    // step that passes it on to Steam.
    HostBundle_SetInfoValue(kHostBundleSteamIdKey, "480");
    ASSERT_TRUE(HostWindow_InitVideo(false));
    {
        // The inner block ends the view first and then its window, both before the video system is
        // shut down beneath them.
        CHostWindow window;
        ASSERT_TRUE(window.Create("view", 32, 32));
        ZQGLView view;
        ASSERT_TRUE(view.prepareGL(window.Handle()));
    }
    HostWindow_QuitVideo();
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"MacAppSteamInit 480\n", "Steam being initialised with appId 480\n"}));
    EXPECT_TRUE(Steam_IsInitialised());
    EXPECT_FALSE(FileExists(Folder() + "/steam_appid.txt"));
    ClearDebugText();
    // The ordinary start comes after the view's, finds Steam already started and adds just the
    // refusal line. The first start to run is thus the one whose id counts.
    Register(480);
    EXPECT_EQ(DebugText(), "Steam already initialised\n") << "the bundle's id decided";
}

TEST_F(SteamStart, TheStartsLinesInOrder)
{
    InstallLibrary();
    Register(480);
    // The whole text is compared, so an extra line fails as well as a missing one. "fake steam
    // warning" follows the hook's line because the test library sends it through the hook just
    // installed. The line that sets g_bSteamInitialised has no line break, so the closing
    // "Steam_Init" runs on directly behind it.
    const std::string expected = "steamfile:" + Folder() +
                                 "/steam_appid.txt\n"
                                 "Steam_Init\n"
                                 "Steam - SteamAPI_InitSafe\n"
                                 "Steam - SteamClient()->SetWarningMessageHook()\n"
                                 "fake steam warning\n"
                                 "Steam - Steam_UserStats_Init()\n"
                                 "Steam - Steam_RemoteStorage_Init()\n"
                                 "Steam - Steam_Screenshots_Init()\n"
                                 "Steam - Steam_Friends_Init()\n"
                                 "Steam - Steam_UGC_Init()\n"
                                 "Logged in steam user id 76561197960287930\n"
                                 "Found 0 subscribed items\n"
                                 "g_bSteamInitialised being set to trueSteam_Init\n"
                                 "LoadSteamLib and _steamInit both ok\n";
    EXPECT_EQ(DebugText(), expected);
    EXPECT_EQ(CallReal("steam_initialised"), 1.0);
    // Every interface asked for in its order, utils with the pipe alone.
    const std::vector<std::string> asked = {
        "SteamUser018", "SteamFriends015", "SteamUtils007", "SteamMatchMaking009", "SteamMatchMakingServers002",
        "STEAMUSERSTATS_INTERFACE_VERSION011", "STEAMAPPS_INTERFACE_VERSION007", "SteamNetworking005",
        "STEAMREMOTESTORAGE_INTERFACE_VERSION013", "STEAMSCREENSHOTS_INTERFACE_VERSION002",
        "STEAMHTTP_INTERFACE_VERSION002", "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001", "SteamController003",
        "STEAMUGC_INTERFACE_VERSION007", "STEAMAPPLIST_INTERFACE_VERSION001", "STEAMMUSIC_INTERFACE_VERSION001",
        "STEAMMUSICREMOTE_INTERFACE_VERSION001", "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
        "STEAMINVENTORY_INTERFACE_V001", "STEAMVIDEO_INTERFACE_V001"};
    std::vector<std::string> lines;
    // The test library's user handle is 7 and its pipe is 9. Utils belongs to no user, so it goes
    // through GetISteamUtils with 9 alone, while the others pass 7 and 9 to the generic getter.
    for (const std::string& version : asked)
        lines.push_back(version == "SteamUtils007" ? "ISteamClient::GetISteamUtils 9 SteamUtils007\n"
                                                   : "ISteamClient::GetISteamGenericInterface 7 9 " + version + "\n");
    EXPECT_TRUE(SteamTest_InOrder(Calls(), lines)) << Calls();
}

TEST_F(SteamStart, SteamNotRunningLeavesTheGameRunningWithoutIt)
{
    InstallLibrary();
    // Must be set before Register, because the library's initialisation is called from within it.
    fake.set("init_safe", 0);
    Register(480);
    const std::string failed = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    // "Steam_Init" is expected twice, once on entering the start and once on leaving it, here
    // after the failure and in a good start after success.
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"Steam_Init\n", "Steam - SteamAPI_InitSafe\n",
                                                "SteamAPI_InitSafe() failed\n", "Steam_Init\n",
                                                "SteamInit failed: " + failed + "\n"}))
        << DebugText();
    EXPECT_FALSE(Steam_IsInitialised());
    // Drops the calls recorded during the failed start, so that whatever is recorded next can come
    // from Steam_Update alone.
    Forget();
    Steam_Update();
    EXPECT_EQ(Calls(), "") << "no callbacks pumped";
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), -1.0);
}

// The missing name's line, then the failure: nothing of the library is
// called, and no start is tried again.
TEST_F(SteamStart, AMissingEntryPointFailsTheLoad)
{
    InstallLibrary(true);
    Register(480);
    const std::vector<std::string> lines = SteamTest_Lines(DebugText());
    // Five lines against the seven of a missing library: the file itself is found, so the load
    // failure, dlerror and GameName lines give way to the one line naming the missing function, 7
    // - 3 + 1.
    ASSERT_EQ(lines.size(), 5u) << DebugText();
    EXPECT_EQ(lines[2].rfind("ERROR: Failed to find function SteamAPI_UnregisterCallResult :error ", 0), 0u)
        << lines[2];
    EXPECT_EQ(lines[3], std::string("Failed LoadSteamLib() call: ") + kLoadFailed + "\n");
    EXPECT_EQ(lines[4], std::string("SteamInit failed: ") + kLoadFailed + "\n");
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(Steam_IsInitialised());
    Steam_Update();
    EXPECT_EQ(Calls(), "");
}

// The group starts Steam before it adds anything, then adds the 82 names
// in their order, each with its count and flag 0.
TEST_F(SteamStart, The82BuiltinsAreRegisteredInOrderAfterTheStart)
{
    // A console that notes how many built-ins the table holds when the first line is logged. The
    // start logs before the group registers anything, so this count must equal the one taken
    // before Register.
    struct SCountAtStart : CRecordingConsole {
        void Output(const char*, ...) override
        {
            // Later lines must not overwrite the first count. The negative start value marks that
            // nothing was logged yet, since a table count is 0 or more; if nothing is ever logged,
            // -1 remains and the comparison fails.
            if (countAtFirstLine < 0) countAtFirstLine = Code_Function_Table.count;
        }
        int32_t countAtFirstLine = -1;
    } console;
    // The fixture's console is set aside and put back right after Register, before the first
    // assertion that can leave the test. Otherwise DebugConsole would go on pointing at a local
    // object that no longer exists.
    tagIConsole* const recording = DebugConsole;
    DebugConsole = &console;
    InstallLibrary();
    // The table may already hold other built-ins, so the group is found relative to this count:
    // entry i of the list sits at before + i.
    const int32_t before = Code_Function_Table.count;
    Register(480);
    DebugConsole = recording;
    EXPECT_EQ(console.countAtFirstLine, before) << "Steam starts before the group adds its built-ins";
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"steam_activate_overlay", 1}, {"steam_is_overlay_enabled", 0}, {"steam_is_overlay_activated", 0},
        {"steam_get_persona_name", 0}, {"steam_initialised", 0}, {"steam_is_cloud_enabled_for_app", 0},
        {"steam_is_cloud_enabled_for_account", 0}, {"steam_file_persisted", 1}, {"steam_get_quota_total", 0},
        {"steam_get_quota_free", 0}, {"steam_file_write", 3}, {"steam_file_write_file", 2}, {"steam_file_read", 1},
        {"steam_file_delete", 1}, {"steam_file_exists", 1}, {"steam_file_size", 1}, {"steam_file_share", 1},
        {"steam_publish_workshop_file", 4}, {"steam_is_screenshot_requested", 0}, {"steam_send_screenshot", 3},
        {"steam_is_user_logged_on", 0}, {"steam_get_user_steam_id", 0}, {"steam_current_game_language", 1},
        {"steam_available_languages", 1}, {"steam_activate_overlay_browser", 1}, {"steam_activate_overlay_user", 2},
        {"steam_activate_overlay_store", 1}, {"steam_get_user_persona_name", 1}, {"steam_set_achievement", 1},
        {"steam_get_achievement", 1}, {"steam_clear_achievement", 1}, {"steam_set_stat_int", 2},
        {"steam_set_stat_float", 2}, {"steam_set_stat_avg_rate", 3}, {"steam_get_stat_int", 1},
        {"steam_get_stat_float", 1}, {"steam_get_stat_avg_rate", 1}, {"steam_reset_all_stats", 0},
        {"steam_reset_all_stats_achievements", 0}, {"steam_stats_ready", 0}, {"steam_create_leaderboard", 3},
        {"steam_upload_score", 2}, {"steam_download_scores_around_user", 3}, {"steam_download_scores", 3},
        {"steam_download_friends_scores", 1}, {"steam_upload_score_buffer", 3}, {"steam_upload_score_ext", 3},
        {"steam_upload_score_buffer_ext", 4}, {"steam_get_app_id", 0}, {"steam_get_user_account_id", 0},
        {"steam_ugc_download", 2}, {"steam_ugc_create_item", 2}, {"steam_ugc_start_item_update", 2},
        {"steam_ugc_set_item_title", 2}, {"steam_ugc_set_item_description", 2}, {"steam_ugc_set_item_visibility", 2},
        {"steam_ugc_set_item_tags", 2}, {"steam_ugc_set_item_content", 2}, {"steam_ugc_set_item_preview", 2},
        {"steam_ugc_submit_item_update", 2}, {"steam_ugc_get_item_update_progress", 2},
        {"steam_ugc_subscribe_item", 1}, {"steam_ugc_unsubscribe_item", 1}, {"steam_ugc_num_subscribed_items", 0},
        {"steam_ugc_get_subscribed_items", 1}, {"steam_ugc_get_item_install_info", 2},
        {"steam_ugc_get_item_update_info", 2}, {"steam_ugc_request_item_details", 2},
        {"steam_ugc_create_query_user", 4}, {"steam_ugc_create_query_user_ex", 7}, {"steam_ugc_create_query_all", 3},
        {"steam_ugc_create_query_all_ex", 5}, {"steam_ugc_query_set_cloud_filename_filter", 2},
        {"steam_ugc_query_set_match_any_tag", 2}, {"steam_ugc_query_set_search_text", 2},
        {"steam_ugc_query_set_ranked_by_trend_days", 2}, {"steam_ugc_query_add_required_tag", 2},
        {"steam_ugc_query_add_excluded_tag", 2}, {"steam_ugc_query_set_return_long_description", 2},
        {"steam_ugc_query_set_return_total_only", 2}, {"steam_ugc_query_set_allow_cached_response", 2},
        {"steam_ugc_send_query", 1}};
    // Guards the list typed above, while the next line guards the table. Both stop the test,
    // because the loop reads the table at before + i for each listed name and must not run beyond
    // the registered entries.
    ASSERT_EQ(expected.size(), 82u);
    ASSERT_EQ(Code_Function_Table.count - before, 82);
    for (size_t i = 0; i < expected.size(); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[before + int32_t(i)];
        EXPECT_STREQ(entry.name, expected[i].first);
        EXPECT_EQ(entry.argumentCount, expected[i].second) << entry.name;
        EXPECT_EQ(entry.flag, 0) << entry.name;
    }
}

// Shutdown: its line, the modules' bindings unregistered in order (the
// statistics' and the workshop's in reverse), calls still outstanding
// dropped, then the library's own shutdown.
TEST_F(SteamStart, ShutdownUnregistersEveryBindingInOrder)
{
    StartSteam();
    // The eight standing callbacks, which match the eight SteamAPI_UnregisterCallback lines
    // expected below.
    EXPECT_EQ(fake.registered(), 8);
    // Creating a leaderboard leaves a call waiting for its result. No frame runs before the
    // shutdown, so it is still outstanding: one live handler, and 8 + 1 = 9 registrations.
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Text("board"), Real(1), Real(1)}), 1.0);
    EXPECT_EQ(Steam_LiveCallHandlers(), 1);
    EXPECT_EQ(fake.registered(), 9);
    Forget();
    Steam_Shutdown();
    EXPECT_EQ(DebugText(), "Steam_Shutdown\n");
    // Compared as a whole: eight callbacks and one call result account for the nine registrations,
    // and SteamAPI_Shutdown must come last, since the library can't take back bindings after it
    // has closed.
    EXPECT_EQ(Calls(), "SteamAPI_UnregisterCallback 1101\n"
                       "SteamAPI_UnregisterCallback 1103\n"
                       "SteamAPI_UnregisterCallback 1102\n"
                       "SteamAPI_UnregisterCallback 2302\n"
                       "SteamAPI_UnregisterCallback 331\n"
                       "SteamAPI_UnregisterCallback 3405\n"
                       "SteamAPI_UnregisterCallback 1322\n"
                       "SteamAPI_UnregisterCallback 1321\n"
                       "SteamAPI_UnregisterCallResult 1104 1\n"
                       "SteamAPI_Shutdown\n");
    EXPECT_EQ(fake.registered(), 0);
    EXPECT_EQ(Steam_LiveCallHandlers(), 0);
    EXPECT_FALSE(Steam_IsInitialised());
    EXPECT_EQ(CallReal("steam_initialised"), 0.0);
    EXPECT_EQ(Steam_GetUser(), nullptr) << "the interface table is freed";
}

// The acquisition stops at the first interface the library does not hand
// out; the slots after it stay empty.
TEST_F(SteamStart, AcquisitionStopsAtTheFirstMissingInterface)
{
    InstallLibrary();
    // This is the fourth interface asked for, after user, friends and utils. Those three are
    // therefore filled, while the user statistics, sixth in the order, are never reached. Steam
    // still counts as initialised.
    fake.nullInterface("SteamMatchMaking009");
    Register(480);
    ASSERT_TRUE(Steam_IsInitialised());
    EXPECT_NE(Steam_GetUser(), nullptr);
    EXPECT_NE(Steam_GetUtils(), nullptr);
    EXPECT_EQ(Steam_Interface(STEAM_MATCHMAKING), nullptr);
    EXPECT_EQ(Steam_GetUserStats(), nullptr);
    // Not merely left empty but never asked for: the name of the next interface in the order does
    // not appear among the calls.
    EXPECT_EQ(Calls().find("SteamMatchMakingServers002"), std::string::npos) << Calls();
    // Each built-in depends on its own interface, so the one using the acquired user interface
    // works, while the one needing the statistics gives its not-initialised answer.
    EXPECT_EQ(CallReal("steam_is_user_logged_on"), 1.0);
    EXPECT_EQ(CallReal("steam_stats_ready"), -1.0);
    // Nothing is compared afterwards; the point is that an update gets through with empty
    // interface slots.
    Steam_Update();
}

// ================================================== not-initialised answers

namespace {

// Each name fixes both the kind and the value of a result, so a real -1 and a 64-bit -1 are
// different answers.
enum EAnswer { REAL_MINUS_ONE, REAL_ZERO, REAL_ONE, EMPTY_TEXT, UNKNOWN_TEXT, INT64_MINUS_ONE, UNDEFINED };

// One built-in with its answers in two situations. The argument count is used to build the call,
// so it has to agree with the registered one.
struct SAnswerCase {
    const char* name;
    int32_t argumentCount;
    EAnswer notInitialised;
    // With Steam started but not one interface handed out.
    EAnswer noInterfaces;
};

// Every built-in, with the answer its table gives while Steam is not
// initialised; a built-in whose interface is missing gives the same,
// except where its own answer for that case is given.
const SAnswerCase kAnswerCases[] = {
    {"steam_activate_overlay", 1, REAL_MINUS_ONE, REAL_ZERO},
    {"steam_is_overlay_enabled", 0, REAL_MINUS_ONE, REAL_ZERO},
    {"steam_is_overlay_activated", 0, REAL_MINUS_ONE, REAL_ZERO},
    {"steam_get_persona_name", 0, EMPTY_TEXT, UNKNOWN_TEXT},
    {"steam_initialised", 0, REAL_ZERO, REAL_ONE},
    {"steam_is_cloud_enabled_for_app", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_is_cloud_enabled_for_account", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_file_persisted", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_quota_total", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_quota_free", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_file_write", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_file_write_file", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_file_read", 1, EMPTY_TEXT, EMPTY_TEXT},
    {"steam_file_delete", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_file_exists", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_file_size", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_file_share", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_publish_workshop_file", 4, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_is_screenshot_requested", 0, REAL_MINUS_ONE, REAL_ZERO},
    {"steam_send_screenshot", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_is_user_logged_on", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_user_steam_id", 0, INT64_MINUS_ONE, INT64_MINUS_ONE},
    {"steam_current_game_language", 1, EMPTY_TEXT, EMPTY_TEXT},
    {"steam_available_languages", 1, EMPTY_TEXT, EMPTY_TEXT},
    {"steam_activate_overlay_browser", 1, REAL_ZERO, REAL_ZERO},
    {"steam_activate_overlay_user", 2, REAL_ZERO, REAL_ZERO},
    {"steam_activate_overlay_store", 1, REAL_ZERO, REAL_ZERO},
    {"steam_get_user_persona_name", 1, REAL_ZERO, REAL_ZERO},
    {"steam_set_achievement", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_achievement", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_clear_achievement", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_set_stat_int", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_set_stat_float", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_set_stat_avg_rate", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_stat_int", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_stat_float", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_stat_avg_rate", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_reset_all_stats", 0, UNDEFINED, UNDEFINED},
    {"steam_reset_all_stats_achievements", 0, UNDEFINED, UNDEFINED},
    {"steam_stats_ready", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_create_leaderboard", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_upload_score", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_download_scores_around_user", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_download_scores", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_download_friends_scores", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_upload_score_buffer", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_upload_score_ext", 3, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_upload_score_buffer_ext", 4, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_app_id", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_get_user_account_id", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_download", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_create_item", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_start_item_update", 2, UNDEFINED, UNDEFINED},
    {"steam_ugc_set_item_title", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_set_item_description", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_set_item_visibility", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_set_item_tags", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_set_item_content", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_set_item_preview", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_submit_item_update", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_get_item_update_progress", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_subscribe_item", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_unsubscribe_item", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_num_subscribed_items", 0, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_get_subscribed_items", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_get_item_install_info", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_get_item_update_info", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_request_item_details", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_create_query_user", 4, INT64_MINUS_ONE, INT64_MINUS_ONE},
    {"steam_ugc_create_query_user_ex", 7, INT64_MINUS_ONE, INT64_MINUS_ONE},
    {"steam_ugc_create_query_all", 3, INT64_MINUS_ONE, INT64_MINUS_ONE},
    {"steam_ugc_create_query_all_ex", 5, INT64_MINUS_ONE, INT64_MINUS_ONE},
    {"steam_ugc_query_set_cloud_filename_filter", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_set_match_any_tag", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_set_search_text", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_set_ranked_by_trend_days", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_add_required_tag", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_add_excluded_tag", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_set_return_long_description", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_set_return_total_only", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_query_set_allow_cached_response", 2, REAL_MINUS_ONE, REAL_MINUS_ONE},
    {"steam_ugc_send_query", 1, REAL_MINUS_ONE, REAL_MINUS_ONE},
};

// Checks the kind before the value, as the value's field has meaning for its own kind alone. A
// failed ASSERT leaves just this function, so the caller's loop goes on to the remaining
// built-ins, and the name in the message tells which one failed.
void ExpectAnswer(const ScriptValue& result, EAnswer answer, const char* name)
{
    const char* text = ScriptValue_GetText(&result);
    switch (answer) {
    case REAL_MINUS_ONE:
    case REAL_ZERO:
    case REAL_ONE:
        ASSERT_EQ(result.Kind(), uint32_t(KIND_NUMBER)) << name;
        EXPECT_EQ(result.real, answer == REAL_MINUS_ONE ? -1.0 : answer == REAL_ZERO ? 0.0 : 1.0) << name;
        break;
    case EMPTY_TEXT:
    case UNKNOWN_TEXT:
        ASSERT_EQ(result.Kind(), uint32_t(KIND_STRING)) << name;
        // A string result may carry a null text pointer, which counts as the empty string here; it
        // also keeps a null out of the comparison.
        EXPECT_STREQ(text != nullptr ? text : "", answer == EMPTY_TEXT ? "" : "Unknown") << name;
        break;
    case INT64_MINUS_ONE:
        ASSERT_EQ(result.Kind(), uint32_t(KIND_INT64)) << name;
        EXPECT_EQ(result.i64, -1) << name;
        break;
    case UNDEFINED: EXPECT_EQ(result.Kind(), uint32_t(KIND_UNDEFINED)) << name; break;
    }
}

// A call with the registered count of arguments, all the real 0, which
// every argument getter takes.
ScriptValue CallWithArguments(const SAnswerCase& c)
{
    // For steam_file_write, with a count of 3, this passes three zeros; with a count of 0 the
    // vector is empty.
    return Builtin_Call(c.name, std::vector<ScriptValue>(size_t(c.argumentCount), ScriptValue::FromReal(0.0)));
}

}  // namespace

TEST_F(SteamStart, EveryBuiltinGivesItsNotInitialisedAnswer)
{
    // Registers the built-ins directly instead of through Register, which gives an app id. No
    // start is attempted, as the empty debug text at the end confirms.
    InitSteamFunctions();
    ASSERT_EQ(std::size(kAnswerCases), 82u);
    for (const SAnswerCase& c : kAnswerCases) ExpectAnswer(CallWithArguments(c), c.notInitialised, c.name);
    EXPECT_EQ(DebugText(), "");
}

// A started Steam whose library hands out no interface at all: each
// built-in gives its not-initialised answer, or its own for that case.
TEST_F(SteamStart, MissingInterfacesGiveTheNotInitialisedAnswer)
{
    InstallLibrary();
    // Takes away the client itself, through which the other interfaces are obtained, so none of
    // them can be had. The start succeeds all the same, which is why steam_initialised is listed
    // with 1 for this case while most others keep -1.
    fake.nullInterface("SteamClient");
    Register(480);
    ASSERT_TRUE(Steam_IsInitialised()) << DebugText();
    Forget();
    for (const SAnswerCase& c : kAnswerCases) ExpectAnswer(CallWithArguments(c), c.noInterfaces, c.name);
    // The call record was cleared before the loop, so the single line expected covers both the 82
    // calls and this update: the callbacks are still pumped, and nothing else reaches the library.
    Steam_Update();
    EXPECT_EQ(Calls(), "SteamAPI_RunCallbacks\n") << "nothing is called through a missing interface";
}
