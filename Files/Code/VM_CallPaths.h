// The common paths of a script call and its return, in line for the
// interpreter's own calls and for the fast loop's forms that call and
// return (VM_Push.cpp), which run them without a call of their own: the
// caller's state saved into its call record and the callee's put in the
// frame, and back. Everything else a call or return does lies in
// VM_Calls.cpp, which these paths leave to as soon as a call is not the
// common one.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Main.h"
#include "Code/Script_Main.h"
#include "Code/VM_Arguments.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Calls.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Push.h"
#include "Support/ProfileScope.h"

namespace VMCallPaths {

constexpr int32_t kValueBytes = int32_t(sizeof(ScriptValue));
constexpr int32_t kRecordBytes = int32_t(sizeof(SVMCallRecord));
// A misaligned argument list moves down by one word.
constexpr int32_t kAlignShift = 4;
static_assert(kVMCallRoom == kRecordBytes + kAlignShift, "a call's room is its record and an alignment shift");
// The code entry flag of an entry that declares no locals.
constexpr int32_t kFlagNoLocals = 4;
// The code entry flag of an entry that makes an arguments object.
constexpr int32_t kFlagArgumentsObject = 1;

// The frame's copies of a decoded buffer's fields. A buffer is decoded
// once and its arrays stay, so a frame that runs it already holds them.
// In line: a method call switches buffers whenever the method's code lies
// in another buffer than its caller's, and so does its return.
__attribute__((always_inline)) inline void UseBufferFields(SVMFrame* frame, VMBuffer* buffer)
{
    frame->codeBuffer = buffer;
    frame->code = buffer->words;
    frame->codeSize = buffer->size & ~3;
    frame->handlers = buffer->handlers;
    frame->spans = buffer->spans;
    frame->nextPlaces = buffer->nextPlaces;
    frame->fastForms = buffer->fastForms;
    frame->offsetToIndex = buffer->offsetToIndex;
}

// The frame's saved block (self to localsFromCaller) and the record's first
// fields match one for one. Its pointers move as one block, pc and the
// instruction index as one word (the run loop stores them as one), the
// rest one by one.
constexpr size_t kSavedPointerBytes = offsetof(SVMFrame, pc) - offsetof(SVMFrame, self);
#define VM_SAME_PLACE(field)                                                                                           \
    static_assert(offsetof(SVMFrame, field) - offsetof(SVMFrame, self) == offsetof(SVMCallRecord, field),             \
                  "the call record's " #field " is out of place")
VM_SAME_PLACE(self);
VM_SAME_PLACE(other);
VM_SAME_PLACE(codeBuffer);
VM_SAME_PLACE(entry);
VM_SAME_PLACE(tryHandlers);
VM_SAME_PLACE(locals);
VM_SAME_PLACE(pc);
VM_SAME_PLACE(instructionIndex);
VM_SAME_PLACE(localsFromCaller);
#undef VM_SAME_PLACE
static_assert(offsetof(SVMCallRecord, self) == 0 && kSavedPointerBytes == 6 * sizeof(void*),
              "the saved pointers start the call record");
static_assert(offsetof(SVMFrame, instructionIndex) == offsetof(SVMFrame, pc) + sizeof(int32_t),
              "pc and the instruction index make one word");

// Copies the saved pointers as three 16-byte moves. A plain memcpy of the
// block may become a string move in a large caller, which costs more than
// the moves for so few bytes.
__attribute__((always_inline)) inline void CopySavedPointers(void* to, const void* from)
{
    typedef uint64_t TPair __attribute__((vector_size(16)));
    static_assert(kSavedPointerBytes == 3 * sizeof(TPair), "the saved pointers move as three pairs");
    TPair pairs[3];
    __builtin_memcpy(&pairs[0], from, sizeof(TPair));
    __builtin_memcpy(&pairs[1], static_cast<const uint8_t*>(from) + 16, sizeof(TPair));
    __builtin_memcpy(&pairs[2], static_cast<const uint8_t*>(from) + 32, sizeof(TPair));
    __builtin_memcpy(to, &pairs[0], sizeof(TPair));
    __builtin_memcpy(static_cast<uint8_t*>(to) + 16, &pairs[1], sizeof(TPair));
    __builtin_memcpy(static_cast<uint8_t*>(to) + 32, &pairs[2], sizeof(TPair));
}

// Two neighbouring pointers of the saved block as one 16-byte store, as
// CopySavedPointers reads them: a read of a pair from two narrower stores
// still on their way to memory waits for both to land. A call sets
// codeBuffer with entry, and tryHandlers with locals, so.
static_assert(offsetof(SVMFrame, codeBuffer) - offsetof(SVMFrame, self) == 16 &&
                  offsetof(SVMFrame, entry) == offsetof(SVMFrame, codeBuffer) + sizeof(void*) &&
                  offsetof(SVMFrame, tryHandlers) - offsetof(SVMFrame, self) == 32 &&
                  offsetof(SVMFrame, locals) == offsetof(SVMFrame, tryHandlers) + sizeof(void*),
              "the pairs a call stores are pairs CopySavedPointers moves");
__attribute__((always_inline)) inline void StorePair(void* to, const void* first, const void* second)
{
    typedef uint64_t TPair __attribute__((vector_size(16)));
    const TPair pair = {uint64_t(uintptr_t(first)), uint64_t(uintptr_t(second))};
    __builtin_memcpy(to, &pair, sizeof pair);
}

// pc and the instruction index as one word.
__attribute__((always_inline)) inline void CopyPlace(void* to, const void* from)
{
    uint64_t place;
    __builtin_memcpy(&place, from, sizeof place);
    __builtin_memcpy(to, &place, sizeof place);
}

// The record's localsFromCaller and resultPosition, which a call stores
// as one word from a general register and its return reads as one: a
// read of the same bytes as a store from such a register takes its value
// at once, while any other (half of it, or a store from a vector
// register) waits for the store to land, and the return's stack pointer
// depends on it.
struct SRecordTail {
    int32_t localsFromCaller;
    int32_t resultPosition;
};
static_assert(offsetof(SVMCallRecord, resultPosition) == offsetof(SVMCallRecord, localsFromCaller) + 4,
              "localsFromCaller and resultPosition make one word");

__attribute__((always_inline)) inline SRecordTail RecordTail(const SVMCallRecord* record)
{
    uint64_t word;
    __builtin_memcpy(&word, &record->localsFromCaller, sizeof word);
    return {int32_t(uint32_t(word)), int32_t(uint32_t(word >> 32))};
}

__attribute__((always_inline)) inline void StoreRecordTail(SVMCallRecord* record, int32_t localsFromCaller,
                                                           int32_t resultPosition)
{
    const uint64_t word = uint64_t(uint32_t(localsFromCaller)) | uint64_t(uint32_t(resultPosition)) << 32;
    __builtin_memcpy(&record->localsFromCaller, &word, sizeof word);
}

// The caller's state into the record below the callee's n arguments, `end`
// as a distance from the record. The caller's arguments are not saved: they
// lie above the previous record. Its place is the frame's pc and
// instruction index, or `place` when given.
__attribute__((always_inline)) inline void SaveCaller(SVMCallRecord* record, const SVMFrame* frame, const uint8_t* end,
                                                      int32_t n, const SVMNextPlace* place = nullptr)
{
    CopySavedPointers(record, reinterpret_cast<const uint8_t*>(frame) + offsetof(SVMFrame, self));
    CopyPlace(&record->pc, place != nullptr ? static_cast<const void*>(place) : &frame->pc);
    StoreRecordTail(record, frame->localsFromCaller, int32_t(end - reinterpret_cast<const uint8_t*>(record)));
    record->previousRecord = frame->record;
    record->argCount = n;
}

// The entry names the callee's code in reports. Every entry that is
// entered was checked by a call first (EnterScriptCarefully), which kept
// the instruction index of its start. The frame's pc and instruction index
// go to the start unless the caller keeps the place in registers
// (kPlaceKept: the fast loop, which puts it in the frame before anything
// reads it there).
template <bool kPlaceKept = false>
__attribute__((always_inline)) inline void SwitchTo(SVMFrame* frame, const CCode* code, SVMCallRecord* record,
                                                    uint8_t* args, int32_t n)
{
    VMBuffer* buffer = code->bytecode;
    frame->record = record;
    if (__builtin_expect(buffer != frame->codeBuffer, 0)) UseBufferFields(frame, buffer);
    StorePair(&frame->codeBuffer, buffer, code);
    if (!kPlaceKept) {
        frame->pc = code->startOffset;
        frame->instructionIndex = code->startIndex;
    }
    // The locals are the caller's to set after this.
    StorePair(&frame->tryHandlers, nullptr, nullptr);
    ArgumentValues = reinterpret_cast<ScriptValue*>(args);
    ArgumentCount = n;
}

// The call of a prepared script that makes nothing and moves nothing: its
// entry declares no locals (flag 4), its arguments are aligned with room
// below them, no profiler section opens. Null for any other call, with
// nothing done. A caller that has seen flag 4 already says so; one whose
// callee runs with the caller's self says so and passes `self` null; one
// that made sure of the room (kVMCallRoom and the headroom below `args`)
// says so. A caller that keeps the caller's place in registers gives it
// (`place`): the record takes it from there, and the frame's pc and
// instruction index are left alone (SwitchTo).
template <bool kNoLocalsSeen = false, bool kCallersSelf = false, bool kRoomSeen = false>
__attribute__((always_inline)) inline uint8_t* EnterLean(const CCode* code, int32_t n, uint8_t* args, uint8_t* end,
                                                         ZQObjectBase* self, SVMFrame* frame,
                                                         const SVMNextPlace* place = nullptr)
{
    constexpr int32_t kRoom = kRecordBytes + kAlignShift;
    if (__builtin_expect((!kRoomSeen && args - frame->stack < kRoom + kVMStackHeadroom) ||
                             reinterpret_cast<uintptr_t>(args) % alignof(ScriptValue) != 0 ||
                             (!kNoLocalsSeen && (code->flags & kFlagNoLocals) == 0) || Profiler_IsActive(),
                         0))
        return nullptr;
    auto* record = reinterpret_cast<SVMCallRecord*>(args - kRecordBytes);
    SaveCaller(record, frame, end, n, place);
    if (place != nullptr) SwitchTo<true>(frame, code, record, args, n);
    else SwitchTo(frame, code, record, args, n);
    frame->localsFromCaller = 1;
    if (!kCallersSelf) frame->self = self;
    ++frame->depth;
    return reinterpret_cast<uint8_t*>(record);
}

// The caller's whole saved state (place, code, self, try records, locals)
// from its record, and its arguments, which lie above the previous record.
// The caller's buffer was running, so it is decoded. Only a call's record
// is popped, never the outermost one, so a previous record always lies
// above it. The caller's place stays in the record when the caller of this
// takes it from there (kPlaceKept, as SwitchTo).
template <bool kPlaceKept = false>
__attribute__((always_inline)) inline void RestoreCaller(SVMFrame* frame, const SVMCallRecord* record,
                                                         int32_t localsFromCaller)
{
    if (__builtin_expect(record->codeBuffer != frame->codeBuffer, 0)) UseBufferFields(frame, record->codeBuffer);
    CopySavedPointers(reinterpret_cast<uint8_t*>(frame) + offsetof(SVMFrame, self), record);
    if (!kPlaceKept) CopyPlace(&frame->pc, &record->pc);
    frame->localsFromCaller = localsFromCaller;
    SVMCallRecord* const previous = record->previousRecord;
    frame->record = previous;
    ArgumentValues = VM_RecordArguments(previous);
    ArgumentCount = previous->argCount;
}

template <bool kPlaceKept = false>
__attribute__((always_inline)) inline void RestoreCaller(SVMFrame* frame, const SVMCallRecord* record)
{
    RestoreCaller<kPlaceKept>(frame, record, record->localsFromCaller);
}

// Clears the whole cells from `at` up to `end` while none owns what its
// release frees. False at the first that does, the cells before it cleared
// (which is their release) and it and the rest left as they are.
inline bool ClearedWithoutRelease(uint8_t* at, const uint8_t* end)
{
    // The last whole cell starts a value's bytes below `end` (the record
    // lies below the cells, so that address is within the stack).
    for (const uint8_t* last = end - kValueBytes; at <= last; at += kValueBytes) {
        uint32_t kind;
        memcpy(&kind, at + offsetof(ScriptValue, kind), sizeof kind);
        // A number holds no address that the stack's scan could take for
        // an object's: its cell is left as it is.
        if ((kind & kValueKindMask) == KIND_NUMBER) continue;
        if (((kind - 1) & kValueKindMask) < 4) return false;
        VM_ClearCell(at);
    }
    return true;
}

// ClearedWithoutRelease for a return whose result then takes the 16 bytes
// below `end`: the cell that lies exactly there is checked but not
// cleared, as the result covers it whole.
inline bool ClearedUnderResult(uint8_t* at, const uint8_t* end)
{
    const uint8_t* const result = end - kValueBytes;
    // Laid out for the commonest, one argument: that cell alone, checked.
    for (; __builtin_expect(at < result, 0); at += kValueBytes) {
        uint32_t kind;
        memcpy(&kind, at + offsetof(ScriptValue, kind), sizeof kind);
        if (((kind - 1) & kValueKindMask) < 4) return false;
        VM_ClearCell(at);
    }
    if (__builtin_expect(at != result, 0)) return true;
    uint32_t kind;
    memcpy(&kind, at + offsetof(ScriptValue, kind), sizeof kind);
    return ((kind - 1) & kValueKindMask) >= 4;
}

// VM_PopCall when the innermost call has nothing to free or close: true,
// the caller restored; false (the call as it was, bar argument cells
// cleared) otherwise. `end` and `localsFromCaller` are the record's
// (RecordTail). With kPlaceKept the caller's place is left in the record
// (RestoreCaller); with kResultFollows the caller stores the result below
// `end` at once, so the argument cell it covers is left to it
// (ClearedUnderResult). `record` is the innermost call's (frame->record).
template <bool kPlaceKept = false, bool kResultFollows = false>
__attribute__((always_inline)) inline bool PoppedPlainCall(SVMFrame* frame, const SVMCallRecord* record,
                                                           uint8_t* end, int32_t localsFromCaller)
{
    uint8_t* args = reinterpret_cast<uint8_t*>(const_cast<SVMCallRecord*>(record)) + kRecordBytes;
    // Arguments moved down to an aligned place end a word below `end`.
    if (__builtin_expect(Profiler_IsActive() || frame->tryHandlers != nullptr || frame->localsFromCaller == 0 ||
                             !(kResultFollows ? ClearedUnderResult(args, end) : ClearedWithoutRelease(args, end)),
                         0))
        return false;
    --frame->depth;
    RestoreCaller<kPlaceKept>(frame, record, localsFromCaller);
    return true;
}

// PoppedPlainCall answering the position above the callee's arguments,
// or null.
template <bool kPlaceKept = false, bool kResultFollows = false>
__attribute__((always_inline)) inline uint8_t* PopPlainCall(SVMFrame* frame, const SVMCallRecord* record)
{
    const SRecordTail tail = RecordTail(record);
    uint8_t* const end = reinterpret_cast<uint8_t*>(const_cast<SVMCallRecord*>(record)) + tail.resultPosition;
    return PoppedPlainCall<kPlaceKept, kResultFollows>(frame, record, end, tail.localsFromCaller) ? end : nullptr;
}

// The caller's result cell, below `end`, takes the 16 bytes `low` and
// `high`.
__attribute__((always_inline)) inline uint8_t* StoreResult(uint8_t* end, uint64_t low, uint64_t high)
{
    uint8_t* slot = end - kValueBytes;
    memcpy(slot, &low, sizeof low);
    memcpy(slot + sizeof low, &high, sizeof high);
    return slot;
}

// The call of VM_CallScriptLeanAt that is the common one, in line: a call
// of a script by a constant id whose cache stands, entered lean with the
// caller's place `next` saved in its record. True with the record and the
// callee's start in *on; false, with nothing done, for every other call.
__attribute__((always_inline)) inline bool EnterCachedAt(uint32_t word, uint8_t* stack, const uint32_t* operand,
                                                         SVMFrame* frame, SVMNextPlace next, SVMGoOn* on)
{
    const auto at = uint32_t(reinterpret_cast<const uint8_t*>(operand) - reinterpret_cast<const uint8_t*>(frame->code));
    // A standing cache holds an entry: no test of it for null.
    if (__builtin_expect(!VM_CallCacheStands(frame->fastForms, at, Code_PreparedCallEpoch), 0)) return false;
    const CCode* code = VM_CallCacheAt(frame->nextPlaces, at);
    const auto n = int32_t(word & 0xFFFF);
    uint8_t* record = EnterLean<true, true, true>(code, n, stack, stack + n * kValueBytes, nullptr, frame, &next);
    if (__builtin_expect(record == nullptr, 0)) return false;
    *on = {record, SVMNextPlace{code->startOffset, code->startIndex}};
    return true;
}

// The return of VM_PopCallReturningAt that is the plain one, in line:
// true with the result cell and the caller's place in *on; false for
// every other, left as PopPlainCall leaves it.
__attribute__((always_inline)) inline bool PopPlainCallAt(SVMFrame* frame, const SVMCallRecord* record, uint64_t low,
                                                          uint64_t high, SVMGoOn* on)
{
    // The record stays where it is: the caller's result cell lies above it.
    const SRecordTail tail = RecordTail(record);
    uint8_t* const end = reinterpret_cast<uint8_t*>(const_cast<SVMCallRecord*>(record)) + tail.resultPosition;
    if (__builtin_expect(!PoppedPlainCall<true, true>(frame, record, end, tail.localsFromCaller), 0)) return false;
    SVMNextPlace place;
    CopyPlace(&place, &record->pc);
    *on = {StoreResult(end, low, high), place};
    return true;
}

// Whether a function object's calls run with a self of its own.
__attribute__((always_inline)) inline bool HasBoundSelf(const CScriptRef* function)
{
    return function->boundSelf.Kind() == KIND_OBJECT && function->boundSelf.obj != nullptr;
}

// The script function that a method call of `object` may enter lean, or
// null: a function object of a script, neither native nor with a bound
// self. Its "length" is the caller's to check.
__attribute__((always_inline)) inline CScriptRef* LeanFunction(ZQObjectBase* object)
{
    if (object == nullptr || object->classKind != OBJECT_KIND_FUNCTION) return nullptr;
    auto* function = static_cast<CScriptRef*>(object);
    if (function->script == nullptr || function->builtin != nullptr || HasBoundSelf(function)) return nullptr;
    return function;
}

// The script's code when a call of it makes nothing (prepared, no locals,
// no arguments object), or null.
__attribute__((always_inline)) inline const CCode* LeanCode(const CScript* script)
{
    const CCode* code = script->code;
    if (code == nullptr || !Code_PreparedForCall(code) ||
        (code->flags & (kFlagNoLocals | kFlagArgumentsObject)) != kFlagNoLocals)
        return nullptr;
    return code;
}

// LeanCode of a lean function's script when the function has no storage of
// its own (so no "length" of its own), or null.
__attribute__((always_inline)) inline const CCode* StoragelessFunctionCode(const CScriptRef* function)
{
    if (function->properties != nullptr || function->slots != nullptr) return nullptr;
    return LeanCode(function->script);
}

// The commonest method call for the fast loop's method forms, made before
// the callee and self values are pushed: the object `function` (a callee
// value that holds an object) called on the object `self` with the n
// arguments at `args`, the stack pointer, with at least kVMStackHeadroom +
// kVMCallRoom + two values' bytes free below it. A script function that
// makes nothing for the call (no bound self, no own storage, so no
// "length" of its own, prepared code without locals or an arguments
// object) is entered lean with the caller's place `next` saved in its
// record, which lies over where the two values would: true with the record
// and the callee's start in *on, neither value put in the frame. Any other
// call answers false with nothing done; the caller then pushes the two
// values and makes it the general way.
__attribute__((always_inline)) inline bool EnterPlainMethodAt(int32_t n, uint8_t* args, ZQObjectBase* function,
                                                              ZQObjectBase* self, SVMFrame* frame, SVMNextPlace next,
                                                              SVMGoOn* on)
{
    const CScriptRef* script = LeanFunction(function);
    if (__builtin_expect(script == nullptr, 0)) return false;
    const CCode* code = StoragelessFunctionCode(script);
    if (__builtin_expect(code == nullptr, 0)) return false;
    uint8_t* record = EnterLean<true, false, true>(code, n, args, args + n * kValueBytes, self, frame, &next);
    if (__builtin_expect(record == nullptr, 0)) return false;
    *on = {record, SVMNextPlace{code->startOffset, code->startIndex}};
    return true;
}

// The leave at a called script's code end that is the plain one, in line
// (VM_EndScriptCallAt's first way): the callee left nothing on the stack,
// and its return has nothing to free or close. True with the caller's
// result cell (a real 0) and place in *on; false for every other, left as
// PopPlainCall leaves it.
__attribute__((always_inline)) inline bool EndPlainCallAt(SVMFrame* frame, uint8_t* stack, SVMGoOn* on)
{
    const SVMCallRecord* record = frame->record;
    if (__builtin_expect(stack != reinterpret_cast<const uint8_t*>(record), 0)) return false;
    return PopPlainCallAt(frame, record, 0, uint64_t(KIND_NUMBER) << 32, on);
}

}  // namespace VMCallPaths
