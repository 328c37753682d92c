// Shared entry of every test executable: the media library is told to use
// its offscreen video driver (a real GL context, no window) and its dummy
// audio driver before any test can open either. The memory manager's pools
// are switched on as engine start-up does, and the support layer finds game
// files through the load/save module.
#include <cstdlib>

#include <gtest/gtest.h>

#include "IO/Mac/LoadSave.h"
#include "Platform/MemoryManager.h"

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    MemoryManager_Init();
    LoadSave_Init();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
