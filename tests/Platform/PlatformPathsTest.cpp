/*
 * Checks how the runner works out its game and save folders, accepts bundle identifiers, describes
 * its program and screens, and derives its device identity. The folder tests share a fixture that
 * redirects the environment and `GameDataPath` into a private root. They follow one path: change
 * an input, mark the folders stale, then ask for a folder, since it is the asking that computes.
 * Because the folders are cached, a changed environment or data path shows only after a stale
 * mark. The identity tests take expected values from Python's hashlib and the kernel's interface
 * files, so the code under test is not compared with itself.
 */
#include <gtest/gtest.h>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

#include <SDL.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Follows symbolic links, and a path that cannot be read counts as no folder.
bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat does not follow a final symbolic link, so even a dangling link counts as existing.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Gives "" when the path cannot be resolved. The fixture needs the resolved form because expected
// folders are compared as text with ones computed from the working folder, and a temporary folder
// reached through a link would have two spellings.
std::string RealPath(const std::string& path)
{
    // With a null second argument realpath allocates the result, so it is freed here; on failure
    // it is null, which free accepts.
    char* resolved = realpath(path.c_str(), nullptr);
    std::string text = resolved != nullptr ? resolved : "";
    free(resolved);
    return text;
}

// `base` lengthened by components of at most 200 characters to exactly
// `length` characters (length >= base.size() + 2); nothing is created.
std::string PathOfLength(std::string base, size_t length)
{
    while (base.size() < length) {
        size_t left = length - base.size();
        // One character of what is left goes to the slash. From an empty base to 2046, ten rounds
        // add 201 characters each and the last adds "/" and 35 letters.
        size_t n = std::min<size_t>(200, left - 1);
        // Happens when 202 characters are left: a full component would take 201 and leave one.
        // Taking 199 letters instead leaves two, enough for "/d".
        if (left - (n + 1) == 1) --n;  // never leave room for a lone "/"
        base += "/" + std::string(n, 'd');
    }
    return base;
}

// A final newline adds no empty line at the end, so "a\n" and "a" both give one line; a caller
// that cares about the newline must check it separately.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// regex_match must cover the whole text, so a longer digest or upper-case digits fail.
bool IsDigestText(const std::string& text) { return std::regex_match(text, std::regex("[0-9a-f]{40}")); }

// The runner's folders computed for one test inside a private data home and
// home, with no sandbox, a bundle identifier of the test's own and a game
// data path the test chooses; everything is put back at the end and the
// folders are left stale, as at start-up.
class PlatformPathsTest : public ::testing::Test {
protected:
    // The sandbox rows of the save folder table spell this identifier out, so the two must change
    // together.
    static constexpr const char* kBundle = "org.zq.pathstest";

    // Members are built in the order they are declared: the temporary folder exists before its
    // path is resolved, and the root is known before the environment scopes use it. The old data
    // path and bundle are saved before the body replaces them.
    PlatformPathsTest()
        : m_root(RealPath(m_temp.Path())), m_dataHome("XDG_DATA_HOME", (m_root + "/data").c_str()),
          m_home("HOME", (m_root + "/home").c_str()), m_sandbox("APP_SANDBOX_CONTAINER_ID", nullptr),
          m_oldDataPath(GameDataPath), m_oldBundle(Platform_GetBundleIdentifier())
    {
        EXPECT_FALSE(m_root.empty());
        EXPECT_TRUE(Platform_SetBundleIdentifier(kBundle));
        UseDataPath(nullptr);
    }
    ~PlatformPathsTest() override
    {
        // The data path is put back while `m_dataPath` still exists, because members are destroyed
        // after this body. The environment scopes end later too, so the stale mark matters:
        // folders computed under the private root must not outlive it in the cache.
        GameDataPath = m_oldDataPath;
        EXPECT_TRUE(Platform_SetBundleIdentifier(m_oldBundle.c_str()));
        Platform_MarkFoldersStale();
    }

    // Points GameDataPath at a copy of `path` (null for none) and marks the
    // folders stale, as a new data file does.
    void UseDataPath(const char* path)
    {
        // Assigning may move the string's buffer, so `GameDataPath` is taken again right after.
        // Null and "" stay distinct: the first gives a null pointer, the second a pointer to an
        // empty text.
        m_dataPath = path != nullptr ? path : "";
        GameDataPath = path != nullptr ? m_dataPath.data() : nullptr;
        Platform_MarkFoldersStale();
    }

    // "@" at the start of a text stands for the private root.
    std::string Expand(const char* text) const
    {
        // Null becomes "", so a caller for whom unset and empty differ must test the original
        // pointer. "@/data" becomes the root followed by "/data".
        if (text == nullptr) return "";
        return text[0] == '@' ? m_root + (text + 1) : std::string(text);
    }

    CTempDir m_temp;
    std::string m_root;

private:
    CEnvironmentScope m_dataHome;
    CEnvironmentScope m_home;
    CEnvironmentScope m_sandbox;
    // Borrowed, not owned: it is only handed back to `GameDataPath`.
    char* m_oldDataPath;
    // A copy, since the identifier is replaced during the test.
    std::string m_oldBundle;
    // Holds the characters `GameDataPath` points to, so it has to live as long as that pointer is
    // in use.
    std::string m_dataPath;
};

} // namespace

// ------------------------------------------------------- game folder ---

TEST_F(PlatformPathsTest, GameFolderIsTheDataFilesFolderWithAFinalSlash)
{
    struct SCase {
        const char* dataPath;
        const char* folder;
    };
    // What follows the last slash is dropped, so "/Games/x/" keeps both names. A ".." at the root
    // stays there: in "/Games/../../x/game.ios" the first removes Games, the second does nothing,
    // and "/x/" is left. None of these folders has to exist.
    static const SCase kCases[] = {
        {nullptr, "/"},
        {"", "/"},
        {"/Games/x/game.ios", "/Games/x/"},
        {"/Games/y z/game.ios", "/Games/y z/"},
        {"/game.ios", "/"},
        {"/Games/x/", "/Games/x/"},
        {"//Games///x//game.ios", "/Games/x/"},
        {"/Games/./x/y/../game.ios", "/Games/x/"},
        {"/Games/x/y/../../game.ios", "/Games/"},
        {"/../../game.ios", "/"},
        {"/Games/../../x/game.ios", "/x/"},
    };
    for (const SCase& c : kCases) {
        UseDataPath(c.dataPath);
        EXPECT_STREQ(Platform_GetGameDirectory(), c.folder) << (c.dataPath != nullptr ? c.dataPath : "(none)");
    }
}

TEST_F(PlatformPathsTest, RelativeDataPathsAreTakenFromTheWorkingFolder)
{
    std::string work = m_root + "/work/dir";
    ASSERT_TRUE(std::filesystem::create_directories(work));
    std::string manyUps;
    // More climbs than the working folder is deep, so the path reaches the root and the surplus
    // ones must be absorbed there.
    for (int i = 0; i < 40; ++i) manyUps += "../";

    struct SCase {
        const char* workingFolder;
        std::string dataPath;
        std::string folder;
    };
    const SCase cases[] = {
        {"@/work/dir", "game.ios", work + "/"},
        {"@/work/dir", "data/game.ios", work + "/data/"},
        {"@/work/dir", "./data/../other//game.ios", work + "/other/"},
        {"@/work/dir", "../game.ios", m_root + "/work/"},
        {"@/work/dir", manyUps + "x/game.ios", "/x/"},
        {"/", "a/game.ios", "/a/"},
        {"/", "game.ios", "/"},
    };
    for (const SCase& c : cases) {
        // The working folder has to be in force when the folder is asked for, not just when the
        // path is set, since that is when it is computed.
        CWorkingDirectoryScope inside(Expand(c.workingFolder));
        UseDataPath(c.dataPath.c_str());
        EXPECT_EQ(Platform_GetGameDirectory(), c.folder) << c.workingFolder << " + " << c.dataPath;
    }
}

// The game folder, final slash included, holds at most 2047 characters; a
// longer one is refused whole and the folder becomes the root.
TEST_F(PlatformPathsTest, GameFoldersThatDoNotFitFallBackToTheRoot)
{
    // 2046 characters and the final slash make 2047, the longest that fits; the next call is one
    // character over.
    std::string longest = PathOfLength("", 2046);
    UseDataPath((longest + "/game.ios").c_str());
    EXPECT_EQ(Platform_GetGameDirectory(), longest + "/");
    UseDataPath((PathOfLength("", 2047) + "/game.ios").c_str());
    EXPECT_STREQ(Platform_GetGameDirectory(), "/");

    struct SCase {
        size_t workingFolderLength;
        bool fits;
    };
    // Here the length comes from the working folder, as the data path is a bare file name. 2300
    // covers a working folder that is over the limit before anything is joined to it.
    static const SCase kCases[] = {{2046, true}, {2047, false}, {2300, false}};
    for (const SCase& c : kCases) {
        std::string folder = PathOfLength(m_root + "/long", c.workingFolderLength);
        // Unlike the absolute paths above, these folders must really exist, because the test
        // changes into them.
        ASSERT_TRUE(std::filesystem::create_directories(folder)) << c.workingFolderLength;
        {
            // The inner block ends the scope before the tree is removed, so the process is not
            // left standing in a deleted folder.
            CWorkingDirectoryScope inside(folder);
            UseDataPath("game.ios");
            EXPECT_EQ(Platform_GetGameDirectory(), c.fits ? folder + "/" : "/") << c.workingFolderLength;
        }
        std::filesystem::remove_all(m_root + "/long");
    }
}

// ------------------------------------------------------- save folder ---

TEST_F(PlatformPathsTest, SaveFolderIsTheBundlesFolderInTheDataHomeAndIsCreated)
{
    struct SCase {
        const char* dataHome;  // null: unset
        const char* sandbox;   // null: unset
        const char* folder;    // without the bundle identifier and final "/"
    };
    // An empty or relative data home counts as unset, but an empty sandbox variable counts as set.
    // The sandbox's value does not appear in the path; the bundle identifier does, and it appears
    // again as the last component.
    static const SCase kCases[] = {
        {"@/data", nullptr, "@/data"},
        {"@/data/", nullptr, "@/data"},
        {"@/deep/er/data", nullptr, "@/deep/er/data"},
        {nullptr, nullptr, "@/home/.local/share"},
        {"", nullptr, "@/home/.local/share"},
        {"rel/data", nullptr, "@/home/.local/share"},
        {"@/data", "container-7", "@/data/containers/org.zq.pathstest/data"},
        {"@/data", "", "@/data/containers/org.zq.pathstest/data"},
        {nullptr, "x", "@/home/.local/share/containers/org.zq.pathstest/data"},
    };
    // A relative data home must not be made inside the working folder.
    std::string work = m_root + "/work";
    ASSERT_TRUE(std::filesystem::create_directories(work));
    CWorkingDirectoryScope inside(work);

    for (const SCase& c : kCases) {
        std::string dataHome = Expand(c.dataHome);
        // Tests the table's pointer rather than the expanded text, which is "" for both an unset
        // and an empty data home.
        CEnvironmentScope dataHomeScope("XDG_DATA_HOME", c.dataHome != nullptr ? dataHome.c_str() : nullptr);
        CEnvironmentScope sandboxScope("APP_SANDBOX_CONTAINER_ID", c.sandbox);
        std::string appSupport = Expand(c.folder) + "/" + kBundle;
        std::string label = std::string(c.dataHome != nullptr ? c.dataHome : "(unset)") + " sandbox " +
                            (c.sandbox != nullptr ? c.sandbox : "(unset)");

        Platform_MarkFoldersStale();
        EXPECT_EQ(Platform_GetSaveDirectory(), appSupport + "/") << label;
        // Nothing else in the loop makes this folder, so finding it shows that asking for the save
        // folder created it.
        EXPECT_TRUE(IsDirectory(appSupport)) << label;
        EXPECT_EQ(Platform_GetAppSupportDirectory(), appSupport) << label;
        // Clears the ground for the next row: the first two rows share a folder, and a leftover
        // would satisfy the second row's check without anything being created.
        std::filesystem::remove_all(Expand(c.folder));
    }
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

TEST_F(PlatformPathsTest, UnusableSaveFolderLeavesNoSaveAreaAndOneErrorLine)
{
    std::string file = m_root + "/file";
    std::ofstream(file) << "not a folder";
    UseDataPath("/Games/x/game.ios");

    // A regular file stands where a folder is needed, once as the direct parent and once a level
    // higher, so creation fails in both cases.
    for (const char* dataHome : {"@/file", "@/file/under"}) {
        // Declared before the guard and so destroyed after it: `ErrorConsole` is put back while
        // this console still exists.
        TErrStreamConsole errors;
        CConsoleStateGuard consoles;
        ErrorConsole = &errors;
        CEnvironmentScope dataHomeScope("XDG_DATA_HOME", Expand(dataHome).c_str());
        Platform_MarkFoldersStale();

        EXPECT_STREQ(Platform_GetSaveDirectory(), "") << dataHome;
        // A failed save folder must not spoil the game folder. This second question also shows
        // that the failure is not tried and logged again, as one line is expected after both.
        EXPECT_STREQ(Platform_GetGameDirectory(), "/Games/x/") << dataHome;
        std::string text = errors.Text();
        EXPECT_EQ(Lines(text).size(), 1u) << text;
        EXPECT_NE(text.find("Cannot create the application-support folder " + Expand(dataHome) + "/" + kBundle),
                  std::string::npos)
            << text;
        EXPECT_TRUE(text.ends_with("\n")) << text;
    }
    EXPECT_EQ(ReadWholeFile(file), "not a folder");
}

// The save folder, final slash included, holds at most 2047 characters;
// a longer one is refused whole: no save area.
TEST_F(PlatformPathsTest, SaveFoldersThatDoNotFitLeaveNoSaveArea)
{
    // A one-letter identifier keeps the sum simple: "/b" adds two characters to the data home.
    ASSERT_TRUE(Platform_SetBundleIdentifier("b"));
    struct SCase {
        size_t appSupportLength;  // the data home, "/" and "b"
        bool fits;
    };
    static const SCase kCases[] = {{2046, true}, {2047, false}, {2048, false}, {3000, false}};
    for (const SCase& c : kCases) {
        // For 2046 the data home has 2044 characters, and "/b/" brings the save folder to 2047,
        // which fits; 2047 here gives 2048, which does not.
        std::string dataHome = PathOfLength(m_root + "/long", c.appSupportLength - 2);
        CEnvironmentScope dataHomeScope("XDG_DATA_HOME", dataHome.c_str());
        Platform_MarkFoldersStale();
        EXPECT_EQ(Platform_GetSaveDirectory(), c.fits ? dataHome + "/b/" : "") << c.appSupportLength;
        std::filesystem::remove_all(m_root + "/long");
    }
}

// -------------------------------------------------- computed and pinned ---

TEST_F(PlatformPathsTest, FoldersHoldUntilMarkedStale)
{
    UseDataPath("/Games/x/game.ios");
    EXPECT_STREQ(Platform_GetGameDirectory(), "/Games/x/");
    EXPECT_EQ(Platform_GetSaveDirectory(), m_root + "/data/" + kBundle + "/");

    // A new data path alone changes nothing until the folders go stale.
    std::string other = "/Other/game.ios";
    // Set directly, not through `UseDataPath`, which would also mark the folders stale.
    GameDataPath = other.data();
    EXPECT_STREQ(Platform_GetGameDirectory(), "/Games/x/");
    Platform_MarkFoldersStale();
    EXPECT_STREQ(Platform_GetGameDirectory(), "/Other/");

    // A new bundle identifier moves the save folder at once.
    ASSERT_TRUE(Platform_SetBundleIdentifier("org.zq.second"));
    EXPECT_EQ(Platform_GetSaveDirectory(), m_root + "/data/org.zq.second/");
    EXPECT_TRUE(IsDirectory(m_root + "/data/org.zq.second"));

    // Pinning one folder counts both as computed, even over a stale mark:
    // the other keeps what it held, whatever the data path now says, until
    // the next stale mark.
    std::string third = "/Third/game.ios";
    GameDataPath = third.data();
    Platform_MarkFoldersStale();
    ASSERT_TRUE(Platform_SetSaveDirectory("/pinned/save"));
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/pinned/save/");
    EXPECT_STREQ(Platform_GetGameDirectory(), "/Other/");
    ASSERT_TRUE(Platform_SetGameDirectory("/pinned/game"));
    EXPECT_STREQ(Platform_GetGameDirectory(), "/pinned/game/");
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/pinned/save/");
    // Pinning stores the path without creating it, unlike a computed save folder.
    EXPECT_FALSE(Exists("/pinned"));

    // The stale mark drops both pins, and the data path set before them now takes effect.
    Platform_MarkFoldersStale();
    EXPECT_STREQ(Platform_GetGameDirectory(), "/Third/");
    EXPECT_EQ(Platform_GetSaveDirectory(), m_root + "/data/org.zq.second/");
    // `GameDataPath` still points into the local `third`, which ends with this body, before the
    // fixture puts the old pointer back.
    UseDataPath(nullptr);
}

TEST_F(PlatformPathsTest, BundleIdentifiersThatCannotNameAFolderAreRefused)
{
    // The capacity counts the terminator, so the longest accepted identifier is one character
    // shorter.
    const std::string longest(kPlatformBundleIdCapacity - 1, 'x');
    const std::string tooLong(kPlatformBundleIdCapacity, 'x');
    struct SCase {
        const char* identifier;
        bool accepted;
    };
    // Refused are the empty name, the two dot names, either kind of slash and texts that are too
    // long. Other dots are fine: "..." and ".hidden" are ordinary folder names.
    const SCase cases[] = {
        {nullptr, false},      {"", false},        {".", false},           {"..", false},
        {"a/b", false},        {"/", false},       {"a\\b", false},        {"../up", false},
        {tooLong.c_str(), false}, {"x", true},     {"...", true},          {".hidden", true},
        {"com.example.Game-2", true}, {longest.c_str(), true},
    };
    for (const SCase& c : cases) {
        // Set afresh for each row, so that a refusal can be seen to leave the earlier identifier
        // in place.
        ASSERT_TRUE(Platform_SetBundleIdentifier("org.zq.keep"));
        std::string label = c.identifier != nullptr ? c.identifier : "(null)";
        EXPECT_EQ(Platform_SetBundleIdentifier(c.identifier), c.accepted) << label;
        EXPECT_STREQ(Platform_GetBundleIdentifier(), c.accepted ? c.identifier : "org.zq.keep") << label;
    }
    // Only an accepted identifier marks the folders stale.
    ASSERT_TRUE(Platform_SetSaveDirectory("/pinned/save"));
    EXPECT_FALSE(Platform_SetBundleIdentifier("a/b"));
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/pinned/save/");
    EXPECT_TRUE(Platform_SetBundleIdentifier("org.zq.moved"));
    EXPECT_EQ(Platform_GetSaveDirectory(), m_root + "/data/org.zq.moved/");
}

TEST(PlatformExecutable, PathIsTheRunningTestProgram)
{
    std::string path = Platform_GetExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // glibc's short name is the part of argv[0] after the last slash, which ties the path to this
    // very process.
    EXPECT_EQ(std::filesystem::path(path).filename().string(), std::string(program_invocation_short_name));
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
    EXPECT_EQ(Platform_GetExecutablePath(), Platform_GetExecutablePath());
}

TEST(PlatformExecutable, ScreenDescriptionCountsTheDisplays)
{
    // Video may already be running in this process, so the "0" answer is checked only when it is
    // not, and the subsystem is shut down only if this test started it.
    const bool wasStarted = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!wasStarted) {
        char* none = Platform_GetScreenDescription();
        ASSERT_NE(none, nullptr);
        EXPECT_STREQ(none, "0");
        MemoryManager_Free(none);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    char* description = Platform_GetScreenDescription();
    ASSERT_NE(description, nullptr);
    std::string text = description;
    MemoryManager_Free(description);
    // Counted before the shutdown below, because SDL can count displays only while video is
    // running.
    int displays = SDL_GetNumVideoDisplays();
    if (!wasStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);

    ASSERT_GE(displays, 1);
    std::smatch match;
    // The text is a count followed by one group of five numbers per display, the last two not
    // zero: "1,(0, 0, 0, 800, 600)" would match. The pattern does not tie the count to the number
    // of groups, so both are compared with SDL's count afterwards.
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"((\d+)((,\(\d+, \d+, \d+, [1-9]\d*, [1-9]\d*\))*))")))
        << text;
    EXPECT_EQ(match[1].str(), std::to_string(displays)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '('), displays) << text;
}

// --------------------------------------------------- device identity ---

TEST(DeviceIdentity, Sha1HexMatchesHashlib)
{
    // Forty digits and the terminator.
    char abc[41];
    Platform_SHA1Hex("abc", abc);
    EXPECT_STREQ(abc, "a9993e364706816aba3e25717850c26c9cd0d89d");

    // The lengths sit on SHA-1's padding edges. Padding needs at least nine bytes in 64-byte
    // blocks: 55 characters just fill one block, 56 spill into a second, and 64 leave the padding
    // a block of its own. The last text has bytes above 127, which a signed char would read as
    // negative.
    const std::vector<std::string> texts = {
        "", "abc", "a", std::string(55, 'p'), std::string(56, 'p'), std::string(64, 'q'),
        std::string(1000, 'r'), "caf\xC3\xA9 \x01\x7F\xFF",
    };
    std::string input;
    for (const std::string& t : texts) input += t + '\0';
    // Without the last separator removed, Python's split would give an extra empty text and the
    // counts would differ.
    input.pop_back();
    std::string out;
    ASSERT_TRUE(Oracle_RunPython("import hashlib, sys\n"
                                 "for t in open(sys.argv[1], 'rb').read().split(b'\\0'):\n"
                                 "    print(hashlib.sha1(t).hexdigest())\n",
                                 input, &out))
        << out;
    std::vector<std::string> expected = Lines(out);
    ASSERT_EQ(expected.size(), texts.size()) << out;
    for (size_t i = 0; i < texts.size(); ++i) {
        char digest[41];
        Platform_SHA1Hex(texts[i].c_str(), digest);
        EXPECT_EQ(digest, expected[i]) << "text " << i;
    }
    char empty[41];
    // Null is hashed like the empty text, which is the first in the list.
    Platform_SHA1Hex(nullptr, empty);
    EXPECT_EQ(empty, expected[0]);
}

TEST(DeviceIdentity, NamedInterfacesGiveTheirHardwareAddress)
{
    struct if_nameindex* interfaces = if_nameindex();
    ASSERT_NE(interfaces, nullptr);
    int checked = 0;
    // The list ends with an entry whose index is 0.
    for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
        std::string sys = std::string("/sys/class/net/") + i->if_name;
        // Interfaces with addresses of another length, or whose length cannot be read, are passed
        // over.
        if (ReadWholeFile(sys + "/addr_len") != "6\n") continue;
        std::string expected = ReadWholeFile(sys + "/address");
        // The kernel's file ends with a newline and has lower-case digits, while the function
        // gives upper case.
        if (!expected.empty()) expected.pop_back();
        for (char& ch : expected) ch = char(toupper(static_cast<unsigned char>(ch)));

        // Six pairs of digits, five colons and the terminator. The junk shows whether the buffer
        // was really written.
        char address[18] = "junk";
        EXPECT_TRUE(UDID_MacAddressForInterface(i->if_name, address)) << i->if_name;
        EXPECT_EQ(address, expected) << i->if_name;
        EXPECT_TRUE(std::regex_match(std::string(address), std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")))
            << address;
        ++checked;
    }
    if_freenameindex(interfaces);
    if (checked == 0) GTEST_SKIP() << "no interface with a six-byte address";
}

// The failure is logged through the debug console, where a quiet terminal
// keeps it out of the player's way.
TEST(DeviceIdentity, UnknownInterfacesGiveNoAddress)
{
    CConsoleStateGuard consoles;
    CRecordingConsole debug;
    DebugConsole = &debug;
    // IFNAMSIZ includes the terminator, so no interface can have a name this long.
    const std::string tooLong(IFNAMSIZ + 8, 'e');
    for (const char* name : {"zqnosuchif0", "", tooLong.c_str()}) {
        char address[18] = "junk";
        // Cleared for each name, so the comparison below proves exactly one line per failure.
        debug.text.clear();
        EXPECT_FALSE(UDID_MacAddressForInterface(name, address)) << name;
        // A failure empties the buffer instead of leaving the caller's old text in it.
        EXPECT_STREQ(address, "") << name;
        EXPECT_EQ(debug.text, "Error: if_nametoindex error\n") << name;
    }
}

// The identity source worked out independently from the kernel's interface
// files: the non-loopback interface with a non-zero six-byte address,
// permanent addresses first, then the lowest index; the machine id when
// there is none. Then one digest per salt.
TEST(DeviceIdentity, SaltedIdentifierIsTheDigestOfTheAddressAndTheSalt)
{
    // The sort key puts False before True, so a permanent address at index 5, (False, 5), beats
    // another kind at index 2, (True, 2). The script prints "unknown" when an interface's index
    // under /sys differs from the one the socket call gives, because the files then describe other
    // interfaces. Otherwise it prints the source, then a digest per salt.
    static const char* kScript = R"(import hashlib, os, socket, sys
salts = open(sys.argv[1], 'rb').read().split(b'\0')
net = '/sys/class/net'
def field(name, key):
    with open(os.path.join(net, name, key)) as f:
        return f.read().strip()
best = None
for index, name in socket.if_nameindex():
    try:
        if int(field(name, 'ifindex')) != index:
            print('unknown')
            sys.exit(0)
    except (OSError, ValueError):
        print('unknown')
        sys.exit(0)
    try:
        if int(field(name, 'addr_len')) != 6 or int(field(name, 'flags'), 16) & 8:
            continue
        address = field(name, 'address').upper()
    except (OSError, ValueError):
        continue
    if address == '00:00:00:00:00:00':
        continue
    try:
        permanent = int(field(name, 'addr_assign_type')) == 0
    except (OSError, ValueError):
        permanent = False
    key = (not permanent, index)
    if best is None or key < best[0]:
        best = (key, address)
if best is not None:
    source = best[1].encode()
else:
    try:
        source = open('/etc/machine-id', 'rb').readline().rstrip(b'\r\n')
    except OSError:
        source = b''
print(source.decode())
for salt in salts:
    print(hashlib.sha1(source + salt).hexdigest())
)";
    // The empty salt must stay first: its digest, on the second output line, is also the expected
    // value for the unsalted and null-salt calls below. The 3000-character salt shows that long
    // salts are hashed whole.
    const std::vector<std::string> salts = {"", "salt", "caf\xC3\xA9", std::string(100, 's'), std::string(3000, 't')};
    std::string input;
    for (const std::string& s : salts) input += s + '\0';
    input.pop_back();
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kScript, input, &out)) << out;
    std::vector<std::string> lines = Lines(out);
    if (lines.size() == 1 && lines[0] == "unknown") GTEST_SKIP() << "the interface files do not match this namespace";
    // One line for the source, even if that is empty, and one per salt.
    ASSERT_EQ(lines.size(), salts.size() + 1) << out;

    char address[18];
    // With a null name the function picks the interface itself. If it finds none, there is no
    // address to compare, and the digests below still check the source that was used instead.
    if (UDID_MacAddressForInterface(nullptr, address)) {
        EXPECT_EQ(address, lines[0]);
    }
    for (size_t i = 0; i < salts.size(); ++i) {
        char digest[41];
        UDID_UDIDWithSalt(salts[i].c_str(), digest);
        EXPECT_EQ(digest, lines[i + 1]) << "salt " << i;
    }
    char plain[41];
    UDID_UDID(plain);
    EXPECT_EQ(plain, lines[1]);
    UDID_UDIDWithSalt(nullptr, plain);
    EXPECT_EQ(plain, lines[1]);
}

TEST(DeviceIdentity, DeviceIdIsStableLowerCaseHex)
{
    // Each call gives a block of its own that the caller must free.
    char* first = Platform_GetDeviceId();
    char* second = Platform_GetDeviceId();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsDigestText(first)) << first;
    EXPECT_STREQ(first, second);
    // Compares the pointers, where the line above compares the texts: equal content in separate
    // blocks.
    EXPECT_NE(first, second);
    char udid[41];
    UDID_UDID(udid);
    EXPECT_STREQ(first, udid);
    MemoryManager_Free(first);
    MemoryManager_Free(second);
}
