// Placeholder bodies; the handlers come with the interpreter.
#include "Code/VM_Handlers.h"

VM_HANDLER(DoPush) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoPushLocal) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoPushGlobal) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoPushBuiltin) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoPushI) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoPop) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoPopLocal) { (void)word; (void)operand; (void)frame; return stack; }
