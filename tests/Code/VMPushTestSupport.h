// Shared by the push, pop and branch instruction tests: a fixture that
// reads every report as a game started by another game does (the report
// returns and the instruction completes), runs a case under both run loops
// and with the collector's stress switch off and on, holds the test's
// objects as collector roots, and makes instances in a room of its own.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ObjectTestSupport.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "ErrorTestSupport.h"
#include "Function/Variable_Global.h"
#include "Object/Object_Main.h"
#include "Room/Room.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/VMAssembler.h"

// A value as the tables write it: "number 2.5", "string abc", "int64 5",
// "bool 1", "undefined", "unset", "object", "array".
inline std::string Describe(const ScriptValue& v)
{
    char text[64];
    switch (v.Kind()) {
    case KIND_NUMBER: snprintf(text, sizeof text, "number %.17g", v.real); return text;
    case KIND_BOOL: snprintf(text, sizeof text, "bool %.17g", v.real); return text;
    case KIND_INT32: snprintf(text, sizeof text, "int32 %d", v.i32); return text;
    case KIND_INT64: snprintf(text, sizeof text, "int64 %" PRId64, v.i64); return text;
    case KIND_STRING: {
        const char* s = ScriptValue_GetText(&v);
        return std::string("string ") + (s != nullptr ? s : "(null)");
    }
    case KIND_UNDEFINED: return "undefined";
    case KIND_UNSET: return "unset";
    case KIND_OBJECT: return "object";
    case KIND_ARRAY: return "array";
    default: return "kind " + std::to_string(v.Kind());
    }
}

inline std::string Untouched()
{
    return Describe(ScriptValue::FromReal(kUntouchedResult));
}

// The fast loop's form at instruction `index` of a decoded buffer (kept at
// the instruction's word), or -1 for no such instruction.
inline int32_t FastFormAt(const VMBuffer* buffer, int32_t index)
{
    for (int32_t word = 0; word < buffer->CodeBytes() / 4; ++word)
        if (buffer->offsetToIndex[word] == index) return buffer->fastForms[word];
    return -1;
}

// How a case runs.
struct SVMMode {
    bool debugLoop;
    int32_t stress;  // collections every this many registrations; 0 off
};

class CVMInstructionTest : public ::testing::Test {
public:
    void SetUp() override
    {
        m_stress = GC_GetStressInterval();
        m_headless = Console_Headless;
        Console_Headless = true;
        GC_AddRootMarker(MarkTestRoots);
        Variable_BuiltIn_Init();
    }

    void TearDown() override
    {
        DeleteInstances();
        TestRoots().clear();
        GC_RemoveRootMarker(MarkTestRoots);
        GC_SetStressInterval(m_stress);
        VMIgnoreBadReferences = false;
        Console_Headless = m_headless;
        Variable_BuiltIn_Free();
    }

    // Runs fn under both run loops, each with the stress switch off and on.
    void ForEachMode(const std::function<void(const SVMMode&)>& fn)
    {
        for (bool debugLoop : {false, true})
            for (int32_t stress : {0, 1}) {
                SCOPED_TRACE(std::string(debugLoop ? "debugger loop" : "fast loop") +
                             (stress != 0 ? ", stress" : ""));
                GC_SetStressInterval(stress);
                fn(SVMMode{debugLoop, stress});
                GC_SetStressInterval(0);
            }
    }

    // Starts a run with no report pending and the game not quitting, so
    // every report of the run is seen.
    void ClearReports()
    {
        Error_Quitting = false;
        Code_ErrorPending = false;
        Run_PendingRoom = kRoomChangeNone;
        Error_ClearLastError();
        Run_ChainedGame = true;
    }

    // The last report of the run, or "" when it reported nothing.
    static std::string LastReport() { return Error_GetLastError(); }

    // A new locals object of n slots, rooted for the test.
    static ZQObjectBase* NewLocals(uint32_t n = 16)
    {
        ZQObjectBase* locals = VM_CreateLocals(n);
        TestRoots().push_back(locals);
        return locals;
    }

    // The object's cell of a slot.
    static ScriptValue* Cell(ZQObjectBase* object, int32_t slot) { return Variable_GetSlotCell(object, slot); }

    // An instance of a new object (or of `object`), with `id`, in the
    // id map and, when `listed`, in the test's room.
    CInstance* NewInstance(int32_t id, int32_t object = -1, bool listed = true)
    {
        if (object < 0) object = Object_Add();
        auto* instance = new CInstance(id, object, listed, 0.0f, 0.0f);
        InstanceIdMap.Insert(id, instance);
        if (listed) m_room.InsertInstanceByDepth(instance);
        Run_CurrentRoom = &m_room;
        m_instances.push_back(instance);
        return instance;
    }

    void DeleteInstances()
    {
        for (CInstance* instance : m_instances) {
            if (InstanceIdMap.Find(instance->id) == instance) InstanceIdMap.Delete(instance->id);
            m_room.UnlinkInstance(instance);
            delete instance;
        }
        m_instances.clear();
        Run_CurrentRoom = nullptr;
    }

protected:
    CErrorStateGuard m_errors;
    CRoom m_room;
    std::vector<CInstance*> m_instances;

private:
    int32_t m_stress = 0;
    bool m_headless = false;
};
