/*
 * Binds the names that compiled code calls for object-style operations to their native functions,
 * which other modules define. The table is constant, and its single user hands it whole to the
 * built-in function table. Several names may share one native function, as the four failure names
 * do with JS_Builtin_Fail.
 */
#include "Javascript/JS_Helpers.h"

#include "Code/Code_Function.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_ForIn.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Special.h"

namespace {

// Counts as registered: the operations taking any number of arguments are
// passed their actual count by the interpreter.
const SBuiltinRow kSpecialBuiltins[] = {
    {"$PRINT", JS_Builtin_Print, 1, true},
    {"$FAIL", JS_Builtin_Fail, 1, true},
    {"$ERROR", JS_Builtin_Fail, 1, true},
    {"ERROR", JS_Builtin_Fail, 1, true},
    {"testFailed", JS_Builtin_Fail, 1, true},
    {"@@typeof@@", JS_Builtin_TypeOf, 1, true},
    {"@@new@@", JS_Builtin_New, 1, true},
    {"@@delete@@", JS_Builtin_Delete, 1, true},
    {"@@try_hook@@", JS_Builtin_TryHook, 2, true},
    {"@@try_unhook@@", JS_Builtin_TryUnhook, 0, true},
    {"@@throw@@", JS_Builtin_Throw, 1, true},
    {"@@finish_catch@@", JS_Builtin_FinishCatch, 0, true},
    {"@@finish_finally@@", JS_Builtin_FinishFinally, 0, true},
    {"@@script_ref@@", JS_Builtin_ScriptRef, 0, true},
    {"@@instanceof@@", JS_Builtin_InstanceOf, 2, true},
    {"@@This@@", JS_Builtin_This, 0, true},
    {"@@Null@@", JS_Builtin_Null, 0, true},
    {"@@Other@@", JS_Builtin_Other, 0, true},
    {"@@GlobalScope@@", JS_Builtin_GlobalScope, 0, true},
    {"@@NewLCLArray@@", JS_Builtin_NewLCLArray, 0, true},
    {"@@NewArray@@", JS_Builtin_NewArray, 0, true},
    {"@@NewObject@@", JS_Builtin_NewObject, 0, true},
    {"@@NewProperty@@", JS_Builtin_NewProperty, 0, true},
    {"@@ForInIterator@@", JS_Builtin_ForInIterator, 0, true},
    {"@@ForInIteratorGetNext@@", JS_Builtin_ForInIteratorGetNext, 0, true},
    {"@@ForInIteratorDelete@@", JS_Builtin_ForInIteratorDelete, 0, true},
};

}  // namespace

void JS_RegisterBuiltins()
{
    // Rows are passed in table order, and a function's index follows from its place, so inserting
    // or reordering rows would shift the indexes of those behind them.
    Code_Function_AddRows(kSpecialBuiltins);
}
