/*
 * Fills the object heap's SObjectHooks table with the runtime's own functions; they are matched to
 * fields by position alone, so their order must not change.
 */
#include "Javascript/JS_ObjectHooks.h"

#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"

void JS_InstallObjectHooks()
{
    ObjectHeap_SetHooks(SObjectHooks{JS_NameKey, Code_Variable_FindOrAddSlot, JS_Object_GetProperty,
                                     JS_GetOwnPropertyByKey, JS_IsCallable, JS_Call, JS_Accessor_Get,
                                     JS_Accessor_Set});
}
