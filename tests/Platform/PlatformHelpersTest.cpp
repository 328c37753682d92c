/*
 * Exercises small platform helpers through their public calls: environment lookup, shell and
 * program launch, CD audio, the directory test and the stored save and game folders. Real files
 * and links are made in a temporary directory where the answer depends on the disk. The
 * environment variable and both folder settings outlive a single call, so the steps inside a test
 * depend on their order, with later checks reading what earlier calls stored.
 */
#include <gtest/gtest.h>

#include "Platform/MemoryManager.h"
#include "Platform/PlatformHelpers.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "support/Oracle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

TEST(PlatformHelpers, EnvironmentVariableIsACopy)
{
    // The bytes C3 A9 are one UTF-8 character, so the comparison below also shows that non-ASCII
    // text comes through byte for byte.
    ASSERT_EQ(setenv("ZQ_HELPERS_TEST", "value \xC3\xA9", 1), 0);
    char* copy = Platform_GetEnvironmentVariable("ZQ_HELPERS_TEST");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "value \xC3\xA9");
    // A different address from getenv's shows the text was copied; the caller owns that copy and
    // gives it back through MemoryManager_Free.
    EXPECT_NE(copy, getenv("ZQ_HELPERS_TEST"));
    MemoryManager_Free(copy);

    ASSERT_EQ(setenv("ZQ_HELPERS_TEST", "", 1), 0);
    copy = Platform_GetEnvironmentVariable("ZQ_HELPERS_TEST");
    ASSERT_NE(copy, nullptr);   // set but empty is not unset
    EXPECT_STREQ(copy, "");
    MemoryManager_Free(copy);

    ASSERT_EQ(unsetenv("ZQ_HELPERS_TEST"), 0);
    EXPECT_EQ(Platform_GetEnvironmentVariable("ZQ_HELPERS_TEST"), nullptr);
    EXPECT_EQ(Platform_GetEnvironmentVariable(nullptr), nullptr);
}

TEST(PlatformHelpers, MissingFeaturesAnswerTheirStandIns)
{
    Platform_InitHelpers();
    EXPECT_EQ(Platform_GetTempDirectory(), nullptr);
    EXPECT_FALSE(Platform_IsBigEndian());

    // Nothing is ever run: the command would leave a file behind.
    CTempDir temp;
    std::string marker = temp.File("ran");
    std::string command = "touch " + marker;
    EXPECT_EQ(Platform_ExecuteShell(command.c_str()), 0);
    EXPECT_EQ(Platform_ExecuteProgram("/usr/bin/touch"), 0);
    EXPECT_EQ(Platform_ExecuteShell(nullptr), 0);
    // Both launch calls answer 0 whether or not a command was given, so only the absent marker
    // proves that touch never ran: access returns nonzero for a missing path.
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
    Platform_ShutdownHelpers();
}

TEST(PlatformHelpers, AudioCdIsPresentAndNeverPlays)
{
    // Captureless lambdas convert the flag answers to int32_t and supply a track number, so every
    // query fits one function pointer type.
    struct SQuery {
        const char* name;
        int32_t (*read)();
        int32_t value;
    };
    static const SQuery kQueries[] = {
        {"present", [] { return int32_t(CD_Present()); }, 1},
        {"number", CD_GetNumber, 0},
        {"playing", [] { return int32_t(CD_IsPlaying()); }, 0},
        {"paused", [] { return int32_t(CD_IsPaused()); }, 0},
        {"track", CD_GetTrack, 0},
        {"length", CD_GetLength, 0},
        {"track length", [] { return CD_GetTrackLength(3); }, 0},
        {"position", CD_GetPosition, 0},
        {"track position", CD_GetTrackPosition, 0},
    };
    // Rereads the whole table after a step, so a control call that changed any answer fails with
    // the step's name.
    auto check = [&](const char* after) {
        for (const SQuery& q : kQueries) EXPECT_EQ(q.read(), q.value) << q.name << " after " << after;
    };
    CD_Init();
    check("init");
    CD_Play(1, 4);
    CD_SetPosition(5000);
    CD_SetTrackPosition(100);
    check("play");
    CD_Pause();
    check("pause");
    CD_Resume();
    CD_OpenDoor();
    CD_CloseDoor();
    CD_Stop();
    check("stop");
}

TEST(PlatformHelpers, DirectoryExistsOnlyForDirectories)
{
    CTempDir temp;
    std::string file = temp.File("file");
    std::ofstream(file) << "x";
    // Links are judged by their target: the one to the directory counts as a directory, the one to
    // the file does not.
    ASSERT_EQ(symlink(temp.Path().c_str(), temp.File("link").c_str()), 0);
    ASSERT_EQ(symlink(file.c_str(), temp.File("filelink").c_str()), 0);
    EXPECT_TRUE(Platform_DirectoryExists(temp.Path().c_str()));
    EXPECT_TRUE(Platform_DirectoryExists(temp.File("link").c_str()));
    EXPECT_TRUE(Platform_DirectoryExists("/"));
    EXPECT_FALSE(Platform_DirectoryExists(file.c_str()));
    EXPECT_FALSE(Platform_DirectoryExists(temp.File("filelink").c_str()));
    EXPECT_FALSE(Platform_DirectoryExists(temp.File("missing").c_str()));
    EXPECT_FALSE(Platform_DirectoryExists(""));
    EXPECT_FALSE(Platform_DirectoryExists(nullptr));
}

TEST(PlatformHelpers, FoldersEndInASlashAndRefuseWhatDoesNotFit)
{
    EXPECT_TRUE(Platform_SetSaveDirectory("/home/p/.local/share/game"));
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/home/p/.local/share/game/");
    EXPECT_TRUE(Platform_SetGameDirectory("/games/x/"));
    EXPECT_STREQ(Platform_GetGameDirectory(), "/games/x/");

    // 2046 characters and the added slash fit in 2047; one more does not.
    std::string longest(2046, 'd');
    EXPECT_TRUE(Platform_SetGameDirectory(longest.c_str()));
    EXPECT_EQ(std::string(Platform_GetGameDirectory()), longest + "/");
    std::string tooLong(2047, 'd');
    // A refused path leaves the earlier setting in place, so the folder stored at the start of the
    // test is still read back.
    EXPECT_FALSE(Platform_SetSaveDirectory(tooLong.c_str()));
    EXPECT_STREQ(Platform_GetSaveDirectory(), "/home/p/.local/share/game/");

    // Null for the game folder is accepted and reads back as a lone slash, while an empty save
    // folder stays empty, with no slash added.
    EXPECT_TRUE(Platform_SetGameDirectory(nullptr));
    EXPECT_TRUE(Platform_SetSaveDirectory(""));
    EXPECT_STREQ(Platform_GetGameDirectory(), "/");
    EXPECT_STREQ(Platform_GetSaveDirectory(), "");
}
