#include "Sound/ZQOpenAL/ALCcapture.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// What recording always runs at, whatever the game asked for.
constexpr int32_t kRecordingFrequency = 16000;
constexpr int32_t kRecordingBufferFrames = 32000;
constexpr int32_t kRingSeconds = 32;
constexpr int32_t kSampleBytes = int32_t(sizeof(int16_t));

// The name list of alcGetString without a device: each name ends in a
// zero byte and an empty name ends the list.
constexpr ALCchar kCaptureDeviceList[] = "default\0";

ALCdevice_capture_sdl* CaptureDevice = nullptr;

// The input of one captureSamples call as one stream of samples, read from
// the ring through the one-second scratch block a block at a time, so a
// request of any length never overruns the block. Samples are asked for
// in order, each at most one past the last one read; those past the
// request, or that the ring did not hold, are silence.
class CCaptureInput {
public:
    CCaptureInput(RingBuffer& ring, int16_t* block, int32_t blockSamples, int64_t total)
        : m_ring(ring), m_block(block), m_blockSamples(blockSamples), m_total(total)
    {
    }

    int16_t At(int64_t index)
    {
        if (index >= m_total) return 0;
        if (index >= m_base + m_loaded) Refill();
        return m_block[index - m_base];
    }

    // Takes the rest of the request from the ring: a call consumes its
    // whole input even where the decimation stopped short of it.
    void Drain()
    {
        while (m_base + m_loaded < m_total) Refill();
    }

private:
    void Refill()
    {
        m_base += m_loaded;
        const int64_t wanted = std::min<int64_t>(m_blockSamples, m_total - m_base);
        const int32_t got = m_ring.Read(m_block, int32_t(wanted) * kSampleBytes) / kSampleBytes;
        memset(m_block + got, 0, size_t(wanted - got) * sizeof(int16_t));
        m_loaded = wanted;
    }

    RingBuffer& m_ring;
    int16_t* m_block;
    int32_t m_blockSamples;
    int64_t m_total;
    int64_t m_base = 0;
    int64_t m_loaded = 0;
};

// Output 0 is the first input sample. Output i covers the input from where
// output i - 1 stopped up to (i x step) >> 14: a running value that each
// further sample halves towards (an arithmetic shift, in 32 bits so the sum
// cannot overflow); an empty span repeats the sample at the position.
void Decimate(CCaptureInput& in, int16_t* out, int32_t count, int64_t step)
{
    out[0] = in.At(0);
    int64_t position = 0;
    for (int32_t i = 1; i < count; ++i) {
        const int64_t end = (int64_t(i) * step) >> kFractionBits;
        int32_t value = in.At(position);
        if (position < end) ++position;
        while (position < end) value = (value + in.At(position++)) >> 1;
        out[i] = int16_t(value);
    }
}

}  // namespace

// --------------------------------------------------------- the device ---

ALCdevice_capture_sdl::ALCdevice_capture_sdl() { format = AL_FORMAT_MONO16; }

ALCdevice_capture_sdl::~ALCdevice_capture_sdl() { closeRecording(); }

bool ALCdevice_capture_sdl::openRecording(int32_t requestedFrequency, int32_t frames)
{
    closeRecording();
    if (requestedFrequency < 1) {
        ErrorConsole->Output("Error : openRecording : frequency %d is not valid\n", requestedFrequency);
        return false;
    }
    if (!input.Open(requestedFrequency, frames, Capture, this)) {
        ErrorConsole->Output("Error : openRecording : no capture input could be opened\n");
        return false;
    }
    frequency = requestedFrequency;
    bufferFrames = frames;
    hardwareRate = input.Rate();
    ratio = float(double(hardwareRate) / requestedFrequency);
    const int64_t secondBytes = int64_t(hardwareRate) * kSampleBytes;
    if (secondBytes * kRingSeconds <= INT32_MAX) {
        scratch = static_cast<int16_t*>(MemoryManager_Alloc(uint64_t(secondBytes), __FILE__, __LINE__, true));
        ring = std::make_unique<RingBuffer>(int32_t(secondBytes * kRingSeconds));
    }
    if (scratch == nullptr || ring == nullptr || ring->Capacity() == 0) {
        ErrorConsole->Output("Error : openRecording : no memory for %d Hz input\n", hardwareRate);
        closeRecording();
        return false;
    }
    return true;
}

void ALCdevice_capture_sdl::closeRecording()
{
    if (recording) stopRecording();
    // The input closes first: its thread writes into the ring.
    input.Close();
    ring.reset();
    MemoryManager_Free(scratch);
    scratch = nullptr;
}

void ALCdevice_capture_sdl::startRecording()
{
    closeRecording();
    if (!openRecording(kRecordingFrequency, kRecordingBufferFrames)) return;
    recording = true;
    if (!input.Start()) {
        recording = false;
        ErrorConsole->Output("Error : startRecording : the capture input did not start\n");
    }
}

void ALCdevice_capture_sdl::stopRecording()
{
    recording = false;
    input.Stop();
}

int32_t ALCdevice_capture_sdl::availableSamples()
{
    if (ring == nullptr) return 0;
    return int32_t(ring->ReadAvailable() / (2.0 * ratio));
}

void ALCdevice_capture_sdl::captureSamples(void* destination, int32_t count)
{
    if (destination == nullptr || count <= 0) return;
    int16_t* out = static_cast<int16_t*>(destination);
    if (ring == nullptr) {
        memset(out, 0, size_t(count) * sizeof(int16_t));
        return;
    }
    const int64_t bytes = int64_t(2.0 * count * ratio) & ~int64_t(1);
    CCaptureInput in(*ring, scratch, hardwareRate, bytes / kSampleBytes);
    Decimate(in, out, count, int64_t(ratio * float(kFractionOne)));
    in.Drain();
}

// Whole samples only: a sample cut in two would shift every later one by a
// byte. What does not fit is dropped, the newest input first.
void ALCdevice_capture_sdl::Capture(void* self, const uint8_t* bytes, int32_t length)
{
    ALCdevice_capture_sdl* device = static_cast<ALCdevice_capture_sdl*>(self);
    if (!device->recording) return;
    RingBuffer& ring = *device->ring;
    const int32_t fits = ring.WriteAvailable() & ~(kSampleBytes - 1);
    ring.Write(bytes, std::min(length, fits));
}

// ------------------------------------------------------ capture calls ---

ALCdevice* alcCaptureOpenDevice(const ALCchar*, ALCuint, ALCenum, ALCsizei)
{
    if (CaptureDevice == nullptr) CaptureDevice = new ALCdevice_capture_sdl();
    return CaptureDevice;
}

ALCboolean alcCaptureCloseDevice(ALCdevice* device)
{
    if (device != nullptr) {
        device->stopRecording();
        device->closeRecording();
    }
    return AL_TRUE;
}

void alcCaptureStart(ALCdevice* device)
{
    if (device != nullptr) device->startRecording();
}

void alcCaptureStop(ALCdevice* device)
{
    if (device != nullptr) device->stopRecording();
}

void alcCaptureSamples(ALCdevice* device, ALCvoid* destination, ALCsizei samples)
{
    if (device != nullptr) device->captureSamples(destination, samples);
}

void alcGetIntegerv(ALCdevice* device, ALCenum param, ALCsizei size, ALCint* values)
{
    if (param != ALC_CAPTURE_SAMPLES) {
        DebugConsole->Output("ZQOpenAl alcGetIntegerv currently does not support parameter %d\n", param);
        return;
    }
    if (size > 0 && values != nullptr) *values = device != nullptr ? device->availableSamples() : 0;
}

const ALCchar* ALC_CaptureDeviceString(ALCdevice* device)
{
    if (device == nullptr) return kCaptureDeviceList;
    DebugConsole->Output("ZQOpenAl alcGetString currently does not support getting the name of a device\n");
    return nullptr;
}

void ALC_CaptureReset()
{
    delete CaptureDevice;
    CaptureDevice = nullptr;
}
