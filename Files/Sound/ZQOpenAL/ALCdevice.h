// The playback devices behind alcOpenDevice: the media library's output
// (the default), the null device that mixes silently on its own thread,
// and the test device that mixes on its caller's thread and keeps what it
// mixed. Which one alcOpenDevice makes is a setting of this module: the
// runner leaves the library's output, the engine harness picks the test
// device, and the "-noaudio" switch (AudioDisabled) always gives the null
// device.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "Host/AudioDevice.h"
#include "Platform/Mutex.h"
#include "Platform/Thread.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

enum class EZQOutputKind { SDL, Null, Test };

// The device kind alcOpenDevice makes from now on (SDL until set).
void ZQOpenAL_SetOutputKind(EZQOutputKind kind);
EZQOutputKind ZQOpenAL_GetOutputKind();
// The format and rate of test devices made from now on
// (AL_FORMAT_STEREO_FLOAT32 at 48000 Hz until set).
void ZQOpenAL_SetTestOutputFormat(ALenum format, ALint frequency);
// Both settings back to their start values (part of ZQOpenAL_Reset).
void ZQOpenAL_ResetOutputChoice();

// The output format for a channel count the hardware gave: float formats
// of 1, 2, 4, 6, 7 and 8 channels. Any other count is announced on the
// debug console and answered with stereo; *used receives the count the
// format has.
ALenum ZQOpenAL_FormatForChannels(int32_t channels, int32_t* used);

// ---------------------------------------------------------- null device ---
// Mixes on its own thread as the time passes, in blocks of updateSize
// frames, and discards the result.
struct ALCdevice_null : ALCdevice_struct {
    ALCdevice_null();
    ~ALCdevice_null() override;
    bool startPlayback() override;
    // Stops the thread and waits for it: no block is mixed after it returns.
    void stopPlayback() override;

    // The loop's start: the mix buffer, and the clock from now.
    void BeginMixing();
    // The loop's one pass: mixes every whole block due by Timing_Time and
    // answers how many it mixed (0: the loop sleeps a millisecond).
    int32_t MixDue();

    bool IsMixing() const { return thread.IsRunning(); }

private:
    static int Loop(CThread* self);

    CThread thread;
    Mutex termMutex{"TermMutex"};
    std::atomic<bool> stopRequested{false};
    void* mixBuffer = nullptr;
    int64_t start = 0;
};

// ---------------------------------------------------------- SDL device ---
// The media library's output: asks for 48 kHz float stereo and mixes in
// whatever rate and channel count it gets.
struct ALCdevice_sdl : ALCdevice_struct {
    bool openPlayback(const char* name) override;
    void closePlayback() override;
    bool resetPlayback() override;
    bool startPlayback() override;
    void stopPlayback() override;

private:
    static void Render(void* self, float* output, int32_t frames);
    bool Reopen(bool allowChannelChange);

    CHostAudioDevice output;
};

// ---------------------------------------------------------- test device ---
// No thread: Render mixes and advances on the caller's thread and appends
// the block to `output`, in the format chosen when the device was made.
struct ALCdevice_test : ALCdevice_struct {
    ALCdevice_test(ALenum outputFormat, ALint outputFrequency);
    void stopPlayback() override;

    void Render(int32_t frames);
    int32_t FrameBytes() const;
    // Sample `index` of the output (frame x channels + channel) as a float;
    // 16-bit samples are scaled by 1/32768.
    float Sample(size_t index) const;
    size_t SampleCount() const;

    std::vector<uint8_t> output;
    // Called at stopPlayback with its context (tests watch the order of
    // the layer's shutdown).
    void (*onStop)(void* context) = nullptr;
    void* onStopContext = nullptr;
};
