// Push and pop instructions: constants, strings, and every form of variable
// access the interpreter's addressing scheme names (an instance selector
// plus a variable reference), with the short forms for locals, globals and
// built-ins and the local pop that pre-decoding binds.
#include "Code/VM_Push.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ScriptValue_Text.h"
#include "Base/ValueOperators.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Error.h"
#include "Code/Code_Load.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/VM_Arguments.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_CallPaths.h"
#include "Code/VM_Calls.h"
#include "Code/VM_DebugHooks.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Operators.h"
#include "Code/VM_Targets.h"
#include "Code/VM_Try.h"
#include "Javascript/JS_Least.h"
#include "Platform/MemoryManager.h"
#include "Support/GameImage.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

const char* const* VM_DebugStrings = nullptr;
int32_t VM_DebugStringCount = 0;

namespace {

// Bits of the 32-bit variable reference operand:
//   0-27  variable id (slots from 100000, built-ins below)
//   28    pop only: clear the configurable bit of the stored value
//   29    set: the selector is the word's signed low 16 bits; clear: it is
//         popped as an int32
//   30    set: 100000 is added to the selector
//   31    set: no array index; clear: an array index is popped as an int32
// The array index lies on top of the selector.
constexpr uint32_t kRefIdMask = 0x0FFFFFFFu;
constexpr uint32_t kRefClearConfigurable = 1u << 28;
constexpr uint32_t kRefSelectorInWord = 1u << 29;
constexpr uint32_t kRefSelectorIsId = 1u << 30;
constexpr uint32_t kRefNoIndex = 1u << 31;

constexpr int32_t kValueBytes = int32_t(sizeof(ScriptValue));
// Attributes of a property that a store makes on a script object.
constexpr uint32_t kNewPropertyFlags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_CONFIGURABLE | VALUE_FLAG_WRITABLE;

constexpr const char* kPopMalformedText = "Pop :: Execution Error - Instruction malformed";

struct SVarRef {
    int32_t id;
    int32_t index;  // kArrayNoIndex for none
    int32_t selector;
    uint32_t bits;  // the operand; 0 without one
    bool fromStack; // the selector was popped
};

uint32_t Type1(uint32_t word) { return (word >> 16) & 0xF; }
uint32_t Type2(uint32_t word) { return (word >> 20) & 0xF; }
bool HasOperand(uint32_t word) { return (word & kVMOperandFlag) != 0; }

// The collector's owner for the span of a store (or a null owner for the
// span of a read, so that copies made meanwhile name no container). Only
// what was pushed is popped, whatever GC_Enabled does meanwhile.
class COwnerScope {
public:
    explicit COwnerScope(ZQObjectBase* owner) : m_pushed(GC_Enabled)
    {
        if (m_pushed) GC_PushOwner(owner);
    }
    ~COwnerScope()
    {
        if (m_pushed) GC_PopOwner();
    }
    COwnerScope(const COwnerScope&) = delete;
    COwnerScope& operator=(const COwnerScope&) = delete;

private:
    bool m_pushed;
};

uint8_t* Underflow(SVMFrame* frame, const char* handler, uint8_t* stack)
{
    VM_ReportStackUnderflow(frame, handler);
    return stack;
}

// ============================================================ reference ===

// Bytes of the stack that the reference's index and selector take.
int32_t RefStackBytes(uint32_t word, const uint32_t* operand)
{
    if (!HasOperand(word)) return 0;
    return ((*operand & kRefNoIndex) != 0 ? 0 : 4) + ((*operand & kRefSelectorInWord) != 0 ? 0 : 4);
}

// Reads the reference at `stack` (the index, then the selector, as the
// operand says); answers the stack past them. The caller has checked that
// RefStackBytes can be popped.
uint8_t* DecodeRef(uint32_t word, const uint32_t* operand, uint8_t* stack, SVarRef* ref)
{
    ref->index = kArrayNoIndex;
    ref->selector = int16_t(word & 0xFFFF);
    ref->fromStack = false;
    if (!HasOperand(word)) {
        ref->id = -1;
        ref->bits = 0;
        return stack;
    }
    ref->bits = *operand;
    ref->id = int32_t(ref->bits & kRefIdMask);
    if ((ref->bits & kRefNoIndex) == 0) {
        ref->index = VM_LoadInt32(stack);
        stack += 4;
    }
    if ((ref->bits & kRefSelectorInWord) == 0) {
        ref->selector = VM_LoadInt32(stack);
        ref->fromStack = true;
        stack += 4;
    }
    if ((ref->bits & kRefSelectorIsId) != 0) ref->selector = int32_t(uint32_t(ref->selector) + kVMSlotIdBase);
    return stack;
}

// A selector popped from the stack that names -9 or -10: the words that
// place their objects name them themselves (pre-decoding proves the
// stack's shape from the word), so such a selector names no target.
bool NamesStackObjects(const SVarRef& ref)
{
    return ref.fromStack && (ref.selector == VM_SELECT_OBJECT || ref.selector == VM_SELECT_CONTAINER);
}

// Bytes of script objects the selector takes from the stack besides the
// reference: the object of -9, the container and key of -10, when the word
// names them.
int32_t SelectorStackBytes(const SVarRef& ref)
{
    if (ref.fromStack) return 0;
    return ref.selector == VM_SELECT_OBJECT ? kValueBytes : ref.selector == VM_SELECT_CONTAINER ? 2 * kValueBytes : 0;
}

// ================================================================ names ===

CInstance* SelfInstance(const SVMFrame* frame)
{
    return Variable_AsInstance(frame->self);
}

// The selector as messages show it: self's instance id for -1.
int32_t ShownSelector(const SVMFrame* frame, int32_t selector)
{
    const CInstance* self = SelfInstance(frame);
    return selector == VM_SELECT_SELF && self != nullptr ? self->id : selector;
}

const char* TargetName(const SVMFrame* frame, int32_t selector)
{
    return VM_InstanceTargets.objectName(ShownSelector(frame, selector));
}

// The variable's name in the scope the selector reads it from.
const char* VarName(const SVMFrame* frame, int32_t selector, int32_t id)
{
    if (id >= 0 && id < kVMSlotIdBase) return Variable_BuiltIn_GetName(id);
    int32_t scope = kVariableScopeInstance;
    switch (selector) {
    case VM_SELECT_GLOBAL: scope = kVariableScopeGlobal; break;
    case VM_SELECT_LOCAL:
    case VM_SELECT_LOCAL_OR_SELF:
    case VM_SELECT_SCOPE_CHAIN: scope = kVariableScopeLocal; break;
    case VM_SELECT_GLOBAL_OR_SELF:
        scope = Variable_IsGlobalVar(id) ? kVariableScopeGlobal : kVariableScopeInstance;
        break;
    case VM_SELECT_ARGUMENT: return kUnknownVariableName;
    default: break;
    }
    return Code_Variable_GetNameForScope(VM_FrameName(frame), scope, id);
}

// Formats a message for the object runtime's exceptions.
template <typename... Args>
void ThrowFormatted(void (*thrower)(const char*), const char* format, Args... args)
{
    char message[kErrorMessageSize];
    snprintf(message, sizeof message, format, args...);
    thrower(message);
}

void ThrowUnresolved(void (*thrower)(const char*), const SVMFrame* frame, const SVarRef& ref)
{
    ThrowFormatted(thrower, "Variable %s.%s(%d, %d) cannot be resolved.", TargetName(frame, ref.selector),
                   VarName(frame, ref.selector, ref.id), ref.id, ref.index);
}

// ============================================================ object cells ===

// The object's own cell of a slot, without making one: the slot array's
// cell inside it, else the property map's; null when there is none.
ScriptValue* PeekCell(ZQObjectBase* object, int32_t slot)
{
    if (object == nullptr || slot < 0) return nullptr;
    if (object->slots != nullptr && uint32_t(slot) < object->slotCapacity) return &object->slots[slot];
    if (object->properties == nullptr) return nullptr;
    ScriptValue** found = object->properties->Find(slot);
    return found != nullptr ? *found : nullptr;
}

// The object held by the object's cell of a slot, or null.
ZQObjectBase* ObjectInCell(ZQObjectBase* object, int32_t slot)
{
    const ScriptValue* cell = PeekCell(object, slot);
    return cell != nullptr && cell->Kind() == KIND_OBJECT ? cell->obj : nullptr;
}

bool IsAccessorPair(const ScriptValue* value)
{
    const uint32_t kind = value->Kind();
    return (kind == KIND_OBJECT || kind == KIND_ACCESSOR) && value->obj != nullptr &&
           value->obj->classKind == OBJECT_KIND_ACCESSOR;
}

// An accessor pair as the object runtime's accessor calls take it: an
// object value.
ScriptValue PairValue(const ScriptValue* value)
{
    ScriptValue pair;
    pair.kind = KIND_OBJECT;
    pair.obj = value->obj;
    return pair;
}

// A ptr value stands for a script object only when it names a registered
// one: any other pointer (a buffer, pointer_invalid) is never followed.
ZQObjectBase* RegisteredObject(void* pointer)
{
    if (pointer == nullptr) return nullptr;
    for (int32_t i = 0; i < GlobalObjectTable.capacity; ++i)
        if (GlobalObjectTable.entries[i] == pointer) return GlobalObjectTable.entries[i];
    return nullptr;
}

// How a value of the stack serves as a script object.
enum class EObjectUse { Object, Null, Undefined, Unset, Other };

EObjectUse ObjectOf(const ScriptValue* value, ZQObjectBase** object)
{
    *object = nullptr;
    switch (value->Kind()) {
    case KIND_OBJECT: *object = value->obj; break;
    case KIND_PTR: *object = RegisteredObject(value->ptr); break;
    case KIND_UNDEFINED: return EObjectUse::Undefined;
    case KIND_UNSET: return EObjectUse::Unset;
    default: return EObjectUse::Other;
    }
    if (*object != nullptr) return EObjectUse::Object;
    return value->Kind() == KIND_PTR && value->ptr != nullptr ? EObjectUse::Other : EObjectUse::Null;
}

// The object a value converts to, kept in the value's stack cell while it
// is used so that the collector sees it. Null after a failed conversion
// (TypeError raised) or for a null object.
ZQObjectBase* ConvertInCell(uint8_t* cell, ScriptValue* value)
{
    ScriptValue converted;
    const int32_t status = F_JS_ToObject(&converted, value);
    if (status != 0) {
        if (status == 1) JS_ThrowTypeError("unable to convert to object");
        return nullptr;
    }
    *value = converted;
    ZQObjectBase* object = value->Kind() == KIND_OBJECT ? value->obj : nullptr;
    ScriptValue rooted = *value;
    VM_PutValue(cell, &rooted);
    return object;
}

// The string form of a container's key ("" for a string without text);
// null, having raised a TypeError or with one pending, when it has none.
// `name` keeps the text alive.
const char* KeyName(const ScriptValue* key, ScriptValue* name)
{
    const int32_t status = JS_ToString(name, key);
    if (status == 1) JS_ThrowTypeError("could not convert array-style access key to a string");
    if (status != 0) return nullptr;
    const char* text = ScriptValue_GetText(name);
    return text != nullptr ? text : "";
}

// ============================================================== arguments ===

// The cell that selector -13 names: argument `slot` of the current call at
// depth 0; deeper, the slot of the object reached from the scope `depth`
// steps out through its local variable 0 and that object's slot 1. Null
// when the chain cannot be followed; `make` makes a missing last cell.
ScriptValue* ArgumentCell(const SVMFrame* frame, int32_t id, bool make)
{
    const int32_t depth = (id >> 8) & 0xFF;
    const int32_t slot = id & 0xFF;
    if (depth == 0) return ArgumentValues != nullptr && slot < ArgumentCount ? &ArgumentValues[slot] : nullptr;
    ZQObjectBase* scope = frame->locals;
    for (int32_t step = 0; step < depth && scope != nullptr; ++step) scope = scope->outerScope;
    ZQObjectBase* holder = ObjectInCell(ObjectInCell(scope, 0), 1);
    if (holder == nullptr) return nullptr;
    return make ? Variable_GetSlotCell(holder, slot) : PeekCell(holder, slot);
}

// =============================================================== reads ===

bool ReadLocal(ZQObjectBase* locals, const SVarRef& ref, ScriptValue* result)
{
    if (locals == nullptr || locals->slotCount == 0) return false;
    ScriptValue* cell = Variable_GetSlotCell(locals, ref.id - kVMSlotIdBase);
    return cell != nullptr && Array_GetElement(result, cell, ref.index);
}

bool ReadLocalOrSelf(const SVMFrame* frame, const SVarRef& ref, ScriptValue* result)
{
    if (ref.id >= kVMSlotIdBase && frame->locals != nullptr && ReadLocal(frame->locals, ref, result)) return true;
    return frame->self != nullptr && Variable_GetValue(frame->self, ref.id, ref.index, result);
}

// The first scope from the locals outwards whose slot is set supplies the
// value; none leaves the result unset.
bool ReadScopeChain(ZQObjectBase* locals, const SVarRef& ref, ScriptValue* result)
{
    if (locals == nullptr) return false;
    const int32_t slot = ref.id - kVMSlotIdBase;
    if (slot < 0) return true;
    for (ZQObjectBase* scope = locals; scope != nullptr; scope = scope->outerScope) {
        if (uint32_t(slot) >= scope->slotCount) continue;
        ScriptValue* cell = PeekCell(scope, slot);
        if (cell != nullptr && cell->Kind() != KIND_UNSET) return Array_GetElement(result, cell, ref.index);
    }
    return true;
}

// A chain that cannot be followed reads as undefined.
void ReadArgument(const SVMFrame* frame, const SVarRef& ref, ScriptValue* result)
{
    const ScriptValue* cell = ArgumentCell(frame, ref.id, false);
    if (cell != nullptr) *result = *cell;
    else *result = ScriptValue();
}

bool ReadBySelector(const SVMFrame* frame, const SVarRef& ref, ScriptValue* result)
{
    switch (ref.selector) {
    case VM_SELECT_SELF: return Variable_GetValue(frame->self, ref.id, ref.index, result);
    case VM_SELECT_OTHER: return Variable_GetValue(frame->other, ref.id, ref.index, result);
    case VM_SELECT_NOONE: Variable_TargetNotFound = true; return false;
    case VM_SELECT_GLOBAL: return Variable_GetGlobal(ref.id, ref.index, result);
    case VM_SELECT_GLOBAL_OR_SELF:
        if (Variable_IsGlobalVar(ref.id)) return Variable_GetGlobal(ref.id, ref.index, result);
        return Variable_GetValue(frame->self, ref.id, ref.index, result);
    case VM_SELECT_LOCAL: return ReadLocal(frame->locals, ref, result);
    case VM_SELECT_LOCAL_OR_SELF: return ReadLocalOrSelf(frame, ref, result);
    case VM_SELECT_GLOBAL_SCOPE: return Variable_ScopeGet(ref.id, ref.index, result);
    case VM_SELECT_SCOPE_CHAIN: return ReadScopeChain(frame->locals, ref, result);
    case VM_SELECT_ARGUMENT: ReadArgument(frame, ref, result); return true;
    case VM_SELECT_NOTHING: return true;
    default: return VM_InstanceTargets.get(ref.selector, ref.id, ref.index, result);
    }
}

void ReportIndexError(SVMFrame* frame, const char* handler, const SVarRef& ref)
{
    const SArrayAccessError e = ArrayAccessError;
    ArrayAccessError.flag = 0;
    VM_Error(frame, "%s :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", handler,
             e.row, e.column, e.rowCount, e.rowLength, ref.selector, VarName(frame, ref.selector, ref.id), ref.id,
             ref.index);
}

// The reports after a read.
void CheckRead(SVMFrame* frame, const SVarRef& ref, const ScriptValue& result, bool read)
{
    if (result.Kind() == KIND_UNSET && !GC_Enabled)
        VM_Error(frame, "Variable %s.%s(%d, %d) not set before reading it.", TargetName(frame, ref.selector),
                 VarName(frame, ref.selector, ref.id), ref.id, ref.index);
    if (read) return;
    if (ArrayAccessError.flag != 0) return ReportIndexError(frame, "Push", ref);
    if (Variable_TargetNotFound)
        return VM_Error(frame, "Unable to find any instance for object index '%d' name '%s'", ref.selector,
                        Asset_GetName(ASSET_OBJECT, ref.selector));
    VM_Error(frame, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", ShownSelector(frame, ref.selector),
             VarName(frame, ref.selector, ref.id), ref.id, ref.index);
}

// A property of a script object: on an instance, its variable; on any
// other object, the first set cell of the slot along the prototype chain,
// an accessor pair giving its getter's result. Unset becomes undefined.
void ReadProperty(ZQObjectBase* object, const SVarRef& ref, ScriptValue* result)
{
    *result = ScriptValue::Unset();
    if (Variable_AsInstance(object) != nullptr) {
        Variable_GetValue(object, ref.id, ref.index, result);
    } else {
        const int32_t slot = ref.id - kVMSlotIdBase;
        for (ZQObjectBase* o = object; o != nullptr && result->Kind() == KIND_UNSET; o = o->prototype)
            if (ScriptValue* cell = PeekCell(o, slot)) Array_GetElement(result, cell, ref.index);
        if (IsAccessorPair(result)) {
            const ScriptValue pair = PairValue(result);
            JS_Accessor_Get(object, result, &pair);
        }
    }
    if (result->Kind() == KIND_UNSET) *result = ScriptValue();
}

// The object a read or write goes through, raising what the bad
// reference's kind calls for. Null when there is none to use.
ZQObjectBase* ResolveForRead(const SVMFrame* frame, const SVarRef& ref, uint8_t* cell, ScriptValue* value,
                             bool ignoreBad)
{
    ZQObjectBase* object = nullptr;
    switch (ObjectOf(value, &object)) {
    case EObjectUse::Object: return object;
    case EObjectUse::Null: return nullptr;
    case EObjectUse::Undefined:
        if (!ignoreBad) ThrowUnresolved(JS_ThrowTypeError, frame, ref);
        return nullptr;
    case EObjectUse::Unset:
        if (!ignoreBad) ThrowUnresolved(JS_ThrowReferenceError, frame, ref);
        return nullptr;
    case EObjectUse::Other: return ConvertInCell(cell, value);
    }
    return nullptr;
}

// Selector -9: the object on top becomes the result in its own cell.
uint8_t* ReadObjectOperand(SVMFrame* frame, const SVarRef& ref, uint8_t* stack)
{
    if (!VM_CanPop(frame, stack, kValueBytes)) return Underflow(frame, "Push", stack);
    ScriptValue object;
    VM_TakeValue(&object, stack);
    ScriptValue result;
    if (ZQObjectBase* o = ResolveForRead(frame, ref, stack, &object, VMIgnoreBadReferences))
        ReadProperty(o, ref, &result);
    VM_PutValue(stack, &result);
    return stack;
}

// container[key] of an object: an "Array" by element, any other object by
// the key's string form.
void ReadObjectElement(ZQObjectBase* object, const ScriptValue* container, const ScriptValue* key,
                       ScriptValue* result)
{
    if (object->className != nullptr && strcmp(object->className, "Array") == 0) {
        JS_GetElement(container, key, result);
        return;
    }
    ScriptValue name;
    if (const char* text = KeyName(key, &name)) JS_Object_Get(object, result, text);
}

// Selector -10: the container on top, the key below it, whose cell takes
// the result.
uint8_t* ReadContainer(SVMFrame* frame, const SVarRef& ref, uint8_t* stack)
{
    if (!VM_CanPop(frame, stack, 2 * kValueBytes)) return Underflow(frame, "Push", stack);
    ScriptValue container, key, result;
    VM_TakeValue(&container, stack);
    VM_TakeValue(&key, stack + kValueBytes);
    if (container.Kind() == KIND_ARRAY) {
        Array_GetElement(&result, &container, Real_TruncateToInt32(ScriptValue_ToReal(&key)));
    } else if (ZQObjectBase* object = ResolveForRead(frame, ref, stack, &container, false)) {
        ReadObjectElement(object, &container, &key, &result);
    }
    if (result.Kind() == KIND_UNSET) result = ScriptValue();
    VM_ClearCell(stack);
    VM_PutValue(stack + kValueBytes, &result);
    return stack + kValueBytes;
}

uint8_t* PushVariable(uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame)
{
    COwnerScope noOwner(nullptr);
    if (!VM_CanPop(frame, stack, RefStackBytes(word, operand))) return Underflow(frame, "Push", stack);
    SVarRef ref;
    stack = DecodeRef(word, operand, stack, &ref);
    if (SelectorStackBytes(ref) == kValueBytes) return ReadObjectOperand(frame, ref, stack);
    if (SelectorStackBytes(ref) > kValueBytes) return ReadContainer(frame, ref, stack);
    ScriptValue result = ScriptValue::Unset();
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    const bool read = ReadBySelector(frame, ref, &result);
    CheckRead(frame, ref, result, read);
    stack -= kValueBytes;
    VM_PutValue(stack, &result);
    return stack;
}

// ============================================================== constants ===

uint8_t* PushRaw(uint8_t* stack, const void* bytes, int32_t n)
{
    stack -= n;
    memcpy(stack, bytes, size_t(n));
    return stack;
}

// Entry i of the game's string table: the text of the record the entry
// names, bounded by the data image (a record without its zero ends at the
// image's end). False when the entry or its record lies outside.
bool GameString(int32_t index, const char** text, size_t* length)
{
    if (GameDataImage == nullptr || index < 0 || index >= Code_Chunks.stringCount) return false;
    const uint64_t entry = uint64_t(Code_Chunks.stringOffsets) + 4 * uint64_t(index);
    if (entry + 4 > GameDataImageSize) return false;
    uint32_t record;
    memcpy(&record, GameDataImage + entry, sizeof record);
    if (uint64_t(record) + 4 > GameDataImageSize) return false;
    *text = reinterpret_cast<const char*>(GameDataImage) + record + 4;
    *length = strnlen(*text, GameDataImageSize - record - 4);
    return true;
}

// A new record of count 1 holding a copy of the first `length` bytes;
// null when no memory is left.
RefCountedString* NewString(const char* text, size_t length)
{
    auto* record = new RefCountedString;
    if (record == nullptr) return nullptr;
    record->text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (record->text != nullptr) {
        memcpy(record->text, text, length);
        record->text[length] = '\0';
    }
    record->refCount = 1;
    record->length = record->text != nullptr ? int32_t(length) : 0;
    return record;
}

// The records pushes of the game's strings share within the outermost
// run, by string index: each made at its first push and held by a
// reference of its own until the run ends (VM_ForgetAppendedString), so
// that a push takes one more reference instead of a copy. Every value
// holding one sees a count above 1, so none writes over its text in
// place (those writers take only a record of count 1); they copy it. The
// table belongs to the data image and string table it was made from.
struct SSharedGameStrings {
    RefCountedString** records = nullptr;  // stringCount entries, null until pushed
    int32_t count = 0;
    const uint8_t* image = nullptr;
    uint32_t offsets = 0;
    std::vector<int32_t> made;             // indices holding a record
};
SSharedGameStrings s_gameStrings;

// The records string(n) shares within the outermost run for the whole
// numbers 0 to kVMSharedNumberStrings - 1, held as the game's strings are
// (each made at its first use, let go when the run ends).
RefCountedString* s_numberStrings[kVMSharedNumberStrings] = {};

void ForgetSharedGameStrings()
{
    for (const int32_t index : s_gameStrings.made) {
        RefCountedString::Release(s_gameStrings.records[index]);
        s_gameStrings.records[index] = nullptr;
    }
    s_gameStrings.made.clear();
}

void ForgetSharedNumberStrings()
{
    for (RefCountedString*& record : s_numberStrings) {
        RefCountedString::Release(record);
        record = nullptr;
    }
}

// A new shared record of number's text, or null.
__attribute__((noinline)) RefCountedString* ShareNumberString(int32_t number)
{
    char text[kScriptValueNumberTextSize];
    const ScriptValue value = ScriptValue::FromReal(double(number));
    const int32_t length = ScriptValue_NumberText(&value, text);
    RefCountedString* record = length >= 0 ? NewString(text, size_t(length)) : nullptr;
    if (record == nullptr || record->text == nullptr) {
        RefCountedString::Release(record);
        return nullptr;
    }
    s_numberStrings[number] = record;
    return record;
}

// A new shared record for string `index`, or null (with *found false
// when the table has no such entry).
__attribute__((noinline)) RefCountedString* ShareGameString(uint32_t index, bool* found)
{
    const char* text = nullptr;
    size_t length = 0;
    *found = GameString(int32_t(index), &text, &length);
    if (!*found) return nullptr;
    if (s_gameStrings.image != GameDataImage || s_gameStrings.offsets != Code_Chunks.stringOffsets ||
        s_gameStrings.count != Code_Chunks.stringCount) {
        ForgetSharedGameStrings();
        delete[] s_gameStrings.records;
        s_gameStrings.count = Code_Chunks.stringCount;
        s_gameStrings.records = new RefCountedString*[size_t(s_gameStrings.count)]();
        s_gameStrings.image = GameDataImage;
        s_gameStrings.offsets = Code_Chunks.stringOffsets;
    }
    RefCountedString* record = NewString(text, length);
    if (record == nullptr) return nullptr;
    s_gameStrings.records[index] = record;
    s_gameStrings.made.push_back(int32_t(index));
    RefCount_Lock();
    ++record->refCount;
    RefCount_Unlock();
    return record;
}

uint8_t* PushGameString(uint8_t* stack, const uint32_t* operand, SVMFrame* frame)
{
    const uint32_t index = *operand;
    RefCountedString* record = index < uint32_t(s_gameStrings.count) && s_gameStrings.image == GameDataImage &&
                                       s_gameStrings.offsets == Code_Chunks.stringOffsets
                                   ? s_gameStrings.records[index]
                                   : nullptr;
    if (record != nullptr) {
        RefCount_Lock();
        ++record->refCount;
        RefCount_Unlock();
    } else {
        bool found = false;
        record = ShareGameString(index, &found);
        if (!found) VM_Error(frame, "Push :: Execution Error - string index %u out of range", index);
    }
    return PushRaw(stack, &record, sizeof record);
}

// A string of the debugger expression's own table; an entry it left empty,
// and any push outside an evaluation (no table), pushes null. An index past
// the table fails the evaluation.
uint8_t* PushDebugString(uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame)
{
    RefCountedString* record = nullptr;
    const bool inTable = HasOperand(word) && *operand < uint32_t(VM_DebugStringCount);
    const char* text = inTable && VM_DebugStrings != nullptr ? VM_DebugStrings[*operand] : nullptr;
    if (text != nullptr) record = NewString(text, strlen(text));
    else if (!inTable && VM_DebugStrings != nullptr)
        VM_Error(frame, "Push :: Execution Error - debugger string index out of range");
    return PushRaw(stack, &record, sizeof record);
}

uint8_t* PushImmediate(uint32_t word, uint8_t* stack)
{
    const int32_t value = int16_t(word & 0xFFFF);
    return PushRaw(stack, &value, sizeof value);
}

// ================================================================= writes ===

// Stack bytes of the popped value by type 2: in layout 2 (value on top)
// and layout 5 (references on top); -1 is refused, 0 pops nothing.
struct SPopValueBytes {
    int8_t layout2;
    int8_t layout5;
};

constexpr SPopValueBytes kPopValueBytes[16] = {
    {8, 8}, {-1, -1}, {4, 4}, {8, 8}, {4, 4}, {16, 16}, {8, 8}, {-1, -1},
    {-1, 0}, {-1, 0}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1},
};

// The popped value as a ScriptValue (which holds nothing before).
void TakeTyped(const uint8_t* at, uint32_t type, bool layout5, ScriptValue* value)
{
    switch (type) {
    case VM_TYPE_DOUBLE: {
        double d;
        memcpy(&d, at, sizeof d);
        *value = ScriptValue::FromReal(d);
        break;
    }
    case VM_TYPE_INT32: *value = ScriptValue::FromReal(VM_LoadInt32(at)); break;
    case VM_TYPE_INT64: {
        int64_t i;
        memcpy(&i, at, sizeof i);
        *value = layout5 ? ScriptValue::FromInt64(i) : ScriptValue::FromReal(double(i));
        break;
    }
    case VM_TYPE_BOOL: *value = ScriptValue::FromBool(VM_LoadInt32(at) != 0); break;
    case VM_TYPE_VARIABLE: VM_TakeValue(value, at); break;
    case VM_TYPE_STRING:
        memcpy(static_cast<void*>(&value->str), at, sizeof value->str);
        value->kind = KIND_STRING;
        value->flags = 0;
        break;
    default: break;
    }
}

// What one pop took from the stack: the reference, the selector's objects
// (the object of -9; the container and key of -10) and the value.
struct SPopped {
    SVarRef ref;
    ScriptValue object;  // -9's object, -10's container
    ScriptValue key;     // -10's key
    ScriptValue value = ScriptValue::Unset();
    uint8_t* objectCell;  // where the object lay, for rooting a conversion
    uint8_t* end;         // the stack past everything popped
};

bool WriteLocal(ZQObjectBase* locals, const SVarRef& ref, ScriptValue* value)
{
    if (locals == nullptr || locals->slotCount == 0) return true;
    ScriptValue* cell = Variable_GetSlotCell(locals, ref.id - kVMSlotIdBase);
    if (cell == nullptr) return false;
    COwnerScope owner(locals);
    Array_AssignElement(cell, value, ref.index);
    return true;
}

// The first scope from the locals outwards whose slot is set takes the
// value; none fails.
bool WriteScopeChain(ZQObjectBase* locals, const SVarRef& ref, ScriptValue* value)
{
    const int32_t slot = ref.id - kVMSlotIdBase;
    for (ZQObjectBase* scope = locals; scope != nullptr && slot >= 0; scope = scope->outerScope) {
        if (uint32_t(slot) >= scope->slotCount) continue;
        ScriptValue* cell = PeekCell(scope, slot);
        if (cell == nullptr || cell->Kind() == KIND_UNSET) continue;
        COwnerScope owner(scope);
        Array_AssignElement(cell, value, ref.index);
        return true;
    }
    return false;
}

// A chain that cannot be followed is reported; nothing is stored.
bool WriteArgument(SVMFrame* frame, const SVarRef& ref, ScriptValue* value)
{
    ScriptValue* cell = ArgumentCell(frame, ref.id, true);
    if (cell == nullptr) {
        VM_Error(frame, "Unable to find any instance for argument scope '%d / %d'", ref.id & 0xFF, (ref.id >> 8) & 0xFF);
        return true;
    }
    Array_AssignElement(cell, value, ref.index);
    return true;
}

// A store on a script object: an instance's variable through the variable
// layer; on any other object the slot's cell found along the prototype
// chain, an accessor pair calling its setter. A store never writes into a
// prototype: a value found there (not an accessor) is shadowed by a new own
// property. A read-only cell, or a new property on an object that is not
// extensible, drops the value. A cell keeps its attributes; a new one gets
// enumerable, configurable and writable, less configurable under operand
// bit 28.
bool WriteProperty(ZQObjectBase* object, const SVarRef& ref, ScriptValue* value)
{
    if (Variable_AsInstance(object) != nullptr) return Variable_SetValue(object, ref.id, ref.index, value);
    const int32_t slot = ref.id - kVMSlotIdBase;
    if (slot < 0) return false;
    COwnerScope owner(object);
    ScriptValue* found = nullptr;
    ZQObjectBase* holder = object;
    for (; holder != nullptr; holder = holder->prototype) {
        found = PeekCell(holder, slot);
        if (found != nullptr && found->Kind() != KIND_UNSET) break;
        found = nullptr;
    }
    if (found != nullptr && IsAccessorPair(found)) {
        const ScriptValue pair = PairValue(found);
        JS_Accessor_Set(object, value, &pair);
        return true;
    }
    if (found != nullptr && (found->flags & VALUE_FLAG_WRITABLE) == 0) return true;
    ScriptValue* cell = holder == object ? found : nullptr;
    uint32_t flags = cell != nullptr ? cell->flags : kNewPropertyFlags;
    if (cell == nullptr) {
        if (!object->IsExtensible()) return true;
        if ((cell = Variable_GetSlotCell(object, slot)) == nullptr) return false;
        if ((ref.bits & kRefClearConfigurable) != 0) flags &= ~VALUE_FLAG_CONFIGURABLE;
    }
    Array_AssignElement(cell, value, ref.index);
    cell->flags = flags;
    return true;
}

// Selector -9's store, or -10's container, after the kind checks: null
// objects drop the value; other kinds are an error unless bad references
// are ignored.
ZQObjectBase* ResolveForWrite(const SVMFrame* frame, SPopped* p, const char* format)
{
    ZQObjectBase* object = nullptr;
    const EObjectUse use = ObjectOf(&p->object, &object);
    if (use == EObjectUse::Object || use == EObjectUse::Null) return object;
    if (!VMIgnoreBadReferences)
        ThrowFormatted(JS_ThrowTypeError, format, TargetName(frame, p->ref.selector),
                       VarName(frame, p->ref.selector, p->ref.id), p->ref.id, p->ref.index);
    return nullptr;
}

bool WriteContainer(const SVMFrame* frame, SPopped* p)
{
    if (p->object.Kind() == KIND_ARRAY) {
        Array_AssignElement(&p->object, &p->value, Real_TruncateToInt32(ScriptValue_ToReal(&p->key)));
        return true;
    }
    ZQObjectBase* object = ResolveForWrite(frame, p, "Variable %s[%s](%d, %d) cannot be resolved.");
    if (object == nullptr) return true;
    ScriptValue name;
    const char* text = KeyName(&p->key, &name);
    if (text == nullptr) return true;
    const ScriptValue* cell = PeekCell(object, Code_Variable_FindSlot(object, text));
    if (cell != nullptr && IsAccessorPair(cell)) {
        const ScriptValue pair = PairValue(cell);
        JS_Accessor_Set(object, &p->value, &pair);
    } else {
        JS_Object_Put(object, &p->value, text, false);
    }
    return true;
}

bool WriteInvalid(SVMFrame* frame, const SVarRef& ref)
{
    VM_Error(frame, "Pop :: Execution Error - Variable references invalid object (%d).%s", ref.selector,
             VarName(frame, ref.selector, ref.id));
    return true;
}

// True when the store is done (or reported or raised on its own).
bool StoreBySelector(SVMFrame* frame, SPopped* p)
{
    const SVarRef& ref = p->ref;
    ScriptValue* value = &p->value;
    if (NamesStackObjects(ref)) return WriteInvalid(frame, ref);
    switch (ref.selector) {
    case VM_SELECT_SELF: return Variable_SetValue(frame->self, ref.id, ref.index, value);
    case VM_SELECT_OTHER: return Variable_SetValue(frame->other, ref.id, ref.index, value);
    case VM_SELECT_GLOBAL: return Variable_SetGlobal(ref.id, ref.index, value);
    case VM_SELECT_GLOBAL_OR_SELF:
    case VM_SELECT_LOCAL_OR_SELF:
        if (Variable_IsGlobalVar(ref.id)) return Variable_SetGlobal(ref.id, ref.index, value);
        return Variable_SetValue(frame->self, ref.id, ref.index, value);
    case VM_SELECT_LOCAL: return WriteLocal(frame->locals, ref, value);
    case VM_SELECT_OBJECT: {
        ZQObjectBase* object = ResolveForWrite(frame, p, "Variable %s.%s(%d, %d) cannot be resolved.");
        return object == nullptr || WriteProperty(object, ref, value);
    }
    case VM_SELECT_CONTAINER: return WriteContainer(frame, p);
    case VM_SELECT_GLOBAL_SCOPE: return Variable_ScopeSet(ref.id, ref.index, value);
    case VM_SELECT_SCOPE_CHAIN: return WriteScopeChain(frame->locals, ref, value);
    case VM_SELECT_ARGUMENT: return WriteArgument(frame, ref, value);
    default:
        if (ref.selector >= 0) return VM_InstanceTargets.set(ref.selector, ref.id, ref.index, value);
        return WriteInvalid(frame, ref);
    }
}

void Store(SVMFrame* frame, SPopped* p)
{
    if ((p->ref.bits & kRefClearConfigurable) != 0) p->value.flags &= ~VALUE_FLAG_CONFIGURABLE;
    if (GC_Enabled && p->value.Kind() == KIND_UNSET) {
        ThrowFormatted(JS_ThrowReferenceError, "Attempting to set variable %s to an invalid value",
                       VarName(frame, p->ref.selector, p->ref.id));
        return;
    }
    ArrayAccessError.flag = 0;
    const bool stored = StoreBySelector(frame, p);
    if (ArrayAccessError.flag != 0) return ReportIndexError(frame, "Pop", p->ref);
    if (!stored)
        VM_Error(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                 VarName(frame, p->ref.selector, p->ref.id));
}

// =============================================================== delete ===

// Deletes an own property of a script object through its delete hook, or,
// without one, unsets a configurable cell (answering false for one that is
// not).
void DeleteProperty(ZQObjectBase* object, const char* name, int32_t slot, ScriptValue* result)
{
    if (object->deleteHook != nullptr) {
        object->deleteHook(object, result, name, false);
        return;
    }
    ScriptValue* cell = PeekCell(object, slot);
    const bool configurable = cell == nullptr || cell->Kind() == KIND_UNSET ||
                              (cell->flags & VALUE_FLAG_CONFIGURABLE) != 0;
    if (cell != nullptr && configurable) {
        COwnerScope owner(object);
        *cell = ScriptValue::Unset();
    }
    *result = ScriptValue::FromBool(configurable);
}

// -9 and -10: the object's property named by the variable (-9) or the
// key's string form (-10).
void DeleteOnObject(SVMFrame* frame, SPopped* p, ScriptValue* result)
{
    const bool byKey = p->ref.selector == VM_SELECT_CONTAINER;
    ZQObjectBase* object = nullptr;
    switch (ObjectOf(&p->object, &object)) {
    case EObjectUse::Unset: JS_ThrowReferenceError("Cannot find variable to delete"); return;
    case EObjectUse::Object: break;
    default:
        if (VMIgnoreBadReferences) *result = ScriptValue::FromReal(0.0);
        else ThrowUnresolved(JS_ThrowTypeError, frame, p->ref);
        return;
    }
    if (!byKey) {
        const int32_t slot = p->ref.id - kVMSlotIdBase;
        const char* property = Code_Variable_GetNameForScope(VM_FrameName(frame), kVariableScopeInstance, p->ref.id);
        return DeleteProperty(object, property, slot, result);
    }
    ScriptValue name;
    const char* text = KeyName(&p->key, &name);
    if (text == nullptr) return;
    DeleteProperty(object, text, Code_Variable_FindSlot(object, text), result);
}

// -12: the first scope whose slot is set decides. False when none has it.
bool DeleteInScopeChain(ZQObjectBase* locals, const SVarRef& ref, ScriptValue* result)
{
    const int32_t slot = ref.id - kVMSlotIdBase;
    for (ZQObjectBase* scope = locals; scope != nullptr && slot >= 0; scope = scope->outerScope) {
        ScriptValue* cell = uint32_t(slot) < scope->slotCount ? PeekCell(scope, slot) : nullptr;
        if (cell == nullptr || cell->Kind() == KIND_UNSET) continue;
        const bool configurable = (cell->flags & VALUE_FLAG_CONFIGURABLE) != 0;
        if (configurable) {
            COwnerScope owner(scope);
            *cell = ScriptValue();
        }
        *result = ScriptValue::FromBool(configurable);
        return true;
    }
    return false;
}

bool LocalHoldsUndefined(ZQObjectBase* locals, const SVarRef& ref)
{
    if (locals == nullptr || locals->slotCount == 0) return false;
    const ScriptValue* cell = PeekCell(locals, ref.id - kVMSlotIdBase);
    return cell != nullptr && cell->Kind() == KIND_UNDEFINED;
}

// The delete's answer into result (undefined after an exception). A delete
// that fails is reported and answers false, so that the stack keeps the
// shape its word gives it.
void Delete(SVMFrame* frame, SPopped* p, ScriptValue* result)
{
    const ScriptValue failed = ScriptValue::FromBool(false);
    if (NamesStackObjects(p->ref)) {
        *result = failed;
        return VM_Error(frame, "%s", kPopMalformedText);
    }
    switch (p->ref.selector) {
    case VM_SELECT_LOCAL: *result = ScriptValue::FromBool(LocalHoldsUndefined(frame->locals, p->ref)); return;
    case VM_SELECT_ARGUMENT: *result = failed; return;
    case VM_SELECT_GLOBAL_SCOPE: *result = ScriptValue::FromBool(Variable_ScopeDelete(p->ref.id, p->ref.index)); return;
    case VM_SELECT_SCOPE_CHAIN:
        if (DeleteInScopeChain(frame->locals, p->ref, result)) return;
        *result = failed;
        return VM_Error(frame, "Pop :: Execution Error - Variable set failed %s - read only variable?",
                        VarName(frame, p->ref.selector, p->ref.id));
    case VM_SELECT_OBJECT:
    case VM_SELECT_CONTAINER: return DeleteOnObject(frame, p, result);
    default: *result = failed; return VM_Error(frame, "%s", kPopMalformedText);
    }
}

// ============================================================== the pop ===

// Takes the reference, the selector's objects and the value, in the order
// of the layout, after checking that all of it lies on the stack. False,
// with nothing taken, after reporting an underflow.
bool TakePopOperands(uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame, SPopped* p)
{
    const bool layout5 = Type1(word) == VM_TYPE_VARIABLE;
    const SPopValueBytes sizes = kPopValueBytes[Type2(word)];
    const int32_t valueBytes = layout5 ? sizes.layout5 : sizes.layout2;
    uint8_t* refAt = layout5 ? stack : stack + valueBytes;
    if (!VM_CanPop(frame, stack, int32_t(refAt - stack) + RefStackBytes(word, operand))) return false;
    uint8_t* objectAt = DecodeRef(word, operand, refAt, &p->ref);
    const int32_t objectBytes = SelectorStackBytes(p->ref);
    uint8_t* valueAt = layout5 ? objectAt + objectBytes : stack;
    p->end = objectAt + objectBytes + (layout5 ? valueBytes : 0);
    if (!VM_CanPop(frame, stack, int32_t(p->end - stack))) return false;
    p->objectCell = objectAt;
    if (objectBytes > 0) VM_TakeValue(&p->object, objectAt);
    if (objectBytes > kValueBytes) VM_TakeValue(&p->key, objectAt + kValueBytes);
    TakeTyped(valueAt, Type2(word), layout5, &p->value);
    if (Type2(word) == VM_TYPE_UNDEFINED && p->ref.selector == VM_SELECT_SCOPE_CHAIN) p->value = ScriptValue();
    return true;
}

// Every 16-byte cell popped reads as undefined afterwards.
void ClearPopped(uint32_t word, uint8_t* stack, const SPopped& p)
{
    for (uint8_t* cell = p.objectCell; cell + kValueBytes <= p.objectCell + SelectorStackBytes(p.ref);
         cell += kValueBytes)
        VM_ClearCell(cell);
    if (Type2(word) != VM_TYPE_VARIABLE) return;
    VM_ClearCell(Type1(word) == VM_TYPE_VARIABLE ? p.end - kValueBytes : stack);
}

// The popped cells stay in place, where the collector sees what they hold,
// until the store is done.
uint8_t* PopVariable(uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame)
{
    const bool layout5 = Type1(word) == VM_TYPE_VARIABLE;
    const SPopValueBytes sizes = kPopValueBytes[Type2(word)];
    if ((layout5 ? sizes.layout5 : sizes.layout2) < 0) {
        VM_Error(frame, "Pop :: Execution Engine");
        return stack;
    }
    SPopped p;
    if (!TakePopOperands(word, stack, operand, frame, &p)) return Underflow(frame, "Pop", stack);
    if (!layout5 || Type2(word) != VM_TYPE_DELETE) {
        Store(frame, &p);
        ClearPopped(word, stack, p);
        return p.end;
    }
    ScriptValue result;
    Delete(frame, &p, &result);
    ClearPopped(word, stack, p);
    VM_PutValue(p.end - kValueBytes, &result);
    return p.end - kValueBytes;
}

// The swap form: exchanges the top element (of type 2's size s) with the s
// bytes below it, then moves the top by 4 times the signed bits 8-15. Bytes
// the move exposes read as zero.
uint8_t* PopSwap(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const int32_t size = VM_StackTypeSize(Type2(word));
    const int32_t distance = 4 * int8_t(word & 0xFF);
    const int32_t move = 4 * int8_t((word >> 8) & 0xFF);
    if (size == 0 || distance != size) {
        VM_Error(frame, "%s", kPopMalformedText);
        return stack;
    }
    if (!VM_CanPop(frame, stack, 2 * size) || !VM_CanPop(frame, stack, move < 0 ? 0 : move))
        return Underflow(frame, "Pop", stack);
    VM_RotateCells(stack, 1, 1, size);
    if (move >= 0) return stack + move;
    uint8_t* top = VM_EnsureStack(frame, stack, -move);
    if (top == nullptr) return stack;
    memset(top + move, 0, size_t(-move));
    return top + move;
}

}  // namespace

// ============================================================== handlers ===

namespace {

// The locals' cell of a slot in their slot array; null outside it.
inline ScriptValue* SlotArrayCell(ZQObjectBase* locals, int32_t slot)
{
    if (locals == nullptr || locals->slots == nullptr || uint32_t(slot) >= locals->slotCapacity) return nullptr;
    return &locals->slots[slot];
}

inline uint32_t KindWordAt(const uint8_t* cell)
{
    uint32_t kind;
    memcpy(&kind, cell + offsetof(ScriptValue, kind), sizeof kind);
    return kind;
}

// Slot ids start past every built-in variable's id, so no slot of self
// names a built-in.
static_assert(kBuiltinVariableMax <= kVMSlotIdBase);

// The cell of a plain variable reference (PlainVariableCell, below) whose
// selector (-13 or -1) is known and whose shape is checked already.
template <int32_t Selector>
__attribute__((always_inline)) inline ScriptValue* SelectedPlainCell(uint32_t bits, const SVMFrame* frame)
{
    const int32_t id = int32_t(bits & kRefIdMask);
    if constexpr (Selector == VM_SELECT_ARGUMENT) {
        if (((id >> 8) & 0xFF) != 0 || (id & 0xFF) >= ArgumentCount) return nullptr;
        return &ArgumentValues[id & 0xFF];
    } else {
        static_assert(Selector == VM_SELECT_SELF);
        // An id under the base wraps to a slot past any capacity a slot
        // array can have (over 2^32 - 10^5 cells).
        ZQObjectBase* self = frame->self;
        const uint32_t slot = uint32_t(id - kVMSlotIdBase);
        if (self == nullptr || self->slotCount == 0) return nullptr;
        return self->slots != nullptr && slot < self->slotCapacity ? &self->slots[slot] : nullptr;
    }
}

// SelectedPlainCell for two references of the same selector, both found
// or neither (false): self's slot array and the argument list are read
// once for the two.
template <int32_t Selector>
__attribute__((always_inline)) inline bool SelectedPlainCells(uint32_t first, uint32_t second, const SVMFrame* frame,
                                                              ScriptValue** a, ScriptValue** b)
{
    const uint32_t x = first & kRefIdMask;
    const uint32_t y = second & kRefIdMask;
    if constexpr (Selector == VM_SELECT_ARGUMENT) {
        if ((((x | y) >> 8) & 0xFF) != 0 || int32_t(std::max(x & 0xFF, y & 0xFF)) >= ArgumentCount) return false;
        *a = &ArgumentValues[x & 0xFF];
        *b = &ArgumentValues[y & 0xFF];
    } else {
        static_assert(Selector == VM_SELECT_SELF);
        ZQObjectBase* self = frame->self;
        const uint32_t i = x - uint32_t(kVMSlotIdBase);
        const uint32_t j = y - uint32_t(kVMSlotIdBase);
        if (self == nullptr || self->slotCount == 0 || self->slots == nullptr || std::max(i, j) >= self->slotCapacity)
            return false;
        *a = &self->slots[i];
        *b = &self->slots[j];
    }
    return true;
}

// The cell a plain variable reference (no index, the selector in the word,
// no flag bit) names when it is an argument of the current call (-13 at
// depth 0) or a variable slot of self (-1) in its slot array: the cells
// the general read and store reach through the same steps. Null for any
// other reference.
__attribute__((always_inline)) inline ScriptValue* PlainVariableCell(uint32_t word, uint32_t bits, const SVMFrame* frame)
{
    constexpr uint32_t kShape = kRefNoIndex | kRefSelectorInWord | kRefSelectorIsId | kRefClearConfigurable;
    if ((bits & kShape) != (kRefNoIndex | kRefSelectorInWord)) return nullptr;
    switch (int16_t(word & 0xFFFF)) {
    case VM_SELECT_ARGUMENT: return SelectedPlainCell<VM_SELECT_ARGUMENT>(bits, frame);
    case VM_SELECT_SELF: return SelectedPlainCell<VM_SELECT_SELF>(bits, frame);
    default: return nullptr;
    }
}

// An argument holding an object (a method value, a self) is read as a
// copy of its bits too, while the collector's barrier has nothing to note.
inline bool CopiesAsBits(uint32_t word, uint32_t kindWord)
{
    return kindWord == KIND_OBJECT && !GC_BarrierOn && int16_t(word & 0xFFFF) == VM_SELECT_ARGUMENT;
}

// A plain value of such a cell pushed bit for bit, as the general read
// copies it; null when the read must go the general way.
uint8_t* PushPlainVariable(uint32_t word, uint8_t* stack, const uint32_t* operand, const SVMFrame* frame)
{
    if (!HasOperand(word)) return nullptr;
    const ScriptValue* cell = PlainVariableCell(word, *operand, frame);
    if (cell == nullptr || !(VM_IsPlainKind(cell->kind) || CopiesAsBits(word, cell->kind))) return nullptr;
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    stack -= kValueBytes;
    memcpy(stack, static_cast<const void*>(cell), sizeof(ScriptValue));
    return stack;
}

// A plain value stored bit for bit into such a cell that owns nothing, as
// the general store assigns it; null when the store must go the general
// way.
uint8_t* PopPlainVariable(uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame)
{
    if (Type1(word) != VM_TYPE_VARIABLE || Type2(word) != VM_TYPE_VARIABLE || !HasOperand(word) ||
        !VM_CanPop(frame, stack, kValueBytes) || !VM_IsPlainKind(KindWordAt(stack)))
        return nullptr;
    ScriptValue* cell = PlainVariableCell(word, *operand, frame);
    if (cell == nullptr || cell->HoldsOwningKind()) return nullptr;
    ArrayAccessError.flag = 0;
    memcpy(static_cast<void*>(cell), stack, sizeof(ScriptValue));
    return stack + kValueBytes;
}

// ------------------------------------------------------ local elements ---
// A local array's element addressed by an index on the stack (the selector
// -7 in the word, no flag bit): the commonest indexed access of game code.
// When the element exists and holds a plain value, the read and the store
// move it bit for bit, as the general ones copy it; anything else (no such
// local, no array, an index outside it, a shared array to copy, a value or
// element that owns something) goes the general way, which reports.

inline bool IsLocalElementReference(uint32_t word, uint32_t bits)
{
    constexpr uint32_t kShape = kRefNoIndex | kRefSelectorInWord | kRefSelectorIsId | kRefClearConfigurable;
    return (bits & kShape) == kRefSelectorInWord && int16_t(word & 0xFFFF) == VM_SELECT_LOCAL;
}

// The local's cell when it holds an array with a record.
__attribute__((always_inline)) inline ScriptValue* LocalArrayCell(ZQObjectBase* locals, uint32_t bits)
{
    if (locals == nullptr || locals->slotCount == 0) return nullptr;
    ScriptValue* cell = SlotArrayCell(locals, int32_t(bits & kRefIdMask) - kVMSlotIdBase);
    return cell != nullptr && cell->kind == KIND_ARRAY && cell->arr != nullptr ? cell : nullptr;
}

// The record's element at a flat index, when it exists and holds a plain
// value (read) or nothing it owns (store).
__attribute__((always_inline)) inline ScriptValue* ExistingElement(RefCountedArray* record, int32_t index, bool plain)
{
    if (index < 0) return nullptr;
    // Most arrays have one row: no division for an index inside it.
    int32_t row = 0;
    int32_t column = index;
    if (index >= kArrayRowLength) {
        row = index / kArrayRowLength;
        column = index % kArrayRowLength;
    }
    if (row >= record->rowCount || column >= record->rows[row].length) return nullptr;
    ScriptValue* element = &record->rows[row].elements[column];
    return (plain ? VM_IsPlainKind(element->kind) : !element->HoldsOwningKind()) ? element : nullptr;
}

// The index on top, the element pushed in its place.
inline uint8_t* PushLocalElement(uint32_t word, uint8_t* stack, uint32_t bits, int32_t index, SVMFrame* frame)
{
    ScriptValue* cell = IsLocalElementReference(word, bits) ? LocalArrayCell(frame->locals, bits) : nullptr;
    const ScriptValue* element = cell != nullptr ? ExistingElement(cell->arr, index, true) : nullptr;
    if (element == nullptr) return nullptr;
    if (cell->arr->owner == nullptr) cell->arr->owner = cell;
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    stack -= kValueBytes;
    memcpy(stack, static_cast<const void*>(element), sizeof(ScriptValue));
    return stack;
}

// The value at `value` stored into the element; the popped value cell
// reads as undefined afterwards. False when the store must go the general
// way.
__attribute__((always_inline)) inline bool StoreLocalElement(uint32_t word, uint32_t bits, int32_t index, uint8_t* value, SVMFrame* frame)
{
    ScriptValue* cell = IsLocalElementReference(word, bits) && VM_IsPlainKind(KindWordAt(value))
                            ? LocalArrayCell(frame->locals, bits)
                            : nullptr;
    RefCountedArray* record = cell != nullptr ? cell->arr : nullptr;
    if (record == nullptr || (record->owner != cell && record->refCount != 1)) return false;
    ScriptValue* element = ExistingElement(record, index, false);
    if (element == nullptr) return false;
    if (record->owner == nullptr) record->owner = cell;
    ArrayAccessError.flag = 0;
    memcpy(static_cast<void*>(element), value, sizeof(ScriptValue));
    VM_ClearCell(value);
    return true;
}

// The general handlers' way in: a Push or Pop of variables with an operand
// whose index lies on top.
constexpr int32_t kIndexBytes = 4;

inline uint8_t* PushIndexedLocal(uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame)
{
    if (!HasOperand(word) || !VM_CanPop(frame, stack, kIndexBytes)) return nullptr;
    return PushLocalElement(word, stack + kIndexBytes, *operand, VM_LoadInt32(stack), frame);
}

inline uint8_t* PopIndexedLocal(uint32_t word, uint8_t* stack, const uint32_t* operand, SVMFrame* frame)
{
    if (Type1(word) != VM_TYPE_VARIABLE || Type2(word) != VM_TYPE_VARIABLE || !HasOperand(word) ||
        !VM_CanPop(frame, stack, kIndexBytes + kValueBytes))
        return nullptr;
    uint8_t* value = stack + kIndexBytes;
    return StoreLocalElement(word, *operand, VM_LoadInt32(stack), value, frame) ? value + kValueBytes : nullptr;
}

}  // namespace

uint8_t* DoPush(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if (Type1(word) == VM_TYPE_VARIABLE) {
        if (uint8_t* pushed = PushPlainVariable(word, stack, operand, frame)) return pushed;
        if (uint8_t* pushed = PushIndexedLocal(word, stack, operand, frame)) return pushed;
    }
    switch (Type1(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64: return PushRaw(stack, operand, 8);
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: return PushRaw(stack, operand, 4);
    case VM_TYPE_VARIABLE: return PushVariable(word, stack, operand, frame);
    case VM_TYPE_STRING: return PushGameString(stack, operand, frame);
    case VM_TYPE_DEBUG_STRING: return PushDebugString(word, stack, operand, frame);
    case VM_TYPE_IMMEDIATE: return PushImmediate(word, stack);
    default: return stack;
    }
}

uint8_t* DoPushI(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame*)
{
    return PushImmediate(word, stack);
}

// The cell of a slot of the object; unset when there is none.
static void CopySlot(ZQObjectBase* object, int32_t slot, ScriptValue* result)
{
    ScriptValue* cell = object != nullptr ? Variable_GetSlotCell(object, slot) : nullptr;
    if (cell != nullptr) *result = *cell;
}

namespace {

// A local pop's operand without index, popped selector or flag bit.
inline bool IsPlainPopReference(uint32_t bits)
{
    constexpr uint32_t kPlainRef = kRefNoIndex | kRefSelectorInWord;
    return (bits & (kPlainRef | kRefClearConfigurable)) == kPlainRef;
}

// The local pop's plain case, its operand plain: a plain value (of the
// kind word given) over a cell of the slot array that owns nothing.
inline ScriptValue* PlainPopCell(uint32_t valueKind, uint32_t bits, SVMFrame* frame)
{
    ZQObjectBase* locals = frame->locals;
    if (locals == nullptr || locals->slotCount == 0 || !VM_IsPlainKind(valueKind)) return nullptr;
    ScriptValue* cell = SlotArrayCell(locals, int32_t(bits & kRefIdMask) - kVMSlotIdBase);
    return cell != nullptr && !cell->HoldsOwningKind() ? cell : nullptr;
}

// The cell of the slot array a string popped into a plain local moves to,
// as the general pop's assignment leaves it: the stack's reference becomes
// the cell's, and a text the cell held is released. Null unless the value
// is a string and the cell holds nothing or a string.
inline ScriptValue* StringPopCell(uint32_t valueKind, uint32_t bits, SVMFrame* frame)
{
    ZQObjectBase* locals = frame->locals;
    if (valueKind != KIND_STRING || locals == nullptr || locals->slotCount == 0) return nullptr;
    ScriptValue* cell = SlotArrayCell(locals, int32_t(bits & kRefIdMask) - kVMSlotIdBase);
    return cell != nullptr && (!cell->HoldsOwningKind() || cell->kind == KIND_STRING) ? cell : nullptr;
}

}  // namespace

uint8_t* DoPushLocal(uint32_t, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const int32_t id = int32_t(*operand & kRefIdMask);
    if (const ScriptValue* cell = SlotArrayCell(frame->locals, id - kVMSlotIdBase); cell != nullptr) {
        if (VM_IsPlainKind(cell->kind)) {
            stack -= kValueBytes;
            memcpy(stack, static_cast<const void*>(cell), sizeof(ScriptValue));
            return stack;
        }
        // A string: the copy the general read makes, its bits and one more
        // reference to the text, without the temporaries.
        if (cell->kind == KIND_STRING) {
            RefCount_Lock();
            if (cell->str != nullptr) ++cell->str->refCount;
            RefCount_Unlock();
            stack -= kValueBytes;
            memcpy(stack, static_cast<const void*>(cell), sizeof(ScriptValue));
            return stack;
        }
    }
    ScriptValue result = ScriptValue::Unset();
    CopySlot(frame->locals, id - kVMSlotIdBase, &result);
    if (result.Kind() == KIND_UNSET)
        VM_Error(frame, "local variable %s(%d, %d) not set before reading it.",
                 VarName(frame, VM_SELECT_LOCAL, id), id, kArrayNoIndex);
    stack -= kValueBytes;
    VM_PutValue(stack, &result);
    return stack;
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const int32_t id = int32_t(*operand & kRefIdMask);
    ScriptValue result = ScriptValue::Unset();
    CopySlot(GlobalObject, id - kVMSlotIdBase, &result);
    if (result.Kind() == KIND_UNSET)
        VM_Error(frame, "global variable name '%s' index (%d) not set before reading it.",
                 VarName(frame, VM_SELECT_GLOBAL, id), id);
    stack -= kValueBytes;
    VM_PutValue(stack, &result);
    return stack;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const int32_t index = int32_t(*operand & kRefIdMask);
    ScriptValue result = ScriptValue::FromReal(0.0);
    if (const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(index))
        entry->getter(nullptr, kArrayNoIndex, &result);
    else
        VM_Error(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", index,
                 BuiltinVariables.count);
    stack -= kValueBytes;
    VM_PutValue(stack, &result);
    return stack;
}

uint8_t* DoPop(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if (uint8_t* popped = PopPlainVariable(word, stack, operand, frame)) return popped;
    if (uint8_t* popped = PopIndexedLocal(word, stack, operand, frame)) return popped;
    switch (Type1(word)) {
    case VM_TYPE_VARIABLE:
    case VM_TYPE_INT32: return PopVariable(word, stack, operand, frame);
    case VM_TYPE_IMMEDIATE: return PopSwap(word, stack, frame);
    default: VM_Error(frame, "%s", kPopMalformedText); return stack;
    }
}

// The general pop bound to its most frequent word: a plain store of a
// value into a local. Whatever else the word meets (an index, operand bit
// 28, an unset value while the collector is on, no locals, an id that
// names no local slot) goes the general way, so both behave alike.
uint8_t* DoPopLocal(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const uint32_t bits = *operand;
    if (IsPlainPopReference(bits) && VM_CanPop(frame, stack, kValueBytes)) {
        if (ScriptValue* cell = PlainPopCell(KindWordAt(stack), bits, frame)) {
            memcpy(static_cast<void*>(cell), stack, sizeof(ScriptValue));
            return stack + kValueBytes;
        }
        if (ScriptValue* cell = StringPopCell(KindWordAt(stack), bits, frame)) {
            if (cell->HoldsOwningKind()) ScriptValue_Free(cell);
            memcpy(static_cast<void*>(cell), stack, sizeof(ScriptValue));
            VM_ClearCell(stack);
            return stack + kValueBytes;
        }
    }
    if (uint8_t* popped = PopIndexedLocal(word, stack, operand, frame)) return popped;
    const int32_t slot = int32_t(bits & kRefIdMask) - kVMSlotIdBase;
    ZQObjectBase* locals = frame->locals;
    constexpr uint32_t kPlain = kRefNoIndex | kRefSelectorInWord;
    if ((bits & (kPlain | kRefClearConfigurable)) != kPlain || locals == nullptr || locals->slotCount == 0 ||
        slot < 0 || !VM_CanPop(frame, stack, kValueBytes))
        return PopVariable(word, stack, operand, frame);
    ScriptValue value;
    VM_TakeValue(&value, stack);
    ScriptValue* cell = Variable_GetSlotCell(locals, slot);
    if (cell == nullptr || (GC_Enabled && value.Kind() == KIND_UNSET)) {
        VM_PutValue(stack, &value);
        return PopVariable(word, stack, operand, frame);
    }
    {
        COwnerScope owner(locals);
        Array_AssignElement(cell, &value, kArrayNoIndex);
    }
    VM_ClearCell(stack);
    return stack + kValueBytes;
}

// A plain local copied to another takes no stack at all: the pair's value
// never needs to lie on the stack. Pre-decoding binds only pairs whose pop
// operand is plain; the run loop has moved pc and the instruction index
// past both instructions.
uint8_t* DoPushLocalPopLocal(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const ScriptValue* from = SlotArrayCell(frame->locals, int32_t(*operand & kRefIdMask) - kVMSlotIdBase);
    if (from == nullptr || (word >> 24) == 0xFF || (operand[1] >> 24) == 0xFF)
        return VM_RunApart(operand - 1, 2, stack, frame);
    ScriptValue* to = PlainPopCell(from->kind, operand[2], frame);
    if (to == nullptr) return VM_RunApart(operand - 1, 2, stack, frame);
    memmove(static_cast<void*>(to), static_cast<const void*>(from), sizeof(ScriptValue));
    return stack;
}

// ============================================================ fused runs ===

namespace {

const uint8_t* LocalBytes(const SVMFrame* frame, uint32_t reference)
{
    const ScriptValue* cell = SlotArrayCell(frame->locals, int32_t(reference & kRefIdMask) - kVMSlotIdBase);
    return reinterpret_cast<const uint8_t*>(cell);
}

// Words of the second push of a fused run, by its kind.
constexpr int32_t kPushWords[4] = {2, 3, 2, 1};

// The number the second push puts on the stack, read in place.
template <EVMFusedPush Push>
inline EVMFast PushedNumber(const uint32_t* push, const SVMFrame* frame, double* d, int32_t* i)
{
    if constexpr (Push == VM_FUSED_PUSH_LOCAL) {
        const uint8_t* cell = LocalBytes(frame, push[1]);
        return cell != nullptr ? VM_FastOperand(VM_TYPE_VARIABLE, cell, d, i) : VM_FAST_NONE;
    } else if constexpr (Push == VM_FUSED_PUSH_IMMEDIATE) {
        *i = int16_t(*push & 0xFFFF);
        *d = *i;
        return VM_FAST_INT32;
    } else {
        return VM_FastOperand(Push == VM_FUSED_PUSH_DOUBLE ? VM_TYPE_DOUBLE : VM_TYPE_INT32,
                              reinterpret_cast<const uint8_t*>(push + 1), d, i);
    }
}

// What a fused run's first instruction pushes: a local (PushLoc), a
// plain argument or self variable (a Push that PushPlainVariable takes),
// or an argument of the current call that pre-decoding found to name a
// slot under 256 at depth 0 (a Push whose shape it checked).
enum EFusedFirst { FIRST_LOCAL, FIRST_VARIABLE, FIRST_ARGUMENT };

// The cell of such an argument: the call's own argument array, without
// the general lookup's selector and depth; null past the arguments.
__attribute__((always_inline)) inline const ScriptValue* ArgumentSlotCell(uint32_t bits)
{
    const uint32_t slot = bits & 0xFF;
    if (int32_t(slot) >= ArgumentCount) return nullptr;
    // A count above 0 comes with its values (VM_Arguments.h).
    const ScriptValue* values = ArgumentValues;
    if (values == nullptr) __builtin_unreachable();
    return &values[slot];
}

// The cell a first push of a variable copies bit for bit, or null.
template <EFusedFirst First>
inline const uint8_t* VariableBytes(uint32_t word, const uint32_t* operand, const SVMFrame* frame)
{
    static_assert(First != FIRST_LOCAL, "a variable push");
    const ScriptValue* cell =
        First == FIRST_ARGUMENT ? ArgumentSlotCell(*operand) : PlainVariableCell(word, *operand, frame);
    return cell != nullptr && VM_IsPlainKind(cell->kind) ? reinterpret_cast<const uint8_t*>(cell) : nullptr;
}

// A cell's number as VM_FastOperand reads it when the cell must hold a
// plain value too: by its whole kind word, which is plain and a number only
// for these three kinds.
__attribute__((always_inline)) inline EVMFast PlainNumber(const ScriptValue* cell, double* d, int32_t* i)
{
    const uint32_t kind = cell->kind;
    if (__builtin_expect(kind == KIND_BOOL || kind == KIND_NUMBER, 1)) {
        *d = cell->real;
        return VM_FAST_REAL;
    }
    if (kind != KIND_INT32) return VM_FAST_NONE;
    *i = VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(cell));
    *d = *i;
    return VM_FAST_INT32;
}

// The run's first value and second push as numbers; false when either is
// not one (or its cell is none the fast paths read).
template <EVMFusedPush Push, EFusedFirst First = FIRST_LOCAL>
inline bool FusedOperands(uint32_t word, const uint32_t* operand, const SVMFrame* frame, EVMFast* left, double* a,
                          int32_t* x, EVMFast* right, double* b, int32_t* y)
{
    if constexpr (First == FIRST_LOCAL) {
        const uint8_t* cell = LocalBytes(frame, *operand);
        *left = cell != nullptr ? VM_FastOperand(VM_TYPE_VARIABLE, cell, a, x) : VM_FAST_NONE;
    } else {
        const ScriptValue* cell =
            First == FIRST_ARGUMENT ? ArgumentSlotCell(*operand) : PlainVariableCell(word, *operand, frame);
        *left = cell != nullptr ? PlainNumber(cell, a, x) : VM_FAST_NONE;
    }
    *right = *left != VM_FAST_NONE ? PushedNumber<Push>(operand + 1, frame, b, y) : VM_FAST_NONE;
    return *right != VM_FAST_NONE;
}

// A break word the debugger put over one of the run's instructions: the
// run goes apart, as the debugger loop would take it. Pre-decoding bound
// the run to words that are no break words, so only planted ones can be.
inline bool Patched(uint32_t first, const uint32_t* second, const uint32_t* third, const uint32_t* fourth)
{
    return __builtin_expect(Debug_BreakWordsPlanted, 0) &&
           ((first >> 24) == 0xFF || (*second >> 24) == 0xFF || (*third >> 24) == 0xFF || (*fourth >> 24) == 0xFF);
}

// Numbers from locals and constants go from cell to cell as the four
// instructions would leave them: the typed fast path's result, a value
// with no flags, copied by the plain local pop. False, with nothing done,
// when the run must go apart.
// The cells are those LocalBytes and PlainPopCell find, looked up with one
// reading of the locals' slot array, which *done keeps with the result
// for a comparison run after this one.
struct SArithmeticDone {
    const ScriptValue* slots;
    uint32_t capacity;
    uint32_t target;
    EVMFast result;
    double d;
    int32_t i;
};

template <EVMArith Op, EVMFusedPush Push>
__attribute__((always_inline)) inline bool ArithmeticInPlace(uint32_t word, const uint32_t* operand, SVMFrame* frame,
                                                             SArithmeticDone* done)
{
    const uint32_t* pop = operand + 1 + kPushWords[Push] + 1;
    const ZQObjectBase* locals = frame->locals;
    if (Patched(word, operand + 1, pop - 1, pop) || locals == nullptr || locals->slots == nullptr ||
        locals->slotCount == 0)
        return false;
    ScriptValue* const slots = locals->slots;
    const uint32_t capacity = locals->slotCapacity;
    const uint32_t first = (operand[0] & kRefIdMask) - uint32_t(kVMSlotIdBase);
    const uint32_t target = (pop[1] & kRefIdMask) - uint32_t(kVMSlotIdBase);
    if (first >= capacity || target >= capacity) return false;
    double a = 0, b = 0, d = 0;
    int32_t x = 0, y = 0, i = 0;
    const EVMFast left = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(&slots[first]), &a, &x);
    if (left == VM_FAST_NONE) return false;
    EVMFast right;
    if constexpr (Push == VM_FUSED_PUSH_LOCAL) {
        const uint32_t second = (operand[2] & kRefIdMask) - uint32_t(kVMSlotIdBase);
        if (second >= capacity) return false;
        right = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(&slots[second]), &b, &y);
    } else {
        right = PushedNumber<Push>(operand + 1, frame, &b, &y);
    }
    const EVMFast result = VM_FastArith(Op, left, a, x, right, b, y, &d, &i);
    ScriptValue* to = &slots[target];
    if (result == VM_FAST_NONE || to->HoldsOwningKind()) return false;
    const uint32_t kind = result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32;
    if (result == VM_FAST_REAL) to->real = d;
    else to->i64 = i;
    to->flags = 0;
    to->kind = kind;
    *done = {slots, capacity, target, result, d, i};
    return true;
}

// ------------------------------------------------ appending to a string

// The string the last in-place append grew, held by a reference of its
// own until the outermost run ends, so that it can be neither freed (and
// its address reused by another) nor grown by anyone else: while it is
// held, its text holds no zero byte before its length (the append
// measured it, then added measured pieces), and a local holding it is its
// one other holder when its count is 2.
RefCountedString* s_appended = nullptr;
// Bytes its text's block holds at least: what the append last asked the
// memory manager for.
uint64_t s_appendedRoom = 0;

// What a text block of `bytes` grows to: the next of 32, 48, 64, 96, 128,
// ... (each power of two and the point halfway to the next). The steps
// are fixed, so that a text grown piece by piece changes block only when
// it passes one, and each byte is copied a bounded number of times.
uint64_t AppendCapacity(uint64_t bytes)
{
    if (bytes <= 32) return 32;
    const uint64_t low = uint64_t(1) << (63 - __builtin_clzll(bytes - 1));
    return bytes <= low + low / 2 ? low + low / 2 : 2 * low;
}

// "s = s + t" for two string locals (PushLoc s, PushLoc t, the typed Add
// of two variables, the local pop into s), s's record held by s alone: t's
// text goes onto the end of s's, in s's own block grown to
// AppendCapacity, instead of both being copied into a new text. A string
// built piece by piece in a loop then costs time in its length, not in
// its length squared. The result is the one the four leave: the texts up
// to their zero bytes joined (so a text holding a zero byte before its
// recorded length goes apart), the value without flags. False, with
// nothing done, when the run must go apart: other kinds, a shared or
// empty record, a text kept in its record's own block (at an odd address,
// as memory-manager blocks start on 8-byte boundaries), no memory, or a
// text past kVMMaxStringBytes (which the general path reports).
__attribute__((noinline)) bool AppendInPlace(uint32_t word, const uint32_t* operand, SVMFrame* frame)
{
    const uint32_t* pop = operand + 1 + kPushWords[VM_FUSED_PUSH_LOCAL] + 1;
    const ZQObjectBase* locals = frame->locals;
    if (Patched(word, operand + 1, pop - 1, pop) || locals == nullptr || locals->slots == nullptr) return false;
    const uint32_t first = (operand[0] & kRefIdMask) - uint32_t(kVMSlotIdBase);
    const uint32_t second = (operand[2] & kRefIdMask) - uint32_t(kVMSlotIdBase);
    const uint32_t target = (pop[1] & kRefIdMask) - uint32_t(kVMSlotIdBase);
    if (first != target || first >= locals->slotCapacity || second >= locals->slotCapacity) return false;
    ScriptValue* to = &locals->slots[first];
    const ScriptValue* piece = &locals->slots[second];
    if (to->Kind() != KIND_STRING || piece->Kind() != KIND_STRING) return false;
    RefCountedString* own = to->str;
    const RefCountedString* added = piece->str;
    const bool known = own == s_appended;
    if (own == nullptr || added == nullptr || own == added || own->refCount != (known ? 2 : 1) ||
        own->text == nullptr || added->text == nullptr || reinterpret_cast<uintptr_t>(own->text) % 8 != 0)
        return false;
    if (!known && strlen(own->text) != size_t(own->length)) return false;
    const int64_t length = own->length;
    const int64_t total = length + int64_t(strlen(added->text));
    if (total > kVMMaxStringBytes) return false;
    // The held string's block has the room last asked for; any other, or
    // one that needs more, asks the memory manager.
    char* text = own->text;
    if (!known || uint64_t(total) + 1 > s_appendedRoom) {
        const uint64_t room = AppendCapacity(uint64_t(total) + 1);
        text = static_cast<char*>(MemoryManager_Realloc(own->text, room, __FILE__, __LINE__));
        if (text == nullptr) return false;
        s_appendedRoom = room;
    }
    memcpy(text + length, added->text, size_t(total - length));
    text[total] = 0;
    own->text = text;
    own->length = int32_t(total);
    to->flags = 0;
    if (!known) {
        RefCount_Lock();
        ++own->refCount;
        RefCount_Unlock();
        RefCountedString::Release(s_appended);
        s_appended = own;
    }
    return true;
}

template <EVMArith Op, EVMFusedPush Push>
uint8_t* FusedArithmetic(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    SArithmeticDone done;
    if (ArithmeticInPlace<Op, Push>(word, operand, frame, &done)) return stack;
    if constexpr (Op == VM_ARITH_ADD && Push == VM_FUSED_PUSH_LOCAL) {
        if (AppendInPlace(word, operand, frame)) return stack;
    }
    return VM_RunApart(operand - 1, 4, stack, frame);
}

// With two numbers the comparison takes its fast path, which reports
// nothing, and the branch jumps or falls through: the pushes, the
// comparison's bool and its pop leave the stack as it was. False, with
// nothing done, when the run must go apart; *jump tells whether the
// branch is taken.
// A first push of a variable clears the read's error marks, as
// PushPlainVariable does.
template <EVMFusedPush Push, EFusedFirst First>
__attribute__((always_inline)) inline bool CompareInPlace(uint32_t word, const uint32_t* operand, const SVMFrame* frame,
                                                          bool* jump)
{
    const uint32_t* second = operand + 1;
    const uint32_t* compare = second + kPushWords[Push];
    const uint32_t* branch = compare + 1;
    EVMFast left, right;
    double a = 0, b = 0;
    int32_t x = 0, y = 0;
    if (Patched(word, second, compare, branch) ||
        !FusedOperands<Push, First>(word, operand, frame, &left, &a, &x, &right, &b, &y))
        return false;
    if constexpr (First != FIRST_LOCAL) {
        Variable_TargetNotFound = false;
        ArrayAccessError.flag = 0;
    }
    const bool when = ((*branch >> 24) & 0x1F) == VM_OP_BT;
    *jump = VM_FastCompare((*compare >> 8) & 0xF, left, a, x, right, b, y, Math_Epsilon) == when;
    return true;
}

// The branch that ends a fused run, taken: pc stands right after the
// branch word (the loop moved it past the run, or the handler past the
// comparison it did too). Pre-decoding bound the run only over a branch
// that lands on an instruction start or the end of the code, so the target
// needs no check and its instruction index comes from the offset map that
// decoding made.
// The frame's pc and instruction index as a place, and back.
__attribute__((always_inline)) inline SVMNextPlace PlaceOf(const SVMFrame* frame)
{
    return SVMNextPlace{frame->pc, frame->instructionIndex};
}

__attribute__((always_inline)) inline void PutPlace(SVMFrame* frame, SVMNextPlace place)
{
    frame->pc = place.pc;
    frame->instructionIndex = place.instructionIndex;
}

__attribute__((always_inline)) inline void TakeRunBranch(SVMNextPlace* place, const SVMFrame* frame,
                                                         uint32_t branchWord)
{
    const int32_t target = place->pc - 4 + (int32_t(branchWord << 9) >> 9) * 4;
    place->pc = target;
    place->instructionIndex = frame->offsetToIndex[uint32_t(target) >> 2];
}

__attribute__((always_inline)) inline void TakeRunBranch(SVMFrame* frame, uint32_t branchWord)
{
    const int32_t target = frame->pc - 4 + (int32_t(branchWord << 9) >> 9) * 4;
    frame->pc = target;
    frame->instructionIndex = frame->offsetToIndex[uint32_t(target) >> 2];
}

template <EVMFusedPush Push, EFusedFirst First = FIRST_LOCAL>
uint8_t* FusedCompareBranch(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    bool jump = false;
    if (!CompareInPlace<Push, First>(word, operand, frame, &jump)) return VM_RunApart(operand - 1, 4, stack, frame);
    if (jump) TakeRunBranch(frame, operand[kPushWords[Push] + 2]);
    return stack;
}

// A plain argument against a constant (if n < 2 ...): the comparison run of
// FusedCompareBranch with the argument read straight from its cell and the
// constant from the code, one form for each comparison kind and branch
// sense. Pre-decoding bound it only to a reference of the argument shape
// with a slot under 256, so the run checks the slot against the call's
// arguments and the cell's kind alone. Whether the branch is taken (the
// read's error marks cleared), or -1, with nothing done, when the run must
// go apart; the caller has looked for planted break words. The argument's
// cell, which then holds a number, a bool or an int32, goes to *compared
// when asked for.
template <EVMFusedPush Push, uint32_t Kind, bool WhenTrue>
__attribute__((always_inline)) inline int32_t ArgumentCompare(const uint32_t* operand,
                                                              const ScriptValue** compared = nullptr)
{
    static_assert(Push != VM_FUSED_PUSH_LOCAL, "the second push is a constant");
    const ScriptValue* cell = ArgumentSlotCell(*operand);
    if (cell == nullptr) return -1;
    if (compared != nullptr) *compared = cell;
    const uint32_t kind = cell->kind;
    double b = 0;
    int32_t y = 0;
    const EVMFast right = PushedNumber<Push>(operand + 1, nullptr, &b, &y);
    double d;
    if (__builtin_expect(kind == KIND_BOOL || kind == KIND_NUMBER, 1)) {
        d = cell->real - b;
    } else if (kind == KIND_INT32) {
        const int32_t x = VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(cell));
        d = right == VM_FAST_INT32 ? double(int32_t(uint32_t(x) - uint32_t(y))) : double(x) - b;
    } else {
        return -1;
    }
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    return int32_t(VM_TestDifference(Kind, d, Math_Epsilon) == WhenTrue);
}

template <EVMFusedPush Push, uint32_t Kind, bool WhenTrue>
uint8_t* FusedArgumentCompareBranch(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const uint32_t* branch = operand + 1 + kPushWords[Push] + 1;
    const int32_t jump =
        Patched(word, operand + 1, branch - 1, branch) ? -1 : ArgumentCompare<Push, Kind, WhenTrue>(operand);
    if (jump < 0) return VM_RunApart(operand - 1, 4, stack, frame);
    if (jump != 0) TakeRunBranch(frame, *branch);
    return stack;
}

// The bits of a plain value at `cell` returned from the innermost script
// call, which left nothing else on its stack: they go to the caller's
// result cell (leaving the call releases the arguments, which cannot
// touch a plain value's bits).
__attribute__((always_inline)) inline uint8_t* ReturnPlainCell(const uint8_t* cell, SVMFrame* frame)
{
    return VM_PopCallReturning(frame, VM_Load<uint64_t>(cell), VM_Load<uint64_t>(cell + 8));
}

// The comparison run of FusedArgumentCompareBranch whose branch, not
// taken, falls onto a Push of such an argument and a Ret of it (if n < 2
// then return n), the form pre-decoding binds there: the run's span is the
// comparison's, and with the branch not taken the handler returns the
// argument too, as FusedReturnVariable would next, when it can do that in
// place; otherwise pc stands on the Push, whose own handler goes on.
//
// Its body takes where the code goes on from `place` (past the span) and
// leaves it there, moved by a taken branch or by the return to the
// caller's place (VM_PopCallReturningAt); once the run left it (the run
// gone apart) the frame holds where the code goes on, and *left says so.
// The fast loop keeps the place in registers; the handler keeps it in the
// frame.
template <EVMFusedPush Push, uint32_t Kind, bool WhenTrue>
__attribute__((always_inline)) inline uint8_t* ArgumentCompareReturnAt(uint32_t word, uint8_t* stack,
                                                                       uint32_t* operand, SVMFrame* frame,
                                                                       SVMNextPlace* place, bool* left)
{
    const uint32_t* branch = operand + 1 + kPushWords[Push] + 1;
    const uint32_t* push = branch + 1;
    const ScriptValue* compared = nullptr;
    const int32_t jump = Patched(word, operand + 1, branch - 1, branch)
                             ? -1
                             : ArgumentCompare<Push, Kind, WhenTrue>(operand, &compared);
    *left = false;
    if (jump < 0) {
        PutPlace(frame, *place);
        *left = true;
        return VM_RunApart(operand - 1, 4, stack, frame);
    }
    if (jump != 0) {
        TakeRunBranch(place, frame, *branch);
        return stack;
    }
    if (__builtin_expect(frame->depth <= 0 || stack != reinterpret_cast<const uint8_t*>(frame->record) ||
                             Patched(*push, push + 2, push + 2, push + 2),
                         0))
        return stack;
    // The argument compared (if n < 2 then return n) holds a plain number
    // already; any other is looked up and checked.
    const ScriptValue* cell = compared;
    if (__builtin_expect(((push[1] ^ *operand) & 0xFF) != 0, 0)) {
        cell = ArgumentSlotCell(push[1]);
        if (cell == nullptr || !VM_IsPlainKind(cell->kind)) return stack;
    }
    // The run goes on in the caller, from the place the return answers.
    const auto* record = reinterpret_cast<const SVMCallRecord*>(stack);
    const auto low = VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(cell));
    const auto high = VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(cell) + 8);
    SVMGoOn on;
    // Any other return puts the frame at the caller's place before anything
    // reads it there.
    if (__builtin_expect(!VMCallPaths::PopPlainCallAt(frame, record, low, high, &on), 0))
        on = VM_PopCallReturningAt(frame, record, low, high);
    *place = on.place;
    return on.stack;
}

template <EVMFusedPush Push, uint32_t Kind, bool WhenTrue>
uint8_t* FusedArgumentCompareReturn(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    SVMNextPlace place = PlaceOf(frame);
    bool left = false;
    stack = ArgumentCompareReturnAt<Push, Kind, WhenTrue>(word, stack, operand, frame, &place, &left);
    if (!left) PutPlace(frame, place);
    return stack;
}

// The comparison run after a fused arithmetic run when its local is not
// the arithmetic's target: CompareInPlace's own reads, out of the way.
// -1 when the run is not done here, else whether the branch is taken.
template <EVMFusedPush Next>
__attribute__((noinline)) int32_t CompareOtherLocal(const uint32_t* next, const SVMFrame* frame)
{
    bool jump = false;
    return CompareInPlace<Next, FIRST_LOCAL>(next[0], next + 1, frame, &jump) ? int32_t(jump) : -1;
}

// CompareInPlace for the comparison run of a local right after a fused
// arithmetic run (done): a local naming the arithmetic's target reads the
// result just stored there (of the kind Result, as a and x), and a second
// local comes from the slot array the arithmetic read. -1 when the run is
// not done here, else whether the branch is taken. A Kind of 1 to 6 is the
// comparison's kind and WhenTrue the branch's sense (BT), as pre-decoding
// read them from the words; Kind 0 reads both from the words here.
template <EVMFusedPush Next, EVMFast Result, uint32_t Kind, bool WhenTrue>
__attribute__((always_inline)) inline int32_t CompareAfterArithmetic(const uint32_t* next, const SVMFrame* frame,
                                                                     const SArithmeticDone& done, double a, int32_t x)
{
    if (__builtin_expect((next[1] & kRefIdMask) - uint32_t(kVMSlotIdBase) != done.target, 0))
        return CompareOtherLocal<Next>(next, frame);
    const uint32_t* second = next + 2;
    const uint32_t* compare = second + kPushWords[Next];
    const uint32_t* branch = compare + 1;
    if (Patched(next[0], second, compare, branch)) return -1;
    double b = 0;
    int32_t y = 0;
    EVMFast right;
    if constexpr (Next == VM_FUSED_PUSH_LOCAL) {
        const uint32_t other = (second[1] & kRefIdMask) - uint32_t(kVMSlotIdBase);
        if (other >= done.capacity) return -1;
        right = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(&done.slots[other]), &b, &y);
    } else {
        right = PushedNumber<Next>(second, nullptr, &b, &y);
    }
    if (right == VM_FAST_NONE) return -1;
    const bool whole = Result == VM_FAST_INT32 && right == VM_FAST_INT32;
    const double d = whole ? double(int32_t(uint32_t(x) - uint32_t(y))) : a - b;
    if constexpr (Kind != 0) return int32_t(VM_TestDifference(Kind, d, Math_Epsilon) == WhenTrue);
    const bool when = ((*branch >> 24) & 0x1F) == VM_OP_BT;
    return int32_t(VM_TestDifference((*compare >> 8) & 0xF, d, Math_Epsilon) == when);
}

// A fused arithmetic run followed at once by a fused comparison run of a
// local (i += 1; loop back while i < n): the arithmetic's four as
// FusedArithmetic does them, then, when the comparison's four take the
// fast path too, those as well, with pc and the instruction index moved
// past them (as a branch moves them) before the branch. The loop's span is
// the arithmetic's: the comparison keeps its own handler for branches that
// land on it, and runs through it whenever it cannot be done here.
// Its body takes and leaves the place as ArgumentCompareReturnAt does.
template <EVMArith Op, EVMFusedPush Push, EVMFusedPush Next, uint32_t Kind = 0, bool WhenTrue = false>
__attribute__((always_inline)) inline uint8_t* ArithmeticCompareAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                                   SVMFrame* frame, SVMNextPlace* place, bool* left)
{
    SArithmeticDone done;
    *left = false;
    if (!ArithmeticInPlace<Op, Push>(word, operand, frame, &done)) {
        PutPlace(frame, *place);
        *left = true;
        return VM_RunApart(operand - 1, 4, stack, frame);
    }
    constexpr int32_t kArithmeticWords = 2 + kPushWords[Push] + 1 + 2;
    constexpr int32_t kCompareWords = 2 + kPushWords[Next] + 1 + 1;
    const uint32_t* next = operand - 1 + kArithmeticWords;
    const int32_t jump = done.result == VM_FAST_REAL
                             ? CompareAfterArithmetic<Next, VM_FAST_REAL, Kind, WhenTrue>(next, frame, done, done.d, 0)
                             : CompareAfterArithmetic<Next, VM_FAST_INT32, Kind, WhenTrue>(next, frame, done,
                                                                                           double(done.i), done.i);
    if (jump < 0) return stack;
    place->pc += 4 * kCompareWords;
    place->instructionIndex += 4;
    if (jump != 0) TakeRunBranch(place, frame, next[kCompareWords - 1]);
    return stack;
}

template <EVMArith Op, EVMFusedPush Push, EVMFusedPush Next, uint32_t Kind = 0, bool WhenTrue = false>
uint8_t* FusedArithmeticCompare(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    SVMNextPlace place = PlaceOf(frame);
    bool left = false;
    stack = ArithmeticCompareAt<Op, Push, Next, Kind, WhenTrue>(word, stack, operand, frame, &place, &left);
    if (!left) PutPlace(frame, place);
    return stack;
}

// A plain argument or self variable, a second push of a number and a
// typed Add, Sub, Mul or Div of the two: the arithmetic's 16-byte result
// pushed as the three instructions leave it. One that would leave less
// than the headroom below the stack goes apart, where the stack grows.
// The three done in place: the result pushed below `stack` into *pushed;
// false, with nothing done, when they must go apart. `last` is the run's
// last word, which a planted break word may cover too.
// `kRoom`: bytes more that must lie free below the result (a call's).
template <EVMArith Op, EVMFusedPush Push, EFusedFirst First, int32_t kRoom = 0>
__attribute__((always_inline)) inline bool VariableArithmeticInPlace(uint32_t word, uint8_t* stack,
                                                                     const uint32_t* operand, const SVMFrame* frame,
                                                                     const uint32_t* last, uint8_t** pushed)
{
    const uint32_t* op = operand + 1 + kPushWords[Push];
    EVMFast left, right;
    double a = 0, b = 0, d = 0;
    int32_t x = 0, y = 0, i = 0;
    EVMFast result = VM_FAST_NONE;
    if (!Patched(word, operand + 1, op, last) &&
        __builtin_expect(stack - frame->stack >= kVMStackHeadroom + kValueBytes + kRoom, 1) &&
        FusedOperands<Push, First>(word, operand, frame, &left, &a, &x, &right, &b, &y))
        result = VM_FastArith(Op, left, a, x, right, b, y, &d, &i);
    if (result == VM_FAST_NONE) return false;
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    stack -= kValueBytes;
    // One 16-byte store: a callee that returns its argument reads the cell
    // whole, and a read of it across two stores still on their way to
    // memory waits for both to land.
    static_assert(KIND_NUMBER == 0, "a real's cell is its bits and a zero word");
    if (result == VM_FAST_REAL)
        _mm_storeu_pd(reinterpret_cast<double*>(stack), _mm_set_sd(d));
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(stack),
                         _mm_set_epi64x(int64_t(uint64_t(KIND_INT32) << 32), int64_t(i)));
    *pushed = stack;
    return true;
}

template <EVMArith Op, EVMFusedPush Push, EFusedFirst First>
uint8_t* FusedVariableArithmetic(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const uint32_t* op = operand + 1 + kPushWords[Push];
    uint8_t* pushed = nullptr;
    if (!VariableArithmeticInPlace<Op, Push, First>(word, stack, operand, frame, op, &pushed))
        return VM_RunApart(operand - 1, kVMVariableArithmeticCount, stack, frame);
    return pushed;
}

// ------------------------------------------- operations by a constant

// The operations of the constant runs: EVMArith's four, then Mod.
constexpr int32_t kConstantMod = 4;
constexpr int32_t kConstantOperationCount = 5;

template <int32_t Op>
__attribute__((always_inline)) inline EVMFast ConstantOperation(EVMFast left, double a, int32_t x, EVMFast right,
                                                                double b, int32_t y, double* d, int32_t* i)
{
    if constexpr (Op == kConstantMod) return VM_FastRemainder(left, a, x, right, b, y, d, i);
    else return VM_FastArith(EVMArith(Op), left, a, x, right, b, y, d, i);
}

// The 16-byte number a typed operation leaves on the stack, at `cell`.
inline void StoreNumberCell(uint8_t* cell, EVMFast result, double d, int32_t i)
{
    if (result == VM_FAST_REAL) VM_Store(cell, d);
    else VM_Store<int64_t>(cell, i);
    VM_Store<uint64_t>(cell + 8, uint64_t(result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32) << 32);
}

// A push of a number (EVMFusedPush, not a local) and a typed Add, Sub,
// Mul, Div or Mod of the variable below it by that number (h = (h * 31 +
// c) mod 2^32 ends so), with ToLocal the plain local pop of the result
// too. Both numbers: the result replaces the variable on the stack, or
// goes into the local when it owns nothing, as the instructions would
// leave it; anything else runs them apart. The stack never grows here.
template <int32_t Op, EVMFusedPush Push, bool ToLocal>
uint8_t* FusedConstantOperation(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    uint32_t* const at = operand - 1;
    const uint32_t* op = at + kPushWords[Push];
    const uint32_t* pop = op + 1;
    constexpr int32_t kCount = ToLocal ? 3 : 2;
    if (!Patched(word, op, ToLocal ? pop : op, op) && VM_CanPop(frame, stack, kValueBytes)) {
        double a = 0, b = 0, d = 0;
        int32_t x = 0, y = 0, i = 0;
        const EVMFast left = VM_FastOperand(VM_TYPE_VARIABLE, stack, &a, &x);
        const EVMFast right = PushedNumber<Push>(at, frame, &b, &y);
        const EVMFast result = ConstantOperation<Op>(left, a, x, right, b, y, &d, &i);
        if (result != VM_FAST_NONE) {
            if constexpr (!ToLocal) {
                StoreNumberCell(stack, result, d, i);
                return stack;
            } else {
                const uint32_t kind = result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32;
                if (IsPlainPopReference(pop[1])) {
                    if (ScriptValue* cell = PlainPopCell(kind, pop[1], frame)) {
                        StoreNumberCell(reinterpret_cast<uint8_t*>(cell), result, d, i);
                        return stack + kValueBytes;
                    }
                }
            }
        }
    }
    return VM_RunApart(at, kCount, stack, frame);
}

// A PushLoc, a push of a number (not a local) and a typed Add, Sub, Mul,
// Div or Mod of the two (i mod 100, h * 31): the local a number, the
// result is pushed as the three leave it; anything else, or a push that
// would leave less than the headroom below the stack, runs them apart.
template <int32_t Op, EVMFusedPush Push>
uint8_t* FusedLocalOperation(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const uint32_t* op = operand + 1 + kPushWords[Push];
    if (!Patched(word, operand + 1, op, op) && stack - frame->stack >= kVMStackHeadroom + kValueBytes) {
        double a = 0, b = 0, d = 0;
        int32_t x = 0, y = 0, i = 0;
        const uint8_t* cell = LocalBytes(frame, *operand);
        const EVMFast left = cell != nullptr ? VM_FastOperand(VM_TYPE_VARIABLE, cell, &a, &x) : VM_FAST_NONE;
        const EVMFast right = PushedNumber<Push>(operand + 1, frame, &b, &y);
        const EVMFast result = ConstantOperation<Op>(left, a, x, right, b, y, &d, &i);
        if (result != VM_FAST_NONE) {
            stack -= kValueBytes;
            StoreNumberCell(stack, result, d, i);
            return stack;
        }
    }
    return VM_RunApart(operand - 1, kVMVariableArithmeticCount, stack, frame);
}

// A typed Add of the two variables on top of the stack, then the constant
// run after it ((h * 31 + c) mod 2^32): both sums and the operation done
// at once when all are numbers, else the instructions run apart.
template <int32_t Op, EVMFusedPush Push, bool ToLocal>
uint8_t* SumConstantOperationAt(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    uint32_t* const at = operand - 1;
    const uint32_t* push = operand;
    const uint32_t* op = push + kPushWords[Push];
    const uint32_t* pop = op + 1;
    constexpr int32_t kCount = ToLocal ? 4 : 3;
    if (!Patched(word, push, op, ToLocal ? pop : op) && VM_CanPop(frame, stack, 2 * kValueBytes)) {
        double a = 0, b = 0, s = 0, c = 0, d = 0;
        int32_t x = 0, y = 0, t = 0, z = 0, i = 0;
        const EVMFast right = VM_FastOperand(VM_TYPE_VARIABLE, stack, &b, &y);
        const EVMFast left = VM_FastOperand(VM_TYPE_VARIABLE, stack + kValueBytes, &a, &x);
        const EVMFast sum = VM_FastArith(VM_ARITH_ADD, left, a, x, right, b, y, &s, &t);
        if (sum == VM_FAST_INT32) s = t;
        const EVMFast constant = PushedNumber<Push>(push, frame, &c, &z);
        const EVMFast result = ConstantOperation<Op>(sum, s, t, constant, c, z, &d, &i);
        if (result != VM_FAST_NONE) {
            if constexpr (!ToLocal) {
                StoreNumberCell(stack + kValueBytes, result, d, i);
                return stack + kValueBytes;
            } else {
                const uint32_t kind = result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32;
                if (IsPlainPopReference(pop[1])) {
                    if (ScriptValue* cell = PlainPopCell(kind, pop[1], frame)) {
                        StoreNumberCell(reinterpret_cast<uint8_t*>(cell), result, d, i);
                        return stack + 2 * kValueBytes;
                    }
                }
            }
        }
    }
    return VM_RunApart(at, kCount, stack, frame);
}

__attribute__((noinline)) uint8_t* SumModuloGenerally(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                      SVMFrame* frame)
{
    return SumConstantOperationAt<kConstantMod, VM_FUSED_PUSH_DOUBLE, true>(word, stack, operand, frame);
}

// The sum's remainder by a power of two into a local ((h * 31 + c) mod
// 2^32 = h), out of the way of the general case: two numbers whose sum is
// a whole number from +0 to below 2^63, a double constant from 1 to 2^62
// that is a power of two (VM_WholeRemainder), and a plain local pop into a
// cell that owns nothing. The result is the number SumConstantOperationAt
// stores there; null, with nothing done, for anything else.
__attribute__((always_inline)) inline uint8_t* SumModuloPowerOfTwoToLocal(uint32_t word, uint8_t* stack,
                                                                        const uint32_t* operand, SVMFrame* frame)
{
    const uint32_t* push = operand;
    const uint32_t* op = push + kPushWords[VM_FUSED_PUSH_DOUBLE];
    const uint32_t* pop = op + 1;
    if (Patched(word, push, op, pop) || !VM_CanPop(frame, stack, 2 * kValueBytes) || !IsPlainPopReference(pop[1]))
        return nullptr;
    double a = 0, b = 0, s = 0, c = 0, r = 0;
    int32_t x = 0, y = 0, t = 0, z = 0;
    const EVMFast right = VM_FastOperand(VM_TYPE_VARIABLE, stack, &b, &y);
    const EVMFast left = VM_FastOperand(VM_TYPE_VARIABLE, stack + kValueBytes, &a, &x);
    const EVMFast sum = VM_FastArith(VM_ARITH_ADD, left, a, x, right, b, y, &s, &t);
    if (sum == VM_FAST_NONE) return nullptr;
    if (sum == VM_FAST_INT32) s = t;
    PushedNumber<VM_FUSED_PUSH_DOUBLE>(push, frame, &c, &z);
    if (!VM_WholeRemainder(s, c, &r)) return nullptr;
    ScriptValue* cell = PlainPopCell(KIND_NUMBER, pop[1], frame);
    if (cell == nullptr) return nullptr;
    StoreNumberCell(reinterpret_cast<uint8_t*>(cell), VM_FAST_REAL, r, 0);
    return stack + 2 * kValueBytes;
}

// The sum and the constant run as one handler. Mod by a double into a
// local tries the remainder by a power of two first, the general case
// kept out of line so that the first needs no registers saved.
template <int32_t Op, EVMFusedPush Push, bool ToLocal>
uint8_t* FusedSumConstantOperation(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if constexpr (Op == kConstantMod && Push == VM_FUSED_PUSH_DOUBLE && ToLocal) {
        if (uint8_t* done = SumModuloPowerOfTwoToLocal(word, stack, operand, frame)) return done;
        return SumModuloGenerally(word, stack, operand, frame);
    } else {
        return SumConstantOperationAt<Op, Push, ToLocal>(word, stack, operand, frame);
    }
}

template <int32_t Op, EVMFusedPush Push>
constexpr TVMHandler kSumConstantRow[2] = {FusedSumConstantOperation<Op, Push, false>,
                                           FusedSumConstantOperation<Op, Push, true>};

template <int32_t Op>
constexpr const TVMHandler* kSumConstantOf[3] = {kSumConstantRow<Op, VM_FUSED_PUSH_DOUBLE>,
                                                 kSumConstantRow<Op, VM_FUSED_PUSH_INT32>,
                                                 kSumConstantRow<Op, VM_FUSED_PUSH_IMMEDIATE>};

constexpr const TVMHandler* const* kSumConstant[kConstantOperationCount] = {
    kSumConstantOf<VM_ARITH_ADD>, kSumConstantOf<VM_ARITH_SUB>, kSumConstantOf<VM_ARITH_MUL>,
    kSumConstantOf<VM_ARITH_DIV>, kSumConstantOf<kConstantMod>};

template <int32_t Op, EVMFusedPush Push>
constexpr TVMHandler kConstantOperationRow[3] = {FusedConstantOperation<Op, Push, false>,
                                                 FusedConstantOperation<Op, Push, true>,
                                                 FusedLocalOperation<Op, Push>};

// By operation, then push (double, int32, immediate), then form: the
// constant's two, its three into a local, from a PushLoc.
template <int32_t Op>
constexpr const TVMHandler* kConstantOperationOf[3] = {kConstantOperationRow<Op, VM_FUSED_PUSH_DOUBLE>,
                                                       kConstantOperationRow<Op, VM_FUSED_PUSH_INT32>,
                                                       kConstantOperationRow<Op, VM_FUSED_PUSH_IMMEDIATE>};

constexpr const TVMHandler* const* kConstantOperations[kConstantOperationCount] = {
    kConstantOperationOf<VM_ARITH_ADD>, kConstantOperationOf<VM_ARITH_SUB>, kConstantOperationOf<VM_ARITH_MUL>,
    kConstantOperationOf<VM_ARITH_DIV>, kConstantOperationOf<kConstantMod>};

// What the run loop does after one instruction that left less than the
// headroom below the stack or raised an exception, for the instruction at
// `pc` that a fused handler ran last: the stack grows, and an unwinding
// exception goes to its handler (as VM_RunApart does for each of its
// instructions).
__attribute__((noinline, cold)) uint8_t* AfterLastInstruction(SVMFrame* frame, uint8_t* stack, uint32_t pc)
{
    if (stack - frame->stack < kVMStackHeadroom) {
        if (uint8_t* grown = VM_EnsureStack(frame, stack, kVMStackHeadroom)) stack = grown;
    }
    if (!JS_ExceptionUnwinding) return stack;
    return VM_UnwindException(frame, stack, pc);
}

// A PushI and the Conv from int32 to variable after it (a constant
// argument): the number pushed as a 16-byte cell, as the two leave it.
// One that would leave less than the headroom below the stack goes apart,
// where the stack grows.
uint8_t* FusedImmediateNumber(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if (Patched(word, operand, operand, operand) || stack - frame->stack < kVMStackHeadroom + kValueBytes)
        return VM_RunApart(operand - 1, kVMImmediateNumberCount, stack, frame);
    stack -= kValueBytes;
    VM_Store(stack, double(int16_t(word & 0xFFFF)));
    VM_Store<uint64_t>(stack + 8, uint64_t(KIND_NUMBER) << 32);
    return stack;
}

// Two such pairs in a row (two constant arguments): both numbers pushed
// as the four leave them.
// Its body takes the place as VariableUpdateAt does.
__attribute__((always_inline)) inline uint8_t* ImmediateNumbersAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                                  SVMFrame* frame, SVMNextPlace place, bool* left)
{
    *left = Patched(word, operand, operand + 1, operand + 2) || stack - frame->stack < kVMStackHeadroom + 2 * kValueBytes;
    if (*left) {
        PutPlace(frame, place);
        return VM_RunApart(operand - 1, 2 * kVMImmediateNumberCount, stack, frame);
    }
    stack -= 2 * kValueBytes;
    VM_Store(stack + kValueBytes, double(int16_t(word & 0xFFFF)));
    VM_Store<uint64_t>(stack + kValueBytes + 8, uint64_t(KIND_NUMBER) << 32);
    VM_Store(stack, double(int16_t(operand[1] & 0xFFFF)));
    VM_Store<uint64_t>(stack + 8, uint64_t(KIND_NUMBER) << 32);
    return stack;
}

uint8_t* FusedImmediateNumbers(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    bool left = false;
    return ImmediateNumbersAt(word, stack, operand, frame, PlaceOf(frame), &left);
}

// A PushI and a pop of the int32 into a plain local (i = 0): the number
// stored as the pop stores it, when the local lies in the slot array and
// owns nothing; anything else goes apart.
uint8_t* FusedImmediateToLocal(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    ZQObjectBase* const locals = frame->locals;
    ScriptValue* cell = nullptr;
    if (!Patched(word, operand, operand, operand) && locals != nullptr && locals->slotCount != 0)
        cell = SlotArrayCell(locals, int32_t(operand[1] & kRefIdMask) - kVMSlotIdBase);
    if (cell == nullptr || cell->HoldsOwningKind())
        return VM_RunApart(operand - 1, kVMImmediateToLocalCount, stack, frame);
    ArrayAccessError.flag = 0;
    cell->real = double(int16_t(word & 0xFFFF));
    VM_Store<uint64_t>(reinterpret_cast<uint8_t*>(cell) + 8, uint64_t(KIND_NUMBER) << 32);
    return stack;
}

// PushPlainVariable for a reference whose selector is known and whose
// shape pre-decoding checked: the pushed bits, with the flags of a read
// left to the caller.
template <int32_t Selector>
__attribute__((always_inline)) inline uint8_t* PushSelectedVariable(uint32_t bits, uint8_t* stack,
                                                                     const SVMFrame* frame)
{
    const ScriptValue* cell = SelectedPlainCell<Selector>(bits, frame);
    if (cell == nullptr) return nullptr;
    const uint32_t kind = cell->kind;
    if (!(VM_IsPlainKind(kind) || (Selector == VM_SELECT_ARGUMENT && kind == KIND_OBJECT && !GC_BarrierOn)))
        return nullptr;
    stack -= kValueBytes;
    memcpy(stack, static_cast<const void*>(cell), sizeof(ScriptValue));
    return stack;
}

// Two plain argument or self variables (their selectors known from
// pre-decoding) pushed for a method call right after them (the self value,
// then the function: method(object, ...)): both copied bit for bit as
// PushPlainVariable copies them, then the call of the function value as
// DoCall makes it when the loop runs it next. A push that must go the
// general way goes apart with what follows it.
template <int32_t First, int32_t Second>
__attribute__((always_inline)) inline uint8_t*
FusedPushPushCall(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    uint32_t* second = operand + 1;
    uint32_t* call = operand + 3;
    uint8_t* first = !Patched(word, second, call, call) &&
                             stack - frame->stack >= kVMStackHeadroom + 2 * kValueBytes + kVMCallRoom
                         ? PushSelectedVariable<First>(*operand, stack, frame)
                         : nullptr;
    if (first == nullptr) return VM_RunApart(operand - 1, kVMPushPushCallCount, stack, frame);
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    uint8_t* both = PushSelectedVariable<Second>(second[1], first, frame);
    if (both == nullptr) return VM_RunApart(second, kVMPushPushCallCount - 1, first, frame);
    const uint32_t callPc = uint32_t(frame->pc) - 4;
    // Pre-decoding bound this form to a call word of type 5, and no break
    // word covers it (Patched): DoCall would call the function value.
    stack = VM_CallFunctionValue(int32_t(*call & 0xFFFF), both, frame);
    if (__builtin_expect(stack - frame->stack < kVMStackHeadroom || JS_ExceptionUnwinding, 0))
        stack = AfterLastInstruction(frame, stack, callPc);
    return stack;
}

// Two constant numbers pushed (ImmediateNumbersAt) right before the
// method call that takes them as its arguments (FusedPushPushCall's span
// after theirs): the call goes on at once, from the frame put past its span
// as the loop would put it. Numbers that go apart leave the call to its
// own span.
constexpr int32_t kNumbersWords = 2 * kVMImmediateNumberCount;
constexpr int32_t kPushPushCallBytes = 20;

template <int32_t First, int32_t Second>
__attribute__((always_inline)) inline uint8_t* MethodCallAfterNumbers(uint8_t* stack, uint32_t* operand,
                                                                      SVMFrame* frame, SVMNextPlace place)
{
    PutPlace(frame, SVMNextPlace{place.pc + kPushPushCallBytes, place.instructionIndex + kVMPushPushCallCount});
    uint32_t* const call = operand + kNumbersWords - 1;
    return FusedPushPushCall<First, Second>(*call, stack, call + 1, frame);
}

template <int32_t First, int32_t Second>
uint8_t* FusedNumbersThenMethodCall(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const SVMNextPlace place = PlaceOf(frame);
    bool left = false;
    stack = ImmediateNumbersAt(word, stack, operand, frame, place, &left);
    if (left) return stack;
    return MethodCallAfterNumbers<First, Second>(stack, operand, frame, place);
}

// Every method call the lean entry left, for the fast loop: made the
// general way (VM_CallFunctionValue) from the frame put past the call's
// span, the loop's checks after it as FusedPushPushCall makes them.
__attribute__((noinline)) SVMGoOn CallFunctionValueOtherwiseAt(int32_t n, uint8_t* stack, SVMFrame* frame,
                                                               SVMNextPlace next)
{
    PutPlace(frame, next);
    stack = VM_CallFunctionValue(n, stack, frame);
    if (__builtin_expect(stack - frame->stack < kVMStackHeadroom || JS_ExceptionUnwinding, 0))
        stack = AfterLastInstruction(frame, stack, uint32_t(next.pc) - 4);
    return {stack, PlaceOf(frame)};
}

// The objects two plain argument variables pushed for a method call hold
// (the self value, then the function: method(object, ...)), when both hold
// objects that their pushes would copy bit for bit (PushSelectedVariable);
// false otherwise. `operand` is the first push's operand.
__attribute__((always_inline)) inline bool ArgumentObjects(const uint32_t* operand, ZQObjectBase** function,
                                                           ZQObjectBase** self)
{
    ScriptValue* selfCell = nullptr;
    ScriptValue* calleeCell = nullptr;
    if (!SelectedPlainCells<VM_SELECT_ARGUMENT>(operand[0], operand[2], nullptr, &selfCell, &calleeCell) ||
        selfCell->kind != KIND_OBJECT || calleeCell->kind != KIND_OBJECT || GC_BarrierOn)
        return false;
    *function = calleeCell->obj;
    *self = selfCell->obj;
    return true;
}

// FusedPushPushCall of two argument variables for the fast loop, which
// keeps where the code goes on past the span (`next`) in registers and goes
// on from the place it answers. A call of a function object on an object
// with room to spare is tried first without the pushes: the lean method
// entry (VMCallPaths::EnterPlainMethodAt), in line, lays its record over
// where they would go, runs no code and answers the callee's start, so
// that nothing is left for the loop's checks. Every other call pushes the
// two and is made the general way from the frame, which takes `next`
// first. A caller that has just tried the lean entry on the same two
// objects says so (kLeanTried).
template <bool kLeanTried = false>
__attribute__((always_inline)) inline SVMGoOn PushPushCallAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                             SVMFrame* frame, SVMNextPlace next)
{
    uint32_t* second = operand + 1;
    uint32_t* call = operand + 3;
    const int32_t n = int32_t(*call & 0xFFFF);
    const bool room = stack - frame->stack >= kVMStackHeadroom + 2 * kValueBytes + kVMCallRoom;
    ZQObjectBase* function = nullptr;
    ZQObjectBase* self = nullptr;
    if (!kLeanTried &&
        __builtin_expect(room && !Debug_BreakWordsPlanted && ArgumentObjects(operand, &function, &self), 1)) {
        Variable_TargetNotFound = false;
        ArrayAccessError.flag = 0;
        SVMGoOn on;
        if (__builtin_expect(VMCallPaths::EnterPlainMethodAt(n, stack, function, self, frame, next, &on), 1))
            return on;
    }
    uint8_t* first = room && !Patched(word, second, call, call)
                         ? PushSelectedVariable<VM_SELECT_ARGUMENT>(*operand, stack, frame)
                         : nullptr;
    if (__builtin_expect(first == nullptr, 0)) {
        PutPlace(frame, next);
        stack = VM_RunApart(operand - 1, kVMPushPushCallCount, stack, frame);
        return {stack, PlaceOf(frame)};
    }
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    uint8_t* both = PushSelectedVariable<VM_SELECT_ARGUMENT>(second[1], first, frame);
    if (__builtin_expect(both == nullptr, 0)) {
        PutPlace(frame, next);
        stack = VM_RunApart(second, kVMPushPushCallCount - 1, first, frame);
        return {stack, PlaceOf(frame)};
    }
    return CallFunctionValueOtherwiseAt(n, both, frame, next);
}

// FusedNumbersThenMethodCall of two argument variables for the fast loop,
// as PushPushCallAt: with no break word planted, room for the numbers, the
// two values and the call, and two objects, the numbers are pushed and the
// lean entry tried at once; anything else is the numbers' way and then the
// call's, from the place past the numbers.
__attribute__((always_inline)) inline SVMGoOn NumbersThenMethodCallAt(uint32_t word, uint8_t* stack,
                                                                      uint32_t* operand, SVMFrame* frame,
                                                                      SVMNextPlace next)
{
    uint32_t* const call = operand + kNumbersWords - 1;
    const SVMNextPlace past{next.pc + kPushPushCallBytes, next.instructionIndex + kVMPushPushCallCount};
    ZQObjectBase* function = nullptr;
    ZQObjectBase* self = nullptr;
    if (__builtin_expect(stack - frame->stack >= kVMStackHeadroom + 4 * kValueBytes + kVMCallRoom &&
                             !Debug_BreakWordsPlanted && ArgumentObjects(call + 1, &function, &self),
                         1)) {
        uint8_t* const args = stack - 2 * kValueBytes;
        VM_Store(args + kValueBytes, double(int16_t(word & 0xFFFF)));
        VM_Store<uint64_t>(args + kValueBytes + 8, uint64_t(KIND_NUMBER) << 32);
        VM_Store(args, double(int16_t(operand[1] & 0xFFFF)));
        VM_Store<uint64_t>(args + 8, uint64_t(KIND_NUMBER) << 32);
        Variable_TargetNotFound = false;
        ArrayAccessError.flag = 0;
        SVMGoOn on;
        if (__builtin_expect(
                VMCallPaths::EnterPlainMethodAt(int32_t(call[4] & 0xFFFF), args, function, self, frame, past, &on), 1))
            return on;
        return PushPushCallAt<true>(*call, args, call + 1, frame, past);
    }
    bool left = false;
    stack = ImmediateNumbersAt(word, stack, operand, frame, next, &left);
    if (__builtin_expect(left, 0)) return {stack, PlaceOf(frame)};
    return PushPushCallAt(*call, stack, call + 1, frame, past);
}

// A call of a script by a constant id that follows another instruction in
// one run, when it is not the common call: through its own handler, as the
// loop would run it (pc and the instruction index already stand past the
// call, where it returns to), then what the loop does after it.
__attribute__((noinline)) uint8_t* CallScriptAfterRun(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                      SVMFrame* frame)
{
    const uint32_t callPc = uint32_t(frame->pc) - kVMDirectCallBytes;
    stack = VM_CallScriptDirect(word, stack, operand, frame);
    if (__builtin_expect(stack - frame->stack < kVMStackHeadroom || JS_ExceptionUnwinding, 0))
        stack = AfterLastInstruction(frame, stack, callPc);
    return stack;
}

// Such an arithmetic run whose result is the one argument of a call of a
// script by a constant id (f(n - 1)): the three done in place, then the
// call. The common call enters the script with room to spare and runs no
// code, so it leaves nothing for the loop's checks after it.
template <EVMArith Op, EVMFusedPush Push, EFusedFirst First>
__attribute__((always_inline)) inline uint8_t*
FusedVariableArithmeticCall(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    uint32_t* call = operand + 1 + kPushWords[Push] + 1;
    uint8_t* pushed = nullptr;
    if (!VariableArithmeticInPlace<Op, Push, First, kVMCallRoom>(word, stack, operand, frame, call, &pushed))
        return VM_RunApart(operand - 1, kVMVariableArithmeticCount + 1, stack, frame);
    return VM_CallScriptLeanOr(*call, pushed, call + 1, frame, CallScriptAfterRun);
}

// FusedVariableArithmeticCall for the fast loop, which keeps where the code
// goes on past the span (`next`) in registers and goes on from the place
// it answers: the callee's start after the common call (VM_CallScriptLeanAt),
// the frame's otherwise, which then took `next` first.
template <EVMArith Op, EVMFusedPush Push, EFusedFirst First>
__attribute__((always_inline)) inline SVMGoOn VariableArithmeticCallAt(uint32_t word, uint8_t* stack,
                                                                       uint32_t* operand, SVMFrame* frame,
                                                                       SVMNextPlace next)
{
    uint32_t* call = operand + 1 + kPushWords[Push] + 1;
    uint8_t* pushed = nullptr;
    if (__builtin_expect(
            !VariableArithmeticInPlace<Op, Push, First, kVMCallRoom>(word, stack, operand, frame, call, &pushed), 0)) {
        PutPlace(frame, next);
        stack = VM_RunApart(operand - 1, kVMVariableArithmeticCount + 1, stack, frame);
        return {stack, PlaceOf(frame)};
    }
    SVMGoOn on;
    if (__builtin_expect(VMCallPaths::EnterCachedAt(*call, pushed, call + 1, frame, next, &on), 1)) return on;
    return VM_CallScriptLeanAt(*call, pushed, call + 1, frame, next, CallScriptAfterRun);
}

// The update of `to` by two plain values that are not both reals, or
// false when it must go apart.
template <EVMArith Op>
__attribute__((noinline)) bool MixedUpdate(const ScriptValue* first, const ScriptValue* other, ScriptValue* to)
{
    double a = 0, b = 0, d = 0;
    int32_t x = 0, y = 0, i = 0;
    if (!VM_IsPlainKind(first->kind) || !VM_IsPlainKind(other->kind) || to->HoldsOwningKind()) return false;
    const EVMFast left = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(first), &a, &x);
    const EVMFast right = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(other), &b, &y);
    const EVMFast result = VM_FastArith(Op, left, a, x, right, b, y, &d, &i);
    if (result == VM_FAST_NONE) return false;
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    if (result == VM_FAST_REAL) to->real = d;
    else to->i64 = i;
    to->flags = 0;
    to->kind = result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32;
    return true;
}

// What FusedVariableUpdate does with anything but two reals into a target
// that owns nothing: kept apart, so the common path saves no registers.
// Any of the cells may be null (a reference the run does not read in
// place).
template <EVMArith Op>
__attribute__((noinline, cold)) uint8_t* UpdateOtherwise(uint8_t* stack, uint32_t* operand, SVMFrame* frame,
                                                         const ScriptValue* first, const ScriptValue* other,
                                                         ScriptValue* to)
{
    if (first == nullptr || other == nullptr || to == nullptr || !MixedUpdate<Op>(first, other, to))
        return VM_RunApart(operand - 1, kVMVariableUpdateCount, stack, frame);
    return stack;
}

// Two plain argument or self variables (their selectors known from
// pre-decoding, which checked the three references' shapes), a typed Add,
// Sub, Mul or Div of the two and a pop into a third (self.x = self.x +
// argument0): with two numbers and a target that owns nothing, the result
// goes from cell to cell as the four instructions would leave it, the
// stack untouched. The pop's selector is Target, or 0 when pre-decoding
// found it to name the first variable's reference (self.x = self.x + ...):
// it pops into that cell.
//
// Its body takes the place past the span, which it leaves alone while
// the run stays in this call; otherwise the frame takes it first, and
// *left says so (ArgumentCompareReturnAt).
template <EVMArith Op, int32_t First, int32_t Second, int32_t Target>
__attribute__((always_inline)) inline uint8_t* VariableUpdateAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                                SVMFrame* frame, SVMNextPlace place, bool* left)
{
    uint32_t* second = operand + 1;
    uint32_t* pop = operand + 4;
    ScriptValue* const first = !Patched(word, second, operand + 3, pop) ? SelectedPlainCell<First>(*operand, frame)
                                                                        : nullptr;
    const ScriptValue* const other = first != nullptr ? SelectedPlainCell<Second>(second[1], frame) : nullptr;
    ScriptValue* to = first;
    if constexpr (Target != 0) to = SelectedPlainCell<Target>(pop[1], frame);
    if (__builtin_expect(other != nullptr && to != nullptr &&
                             ((first->kind | other->kind) & kValueKindMask) == KIND_NUMBER && !to->HoldsOwningKind(),
                         1)) {
        to->real = VM_RealArith(Op, first->real, other->real);
        VM_Store<uint64_t>(reinterpret_cast<uint8_t*>(to) + 8, uint64_t(KIND_NUMBER) << 32);
        Variable_TargetNotFound = false;
        ArrayAccessError.flag = 0;
        *left = false;
        return stack;
    }
    PutPlace(frame, place);
    *left = true;
    return UpdateOtherwise<Op>(stack, operand, frame, first, other, to);
}

template <EVMArith Op, int32_t First, int32_t Second, int32_t Target>
uint8_t* FusedVariableUpdate(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    bool left = false;
    return VariableUpdateAt<Op, First, Second, Target>(word, stack, operand, frame, PlaceOf(frame), &left);
}

// The words of an update into its first variable (push, push, operator,
// pop) and the instructions they make.
constexpr int32_t kUpdateWords = 7;

// Two such updates into their first variables back to back, of the same
// operator and selectors (self.x = self.x + argument0; self.y = self.y +
// argument1), pre-decoding having checked the second's words as it checks
// the first's. Every cell is found before either is written, so that self's
// slot array and the arguments are looked at once: both updates write only
// reals into cells that owned nothing, which moves no cell. With four
// numbers both are done and the place moves past the second update's span
// too; anything else leaves the second to its own span (bound to its own
// handler), the first done by its own form's handler.
//
// Its body takes and leaves the place as ArgumentCompareReturnAt does.
template <EVMArith Op, int32_t First, int32_t Second>
__attribute__((always_inline)) inline uint8_t* VariableUpdatePairAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                                    SVMFrame* frame, SVMNextPlace* place, bool* left)
{
    const uint32_t* const next = operand + kUpdateWords - 1;
    ScriptValue* a = nullptr;
    ScriptValue* b = nullptr;
    ScriptValue* c = nullptr;
    ScriptValue* d = nullptr;
    const bool found = !Patched(word, operand + 1, operand + 3, operand + 4) &&
                       !Patched(next[0], next + 2, next + 4, next + 5) &&
                       SelectedPlainCells<First>(operand[0], next[1], frame, &a, &c) &&
                       SelectedPlainCells<Second>(operand[2], next[3], frame, &b, &d);
    if (__builtin_expect(!found || ((a->kind | b->kind | c->kind | d->kind) & kValueKindMask) != KIND_NUMBER, 0)) {
        PutPlace(frame, *place);
        *left = true;
        return FusedVariableUpdate<Op, First, Second, 0>(word, stack, operand, frame);
    }
    // The second update reads what the first wrote when they share a cell.
    a->real = VM_RealArith(Op, a->real, b->real);
    VM_Store<uint64_t>(reinterpret_cast<uint8_t*>(a) + 8, uint64_t(KIND_NUMBER) << 32);
    c->real = VM_RealArith(Op, c->real, d->real);
    VM_Store<uint64_t>(reinterpret_cast<uint8_t*>(c) + 8, uint64_t(KIND_NUMBER) << 32);
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    place->pc += 4 * kUpdateWords;
    place->instructionIndex += kVMVariableUpdateCount;
    *left = false;
    return stack;
}

template <EVMArith Op, int32_t First, int32_t Second>
uint8_t* FusedVariableUpdatePair(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    SVMNextPlace place = PlaceOf(frame);
    bool left = false;
    stack = VariableUpdatePairAt<Op, First, Second>(word, stack, operand, frame, &place, &left);
    if (!left) PutPlace(frame, place);
    return stack;
}

// A plain argument or self variable returned from a script call: its plain
// value goes straight to the caller's result cell when the callee left
// nothing else on the stack; anything else goes apart.
template <EFusedFirst First>
uint8_t* FusedReturnVariable(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const uint8_t* cell =
        !Patched(word, operand + 1, operand + 1, operand + 1) && frame->depth > 0 &&
                stack == reinterpret_cast<const uint8_t*>(frame->record)
            ? VariableBytes<First>(word, operand, frame)
            : nullptr;
    if (cell == nullptr) return VM_RunApart(operand - 1, kVMReturnVariableCount, stack, frame);
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    return ReturnPlainCell(cell, frame);
}

// The sum of anything but two reals, as the typed Add's fast path takes
// it, returned as FusedAddReturn returns it; the run goes apart when that
// path does not take the two.
__attribute__((noinline)) uint8_t* AddReturnOtherwise(uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    double a = 0, b = 0, d = 0;
    int32_t x = 0, y = 0, i = 0;
    const EVMFast right = VM_FastOperand(VM_TYPE_VARIABLE, stack, &b, &y);
    const EVMFast left = right != VM_FAST_NONE ? VM_FastOperand(VM_TYPE_VARIABLE, stack + kValueBytes, &a, &x)
                                               : VM_FAST_NONE;
    const EVMFast result = VM_FastArith(VM_ARITH_ADD, left, a, x, right, b, y, &d, &i);
    if (result == VM_FAST_NONE) return VM_RunApart(operand - 1, kVMAddReturnCount, stack, frame);
    uint8_t* slot = VM_PopCall(frame) - kValueBytes;
    if (result == VM_FAST_REAL) VM_Store(slot, d);
    else VM_Store<int64_t>(slot, i);
    VM_Store<uint64_t>(slot + 8, uint64_t(result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32) << 32);
    return slot;
}

// Two numbers added and returned from a script call (return f(n - 1) +
// f(n - 2)): the sum goes straight to the caller's result cell when the
// callee left nothing but the two operands; anything else goes apart.
// Two reals, the commonest, are told by one test of both kind words:
// true then, with the sum's bits in *bits.
__attribute__((always_inline)) inline bool PlainAddReturnSum(uint32_t word, const uint8_t* stack, uint32_t* operand,
                                                             const SVMFrame* frame, uint64_t* bits)
{
    if (__builtin_expect(Patched(word, operand, operand, operand) || frame->depth <= 0 ||
                             reinterpret_cast<const uint8_t*>(frame->record) - stack != 2 * kValueBytes,
                         0))
        return false;
    const uint32_t kinds = VM_Load<uint32_t>(stack + 12) | VM_Load<uint32_t>(stack + kValueBytes + 12);
    if (__builtin_expect((kinds & kValueKindMask) != KIND_NUMBER, 0)) return false;
    const double sum = VM_Load<double>(stack + kValueBytes) + VM_Load<double>(stack);
    memcpy(bits, &sum, sizeof *bits);
    return true;
}

// Every add-return but the sum of two reals: the run goes apart unless it
// is the plain one of other operands (AddReturnOtherwise).
__attribute__((noinline)) uint8_t* AddReturnGenerally(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                      SVMFrame* frame)
{
    if (Patched(word, operand, operand, operand) || frame->depth <= 0 ||
        reinterpret_cast<const uint8_t*>(frame->record) - stack != 2 * kValueBytes)
        return VM_RunApart(operand - 1, kVMAddReturnCount, stack, frame);
    return AddReturnOtherwise(stack, operand, frame);
}

__attribute__((always_inline)) inline uint8_t*
FusedAddReturn(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    uint64_t bits;
    if (PlainAddReturnSum(word, stack, operand, frame, &bits))
        return VM_PopCallReturning(frame, bits, uint64_t(KIND_NUMBER) << 32);
    return AddReturnGenerally(word, stack, operand, frame);
}

// FusedAddReturn for the fast loop, which keeps where the code goes on
// past the span (`next`) in registers: the plain return answers the
// caller's place (VM_PopCallReturningAt); every other way puts `next` in
// the frame first and answers what the frame holds after it.
__attribute__((always_inline)) inline SVMGoOn AddReturnAt(uint32_t word, uint8_t* stack, uint32_t* operand,
                                                          SVMFrame* frame, SVMNextPlace next)
{
    uint64_t bits;
    if (__builtin_expect(PlainAddReturnSum(word, stack, operand, frame, &bits), 1)) {
        const auto* record = reinterpret_cast<const SVMCallRecord*>(stack + 2 * kValueBytes);
        SVMGoOn on;
        if (__builtin_expect(VMCallPaths::PopPlainCallAt(frame, record, bits, uint64_t(KIND_NUMBER) << 32, &on), 1))
            return on;
        return VM_PopCallReturningAt(frame, record, bits, uint64_t(KIND_NUMBER) << 32);
    }
    PutPlace(frame, next);
    stack = AddReturnGenerally(word, stack, operand, frame);
    return {stack, PlaceOf(frame)};
}

// A cell's value as the Conv to int32 takes it: an int32, or a number or
// bool truncated. False for any other value (or no cell).
__attribute__((always_inline)) inline bool CellIndex(const uint8_t* cell, int32_t* index)
{
    double d = 0;
    switch (cell != nullptr ? VM_FastOperand(VM_TYPE_VARIABLE, cell, &d, index) : VM_FAST_NONE) {
    case VM_FAST_INT32: return true;
    // Real_TruncateToInt32, in line.
    case VM_FAST_REAL: *index = d > -2147483649.0 && d < 2147483648.0 ? int32_t(d) : INT32_MIN; return true;
    default: return false;
    }
}

// The index local's value, the same way.
inline bool LocalIndex(const SVMFrame* frame, uint32_t reference, int32_t* index)
{
    return CellIndex(LocalBytes(frame, reference), index);
}

// operand[0] the index local's reference, operand[1] the Conv word,
// operand[2] the access word and operand[3] its reference. A read that
// would leave less than the headroom below the stack goes apart, where
// the stack grows.
uint8_t* FusedElementRead(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    int32_t index = 0;
    if (!Patched(word, operand + 1, operand + 2, operand + 2) && stack - frame->stack >= kVMStackHeadroom + kValueBytes &&
        LocalIndex(frame, *operand, &index)) {
        if (uint8_t* pushed = PushLocalElement(operand[2], stack, operand[3], index, frame)) return pushed;
    }
    return VM_RunApart(operand - 1, kVMLocalElementCount, stack, frame);
}

uint8_t* FusedElementWrite(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    int32_t index = 0;
    if (!Patched(word, operand + 1, operand + 2, operand + 2) && VM_CanPop(frame, stack, kValueBytes) &&
        LocalIndex(frame, *operand, &index) && StoreLocalElement(operand[2], operand[3], index, stack, frame))
        return stack + kValueBytes;
    return VM_RunApart(operand - 1, kVMLocalElementCount, stack, frame);
}

// An element read (the run's first three instructions), a second push
// of a number, a typed Add, Sub, Mul or Div of the two and, with `Write`,
// an element write of the result (PushLoc, Conv, Pop as a write run
// has them): t[i] = t[i] + 1 in one call. The loop's span covers the
// read; the handler moves pc and the instruction index past the rest
// itself when it does them, as a branch moves them. With a number
// element, a number second and (with Write) an element the store takes
// in place, the result goes from cell to cell; without Write it is
// pushed as the arithmetic leaves it. Anything else, a break word
// planted over the rest included, runs the read apart and leaves the
// rest to the loop.
template <EVMArith Op, EVMFusedPush Push, bool Write>
uint8_t* FusedElementUpdate(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    uint32_t* second = operand + 4;
    uint32_t* op = second + kPushWords[Push];
    uint32_t* write = op + 1;
    constexpr int32_t kRestBytes = 4 * (kPushWords[Push] + 1) + (Write ? kVMLocalElementBytes : 0);
    constexpr int32_t kRestCount = 2 + (Write ? kVMLocalElementCount : 0);
    int32_t index = 0;
    const bool patched = Patched(word, operand + 1, operand + 2, second) ||
                         (Write ? Patched(*op, write, write + 2, write + 3) : Patched(*op, op, op, op));
    ScriptValue* cell = nullptr;
    ScriptValue* element = nullptr;
    if (!patched && (Write || stack - frame->stack >= kVMStackHeadroom + kValueBytes) &&
        LocalIndex(frame, *operand, &index) && (cell = LocalArrayCell(frame->locals, operand[3])) != nullptr)
        element = ExistingElement(cell->arr, index, true);
    EVMFast result = VM_FAST_NONE;
    double d = 0;
    int32_t i = 0;
    if (element != nullptr) {
        double a = 0, b = 0;
        int32_t x = 0, y = 0;
        const EVMFast left = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(element), &a, &x);
        const EVMFast right = left != VM_FAST_NONE ? PushedNumber<Push>(second, frame, &b, &y) : VM_FAST_NONE;
        result = VM_FastArith(Op, left, a, x, right, b, y, &d, &i);
    }
    if (result == VM_FAST_NONE) return VM_RunApart(operand - 1, kVMLocalElementCount, stack, frame);
    // What the read does besides pushing, the same again when the run
    // goes apart after all.
    if (cell->arr->owner == nullptr) cell->arr->owner = cell;
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    uint8_t value[kValueBytes];
    if (result == VM_FAST_REAL) VM_Store(value, d);
    else VM_Store<int64_t>(value, i);
    VM_Store<uint64_t>(value + 8, uint64_t(result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32) << 32);
    if constexpr (Write) {
        // The write names the read's index local and array local (t[i] =
        // t[i] + 1): its element is the one read, which holds a plain value,
        // in the array that the read made the local's own when nobody owned
        // it. The store's checks that are left: the array is not shared.
        RefCountedArray* record = cell->arr;
        if (write[1] == operand[0] && write[4] == operand[3] && (record->owner == cell || record->refCount == 1)) {
            ArrayAccessError.flag = 0;
            memcpy(static_cast<void*>(element), value, sizeof value);
        } else {
            int32_t to = 0;
            if (!LocalIndex(frame, write[1], &to) || !StoreLocalElement(write[3], write[4], to, value, frame))
                return VM_RunApart(operand - 1, kVMLocalElementCount, stack, frame);
        }
    } else {
        stack -= kValueBytes;
        memcpy(stack, value, sizeof value);
    }
    frame->pc += kRestBytes;
    frame->instructionIndex += kRestCount;
    return stack;
}

template <EVMArith Op, bool Write>
constexpr TVMHandler kElementUpdateRow[4] = {
    FusedElementUpdate<Op, VM_FUSED_PUSH_LOCAL, Write>, FusedElementUpdate<Op, VM_FUSED_PUSH_DOUBLE, Write>,
    FusedElementUpdate<Op, VM_FUSED_PUSH_INT32, Write>, FusedElementUpdate<Op, VM_FUSED_PUSH_IMMEDIATE, Write>};

// By EVMArith, then whether the result is written back.
constexpr const TVMHandler* kElementUpdate[4][2] = {
    {kElementUpdateRow<VM_ARITH_ADD, false>, kElementUpdateRow<VM_ARITH_ADD, true>},
    {kElementUpdateRow<VM_ARITH_SUB, false>, kElementUpdateRow<VM_ARITH_SUB, true>},
    {kElementUpdateRow<VM_ARITH_MUL, false>, kElementUpdateRow<VM_ARITH_MUL, true>},
    {kElementUpdateRow<VM_ARITH_DIV, false>, kElementUpdateRow<VM_ARITH_DIV, true>},
};

template <EVMArith Op>
constexpr TVMHandler kArithmeticRow[4] = {FusedArithmetic<Op, VM_FUSED_PUSH_LOCAL>,
                                          FusedArithmetic<Op, VM_FUSED_PUSH_DOUBLE>,
                                          FusedArithmetic<Op, VM_FUSED_PUSH_INT32>,
                                          FusedArithmetic<Op, VM_FUSED_PUSH_IMMEDIATE>};

// The discard as DoPopNull does it, for the debugger, a value that is not
// plain or a stack that holds none: pc and the instruction index on the
// run's first instruction, where the loop goes on.
__attribute__((noinline)) uint8_t* PopNullApart(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const uint32_t pc = uint32_t(reinterpret_cast<uint8_t*>(operand) - reinterpret_cast<uint8_t*>(frame->code));
    frame->pc = int32_t(pc);
    frame->instructionIndex -= 1;
    stack = DoPopNull(word, stack, operand, frame);
    if (__builtin_expect(stack - frame->stack < kVMStackHeadroom || JS_ExceptionUnwinding, 0))
        stack = AfterLastInstruction(frame, stack, pc - 4);
    return stack;
}

// DoPopNull's commonest discard, a plain value, done when no break word is
// planted: false, with nothing done, for any other.
__attribute__((always_inline)) inline bool DiscardInPlace(uint8_t* stack, const SVMFrame* frame)
{
    if (__builtin_expect(Debug_BreakWordsPlanted, 0) || !VM_CanPop(frame, stack, kValueBytes) ||
        !VM_IsPlainKind(KindWordAt(stack)))
        return false;
    VM_ClearCell(stack);
    return true;
}

}  // namespace

uint8_t* VM_PopNullThenRun(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if (!DiscardInPlace(stack, frame)) return PopNullApart(word, stack, operand, frame);
    stack += kValueBytes;
    const int32_t next = frame->instructionIndex - 1;
    const uint8_t span = frame->spans[next];
    frame->pc = int32_t(reinterpret_cast<uint8_t*>(operand) - reinterpret_cast<uint8_t*>(frame->code)) +
                VM_SpanBytes(span);
    frame->instructionIndex = next + VM_SpanCount(span);
    return frame->handlers[next](*operand, stack, operand + 1, frame);
}

const TVMHandler VM_FusedArithmeticHandlers[4][4] = {
    {kArithmeticRow<VM_ARITH_ADD>[0], kArithmeticRow<VM_ARITH_ADD>[1], kArithmeticRow<VM_ARITH_ADD>[2],
     kArithmeticRow<VM_ARITH_ADD>[3]},
    {kArithmeticRow<VM_ARITH_SUB>[0], kArithmeticRow<VM_ARITH_SUB>[1], kArithmeticRow<VM_ARITH_SUB>[2],
     kArithmeticRow<VM_ARITH_SUB>[3]},
    {kArithmeticRow<VM_ARITH_MUL>[0], kArithmeticRow<VM_ARITH_MUL>[1], kArithmeticRow<VM_ARITH_MUL>[2],
     kArithmeticRow<VM_ARITH_MUL>[3]},
    {kArithmeticRow<VM_ARITH_DIV>[0], kArithmeticRow<VM_ARITH_DIV>[1], kArithmeticRow<VM_ARITH_DIV>[2],
     kArithmeticRow<VM_ARITH_DIV>[3]},
};

namespace {

template <EVMArith Op, EVMFusedPush Push>
constexpr TVMHandler kArithmeticCompareRow[4] = {
    FusedArithmeticCompare<Op, Push, VM_FUSED_PUSH_LOCAL>, FusedArithmeticCompare<Op, Push, VM_FUSED_PUSH_DOUBLE>,
    FusedArithmeticCompare<Op, Push, VM_FUSED_PUSH_INT32>, FusedArithmeticCompare<Op, Push, VM_FUSED_PUSH_IMMEDIATE>};

template <EVMArith Op>
constexpr const TVMHandler* kArithmeticCompareByPush[4] = {
    kArithmeticCompareRow<Op, VM_FUSED_PUSH_LOCAL>, kArithmeticCompareRow<Op, VM_FUSED_PUSH_DOUBLE>,
    kArithmeticCompareRow<Op, VM_FUSED_PUSH_INT32>, kArithmeticCompareRow<Op, VM_FUSED_PUSH_IMMEDIATE>};

constexpr const TVMHandler* const* kArithmeticCompare[4] = {
    kArithmeticCompareByPush<VM_ARITH_ADD>, kArithmeticCompareByPush<VM_ARITH_SUB>,
    kArithmeticCompareByPush<VM_ARITH_MUL>, kArithmeticCompareByPush<VM_ARITH_DIV>};

// The counter's forms (i += 1 by a PushI, then its test), by the
// comparison's second push, kind less one and branch (BF 0, BT 1): the
// test's kind and sense bound rather than read from the words.
template <EVMFusedPush Next, uint32_t... Kinds>
constexpr std::array<std::array<TVMHandler, 2>, 6> CounterForms(std::integer_sequence<uint32_t, Kinds...>)
{
    return {{{FusedArithmeticCompare<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, Next, Kinds + 1, false>,
              FusedArithmeticCompare<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, Next, Kinds + 1, true>}...}};
}
constexpr auto kCounterKinds = std::make_integer_sequence<uint32_t, 6>{};
constexpr std::array<std::array<TVMHandler, 2>, 6> kCounterCompare[4] = {
    CounterForms<VM_FUSED_PUSH_LOCAL>(kCounterKinds), CounterForms<VM_FUSED_PUSH_DOUBLE>(kCounterKinds),
    CounterForms<VM_FUSED_PUSH_INT32>(kCounterKinds), CounterForms<VM_FUSED_PUSH_IMMEDIATE>(kCounterKinds)};

// VM_PopNullThenRun before a counter's form: its span and handler known
// here, so the discard goes to it without reading them.
// Its body takes and leaves the place as ArgumentCompareReturnAt does.
template <EVMFusedPush Next, uint32_t Kind, bool WhenTrue>
__attribute__((always_inline)) inline uint8_t* DiscardThenCounterAt(uint32_t word, uint8_t* stack,
                                                                    uint32_t* operand, SVMFrame* frame,
                                                                    SVMNextPlace* place, bool* left)
{
    *left = false;
    if (!DiscardInPlace(stack, frame)) {
        // The discard goes apart from where the frame stands past the span.
        PutPlace(frame, *place);
        *left = true;
        return PopNullApart(word, stack, operand, frame);
    }
    // The loop moved the index past the discard and the counter's PushLoc;
    // it would move pc and the index past the counter's span (its four
    // instructions). pc is put there from the code rather than moved: the
    // counter's handler moves it next, and the loop reads it right after.
    constexpr int32_t kCounterBytes = 4 * (2 + kPushWords[VM_FUSED_PUSH_IMMEDIATE] + 1 + 2);
    place->pc = int32_t(reinterpret_cast<uint8_t*>(operand) - reinterpret_cast<uint8_t*>(frame->code)) + kCounterBytes;
    place->instructionIndex += 4 - 1;
    return ArithmeticCompareAt<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, Next, Kind, WhenTrue>(
        *operand, stack + kValueBytes, operand + 1, frame, place, left);
}

template <EVMFusedPush Next, uint32_t Kind, bool WhenTrue>
uint8_t* DiscardThenCounter(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    SVMNextPlace place = PlaceOf(frame);
    bool left = false;
    stack = DiscardThenCounterAt<Next, Kind, WhenTrue>(word, stack, operand, frame, &place, &left);
    if (!left) PutPlace(frame, place);
    return stack;
}
template <EVMFusedPush Next, uint32_t... Kinds>
constexpr std::array<std::array<TVMHandler, 2>, 6> DiscardCounterForms(std::integer_sequence<uint32_t, Kinds...>)
{
    return {{{DiscardThenCounter<Next, Kinds + 1, false>, DiscardThenCounter<Next, Kinds + 1, true>}...}};
}
constexpr std::array<std::array<TVMHandler, 2>, 6> kDiscardCounter[4] = {
    DiscardCounterForms<VM_FUSED_PUSH_LOCAL>(kCounterKinds), DiscardCounterForms<VM_FUSED_PUSH_DOUBLE>(kCounterKinds),
    DiscardCounterForms<VM_FUSED_PUSH_INT32>(kCounterKinds), DiscardCounterForms<VM_FUSED_PUSH_IMMEDIATE>(kCounterKinds)};

}  // namespace

TVMHandler VM_DiscardThenRunHandler(TVMHandler run)
{
    for (int32_t next = 0; next < 4; ++next)
        for (int32_t kind = 0; kind < 6; ++kind)
            for (int32_t whenTrue = 0; whenTrue < 2; ++whenTrue)
                if (kCounterCompare[next][kind][whenTrue] == run) return kDiscardCounter[next][kind][whenTrue];
    return VM_PopNullThenRun;
}

TVMHandler VM_FusedArithmeticCompareHandler(int32_t arithmetic, int32_t push, int32_t next, uint32_t kind,
                                            bool whenTrue)
{
    if (arithmetic == VM_ARITH_ADD && push == VM_FUSED_PUSH_IMMEDIATE && kind >= 1 && kind <= 6)
        return kCounterCompare[next][kind - 1][whenTrue];
    return kArithmeticCompare[arithmetic][push][next];
}

const TVMHandler VM_FusedCompareHandlers[4] = {
    FusedCompareBranch<VM_FUSED_PUSH_LOCAL>, FusedCompareBranch<VM_FUSED_PUSH_DOUBLE>,
    FusedCompareBranch<VM_FUSED_PUSH_INT32>, FusedCompareBranch<VM_FUSED_PUSH_IMMEDIATE>};

namespace {
template <EVMFusedPush Push, uint32_t... Kinds>
constexpr std::array<std::array<TVMHandler, 2>, 6> ArgumentCompareForms(std::integer_sequence<uint32_t, Kinds...>)
{
    return {{{FusedArgumentCompareBranch<Push, Kinds + 1, false>, FusedArgumentCompareBranch<Push, Kinds + 1, true>}...}};
}
template <EVMFusedPush Push, uint32_t... Kinds>
constexpr std::array<std::array<TVMHandler, 2>, 6> ArgumentCompareReturnForms(std::integer_sequence<uint32_t, Kinds...>)
{
    return {{{FusedArgumentCompareReturn<Push, Kinds + 1, false>,
              FusedArgumentCompareReturn<Push, Kinds + 1, true>}...}};
}
constexpr auto kArgumentCompareKinds = std::make_integer_sequence<uint32_t, 6>{};
}  // namespace

// Constants only: a local second push goes through the variable form.
const std::array<std::array<TVMHandler, 2>, 6> VM_ArgumentCompareHandlers[4] = {
    {}, ArgumentCompareForms<VM_FUSED_PUSH_DOUBLE>(kArgumentCompareKinds),
    ArgumentCompareForms<VM_FUSED_PUSH_INT32>(kArgumentCompareKinds),
    ArgumentCompareForms<VM_FUSED_PUSH_IMMEDIATE>(kArgumentCompareKinds)};

const std::array<std::array<TVMHandler, 2>, 6> VM_ArgumentCompareReturnHandlers[4] = {
    {}, ArgumentCompareReturnForms<VM_FUSED_PUSH_DOUBLE>(kArgumentCompareKinds),
    ArgumentCompareReturnForms<VM_FUSED_PUSH_INT32>(kArgumentCompareKinds),
    ArgumentCompareReturnForms<VM_FUSED_PUSH_IMMEDIATE>(kArgumentCompareKinds)};

// ========================================================== local loops ===

namespace {

// One run of a local loop as read from its words: an arithmetic run (op an
// EVMArith), an element update (t[i] = t[i] op number: first the index
// local, target the array local) or the closing comparison run (op the
// comparison's kind).
struct SLoopRun {
    const uint32_t* start;
    uint32_t first;    // slot of the PushLoc
    uint32_t second;   // slot of a second PushLoc
    uint32_t target;   // slot of the pop
    int32_t op;
    int32_t push;      // EVMFusedPush
    int32_t whole;     // an int32 constant pushed
    double constant;   // a constant pushed, as a double
    bool compare;
    bool element;
    int32_t shape;     // LoopShape of an arithmetic run or element update
    int32_t count;     // instructions in the run
};

// Instructions in an element update run: the read, the second push, the
// arithmetic and the write.
constexpr int32_t kElementUpdateCount = 2 * kVMLocalElementCount + 2;

// Instructions in an arithmetic or comparison run.
constexpr int32_t kFusedRunCount = 4;

// The run's operation, second push and kind as one number for LoopRun.
constexpr int32_t LoopShape(int32_t op, int32_t push, bool element)
{
    return (element ? 16 : 0) + op * 4 + push;
}

inline uint32_t LoopSlot(uint32_t reference)
{
    return (reference & kRefIdMask) - uint32_t(kVMSlotIdBase);
}

// Reads the run starting at `at` (a PushLoc); answers the word after it.
const uint32_t* ReadLoopRun(const uint32_t* at, SLoopRun* run)
{
    run->start = at;
    run->first = LoopSlot(at[1]);
    run->second = 0;
    run->whole = 0;
    run->constant = 0;
    run->count = kFusedRunCount;
    // An element update has the Conv and the element read before its push.
    run->element = ((at[2] >> 24) & 0x1F) == VM_OP_CONV;
    const uint32_t* push = at + (run->element ? kVMLocalElementBytes / 4 : 2);
    run->push = VM_FusedPushOf(*push);
    switch (run->push) {
    case VM_FUSED_PUSH_LOCAL: run->second = LoopSlot(push[1]); break;
    case VM_FUSED_PUSH_DOUBLE: run->constant = VM_Load<double>(reinterpret_cast<const uint8_t*>(push + 1)); break;
    case VM_FUSED_PUSH_INT32: run->whole = VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(push + 1)); break;
    default: run->whole = int16_t(*push & 0xFFFF); break;
    }
    if (run->push != VM_FUSED_PUSH_LOCAL && run->push != VM_FUSED_PUSH_DOUBLE) run->constant = run->whole;
    const uint32_t* op = push + kPushWords[run->push];
    run->compare = ((*op >> 24) & 0x1F) == VM_OP_CMP;
    if (run->compare) {
        run->op = int32_t((*op >> 8) & 0xF);
        run->target = 0;
        return op + 2;
    }
    switch ((*op >> 24) & 0x1F) {
    case VM_OP_ADD: run->op = VM_ARITH_ADD; break;
    case VM_OP_SUB: run->op = VM_ARITH_SUB; break;
    case VM_OP_MUL: run->op = VM_ARITH_MUL; break;
    default: run->op = VM_ARITH_DIV; break;
    }
    if (run->element) {
        run->target = LoopSlot(at[4]);
        run->shape = LoopShape(run->op, run->push, true);
        run->count = kElementUpdateCount;
        return op + 1 + kVMLocalElementBytes / 4;
    }
    run->target = LoopSlot(op[2]);
    run->shape = LoopShape(run->op, run->push, false);
    return op + 3;
}

// The run's two operands as VM_FastOperand reads them.
__attribute__((always_inline)) inline bool LoopOperands(const SLoopRun& run, const ScriptValue* slots, EVMFast* left,
                                                        double* a, int32_t* x, EVMFast* right, double* b, int32_t* y)
{
    *left = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(&slots[run.first]), a, x);
    if (*left == VM_FAST_NONE) return false;
    if (run.push == VM_FUSED_PUSH_LOCAL) {
        *right = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(&slots[run.second]), b, y);
        return *right != VM_FAST_NONE;
    }
    *b = run.constant;
    *y = run.whole;
    *right = run.push == VM_FUSED_PUSH_DOUBLE ? VM_FAST_REAL : VM_FAST_INT32;
    return true;
}

// An arithmetic run done in place as ArithmeticInPlace does it; false,
// with nothing done, when it must go apart.
__attribute__((noinline)) bool LoopArithmetic(const SLoopRun& run, ScriptValue* slots)
{
    ScriptValue* to = &slots[run.target];
    EVMFast left, right;
    double a = 0, b = 0, d = 0;
    int32_t x = 0, y = 0, i = 0;
    if (!LoopOperands(run, slots, &left, &a, &x, &right, &b, &y)) return false;
    const EVMFast result = VM_FastArith(EVMArith(run.op), left, a, x, right, b, y, &d, &i);
    if (result == VM_FAST_NONE || to->HoldsOwningKind()) return false;
    if (result == VM_FAST_REAL) to->real = d;
    else to->i64 = i;
    to->flags = 0;
    to->kind = result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32;
    return true;
}

// The same for one operation and second push: a real first operand and
// a real or constant second give a real whatever the constant is, done
// here; anything else as LoopArithmetic does it.
template <EVMArith Op, EVMFusedPush Push>
__attribute__((always_inline)) inline bool LoopStep(const SLoopRun& run, ScriptValue* slots)
{
    ScriptValue* to = &slots[run.target];
    const ScriptValue* first = &slots[run.first];
    double b = run.constant;
    bool real = (first->kind & kValueKindMask) == KIND_NUMBER && !to->HoldsOwningKind();
    if constexpr (Push == VM_FUSED_PUSH_LOCAL) {
        real = real && (slots[run.second].kind & kValueKindMask) == KIND_NUMBER;
        b = slots[run.second].real;
    }
    if (__builtin_expect(!real, 0)) return LoopArithmetic(run, slots);
    to->real = VM_RealArith(Op, first->real, b);
    const uint64_t flagsAndKind = uint64_t(KIND_NUMBER) << 32;
    memcpy(reinterpret_cast<uint8_t*>(to) + 8, &flagsAndKind, sizeof flagsAndKind);
    return true;
}

// An element update done in place as FusedElementUpdate does it with its
// write (the write names the read's index and array locals, which
// pre-decoding checked): an existing element holding a number, a number
// second and an array nobody else shares. False, with nothing done, when
// it must go apart; its own handler then does it, or reports. Out of line,
// so that the arithmetic runs' steps stay in the loop.
__attribute__((noinline)) bool LoopElement(const SLoopRun& run, ScriptValue* slots)
{
    ScriptValue* const cell = &slots[run.target];
    int32_t index = 0;
    if (cell->kind != KIND_ARRAY || cell->arr == nullptr ||
        !CellIndex(reinterpret_cast<const uint8_t*>(&slots[run.first]), &index))
        return false;
    RefCountedArray* const record = cell->arr;
    if (record->owner != nullptr && record->owner != cell && record->refCount != 1) return false;
    ScriptValue* const element = ExistingElement(record, index, true);
    if (element == nullptr) return false;
    double a = 0, b = run.constant, d = 0;
    int32_t x = 0, y = run.whole, i = 0;
    const EVMFast left = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(element), &a, &x);
    EVMFast right = run.push == VM_FUSED_PUSH_DOUBLE ? VM_FAST_REAL : VM_FAST_INT32;
    if (run.push == VM_FUSED_PUSH_LOCAL)
        right = VM_FastOperand(VM_TYPE_VARIABLE, reinterpret_cast<const uint8_t*>(&slots[run.second]), &b, &y);
    const EVMFast result = VM_FastArith(EVMArith(run.op), left, a, x, right, b, y, &d, &i);
    if (result == VM_FAST_NONE) return false;
    if (record->owner == nullptr) record->owner = cell;
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    if (result == VM_FAST_REAL) element->real = d;
    else element->i64 = i;
    const uint64_t flagsAndKind = uint64_t(result == VM_FAST_REAL ? KIND_NUMBER : KIND_INT32) << 32;
    memcpy(reinterpret_cast<uint8_t*>(element) + 8, &flagsAndKind, sizeof flagsAndKind);
    return true;
}

#define VM_LOOP_STEP(op, push)                                                                                         \
    case LoopShape(op, push, false): return LoopStep<op, push>(run, slots);
#define VM_LOOP_STEPS(op)                                                                                              \
    VM_LOOP_STEP(op, VM_FUSED_PUSH_LOCAL)                                                                              \
    VM_LOOP_STEP(op, VM_FUSED_PUSH_DOUBLE)                                                                             \
    VM_LOOP_STEP(op, VM_FUSED_PUSH_INT32)                                                                              \
    VM_LOOP_STEP(op, VM_FUSED_PUSH_IMMEDIATE)

__attribute__((always_inline)) inline bool LoopRun(const SLoopRun& run, ScriptValue* slots)
{
    switch (run.shape) {
        VM_LOOP_STEPS(VM_ARITH_ADD)
        VM_LOOP_STEPS(VM_ARITH_SUB)
        VM_LOOP_STEPS(VM_ARITH_MUL)
        VM_LOOP_STEPS(VM_ARITH_DIV)
    }
    return run.element && LoopElement(run, slots);
}

#undef VM_LOOP_STEPS
#undef VM_LOOP_STEP

// The closing comparison done in place as CompareInPlace does it; false
// when it must go apart.
__attribute__((always_inline)) inline bool LoopCompare(const SLoopRun& run, const ScriptValue* slots, bool* result)
{
    EVMFast left, right;
    double a = 0, b = 0;
    int32_t x = 0, y = 0;
    if (!LoopOperands(run, slots, &left, &a, &x, &right, &b, &y)) return false;
    *result = VM_FastCompare(uint32_t(run.op), left, a, x, right, b, y, Math_Epsilon);
    return true;
}

// ------------------------------------------------------- settled loops
//
// A loop whose passes keep the kinds of the locals it names needs none of
// the kind checks and kind stores of the runs above. The loop is settled
// when, with the locals as they stand before a pass:
//   - every operand local of an arithmetic run, of the element updates'
//     index and second push and of the comparison holds a number, a bool
//     or an int32 (what VM_FastOperand reads as a real or an int32);
//   - taking the runs in order, each arithmetic run's result kind (real
//     when either operand reads as real, else int32) is the kind its
//     target holds already, as a whole kind word with no flags;
//   - each element update's array local holds an array record with its
//     owner set that the update may write without copying.
// Then no run changes any of those words: a target is written with the
// kind and flags it holds, and an element update writes into the record's
// elements, never into the slot array. So every run of this pass and of
// every later one meets the kinds it met when the loop settled (by
// induction over the runs), and only the checks that depend on values are
// left: an int32 division by 0, and an element update's index and
// element. Nothing but the runs runs inside the loop (no call, no
// collection, no other code), so the slot array, the records, their rows
// and the epsilon stay as they are too. The settled runs write the bits
// the runs above write, and a run that cannot be done here stops the loop
// where the runs above would stop it, so every exit (the loop ends, a run
// goes apart, the debugger's check) leaves the state the runs above leave.

// How a settled run reads an operand: a real (a number or a bool), an
// int32, or the run's constant.
enum ESettledRead : int32_t { READ_REAL, READ_INT32, READ_CONSTANT };

// Codes of the settled runs: real results by operation and reads, int32
// results by operation and whether the second is the constant, and
// element updates by operation, second (ESettledSecond) and index read.
// VM_LocalLoop's label table follows this order.
constexpr int32_t SettledRealCode(int32_t op, int32_t left, int32_t right)
{
    return op * 6 + left * 3 + right;
}
constexpr int32_t SettledInt32Code(int32_t op, bool constant)
{
    return 24 + op * 2 + (constant ? 1 : 0);
}
// An element update's second: a real or int32 local, a double constant or
// an int32 one.
enum ESettledSecond : int32_t { SECOND_REAL, SECOND_INT32, SECOND_DOUBLE, SECOND_WHOLE };
constexpr int32_t SettledElementCode(int32_t op, int32_t second, int32_t index)
{
    return 32 + op * 8 + second * 2 + index;
}
// A real run that updates its own local (x = x op second) where no other
// run writes x keeps x in one of kSettledHeld registers of the loop from
// pass to pass, and still stores it at every pass: its chain of passes
// then waits for its operation alone, not also for the store and the
// reload. Every other read of x (another run, the test) reads the stored
// value, and every exit leaves it stored.
constexpr int32_t kSettledHeld = 4;
constexpr int32_t SettledHeldCode(int32_t op, int32_t held, int32_t right)
{
    return 64 + (op * kSettledHeld + held) * 3 + right;
}
constexpr int32_t kSettledCodes = SettledHeldCode(VM_ARITH_DIV, kSettledHeld - 1, READ_CONSTANT) + 1;
static_assert(SettledRealCode(VM_ARITH_DIV, READ_INT32, READ_CONSTANT) + 1 == SettledInt32Code(VM_ARITH_ADD, false) &&
              SettledInt32Code(VM_ARITH_DIV, true) + 1 == SettledElementCode(VM_ARITH_ADD, SECOND_REAL, READ_REAL) &&
              SettledElementCode(VM_ARITH_DIV, SECOND_WHOLE, READ_INT32) + 1 == SettledHeldCode(VM_ARITH_ADD, 0, 0));

// Codes of the settled test: by how each side reads as a double, but two
// int32s are compared as int32s, an int32 local's against an int32 local
// (which never reads as doubles) or against the constant (6).
constexpr int32_t SettledTestCode(int32_t left, int32_t right, bool int32s)
{
    return int32s && right == READ_CONSTANT ? 6 : left * 3 + right;
}
constexpr int32_t kSettledTestCodes = 7;

struct SSettledRun {
    const void* label;        // where VM_LocalLoop does the run
    ScriptValue* to;          // the target, or the array local of an update
    const ScriptValue* a;     // the first operand, or the update's index
    const ScriptValue* b;     // the second local; null for a constant
    ScriptValue* elements;    // an update's first row
    const SLoopRun* run;
    double constant;
    int32_t whole;
    int32_t length;           // elements of the first row it reaches directly
    int32_t code;
    int32_t held;             // the register holding the target, or -1
};

// The closing comparison, settled: both operands int32 (compared by their
// wrapped difference) or read as doubles. With the epsilon e not
// negative, a difference d lies in one of three regions (d < -e, -e <= d
// <= e, d > e) numbered 0 to 2 by (d >= -e) + (d > e), NaN in region 0;
// each comparison kind is true in a set of them (NaN, true for <, <= and
// !=, goes with d < -e, as those three hold there), and `goesOn` has the
// bits of the regions where the branch goes back.
struct SSettledTest {
    const ScriptValue* a;
    const ScriptValue* b;     // null for a constant
    double constant;
    double low;               // -e
    double high;              // e
    int32_t whole;
    int32_t left;             // ESettledRead
    int32_t right;
    uint32_t goesOn;
    int32_t code;             // SettledTestCode
};

// The regions in which each comparison kind (1 to 6) is true.
constexpr uint32_t kKindRegions[7] = {0, 0b001, 0b011, 0b010, 0b101, 0b110, 0b100};

// How a local reads as an operand, or -1 when it is no number.
inline int32_t ReadOf(const ScriptValue& cell)
{
    switch (cell.kind & kValueKindMask) {
    case KIND_NUMBER:
    case KIND_BOOL: return READ_REAL;
    case KIND_INT32: return READ_INT32;
    default: return -1;
    }
}

// The second operand's read: its local's, or the constant's.
inline int32_t SecondReadOf(const SLoopRun& run, const ScriptValue* slots, bool* real)
{
    if (run.push == VM_FUSED_PUSH_LOCAL) {
        const int32_t read = ReadOf(slots[run.second]);
        *real = read == READ_REAL;
        return read;
    }
    *real = run.push == VM_FUSED_PUSH_DOUBLE;
    return READ_CONSTANT;
}

// An element update's array local as a settled loop takes it: a record
// with its owner set that the update may write without copying; `s`
// receives its first row.
inline bool SettleElement(ScriptValue* cell, SSettledRun* s)
{
    RefCountedArray* record = cell->kind == KIND_ARRAY ? cell->arr : nullptr;
    if (record == nullptr || record->owner == nullptr || (record->owner != cell && record->refCount != 1))
        return false;
    s->elements = record->rowCount > 0 ? record->rows[0].elements : nullptr;
    s->length = record->rowCount > 0 ? std::min(record->rows[0].length, kArrayRowLength) : 0;
    return true;
}

// Gives registers to the real runs that update their own local, which no
// other run writes (kSettledHeld above), in their order while any is left.
void HoldSelfUpdates(const SLoopRun* runs, int32_t count, SSettledRun* settled)
{
    int32_t held = 0;
    for (int32_t k = 0; k < count; ++k) {
        SSettledRun& s = settled[k];
        s.held = -1;
        const SLoopRun& run = runs[k];
        const int32_t right = s.code - SettledRealCode(run.op, READ_REAL, READ_REAL);
        const bool selfUpdate = !run.element && run.first == run.target && right >= 0 && right <= READ_CONSTANT;
        if (held == kSettledHeld || !selfUpdate) continue;
        bool alone = true;
        for (int32_t j = 0; j < count && alone; ++j)
            alone = j == k || runs[j].element || runs[j].target != run.target;
        if (!alone) continue;
        s.held = held++;
        s.code = SettledHeldCode(run.op, s.held, right);
    }
}

// Whether the loop is settled with the locals as they stand (above); when
// it is, its runs (all but their labels) and its test in their settled
// form. `kind` is the comparison's, `when` its branch's sense.
bool SettleLoop(const SLoopRun* runs, int32_t count, ScriptValue* slots, uint32_t kind, bool when,
                SSettledRun* settled, SSettledTest* test)
{
    const double epsilon = Math_Epsilon;
    if (!(epsilon >= 0)) return false;
    for (int32_t k = 0; k < count; ++k) {
        const SLoopRun& run = runs[k];
        SSettledRun& s = settled[k];
        const int32_t left = ReadOf(slots[run.first]);
        bool secondReal = false;
        const int32_t right = SecondReadOf(run, slots, &secondReal);
        if (left < 0 || right < 0) return false;
        s.a = &slots[run.first];
        s.b = run.push == VM_FUSED_PUSH_LOCAL ? &slots[run.second] : nullptr;
        s.run = &run;
        s.constant = run.constant;
        s.whole = run.whole;
        s.to = &slots[run.target];
        if (run.element) {
            if (!SettleElement(s.to, &s)) return false;
            const int32_t second = right == READ_CONSTANT ? (secondReal ? SECOND_DOUBLE : SECOND_WHOLE)
                                                          : (right == READ_REAL ? SECOND_REAL : SECOND_INT32);
            s.code = SettledElementCode(run.op, second, left);
            continue;
        }
        const bool real = left == READ_REAL || secondReal;
        const uint64_t flagsAndKind = uint64_t(real ? KIND_NUMBER : KIND_INT32) << 32;
        if (memcmp(reinterpret_cast<const uint8_t*>(s.to) + 8, &flagsAndKind, sizeof flagsAndKind) != 0) return false;
        s.code = real ? SettledRealCode(run.op, left, right) : SettledInt32Code(run.op, right == READ_CONSTANT);
    }
    HoldSelfUpdates(runs, count, settled);
    const SLoopRun& close = runs[count];
    bool secondReal = false;
    test->left = ReadOf(slots[close.first]);
    test->right = SecondReadOf(close, slots, &secondReal);
    if (test->left < 0 || test->right < 0) return false;
    test->a = &slots[close.first];
    test->b = close.push == VM_FUSED_PUSH_LOCAL ? &slots[close.second] : nullptr;
    test->constant = close.constant;
    test->whole = close.whole;
    test->code = SettledTestCode(test->left, test->right, test->left == READ_INT32 && !secondReal);
    test->low = -epsilon;
    test->high = epsilon;
    const uint32_t regions = kind < 7 ? kKindRegions[kind] : 0;
    test->goesOn = when ? regions : ~regions & 0b111;
    return true;
}

inline int32_t Int32Of(const ScriptValue* cell)
{
    return VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(cell));
}

// An operand as the run reads it, as a double.
template <int32_t Read>
__attribute__((always_inline)) inline double SettledReal(const ScriptValue* cell, const SSettledRun& s)
{
    if constexpr (Read == READ_REAL) return cell->real;
    else if constexpr (Read == READ_INT32) return double(Int32Of(cell));
    else return s.constant;
}

template <EVMArith Op, int32_t Left, int32_t Right>
__attribute__((always_inline)) inline void SettledRealRun(const SSettledRun& s)
{
    s.to->real = VM_RealArith(Op, SettledReal<Left>(s.a, s), SettledReal<Right>(s.b, s));
}

// False for an int32 divided by 0, which goes apart as above.
template <EVMArith Op, bool Constant>
__attribute__((always_inline)) inline bool SettledInt32Run(const SSettledRun& s)
{
    const int32_t y = Constant ? s.whole : Int32Of(s.b);
    if (Op == VM_ARITH_DIV && y == 0) return false;
    s.to->i64 = VM_IntegerArith<int32_t>(Op, Int32Of(s.a), y);
    return true;
}

// An element update with its index inside the first row, done as
// LoopElement does it (the record's checks and owner stand from when the
// loop settled, and the second's kind too); an index elsewhere through
// LoopElement itself.
template <EVMArith Op, int32_t Second, int32_t Index>
__attribute__((always_inline)) inline bool SettledElement(const SSettledRun& s, ScriptValue* slots)
{
    // The index local reads as it read when the loop settled. A real
    // truncates as CellIndex truncates it wherever that lands inside the
    // row; one outside it goes to LoopElement, which converts it again.
    int32_t index;
    if constexpr (Index == READ_INT32) {
        index = Int32Of(s.a);
    } else {
#if defined(__SSE2__)
        index = _mm_cvttsd_si32(_mm_set_sd(s.a->real));
#else
        CellIndex(reinterpret_cast<const uint8_t*>(s.a), &index);
#endif
    }
    if (uint32_t(index) >= uint32_t(s.length)) return LoopElement(*s.run, slots);
    ScriptValue* const element = &s.elements[index];
    const uint32_t kind = element->kind & kValueKindMask;
    // A real on either side gives a real; two int32s an int32.
    constexpr bool realSecond = Second == SECOND_REAL || Second == SECOND_DOUBLE;
    const double b = Second == SECOND_REAL ? s.b->real : Second == SECOND_INT32 ? double(Int32Of(s.b)) : s.constant;
    uint32_t result = KIND_NUMBER;
    if (kind == KIND_NUMBER || kind == KIND_BOOL) {
        element->real = VM_RealArith(Op, element->real, b);
    } else if (kind != KIND_INT32) {
        return false;
    } else if (realSecond) {
        element->real = VM_RealArith(Op, double(Int32Of(element)), b);
    } else {
        const int32_t y = Second == SECOND_INT32 ? Int32Of(s.b) : s.whole;
        if (Op == VM_ARITH_DIV && y == 0) return false;
        element->i64 = VM_IntegerArith<int32_t>(Op, Int32Of(element), y);
        result = KIND_INT32;
    }
    Variable_TargetNotFound = false;
    ArrayAccessError.flag = 0;
    const uint64_t flagsAndKind = uint64_t(result) << 32;
    memcpy(reinterpret_cast<uint8_t*>(element) + 8, &flagsAndKind, sizeof flagsAndKind);
    return true;
}

// Whether the settled comparison sends the loop round again, by its
// SettledTestCode's parts.
template <int32_t Left, int32_t Right, bool Int32s>
__attribute__((always_inline)) inline bool SettledGoesOn(const SSettledTest& t)
{
    double d;
    if constexpr (Int32s) {
        const int32_t y = Right == READ_CONSTANT ? t.whole : Int32Of(t.b);
        d = double(int32_t(uint32_t(Int32Of(t.a)) - uint32_t(y)));
    } else {
        const double a = Left == READ_REAL ? t.a->real : double(Int32Of(t.a));
        const double b = Right == READ_CONSTANT ? t.constant : Right == READ_REAL ? t.b->real : double(Int32Of(t.b));
        d = a - b;
    }
    const uint32_t region = uint32_t(d >= t.low) + uint32_t(d > t.high);
    return ((t.goesOn >> region) & 1) != 0;
}

// Passes before which the loop is tried for settling: kinds settle within
// a pass or two in the loops game code has; a loop that has not settled by
// then keeps the runs above.
constexpr int32_t kSettleTries = 3;

// Slots whose kind words settling reads: the operands of every run and the
// targets of the arithmetic runs (an element update's array local is
// taken through its record).
constexpr int32_t kLoopWatchMax = 3 * kVMLocalLoopMaxRuns + 2;

}  // namespace

// A local loop as read from its words, and the settled form it last took
// with what that form was settled on: the slot array, the epsilon's bits
// and the kind words of the watched slots. Settling reads nothing else but
// the element updates' records, which are taken again at every entry; so
// while those stand as they stood, settling would give the same form, and
// an entry takes it as it is. A code buffer keeps one per head it ran
// (VMBuffer::localLoops): its words never change once decoded.
struct SVMLocalLoop {
    SVMLocalLoop* next;
    const uint32_t* head;
    const uint32_t* after;     // the word after the closing branch
    TVMHandler own;            // the first run's own handler
    int32_t count;             // runs before the comparison
    uint32_t lastSlot;         // the highest slot the runs name
    bool when;                 // the branch goes back on true (BT)
    SLoopRun runs[kVMLocalLoopMaxRuns + 1];
    // Each run's first instruction index from the head's, and the end's.
    int32_t offsets[kVMLocalLoopMaxRuns + 2];
    int32_t watchCount;
    uint32_t watched[kLoopWatchMax];
    // The settled form; settledSlots is null while there is none.
    const ScriptValue* settledSlots;
    uint64_t settledEpsilon;
    uint64_t watchedWords[kLoopWatchMax];
    SSettledRun settled[kVMLocalLoopMaxRuns + 1];
    SSettledTest test;
};

namespace {

// Reads the loop whose first run starts at `head`; more runs than
// kVMLocalLoopMaxRuns leave count past it.
void ReadLocalLoop(const uint32_t* head, SVMLocalLoop* loop)
{
    SLoopRun* const runs = loop->runs;
    int32_t count = 0;
    const uint32_t* at = ReadLoopRun(head, &runs[0]);
    while (++count <= kVMLocalLoopMaxRuns) {
        at = ReadLoopRun(at, &runs[count]);
        if (runs[count].compare) break;
    }
    const SLoopRun& lead = runs[0];
    loop->head = head;
    loop->after = at;
    loop->own = lead.element ? kElementUpdate[lead.op][1][lead.push] : VM_FusedArithmeticHandlers[lead.op][lead.push];
    loop->count = count;
    loop->when = ((at[-1] >> 24) & 0x1F) == VM_OP_BT;
    loop->settledSlots = nullptr;
    loop->watchCount = 0;
    if (count > kVMLocalLoopMaxRuns) return;
    uint32_t last = 0;
    const auto watch = [loop, &last](uint32_t slot) {
        last = std::max(last, slot);
        for (int32_t i = 0; i < loop->watchCount; ++i)
            if (loop->watched[i] == slot) return;
        loop->watched[loop->watchCount++] = slot;
    };
    loop->offsets[0] = 0;
    for (int32_t k = 0; k <= count; ++k) {
        const SLoopRun& run = runs[k];
        watch(run.first);
        if (run.push == VM_FUSED_PUSH_LOCAL) watch(run.second);
        if (k < count && run.element) last = std::max(last, run.target);
        else if (k < count) watch(run.target);
        loop->offsets[k + 1] = loop->offsets[k] + run.count;
    }
    loop->lastSlot = last;
}

// The bits of a value's flags and kind.
inline uint64_t KindWordOf(const ScriptValue* cell)
{
    return VM_Load<uint64_t>(reinterpret_cast<const uint8_t*>(cell) + 8);
}

inline uint64_t EpsilonBits()
{
    uint64_t bits;
    memcpy(&bits, &Math_Epsilon, sizeof bits);
    return bits;
}

// The loop at `head` as the running code buffer keeps it, read and kept at
// its first run; null when the frame runs no buffer's words, while break
// words are planted (the words would not all be the code's), or with no
// memory left.
SVMLocalLoop* KeptLoop(const SVMFrame* frame, const uint32_t* head)
{
    VMBuffer* const buffer = frame->codeBuffer;
    if (buffer == nullptr || buffer->words != frame->code) return nullptr;
    for (SVMLocalLoop* loop = buffer->localLoops; loop != nullptr; loop = loop->next)
        if (loop->head == head) return loop;
    if (Debug_BreakWordsPlanted) return nullptr;
    auto* loop = static_cast<SVMLocalLoop*>(MemoryManager_Alloc(sizeof(SVMLocalLoop), __FILE__, __LINE__, false));
    if (loop == nullptr) return nullptr;
    ReadLocalLoop(head, loop);
    loop->next = buffer->localLoops;
    buffer->localLoops = loop;
    return loop;
}

// Whether the loop's settled form stands for these slots (SVMLocalLoop);
// the element updates' records are taken again.
bool StillSettled(SVMLocalLoop* loop, ScriptValue* slots)
{
    if (loop->settledSlots != slots || loop->settledEpsilon != EpsilonBits()) return false;
    for (int32_t i = 0; i < loop->watchCount; ++i)
        if (KindWordOf(&slots[loop->watched[i]]) != loop->watchedWords[i]) return false;
    for (int32_t k = 0; k < loop->count; ++k)
        if (loop->runs[k].element && !SettleElement(&slots[loop->runs[k].target], &loop->settled[k])) return false;
    return true;
}

// Notes what the settled form just made was settled on.
void KeepSettled(SVMLocalLoop* loop, const ScriptValue* slots)
{
    loop->settledSlots = slots;
    loop->settledEpsilon = EpsilonBits();
    for (int32_t i = 0; i < loop->watchCount; ++i) loop->watchedWords[i] = KindWordOf(&slots[loop->watched[i]]);
}

// Labels of VM_LocalLoop's settled runs, by code.
#define VM_SETTLED_REAL_LABEL(op, left, right) settled_##op##_##left##_##right
#define VM_SETTLED_INT32_LABEL(op, constant) settled_##op##_int32_##constant
#define VM_SETTLED_REAL_LABELS(op)                                                                                     \
    &&VM_SETTLED_REAL_LABEL(op, READ_REAL, READ_REAL), &&VM_SETTLED_REAL_LABEL(op, READ_REAL, READ_INT32),             \
        &&VM_SETTLED_REAL_LABEL(op, READ_REAL, READ_CONSTANT), &&VM_SETTLED_REAL_LABEL(op, READ_INT32, READ_REAL),     \
        &&VM_SETTLED_REAL_LABEL(op, READ_INT32, READ_INT32), &&VM_SETTLED_REAL_LABEL(op, READ_INT32, READ_CONSTANT)
#define VM_SETTLED_INT32_LABELS(op) &&VM_SETTLED_INT32_LABEL(op, 0), &&VM_SETTLED_INT32_LABEL(op, 1)
#define VM_SETTLED_ELEMENT_LABEL(op, second, index) settled_##op##_element_##second##_##index
#define VM_SETTLED_ELEMENT_LABELS_OF(op, second)                                                                       \
    &&VM_SETTLED_ELEMENT_LABEL(op, second, READ_REAL), &&VM_SETTLED_ELEMENT_LABEL(op, second, READ_INT32)
#define VM_SETTLED_ELEMENT_LABELS(op)                                                                                  \
    VM_SETTLED_ELEMENT_LABELS_OF(op, SECOND_REAL), VM_SETTLED_ELEMENT_LABELS_OF(op, SECOND_INT32),                     \
        VM_SETTLED_ELEMENT_LABELS_OF(op, SECOND_DOUBLE), VM_SETTLED_ELEMENT_LABELS_OF(op, SECOND_WHOLE)
#define VM_SETTLED_HELD_LABEL(op, held, right) settled_##op##_reg##held##_##right
#define VM_SETTLED_HELD_LABELS_OF(op, held)                                                                            \
    &&VM_SETTLED_HELD_LABEL(op, held, READ_REAL), &&VM_SETTLED_HELD_LABEL(op, held, READ_INT32),                       \
        &&VM_SETTLED_HELD_LABEL(op, held, READ_CONSTANT)
#define VM_SETTLED_HELD_LABELS(op)                                                                                     \
    VM_SETTLED_HELD_LABELS_OF(op, 0), VM_SETTLED_HELD_LABELS_OF(op, 1), VM_SETTLED_HELD_LABELS_OF(op, 2),              \
        VM_SETTLED_HELD_LABELS_OF(op, 3)
#define VM_SETTLED_TEST_LABEL(left, right, int32s) settled_test_##left##_##right##_##int32s
// The runs themselves: each goes on to the next run's label.
#define VM_SETTLED_NEXT()                                                                                              \
    do {                                                                                                               \
        ++s;                                                                                                           \
        goto* s->label;                                                                                                \
    } while (0)
#define VM_SETTLED_REAL(op, left, right)                                                                               \
    VM_SETTLED_REAL_LABEL(op, left, right) : SettledRealRun<op, left, right>(*s);                                     \
    VM_SETTLED_NEXT();
#define VM_SETTLED_INT32(op, constant)                                                                                 \
    VM_SETTLED_INT32_LABEL(op, constant) : if (!SettledInt32Run<op, constant != 0>(*s)) goto settledStopped;          \
    VM_SETTLED_NEXT();
#define VM_SETTLED_ELEMENT(op, second, index)                                                                          \
    VM_SETTLED_ELEMENT_LABEL(op, second, index) :                                                                      \
        if (!SettledElement<op, second, index>(*s, slots)) goto settledStopped;                                       \
    VM_SETTLED_NEXT();
// A run on a held local: the register, then its store.
#define VM_SETTLED_HELD(op, held, right)                                                                               \
    VM_SETTLED_HELD_LABEL(op, held, right) : reg##held = VM_RealArith(op, reg##held, SettledReal<right>(s->b, *s));  \
    s->to->real = reg##held;                                                                                          \
    VM_SETTLED_NEXT();
#define VM_SETTLED_HELD_RUNS_OF(op, held)                                                                              \
    VM_SETTLED_HELD(op, held, READ_REAL)                                                                               \
    VM_SETTLED_HELD(op, held, READ_INT32)                                                                              \
    VM_SETTLED_HELD(op, held, READ_CONSTANT)
#define VM_SETTLED_HELD_RUNS(op)                                                                                       \
    VM_SETTLED_HELD_RUNS_OF(op, 0)                                                                                     \
    VM_SETTLED_HELD_RUNS_OF(op, 1)                                                                                     \
    VM_SETTLED_HELD_RUNS_OF(op, 2)                                                                                     \
    VM_SETTLED_HELD_RUNS_OF(op, 3)
// The closing test: the loop ends, pauses for the debugger, or goes round.
#define VM_SETTLED_TEST(left, right, int32s)                                                                           \
    VM_SETTLED_TEST_LABEL(left, right, int32s) : if (!SettledGoesOn<left, right, int32s>(settledTest)) goto ended;    \
    if (__builtin_expect(Debug_CheckArmed || Debug_BreakWordsPlanted, 0)) goto paused;                                 \
    s = settled;                                                                                                       \
    goto* s->label;
#define VM_SETTLED_RUNS(op)                                                                                            \
    VM_SETTLED_REAL(op, READ_REAL, READ_REAL)                                                                          \
    VM_SETTLED_REAL(op, READ_REAL, READ_INT32)                                                                         \
    VM_SETTLED_REAL(op, READ_REAL, READ_CONSTANT)                                                                      \
    VM_SETTLED_REAL(op, READ_INT32, READ_REAL)                                                                         \
    VM_SETTLED_REAL(op, READ_INT32, READ_INT32)                                                                        \
    VM_SETTLED_REAL(op, READ_INT32, READ_CONSTANT)                                                                     \
    VM_SETTLED_INT32(op, 0)                                                                                            \
    VM_SETTLED_INT32(op, 1)                                                                                            \
    VM_SETTLED_ELEMENT(op, SECOND_REAL, READ_REAL)                                                                     \
    VM_SETTLED_ELEMENT(op, SECOND_REAL, READ_INT32)                                                                    \
    VM_SETTLED_ELEMENT(op, SECOND_INT32, READ_REAL)                                                                    \
    VM_SETTLED_ELEMENT(op, SECOND_INT32, READ_INT32)                                                                   \
    VM_SETTLED_ELEMENT(op, SECOND_DOUBLE, READ_REAL)                                                                   \
    VM_SETTLED_ELEMENT(op, SECOND_DOUBLE, READ_INT32)                                                                  \
    VM_SETTLED_ELEMENT(op, SECOND_WHOLE, READ_REAL)                                                                    \
    VM_SETTLED_ELEMENT(op, SECOND_WHOLE, READ_INT32)

}  // namespace

// Aligned to a cache line: where the loop's code falls otherwise moves
// with every change to the code before it, and its passes with it.
__attribute__((aligned(64))) uint8_t* VM_LocalLoop(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    // Each run jumps to the next one's label; the last entry is the test,
    // which sends the loop back to the first run.
    static const void* const kLabels[kSettledCodes] = {
        VM_SETTLED_REAL_LABELS(VM_ARITH_ADD), VM_SETTLED_REAL_LABELS(VM_ARITH_SUB),
        VM_SETTLED_REAL_LABELS(VM_ARITH_MUL), VM_SETTLED_REAL_LABELS(VM_ARITH_DIV),
        VM_SETTLED_INT32_LABELS(VM_ARITH_ADD), VM_SETTLED_INT32_LABELS(VM_ARITH_SUB),
        VM_SETTLED_INT32_LABELS(VM_ARITH_MUL), VM_SETTLED_INT32_LABELS(VM_ARITH_DIV),
        VM_SETTLED_ELEMENT_LABELS(VM_ARITH_ADD), VM_SETTLED_ELEMENT_LABELS(VM_ARITH_SUB),
        VM_SETTLED_ELEMENT_LABELS(VM_ARITH_MUL), VM_SETTLED_ELEMENT_LABELS(VM_ARITH_DIV),
        VM_SETTLED_HELD_LABELS(VM_ARITH_ADD), VM_SETTLED_HELD_LABELS(VM_ARITH_SUB),
        VM_SETTLED_HELD_LABELS(VM_ARITH_MUL), VM_SETTLED_HELD_LABELS(VM_ARITH_DIV)};
    static const void* const kTestLabels[kSettledTestCodes] = {
        &&VM_SETTLED_TEST_LABEL(READ_REAL, READ_REAL, false),     &&VM_SETTLED_TEST_LABEL(READ_REAL, READ_INT32, false),
        &&VM_SETTLED_TEST_LABEL(READ_REAL, READ_CONSTANT, false), &&VM_SETTLED_TEST_LABEL(READ_INT32, READ_REAL, false),
        &&VM_SETTLED_TEST_LABEL(READ_INT32, READ_INT32, true),    &&VM_SETTLED_TEST_LABEL(READ_INT32, READ_CONSTANT, false),
        &&VM_SETTLED_TEST_LABEL(READ_INT32, READ_CONSTANT, true)};
    uint32_t* const head = operand - 1;
    SVMLocalLoop* loop = KeptLoop(frame, head);
    SVMLocalLoop read;
    if (loop == nullptr) {
        ReadLocalLoop(head, &read);
        loop = &read;
    }
    const int32_t count = loop->count;
    const ZQObjectBase* locals = frame->locals;
    // Nothing the runs do in place changes the slot array.
    if (count > kVMLocalLoopMaxRuns || Debug_BreakWordsPlanted || Debug_CheckArmed || locals == nullptr ||
        locals->slots == nullptr || locals->slotCount == 0 || loop->lastSlot >= locals->slotCapacity)
        return loop->own(word, stack, operand, frame);
    ScriptValue* const slots = locals->slots;
    const SLoopRun* const runs = loop->runs;
    const SLoopRun& lead = runs[0];
    const SLoopRun& test = runs[count];
    const bool when = loop->when;
    // The fast loop moved the index past the head's span: an element
    // update's read, or a whole arithmetic run.
    const int32_t headIndex = frame->instructionIndex - (lead.element ? kVMLocalElementCount : kFusedRunCount);
    int32_t k = 0;
    if (!StillSettled(loop, slots)) {
        loop->settledSlots = nullptr;
        for (int32_t tries = kSettleTries;;) {
            if (tries > 0 &&
                (--tries, SettleLoop(runs, count, slots, uint32_t(test.op), when, loop->settled, &loop->test))) {
                KeepSettled(loop, slots);
                for (int32_t r = 0; r < count; ++r) loop->settled[r].label = kLabels[loop->settled[r].code];
                loop->settled[count].label = kTestLabels[loop->test.code];
                break;
            }
            for (k = 0; k < count; ++k)
                if (!LoopRun(runs[k], slots)) goto stopped;
            bool result = false;
            if (!LoopCompare(test, slots, &result)) goto stopped;
            if (result != when) goto ended;
            if (__builtin_expect(Debug_CheckArmed || Debug_BreakWordsPlanted, 0)) goto paused;
        }
    }
    {
        const SSettledRun* const settled = loop->settled;
        const SSettledTest& settledTest = loop->test;
        const SSettledRun* s = settled;
        // The held locals' registers, as their locals stand.
        double reg0 = 0, reg1 = 0, reg2 = 0, reg3 = 0;
        static_assert(kSettledHeld == 4, "a register for each held local");
        for (int32_t r = 0; r < count; ++r) {
            if (settled[r].held < 0) continue;
            const double value = settled[r].to->real;
            switch (settled[r].held) {
            case 0: reg0 = value; break;
            case 1: reg1 = value; break;
            case 2: reg2 = value; break;
            case 3: reg3 = value; break;
            default: break;
            }
        }
        goto* s->label;
        VM_SETTLED_RUNS(VM_ARITH_ADD)
        VM_SETTLED_RUNS(VM_ARITH_SUB)
        VM_SETTLED_RUNS(VM_ARITH_MUL)
        VM_SETTLED_RUNS(VM_ARITH_DIV)
        VM_SETTLED_HELD_RUNS(VM_ARITH_ADD)
        VM_SETTLED_HELD_RUNS(VM_ARITH_SUB)
        VM_SETTLED_HELD_RUNS(VM_ARITH_MUL)
        VM_SETTLED_HELD_RUNS(VM_ARITH_DIV)
        VM_SETTLED_TEST(READ_REAL, READ_REAL, false)
        VM_SETTLED_TEST(READ_REAL, READ_INT32, false)
        VM_SETTLED_TEST(READ_REAL, READ_CONSTANT, false)
        VM_SETTLED_TEST(READ_INT32, READ_REAL, false)
        VM_SETTLED_TEST(READ_INT32, READ_CONSTANT, false)
        VM_SETTLED_TEST(READ_INT32, READ_INT32, true)
        VM_SETTLED_TEST(READ_INT32, READ_CONSTANT, true)
    settledStopped:
        k = int32_t(s - settled);
        goto stopped;
    }
ended:
    frame->pc = int32_t(loop->after - frame->code) * 4;
    frame->instructionIndex = headIndex + loop->offsets[count + 1];
    return stack;
paused:
    frame->pc = int32_t(head - frame->code) * 4;
    frame->instructionIndex = headIndex;
    return stack;
stopped:
    if (k == 0) {
        // The first run goes as its own handler takes it, pc past its span.
        const int32_t spanBytes = lead.element ? kVMLocalElementBytes : int32_t(runs[1].start - head) * 4;
        frame->pc = int32_t(head - frame->code) * 4 + spanBytes;
        frame->instructionIndex = headIndex + (lead.element ? kVMLocalElementCount : kFusedRunCount);
        return loop->own(word, stack, operand, frame);
    }
    frame->pc = int32_t(runs[k].start - frame->code) * 4;
    frame->instructionIndex = headIndex + loop->offsets[k];
    return stack;
}

void VM_FreeLocalLoops(SVMLocalLoop* loops)
{
    while (loops != nullptr) {
        SVMLocalLoop* next = loops->next;
        MemoryManager_Free(loops);
        loops = next;
    }
}

#undef VM_SETTLED_RUNS
#undef VM_SETTLED_ELEMENT
#undef VM_SETTLED_TEST
#undef VM_SETTLED_TEST_LABEL
#undef VM_SETTLED_ELEMENT_LABELS
#undef VM_SETTLED_ELEMENT_LABELS_OF
#undef VM_SETTLED_ELEMENT_LABEL
#undef VM_SETTLED_INT32
#undef VM_SETTLED_REAL
#undef VM_SETTLED_NEXT
#undef VM_SETTLED_INT32_LABELS
#undef VM_SETTLED_REAL_LABELS
#undef VM_SETTLED_INT32_LABEL
#undef VM_SETTLED_REAL_LABEL

// ========================================================= pre-decoding ===

namespace {

// The forms of the variable runs by what their first push names: any
// plain variable (0), or an argument at depth 0 with a slot under 256 (1).
constexpr int32_t kFirstForms = 2;

template <EVMArith Op, EFusedFirst First>
constexpr TVMHandler kVariableArithmeticRow[4] = {
    FusedVariableArithmetic<Op, VM_FUSED_PUSH_LOCAL, First>, FusedVariableArithmetic<Op, VM_FUSED_PUSH_DOUBLE, First>,
    FusedVariableArithmetic<Op, VM_FUSED_PUSH_INT32, First>,
    FusedVariableArithmetic<Op, VM_FUSED_PUSH_IMMEDIATE, First>};

template <EFusedFirst First>
constexpr const TVMHandler* kVariableArithmeticOf[4] = {
    kVariableArithmeticRow<VM_ARITH_ADD, First>, kVariableArithmeticRow<VM_ARITH_SUB, First>,
    kVariableArithmeticRow<VM_ARITH_MUL, First>, kVariableArithmeticRow<VM_ARITH_DIV, First>};

constexpr const TVMHandler* const* kVariableArithmetic[kFirstForms] = {kVariableArithmeticOf<FIRST_VARIABLE>,
                                                                       kVariableArithmeticOf<FIRST_ARGUMENT>};

template <EVMArith Op, EFusedFirst First>
constexpr TVMHandler kVariableArithmeticCallRow[4] = {
    FusedVariableArithmeticCall<Op, VM_FUSED_PUSH_LOCAL, First>,
    FusedVariableArithmeticCall<Op, VM_FUSED_PUSH_DOUBLE, First>,
    FusedVariableArithmeticCall<Op, VM_FUSED_PUSH_INT32, First>,
    FusedVariableArithmeticCall<Op, VM_FUSED_PUSH_IMMEDIATE, First>};

template <EFusedFirst First>
constexpr const TVMHandler* kVariableArithmeticCallOf[4] = {
    kVariableArithmeticCallRow<VM_ARITH_ADD, First>, kVariableArithmeticCallRow<VM_ARITH_SUB, First>,
    kVariableArithmeticCallRow<VM_ARITH_MUL, First>, kVariableArithmeticCallRow<VM_ARITH_DIV, First>};

constexpr const TVMHandler* const* kVariableArithmeticCall[kFirstForms] = {
    kVariableArithmeticCallOf<FIRST_VARIABLE>, kVariableArithmeticCallOf<FIRST_ARGUMENT>};

// A local second push: the argument against a constant has forms of its
// own (VM_ArgumentCompareHandlers).
constexpr TVMHandler kVariableCompare[kFirstForms][4] = {
    {FusedCompareBranch<VM_FUSED_PUSH_LOCAL, FIRST_VARIABLE>, FusedCompareBranch<VM_FUSED_PUSH_DOUBLE, FIRST_VARIABLE>,
     FusedCompareBranch<VM_FUSED_PUSH_INT32, FIRST_VARIABLE>,
     FusedCompareBranch<VM_FUSED_PUSH_IMMEDIATE, FIRST_VARIABLE>},
    {FusedCompareBranch<VM_FUSED_PUSH_LOCAL, FIRST_ARGUMENT>, nullptr, nullptr, nullptr}};

// By whether each of the two pushes names self (else an argument).
constexpr TVMHandler kPushPushCall[2][2] = {
    {FusedPushPushCall<VM_SELECT_ARGUMENT, VM_SELECT_ARGUMENT>, FusedPushPushCall<VM_SELECT_ARGUMENT, VM_SELECT_SELF>},
    {FusedPushPushCall<VM_SELECT_SELF, VM_SELECT_ARGUMENT>, FusedPushPushCall<VM_SELECT_SELF, VM_SELECT_SELF>}};
constexpr TVMHandler kNumbersThenMethodCall[2][2] = {
    {FusedNumbersThenMethodCall<VM_SELECT_ARGUMENT, VM_SELECT_ARGUMENT>,
     FusedNumbersThenMethodCall<VM_SELECT_ARGUMENT, VM_SELECT_SELF>},
    {FusedNumbersThenMethodCall<VM_SELECT_SELF, VM_SELECT_ARGUMENT>,
     FusedNumbersThenMethodCall<VM_SELECT_SELF, VM_SELECT_SELF>}};

// By EVMArith, whether each of the two pushes names self (else an
// argument), then the pop: into the first variable's cell (0), another
// argument (1) or self variable (2); 3, into the first variable's cell
// with the same update of other variables after it.
template <EVMArith Op, int32_t First, int32_t Second>
constexpr TVMHandler kVariableUpdateTargets[4] = {
    FusedVariableUpdate<Op, First, Second, 0>, FusedVariableUpdate<Op, First, Second, VM_SELECT_ARGUMENT>,
    FusedVariableUpdate<Op, First, Second, VM_SELECT_SELF>, FusedVariableUpdatePair<Op, First, Second>};

template <EVMArith Op>
constexpr const TVMHandler* kVariableUpdateRow[2][2] = {
    {kVariableUpdateTargets<Op, VM_SELECT_ARGUMENT, VM_SELECT_ARGUMENT>,
     kVariableUpdateTargets<Op, VM_SELECT_ARGUMENT, VM_SELECT_SELF>},
    {kVariableUpdateTargets<Op, VM_SELECT_SELF, VM_SELECT_ARGUMENT>,
     kVariableUpdateTargets<Op, VM_SELECT_SELF, VM_SELECT_SELF>}};

constexpr const TVMHandler* const (*kVariableUpdate[4])[2] = {
    kVariableUpdateRow<VM_ARITH_ADD>, kVariableUpdateRow<VM_ARITH_SUB>, kVariableUpdateRow<VM_ARITH_MUL>,
    kVariableUpdateRow<VM_ARITH_DIV>};

// The stack type each second push leaves.
constexpr uint32_t kPushedTypes[4] = {VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, VM_TYPE_INT32, VM_TYPE_INT32};

uint32_t OpcodeOf(uint32_t word)
{
    return (word >> 24) & 0x1F;
}

// A Push (or a Pop of a variable value) of a variable whose reference
// PlainVariableCell may take: an argument or a self variable, no index,
// the selector in the word.
bool NamesPlainVariable(uint32_t word, uint32_t reference, uint32_t opcode)
{
    const int32_t selector = int16_t(word & 0xFFFF);
    constexpr uint32_t kShape = kRefNoIndex | kRefSelectorInWord | kRefSelectorIsId | kRefClearConfigurable;
    return OpcodeOf(word) == opcode && VM_InstructionLength(word) == 8 && Type1(word) == VM_TYPE_VARIABLE &&
           (opcode == VM_OP_PUSH || Type2(word) == VM_TYPE_VARIABLE) &&
           (reference & kShape) == (kRefNoIndex | kRefSelectorInWord) &&
           (selector == VM_SELECT_ARGUMENT || selector == VM_SELECT_SELF);
}

bool PushesPlainVariable(uint32_t word, uint32_t reference)
{
    return NamesPlainVariable(word, reference, VM_OP_PUSH);
}

// Of those, an argument of the current call with a slot under 256 (depth
// 0): the form FIRST_ARGUMENT reads, 1; any other, 0.
int32_t FirstFormOf(uint32_t word, uint32_t reference)
{
    return int32_t(int16_t(word & 0xFFFF) == VM_SELECT_ARGUMENT && (reference & kRefIdMask) < 256);
}

int32_t ArithmeticOf(uint32_t opcode)
{
    switch (opcode) {
    case VM_OP_ADD: return VM_ARITH_ADD;
    case VM_OP_SUB: return VM_ARITH_SUB;
    case VM_OP_MUL: return VM_ARITH_MUL;
    case VM_OP_DIV: return VM_ARITH_DIV;
    default: return -1;
    }
}

// The words of a local element run, bits 29 and 31 aside.
constexpr uint32_t kIgnoredWordBits = 0xA0000000u;
constexpr uint32_t kConvVariableToInt32 = 0x07250000u;
constexpr uint32_t kPushLocalVariable = 0x4055FFF9u;
constexpr uint32_t kPopLocalVariable = 0x4555FFF9u;

}  // namespace

namespace {

// Whether a local element run (PushLoc, Conv, Push or Pop) of that access
// starts at word `at`.
bool StartsElementRun(const uint32_t* code, uint32_t at, uint32_t end, uint32_t access)
{
    return end >= at + kVMLocalElementBytes / 4 && OpcodeOf(code[at]) == VM_OP_PUSHLOC &&
           VM_InstructionLength(code[at]) == 8 && (code[at + 2] & ~kIgnoredWordBits) == kConvVariableToInt32 &&
           (code[at + 3] & ~kIgnoredWordBits) == access && IsLocalElementReference(access, code[at + 4]);
}

// After an element read at `at`: a second push of a number and a typed
// arithmetic of the two (as the fused four have them), maybe followed by
// an element write; the handler that does them with the read, or the
// read's own.
TVMHandler ElementUpdateFor(const uint32_t* code, uint32_t at, uint32_t end)
{
    const uint32_t pushAt = at + kVMLocalElementBytes / 4;
    const int32_t push = pushAt < end ? VM_FusedPushOf(code[pushAt]) : -1;
    if (push < 0) return FusedElementRead;
    const uint32_t opAt = pushAt + uint32_t(kPushWords[push]);
    if (opAt >= end) return FusedElementRead;
    const uint32_t op = code[opAt];
    const int32_t arithmetic = ArithmeticOf(OpcodeOf(op));
    if (arithmetic < 0 || VM_InstructionLength(op) != 4 || Type1(op) != kPushedTypes[push] ||
        Type2(op) != VM_TYPE_VARIABLE || ((op >> 8) & 0xF) != 0)
        return FusedElementRead;
    return kElementUpdate[arithmetic][StartsElementRun(code, opAt + 1, end, kPopLocalVariable) ? 1 : 0][push];
}

}  // namespace

TVMHandler VM_LocalElementHandlerFor(const uint32_t* code, uint32_t at, uint32_t end)
{
    if (StartsElementRun(code, at, end, kPushLocalVariable)) return ElementUpdateFor(code, at, end);
    if (StartsElementRun(code, at, end, kPopLocalVariable)) return FusedElementWrite;
    return nullptr;
}

uint32_t VM_ElementUpdateWords(const uint32_t* code, uint32_t at, uint32_t end)
{
    const uint32_t pushAt = at + kVMLocalElementBytes / 4;
    if (!StartsElementRun(code, at, end, kPushLocalVariable) || pushAt >= end) return 0;
    const int32_t push = VM_FusedPushOf(code[pushAt]);
    if (push < 0) return 0;
    const uint32_t opAt = pushAt + uint32_t(kPushWords[push]);
    const int32_t arithmetic = opAt < end ? ArithmeticOf(OpcodeOf(code[opAt])) : -1;
    if (arithmetic < 0 || ElementUpdateFor(code, at, end) != kElementUpdate[arithmetic][1][push]) return 0;
    const uint32_t* write = code + opAt + 1;
    if (write[1] != code[at + 1] || write[4] != code[at + 4]) return 0;
    return opAt + 1 + kVMLocalElementBytes / 4 - at;
}

const char* VM_CheckPopWord(uint32_t word, const uint32_t* operand)
{
    if (((word >> 24) & 0x1F) != VM_OP_POP) return nullptr;
    if (Type1(word) == VM_TYPE_IMMEDIATE) {
        const int32_t size = VM_StackTypeSize(Type2(word));
        return size != 0 && 4 * int8_t(word & 0xFF) == size ? nullptr : "a swap that is not an exchange";
    }
    if (Type1(word) != VM_TYPE_VARIABLE || Type2(word) != VM_TYPE_DELETE) return nullptr;
    if (HasOperand(word) && (*operand & kRefSelectorInWord) == 0) return nullptr;
    int32_t selector = int16_t(word & 0xFFFF);
    if (HasOperand(word) && (*operand & kRefSelectorIsId) != 0) selector += kVMSlotIdBase;
    switch (selector) {
    case VM_SELECT_LOCAL:
    case VM_SELECT_OBJECT:
    case VM_SELECT_CONTAINER:
    case VM_SELECT_GLOBAL_SCOPE:
    case VM_SELECT_SCOPE_CHAIN:
    case VM_SELECT_ARGUMENT: return nullptr;
    default: return "a delete of a variable that cannot be deleted";
    }
}

int32_t VM_FusedPushOf(uint32_t word)
{
    switch (OpcodeOf(word)) {
    case VM_OP_PUSHLOC: return VM_InstructionLength(word) == 8 ? VM_FUSED_PUSH_LOCAL : -1;
    case VM_OP_PUSHI: return VM_FUSED_PUSH_IMMEDIATE;
    case VM_OP_PUSH:
        if (!HasOperand(word)) return -1;
        return Type1(word) == VM_TYPE_DOUBLE ? VM_FUSED_PUSH_DOUBLE : Type1(word) == VM_TYPE_INT32 ? VM_FUSED_PUSH_INT32 : -1;
    default: return -1;
    }
}

namespace {

constexpr uint32_t kReturnVariableWord = VM_OP_RET << 24 | VM_TYPE_VARIABLE << 16;

// The handlers of an update (two plain variable pushes at `at`, of the
// selectors given, an arithmetic operator and a pop of a variable) by its
// target (kVariableUpdateTargets), null when the words after the pushes
// make none.
const TVMHandler* UpdateTargetsAt(const uint32_t* code, uint32_t at, uint32_t end, bool selfFirst, bool selfSecond)
{
    if (end < at + kUpdateWords) return nullptr;
    const uint32_t op = code[at + 4];
    const int32_t arithmetic = ArithmeticOf(OpcodeOf(op));
    if (arithmetic < 0 || VM_InstructionLength(op) != 4 || Type1(op) != VM_TYPE_VARIABLE ||
        Type2(op) != VM_TYPE_VARIABLE || ((op >> 8) & 0xF) != 0 || !NamesPlainVariable(code[at + 5], code[at + 6], VM_OP_POP))
        return nullptr;
    return kVariableUpdate[arithmetic][selfFirst][selfSecond];
}

// The runs of a plain variable push that take no number second: a return
// of it, or an update of a variable by two of them.
TVMHandler VariableOnlyRunFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes, int32_t* count)
{
    if ((code[at + 2] & ~kIgnoredWordBits) == kReturnVariableWord) {
        *bytes = 12;
        *count = kVMReturnVariableCount;
        return FirstFormOf(code[at], code[at + 1]) != 0 ? FusedReturnVariable<FIRST_ARGUMENT>
                                                        : FusedReturnVariable<FIRST_VARIABLE>;
    }
    if (end < at + 5 || !PushesPlainVariable(code[at + 2], code[at + 3])) return nullptr;
    constexpr uint32_t kMethodCall = VM_OP_CALL << 24 | VM_TYPE_VARIABLE << 16;
    const bool selfFirst = int16_t(code[at] & 0xFFFF) == VM_SELECT_SELF;
    const bool selfSecond = int16_t(code[at + 2] & 0xFFFF) == VM_SELECT_SELF;
    if ((code[at + 4] & ~kIgnoredWordBits & 0xFFFF0000u) == kMethodCall) {
        *bytes = 20;
        *count = kVMPushPushCallCount;
        return kPushPushCall[selfFirst][selfSecond];
    }
    const TVMHandler* const update = UpdateTargetsAt(code, at, end, selfFirst, selfSecond);
    if (update == nullptr) return nullptr;
    *bytes = 4 * kUpdateWords;
    *count = kVMVariableUpdateCount;
    const bool same = code[at + 6] == code[at + 1] && uint16_t(code[at + 5]) == uint16_t(code[at]);
    if (!same) return update[int16_t(code[at + 5] & 0xFFFF) == VM_SELECT_SELF ? 2 : 1];
    // The same update into its first variable right after: both at once.
    const uint32_t then = at + kUpdateWords;
    if (end >= then + kUpdateWords && PushesPlainVariable(code[then], code[then + 1]) &&
        PushesPlainVariable(code[then + 2], code[then + 3]) && int16_t(code[then] & 0xFFFF) == int16_t(code[at] & 0xFFFF) &&
        int16_t(code[then + 2] & 0xFFFF) == int16_t(code[at + 2] & 0xFFFF) &&
        UpdateTargetsAt(code, then, end, selfFirst, selfSecond) == update && code[then + 6] == code[then + 1] &&
        uint16_t(code[then + 5]) == uint16_t(code[then]))
        return update[3];
    return update[0];
}

}  // namespace

TVMHandler VM_VariableRunHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes, int32_t* count)
{
    if (end < at + 3 || !PushesPlainVariable(code[at], code[at + 1])) return nullptr;
    if (TVMHandler run = VariableOnlyRunFor(code, at, end, bytes, count)) return run;
    const int32_t push = VM_FusedPushOf(code[at + 2]);
    if (push < 0) return nullptr;
    const uint32_t opAt = at + 2 + uint32_t(kPushWords[push]);
    if (opAt >= end) return nullptr;
    const uint32_t op = code[opAt];
    if (VM_InstructionLength(op) != 4 || Type1(op) != kPushedTypes[push] || Type2(op) != VM_TYPE_VARIABLE) return nullptr;
    const uint32_t mode = (op >> 8) & 0xF;
    const int32_t arithmetic = ArithmeticOf(OpcodeOf(op));
    const int32_t first = FirstFormOf(code[at], code[at + 1]);
    if (arithmetic >= 0 && mode == 0) {
        *bytes = 4 * (opAt + 1 - at);
        *count = kVMVariableArithmeticCount;
        return kVariableArithmetic[first][arithmetic][push];
    }
    const uint32_t branch = opAt + 1 < end ? code[opAt + 1] : 0;
    const bool branches = OpcodeOf(branch) == VM_OP_BT || OpcodeOf(branch) == VM_OP_BF;
    if (OpcodeOf(op) != VM_OP_CMP || mode < 1 || mode > 6 || !branches || VM_InstructionLength(branch) != 4)
        return nullptr;
    *bytes = 4 * (opAt + 2 - at);
    *count = 4;
    if (first == 0 || push == VM_FUSED_PUSH_LOCAL) return kVariableCompare[first][push];
    // The branch, not taken, onto a return of an argument of the same form
    // (if n < 2 then return n).
    const uint32_t returnAt = opAt + 2;
    const bool returns = returnAt + 2 < end && PushesPlainVariable(code[returnAt], code[returnAt + 1]) &&
                         FirstFormOf(code[returnAt], code[returnAt + 1]) != 0 &&
                         (code[returnAt + 2] & ~kIgnoredWordBits) == kReturnVariableWord;
    return (returns ? VM_ArgumentCompareReturnHandlers : VM_ArgumentCompareHandlers)[push][mode - 1]
                                                                                   [OpcodeOf(branch) == VM_OP_BT];
}

namespace {

// The constant run's operation for the word at `opAt` after a push of
// that kind (a typed operation of the pushed type by a variable), or -1.
int32_t ConstantOperationAt(const uint32_t* code, uint32_t opAt, uint32_t end, int32_t push)
{
    if (opAt >= end) return -1;
    const uint32_t op = code[opAt];
    if (VM_InstructionLength(op) != 4 || Type1(op) != kPushedTypes[push] || Type2(op) != VM_TYPE_VARIABLE ||
        ((op >> 8) & 0xF) != 0)
        return -1;
    return OpcodeOf(op) == VM_OP_MOD ? kConstantMod : ArithmeticOf(OpcodeOf(op));
}

}  // namespace

TVMHandler VM_ConstantOperationHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes,
                                          int32_t* count)
{
    const int32_t push = at < end ? VM_FusedPushOf(code[at]) : -1;
    if (push < 0 || push == VM_FUSED_PUSH_LOCAL) return nullptr;
    const uint32_t opAt = at + uint32_t(kPushWords[push]);
    const int32_t operation = ConstantOperationAt(code, opAt, end, push);
    if (operation < 0) return nullptr;
    const bool toLocal = opAt + 2 < end && (code[opAt + 1] & ~kIgnoredWordBits) == kPopLocalVariable &&
                         (code[opAt + 2] & kVMPlainLocalPopMask) == kVMPlainLocalPop;
    *bytes = 4 * (opAt + 1 - at) + (toLocal ? 8 : 0);
    *count = toLocal ? 3 : 2;
    return kConstantOperations[operation][push - 1][toLocal ? 1 : 0];
}

TVMHandler VM_SumConstantHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes, int32_t* count)
{
    constexpr uint32_t kAddTwoVariables = VM_OP_ADD << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16;
    if (at + 1 >= end || (code[at] & ~kIgnoredWordBits) != kAddTwoVariables) return nullptr;
    uint32_t constantBytes = 0;
    int32_t constantCount = 0;
    if (VM_ConstantOperationHandlerFor(code, at + 1, end, &constantBytes, &constantCount) == nullptr) return nullptr;
    const int32_t push = VM_FusedPushOf(code[at + 1]);
    const uint32_t opAt = at + 1 + uint32_t(kPushWords[push]);
    const int32_t operation = ConstantOperationAt(code, opAt, end, push);
    *bytes = 4 + constantBytes;
    *count = 1 + constantCount;
    return kSumConstant[operation][push - 1][constantCount == 3 ? 1 : 0];
}

TVMHandler VM_LocalOperationHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, uint32_t* bytes)
{
    if (end < at + 3 || OpcodeOf(code[at]) != VM_OP_PUSHLOC || VM_InstructionLength(code[at]) != 8) return nullptr;
    const int32_t push = VM_FusedPushOf(code[at + 2]);
    if (push < 0 || push == VM_FUSED_PUSH_LOCAL) return nullptr;
    const uint32_t opAt = at + 2 + uint32_t(kPushWords[push]);
    const int32_t operation = ConstantOperationAt(code, opAt, end, push);
    if (operation < 0) return nullptr;
    *bytes = 4 * (opAt + 1 - at);
    return kConstantOperations[operation][push - 1][2];
}

TVMHandler VM_VariableArithmeticCallHandler(TVMHandler arithmetic)
{
    for (int32_t first = 0; first < kFirstForms; ++first)
        for (int32_t op = 0; op < 4; ++op)
            for (int32_t push = 0; push < 4; ++push)
                if (kVariableArithmetic[first][op][push] == arithmetic) return kVariableArithmeticCall[first][op][push];
    return nullptr;
}

TVMHandler VM_AddReturnHandlerFor(const uint32_t* code, uint32_t at, uint32_t end)
{
    constexpr uint32_t kAddVariables = VM_OP_ADD << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_VARIABLE << 16;
    constexpr uint32_t kReturnVariable = VM_OP_RET << 24 | VM_TYPE_VARIABLE << 16;
    if (at + 1 >= end || (code[at] & ~kIgnoredWordBits) != kAddVariables ||
        (code[at + 1] & ~kIgnoredWordBits) != kReturnVariable)
        return nullptr;
    return FusedAddReturn;
}

namespace {

// A PushI and the Conv from int32 to variable (mode 0, no operand) that
// pre-decoding binds to DoConvIntToVariable, at word `at`.
bool StartsImmediateNumber(const uint32_t* code, uint32_t at, uint32_t end)
{
    constexpr uint32_t kConvMask = 0x5FFF0F00u;
    constexpr uint32_t kConvIntToVariable = VM_OP_CONV << 24 | VM_TYPE_VARIABLE << 20 | VM_TYPE_INT32 << 16;
    return at + 1 < end && OpcodeOf(code[at]) == VM_OP_PUSHI && VM_InstructionLength(code[at]) == 4 &&
           (code[at + 1] & kConvMask) == kConvIntToVariable;
}

}  // namespace

TVMHandler VM_ImmediateNumberHandlerFor(const uint32_t* code, uint32_t at, uint32_t end, int32_t* count)
{
    if (!StartsImmediateNumber(code, at, end)) return nullptr;
    const bool two = StartsImmediateNumber(code, at + kVMImmediateNumberCount, end);
    *count = two ? 2 * kVMImmediateNumberCount : kVMImmediateNumberCount;
    if (!two) return FusedImmediateNumber;
    // A method call of two plain variables right after takes them.
    const uint32_t call = at + kNumbersWords;
    uint32_t bytes = 0;
    int32_t callCount = 0;
    const TVMHandler run = VM_VariableRunHandlerFor(code, call, end, &bytes, &callCount);
    if (run == nullptr) return FusedImmediateNumbers;
    const bool selfFirst = int16_t(code[call] & 0xFFFF) == VM_SELECT_SELF;
    const bool selfSecond = int16_t(code[call + 2] & 0xFFFF) == VM_SELECT_SELF;
    return run == kPushPushCall[selfFirst][selfSecond] ? kNumbersThenMethodCall[selfFirst][selfSecond]
                                                       : FusedImmediateNumbers;
}

TVMHandler VM_ImmediateToLocalHandlerFor(const uint32_t* code, uint32_t at, uint32_t end)
{
    // A pop with an operand of an int32 into a variable, the selector -7 in
    // the word, its reference plain (no index, the selector in the word, no
    // flag bit).
    constexpr uint32_t kPopMask = 0x5FFFFFFFu;
    constexpr uint32_t kPopInt32ToLocal =
        VM_OP_POP << 24 | kVMOperandFlag | VM_TYPE_INT32 << 20 | VM_TYPE_VARIABLE << 16 | 0xFFF9u;
    if (at + 2 >= end || OpcodeOf(code[at]) != VM_OP_PUSHI || VM_InstructionLength(code[at]) != 4 ||
        (code[at + 1] & kPopMask) != kPopInt32ToLocal || (code[at + 2] & kVMPlainLocalPopMask) != kVMPlainLocalPop)
        return nullptr;
    return FusedImmediateToLocal;
}

RefCountedString* VM_SharedNumberString(const ScriptValue& value)
{
    if (value.kind != KIND_NUMBER || VM_CurrentFrame == nullptr) return nullptr;
    const double real = value.real;
    if (!(real >= 0.0 && real < double(kVMSharedNumberStrings))) return nullptr;
    const auto number = int32_t(real);
    if (double(number) != real || std::signbit(real)) return nullptr;
    RefCountedString* record = s_numberStrings[number];
    if (record == nullptr && (record = ShareNumberString(number)) == nullptr) return nullptr;
    RefCount_Lock();
    ++record->refCount;
    RefCount_Unlock();
    return record;
}

void VM_ForgetAppendedString()
{
    RefCountedString::Release(s_appended);
    s_appended = nullptr;
    s_appendedRoom = 0;
    ForgetSharedGameStrings();
    ForgetSharedNumberStrings();
}

// ============================================================ fast loop ===

namespace {

// The bound handlers the fast loop does in line (VM_FastFormOf), those of
// recursive calls and of method calls. The going-on forms (with the
// handler bound and what the loop runs for it) take where the code goes on
// past their span and answer where it goes on after them, in registers
// (SVMGoOn): the calls and returns of scripts, method calls. The called forms run as
// their handlers, from the frame's pc and instruction index; the placed
// forms take and leave where the code goes on in the loop's registers
// while they stay in the loop (VariableUpdateAt and the like).
#define VM_GOING_ON_FORMS(X)                                                                                           \
    X(ArgumentMinusCall, (FusedVariableArithmeticCall<VM_ARITH_SUB, VM_FUSED_PUSH_IMMEDIATE, FIRST_ARGUMENT>),      \
      (VariableArithmeticCallAt<VM_ARITH_SUB, VM_FUSED_PUSH_IMMEDIATE, FIRST_ARGUMENT>))                             \
    X(ArgumentPlusCall, (FusedVariableArithmeticCall<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, FIRST_ARGUMENT>),       \
      (VariableArithmeticCallAt<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, FIRST_ARGUMENT>))                             \
    X(AddReturn, FusedAddReturn, AddReturnAt)                                                                         \
    X(ArgumentsMethodCall, (FusedPushPushCall<VM_SELECT_ARGUMENT, VM_SELECT_ARGUMENT>), PushPushCallAt<>)          \
    X(NumbersThenArgumentsMethodCall, (FusedNumbersThenMethodCall<VM_SELECT_ARGUMENT, VM_SELECT_ARGUMENT>),          \
      NumbersThenMethodCallAt)
#define VM_CALLED_FORMS(X)                                                                                             \
    X(LocalsBuiltinCall, VM_CallBuiltinOnTwoLocals)                                                                    \
    X(StringByteAtOnTwoLocals, VM_StringByteAtOnTwoLocals)
#define VM_PLACED_FORMS(X)                                                                                             \
    X(ArgumentLessReturn, (FusedArgumentCompareReturn<VM_FUSED_PUSH_IMMEDIATE, 1, false>))                          \
    X(CounterLess, (FusedArithmeticCompare<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, VM_FUSED_PUSH_INT32, 1, true>))    \
    X(CounterBelowLocal,                                                                                               \
      (FusedArithmeticCompare<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, VM_FUSED_PUSH_LOCAL, 1, true>))                   \
    X(DiscardCounterLess, (DiscardThenCounter<VM_FUSED_PUSH_INT32, 1, true>))                                        \
    X(SelfPlusArgument, (FusedVariableUpdate<VM_ARITH_ADD, VM_SELECT_SELF, VM_SELECT_ARGUMENT, 0>))                  \
    X(SelfPlusArgumentTwice, (FusedVariableUpdatePair<VM_ARITH_ADD, VM_SELECT_SELF, VM_SELECT_ARGUMENT>))             \
    X(ImmediateNumbers, FusedImmediateNumbers)

}  // namespace

uint8_t VM_FastFormOf(TVMHandler handler)
{
    uint8_t form = kVMEndForm;
#define VM_FORM_OF(name, bound)                                                                                        \
    ++form;                                                                                                            \
    if (handler == (bound)) return form;
#define VM_GOING_ON_FORM_OF(name, bound, body) VM_FORM_OF(name, bound)
    VM_GOING_ON_FORMS(VM_GOING_ON_FORM_OF)
#undef VM_GOING_ON_FORM_OF
    VM_CALLED_FORMS(VM_FORM_OF)
    VM_PLACED_FORMS(VM_FORM_OF)
#undef VM_FORM_OF
    return 0;
}

// The frame's pc and instruction index take a next place in one move.
static_assert(offsetof(SVMFrame, instructionIndex) == offsetof(SVMFrame, pc) + sizeof(int32_t) &&
                  offsetof(SVMNextPlace, instructionIndex) == offsetof(SVMNextPlace, pc) + sizeof(int32_t) &&
                  sizeof(SVMNextPlace) == sizeof(uint64_t),
              "a next place lies as the frame's pc and instruction index");

// One span per round, as VM_RunSpans says. Where the code goes on (`place`)
// is kept in registers: it is read from the frame again after anything that
// may have moved it (a handler called, a call or return, a run gone apart),
// and the frame takes it before anything that reads it there. A called form
// or handler gets the frame's pc and instruction index put past its span
// first, in one move from the buffer's next places, and the frame is read
// after it wherever it left it; a span of one instruction gets the loop's
// checks after it, and a fused form sees to its own (VM_RunApart). A placed
// form that stays in the loop leaves the place where its span goes on. A
// going-on form (a script's call or return) answers the place with the
// stack pointer, the frame's pc and instruction index left to the loop
// where it does not read them back (VM_CallScriptLeanAt).
uint8_t* VM_RunSpans(SVMFrame* frame, uint8_t* stack)
{
#define VM_FORM_LABEL(name, bound) &&form_##name,
#define VM_GOING_ON_FORM_LABEL(name, bound, body) VM_FORM_LABEL(name, bound)
    static const void* const kForms[] = {&&general, &&end, VM_GOING_ON_FORMS(VM_GOING_ON_FORM_LABEL)
                                             VM_CALLED_FORMS(VM_FORM_LABEL) VM_PLACED_FORMS(VM_FORM_LABEL)};
#undef VM_GOING_ON_FORM_LABEL
#undef VM_FORM_LABEL
    static_assert(kVMEndForm == 1, "the end's label follows the general one");
    // Where the code goes on: the running span's start, then past it.
    uint32_t pc;
    int32_t index;
    SVMNextPlace next;
    SVMNextPlace place;
    SVMGoOn on;
    uint32_t* at;
    bool left;
reload:
    pc = uint32_t(frame->pc);
    index = frame->instructionIndex;
dispatch:
    // pc is an instruction's start or the code's end, whose form is the
    // end's: the loop makes no test of its own for the end.
    next = VM_NextPlaceAt(frame->nextPlaces, pc);
    at = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(frame->code) + pc);
    goto* kForms[VM_FastFormAt(frame->fastForms, pc)];
end:
    // A called script's plain leave (VMCallPaths::EndPlainCallAt) in line,
    // the frame's pc and instruction index left to the loop; any other from
    // the frame, which takes the place first.
    if (__builtin_expect(frame->depth > 0 && !VM_UseDebugLoop && !Debug_ServerAttached &&
                             VMCallPaths::EndPlainCallAt(frame, stack, &on),
                         1)) {
        stack = on.stack;
        pc = uint32_t(on.place.pc);
        index = on.place.instructionIndex;
        goto dispatch;
    }
    frame->pc = int32_t(pc);
    frame->instructionIndex = index;
    if (frame->depth <= 0 || VM_UseDebugLoop || Debug_ServerAttached) return stack;
    on = VM_EndScriptCallAt(frame, stack);
    stack = on.stack;
    pc = uint32_t(on.place.pc);
    index = on.place.instructionIndex;
    goto dispatch;
general:
    memcpy(reinterpret_cast<uint8_t*>(frame) + offsetof(SVMFrame, pc), &next, sizeof next);
    stack = frame->handlers[index](*at, stack, at + 1, frame);
    if (__builtin_expect(stack < frame->headroomEnd || JS_ExceptionUnwinding, 0) &&
        next.instructionIndex == index + 1)
        stack = AfterLastInstruction(frame, stack, pc);
    goto reload;
    // A going-on form leaves the frame's pc and instruction index to the
    // loop, which goes on from the place it answers.
#define VM_GOING_ON_BODY(name, bound, body)                                                                            \
    form_##name : on = (body)(*at, stack, at + 1, frame, next);                                                        \
    stack = on.stack;                                                                                                  \
    pc = uint32_t(on.place.pc);                                                                                        \
    index = on.place.instructionIndex;                                                                                 \
    goto dispatch;
    VM_GOING_ON_FORMS(VM_GOING_ON_BODY)
#undef VM_GOING_ON_BODY
#define VM_CALLED_BODY(name, bound)                                                                                    \
    form_##name : memcpy(reinterpret_cast<uint8_t*>(frame) + offsetof(SVMFrame, pc), &next, sizeof next);             \
    stack = (bound)(*at, stack, at + 1, frame);                                                                        \
    goto reload;
    VM_CALLED_FORMS(VM_CALLED_BODY)
#undef VM_CALLED_BODY
    // A placed form that stays in the loop goes on from `place`.
#define VM_GO_ON_FROM_PLACE                                                                                            \
    if (left) goto reload;                                                                                             \
    pc = uint32_t(place.pc);                                                                                           \
    index = place.instructionIndex;                                                                                    \
    goto dispatch;
form_ArgumentLessReturn:
    place = next;
    stack = ArgumentCompareReturnAt<VM_FUSED_PUSH_IMMEDIATE, 1, false>(*at, stack, at + 1, frame, &place, &left);
    VM_GO_ON_FROM_PLACE
form_CounterLess:
    place = next;
    stack = ArithmeticCompareAt<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, VM_FUSED_PUSH_INT32, 1, true>(
        *at, stack, at + 1, frame, &place, &left);
    VM_GO_ON_FROM_PLACE
form_CounterBelowLocal:
    place = next;
    stack = ArithmeticCompareAt<VM_ARITH_ADD, VM_FUSED_PUSH_IMMEDIATE, VM_FUSED_PUSH_LOCAL, 1, true>(
        *at, stack, at + 1, frame, &place, &left);
    VM_GO_ON_FROM_PLACE
form_DiscardCounterLess:
    place = next;
    stack = DiscardThenCounterAt<VM_FUSED_PUSH_INT32, 1, true>(*at, stack, at + 1, frame, &place, &left);
    VM_GO_ON_FROM_PLACE
form_SelfPlusArgument:
    place = next;
    stack = VariableUpdateAt<VM_ARITH_ADD, VM_SELECT_SELF, VM_SELECT_ARGUMENT, 0>(*at, stack, at + 1, frame, next,
                                                                                   &left);
    VM_GO_ON_FROM_PLACE
form_SelfPlusArgumentTwice:
    place = next;
    stack = VariableUpdatePairAt<VM_ARITH_ADD, VM_SELECT_SELF, VM_SELECT_ARGUMENT>(*at, stack, at + 1, frame, &place,
                                                                                  &left);
    if (left) goto reload;
    pc = uint32_t(place.pc);
    index = place.instructionIndex;
    // A method whose code ends with the pair leaves at once.
    if (pc == uint32_t(frame->codeSize)) goto end;
    goto dispatch;
form_ImmediateNumbers:
    place = next;
    stack = ImmediateNumbersAt(*at, stack, at + 1, frame, next, &left);
    VM_GO_ON_FROM_PLACE
#undef VM_GO_ON_FROM_PLACE
}
