// The interpreter's instruction word, the data types it names and the
// handler table.
//
// Word layout (little-endian 32 bits):
//   0-15   immediate: signed constant, instance selector, argument count,
//          or count and distance of Dup and of the swap form of Pop
//   8-11   mode, inside the immediate (arithmetic forms, comparison kind)
//   0-22   branch offset in words, relative to the branch word itself
//   16-19  type 1: the topmost stack operand (Conv: the source type)
//   20-23  type 2: the operand below it (Conv: the target type)
//   24-28  opcode, the index into VM_HandlerTable
//   30     an operand follows, sized by type 1 (VM_OperandSizeTable)
//   29, 31 not interpreted; the break words have the top byte 0xFF
#pragma once

#include <cstdint>

#include "Code/VM_Exec.h"

// The data types of type 1 and type 2. Other values name no type.
enum EVMType : uint32_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT32 = 2,
    VM_TYPE_INT64 = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7,
    VM_TYPE_DELETE = 8,
    VM_TYPE_UNDEFINED = 9,
    VM_TYPE_IMMEDIATE = 15,
};

enum EVMOpcode : uint32_t {
    VM_OP_PUSH = 0,
    VM_OP_PUSHLOC = 1,
    VM_OP_PUSHGLB = 2,
    VM_OP_PUSHBUILTIN = 3,
    VM_OP_PUSHI = 4,
    VM_OP_POP = 5,
    VM_OP_DUP = 6,
    VM_OP_CONV = 7,
    VM_OP_MUL = 8,
    VM_OP_DIV = 9,
    VM_OP_REM = 10,
    VM_OP_MOD = 11,
    VM_OP_ADD = 12,
    VM_OP_SUB = 13,
    VM_OP_AND = 14,
    VM_OP_OR = 15,
    VM_OP_XOR = 16,
    VM_OP_NEG = 17,
    VM_OP_NOT = 18,
    VM_OP_SHL = 19,
    VM_OP_SHR = 20,
    VM_OP_CMP = 21,
    VM_OP_B = 22,
    VM_OP_BT = 23,
    VM_OP_BF = 24,
    VM_OP_CALL = 25,
    VM_OP_PUSHENV = 26,
    VM_OP_POPENV = 27,
    VM_OP_RET = 28,
    VM_OP_EXIT = 29,
    VM_OP_POPNULL = 30,
    VM_OP_POPNULL_BREAK = 31,
};

constexpr uint32_t kVMOperandFlag = 1u << 30;
// The word the debugger loop runs in place of an instruction it stops at.
constexpr uint32_t kVMBreakWord = 0xFF0F0000u;
// The array index that means "no index".
constexpr int32_t kVMNoArrayIndex = INT32_MIN;
// Variable ids from here on name variable slots (slot = id - this).
constexpr int32_t kVMSlotIdBase = 100000;
// The bits of a variable reference operand that hold its id.
constexpr uint32_t kVMReferenceIdMask = 0x0FFFFFFFu;

// Operand sizes by type 1: 8, 4, 4, 8, 4, 4, 4, 4 for types 0 to 7, 0 for
// the rest.
extern const int32_t VM_OperandSizeTable[16];

// One instruction word and its fields.
struct VMInstructionWord {
    uint32_t bits;

    constexpr uint32_t Opcode() const { return (bits >> 24) & 0x1F; }
    constexpr uint32_t Type1() const { return (bits >> 16) & 0xF; }
    constexpr uint32_t Type2() const { return (bits >> 20) & 0xF; }
    constexpr uint32_t Mode() const { return (bits >> 8) & 0xF; }
    constexpr int32_t Immediate() const { return int16_t(bits & 0xFFFF); }
    // Signed 23-bit offset in words from the branch word.
    constexpr int32_t BranchOffset() const { return int32_t(bits << 9) >> 9; }
    constexpr bool HasOperand() const { return (bits & kVMOperandFlag) != 0; }
    constexpr bool IsBreak() const { return (bits >> 24) == 0xFF; }
    // Bytes of operand after the word.
    constexpr int32_t OperandSize() const { return HasOperand() ? VM_OperandSizeTableValue(Type1()) : 0; }
    // Bytes the whole instruction occupies: 4 or 4 plus the operand.
    constexpr int32_t Length() const { return 4 + OperandSize(); }

    // A word from its fields; the operand flag is set when `operand`.
    static constexpr uint32_t Make(uint32_t opcode, uint32_t type1, uint32_t type2, int32_t immediate, bool operand)
    {
        return (opcode & 0x1F) << 24 | (type2 & 0xF) << 20 | (type1 & 0xF) << 16 | (uint32_t(immediate) & 0xFFFF) |
               (operand ? kVMOperandFlag : 0);
    }
    // A branch word (B, BT, BF, PushEnv, PopEnv) with an offset in words.
    static constexpr uint32_t MakeBranch(uint32_t opcode, int32_t offsetWords)
    {
        return (opcode & 0x1F) << 24 | (uint32_t(offsetWords) & 0x7FFFFF);
    }

private:
    static constexpr int32_t VM_OperandSizeTableValue(uint32_t type)
    {
        return type < 4 ? (type == 0 || type == 3 ? 8 : 4) : type < 8 ? 4 : 0;
    }
};

// Bytes an instruction occupies, indexed by its operand flag (bit 4) and
// its type 1 (bits 0-3): the run loops' and pre-decoding's one load.
inline constexpr int32_t kVMInstructionLengths[32] = {
    4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 12, 8, 8, 12, 8, 8, 8, 8, 4, 4, 4, 4, 4, 4, 4, 4,
};

inline int32_t VM_InstructionLength(uint32_t word)
{
    return kVMInstructionLengths[((word >> 16) & 0xF) | ((word >> 26) & 0x10)];
}

// The element size on the value stack: 8, 4, 4, 8, 4, 16, 8 for types 0 to
// 6, 0 for any other type.
int32_t VM_StackTypeSize(uint32_t type);

// The operand size the code-chunk preparation steps over: 8, 4, 4, 8, 4,
// 4, 4 for types 0 to 6, 0 for the rest (type 7 included).
int32_t VM_DataTypeSize(uint32_t type);

// The general handlers, one per opcode.
extern const TVMHandler VM_HandlerTable[32];
