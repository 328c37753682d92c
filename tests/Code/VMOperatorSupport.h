// Shared by the operator, comparison and conversion instruction tests: a
// value stack of the test's own with a frame around it, so that a handler
// is called directly and what it leaves is read back byte for byte, and
// the reports each call made.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Push.h"
#include "ErrorTestSupport.h"
#include "Javascript/JS_Least.h"
#include "support/RecordingConsole.h"

// Bytes of the test stack, and where its base (the innermost call record)
// lies: everything below the base is headroom, as the run loops keep it.
constexpr int32_t kHandlerStackBytes = 8192;
constexpr int32_t kHandlerStackBase = 4096;

class CHandlerStack {
public:
    CHandlerStack()
    {
        memset(m_bytes, 0xA5, sizeof m_bytes);
        frame.stack = m_bytes;
        frame.stackSize = kHandlerStackBytes;
        frame.record = reinterpret_cast<SVMCallRecord*>(Base());
        frame.ownName = "operator test";
        m_top = Base();
    }
    CHandlerStack(const CHandlerStack&) = delete;
    CHandlerStack& operator=(const CHandlerStack&) = delete;

    uint8_t* Base() { return m_bytes + kHandlerStackBase; }
    uint8_t* Top() { return m_top; }
    // Bytes between the top and the base.
    int32_t Depth() { return int32_t(Base() - m_top); }

    template <typename T>
    CHandlerStack& Push(T value)
    {
        m_top -= sizeof value;
        memcpy(m_top, static_cast<const void*>(&value), sizeof value);
        return *this;
    }
    // A 16-byte value; the stack takes over what it owns.
    CHandlerStack& PushValue(ScriptValue value)
    {
        m_top -= sizeof(ScriptValue);
        VM_PutValue(m_top, &value);
        return *this;
    }
    // A string element holding one reference of a new record (null for
    // a null text).
    CHandlerStack& PushString(const char* text)
    {
        RefCountedString* record = nullptr;
        if (text != nullptr) {
            ScriptValue value;
            ScriptValue_CreateString(&value, text);
            record = value.str;
            value.kind = KIND_UNDEFINED;
        }
        return Push(record);
    }

    // Runs the word's handler from the handler table on the stack.
    void Run(uint32_t word) { m_top = VM_HandlerTable[(word >> 24) & 0x1F](word, m_top, nullptr, &frame); }
    void RunWith(TVMHandler handler, uint32_t word) { m_top = handler(word, m_top, nullptr, &frame); }

    template <typename T>
    T Pop()
    {
        T value;
        memcpy(static_cast<void*>(&value), m_top, sizeof value);
        m_top += sizeof value;
        return value;
    }
    // The 16-byte value on top, which the caller then owns.
    ScriptValue PopValue()
    {
        ScriptValue value;
        VM_TakeValue(&value, m_top);
        m_top += sizeof(ScriptValue);
        return value;
    }
    // The text of the string element on top; its reference is released.
    std::string PopString()
    {
        RefCountedString* record = Pop<RefCountedString*>();
        std::string text = record != nullptr && record->text != nullptr ? record->text : "(null)";
        RefCountedString::Release(record);
        return text;
    }

    SVMFrame frame{};

private:
    alignas(16) uint8_t m_bytes[kHandlerStackBytes];
    uint8_t* m_top;
};

// The reports of one handler call: the first one shown (a fatal report
// ends the showing of later ones) and the last message made.
class CReports {
public:
    CReports() { ErrorConsole = &m_console; }
    void Start()
    {
        Console_Headless = true;
        Error_Quitting = false;
        Code_ErrorPending = false;
        Error_ClearLastError();
        JS_ResetExceptions();
        m_console.text.clear();
    }
    std::string FirstShown() const { return m_console.text; }
    static std::string Last() { return Error_GetLastError(); }
    bool None() const { return FirstShown().empty() && Last().empty(); }

private:
    CErrorStateGuard m_guard;
    CRecordingConsole m_console;
};

// A word of an operator: opcode, the right operand's type (type 1), the
// left's (type 2) and the immediate's low 16 bits (mode in bits 8-11).
inline uint32_t OperatorWord(uint32_t opcode, uint32_t type1, uint32_t type2, uint32_t low = 0)
{
    return VMInstructionWord::Make(opcode, type1, type2, int32_t(low), false);
}
