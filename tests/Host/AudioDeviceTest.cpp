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

#include "Host/AudioDevice.h"
#include "Platform/Console.h"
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
    std::vector<float> samples(bytes.size() / 4);
    memcpy(samples.data(), bytes.data(), samples.size() * 4);
    // The driver writes silence while the device is open but not started,
    // as much as it had time for: the rendered samples (counting from 0)
    // follow whole frames of it.
    size_t lead = 0;
    while (lead < samples.size() && samples[lead] == 0.0f) ++lead;
    ASSERT_GT(lead, 0u);
    --lead;
    ASSERT_EQ(lead % size_t(counter.channels), 0u) << lead;
    ASSERT_GE(int64_t(samples.size() - lead), rendered);
    for (size_t i = lead; i < samples.size(); ++i) {
        const int64_t at = int64_t(i - lead);
        const float expected = at < rendered ? float(at % (1 << 24)) : 0.0f;
        ASSERT_EQ(samples[i], expected) << "sample " << at << " of " << rendered << " rendered, after " << lead;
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
