// Shared by the room tests: the loader's state guard with the object
// table, the room table, the code-entry table and the collision state
// emptied before and after a test, a byte-fixture builder for data files
// laid out by hand, and a compiled function table whose units record the
// instances they ran on.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Runner/LoadTestSupport.h"

// A running room declared after the guard goes before the tables it uses.
class CRoomTestGuard : public CLoadStateGuard {
public:
    CRoomTestGuard() : m_functions(Code_CompiledFunctions), m_eventObject(Event_CurrentObject)
    {
        Console_Headless = true;
        Object_Init();
        Room_Init();
        Code_FreeTable();
        Reset();
    }
    ~CRoomTestGuard()
    {
        Room_FreeAll();
        Object_FreeAll();
        Code_FreeTable();
        Reset();
        Code_CompiledFunctions = m_functions;
        Event_CurrentObject = m_eventObject;
    }
    CRoomTestGuard(const CRoomTestGuard&) = delete;
    CRoomTestGuard& operator=(const CRoomTestGuard&) = delete;

    // A new object with the depth and flags; answers its index.
    static int32_t AddObject(int32_t depth, uint32_t flags = kObjectFlagVisible)
    {
        const int32_t index = Object_Add();
        CObject* object = Object_Get(index);
        object->depth = depth;
        object->flags = flags;
        return index;
    }

private:
    static void Reset()
    {
        Run_CurrentRoom = nullptr;
        Room_DestroyedThisStage = 0;
        Run_PendingObjectChanges.count = Run_PendingDepthChanges.count = Run_PendingActivations.count = 0;
        Collision_DeleteTree();
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
    }

    SCompiledFunctionTable m_functions;
    int32_t m_eventObject;
};

// Little-endian words at file offsets of a growing file.
class CRoomFixtureBytes {
public:
    void Put(uint32_t at, uint32_t value)
    {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        for (int i = 0; i < 4; ++i) bytes[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    }
    void PutWords(uint32_t at, std::initializer_list<uint32_t> words)
    {
        for (uint32_t word : words) {
            Put(at, word);
            at += 4;
        }
    }
    void PutF(uint32_t at, float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        Put(at, bits);
    }
    void PutText(uint32_t at, const char* text)
    {
        if (bytes.size() < at + strlen(text) + 1) bytes.resize(at + strlen(text) + 1);
        memcpy(bytes.data() + at, text, strlen(text) + 1);
    }
    // The container and a "ROOM" chunk header around everything from 16.
    void Close()
    {
        memcpy(bytes.data(), "FORM", 4);
        Put(4, uint32_t(bytes.size() - 8));
        memcpy(bytes.data() + 8, "ROOM", 4);
        Put(12, uint32_t(bytes.size() - 16));
    }
    std::vector<uint8_t> bytes;
};

// The instances compiled units 0 to 3 ran on, in order, with the unit.
struct SUnitRun {
    int32_t unit;
    int32_t id;
};

inline std::vector<SUnitRun>& UnitRuns()
{
    static std::vector<SUnitRun> runs;
    return runs;
}

template <int32_t Unit>
void RecordUnit(CInstance* self, CInstance*)
{
    UnitRuns().push_back(SUnitRun{Unit, self != nullptr ? self->id : -1});
}

inline const SCompiledFunction kRoomTestUnits[] = {
    {"lcl_unit_0", RecordUnit<0>},
    {"lcl_unit_1", RecordUnit<1>},
    {"lcl_unit_2", RecordUnit<2>},
    {"lcl_unit_3", RecordUnit<3>},
};

// Binds the units above as the compiled code (the guard puts the old table
// back) and forgets earlier runs.
inline void UseRecordingUnits()
{
    Code_CompiledFunctions = SCompiledFunctionTable{kRoomTestUnits, int32_t(std::size(kRoomTestUnits))};
    UnitRuns().clear();
}

// The active list, first to last.
inline std::vector<CInstance*> ActiveOrder(const CRoom& room)
{
    std::vector<CInstance*> order;
    for (CInstance* p = room.activeInstances.first; p != nullptr; p = p->listNext) order.push_back(p);
    return order;
}

inline std::vector<int32_t> ActiveIds(const CRoom& room)
{
    std::vector<int32_t> ids;
    for (const CInstance* p : ActiveOrder(room)) ids.push_back(p->id);
    return ids;
}
