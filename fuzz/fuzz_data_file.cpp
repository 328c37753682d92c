// The data-file reading path as the runner takes it once the file is in
// memory: the first pass over the code chunks (Code_Load), the chunk walk
// with every chunk's loader (LoadGameData) and the game's preparation
// (PrepareGame), with no window and the audio engine off. Each input
// starts from the modules as start-up initialises them and ends with the
// shutdown a runner stop performs, so nothing of one input reaches the next.
#include <cstdint>
#include <cstring>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Extension/Extension_Main.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Command.h"
#include "Run/Run_Report.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= UINT32_MAX) return -1;
    Error_Quitting = false;
    Error_Occurred = false;
    AudioDisabled = true;
    Runner_InitModules();
    // The image is exactly the file's bytes, so a read past its end is caught.
    GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (GameDataImage != nullptr) memcpy(GameDataImage, data, size);
    // Inserting and removing bytes, libFuzzer's commonest mutations, would
    // leave almost every file with a wrong size word, which the first pass
    // refuses before any loader runs. An input starting with "FORM" gets
    // the word right; any other (a "MROF" file too) is read as it is.
    if (size >= 8 && memcmp(data, "FORM", 4) == 0) {
        const uint32_t rest = uint32_t(size - 8);
        for (int i = 0; i < 4; ++i) GameDataImage[4 + i] = uint8_t(rest >> (8 * i));
    }
    GameDataImageSize = GameDataImage != nullptr ? uint32_t(size) : 0;
    if (Code_Load(GameDataImage, GameDataImageSize) && LoadGameData()) PrepareGame();
    Runner_Shutdown();
    Run_FreeGameState();
    ZQObjectBase::PurgeFreeList();
    // What the shutdown leaves for the next game's load to replace: the
    // extension packages, the variable names, the general and options
    // chunks' settings.
    Extension_Reset();
    Code_Function_Release();
    Code_Variable_Free();
    General_Free();
    Run_ResetReport();
    Options_Reset();
    Fuzz_QuietConsoles();
    return 0;
}
