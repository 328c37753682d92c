// The output devices and the ALUT-style layer: the channel-count mapping,
// the device names, the fallback to the null device when the media
// library's output cannot open, the null device's pace on a clock the test
// drives, the layer's start and shutdown order, and a sine source played
// through the library's disk driver and read back by numpy.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Timing.h"
#include "Runner/Loomcraft.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

namespace {


// The media library reads its driver choice when its audio starts, so a
// test that picks a driver needs it stopped.
void ExpectLibraryAudioStopped()
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the media library's audio was left running by an earlier test";
}

int64_t s_fakeNow = 0;
int64_t FakeClock() { return s_fakeNow; }

class ClockScope {
public:
    ClockScope()
    {
        s_fakeNow = 0;
        Timing_SetClock(FakeClock);
    }
    ~ClockScope() { Timing_SetClock(nullptr); }
};

// ============================================================== mapping

TEST(ALDevice, ChannelCountsMapToFloatFormatsOrStereoWithAWarning)
{
    const struct {
        int32_t channels;
        ALenum format;
        int32_t used;
        bool warned;
    } cases[] = {
        {1, AL_FORMAT_MONO_FLOAT32, 1, false}, {2, AL_FORMAT_STEREO_FLOAT32, 2, false},
        {3, AL_FORMAT_STEREO_FLOAT32, 2, true}, {4, AL_FORMAT_QUAD32, 4, false},
        {5, AL_FORMAT_STEREO_FLOAT32, 2, true}, {6, AL_FORMAT_51CHN32, 6, false},
        {7, AL_FORMAT_61CHN32, 7, false},      {8, AL_FORMAT_71CHN32, 8, false},
        {0, AL_FORMAT_STEREO_FLOAT32, 2, true}, {9, AL_FORMAT_STEREO_FLOAT32, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        CConsoleStateGuard guard;
        CRecordingConsole debug;
        DebugConsole = &debug;
        int32_t used = -1;
        EXPECT_EQ(ZQOpenAL_FormatForChannels(c.channels, &used), c.format);
        EXPECT_EQ(used, c.used);
        const std::string warning = "Warning: unhandled channel count " + std::to_string(c.channels) + ", using Stereo\n";
        EXPECT_EQ(debug.text, c.warned ? warning : "");
    }
}

TEST(ALDevice, NamesTheDeviceAndRefusesUnknownParameters)
{
    ALCdevice_test device(AL_FORMAT_STEREO16, 48000);
    EXPECT_STREQ(alcGetString(&device, ALC_DEVICE_SPECIFIER), "ZQOpenAL Device");
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), ALC_CaptureDeviceString(&device));
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    EXPECT_EQ(alcGetString(&device, 0x1234), nullptr);
    EXPECT_TRUE(debug.Holds("0x1234")) << debug.text;
    EXPECT_EQ(alcGetError(&device), 0);
    EXPECT_FALSE(alcCloseDevice(nullptr));
}

// ============================================================ fallback

TEST(ALDevice, AnOutputThatCannotOpenFallsBackToTheNullDevice)
{
    ExpectLibraryAudioStopped();
    CEnvironmentScope driver("SDL_AUDIODRIVER", "nonexistent");
    CConsoleStateGuard guard;
    CRecordingConsole errors, debug;
    ErrorConsole = &errors;
    DebugConsole = &debug;
    ALCdevice* device = alcOpenDevice(nullptr);
    EXPECT_EQ(errors.text, "Could not initialize audio output device.  Falling back to use dummy output.\n");
    ALCdevice_null* null = dynamic_cast<ALCdevice_null*>(device);
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->IsMixing());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_TRUE(alcCloseDevice(device));
}

TEST(ALDevice, TheChosenKindIsMadeAndAudioDisabledAlwaysGivesTheNullDevice)
{
    CConsoleStateGuard guard;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
    ZQOpenAL_SetTestOutputFormat(AL_FORMAT_MONO16, 22050);
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCdevice_test* test = dynamic_cast<ALCdevice_test*>(device);
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test->format, AL_FORMAT_MONO16);
    EXPECT_EQ(test->frequency, 22050);
    EXPECT_TRUE(alcCloseDevice(device));

    AudioDisabled = true;
    device = alcOpenDevice(nullptr);
    AudioDisabled = false;
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_TRUE(alcCloseDevice(device));
    EXPECT_EQ(errors.text, "");
}

// ========================================================= null device

// One pass a millisecond for ten seconds of the test's clock: 30 blocks of
// 1600 frames each second at 48000 Hz (a block every 33,333 microseconds),
// and the loop sleeps on every pass that mixes nothing.
TEST(ALDevice, TheNullDeviceMixesThirtyBlocksASecond)
{
    ClockScope clock;
    ALCdevice_null device;
    ALCcontext* context = alcCreateContext(&device);
    alcMakeContextCurrent(context);
    device.BeginMixing();
    int32_t blocks = 0, idlePasses = 0, lastSecond = 0;
    for (int32_t ms = 1; ms <= 10000; ++ms) {
        s_fakeNow = int64_t(ms) * 1000;
        const int32_t mixed = device.MixDue();
        EXPECT_LE(mixed, 1);
        blocks += mixed;
        idlePasses += mixed == 0;
        if (ms % 1000 != 0) continue;
        EXPECT_EQ(blocks - lastSecond, 30) << "second " << ms / 1000;
        lastSecond = blocks;
    }
    EXPECT_EQ(blocks, 300);
    EXPECT_EQ(idlePasses, 10000 - 300);
    // A late pass catches up on every whole block at once.
    s_fakeNow += 1000000;
    EXPECT_EQ(device.MixDue(), 30);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

// The real thread, on the real clock: only what timing cannot change.
TEST(ALDevice, TheNullDeviceThreadStopsWhenAskedAndStartsAgain)
{
    ALCdevice_null device;
    EXPECT_FALSE(device.IsMixing());
    ASSERT_TRUE(device.startPlayback());
    EXPECT_TRUE(device.IsMixing());
    EXPECT_TRUE(device.startPlayback());
    device.stopPlayback();
    EXPECT_FALSE(device.IsMixing());
    device.stopPlayback();
    ASSERT_TRUE(device.startPlayback());
    EXPECT_TRUE(device.IsMixing());
}

// ========================================================== ALUT layer

TEST(ALDevice, AlutInitTakesBothArgumentsOrNeitherAndOnlyOnce)
{
    ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
    int argc = 1;
    char name[] = "runner";
    char* argv[] = {name, nullptr};
    EXPECT_FALSE(alutInit(nullptr, argv));
    EXPECT_FALSE(alutInit(&argc, nullptr));
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(alutExit());
    ASSERT_TRUE(alutInit(&argc, argv));
    ALCcontext* context = alcGetCurrentContext();
    ASSERT_NE(context, nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_test*>(alcGetContextsDevice(context)), nullptr);
    EXPECT_FALSE(alutInit(nullptr, nullptr));
    EXPECT_FALSE(alutInit(&argc, argv));
    EXPECT_EQ(alcGetCurrentContext(), context);
    EXPECT_TRUE(alutExit());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(alutExit());
    EXPECT_TRUE(alutInit(nullptr, nullptr));
    EXPECT_TRUE(alutExit());
}

// Playback stops while the context is still current and alive: a device
// thread mixing it must be done before it is destroyed.
TEST(ALDevice, AlutExitStopsPlaybackBeforeTheContextGoes)
{
    ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
    ASSERT_TRUE(alutInit(nullptr, nullptr));
    struct SWatch {
        ALCcontext* context;
        std::vector<bool> currentAtStop;
    } watch{alcGetCurrentContext(), {}};
    ALCdevice_test* device = dynamic_cast<ALCdevice_test*>(alcGetContextsDevice(watch.context));
    ASSERT_NE(device, nullptr);
    device->onStopContext = &watch;
    device->onStop = [](void* context) {
        SWatch* w = static_cast<SWatch*>(context);
        w->currentAtStop.push_back(alcGetCurrentContext() == w->context);
    };
    EXPECT_TRUE(alutExit());
    ASSERT_FALSE(watch.currentAtStop.empty());
    EXPECT_TRUE(watch.currentAtStop.front());
}

TEST(ALDevice, ResetClosesTheLayerAndRestoresTheOutputChoice)
{
    ZQOpenAL_SetOutputKind(EZQOutputKind::Null);
    ASSERT_TRUE(alutInit(nullptr, nullptr));
    ZQOpenAL_Reset();
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(ZQOpenAL_GetOutputKind(), EZQOutputKind::SDL);
    ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
    EXPECT_TRUE(alutInit(nullptr, nullptr));
    EXPECT_TRUE(alutExit());
}

// ======================================================== disk output

// Frames after the first sound, a 1 kHz sine at 48000 Hz: both channels
// alike at 0.7071 (a centred mono source at full scale), and the strongest
// frequency 1000 Hz.
const char* const kSineScript = R"(
import sys, numpy as np
rate = int(sys.argv[2]) if len(sys.argv) > 2 else 48000
data = np.fromfile(sys.argv[1], dtype='<f4').reshape(-1, 2)
loud = np.nonzero(np.abs(data[:, 0]) > 1e-3)[0]
if len(loud) == 0:
    print('silent'); sys.exit(0)
part = data[loud[0] + 4800 : loud[0] + 4800 + 48000]
if len(part) < 48000:
    print('short', len(data)); sys.exit(0)
peak = np.abs(part).max(axis=0)
spectrum = np.abs(np.fft.rfft(part[:, 0]))
print('%.5f %.5f %d %.6f' % (peak[0], peak[1], np.argmax(spectrum) * 48000 // len(part), np.abs(part[:, 0] - part[:, 1]).max()))
)";

std::vector<int16_t> SinePeriod()
{
    std::vector<int16_t> samples(48);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(32767.0 * std::sin(2.0 * M_PI * double(i) / 48.0)));
    return samples;
}

TEST(ALDevice, ALoopingSineComesOutOfTheDiskDriverAsFloatStereo)
{
    ExpectLibraryAudioStopped();
    CTempDir folder;
    const std::string file = folder.File("out.raw");
    CEnvironmentScope driver("SDL_AUDIODRIVER", "disk");
    CEnvironmentScope output("SDL_DISKAUDIOFILE", file.c_str());
    CEnvironmentScope delay("SDL_DISKAUDIODELAY", "0");
    ZQOpenAL_SetOutputKind(EZQOutputKind::SDL);
    ASSERT_TRUE(alutInit(nullptr, nullptr));
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(device), nullptr);
    EXPECT_EQ(device->format, AL_FORMAT_STEREO_FLOAT32);
    EXPECT_EQ(device->frequency, 48000);

    const std::vector<int16_t> sine = SinePeriod();
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, sine.data(), ALsizei(sine.size() * 2), 48000);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    // The disk driver writes as fast as it can mix, silence too until the
    // source plays (a loaded machine may write seconds of it first): three
    // seconds of sound after the play are enough for the analysis.
    const auto written = [&file] {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(file, error);
        return error ? uintmax_t(0) : size;
    };
    const uintmax_t wanted = written() + 3 * 48000 * 8;
    alSourcePlay(source);
    for (int64_t spins = 0; written() < wanted && spins < 2000000000; ++spins) std::this_thread::yield();
    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    EXPECT_TRUE(alutExit());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kSineScript, ReadWholeFile(file), &out)) << out;
    float left = 0, right = 0, difference = 1;
    int frequency = 0;
    ASSERT_EQ(sscanf(out.c_str(), "%f %f %d %f", &left, &right, &frequency, &difference), 4) << out;
    EXPECT_NEAR(left, 0.7071, 1e-4);
    EXPECT_NEAR(right, 0.7071, 1e-4);
    EXPECT_EQ(frequency, 1000);
    EXPECT_LT(difference, 1e-5);
}

}  // namespace
