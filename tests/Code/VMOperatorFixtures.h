// Programs of arithmetic, logic, comparison and conversion for the shared
// fixtures (VMFixtures.h, which defines SVMFixture before including this):
// each leaves one value, reached through pre-decoding, the verifier and
// both run loops, and each is a seed of the bytecode fuzz target.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/VM_Instruction.h"
#include "support/VMAssembler.h"

// Appends small assembled programs to the caller's list, each with the result it must leave. A row
// gives a name, the code, the expected kind and number, then the text or the int64 where the kind
// needs one. Operator takes the type of the top element first, then the one below it, so the right
// operand's type leads. Each program ends with a variable on the stack, through a final Conv or
// because its last operator already produces one.
inline void AddOperatorFixtures(std::vector<SVMFixture>* fixtures)
{
    constexpr uint32_t D = VM_TYPE_DOUBLE, I = VM_TYPE_INT32, L = VM_TYPE_INT64, B = VM_TYPE_BOOL,
                       V = VM_TYPE_VARIABLE, S = VM_TYPE_STRING;
    // Lies in the same bits as a comparison's kind, above the low byte of the immediate.
    constexpr int32_t kObjectForm = 0x100;
    // Bit 15 of the immediate, sign-extended through int16_t to -32768; its low 16 bits are still
    // 0x8000.
    constexpr int32_t kShrDropsSign = int32_t(int16_t(0x8000));
    fixtures->push_back({"int32 addition wraps",
                         VMAssembler()
                             .PushInt32(INT32_MAX)
                             .PushI(1)
                             .Operator(VM_OP_ADD, I, I)
                             .Conv(I, V),
                         KIND_NUMBER, -2147483648.0});
    // VM_OP_REM yields the whole quotient here, not the remainder: 7.9 by 2.5 gives 3. Then 4 * 3
    // is 12, less 0.5 is 11.5, and negated it is -11.5.
    fixtures->push_back({"a double expression",
                         VMAssembler()
                             .PushI(4)
                             .PushDouble(7.9)
                             .PushDouble(2.5)
                             .Operator(VM_OP_REM, D, D)
                             .Operator(VM_OP_MUL, D, I)
                             .PushDouble(0.5)
                             .Operator(VM_OP_SUB, D, D)
                             .Operator(VM_OP_NEG, D, 0)
                             .Conv(D, V),
                         KIND_NUMBER, -11.5});
    // Division truncates toward zero: 2^40 / -3 is -366503875925. The modulo keeps the dividend's
    // sign, leaving -925.
    fixtures->push_back({"int64 division and modulo",
                         VMAssembler()
                             .PushInt64(INT64_C(1) << 40)
                             .PushI(-3)
                             .Operator(VM_OP_DIV, I, L)
                             .PushI(1000)
                             .Operator(VM_OP_MOD, I, L)
                             .Conv(L, V),
                         KIND_INT64, 0, "", -((INT64_C(1) << 40) / 3) % 1000});
    // The joined "abcd" becomes a variable before the multiplication, which repeats it by the 2
    // pushed first. The last addition has a variable operand and leaves a variable, so no Conv
    // follows.
    fixtures->push_back({"strings join and repeat",
                         VMAssembler()
                             .PushI(2)
                             .PushString("ab")
                             .PushString("cd")
                             .Operator(VM_OP_ADD, S, S)
                             .Conv(S, V)
                             .Operator(VM_OP_MUL, V, I)
                             .PushString("!")
                             .Operator(VM_OP_ADD, S, V),
                         KIND_STRING, 0, "abcdabcd!"});
    // -8 shifted right by 1 and masked to a byte is 252; shifted left by 3 it is 2016, XOR 1 makes
    // 2017, and NOT gives -2018.
    fixtures->push_back({"masks and shifts",
                         VMAssembler()
                             .PushI(-8)
                             .PushI(1)
                             .Operator(VM_OP_SHR, I, I, kShrDropsSign)
                             .PushI(255)
                             .Operator(VM_OP_AND, I, I)
                             .PushI(3)
                             .Operator(VM_OP_SHL, I, I)
                             .PushBool(true)
                             .Conv(B, I)
                             .Operator(VM_OP_XOR, I, I)
                             .Operator(VM_OP_NOT, I, 0)
                             .Conv(I, V),
                         KIND_NUMBER, double(~((252 << 3) ^ 1))});
    // Kind 3 is ==, and the sum equals 0.3 only thanks to the epsilon, so BF does not jump. Both
    // paths push exactly one string, so the stack is the same at "end" whichever was taken.
    fixtures->push_back({"a comparison chooses a branch",
                         VMAssembler()
                             .PushDouble(0.1)
                             .PushDouble(0.2)
                             .Operator(VM_OP_ADD, D, D)
                             .PushDouble(0.3)
                             .Operator(VM_OP_CMP, D, D, 3 << 8)
                             .BF("unequal")
                             .PushString("equal")
                             .B("end")
                             .Label("unequal")
                             .PushString("unequal")
                             .Label("end")
                             .Conv(S, V),
                         KIND_STRING, 0, "equal"});
    // The object form turns "1" and 2 into the text "12", not the number 3. Comparing it with
    // "0x1A" under kind 12 gives false.
    fixtures->push_back({"object-style addition joins a text and a number",
                         VMAssembler()
                             .PushString("1")
                             .PushI(2)
                             .Operator(VM_OP_ADD, I, S, kObjectForm)
                             .PushString("0x1A")
                             .Conv(S, V)
                             .Operator(VM_OP_CMP, V, V, 12 << 8)
                             .Conv(B, V),
                         KIND_BOOL, 0});
    // The texts are read as 12, with its spaces ignored, and as hexadecimal 26. 12 - 26 is -14,
    // shifting by true (1) gives -28, and NOT gives 27.
    fixtures->push_back({"object-style arithmetic converts texts",
                         VMAssembler()
                             .PushString(" 12 ")
                             .PushString("0x1A")
                             .Operator(VM_OP_SUB, S, S, kObjectForm)
                             .PushBool(true)
                             .Operator(VM_OP_SHL, B, V, kObjectForm)
                             .Operator(VM_OP_NOT, V, 0, 2 << 8),
                         KIND_NUMBER, double(~(-14 << 1))});
}
