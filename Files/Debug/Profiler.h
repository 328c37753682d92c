// The frame profiler: how long each section of the frame, each built-in
// function and each code entry takes, kept as a call tree and written to
// the dump file of "-profiledump FILE SECONDS" every SECONDS and when the
// runner stops.
//
// One profiler for the program. Run_Start starts it; the main loop brackets
// frames and the frame step; instrumented code tests Profiler_IsActive
// once and, while it holds, opens and closes its section with
// Profiler_Push and Profiler_Pop, or with a CProfileScope (those, the
// section kinds and the section names are in Support/ProfileScope.h, which
// code below the debugger includes). A replaced clock (Timing_SetClock)
// drives every reading; with the system clock, sections within a frame read
// the processor's invariant counter where there is one, converted to
// microseconds when the frame ends.
//
// The time spent inside Profiler_Push is the frame's overhead; every start
// time is taken less the overhead so far, so a section never counts the
// bookkeeping of the sections nested in it. A node of the tree is keyed by
// (kind << 28) | id under its parent: a section opened under two parents
// makes two nodes, which the dump adds up by key into one line.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Support/ProfileScope.h"

// The section's name as the dump prints it (inside brackets); null outside
// the table.
const char* Profiler_SectionName(int32_t id);

// Starts the profiler: with a path it is enabled and dumps there every
// `interval` seconds (0: only at the end); a path without a folder part
// lies in the save folder. Without a path it stays disabled, keeping
// per-frame detail for a debugger unless the general chunk disabled the
// debugger. A second start begins afresh.
void Profiler_Start(const char* path, int32_t interval);

// Frame and step brackets of the main loop. A frame is profiled when the
// profiler is enabled and execution is not stopped in a debugger.
void Profiler_BeginFrame();
void Profiler_EndFrame();
void Profiler_BeginStep();
void Profiler_EndStep();

// Microseconds the profiler itself used in the frame before the one begun
// last (the frame pacing takes them off its measure).
int64_t Profiler_Overhead();

// A debugger stopped (true) or resumed execution; enables or disables
// profiling. Both take effect at the next frame, and true and false
// respectively turn the active flag off at once.
void Profiler_SetStopped(bool stopped);
void Profiler_SetEnabled(bool enabled);

// Writes the dump file now. A file that cannot be opened is reported on
// the error console and the profile goes on.
void Profiler_Dump();
// The final dump (runner stop) when a dump file is kept.
void Profiler_End();
// Releases everything; the profiler is as before its first start.
void Profiler_Free();

// The per-frame detail gathered for a debugger: for each frame the frame
// time, the last step time and the node count, then, when the tree holds
// more than the root, for every node: id + kind x 100000, its time in the
// frame, (next sibling << 16) | (first child & 0xFFFF). Null when none is
// kept.
const int32_t* Profiler_FrameDetail(int32_t* count);

// What a debugger or a test sees of every call, in order, before the call
// reads the clock.
enum class EProfilerCall : int32_t { kBeginFrame, kEndFrame, kBeginStep, kEndStep, kPush, kPop };
typedef void (*TProfilerObserver)(EProfilerCall call, int32_t kind, int32_t id);
void Profiler_SetObserver(TProfilerObserver observer);
