#include "Networking/ScriptCallQueue.h"

void ScriptCallQueue_RunPending() {}
