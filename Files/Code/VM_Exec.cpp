#include "Code/VM_Exec.h"

#include "Base/ZQObjectBase.h"

bool VMIgnoreBadReferences = false;

ZQObjectBase* VM_CreateLocals(uint32_t slotCount)
{
    ZQObjectBase* locals = ZQObjectBase::Alloc(slotCount, KIND_UNSET, false);
    if (locals == nullptr) return nullptr;
    locals->className = "Locals";
    locals->outerScope = nullptr;
    return locals;
}
