// The null device: keeps the sources moving at the device's rate when no
// output can be used, mixing on its own thread and discarding the result.
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ALu.h"

ALCdevice_null::ALCdevice_null() = default;

ALCdevice_null::~ALCdevice_null()
{
    stopPlayback();
    MemoryManager_Free(mixBuffer);
}

bool ALCdevice_null::startPlayback()
{
    if (thread.IsRunning()) return true;
    stopRequested = false;
    return thread.Start(Loop, this);
}

// The flag is written under the thread's lock and read by the loop without
// it; joining here means the mixer is done with the context on return.
void ALCdevice_null::stopPlayback()
{
    {
        MutexScope scope(termMutex);
        stopRequested = true;
    }
    thread.Join();
}

void ALCdevice_null::BeginMixing()
{
    if (mixBuffer == nullptr) {
        const uint64_t bytes = uint64_t(AL_BytesFromFormat(format)) * uint64_t(AL_ChannelsFromFormat(format)) * uint64_t(updateSize);
        mixBuffer = MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
    }
    start = Timing_Time();
}

// Whole blocks only: the clock start moves on by each block's duration
// (integer microseconds), so the rounding never accumulates into drift
// larger than a microsecond a block.
int32_t ALCdevice_null::MixDue()
{
    int64_t due = (Timing_Time() - start) * frequency / 1000000;
    int32_t blocks = 0;
    while (due >= updateSize) {
        ALu_MixData(this, mixBuffer, updateSize);
        ALu_AdvanceSources(this, updateSize);
        due -= updateSize;
        start += int64_t(updateSize) * 1000000 / frequency;
        ++blocks;
    }
    return blocks;
}

int ALCdevice_null::Loop(CThread* self)
{
    ALCdevice_null* device = static_cast<ALCdevice_null*>(self->UserData());
    device->BeginMixing();
    while (!device->stopRequested.load()) {
        if (device->MixDue() == 0) Thread_SleepMs(1);
    }
    return 0;
}
