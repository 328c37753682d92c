#include "Function/Services_Runner.h"

#include "Function/Services_Builtins.h"

void F_ApplicationSurfaceEnable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ApplicationSurfaceDrawEnable(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ApplicationSurfaceIsEnabled(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ApplicationGetPosition(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_LclReleaseMode(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_CodeIsCompiled(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_WindowHasFocus(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_OsIsPaused(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_UrlGetDomain(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_UrlOpen(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_UrlOpenExt(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_UrlOpenFull(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ZqgPlayerLaunchArgs(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ZqgPlayerRestarted(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_ZqgPlayerRun(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_VirtualKeyAdd(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_VirtualKeyDelete(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_VirtualKeyShow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void F_VirtualKeyHide(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

void OS_UpdatePauseEvent() {}
void OS_RequestPauseEvent() {}
void OS_SetPaused(bool) {}
bool OS_IsPaused() { return false; }
void Services_RunnerReset() {}
