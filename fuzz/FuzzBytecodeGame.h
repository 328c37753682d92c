// The small written game of the bytecode fuzz targets: one bytecode code
// entry (and, when given, a debug file) loaded as the runner loads a game,
// run once through the debugger loop under an instruction budget, then
// everything the load made is shut down, so nothing of one input reaches
// the next.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Exec.h"
#include "Extension/Extension_Main.h"
#include "FuzzSupport.h"
#include "Javascript/JS_Least.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Command.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Report.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "support/BytecodeGameWriter.h"

// Instructions one input may run: enough for every loop of the seeds,
// few enough that a branch back to itself ends quickly.
constexpr int64_t kFuzzInstructionBudget = 20000;

inline uint8_t* FuzzEngineCopy(const uint8_t* data, size_t size)
{
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(size > 0 ? size : 1, __FILE__, __LINE__, false));
    if (copy != nullptr && size > 0) memcpy(copy, data, size);
    return copy;
}

// The words of `bytes`, a last partial word padded with zeros.
inline std::vector<uint32_t> FuzzWords(const uint8_t* bytes, size_t size)
{
    std::vector<uint32_t> words((size + 3) / 4, 0);
    if (size > 0) memcpy(words.data(), bytes, size);
    return words;
}

// Loads the game with the entry and the debug file (none when null), runs
// `body` on the loaded game, and shuts everything down.
inline void FuzzBytecodeGame_With(const std::vector<uint32_t>& words, bool collector, const uint8_t* debug,
                                  size_t debugSize, void (*body)(const void* user), const void* user)
{
    Error_Reset();
    Run_ChainedGame = true;  // errors report and return, the game's end is requested
    Console_Headless = true;
    AudioDisabled = true;
    Runner_InitModules();
    SBytecodeGame game;
    game.entries = {{"lcl_fuzz", words, 16, 0}};
    game.strings = {"a", "bc"};
    game.gcEnabled = collector;
    const std::vector<uint8_t> image = BytecodeGame_Build(game);
    GameDataImage = FuzzEngineCopy(image.data(), image.size());
    GameDataImageSize = uint32_t(image.size());
    if (debug != nullptr) Runner_UseDebugFile(FuzzEngineCopy(debug, debugSize), uint32_t(debugSize));
    if (Code_Load(GameDataImage, GameDataImageSize) && LoadGameData()) body(user);
    VM_Reset();
    JS_ResetExceptions();
    Runner_Shutdown();
    Run_FreeGameState();
    ZQObjectBase::PurgeFreeList();
    Extension_Reset();
    Code_Variable_Free();
    General_Free();
    Run_ResetReport();
    Options_Reset();
    Run_ChainedGame = false;
    Fuzz_QuietConsoles();
}

// Runs the entry with no self, other or arguments through the debugger
// loop under the budget.
inline void FuzzBytecodeGame_RunEntry(const void*)
{
    CCode* code = new CCode(0, 0);
    VM_UseDebugLoop = true;
    VM_DebugLoopBudget = kFuzzInstructionBudget;
    VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    delete code;
}

inline void FuzzBytecodeGame_Run(const std::vector<uint32_t>& words, bool collector, const uint8_t* debug,
                                 size_t debugSize)
{
    FuzzBytecodeGame_With(words, collector, debug, debugSize, FuzzBytecodeGame_RunEntry, nullptr);
}
