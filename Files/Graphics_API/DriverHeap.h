// The part of the C library's heap that the OpenGL driver keeps: the
// growth of the heap in use across the calls that leave lasting driver
// state behind (the device's start-up with its programs, texture uploads,
// the drawing of the run's first frames). A software driver keeps
// textures, compiled programs and their variants on the process heap, so
// the heap alone does not tell the engine's own use; this share is what a
// memory report takes off it. What the driver frees later is not
// subtracted, and what it keeps from other calls is not counted.
//
// Main thread only.
#pragma once

#include <cstdint>

// Bytes of the C library's heap in use now, in every arena, small blocks
// and mapped ones alike. Walks the heap: not for every frame.
int64_t DriverHeap_InUse();

// The driver's share counted so far.
int64_t DriverHeap_Bytes();

// Counts the heap's growth since it held `start` bytes (DriverHeap_InUse)
// as the driver's.
void DriverHeap_AddGrowth(int64_t start);

// The frame's drawing starts and ends: the first frames of a run make the
// driver build what drawing needs (program variants for the states drawn
// with, its buffers for the frame), so their growth is the driver's.
// Nothing after kDriverHeapFrames frames.
constexpr int32_t kDriverHeapFrames = 3;
void DriverHeap_BeginFrame();
void DriverHeap_EndFrame();

// Back to no share and the frames not yet counted, for a new run.
void DriverHeap_Reset();

// Counts the heap's growth between its construction and its destruction
// as the driver's (within a measured frame, the frame counts it).
class CDriverHeapScope {
public:
    CDriverHeapScope();
    ~CDriverHeapScope();
    CDriverHeapScope(const CDriverHeapScope&) = delete;
    CDriverHeapScope& operator=(const CDriverHeapScope&) = delete;

private:
    int64_t m_start;
};
