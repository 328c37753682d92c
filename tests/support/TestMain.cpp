// Shared entry of every test executable: the media library is told to use
// its offscreen video driver (a real GL context, no window) and its dummy
// audio driver before any test can open either. The memory manager's pools
// are switched on as engine start-up does, and the support layer finds game
// files through the load/save module.
//
// The save area lives below XDG_DATA_HOME, so that points at a fresh
// folder removed at exit: no test writes into the real home folder. Every
// test starts from the engine's reset state, whatever ran before it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"
#include "support/EngineReset.h"

namespace {

class CEngineResetListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { Test_ResetEngine(); }
};

// A private data folder for the whole run; empty when none could be made.
std::string MakeDataHome()
{
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zq_test_home_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

}  // namespace

int main(int argc, char** argv)
{
    // The test environment may preload libraries into this program (see
    // tests/CMakeLists.txt); the programs the tests start are others.
    unsetenv("LD_PRELOAD");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The software driver rasterises on the drawing thread alone: its
    // worker threads can be mid-exit when the leak check stops the world
    // at process end, which crashes the check.
    setenv("LP_NUM_THREADS", "0", 1);
    const std::string dataHome = MakeDataHome();
    if (dataHome.empty()) {
        fprintf(stderr, "Could not make a private data folder for the tests\n");
        return 1;
    }
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    MemoryManager_Init();
    LoadSave_Init();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CEngineResetListener);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(dataHome, ignored);
    return status;
}
