/*
 * Keeps linked lists of try records and turns a raised exception into a jump to a handler or the
 * end of the run. Both offsets are verified before a record is made, so the search hands out its
 * target without checking it again. Unwinding follows JS_CatchTarget and releases operand stacks
 * by the verifier's types, innermost call first.
 */
#include "Code/VM_Try.h"

#include <cstdio>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Calls.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Push.h"
#include "Code/VM_Verify.h"
#include "Javascript/JS_Exception.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kNoOffset = -1;
constexpr int32_t kValueBytes = int32_t(sizeof(ScriptValue));
// The instruction index of a run stopped inside an instruction (as the run
// loops mark it): what its stack holds is not read as verified.
constexpr int32_t kStoppedInside = -1;

// The negative index has no verified state, so VM_ReleaseStack given it returns false and leaves
// the stack untouched.
void StopCode(SVMFrame* frame)
{
    frame->pc = frame->codeSize;
    frame->depth = 0;
    frame->instructionIndex = kStoppedInside;
}

uint8_t* Base(const SVMFrame* frame)
{
    return reinterpret_cast<uint8_t*>(frame->record);
}

// A refusal by the verifier stays with the buffer: once one handler's code is refused, later
// handler checks there fail too.
bool CheckHandler(SVMFrame* frame, int32_t offset)
{
    if (offset == kNoOffset) return true;
    char error[256];
    error[0] = '\0';
    if (VM_VerifyHandler(frame->codeBuffer, offset, error, sizeof error)) return true;
    VM_Error(frame, "Unable to run code %s: malformed bytecode: %s", VM_FrameName(frame), error);
    StopCode(frame);
    return false;
}

// Leaves the innermost call (there is one) after an exception: what it
// pushed is released by the types after its call instruction, as if it
// had returned.
uint8_t* LeaveCall(SVMFrame* frame)
{
    uint8_t* slot = VM_PopCall(frame) - kValueBytes;
    // A call instruction leaves one variable, so a cleared cell takes the result's place; without
    // it the verified elements would not fill the bytes up to the base and nothing would be
    // released.
    VM_ClearCell(slot);
    VM_ReleaseStack(frame->codeBuffer, frame->instructionIndex, slot, Base(frame), 0, nullptr);
    return Base(frame);
}

}  // namespace

bool VM_PushTryHandler(int32_t catchOffset, int32_t finallyOffset)
{
    SVMFrame* frame = VM_CurrentFrame;
    if (frame == nullptr || frame->codeBuffer == nullptr) return false;
    if (!CheckHandler(frame, catchOffset) || !CheckHandler(frame, finallyOffset)) return false;
    auto* record = static_cast<SVMTryRecord*>(MemoryManager_Alloc(sizeof(SVMTryRecord), __FILE__, __LINE__, true));
    if (record == nullptr) return false;
    *record = SVMTryRecord{frame->tryHandlers, catchOffset, finallyOffset};
    frame->tryHandlers = record;
    return true;
}

void VM_PopTryHandler()
{
    SVMFrame* frame = VM_CurrentFrame;
    if (frame == nullptr || frame->tryHandlers == nullptr) return;
    SVMTryRecord* newest = frame->tryHandlers;
    frame->tryHandlers = newest->next;
    MemoryManager_Free(newest);
}

void VM_FreeTryHandlers(SVMTryRecord* records)
{
    while (records != nullptr) {
        SVMTryRecord* next = records->next;
        MemoryManager_Free(records);
        records = next;
    }
}

bool VM_FindTryHandler(SVMFrame** context, int32_t* depth, int32_t* pc)
{
    for (SVMFrame* frame = VM_CurrentFrame; frame != nullptr; frame = frame->caller) {
        int32_t level = frame->depth;
        const SVMTryRecord* records = frame->tryHandlers;
        // A call record holds its caller's handlers, so level drops with each record read. From
        // depth 2, records found in the second call record give level 0, the run's outermost code.
        for (const SVMCallRecord* r = frame->record; records == nullptr && level > 0 && r != nullptr && r->codeBuffer != nullptr;
             r = r->previousRecord, --level)
            records = r->tryHandlers;
        if (records == nullptr) continue;
        const int32_t target = records->catchOffset != kNoOffset ? records->catchOffset : records->finallyOffset;
        if (target == kNoOffset) continue;
        *context = frame;
        *depth = level;
        *pc = target;
        return true;
    }
    return false;
}

uint8_t* VM_UnwindException(SVMFrame* frame, uint8_t* stack, uint32_t raisedPc)
{
    const bool catching = JS_CatchTarget.context == frame;
    const int32_t depth = catching ? JS_CatchTarget.depth : 0;
    // Must come before any call is left, since offset and types belong to the innermost call's
    // code.
    VM_ReleaseRaised(frame->codeBuffer, int32_t(raisedPc), stack, Base(frame));
    stack = Base(frame);
    while (frame->depth > depth && frame->record->codeBuffer != nullptr) stack = LeaveCall(frame);
    if (!catching) {
        StopCode(frame);
        return stack;
    }
    ScriptValue exception = ScriptValue::Unset();
    exception.CopyConstruct(JS_PendingException);
    stack -= kValueBytes;
    VM_PutValue(stack, &exception);
    frame->pc = JS_CatchTarget.pc;
    // The pc counts bytes and the table has one entry per 4-byte word: pc 24 reads entry 6.
    frame->instructionIndex = frame->offsetToIndex[frame->pc / 4];
    JS_ExceptionDelivered();
    return stack;
}
