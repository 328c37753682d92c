// The audio tests' engine: the newer audio system on the test output
// device (or the null device), which renders only when a test asks, so a
// test pumps it frame by frame. A fixture derives from CAudioTest, starts
// the engine in its SetUp with its own rate, format, clock and passes, and
// puts its own set-up and tear-down around the shared ones.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_file_support.h"

struct SAudioTestSetup {
    int32_t rate = 48000;
    ALenum format = AL_FORMAT_STEREO_FLOAT32;
    // The engine's clock stands still at this many microseconds; 0 leaves
    // the real clock.
    int64_t clock = 0;
    // The stream threads advance only when the test runs their passes.
    bool manualPasses = false;
    EZQOutputKind output = EZQOutputKind::Test;
};

class CAudioTest : public testing::Test {
protected:
    // The newer system on, the device as `setup` asks, the OpenAL layer and
    // the voices up. Call it through ASSERT_NO_FATAL_FAILURE: the OpenAL
    // layer may refuse to start.
    void StartAudio(const SAudioTestSetup& setup);
    // Voices, assets, the OpenAL layer, the data image, the clock and the
    // system switch as the engine had them before StartAudio.
    void TearDown() override;

    // Loads the sounds from m_file (SoundFile_Load), which lives as long as
    // the test.
    void LoadSoundFile(const SSoundFile& contents);

    std::vector<uint8_t> m_file;
};

// Renders `frames` frames on the current context's test device and answers
// them as floats (frame x output channels + channel); none without one.
std::vector<float> AudioTest_Render(int32_t frames);
bool AudioTest_Silent(const std::vector<float>& samples);
