// The profiler: per-frame timing of the frame step and its sections.
//
// So far only what the main loop, the runner's stop and the instrumented
// sections call; recording, the node tree and the dump file come with the
// profiler.
#pragma once

#include <cstdint>

// Starts profiling, dumping into `path` every `interval` seconds when a
// path is given.
void Profiler_Start(const char* path, int32_t interval);
// Marks the start and the end of a frame.
void Profiler_BeginFrame();
void Profiler_EndFrame();
// Brackets the frame step.
void Profiler_BeginStep();
void Profiler_EndStep();
// Whether the frame begun last is being profiled.
bool Profiler_IsActive();
// Opens and closes a timed section (kind, id) inside the current one; only
// while profiling is active. The pop answers the section's microseconds.
void Profiler_Push(int32_t kind, int32_t id);
uint32_t Profiler_Pop();
// Microseconds the profiler itself used during the previous frame.
int64_t Profiler_Overhead();
// Writes the final dump; releases everything.
void Profiler_End();
void Profiler_Free();
