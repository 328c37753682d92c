// Placeholder bodies; the handlers come with the interpreter.
#include "Code/VM_Handlers.h"

VM_HANDLER(DoConv) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoConvIntToVariable) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoMul) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoDiv) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoRem) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoMod) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoAdd) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoSub) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoAnd) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoOr) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoXor) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoNeg) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoNot) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoShl) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoShr) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoSet) { (void)word; (void)operand; (void)frame; return stack; }
