#include "Base/ZQObjectBase.h"

#include <new>

#include "Platform/MemoryManager.h"

ZQObjectBase::ZQObjectBase(uint32_t n, uint32_t kind) : slotCount(n), slotCapacity(n), defaultKind(kind)
{
}

ZQObjectBase::~ZQObjectBase()
{
    if (slots != nullptr) {
        for (uint32_t i = 0; i < slotCount; ++i) {
            if (slots[i].HoldsOwningKind()) ScriptValue_Free(&slots[i]);
        }
        MemoryManager_Free(slots);
    }
    prototype = nullptr;
    slotCount = 0;
}

ZQObjectBase* ZQObjectBase::Alloc(uint32_t n, uint32_t kind, bool makeSlots)
{
    ZQObjectBase* object = new (std::nothrow) ZQObjectBase(n, kind);
    if (object != nullptr && makeSlots && n > 0) {
        object->slots = static_cast<ScriptValue*>(
            MemoryManager_Alloc(uint64_t(n) * sizeof(ScriptValue), __FILE__, __LINE__, true));
        if (object->slots == nullptr) {
            object->slotCapacity = 0;
        } else if (kind != KIND_UNDEFINED) {
            for (uint32_t i = 0; i < n; ++i) object->slots[i].kind = kind;
        }
    }
    return object;
}

CScriptRef::CScriptRef(uint32_t n, uint32_t kind) : ZQObjectBase(n, kind)
{
    classKind = OBJECT_KIND_FUNCTION;
}
