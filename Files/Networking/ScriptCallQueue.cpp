#include "Networking/ScriptCallQueue.h"

void ScriptCallQueue_Init() {}
void ScriptCallQueue_Push(int32_t, int32_t, const ScriptValue*) {}
void ScriptCallQueue_RunPending() {}
void ScriptCallQueue_Reset() {}
