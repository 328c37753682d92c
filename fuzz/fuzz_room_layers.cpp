// A room's layer list read from the data file: the fuzzed bytes are the
// list of the one room of a written newer-format game (FuzzRoomLayers.h),
// loaded by the runner's whole data-file path. A list that loads must give
// a room whose layer collection holds its invariants, and whose running
// copy does too; one that is refused must be refused cleanly.
#include <cstdint>
#include <cstring>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Extension/Extension_Main.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_Report.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "FuzzRoomLayers.h"
#include "FuzzSupport.h"

namespace {

void CheckRoom()
{
    CRoom* definition = Room_Get(0);
    if (definition == nullptr) Fuzz_Fail("a loaded game lost its room");
    if (!Layer_Validate(definition)) Fuzz_Fail("the loaded layers break their invariants");
    auto* running = new CRoom();
    running->Assign(definition, false, true);
    if (!Layer_Validate(running)) Fuzz_Fail("the running copy breaks its invariants");
    delete running;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return -1;
    Error_Quitting = false;
    Error_Occurred = false;
    AudioDisabled = true;
    Runner_InitModules();
    const std::vector<uint8_t> file = FuzzRoomLayers_File(data, size);
    GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
    if (GameDataImage != nullptr) memcpy(GameDataImage, file.data(), file.size());
    GameDataImageSize = GameDataImage != nullptr ? uint32_t(file.size()) : 0;
    if (Code_Load(GameDataImage, GameDataImageSize) && LoadGameData()) CheckRoom();
    Runner_Shutdown();
    Run_FreeGameState();
    ZQObjectBase::PurgeFreeList();
    Extension_Reset();
    Code_Variable_Free();
    General_Free();
    Run_ResetReport();
    Options_Reset();
    Fuzz_QuietConsoles();
    return 0;
}
