#include "Debug/Profiler.h"

void Profiler_Start(const char*, int32_t) {}
void Profiler_BeginFrame() {}
void Profiler_EndFrame() {}
void Profiler_BeginStep() {}
void Profiler_EndStep() {}
bool Profiler_IsActive() { return false; }
void Profiler_Push(int32_t, int32_t) {}
uint32_t Profiler_Pop() { return 0; }
int64_t Profiler_Overhead() { return 0; }
void Profiler_End() {}
void Profiler_Free() {}
