// Cloud files, workshop publishing and screenshots against the test
// library: writes read back, missing and empty reads, sizes that do not
// fit the text, local files found in the save area first, shares of
// unwritten names, the publish's shares and its refusals, and screenshot
// requests and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Steam/SteamInterfaces.h"
#include "SteamTestSupport.h"
#include "support/Scopes.h"

namespace {

// ASSERT_NE works only in a function that returns void, and when it fails it leaves this helper
// but not the calling test. A file that can't be opened is therefore reported with its path while
// the test runs on without it. Binary mode keeps the bytes on disk the same as those passed in.
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

class SteamCloud : public CSteamTest {
protected:
    // The folder scope is made before StartSteam, so the game and save folders already point at
    // this test's own temporary directories when Steam starts.
    void SetUp() override
    {
        CSteamTest::SetUp();
        m_scope = std::make_unique<CGameFolderScope>(m_game.Path(), m_save.Path());
        StartSteam();
        Settle();
    }
    // Undone in the reverse order of SetUp: the base class shuts down while the folder scope still
    // stands, and the scope goes after it. The directories themselves are members and outlive both
    // steps.
    void TearDown() override
    {
        CSteamTest::TearDown();
        m_scope.reset();
    }

    // Takes the length the library reports, so zero bytes inside a file survive. A missing file
    // gives "(none)" and an empty one gives "", which keeps the two apart.
    std::string CloudFile(const char* name) const
    {
        int32_t size = 0;
        const char* bytes = fake.file(name, &size);
        return bytes != nullptr ? std::string(bytes, size_t(size)) : "(none)";
    }
    // Copies the characters into a std::string before the local script value goes out of scope. A
    // null text also comes back as "", so a caller that must tell a failed read from an empty file
    // has to look at the debug text too.
    std::string ReadText(const char* name)
    {
        const ScriptValue text = Call("steam_file_read", {Text(name)});
        EXPECT_EQ(text.Kind(), uint32_t(KIND_STRING));
        const char* chars = ScriptValue_GetText(&text);
        return chars != nullptr ? chars : "";
    }

    // Members are destroyed in reverse order of declaration. With the scope declared last, it goes
    // before the two directories whose paths it was given, even if TearDown did not reset it.
    CTempDir m_game;
    CTempDir m_save;
    std::unique_ptr<CGameFolderScope> m_scope;
};

}  // namespace

TEST_F(SteamCloud, AWriteReadsBack)
{
    EXPECT_EQ(CallReal("steam_file_write", {Text("save.txt"), Text("hello world"), Real(11)}), 1.0);
    // The whole log is compared, so the order is fixed as well: forget, write, then the platforms.
    // Another library call made by a write would fail here.
    EXPECT_EQ(Calls(),
              "ISteamRemoteStorage::FileForget save.txt\n"
              "ISteamRemoteStorage::FileWrite save.txt 11\n"
              "ISteamRemoteStorage::SetSyncPlatforms save.txt -1\n");
    EXPECT_EQ(ReadText("save.txt"), "hello world");
    EXPECT_EQ(CallReal("steam_file_exists", {Text("save.txt")}), 1.0);
    EXPECT_EQ(CallReal("steam_file_persisted", {Text("save.txt")}), 1.0);
    EXPECT_EQ(CallReal("steam_file_size", {Text("save.txt")}), 11.0);
    // The size argument decides how much is stored: 5 of the 11 bytes leaves "hello".
    EXPECT_EQ(CallReal("steam_file_write", {Text("part.txt"), Text("hello world"), Real(5)}), 1.0);
    EXPECT_EQ(ReadText("part.txt"), "hello");
    EXPECT_EQ(CallReal("steam_file_delete", {Text("save.txt")}), 1.0);
    EXPECT_EQ(CallReal("steam_file_exists", {Text("save.txt")}), 0.0);
    EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_app"), 1.0);
    EXPECT_EQ(CallReal("steam_is_cloud_enabled_for_account"), 1.0);
}

// A size below 0 or past the text would write bytes that are not there.
TEST_F(SteamCloud, SizesOutsideTheTextWriteNothing)
{
    // The text has 11 bytes, so 12 is the first size too large and -1 the first whole number too
    // small.
    for (double size : {-1.0, 12.0, 1e6}) {
        EXPECT_EQ(CallReal("steam_file_write", {Text("bad.txt"), Text("hello world"), Real(size)}), 0.0) << size;
    }
    // An empty log shows that the size is checked before the library is touched; not even the
    // FileForget that starts a good write is made.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(CloudFile("bad.txt"), "(none)");
}

TEST_F(SteamCloud, MissingEmptyAndZeroHoldingReads)
{
    EXPECT_EQ(ReadText("missing.txt"), "");
    EXPECT_EQ(DebugText(), "File read failed: file does not exist\n");
    // Cleared so that the next check proves an empty file adds no line of its own. The returned
    // text is "" in both cases, and the message is the difference.
    ClearDebugText();
    fake.putFile("empty.txt", "", 0);
    EXPECT_EQ(ReadText("empty.txt"), "");
    EXPECT_EQ(DebugText(), "");
    // The size is passed separately because the literal holds a zero byte in its middle. All 5
    // bytes are stored, but the script string stops after "ab".
    fake.putFile("zero.txt", "ab\0cd", 5);
    EXPECT_EQ(ReadText("zero.txt"), "ab") << "the text ends at the file's first zero byte";
}

TEST_F(SteamCloud, ALocalFileIsTakenFromTheSaveAreaFirst)
{
    // Different contents under one name show which folder was read, and a file in the game folder
    // alone shows the fallback.
    WriteFile(m_game.File("local.txt"), "from the game");
    WriteFile(m_save.File("local.txt"), "from the save area");
    WriteFile(m_game.File("only.txt"), "only in the game");
    EXPECT_EQ(CallReal("steam_file_write_file", {Text("cloud.txt"), Text("local.txt")}), 1.0);
    EXPECT_EQ(CloudFile("cloud.txt"), "from the save area");
    EXPECT_EQ(CallReal("steam_file_write_file", {Text("cloud2.txt"), Text("only.txt")}), 1.0);
    EXPECT_EQ(CloudFile("cloud2.txt"), "only in the game");
    // With the name in neither folder the built-in answers 0, and the message names the local
    // file, not the cloud one.
    EXPECT_EQ(CallReal("steam_file_write_file", {Text("cloud3.txt"), Text("nowhere.txt")}), 0.0);
    EXPECT_EQ(DebugText(), "Failed to find local file nowhere.txt\n");
}

TEST_F(SteamCloud, SharingNeedsAWrittenFileAndALoggedOnUser)
{
    EXPECT_EQ(CallReal("steam_file_share", {Text("unwritten.txt")}), 0.0);
    EXPECT_EQ(DebugText(), "File share failed: \"unwritten.txt\" does not exist, must write first\n");
    EXPECT_EQ(Calls(), "");
    ClearDebugText();
    fake.putFile("shared.txt", "x", 1);
    // The 1.0 means that the share has started. Its outcome arrives with the next frame, which is
    // why the failing share below answers 1.0 as well.
    EXPECT_EQ(CallReal("steam_file_share", {Text("shared.txt")}), 1.0);
    Frame();
    EXPECT_EQ(DebugText(), "Uploading shared.txt to cloud...\nFile share success\n");
    EXPECT_TRUE(TakeEvents().empty()) << "a share reaches no game code";
    ClearDebugText();
    fake.set("share_result", 9);
    EXPECT_EQ(CallReal("steam_file_share", {Text("shared.txt")}), 1.0);
    Frame();
    EXPECT_EQ(DebugText(), "Uploading shared.txt to cloud...\nFile share failed with error: 9\n");
    ClearDebugText();
    // The file is still in the cloud at this point, so the refusal can come from the login alone.
    fake.set("logged_on", 0);
    EXPECT_EQ(CallReal("steam_file_share", {Text("shared.txt")}), 0.0);
    EXPECT_EQ(DebugText(), "File share failed: must be logged on\n");
}

TEST_F(SteamCloud, TheQuotaAndAFailedQuota)
{
    EXPECT_EQ(CallReal("steam_get_quota_total"), 1000000.0);
    EXPECT_EQ(CallReal("steam_get_quota_free"), 750000.0);
    // A quota that can't be read gives -1 from both built-ins, which no real amount of bytes can
    // equal.
    fake.set("quota", 0);
    EXPECT_EQ(CallReal("steam_get_quota_total"), -1.0);
    EXPECT_EQ(CallReal("steam_get_quota_free"), -1.0);
}

// ============================================================= publish

// With no preview one file is shared; the publish follows that share, and
// a second publish is refused while the first runs.
TEST_F(SteamCloud, PublishingWithAnEmptyPreview)
{
    fake.putFile("item.dat", "data", 4);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("Title"), Text("Text")}), 1.0);
    EXPECT_EQ(CallCount("ISteamRemoteStorage::FileShare"), 1);
    // Other title and text are used here on purpose: the publish checked below must still carry
    // "Title Text", so the refused call has not overwritten the running one.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 0.0);
    // The first frame delivers the share's result and sends the publish; the second delivers the
    // publish's own result and ends it.
    Frame();
    EXPECT_EQ(CallCount("ISteamRemoteStorage::PublishWorkshopFile item.dat [] 480 Title Text 0 0"), 1) << Calls();
    Frame();
    EXPECT_EQ(DebugText(),
              "workshop publish - uploading to cloud...\n"
              "Workshop publish already in progress...\n"
              "File share success\n"
              "workshop publish success\n");
    // Accepted again, as the finished publish no longer blocks the next one.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 1.0);
}

TEST_F(SteamCloud, PublishingWithAPreviewWaitsForBothShares)
{
    fake.putFile("item.dat", "data", 4);
    fake.putFile("preview.png", "png", 3);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text("preview.png"), Text("T"), Text("D")}),
              1.0);
    // Both shares go out inside the call, before a frame has run. The single publish counted below
    // shows that it is sent once for the pair, not once for each share.
    EXPECT_EQ(CallCount("ISteamRemoteStorage::FileShare"), 2);
    Frame();
    EXPECT_EQ(CallCount("ISteamRemoteStorage::PublishWorkshopFile item.dat [preview.png]"), 1);
}

// A failed share publishes nothing and frees the way for the next publish.
TEST_F(SteamCloud, AFailedSharePublishesNothing)
{
    fake.putFile("item.dat", "data", 4);
    fake.set("share_result", 2);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 1.0);
    // Two frames are run, as many as a complete publish takes, so a publish sent late would still
    // be counted.
    Frame();
    Frame();
    EXPECT_EQ(CallCount("ISteamRemoteStorage::PublishWorkshopFile"), 0);
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"File share failed with error: 2\n"}));
    fake.set("share_result", 1);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 1.0);
    Frame();
    EXPECT_EQ(CallCount("ISteamRemoteStorage::PublishWorkshopFile"), 1);
}

// A share that does not start ends the publish at once.
TEST_F(SteamCloud, APublishWhoseShareDoesNotStartEndsAtOnce)
{
    fake.putFile("item.dat", "data", 4);
    // With this set the library's share gives no call to wait for. No result could ever arrive to
    // end the publish, so the built-in has to fail and clear its state itself.
    fake.set("zero_calls", 1);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 0.0);
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"Workshop publish failed: a file share did not start\n"}));
    fake.set("zero_calls", 0);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 1.0);
}

TEST_F(SteamCloud, PublishRefusals)
{
    // Each step removes the previous obstacle: first no file is written, then the item is there
    // but its preview is not, then the user is logged off. The debug text is not cleared between
    // them, so the three messages appear in that order.
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 0.0);
    fake.putFile("item.dat", "data", 4);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text("p.png"), Text("T"), Text("D")}), 0.0);
    fake.set("logged_on", 0);
    EXPECT_EQ(CallReal("steam_publish_workshop_file", {Text("item.dat"), Text(""), Text("T"), Text("D")}), 0.0);
    EXPECT_EQ(DebugText(),
              "Write file \"item.dat\" to remote storage first\n"
              "Write file \"p.png\" to remote storage first\n"
              "Workshop publish error - user must be logged on\n");
    EXPECT_EQ(Calls(), "");
}

// ========================================================= screenshots

TEST_F(SteamCloud, ScreenshotRequestsCollapse)
{
    EXPECT_EQ(CallReal("steam_is_screenshot_requested"), 0.0);
    // Two requests in one frame set a flag, not a count. The first query answers 1 and clears it,
    // so the second answers 0.
    const ScreenshotRequested_t request{};
    QueueCallback(ScreenshotRequested_t::kCallback, &request, sizeof request);
    QueueCallback(ScreenshotRequested_t::kCallback, &request, sizeof request);
    Frame();
    EXPECT_EQ(CallReal("steam_is_screenshot_requested"), 1.0);
    EXPECT_EQ(CallReal("steam_is_screenshot_requested"), 0.0);
}

TEST_F(SteamCloud, ScreenshotFilesComeFromTheSaveAreaFirst)
{
    EXPECT_EQ(CallReal("steam_send_screenshot", {Text("nope.png"), Real(64), Real(48)}), -1.0);
    EXPECT_EQ(DebugText(), "steam_send_screenshot: failed to find file nope.png\n");
    EXPECT_EQ(Calls(), "");
    WriteFile(m_game.File("shot.png"), "game");
    WriteFile(m_save.File("shot.png"), "save");
    // The handle is above 2147483647, the largest signed 32-bit value. Read as signed it would
    // come back as -294967296, so this checks that it stays unsigned on its way to the script.
    EXPECT_EQ(CallReal("steam_send_screenshot", {Text("shot.png"), Real(64), Real(48)}), 4000000000.0);
    EXPECT_EQ(Calls(), "ISteamScreenshots::AddScreenshotToLibrary " + m_save.File("shot.png") + " - 64 48\n");
}
