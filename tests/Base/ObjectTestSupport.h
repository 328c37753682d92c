// Helpers shared by the script-object and collector tests.
//
// Tests run with the collector on, and under the stress switch a collection
// may run at any registration, so every object a test keeps across an
// allocation is held in TestRoots, which the collector marks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Code/GarbageCollector.h"

inline std::vector<ZQObjectBase*>& TestRoots()
{
    static std::vector<ZQObjectBase*> roots;
    return roots;
}

inline void MarkTestRoots(uint32_t* bitmap, int32_t bitCount)
{
    for (ZQObjectBase* object : TestRoots()) GC_MarkObject(object, bitmap, bitCount);
}

inline void Unroot(ZQObjectBase* object)
{
    auto& roots = TestRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), object), roots.end());
}

// A rooted new plain object without slots, as the object runtime makes them.
inline ZQObjectBase* NewRootedObject()
{
    ZQObjectBase* object = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    TestRoots().push_back(object);
    return object;
}

inline bool IsLive(const ZQObjectBase* object)
{
    return object->tableIndex >= 0 && GlobalObjectTable.entries[object->tableIndex] == object;
}

inline bool IsOnFreeList(const ZQObjectBase* object)
{
    for (const ZQObjectBase* o = ObjectFreeList; o != nullptr; o = o->nextFree)
        if (o == object) return true;
    return false;
}

// The object's own property of that name as a copy, or unset: the lookup
// the object runtime's hook makes, enough for "dispose".
inline void MapOwnPropertyHook(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    *out = ScriptValue::Unset();
    if (object->HasOwnProperty(name)) *out = *object->GetPropertyByName(name);
}

// Calls of CountingDispose, and what each call saw.
struct SDisposeLog {
    int calls = 0;
    ZQObjectBase* lastSelf = nullptr;
    bool sawContents = false;
};

inline SDisposeLog& DisposeLog()
{
    static SDisposeLog log;
    return log;
}

inline void CountingDispose(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    SDisposeLog& log = DisposeLog();
    log.calls += 1;
    log.lastSelf = reinterpret_cast<ZQObjectBase*>(self);
    log.sawContents = log.lastSelf->properties != nullptr;
}

// A native function object running fn, rooted until it is stored.
inline CScriptRef* NewNativeFunction(TBuiltinFunction fn)
{
    auto* function = new CScriptRef(kObjectStandardSlotCount, KIND_UNSET);
    function->builtin = fn;
    return function;
}

// Gives an object a "dispose" method running fn. The object must be rooted
// or otherwise reachable.
inline void GiveDispose(ZQObjectBase* object, TBuiltinFunction fn = CountingDispose)
{
    object->getOwnPropertyHook = MapOwnPropertyHook;
    object->AddObjectProperty("dispose", NewNativeFunction(fn), VALUE_FLAG_ENUMERABLE);
}

// Turns the collector on over an empty object heap and puts everything back
// afterwards, checking the heap on the way out.
class CObjectHeapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stress = GC_GetStressInterval();
        m_settle = GC_SettleEachSweep;
        GC_SettleEachSweep = true;
        GC_Enabled = true;
        EmptyHeap();
        DisposeLog() = SDisposeLog{};
        GC_AddRootMarker(MarkTestRoots);
    }

    void TearDown() override
    {
        EXPECT_TRUE(ObjectHeap_Validate());
        GC_SetStressInterval(m_stress);
        GC_SettleEachSweep = m_settle;
        GC_RemoveRootMarker(MarkTestRoots);
        TestRoots().clear();
        GC_Enabled = true;
        EmptyHeap();
        GC_Enabled = false;
    }

    static void EmptyHeap()
    {
        GC_FreeAllObjects();
        ZQObjectBase::PurgeFreeList();
        GlobalObjectTable_Release();
    }

private:
    int32_t m_stress = 0;
    bool m_settle = false;
};
