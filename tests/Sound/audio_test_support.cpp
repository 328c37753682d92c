/*
 * Brings the audio engine up and down around a test and pulls rendered samples out of the test
 * device. The switches, clock and output options are set before the OpenAL layer starts, and the
 * voices come up last. Tear-down lets go of voices and assets before it closes the layer and
 * clears the data image.
 */
#include "Sound/audio_test_support.h"

#include <algorithm>

#include "Option/Options.h"
#include "Platform/Timing.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"

namespace {

// The still clock's time; a clock is a plain function, so it reads it here.
int64_t s_clockMicroseconds = 0;

int64_t StillClock()
{
    return s_clockMicroseconds;
}

}  // namespace

void CAudioTest::StartAudio(const SAudioTestSetup& setup)
{
    NewAudioFlag = true;
    AudioDisabled = false;
    if (setup.clock != 0) {
        s_clockMicroseconds = setup.clock;
        Timing_SetClock(StillClock);
    }
    ZQOpenAL_SetOutputKind(setup.output);
    ZQOpenAL_SetTestOutputFormat(setup.format, setup.rate);
    ASSERT_TRUE(alutInit(nullptr, nullptr));
    Ogg_SetManualPasses(setup.manualPasses);
    Audio_Init(nullptr);
}

void CAudioTest::TearDown()
{
    Audio_ResetVoices();
    Audio_ResetAssets();
    alutExit();
    GameDataImage = nullptr;
    GameDataImageSize = 0;
    Timing_SetClock(nullptr);
    NewAudioFlag = false;
}

void CAudioTest::LoadSoundFile(const SSoundFile& contents)
{
    SoundFile_Load(m_file, contents);
}

std::vector<float> AudioTest_Render(int32_t frames)
{
    auto* device = dynamic_cast<ALCdevice_test*>(alcGetContextsDevice(alcGetCurrentContext()));
    if (device == nullptr) return {};
    // Samples of earlier renders may still be held, so this count marks where the new ones begin.
    const size_t from = device->SampleCount();
    device->Render(frames);
    std::vector<float> samples;
    samples.reserve(device->SampleCount() - from);
    for (size_t i = from; i < device->SampleCount(); ++i) samples.push_back(device->Sample(i));
    return samples;
}

bool AudioTest_Silent(const std::vector<float>& samples)
{
    // An empty list counts as silent too, so a caller should also check that something was
    // rendered.
    return std::all_of(samples.begin(), samples.end(), [](float v) { return v == 0.0f; });
}
