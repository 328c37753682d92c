#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Host/AudioCapture.h"
#include "Sound/ZQOpenAL/ALCcapture.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

namespace {

// The recording path written out from its description: a ring of 32
// seconds of input that takes whole samples while they fit, the available
// count, and the halving-average decimation of one call's input (the ratio
// a 32-bit float, the call's byte count worked in doubles as the device
// does). Input the ring did not hold is silence. Each operation prints a
// line: "A n" the available count after a feed, "T s..." a call's samples.
constexpr const char* kCaptureModel = R"PY(
import struct, sys
RATE, OPS = %RATE%, %OPS%
signal = list(struct.unpack('<%dh' % (len(open(sys.argv[1], 'rb').read()) // 2), open(sys.argv[1], 'rb').read()))
f32 = lambda x: struct.unpack('<f', struct.pack('<f', x))[0]
ratio = f32(RATE / 16000)
step = int(ratio * 16384)
capacity = 32 * RATE * 2
ring, fed = [], 0
for op, n in OPS:
    if op == 'feed':
        fits = (capacity - 1 - 2 * len(ring)) & ~1
        ring += signal[fed:fed + min(n, fits // 2)]
        fed += n
        print('A', int(2 * len(ring) / (2.0 * ratio)))
        continue
    if n < 0:
        n = int(2 * len(ring) / (2.0 * ratio))
    total = (int(2.0 * n * ratio) & ~1) // 2
    taken, ring = ring[:total], ring[total:]
    x = lambda i: taken[i] if i < len(taken) else 0
    out, pos = [x(0)], 0
    for i in range(1, n):
        end = (i * step) >> 14
        v = x(pos)
        if pos < end:
            pos += 1
        while pos < end:
            v = (v + x(pos)) >> 1
            pos += 1
        out.append(v)
    print('T', *out[:n])
)PY";

struct SCaptureOp {
    bool feed;
    // Samples fed, or samples asked for (-1: what alcGetIntegerv reports).
    int32_t count;
};

struct SCaptureCase {
    const char* name;
    int32_t rate;
    std::vector<SCaptureOp> ops;
};

std::vector<int16_t> Signal(size_t count)
{
    std::vector<int16_t> samples(count);
    uint32_t state = 12345;
    for (int16_t& sample : samples) {
        state = state * 1103515245u + 12345u;
        sample = int16_t(state >> 16);
    }
    // A few full-scale runs, where a 16-bit sum would overflow.
    for (size_t i = 0; i + 8 < count; i += 997) {
        for (size_t j = 0; j < 4; ++j) samples[i + j] = 32767;
        for (size_t j = 4; j < 8; ++j) samples[i + j] = -32768;
    }
    return samples;
}

std::string Lines(const std::string& text, char kind)
{
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == kind) kept += line + "\n";
    return kept;
}

std::string ModelLines(int32_t rate, const std::vector<SCaptureOp>& ops, const std::vector<int16_t>& signal)
{
    std::string list = "[";
    for (const SCaptureOp& op : ops)
        list += std::string("('") + (op.feed ? "feed" : "take") + "', " + std::to_string(op.count) + "),";
    std::string script = kCaptureModel;
    script.replace(script.find("%RATE%"), 6, std::to_string(rate));
    script.replace(script.find("%OPS%"), 5, list + "]");
    std::string out;
    const std::string input(reinterpret_cast<const char*>(signal.data()), signal.size() * sizeof(int16_t));
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    return out;
}

std::string TakeLine(ALCdevice* device, int32_t count)
{
    if (count < 0) alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &count);
    std::vector<int16_t> out(size_t(count) + 1, 0x5A5A);
    alcCaptureSamples(device, out.data(), count);
    EXPECT_EQ(out.back(), 0x5A5A) << "wrote past the samples asked for";
    std::string line = "T";
    for (int32_t i = 0; i < count; ++i) line += " " + std::to_string(out[size_t(i)]);
    return line + "\n";
}

std::string AvailableLine(ALCdevice* device)
{
    ALCint available = -1;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
    return "A " + std::to_string(available) + "\n";
}

// Starts recording from the memory source at `rate`.
ALCdevice* StartMemoryRecording(int32_t rate)
{
    HostAudioCapture_UseMemorySource(rate);
    ALCdevice* device = alcCaptureOpenDevice("default", 16000, AL_FORMAT_MONO16, 32000);
    alcCaptureStart(device);
    return device;
}

}  // namespace

// Each case feeds the memory source and takes samples as a recorder would;
// the device's answers match the model line for line. The stalls ask for
// more than one second of input in one call, which used to overrun the
// one-second scratch block.
TEST(ALCapture, DecimatesAsTheModelAtEachInputRate)
{
    const std::vector<SCaptureCase> cases = {
        {"48 kHz, ratio 3", 48000, {{true, 4800}, {false, 1600}, {false, 1}, {false, 7}, {true, 333}, {false, -1}}},
        {"44.1 kHz, ratio 2.75625", 44100, {{true, 44100}, {false, 1600}, {false, 16000 - 1600}, {false, 5}}},
        {"16 kHz, ratio 1", 16000, {{true, 3000}, {false, 1000}, {false, 1000}, {false, -1}}},
        {"asks beyond what was recorded", 48000, {{true, 301}, {false, 150}}},
        {"a stall of 2.5 s at ratio 3", 48000, {{true, 120000}, {false, -1}, {true, 10}, {false, -1}}},
        {"a stall of 3 s at ratio 2.75625", 44100, {{true, 132300}, {false, 47000}, {false, -1}}},
        {"a ring fed past 32 s keeps whole samples", 16000, {{true, 520001}, {false, 3}, {true, 9}, {false, -1}}},
    };
    const std::vector<int16_t> signal = Signal(600000);
    for (const SCaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ALC_CaptureReset();
        ALCdevice* device = StartMemoryRecording(c.rate);
        ASSERT_EQ(static_cast<ALCdevice_capture_sdl*>(device)->HardwareRate(), c.rate);
        std::string got;
        size_t fed = 0;
        for (const SCaptureOp& op : c.ops) {
            if (!op.feed) {
                got += TakeLine(device, op.count);
                continue;
            }
            EXPECT_TRUE(HostAudioCapture_Feed(signal.data() + fed, op.count));
            fed += size_t(op.count);
            got += AvailableLine(device);
        }
        const std::string model = ModelLines(c.rate, c.ops, signal);
        EXPECT_EQ(Lines(got, 'A'), Lines(model, 'A'));
        EXPECT_TRUE(Lines(got, 'T') == Lines(model, 'T')) << "the taken samples differ from the model";
    }
}

// The Part's own example, by hand: 1600 samples at ratio 3 read 9600
// bytes, and each output past the first halves three inputs together.
TEST(ALCapture, RatioThreeAveragesThreeInputsPerSample)
{
    ALCdevice* device = StartMemoryRecording(48000);
    std::vector<int16_t> ramp(6000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(i * 8);
    ASSERT_TRUE(HostAudioCapture_Feed(ramp.data(), int32_t(ramp.size())));
    std::vector<int16_t> out(1600);
    alcCaptureSamples(device, out.data(), 1600);
    ALCint left = 0;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &left);
    EXPECT_EQ(left, (6000 - 4800) / 3);
    EXPECT_EQ(out[0], 0);
    for (size_t i = 1; i < out.size(); ++i) {
        const int32_t a = ramp[3 * i - 3], b = ramp[3 * i - 2], c = ramp[3 * i - 1];
        ASSERT_EQ(out[i], ((a + b) / 2 + c) / 2) << i;
    }
}

TEST(ALCapture, IntegerQueryWritesOnlyWhereAsked)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    ALCdevice* device = StartMemoryRecording(16000);
    const std::vector<int16_t> samples(500, 3);
    ASSERT_TRUE(HostAudioCapture_Feed(samples.data(), 500));

    ALCint value = -7;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 0, &value);
    EXPECT_EQ(value, -7);
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, nullptr);
    alcGetIntegerv(device, ALC_CAPTURE_DEVICE_SPECIFIER, 1, &value);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(console.text, "ZQOpenAl alcGetIntegerv currently does not support parameter 784\n");
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &value);
    EXPECT_EQ(value, 500);
}

TEST(ALCapture, DeviceListEndsWithAnEmptyName)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    DebugConsole = &console;
    const ALCchar* list = ALC_CaptureDeviceString(nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::memcmp(list, "default\0\0", 9), 0);
    std::vector<std::string> names;
    for (const ALCchar* name = list; *name != '\0'; name += std::strlen(name) + 1) names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{"default"});
    EXPECT_TRUE(console.text.empty());

    ALCdevice* device = alcCaptureOpenDevice(nullptr, 0, 0, 0);
    EXPECT_EQ(ALC_CaptureDeviceString(device), nullptr);
    EXPECT_EQ(console.text, "ZQOpenAl alcGetString currently does not support getting the name of a device\n");
}

// One device per process, whatever is asked for; closing leaves it to be
// started again, and input while stopped or closed goes nowhere.
TEST(ALCapture, LifecycleOfTheOneDevice)
{
    HostAudioCapture_UseMemorySource(48000);
    ALCdevice* device = alcCaptureOpenDevice("default", 22050, AL_FORMAT_STEREO16, 5);
    EXPECT_EQ(alcCaptureOpenDevice(nullptr, 8000, AL_FORMAT_MONO8, 1), device);
    auto* capture = static_cast<ALCdevice_capture_sdl*>(device);
    EXPECT_FALSE(capture->IsOpen());

    const std::vector<int16_t> samples(4800, 100);
    alcCaptureStart(device);
    EXPECT_TRUE(capture->IsRecording());
    EXPECT_EQ(device->frequency, 16000);
    EXPECT_FLOAT_EQ(capture->Ratio(), 3.0f);
    ASSERT_TRUE(HostAudioCapture_Feed(samples.data(), 4800));
    alcCaptureStop(device);
    EXPECT_FALSE(HostAudioCapture_Feed(samples.data(), 4800));
    EXPECT_EQ(device->availableSamples(), 1600);

    // A restart reopens: what was recorded before is gone.
    alcCaptureStart(device);
    EXPECT_EQ(device->availableSamples(), 0);
    EXPECT_EQ(alcCaptureCloseDevice(device), AL_TRUE);
    EXPECT_FALSE(capture->IsOpen());
    EXPECT_FALSE(HostAudioCapture_Feed(samples.data(), 4800));
    EXPECT_EQ(alcCaptureOpenDevice(nullptr, 0, 0, 0), device);

    // A closed device answers nothing and takes silence.
    std::vector<int16_t> out(4, 9);
    alcCaptureSamples(device, out.data(), 4);
    EXPECT_EQ(out, std::vector<int16_t>(4, 0));
    ALCint available = -1;
    alcGetIntegerv(device, ALC_CAPTURE_SAMPLES, 1, &available);
    EXPECT_EQ(available, 0);
}

TEST(ALCapture, AnInputThatCannotOpenLeavesTheDeviceClosed)
{
    CConsoleStateGuard guard;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    DebugConsole = &errors;
    ALCdevice* device = StartMemoryRecording(0);
    EXPECT_FALSE(static_cast<ALCdevice_capture_sdl*>(device)->IsRecording());
    EXPECT_TRUE(errors.Holds("Error : openRecording : no capture input could be opened\n"));
    EXPECT_EQ(device->availableSamples(), 0);
}

// The media library's own capture path under its disk driver, which reads
// a raw sample file as fast as it is asked and silence after its end.
TEST(ALCapture, LibraryInputReadsTheDiskDriversFile)
{
    CTempDir dir;
    const std::vector<int16_t> signal = Signal(7000);
    {
        std::ofstream file(dir.File("in.raw"), std::ios::binary);
        file.write(reinterpret_cast<const char*>(signal.data()), std::streamsize(signal.size() * sizeof(int16_t)));
    }
    CEnvironmentScope driver("SDL_AUDIODRIVER", "disk");
    CEnvironmentScope input("SDL_DISKAUDIOFILEIN", dir.File("in.raw").c_str());
    CEnvironmentScope delay("SDL_DISKAUDIODELAY", "0");
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the audio driver is already chosen";

    ALCdevice* device = alcCaptureOpenDevice("default", 16000, AL_FORMAT_MONO16, 32000);
    alcCaptureStart(device);
    auto* capture = static_cast<ALCdevice_capture_sdl*>(device);
    ASSERT_TRUE(capture->IsRecording());
    ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
    const int32_t rate = capture->HardwareRate();
    // Enough recorded to cover the file and some silence after it; the
    // bound only keeps a driver that never delivers from hanging the run.
    const int32_t wanted = int32_t(int64_t(signal.size()) * 16000 / rate) + 400;
    for (int64_t spins = 0; device->availableSamples() < wanted && spins < 200000000; ++spins)
        std::this_thread::yield();
    alcCaptureStop(device);
    ASSERT_GE(device->availableSamples(), wanted);

    std::string got = TakeLine(device, 1600);
    got += TakeLine(device, wanted - 1600);
    alcCaptureCloseDevice(device);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    std::vector<int16_t> padded = signal;
    padded.resize(size_t(rate) * 2, 0);
    const std::string model =
        ModelLines(rate, {{true, int32_t(padded.size())}, {false, 1600}, {false, wanted - 1600}}, padded);
    EXPECT_TRUE(Lines(got, 'T') == Lines(model, 'T')) << "the taken samples differ from the model";
}
