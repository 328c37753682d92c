// Placeholder bodies; the handlers come with the interpreter.
#include "Code/VM_Handlers.h"

VM_HANDLER(DoB) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoBT) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoBF) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoDup) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoPopNull) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoBreak) { (void)word; (void)operand; (void)frame; return stack; }
