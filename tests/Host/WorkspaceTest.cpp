// Opening addresses: a fake xdg-open, first on PATH, records the arguments
// it was started with, so each case shows what would have been opened and
// that the address arrived as exactly one argument.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Host/Workspace.h"
#include "Platform/PlatformLayer.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// Installs the fake handler in its own folder and puts that folder first
// on PATH for the scope. Every start appends "<count>:<argument>" lines.
class CFakeHandler {
public:
    CFakeHandler() : m_path("PATH", CurrentPath().c_str())
    {
        const std::string script = m_dir.File("xdg-open");
        FILE* file = fopen(script.c_str(), "w");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            fprintf(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%%s:%%s\\n' \"$#\" \"$a\" >> '%s'; done\n",
                    Record().c_str());
            fclose(file);
        }
        EXPECT_EQ(chmod(script.c_str(), 0755), 0);
        m_path.Set((m_dir.Path() + ":" + CurrentPath()).c_str());
    }
    // What the handler was started with, once every start has ended.
    std::string Recorded() const
    {
        HostWorkspace_ReapHandlers(true);
        return ReadWholeFile(Record());
    }
    const CTempDir& Dir() const { return m_dir; }

private:
    static std::string CurrentPath()
    {
        const char* path = getenv("PATH");
        return path != nullptr ? path : "/usr/bin:/bin";
    }
    std::string Record() const { return m_dir.File("record.txt"); }
    CTempDir m_dir;
    CEnvironmentScope m_path;
};

void WriteFile(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    fputs("text\n", file);
    fclose(file);
}

} // namespace

TEST(HostWorkspace, WebAddressesReachTheHandlerAsOneArgument)
{
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.org/", true},
        {"HTTP://example.org/a b;c", true},
        {"http://example.org/?q=$(touch x)&r='s' \"t\"", true},
        {"file:///etc/hostname", false},
        {"mailto:someone@example.org", false},
        {"ftp://example.org/", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"-http://example.org/", false},
        {"", false},
        {nullptr, false},
    };
    CConsoleStateGuard consoles;
    TErrStreamConsole errors;
    ErrorConsole = &errors;
    for (const auto& c : cases) {
        CFakeHandler handler;
        const int32_t reported = errors.Length();
        EXPECT_EQ(Platform_OpenURL(c.url), c.opens) << (c.url ? c.url : "null");
        const std::string expected = c.opens ? std::string("1:") + c.url + "\n" : "";
        EXPECT_EQ(handler.Recorded(), expected) << (c.url ? c.url : "null");
        // A refusal is said, not silent.
        EXPECT_EQ(errors.Length() > reported, !c.opens) << (c.url ? c.url : "null");
    }
}

TEST(HostWorkspace, FilesOpenOnlyInsideTheSaveAreaOrTheGameFolder)
{
    CFakeHandler handler;
    CTempDir game, save, elsewhere;
    CGameFolderScope folders(game.Path(), save.Path());
    WriteFile(save.File("score.txt"));
    WriteFile(game.File("manual.txt"));
    WriteFile(elsewhere.File("secret.txt"));
    ASSERT_EQ(symlink(elsewhere.File("secret.txt").c_str(), save.File("link.txt").c_str()), 0);
    ASSERT_EQ(mkdir(save.File("folder").c_str(), 0700), 0);

    const struct {
        std::string path;
        bool opens;
    } cases[] = {
        {save.File("score.txt"), true},
        {game.File("manual.txt"), true},
        {elsewhere.File("secret.txt"), false},
        // Ways out of the folders: "..", a link, and the folders themselves.
        {save.File("../" + elsewhere.Path().substr(elsewhere.Path().rfind('/') + 1) + "/secret.txt"), false},
        {save.File("link.txt"), false},
        {save.File("folder"), false},
        {save.Path(), false},
        {save.File("missing.txt"), false},
    };
    CConsoleStateGuard consoles;
    TErrStreamConsole errors;
    ErrorConsole = &errors;
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_EQ(Platform_OpenURL(c.path.c_str()), c.opens) << c.path;
        if (c.opens) expected += "1:" + c.path + "\n";
        // Each start ends before the next, so the record keeps their order.
        EXPECT_EQ(handler.Recorded(), expected) << c.path;
    }
    EXPECT_EQ(handler.Recorded(), expected);
}

TEST(HostWorkspace, NoGameFolderHoldsNothing)
{
    // With no data file the game folder is "/", which must not make every
    // file of the machine openable.
    CFakeHandler handler;
    CGameFolderScope folders("", "");
    WriteFile(handler.Dir().File("file.txt"));
    CConsoleStateGuard consoles;
    TErrStreamConsole errors;
    ErrorConsole = &errors;
    EXPECT_FALSE(Platform_OpenURL(handler.Dir().File("file.txt").c_str()));
    EXPECT_EQ(handler.Recorded(), "");
}

TEST(HostWorkspace, AMissingHandlerIsReported)
{
    CEnvironmentScope path("PATH", "/nonexistent");
    CConsoleStateGuard consoles;
    TErrStreamConsole errors;
    ErrorConsole = &errors;
    EXPECT_FALSE(Platform_OpenURL("https://example.org/"));
    EXPECT_NE(std::string(errors.Text()).find("xdg-open"), std::string::npos) << errors.Text();
}
