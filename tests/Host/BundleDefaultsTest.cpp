// User defaults in the save area's defaults file: what is read from a
// file, what Synchronize writes, and the keys and values refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Host/BundleDefaults.h"
#include "Platform/PlatformPaths.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

class BundleDefaultsTest : public testing::Test {
protected:
    void SetUp() override { BundleDefaults_Reload(); }
    void TearDown() override { BundleDefaults_Reload(); }

    void WriteFile(const std::string& text)
    {
        FILE* file = fopen(BundleDefaults_Path().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fputs(text.c_str(), file);
        fclose(file);
        BundleDefaults_Reload();
    }
    static std::string Get(const char* key)
    {
        std::string value;
        return BundleDefaults_GetString(key, &value) ? value : "(unset)";
    }

    CConsoleStateGuard m_consoles;
    CTempDir m_dir;
    CGameFolderScope m_folders{"", m_dir.Path()};
};

} // namespace

TEST_F(BundleDefaultsTest, ReadsKeyValueLinesFirstOneWinning)
{
    EXPECT_EQ(BundleDefaults_Path(), m_dir.File(kBundleDefaultsFile));
    WriteFile("# a comment\r\nhost=example.org\r\n\nno separator\n=no key\nport=\nhost=second\nlast=a=b");
    EXPECT_EQ(Get("host"), "example.org");
    EXPECT_EQ(Get("port"), "");
    EXPECT_EQ(Get("last"), "a=b");
    EXPECT_EQ(Get("no separator"), "(unset)");
    EXPECT_EQ(Get("# a comment"), "(unset)");
    EXPECT_EQ(Get(""), "(unset)");
}

TEST_F(BundleDefaultsTest, SynchronizeWritesWhatWasSetAndTheFileReadsBack)
{
    WriteFile("kept=1\nchanged=old\n");
    EXPECT_TRUE(BundleDefaults_SetString("changed", "new"));
    EXPECT_TRUE(BundleDefaults_SetString("added", "with = and spaces "));
    EXPECT_EQ(ReadWholeFile(BundleDefaults_Path()), "kept=1\nchanged=old\n");
    ASSERT_TRUE(BundleDefaults_Synchronize());
    EXPECT_EQ(ReadWholeFile(BundleDefaults_Path()), "kept=1\nchanged=new\nadded=with = and spaces \n");
    BundleDefaults_Reload();
    EXPECT_EQ(Get("added"), "with = and spaces ");
    EXPECT_EQ(Get("changed"), "new");
}

// A key or value that the file could not carry back is refused, and the
// defaults stay as they were.
TEST_F(BundleDefaultsTest, KeysAndValuesTheFileCannotHoldAreRefused)
{
    WriteFile("key=value\n");
    struct SCase {
        const char* key;
        const char* value;
    };
    const SCase cases[] = {
        {nullptr, "v"}, {"", "v"}, {"a=b", "v"}, {"#key", "v"}, {"a\nb", "v"},
        {"a\rb", "v"}, {"key", nullptr}, {"key", "two\nlines"}, {"key", "cr\r"},
    };
    for (const SCase& c : cases) EXPECT_FALSE(BundleDefaults_SetString(c.key, c.value)) << (c.key ? c.key : "null");
    ASSERT_TRUE(BundleDefaults_Synchronize());
    EXPECT_EQ(ReadWholeFile(BundleDefaults_Path()), "key=value\n");
}

// Without a save area there is nowhere to keep them: nothing is read and
// Synchronize says it failed.
TEST_F(BundleDefaultsTest, WithoutASaveAreaNothingIsKept)
{
    ASSERT_TRUE(Platform_SetSaveDirectory(""));
    EXPECT_EQ(BundleDefaults_Path(), "");
    EXPECT_TRUE(BundleDefaults_SetString("key", "value"));
    EXPECT_FALSE(BundleDefaults_Synchronize());
}
