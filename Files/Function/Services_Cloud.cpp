#include "Function/Services_Cloud.h"

#include "Function/Services_Builtins.h"

void F_CloudFileSave(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_CloudStringSave(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_CloudSynchronise(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

int32_t Cloud_OnRequestComplete(HTTP_REQ_CONTEXT*, void*, int32_t*) { return 67; }
