// The capture device behind alcCaptureOpenDevice: 16-bit mono input at the
// input's own rate (the "hardware rate"), carried from the input's thread
// to the game through a 32-second ring buffer and decimated to the
// requested frequency when the game takes it. One exists per process, made
// on first use; recording always runs at 16000 Hz.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Host/AudioCapture.h"
#include "Platform/RingBuffer.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

struct ALCdevice_capture_sdl : ALCdevice_struct {
    ALCdevice_capture_sdl();
    ~ALCdevice_capture_sdl() override;

    // Opens the input paused with the recording buffers; false (reported
    // on the error console) leaves the device closed.
    bool openRecording(int32_t frequency, int32_t bufferFrames) override;
    void closeRecording() override;
    // Reopens at 16000 Hz and starts recording.
    void startRecording() override;
    void stopRecording() override;
    // Decimates the next count x ratio recorded samples into count int16
    // samples; input not yet recorded reads as silence.
    void captureSamples(void* destination, int32_t count) override;
    int32_t availableSamples() override;

    bool IsOpen() const { return ring != nullptr; }
    bool IsRecording() const { return recording.load(); }
    int32_t HardwareRate() const { return hardwareRate; }
    float Ratio() const { return ratio; }

private:
    static void Capture(void* self, const uint8_t* bytes, int32_t length);

    CHostAudioCapture input;
    // Read by the capture callback on the input's thread.
    std::atomic<bool> recording{false};
    std::unique_ptr<RingBuffer> ring;
    // One second of input: the most one step of captureSamples reads.
    int16_t* scratch = nullptr;
    float ratio = 1.0f;
    int32_t bufferFrames = 0;
    int32_t hardwareRate = 0;
};

// Closes and destroys the process's capture device (tests): the next
// alcCaptureOpenDevice makes a new one.
void ALC_CaptureReset();
