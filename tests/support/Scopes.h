// Process-wide settings changed for one scope and put back at its end.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Platform/PlatformPaths.h"

// Sets (or, with null, removes) an environment variable for one scope.
class CEnvironmentScope {
public:
    CEnvironmentScope(const char* name, const char* value) : m_name(name)
    {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        Set(value);
    }
    ~CEnvironmentScope() { Set(m_had ? m_old.c_str() : nullptr); }
    CEnvironmentScope(const CEnvironmentScope&) = delete;
    CEnvironmentScope& operator=(const CEnvironmentScope&) = delete;

    void Set(const char* value)
    {
        if (value != nullptr) setenv(m_name, value, 1);
        else unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Runs the scope inside a folder and goes back where it was.
class CWorkingDirectoryScope {
public:
    explicit CWorkingDirectoryScope(const std::string& folder)
    {
        EXPECT_NE(getcwd(m_old, sizeof m_old), nullptr);
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~CWorkingDirectoryScope() { EXPECT_EQ(chdir(m_old), 0); }
    CWorkingDirectoryScope(const CWorkingDirectoryScope&) = delete;
    CWorkingDirectoryScope& operator=(const CWorkingDirectoryScope&) = delete;

private:
    char m_old[PATH_MAX];
};

// Pins the game's read-only folder (and, when given, the save area) for
// one scope, so game-named files are looked up below a test's own folder.
class CGameFolderScope {
public:
    explicit CGameFolderScope(const std::string& game, const std::string& save = "")
    {
        EXPECT_TRUE(Platform_SetGameDirectory(game.c_str()));
        EXPECT_TRUE(Platform_SetSaveDirectory(save.c_str()));
    }
    ~CGameFolderScope() { Platform_MarkFoldersStale(); }
    CGameFolderScope(const CGameFolderScope&) = delete;
    CGameFolderScope& operator=(const CGameFolderScope&) = delete;
};
