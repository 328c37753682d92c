/*
 * Holds the size tables and the opcode-indexed handler table that an instruction word's fields
 * select from; the two lookup functions answer 0 for a type past the end of their tables.
 */
#include "Code/VM_Instruction.h"

#include "Code/VM_Handlers.h"

const int32_t VM_OperandSizeTable[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr int32_t kStackTypeSizes[7] = {8, 4, 4, 8, 4, 16, 8};
// Parts from the stack sizes at types 5 and 6 only: 4 bytes each here, against 16 and 8 on the
// stack.
constexpr int32_t kDataTypeSizes[7] = {8, 4, 4, 8, 4, 4, 4};

}  // namespace

int32_t VM_StackTypeSize(uint32_t type)
{
    return type < 7 ? kStackTypeSizes[type] : 0;
}

int32_t VM_DataTypeSize(uint32_t type)
{
    return type < 7 ? kDataTypeSizes[type] : 0;
}

// Opcode 31 shares the discard handler: the break words (top byte 0xFF)
// are told apart inside it.
const TVMHandler VM_HandlerTable[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushI, DoPop,     DoDup,     DoConv,
    DoMul,  DoDiv,       DoRem,        DoMod,         DoAdd,   DoSub,     DoAnd,     DoOr,
    DoXor,  DoNeg,       DoNot,        DoShl,         DoShr,   DoSet,     DoB,       DoBT,
    DoBF,   DoCall,      DoPushEnv,    DoPopEnv,      DoRet,   DoExit,    DoPopNull, DoPopNull,
};
