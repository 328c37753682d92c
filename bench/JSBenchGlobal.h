// The object runtime's standard environment for a benchmark: a global
// object of the benchmark's own with the collector on, put back at the end.
#pragma once

#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Init.h"
#include "Javascript/JS_StandardObjects.h"
#include "Variable/Variable.h"

class CBenchGlobal {
public:
    CBenchGlobal() : m_gc(GC_Enabled)
    {
        GC_Enabled = true;
        // Keys 0 and 1 of an object are addressed without a name (a
        // function's prototype, an Array's element store): two names no
        // script uses take them first, so "length" and the rest get keys
        // of their own, as in the tests' object-runtime world.
        ZQObjectBase* probe = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        Code_Variable_FindOrAddSlot(probe, "[[key 0]]");
        Code_Variable_FindOrAddSlot(probe, "[[key 1]]");
        ZQObjectBase::Free(probe);
        GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        GlobalScope = GlobalObject;
        JS_Init();
    }
    ~CBenchGlobal()
    {
        GlobalObject = nullptr;
        GlobalScope = nullptr;
        for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
        GC_Enabled = m_gc;
    }
    CBenchGlobal(const CBenchGlobal&) = delete;
    CBenchGlobal& operator=(const CBenchGlobal&) = delete;

private:
    bool m_gc;
};
