// Script objects: every object that script code holds as a value of kind
// object, accessor or method.
//
// So far only what values need: construction with a slot count and default
// kind, the class kind, the prototype link and get-own-property hook through
// which the object runtime looks names up, and the visit mark of the value
// text form. Registration in the global object table, the property map and
// the free list come with the rest of the object model; until then an
// object lives until it is deleted.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

// Base of the objects a ptr value may own (VALUE_FLAG_OWNED_POINTER): the
// value deletes them through this destructor when it is released.
class COwnedObject {
public:
    virtual ~COwnedObject() = default;
};

// Class kinds.
constexpr int32_t OBJECT_KIND_PLAIN = 0;
constexpr int32_t OBJECT_KIND_INSTANCE = 1;
constexpr int32_t OBJECT_KIND_ACCESSOR = 2;
constexpr int32_t OBJECT_KIND_FUNCTION = 3;

// Slot count of the objects that values make for the object runtime; they
// have no slot array.
constexpr uint32_t kObjectStandardSlotCount = 0;

class ZQObjectBase;
// (object, out value, name): the object's own property of that name, or an
// unset value.
typedef void (*TGetOwnPropertyHook)(ZQObjectBase* object, ScriptValue* out, const char* name);

class ZQObjectBase {
public:
    ZQObjectBase(uint32_t slotCount, uint32_t defaultKind);
    virtual ~ZQObjectBase();
    ZQObjectBase(const ZQObjectBase&) = delete;
    ZQObjectBase& operator=(const ZQObjectBase&) = delete;

    // A new object of n slots whose cells take the default kind; the slot
    // array is made only when makeSlots is set. Null when no memory is left.
    static ZQObjectBase* Alloc(uint32_t slotCount, uint32_t defaultKind, bool makeSlots);

    ScriptValue* slots = nullptr;
    ZQObjectBase* prototype = nullptr;
    uint32_t slotCount;
    uint32_t flags = 1;  // bit 0 extensible
    uint32_t slotCapacity;
    // Written and read only by the value text form, to stop at an object
    // already being printed; 0 when made.
    int32_t visitMark = 0;
    const char* className = nullptr;
    int32_t classKind = OBJECT_KIND_PLAIN;
    TGetOwnPropertyHook getOwnPropertyHook = nullptr;
    uint32_t defaultKind;
};

// A callable function object.
class CScriptRef : public ZQObjectBase {
public:
    CScriptRef(uint32_t slotCount, uint32_t defaultKind);
};
