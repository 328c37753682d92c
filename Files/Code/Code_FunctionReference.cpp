/*
 * Turns a global's name into a method value by resolving the name to a call id, then fetching the
 * built-in entry or script behind that id.
 */
#include "Code/Code_FunctionReference.h"

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Code/Script_Main.h"
#include "Variable/Variable.h"

namespace {

// The script a script call id names, or null.
CScript* ScriptOfCallId(int32_t callId)
{
    if (Code_Function_CallIdKind(callId) != CALL_ID_SCRIPT || Script_Table.scripts == nullptr) return nullptr;
    const int32_t index = callId - kCallIdScriptBase;
    // The kind check rules out smaller ids, so index is never negative: 100003 gives 3.
    return index < Script_Table.count ? Script_Table.scripts[index] : nullptr;
}

}  // namespace

bool Code_Function_MakeReference(int32_t globalId, ScriptValue* out)
{
    int32_t callId = -1;
    if (globalId < kVariableSlotIdBase ||
        !Code_Function_Find(Code_Variable_GetName(kVariableScopeGlobal, globalId), &callId))
        return false;
    const SBuiltinFunction* builtin = Code_Function_Entry(callId);
    CScript* script = ScriptOfCallId(callId);
    // An extension id such as 500002 resolves but ends here, before anything is allocated.
    if (builtin == nullptr && script == nullptr) return false;
    ScriptValue_CreateMethodObject(out);
    if (out->obj == nullptr) {
        *out = ScriptValue::Unset();
        return false;
    }
    auto* function = static_cast<CScriptRef*>(out->obj);
    // The function pointer is copied, not the entry, so a later Code_Function_Replace leaves this
    // value calling the old function.
    function->builtin = builtin != nullptr ? builtin->function : nullptr;
    function->script = script;
    return true;
}

void Code_Function_InstallGlobalFallback()
{
    Variable_SetGlobalFallback(Code_Function_MakeReference);
}
