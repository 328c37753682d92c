// Placeholder bodies; the handlers come with the interpreter.
#include "Code/VM_Handlers.h"

VM_HANDLER(DoCall) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoRet) { (void)word; (void)operand; (void)frame; return stack; }
VM_HANDLER(DoExit) { (void)word; (void)operand; (void)frame; return stack; }
