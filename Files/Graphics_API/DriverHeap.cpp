#include "Graphics_API/DriverHeap.h"

#include <malloc.h>

namespace {

int64_t s_driverBytes = 0;
int32_t s_framesLeft = kDriverHeapFrames;
// The heap in use as the measured frame began; -1 outside one.
int64_t s_frameStart = -1;

}  // namespace

int64_t DriverHeap_InUse()
{
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks) + int64_t(info.hblkhd);
}

int64_t DriverHeap_Bytes() { return s_driverBytes; }

void DriverHeap_AddGrowth(int64_t start)
{
    const int64_t grown = DriverHeap_InUse() - start;
    if (grown > 0) s_driverBytes += grown;
}

void DriverHeap_BeginFrame()
{
    if (s_framesLeft > 0 && s_frameStart < 0) s_frameStart = DriverHeap_InUse();
}

void DriverHeap_EndFrame()
{
    if (s_frameStart < 0) return;
    DriverHeap_AddGrowth(s_frameStart);
    s_frameStart = -1;
    --s_framesLeft;
}

void DriverHeap_Reset()
{
    s_driverBytes = 0;
    s_framesLeft = kDriverHeapFrames;
    s_frameStart = -1;
}

// Inside a measured frame the frame counts the growth: measured here too,
// it would be counted twice.
CDriverHeapScope::CDriverHeapScope() : m_start(s_frameStart >= 0 ? -1 : DriverHeap_InUse()) {}

CDriverHeapScope::~CDriverHeapScope()
{
    if (m_start >= 0) DriverHeap_AddGrowth(m_start);
}
