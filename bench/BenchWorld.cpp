#include "BenchWorld.h"

#include "Base/ZQObjectBase.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Room/CollisionTree.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Runner/Runner_Startup.h"
#include "support/EngineReset.h"

CBenchWorld::CBenchWorld()
    : m_collisionTree(CollisionTreeEnabled), m_roundBoxes(CollisionRoundBBox), m_drawEnabled(Run_DrawEnabled),
      m_newFormat(Run_NewFormat), m_newCodeFormat(Code_NewCodeFormat), m_gc(GC_Enabled),
      m_instanceVariables(Code_InstanceVariableCount), m_globalVariables(Code_GlobalVariableCount),
      m_compiled(Code_CompiledFunctions)
{
    MemoryManager_Init();
    Clear();
}

CBenchWorld::~CBenchWorld()
{
    Clear();
    CollisionTreeEnabled = m_collisionTree;
    CollisionRoundBBox = m_roundBoxes;
    Run_DrawEnabled = m_drawEnabled;
    Run_NewFormat = m_newFormat;
    Code_NewCodeFormat = m_newCodeFormat;
    GC_Enabled = m_gc;
    Code_InstanceVariableCount = m_instanceVariables;
    Code_GlobalVariableCount = m_globalVariables;
    Code_CompiledFunctions = m_compiled;
}

void CBenchWorld::Clear()
{
    // The running copies of rooms go first, with their instances, as the
    // end of a game takes them; the shutdown then frees every module's
    // tables. Script objects are freed only with the collector on.
    RoomArray_SetLength(0);
    Run_CurrentRoom = nullptr;
    Collision_DeleteTree();
    const bool gc = GC_Enabled;
    GC_Enabled = true;
    Runner_Shutdown();
    GC_Enabled = gc;
    // The freed script objects and the maps and slot arrays kept for reuse
    // go back to the pools, as the program's stop gives them back between
    // two games: else the next benchmark's objects would come from cells
    // the last one scattered.
    ZQObjectBase::PurgeFreeList();
    // Then every module's settings, as the tests start each case: what a
    // whole game run leaves (views, input, gestures, timing) would else
    // reach the next benchmark.
    Test_ResetEngine();
    // Last, the free cells in address order: the benchmarks before have
    // scattered them over the pools' pages, and the next one should find
    // them as a fresh process does.
    ObjectHeap_SortFreeCells();
    MemoryManager_SortFreeLists();
}
