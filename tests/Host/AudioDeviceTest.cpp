// The media library's playback device under its disk driver, which writes
// every block the callback renders to a file faster than real time: the
// file holds the frames rendered, in the obtained layout, then the silence
// the driver writes while the device is stopped. A driver
// that does not exist opens nothing and leaves the library's audio off.
#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Console.h"
#include "Host/AudioDevice.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

namespace {


// Sample n of the stream is n itself: exact in a float up to 2^24.
struct SCounter {
    std::atomic<int64_t> samples{0};
    int32_t channels = 0;
};

void RenderCount(void* context, float* output, int32_t frames)
{
    SCounter* counter = static_cast<SCounter*>(context);
    const int64_t first = counter->samples.load();
    const int64_t count = int64_t(frames) * counter->channels;
    for (int64_t i = 0; i < count; ++i) output[i] = float((first + i) % (1 << 24));
    counter->samples.store(first + count);
}

TEST(HostAudioDevice, TheDiskDriverWritesEveryRenderedSample)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    CTempDir folder;
    const std::string file = folder.File("out.raw");
    CEnvironmentScope driver("SDL_AUDIODRIVER", "disk");
    CEnvironmentScope output("SDL_DISKAUDIOFILE", file.c_str());
    CEnvironmentScope delay("SDL_DISKAUDIODELAY", "0");
    SCounter counter;
    CHostAudioDevice device;
    SHostAudioRequest request;
    request.render = RenderCount;
    request.context = &counter;
    ASSERT_TRUE(device.Open(request));
    EXPECT_EQ(device.Frequency(), 48000);
    EXPECT_EQ(device.Channels(), 2);
    counter.channels = device.Channels();
    EXPECT_EQ(counter.samples.load(), 0);
    ASSERT_TRUE(device.Start());
    for (int64_t spins = 0; counter.samples.load() < 200000 && spins < 2000000000; ++spins) std::this_thread::yield();
    device.Stop();
    const int64_t rendered = counter.samples.load();
    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    const std::string bytes = ReadWholeFile(file);
    ASSERT_GE(int64_t(bytes.size()), rendered * 4);
    std::vector<float> samples(bytes.size() / 4);
    memcpy(samples.data(), bytes.data(), samples.size() * 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        const float expected = int64_t(i) < rendered ? float(int64_t(i) % (1 << 24)) : 0.0f;
        ASSERT_EQ(samples[i], expected) << "sample " << i << " of " << rendered << " rendered";
    }
    EXPECT_FALSE(device.Start());
}

TEST(HostAudioDevice, AMissingDriverOpensNothing)
{
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    CEnvironmentScope driver("SDL_AUDIODRIVER", "nonexistent");
    CConsoleStateGuard guard;
    CRecordingConsole debug;
    DebugConsole = &debug;
    CHostAudioDevice device;
    SHostAudioRequest request;
    request.render = RenderCount;
    EXPECT_FALSE(device.Open(request));
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.Start());
    EXPECT_TRUE(debug.Holds("Audio output: ")) << debug.text;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
