#include "Code/VM_With.h"

#include <cstring>

#include "Base/Instance.h"
#include "Base/InstanceHusk.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Targets.h"
#include "Platform/MemoryManager.h"

namespace {

// Targets are visited from the end of the array back; the one this many
// entries further on is asked for while the block runs, as the room's own
// walks do.
constexpr int32_t kFetchAhead = 8;

void FetchAhead(CInstance* const* cursor, CInstance* const* array)
{
    if (cursor - array > kFetchAhead) Room_FetchInstance<ERoomFetch::State>(cursor[-kFetchAhead]);
}

// A target array of n entries (n >= 2): a null entry, then every target but
// the last, which the caller makes self. Visiting from the end back gives
// the last gathered first and then the others from the second-to-last back
// to the first.
CInstance** MakeTargetArray(CInstance* const* targets, int32_t n)
{
    const uint64_t bytes = uint64_t(n) * sizeof(CInstance*);
    auto* block = static_cast<CInstance**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    block[0] = nullptr;
    memcpy(block + 1, targets, size_t(n - 1) * sizeof(CInstance*));
    return block;
}

// ====================================================== environment record ===
// Pointer-sized slots from the stack pointer up: the target part, then the
// saved other, then the saved self. The target part:
//   single  [0]                          no target after the current one
//   inline  [next target][0]             one more target
//   list    [-1][cursor][target array]   the array's entries below cursor
// The stack holds packed elements of 4, 8 and 16 bytes, so a record may
// sit at any 4-byte boundary and its slots are copied, never dereferenced.

constexpr int32_t kSlot = int32_t(sizeof(intptr_t));
constexpr intptr_t kRecordList = -1;
constexpr int32_t kPartSingle = 1;
constexpr int32_t kPartInline = 2;
constexpr int32_t kPartList = 3;

intptr_t LoadSlot(const uint8_t* record, int32_t slot)
{
    intptr_t value;
    memcpy(&value, record + slot * kSlot, sizeof value);
    return value;
}

void StoreSlot(uint8_t* record, int32_t slot, intptr_t value)
{
    memcpy(record + slot * kSlot, &value, sizeof value);
}

template <typename T>
intptr_t AsSlot(T* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

// A record of `parts` target slots ending at top, with self and other
// saved above them.
uint8_t* LayRecord(uint8_t* top, const SVMFrame* frame, int32_t parts)
{
    uint8_t* record = top - (parts + 2) * kSlot;
    StoreSlot(record, parts, AsSlot(frame->other));
    StoreSlot(record, parts + 1, AsSlot(frame->self));
    return record;
}

// The target part's slots, from the record's head.
int32_t RecordParts(intptr_t head)
{
    return head == 0 ? kPartSingle : head == kRecordList ? kPartList : kPartInline;
}

uint8_t* RestoreAndDrop(uint8_t* record, int32_t parts, SVMFrame* frame)
{
    frame->other = reinterpret_cast<ZQObjectBase*>(LoadSlot(record, parts));
    frame->self = reinterpret_cast<ZQObjectBase*>(LoadSlot(record, parts + 1));
    return record + (parts + 2) * kSlot;
}

// pc := the instruction's own offset + 4 x the word's signed low 23 bits.
// A branch that leaves the code ends it.
void Branch(SVMFrame* frame, uint32_t word, const uint32_t* operand)
{
    const int32_t words = int32_t(word << 9) >> 9;
    const int64_t pc = int64_t(operand - 1 - frame->code) * 4 + int64_t(words) * 4;
    frame->pc = pc >= 0 && pc < frame->codeSize ? int32_t(pc) : frame->codeSize;
    if (frame->offsetToIndex != nullptr && frame->pc < frame->codeSize)
        frame->instructionIndex = frame->offsetToIndex[frame->pc / 4];
}

// No iteration: a single record that the block's PopEnv, where the branch
// lands, restores from.
uint8_t* SkipBlock(uint8_t* top, SVMFrame* frame, uint32_t word, const uint32_t* operand)
{
    uint8_t* record = LayRecord(top, frame, kPartSingle);
    StoreSlot(record, 0, 0);
    Branch(frame, word, operand);
    return record;
}

// A refused target is reported and dropped. Unless the report ended the
// code, the block is then skipped like one without targets, so that its
// PopEnv still finds a record to restore from.
uint8_t* Refuse(const char* text, uint8_t* top, SVMFrame* frame, uint32_t word, const uint32_t* operand)
{
    VM_Error(frame, "%s", text);
    if (frame->pc >= frame->codeSize) return top;
    return SkipBlock(top, frame, word, operand);
}

// One iteration with the given self and other.
uint8_t* EnterOne(uint8_t* top, SVMFrame* frame, ZQObjectBase* self, ZQObjectBase* other)
{
    uint8_t* record = LayRecord(top, frame, kPartSingle);
    StoreSlot(record, 0, 0);
    frame->self = self;
    frame->other = other;
    return record;
}

// The with-list's n targets: two are visited in gathering order from an
// inline record, more from a target array.
uint8_t* EnterGathered(uint8_t* top, SVMFrame* frame, uint32_t word, const uint32_t* operand, int32_t target)
{
    CInstance* const* targets = nullptr;
    const int32_t n = VM_InstanceTargets.collect(target, &targets);
    if (n == 0) return SkipBlock(top, frame, word, operand);
    if (n == 1) return EnterOne(top, frame, targets[0], frame->self);
    if (n == 2) {
        uint8_t* record = LayRecord(top, frame, kPartInline);
        StoreSlot(record, 0, AsSlot(static_cast<ZQObjectBase*>(targets[1])));
        StoreSlot(record, 1, 0);
        frame->other = frame->self;
        frame->self = targets[0];
        return record;
    }
    CInstance** array = MakeTargetArray(targets, n);
    if (array == nullptr) return SkipBlock(top, frame, word, operand);
    uint8_t* record = LayRecord(top, frame, kPartList);
    StoreSlot(record, 0, kRecordList);
    StoreSlot(record, 1, AsSlot(array + n));
    StoreSlot(record, 2, AsSlot(array));
    frame->other = frame->self;
    frame->self = targets[n - 1];
    return record;
}

// The object-operand form: one iteration on the object (none on a null
// object, or on what is left of a destroyed instance); any other kind is
// refused.
uint8_t* PushObjectEnv(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    ScriptValue value;
    memcpy(static_cast<void*>(&value), stack, sizeof value);
    uint8_t* top = stack + sizeof(ScriptValue);
    if (value.Kind() != KIND_OBJECT) {
        ScriptValue_Free(&value);
        value.kind = KIND_UNDEFINED;
        return Refuse(kWithNotObjectText, top, frame, word, operand);
    }
    if (value.obj == nullptr || ObjectHeap_IsHusk(value.obj)) return SkipBlock(top, frame, word, operand);
    return EnterOne(top, frame, value.obj, frame->self);
}

// The list form's next step: true, with self set, while a target is left.
bool StepList(uint8_t* record, SVMFrame* frame)
{
    auto** cursor = reinterpret_cast<CInstance**>(LoadSlot(record, 1)) - 1;
    StoreSlot(record, 1, AsSlot(cursor));
    if (*cursor == nullptr) return false;
    FetchAhead(cursor, reinterpret_cast<CInstance**>(LoadSlot(record, 2)));
    frame->self = *cursor;
    return true;
}

}  // namespace

// ============================================================== handlers ===

uint8_t* DoPushEnv(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    if ((word & kWithObjectOperand) != 0) return PushObjectEnv(word, stack, operand, frame);
    int32_t target;
    memcpy(&target, stack, sizeof target);
    uint8_t* top = stack + sizeof target;
    switch (target) {
    case kInstanceTargetSelf:
    case kVariableScopeLookUp: return EnterOne(top, frame, frame->self, frame->self);
    case kInstanceTargetOther: return EnterOne(top, frame, frame->other, frame->self);
    case kVariableScopeGlobal: return Refuse(kWithGlobalText, top, frame, word, operand);
    case kVariableScopeLocal: return Refuse(kWithLocalText, top, frame, word, operand);
    default: return EnterGathered(top, frame, word, operand, target);
    }
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* stack, uint32_t* operand, SVMFrame* frame)
{
    const intptr_t head = LoadSlot(stack, 0);
    const int32_t parts = RecordParts(head);
    if (((word >> 16) & 0xFF) != kWithBreakOut) {
        if (parts == kPartInline) {
            frame->self = reinterpret_cast<ZQObjectBase*>(head);
            Branch(frame, word, operand);
            return stack + kSlot;
        }
        if (parts == kPartList && StepList(stack, frame)) {
            Branch(frame, word, operand);
            return stack;
        }
    }
    if (parts == kPartList) MemoryManager_Free(reinterpret_cast<void*>(LoadSlot(stack, 2)));
    return RestoreAndDrop(stack, parts, frame);
}

int32_t VM_WithRecordBytes(const uint8_t* record)
{
    return (RecordParts(LoadSlot(record, 0)) + 2) * kSlot;
}

void VM_WithRecordRelease(uint8_t* record)
{
    if (LoadSlot(record, 0) == kRecordList) MemoryManager_Free(reinterpret_cast<void*>(LoadSlot(record, 2)));
}

// ========================================================== compiled code ===

int32_t VM_WithBegin(SWithIterator* iterator, CInstance** self, CInstance** other, int32_t target)
{
    *iterator = SWithIterator{*self, *other, nullptr, nullptr};
    switch (target) {
    case kInstanceTargetSelf:
    case kVariableScopeLookUp: *other = iterator->savedSelf; return 1;
    case kInstanceTargetOther:
        *self = iterator->savedOther;
        *other = iterator->savedSelf;
        return 1;
    case kInstanceTargetNoone:
    case kVariableScopeGlobal:
    case kVariableScopeLocal: return -1;
    default: break;
    }
    CInstance* const* targets = nullptr;
    const int32_t n = VM_InstanceTargets.collect(target, &targets);
    if (n == 0) return 0;
    if (n > 1) {
        iterator->targets = MakeTargetArray(targets, n);
        if (iterator->targets == nullptr) return 0;
        iterator->cursor = iterator->targets + n;
    }
    *other = iterator->savedSelf;
    *self = targets[n - 1];
    return n;
}

// The cursor stops at the null entry, so calls after the end stay there.
bool VM_WithNext(SWithIterator* iterator, CInstance** self)
{
    if (iterator->targets == nullptr || iterator->cursor == iterator->targets) return false;
    --iterator->cursor;
    if (*iterator->cursor == nullptr) return false;
    FetchAhead(iterator->cursor, iterator->targets);
    *self = *iterator->cursor;
    return true;
}

void VM_WithEnd(SWithIterator* iterator, CInstance** self, CInstance** other)
{
    MemoryManager_Free(iterator->targets);
    iterator->targets = nullptr;
    iterator->cursor = nullptr;
    *self = iterator->savedSelf;
    *other = iterator->savedOther;
}
