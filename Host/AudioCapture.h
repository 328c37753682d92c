// Sound input through the media library: the default capture device as
// 16-bit signed mono samples at the input's own rate, handed block by block
// to a callback on the library's audio thread while started.
//
// Tests put a memory source in its place: the samples a test feeds reach
// the same callback, on the feeding thread, in blocks of the same size and
// only while the input is started, as the library would deliver them.
//
// Open, Start, Stop, Close and the memory source's feeding belong to one
// thread. Stop returns once no callback is running, and none runs again
// until the next Start.
#pragma once

#include <cstdint>

// Receives `length` bytes of native-endian int16 mono samples.
typedef void (*THostCaptureCallback)(void* context, const uint8_t* bytes, int32_t length);

// Where inputs opened from now on take their samples: the library's
// default capture device (the start value), or a memory source at `rate`.
void HostAudioCapture_UseLibrary();
void HostAudioCapture_UseMemorySource(int32_t rate);
// Back to the library's input (tests; an open memory input is unaffected).
void HostAudioCapture_Reset();

// Delivers samples to the open memory input's callback when it is started.
// False, delivering nothing, when no memory input is open and started.
bool HostAudioCapture_Feed(const int16_t* samples, int32_t count);

class CHostAudioCapture {
public:
    CHostAudioCapture() = default;
    ~CHostAudioCapture();
    CHostAudioCapture(const CHostAudioCapture&) = delete;
    CHostAudioCapture& operator=(const CHostAudioCapture&) = delete;

    // Opens the chosen input, paused, at its own rate (Rate() afterwards).
    // Blocks hold at most bufferFrames scaled from `frequency` to that rate,
    // and never more than the library's usual 1024 frames. False (with the
    // reason on the debug console) when the input cannot be opened; an
    // open input is closed first.
    bool Open(int32_t frequency, int32_t bufferFrames, THostCaptureCallback callback, void* context);
    bool Start();
    void Stop();
    // Closes the input (and the library's audio); nothing when closed.
    void Close();

    bool IsOpen() const { return m_id != 0 || m_memory; }
    int32_t Rate() const { return m_rate; }
    int32_t BlockFrames() const { return m_blockFrames; }

private:
    friend bool HostAudioCapture_Feed(const int16_t* samples, int32_t count);

    bool OpenLibrary(int32_t frequency, int32_t bufferFrames);
    static void Callback(void* self, uint8_t* stream, int len);

    uint32_t m_id = 0;
    bool m_memory = false;
    bool m_started = false;
    int32_t m_rate = 0;
    int32_t m_blockFrames = 0;
    THostCaptureCallback m_callback = nullptr;
    void* m_context = nullptr;
};
