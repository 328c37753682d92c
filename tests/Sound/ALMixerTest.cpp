// The software mixer against tests/Sound/mixer_model.py, a numpy model
// written from the mixer's description: every source format at pitch 1
// (sample for sample), 0.7 and 1.3 into float and 16-bit output, loops,
// queues that end inside a block, late starts; channel gains and pitch of
// sources around the listener under every distance model; the stereo map
// onto 1 to 8 output channels; gain ramps of a mono source into stereo; clipping; the pitch of a sine; positions
// that would overflow 32 bits; and no allocation once the buffers have
// grown.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Timing.h"
#include "Sound/Audio_Main.h"
#include "Sound/ZQOpenAL/ALu.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "support/Oracle.h"

// The address sanitizer's allocator calls these hooks on every allocation
// of any kind (declared here: the compiler's own header is not installed).
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#define MIXER_COUNTS_MALLOC 1
#endif

namespace {

int64_t FixedClock()
{
    return 5000000;
}

std::string Base64(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        for (size_t k = 0; k < 4; ++k)
            text += i + k <= bytes.size() ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return text;
}

// A sample block of `frames` frames with random values of the format's
// width (fixed seed per format).
std::vector<uint8_t> RandomSamples(ALenum format, int32_t frames, uint32_t seed)
{
    const int32_t channels = AL_ChannelsFromFormat(format), bytes = AL_BytesFromFormat(format);
    std::vector<uint8_t> data(size_t(frames) * channels * bytes);
    std::mt19937 random(seed);
    for (size_t i = 0; i < data.size(); i += bytes) {
        if (bytes == 4) {
            const float v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
            memcpy(&data[i], &v, 4);
        } else {
            for (int32_t b = 0; b < bytes; ++b) data[i + b] = uint8_t(random());
        }
    }
    return data;
}

struct SModelResult {
    std::vector<double> samples;
    std::vector<std::vector<int64_t>> states;  // state, offset, fraction
};

SModelResult RunModel(const std::string& scenario)
{
    SModelResult result;
    std::string out;
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Sound/mixer_model.py");
    EXPECT_TRUE(Oracle_RunPython(script, scenario, &out)) << out;
    std::istringstream lines(out);
    std::string hex, line;
    std::getline(lines, hex);
    for (size_t i = 0; i + 16 <= hex.size(); i += 16) {
        uint8_t bytes[8];
        for (int32_t b = 0; b < 8; ++b) bytes[b] = uint8_t(std::stoi(hex.substr(i + 2 * b, 2), nullptr, 16));
        double v;
        memcpy(&v, bytes, 8);
        result.samples.push_back(v);
    }
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<int64_t> values;
        for (int64_t v; words >> v;) values.push_back(v);
        result.states.push_back(values);
    }
    return result;
}

// A plain device with one current context, mixed block by block on the
// test's thread.
class MixerTest : public testing::Test {
protected:
    void Open(ALenum format, ALint frequency = 48000)
    {
        device.format = format;
        device.frequency = frequency;
        ALu_SetupSpeakers(&device);
        context = alcCreateContext(&device);
        alcMakeContextCurrent(context);
    }
    void SetUp() override
    {
        Timing_SetClock(FixedClock);
        ALu_Reset();
    }
    void TearDown() override
    {
        if (context != nullptr) {
            alDeleteSources(ALsizei(sources.size()), sources.data());
            alDeleteBuffers(ALsizei(buffers.size()), buffers.data());
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        context = nullptr;
        sources.clear();
        buffers.clear();
        blocks.clear();
        ALu_Reset();
        Timing_SetClock(nullptr);
        AudioTickTime = 0;
    }
    // Closes the context and starts the next case of a table afresh.
    void Restart()
    {
        TearDown();
        SetUp();
    }

    ALuint Buffer(ALenum format, const std::vector<uint8_t>& data, ALint frequency = 48000)
    {
        blocks.push_back(data);
        ALuint id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, blocks.back().data(), ALsizei(blocks.back().size()), frequency);
        buffers.push_back(id);
        return id;
    }
    // A relative source at (x, 0, z) playing `queue` in order.
    ALuint Source(const std::vector<ALuint>& queue, float pitch, bool looping, float x = 0.6f, float z = -0.8f)
    {
        ALuint id = 0;
        alGenSources(1, &id);
        alSourcei(id, AL_SOURCE_RELATIVE, 1);
        alSource3f(id, AL_POSITION, x, 0.0f, z);
        alSourcef(id, AL_PITCH, pitch);
        alSourcei(id, AL_LOOPING, looping ? 1 : 0);
        alSourceQueueBuffers(id, ALsizei(queue.size()), queue.data());
        sources.push_back(id);
        return id;
    }
    std::vector<float> Render(const std::vector<int32_t>& blockFrames)
    {
        const int32_t channels = AL_ChannelsFromFormat(device.format), bytes = AL_BytesFromFormat(device.format);
        std::vector<float> out;
        for (int32_t frames : blockFrames) {
            std::vector<uint8_t> block(size_t(frames) * channels * bytes, 0xAB);
            ALu_MixData(&device, block.data(), frames);
            ALu_AdvanceSources(&device, frames);
            for (size_t i = 0; i < block.size(); i += bytes) {
                if (bytes == 2) {
                    int16_t v;
                    memcpy(&v, &block[i], 2);
                    out.push_back(float(v));
                } else {
                    float v;
                    memcpy(&v, &block[i], 4);
                    out.push_back(v);
                }
            }
        }
        return out;
    }
    ALint SourceInt(ALuint id, ALenum param)
    {
        ALint v = -1;
        alGetSourcei(id, param, &v);
        return v;
    }

    ALCdevice_struct device;
    ALCcontext* context = nullptr;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<ALuint> buffers, sources;
};

std::string SourceJson(ALenum format, const std::vector<std::vector<uint8_t>>& queue, float pitch, bool looping,
                       int32_t frequency = 48000, int64_t playTime = 0)
{
    std::ostringstream j;
    j.precision(9);
    j << "{\"channels\":" << AL_ChannelsFromFormat(format) << ",\"bytes\":" << AL_BytesFromFormat(format)
      << ",\"frequency\":" << frequency << ",\"pitch\":" << pitch << ",\"looping\":" << (looping ? "true" : "false")
      << ",\"playTime\":" << playTime << ",\"case\":{\"position\":[0.6,0,-0.8],\"gain\":1,\"model\":53250,"
      << "\"ref\":1,\"max\":3.4028235e38,\"rolloff\":1,\"inner\":360,\"outer\":360,\"outerGain\":0,"
      << "\"minGain\":0,\"maxGain\":1,\"pitch\":1},\"buffers\":[";
    for (size_t i = 0; i < queue.size(); ++i) j << (i ? "," : "") << "\"" << Base64(queue[i]) << "\"";
    j << "]}";
    return j.str();
}

std::string MixJson(ALenum deviceFormat, const std::vector<int32_t>& blockFrames, const std::string& sourcesJson,
                    int64_t lastMixTime = 0)
{
    std::ostringstream j;
    j << "{\"mode\":\"mix\",\"device\":{\"channels\":" << AL_ChannelsFromFormat(deviceFormat)
      << ",\"frequency\":48000,\"bytes\":" << AL_BytesFromFormat(deviceFormat) << "},\"lastMixTime\":" << lastMixTime
      << ",\"blocks\":[";
    for (size_t i = 0; i < blockFrames.size(); ++i) j << (i ? "," : "") << blockFrames[i];
    j << "],\"sources\":[" << sourcesJson << "]}";
    return j.str();
}

void ExpectMatches(const std::vector<float>& got, const std::vector<double>& want, double tolerance,
                   const std::string& label)
{
    ASSERT_EQ(got.size(), want.size()) << label;
    int32_t reported = 0;
    for (size_t i = 0; i < got.size() && reported < 5; ++i) {
        if (std::fabs(double(got[i]) - want[i]) > tolerance) {
            ADD_FAILURE() << label << " sample " << i << ": " << got[i] << " want " << want[i];
            ++reported;
        }
    }
}

// ------------------------------------------------------------ the model ---

TEST_F(MixerTest, EveryFormatAndPitchMatchesTheModel)
{
    const ALenum kFormats[] = {AL_FORMAT_MONO8,  AL_FORMAT_MONO16,  AL_FORMAT_MONO_FLOAT32,
                               AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32};
    const float kPitches[] = {1.0f, 0.7f, 1.3f};
    const std::vector<int32_t> kBlocks = {1600, 1600, 1600};
    for (ALenum output : {AL_FORMAT_STEREO_FLOAT32, AL_FORMAT_STEREO16}) {
        for (ALenum format : kFormats) {
            for (float pitch : kPitches) {
                // 16-bit output differs only in its last step: one pitch.
                if (output == AL_FORMAT_STEREO16 && pitch != 1.3f) continue;
                const std::string label = "format " + std::to_string(format) + " pitch " + std::to_string(pitch) +
                                          " output " + std::to_string(output);
                Open(output);
                const std::vector<uint8_t> data = RandomSamples(format, 3000, uint32_t(format));
                const ALuint source = Source({Buffer(format, data)}, pitch, false);
                alSourcePlay(source);
                const std::vector<float> got = Render(kBlocks);
                const SModelResult model =
                    RunModel(MixJson(output, kBlocks, SourceJson(format, {data}, pitch, false)));
                ExpectMatches(got, model.samples, output == AL_FORMAT_STEREO16 ? 1.0 : 2e-6, label);
                EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED) << label;
                Restart();
            }
        }
    }
}

TEST_F(MixerTest, PitchOneReadsSampleForSample)
{
    Open(AL_FORMAT_STEREO_FLOAT32);
    std::vector<uint8_t> data(2 * 100);
    for (int32_t i = 0; i < 100; ++i) {
        const int16_t v = int16_t(i * 300 - 15000);
        memcpy(&data[2 * i], &v, 2);
    }
    // Ahead at the reference distance: cos(pi/4) on each side.
    alSourcePlay(Source({Buffer(AL_FORMAT_MONO16, data)}, 1.0f, false, 0.0f, -1.0f));
    const std::vector<float> got = Render({100});
    for (int32_t i = 0; i < 100; ++i) {
        const float want = float(i * 300 - 15000) / 32768.0f * std::cos(float(M_PI) / 4);
        EXPECT_NEAR(got[2 * i], want, 1e-6) << i;
        EXPECT_NEAR(got[2 * i + 1], want, 1e-6) << i;
    }
}

// At pitch one 16-bit frames are converted in runs, eight or sixteen at a
// time where the processor allows: runs shorter than, equal to and just
// past one vector, and the extremes of the sample range.
TEST_F(MixerTest, PitchOneRunsKeepEverySixteenBitValue)
{
    const int16_t kValues[] = {-32768, -32767, -1, 0, 1, 32767, 12345, -12345, 255, -256};
    for (int32_t frames : {1, 7, 15, 16, 17, 33, 100}) {
        Open(AL_FORMAT_STEREO_FLOAT32);
        std::vector<uint8_t> data(size_t(frames) * 2);
        for (int32_t i = 0; i < frames; ++i) memcpy(&data[2 * size_t(i)], &kValues[i % 10], 2);
        alSourcePlay(Source({Buffer(AL_FORMAT_MONO16, data)}, 1.0f, false, 0.0f, -1.0f));
        const std::vector<float> got = Render({frames});
        for (int32_t i = 0; i < frames; ++i) {
            const float want = float(kValues[i % 10]) / 32768.0f * std::cos(float(M_PI) / 4);
            EXPECT_NEAR(got[2 * i], want, 1e-6) << frames << " frames, frame " << i;
            EXPECT_NEAR(got[2 * i + 1], want, 1e-6) << frames << " frames, frame " << i;
        }
        Restart();
    }
}

// Frames are read as they are at pitch one only while no fraction is left;
// one left over by an earlier pitch keeps the source interpolating, and
// its last frame then leans on itself, never on what lies past the end of
// the buffer (here a frame of the opposite sign, inside the test's block).
TEST_F(MixerTest, AFractionLeftByAnEarlierPitchStopsAtTheBuffersEnd)
{
    // A step of one frame and 1/16384 leaves a fraction of 1 after the
    // first frame, and again after 16384 more: a block mixes at the pitch
    // the block before it was given, so the second block still takes that
    // step. Ten frames are left for pitch one.
    constexpr int32_t kLead = 16384;
    constexpr int32_t kFrames = 10;
    constexpr int32_t kTotal = 1 + kLead + 1 + kFrames;
    Open(AL_FORMAT_STEREO_FLOAT32);
    std::vector<int16_t> samples(kTotal + 1, 32767);
    samples[kTotal] = -32768;
    std::vector<uint8_t> bytes(samples.size() * 2);
    memcpy(bytes.data(), samples.data(), bytes.size());
    blocks.push_back(bytes);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    buffers.push_back(buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, blocks.back().data(), ALsizei(kTotal * 2), 48000);
    const ALuint source = Source({buffer}, 1.0f + 1.0f / 16384.0f, false, 0.0f, -1.0f);
    alSourcePlay(source);
    Render({1});
    alSourcef(source, AL_PITCH, 1.0f);
    Render({kLead});
    ASSERT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), kTotal - kFrames);
    const std::vector<float> got = Render({kFrames + 1});
    const float want = 32767.0f / 32768.0f * std::cos(float(M_PI) / 4);
    for (int32_t i = 0; i < kFrames; ++i) {
        EXPECT_NEAR(got[2 * i], want, 1e-6) << "frame " << i;
        EXPECT_NEAR(got[2 * i + 1], want, 1e-6) << "frame " << i;
    }
    EXPECT_EQ(got[2 * kFrames], 0.0f);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
}

TEST_F(MixerTest, LoopAndQueueEndMatchTheModel)
{
    Open(AL_FORMAT_STEREO_FLOAT32);
    const std::vector<int32_t> kBlocks = {1600, 1600, 1600};
    const std::vector<uint8_t> loop = RandomSamples(AL_FORMAT_MONO16, 700, 7);
    const std::vector<uint8_t> first = RandomSamples(AL_FORMAT_STEREO16, 1000, 8);
    const std::vector<uint8_t> second = RandomSamples(AL_FORMAT_STEREO16, 900, 9);
    const ALuint looping = Source({Buffer(AL_FORMAT_MONO16, loop)}, 1.3f, true);
    const ALuint queued =
        Source({Buffer(AL_FORMAT_STEREO16, first), Buffer(AL_FORMAT_STEREO16, second)}, 1.0f, false);
    const ALuint ids[] = {looping, queued};
    alSourcePlayv(2, ids);
    const std::vector<float> got = Render(kBlocks);
    const SModelResult model = RunModel(MixJson(
        AL_FORMAT_STEREO_FLOAT32, kBlocks,
        SourceJson(AL_FORMAT_MONO16, {loop}, 1.3f, true) + "," +
            SourceJson(AL_FORMAT_STEREO16, {first, second}, 1.0f, false)));
    ExpectMatches(got, model.samples, 2e-6, "loop and queue");
    // The queue ran out 300 frames into the second block: the rest of it
    // stays silent and the source stops at offset 0 with no current buffer,
    // both buffers processed.
    EXPECT_EQ(SourceInt(looping, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(SourceInt(queued, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(SourceInt(queued, AL_BUFFER), 0);
    EXPECT_EQ(SourceInt(queued, AL_BUFFERS_PROCESSED), 2);
    ASSERT_EQ(model.states.size(), 2u);
    EXPECT_EQ(model.states[1], (std::vector<int64_t>{AL_STOPPED, 0, 0}));
}

TEST_F(MixerTest, LateStartBeginsAtTheDeviceFrame)
{
    // 10 ms after the last block at 48 kHz: 480 device frames, whatever the
    // buffer's own rate (a 22,050 Hz buffer would count 220).
    for (ALint bufferRate : {48000, 22050}) {
        Open(AL_FORMAT_STEREO_FLOAT32);
        const std::vector<uint8_t> data = RandomSamples(AL_FORMAT_MONO16, 4000, 3);
        const ALuint source = Source({Buffer(AL_FORMAT_MONO16, data, bufferRate)}, 1.0f, false);
        LastMixTime = 1000000;
        AudioTickTime = 1010000;
        alSourcePlay(source);
        const std::vector<float> got = Render({1600});
        const SModelResult model = RunModel(
            MixJson(AL_FORMAT_STEREO_FLOAT32, {1600},
                    SourceJson(AL_FORMAT_MONO16, {data}, 1.0f, false, bufferRate, 1010000), 1000000));
        ExpectMatches(got, model.samples, 2e-6, "late start " + std::to_string(bufferRate));
        for (int32_t i = 0; i < 2 * 480; ++i) ASSERT_EQ(got[i], 0.0f) << i;
        EXPECT_NE(got[2 * 480], 0.0f);
        const int64_t advanced = int64_t(1120) * (int64_t(bufferRate) * 16384 / 48000) >> 14;
        EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), advanced);
        Restart();
    }
}

// ------------------------------------------------------- source gains ---

struct SGainCase {
    const char* label;
    float position[3];
    ALenum model;
    float ref, max, rolloff;
    float direction[3];
    float inner, outer, outerGain;
    float minGain, maxGain;
    bool flat;
    float velocityZ;
};

TEST_F(MixerTest, SourceGainsMatchTheModel)
{
    Open(AL_FORMAT_STEREO16);
    const float kBig = 3.4028235e38f;
    std::vector<SGainCase> cases = {
        {"ahead at reference", {0, 0, -1}, AL_INVERSE_DISTANCE_CLAMPED, 1, kBig, 1, {}, 360, 360, 0, 0, 1, false, 0},
        {"at the listener", {0, 0, 0}, AL_INVERSE_DISTANCE_CLAMPED, 1, kBig, 1, {}, 360, 360, 0, 0, 1, false, 0},
        {"left", {-2, 0, 0}, AL_INVERSE_DISTANCE_CLAMPED, 1, kBig, 1, {}, 360, 360, 0, 0, 1, false, 0},
        {"behind", {0, 0, 3}, AL_INVERSE_DISTANCE_CLAMPED, 1, kBig, 1, {}, 360, 360, 0, 0, 1, false, 0},
        {"right ahead", {1, 0, -0.5f}, AL_NONE, 1, kBig, 1, {}, 360, 360, 0, 0, 1, false, 0},
        {"cone inside fade", {0, 0, -2}, AL_NONE, 1, kBig, 1, {1, 0, 0}, 60, 120, 0.25f, 0, 1, false, 0},
        {"cone behind", {0, 0, -2}, AL_NONE, 1, kBig, 1, {0, 0, -1}, 60, 120, 0.25f, 0, 1, false, 0},
        {"cone facing", {0, 0, -2}, AL_NONE, 1, kBig, 1, {0, 0, 1}, 60, 120, 0.25f, 0, 1, false, 0},
        {"cone edges meet", {0, 0, -2}, AL_NONE, 1, kBig, 1, {1, 0, 0}, 90, 90, 0.25f, 0, 1, false, 0},
        {"min gain", {0, 0, -50}, AL_INVERSE_DISTANCE, 1, kBig, 1, {}, 360, 360, 0, 0.3f, 1, false, 0},
        {"max gain", {0, 0, -0.5f}, AL_INVERSE_DISTANCE, 1, kBig, 1, {}, 360, 360, 0, 0, 0.6f, false, 0},
        {"flat", {-3, 0, 1}, AL_INVERSE_DISTANCE_CLAMPED, 1, kBig, 1, {}, 360, 360, 0, 0, 1, true, 0},
        {"doppler clamp", {0, 0, -5}, AL_NONE, 1, kBig, 1, {}, 360, 360, 0, 0, 1, false, 1000},
        {"doppler away", {0, 0, -5}, AL_NONE, 1, kBig, 1, {}, 360, 360, 0, 0, 1, false, -100},
    };
    const ALenum kModels[] = {AL_NONE,
                              AL_INVERSE_DISTANCE,
                              AL_INVERSE_DISTANCE_CLAMPED,
                              AL_LINEAR_DISTANCE,
                              AL_LINEAR_DISTANCE_CLAMPED,
                              AL_EXPONENT_DISTANCE,
                              AL_EXPONENT_DISTANCE_CLAMPED};
    for (ALenum model : kModels)
        for (float d : {0.5f, 2.0f, 4.0f, 12.0f})
            cases.push_back({"model", {0.3f * d, 0, -0.954f * d}, model, 2, 10, 0.8f, {}, 360, 360, 0, 0, 1, false,
                             0});

    std::ostringstream j;
    j.precision(9);
    j << "{\"mode\":\"gains\",\"cases\":[";
    for (size_t i = 0; i < cases.size(); ++i) {
        const SGainCase& c = cases[i];
        j << (i ? "," : "") << "{\"position\":[" << c.position[0] << "," << c.position[1] << "," << c.position[2]
          << "],\"velocity\":[0,0," << c.velocityZ << "],\"direction\":[" << c.direction[0] << "," << c.direction[1]
          << "," << c.direction[2] << "],\"gain\":0.9,\"model\":" << c.model << ",\"ref\":" << c.ref
          << ",\"max\":" << c.max << ",\"rolloff\":" << c.rolloff << ",\"inner\":" << c.inner
          << ",\"outer\":" << c.outer << ",\"outerGain\":" << c.outerGain << ",\"minGain\":" << c.minGain
          << ",\"maxGain\":" << c.maxGain << ",\"flat\":" << (c.flat ? "true" : "false") << ",\"pitch\":1.25}";
    }
    j << "]}";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(ReadWholeFile(std::string(TEST_SOURCE_DIR) + "/Sound/mixer_model.py"), j.str(),
                                 &out))
        << out;
    std::istringstream lines(out);
    for (const SGainCase& c : cases) {
        ALsource source;
        memcpy(source.position, c.position, sizeof source.position);
        source.velocity[2] = c.velocityZ;
        memcpy(source.direction, c.direction, sizeof source.direction);
        source.distanceModel = c.model;
        source.referenceDistance = c.ref;
        source.maxDistance = c.max;
        source.rolloffFactor = c.rolloff;
        source.coneInnerAngle = c.inner;
        source.coneOuterAngle = c.outer;
        source.coneOuterGain = c.outerGain;
        source.minGain = c.minGain;
        source.maxGain = c.maxGain;
        source.flat = c.flat;
        source.pitch = 1.25f;
        ALsourceParams params;
        ALu_CalcSourceGains(&source, context, &device, &params, 0.9f);
        std::string line;
        std::getline(lines, line);
        std::istringstream words(line);
        for (int32_t g = 0; g < kSpeakerChannels; ++g) {
            double want = 0;
            words >> want;
            EXPECT_NEAR(params.gains[g], want, 2e-6) << c.label << " " << c.model << " channel " << g;
        }
        double pitch = 0;
        words >> pitch;
        EXPECT_NEAR(params.pitch, pitch, 2e-5 * pitch) << c.label;
    }
    // The named cases in closed form.
    ALsource ahead, here;
    ahead.position[2] = -1.0f;
    ALsourceParams params;
    ALu_CalcSourceGains(&ahead, context, &device, &params, 0.9f);
    EXPECT_NEAR(params.gains[FRONT_LEFT], 0.9 * std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(params.gains[FRONT_RIGHT], 0.9 * std::cos(M_PI / 4), 1e-6);
    ALu_CalcSourceGains(&here, context, &device, &params, 0.9f);
    EXPECT_NEAR(params.gains[FRONT_LEFT], 0.9 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(params.gains[FRONT_RIGHT], 0.9 / std::sqrt(2.0), 1e-6);
}

// A source and listener that both stand still keep the source's pitch;
// either one moving (the listener too, for a source in world space, not
// for a listener-relative one) shifts it.
TEST_F(MixerTest, DopplerShiftsOnlyWhenSourceOrListenerMoves)
{
    Open(AL_FORMAT_STEREO16);
    struct SCase {
        const char* label;
        float sourceVelocityZ, listenerVelocityZ;
        bool relative;
        int32_t shift;  // -1 lower, 0 none, 1 higher
    };
    const SCase kCases[] = {
        {"both still", 0, 0, false, 0},
        {"both still, relative", 0, 0, true, 0},
        {"listener towards", 0, -20, false, 1},
        {"listener moves, relative", 0, -20, true, 0},
        {"source away", -20, 0, false, -1},
        {"source towards, relative", 20, 0, true, 1},
    };
    for (const SCase& c : kCases) {
        ALsource source;
        source.position[2] = -5.0f;
        source.velocity[2] = c.sourceVelocityZ;
        source.relative = c.relative;
        source.pitch = 1.25f;
        context->listenerVelocity[2] = c.listenerVelocityZ;
        ALsourceParams params;
        ALu_CalcSourceGains(&source, context, &device, &params, 1.0f);
        if (c.shift == 0)
            EXPECT_FLOAT_EQ(params.pitch, 1.25f) << c.label;
        else
            EXPECT_EQ(params.pitch > 1.25f ? 1 : -1, c.shift) << c.label << " " << params.pitch;
    }
    context->listenerVelocity[2] = 0.0f;
}

// ------------------------------------------------------ output channels ---

TEST_F(MixerTest, StereoSourceReachesOutputChannelsByCount)
{
    struct SCase {
        int32_t channels;
        float left[8], right[8];
    };
    const SCase kCases[] = {
        {1, {0.5f}, {0.5f}},
        {2, {1, 0}, {0, 1}},
        {4, {1, 0, 1, 0}, {0, 1, 0, 1}},
        {6, {1, 0, 0.5f, 0.5f, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1}},
        {7, {}, {}},
        {8, {1, 0, 0.5f, 0.5f, 1, 0, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1, 0, 1}},
    };
    const float kLeft = 0.25f, kRight = 0.5f;
    float gains[kSpeakerChannels];
    std::fill(gains, gains + kSpeakerChannels, 1.0f);
    for (const SCase& c : kCases) {
        const float scratch[6] = {kLeft, kRight, kLeft, kRight, kLeft, kRight};
        std::vector<float> mix(size_t(c.channels) * 4, 0.0f);
        ALu_AccumulateRamped(2, scratch, c.channels, mix.data(), gains, gains, 3, 1, 3);
        for (int32_t j = 0; j < c.channels; ++j) {
            EXPECT_EQ(mix[j], 0.0f) << c.channels;  // frame 0 lies before the offset
            EXPECT_FLOAT_EQ(mix[c.channels + j], c.left[j] * kLeft + c.right[j] * kRight)
                << c.channels << " channel " << j;
        }
    }
    // A ramp moves linearly from the current to the target gain and holds
    // the target after it; a gain of 0.001 or less adds nothing.
    const float ones[6] = {1, 1, 1, 1, 1, 1};
    float from[kSpeakerChannels] = {0.0f, 0.0005f}, to[kSpeakerChannels] = {1.0f, 0.0005f};
    float mix[6] = {};
    ALu_AccumulateRamped(1, ones, 1, mix, from, to, 4, 0, 6);
    const float kRamp[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
    for (int32_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(mix[k], kRamp[k]) << k;
    // A stereo source ramping into four channels: each frame of each channel
    // steps on the ramp in its own interleaved place.
    const float stereoOnes[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    float silent[kSpeakerChannels] = {}, full[kSpeakerChannels];
    std::fill(full, full + kSpeakerChannels, 1.0f);
    float wide[24] = {};
    ALu_AccumulateRamped(2, stereoOnes, 4, wide, silent, full, 4, 0, 6);
    for (int32_t k = 0; k < 6; ++k)
        for (int32_t j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(wide[k * 4 + j], kRamp[k]) << "frame " << k << " channel " << j;
    float quiet[12] = {};
    ALu_AccumulateRamped(1, ones, 2, quiet, to, to, 0, 0, 6);
    EXPECT_EQ(quiet[1], 0.0f);
}

// The gain of one channel at frame k of a block, in doubles: linear from
// `gain` towards `target` over `rampFrames`, then held; a change too small
// to ramp keeps the starting gain, and a gain of 0.001 or less adds nothing.
double RampGain(float gain, float target, int32_t rampFrames, int32_t frames, int32_t k)
{
    const double step = rampFrames > 0 ? (double(target) - gain) / rampFrames : 0.0;
    double g = gain;
    if (std::fabs(step) > 1.1920929e-7) {
        const int32_t ramp = std::min(rampFrames, frames);
        if (k < ramp) return gain + step * k;
        g = ramp == rampFrames ? target : gain + step * ramp;
    }
    return std::fabs(g) > 0.001 ? g : 0.0;
}

// A mono source into stereo against the ramp in doubles, for the kernel
// the mixer takes now.
void ExpectMonoIntoStereoRamps()
{
    struct SCase {
        const char* name;
        float from[2], to[2];
        int32_t rampFrames, offset, frames;
    };
    const SCase kCases[] = {
        {"whole block", {0.2f, 0.9f}, {0.7f, 0.1f}, 1603, 0, 1603},
        {"ramp then steady", {0.2f, 0.9f}, {0.7f, 0.1f}, 1001, 3, 1603},
        {"ramp past the block", {0.2f, 0.9f}, {0.7f, 0.1f}, 2000, 1, 1603},
        {"one side steady", {0.4f, 0.5f}, {0.8f, 0.5f}, 801, 0, 801},
        {"into silence", {0.6f, 0.6f}, {0.0005f, 0.6f}, 802, 2, 1207},
        {"out of silence", {0.0f, 0.0f}, {0.5f, 0.0f}, 803, 0, 803},
        {"below the step limit", {0.5f, 0.5f}, {0.50001f, 0.49999f}, 1600, 0, 1600},
        {"no ramp", {0.3f, 0.0009f}, {0.9f, 0.9f}, 0, 5, 7},
    };
    constexpr int32_t kFrames = 1700;
    std::mt19937 random(11);
    std::vector<float> in(kFrames);
    for (float& v : in) v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
    for (const SCase& c : kCases) {
        float from[kSpeakerChannels] = {c.from[0], c.from[1]}, to[kSpeakerChannels] = {c.to[0], c.to[1]};
        std::vector<float> mix(2 * kFrames, 0.25f);
        ALu_AccumulateRamped(1, in.data(), 2, mix.data(), from, to, c.rampFrames, c.offset, c.frames);
        int32_t reported = 0;
        for (int32_t f = 0; f < kFrames && reported < 3; ++f) {
            const int32_t k = f - c.offset;
            for (int32_t j = 0; j < 2; ++j) {
                const bool mixed = k >= 0 && k < c.frames;
                const double want =
                    0.25 + (mixed ? in[size_t(k)] * RampGain(c.from[j], c.to[j], c.rampFrames, c.frames, k) : 0.0);
                // The ramp adds its step every four frames: its rounding
                // stays far below a 16-bit output step.
                if (std::fabs(mix[size_t(2 * f + j)] - want) > 4e-6) {
                    ADD_FAILURE() << c.name << " frame " << f << " channel " << j << ": " << mix[size_t(2 * f + j)]
                                  << " want " << want;
                    ++reported;
                }
            }
        }
    }
}

// A mono source into stereo (the path of every moving positional source)
// against the ramp in doubles: odd lengths and offsets leave partial runs of
// four frames at both ends of the ramp and of the steady part. Each kernel
// the processor may take (eight lanes, four fused, four plain) is checked.
TEST_F(MixerTest, MonoIntoStereoRampsEachChannelLinearly)
{
    for (int32_t widest : {2, 1, 0}) {
        ALu_SetWidestMonoStereo(widest);
        SCOPED_TRACE("widest kernel " + std::to_string(widest));
        ExpectMonoIntoStereoRamps();
    }
}

TEST_F(MixerTest, SixteenBitOutputClampsAndTruncates)
{
    Open(AL_FORMAT_STEREO16);
    const float kValues[] = {1.5f, -1.5f, 0.5f, -0.25f, 0.99999f, -0.000031f};
    std::vector<uint8_t> data(sizeof kValues);
    memcpy(data.data(), kValues, sizeof kValues);
    // A flat source gives each front channel the whole gain.
    const ALuint source = Source({Buffer(AL_FORMAT_MONO_FLOAT32, data)}, 1.0f, false);
    alSourcei(source, AL_SOURCE_FLAT, 1);
    alSourcePlay(source);
    const std::vector<float> got = Render({6});
    const float kWant[] = {32767, -32768, 16384, -8192, 32767, -1};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(got[2 * i], kWant[i]) << i;
        EXPECT_EQ(got[2 * i + 1], kWant[i]) << i;
    }
}

// ---------------------------------------------------------- positions ---

TEST_F(MixerTest, SineAtPitchOneAndAHalfSoundsAFifthHigher)
{
    Open(AL_FORMAT_STEREO_FLOAT32);
    std::vector<uint8_t> data(2 * 48000);
    for (int32_t i = 0; i < 48000; ++i) {
        const int16_t v = int16_t(std::lround(20000.0 * std::sin(2 * M_PI * 440.0 * i / 48000.0)));
        memcpy(&data[2 * i], &v, 2);
    }
    alSourcePlay(Source({Buffer(AL_FORMAT_MONO16, data)}, 1.5f, true));
    const std::vector<float> got = Render(std::vector<int32_t>(30, 1600));
    int32_t rising = 0;
    for (size_t i = 2; i < got.size(); i += 2)
        if (got[i - 2] < 0.0f && got[i] >= 0.0f) ++rising;
    EXPECT_NEAR(rising, 660, 1);
}

TEST_F(MixerTest, HighPitchPositionsStayInSixtyFourBits)
{
    // Pitch 256 moves 1,600 x 4,194,304 fractions in one block (past 32
    // bits); a buffer rate near the top of int32 needs the step held below
    // 2^31 so that fraction + step still fits.
    struct SCase {
        ALint rate;
        int64_t step;
    };
    const SCase kCases[] = {{48000, 256 * 16384}, {2000000000, 0x7FFFFFFF - 0x3FFF}};
    for (const SCase& c : kCases) {
        Open(AL_FORMAT_STEREO_FLOAT32);
        const int32_t kFrames = 100003;
        const std::vector<uint8_t> data = RandomSamples(AL_FORMAT_MONO16, kFrames, 11);
        const ALuint source = Source({Buffer(AL_FORMAT_MONO16, data, c.rate)}, 256.0f, true);
        alSourcePlay(source);
        const std::vector<float> got = Render({1600, 1600});
        for (float v : got) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), (int64_t(3200) * c.step >> 14) % kFrames) << c.rate;
        Restart();
    }
}

// A source played between a block's mix and its advance starts with the
// next block from its first frame.
TEST_F(MixerTest, SourcePlayedBetweenMixAndAdvanceKeepsItsStart)
{
    Open(AL_FORMAT_STEREO_FLOAT32);
    const ALuint source = Source({Buffer(AL_FORMAT_MONO16, RandomSamples(AL_FORMAT_MONO16, 5000, 4))}, 1.0f, false);
    std::vector<float> block(2 * 1600);
    ALu_MixData(&device, block.data(), 1600);
    alSourcePlay(source);
    ALu_AdvanceSources(&device, 1600);
    EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), 0);
    Render({1600});
    EXPECT_EQ(SourceInt(source, AL_SAMPLE_OFFSET), 1600);
}

// --------------------------------------------------------- allocation ---

#if MIXER_COUNTS_MALLOC
std::atomic<bool> CountingAllocations{false};
std::atomic<int64_t> Allocations{0};
void CountMalloc(const volatile void*, size_t)
{
    if (CountingAllocations.load(std::memory_order_relaxed)) Allocations.fetch_add(1);
}
void IgnoreFree(const volatile void*) {}
#endif

// Sources on one anchor that agree in everything their distance, cone,
// Doppler and panning read work it out once a block; the output is the
// same to the bit as with every source placed on its own. The second
// source of the anchor differs from the first in one setting per case (or
// in none), and the listener moves between blocks, so a shape is never
// taken by a source it was not made for nor carried into the next block.
TEST_F(MixerTest, SourcesOfOneAnchorMixAsTheyDoAlone)
{
    struct SCase {
        const char* label;
        ALenum param;
        float value;
        bool integer;
    };
    const SCase kCases[] = {
        {"agreeing", AL_GAIN, 1.0f, false},
        {"own gain", AL_GAIN, 0.5f, false},
        {"own pitch", AL_PITCH, 1.5f, false},
        {"own rolloff", AL_ROLLOFF_FACTOR, 2.0f, false},
        {"own reference", AL_REFERENCE_DISTANCE, 3.0f, false},
        {"own maximum", AL_MAX_DISTANCE, 4.0f, false},
        {"own cone", AL_CONE_INNER_ANGLE, 30.0f, false},
        {"own doppler", AL_SOURCE_DOPPLER_FACTOR, 0.0f, false},
        {"relative", AL_SOURCE_RELATIVE, 1, true},
        {"flat", AL_SOURCE_FLAT, 1, true},
        {"own model", AL_DISTANCE_MODEL, float(AL_LINEAR_DISTANCE), true},
    };
    const float kSpots[][3] = {{3, 0, -4}, {-2, 1, 0.5f}, {0.25f, 0, 6}};
    const float kStill[3] = {};
    auto render = [&](const SCase& c, bool anchored) {
        Restart();
        Open(AL_FORMAT_STEREO_FLOAT32);
        ALuint ids[3];
        for (ALuint& id : ids) {
            id = Source({Buffer(AL_FORMAT_MONO16, RandomSamples(AL_FORMAT_MONO16, 4000, 11))}, 1.0f, true);
            alSourcei(id, AL_SOURCE_RELATIVE, 0);
            alSource3f(id, AL_VELOCITY, 0.0f, 0.0f, 5.0f);
            alSource3f(id, AL_DIRECTION, 1.0f, 0.0f, 0.0f);
        }
        if (c.integer)
            alSourcei(ids[1], c.param, ALint(c.value));
        else
            alSourcef(ids[1], c.param, c.value);
        alSourcePlayv(3, ids);
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << c.label;
        const ALsourceAnchor links[] = {{ids[0], 0, false}, {ids[1], 0, false}, {ids[2], 1, false}};
        if (anchored) alAnchorSources(3, links);
        std::vector<float> out;
        for (int32_t block = 0; block < 3; ++block) {
            // The first anchor stays put for two blocks while the listener
            // moves on.
            const float* spot = kSpots[block / 2];
            const float* other = kSpots[2 - block];
            if (anchored) {
                const ALanchorPlacement placed[] = {{AL_PLACE_POSITION, spot, kStill},
                                                    {AL_PLACE_POSITION, other, kStill}};
                EXPECT_EQ(alPlaceAnchors(2, placed), 3) << c.label;
            } else {
                for (int32_t i = 0; i < 3; ++i) {
                    const float* at = i < 2 ? spot : other;
                    alSource3f(ids[i], AL_POSITION, at[0], at[1], at[2]);
                }
            }
            alListener3f(AL_POSITION, 0.5f * float(block), 0.0f, 0.0f);
            const std::vector<float> got = Render({480});
            out.insert(out.end(), got.begin(), got.end());
        }
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << c.label;
        return out;
    };
    for (const SCase& c : kCases) {
        const std::vector<float> alone = render(c, false);
        const std::vector<float> shared = render(c, true);
        ASSERT_EQ(alone.size(), shared.size()) << c.label;
        EXPECT_EQ(memcmp(alone.data(), shared.data(), alone.size() * sizeof(float)), 0) << c.label;
        // Something was heard, and the anchor's second source made its
        // share of it.
        EXPECT_GT(*std::max_element(shared.begin(), shared.end()), 0.01f) << c.label;
    }
}

TEST_F(MixerTest, SteadyBlocksAllocateNothing)
{
#if MIXER_COUNTS_MALLOC
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
    ASSERT_TRUE(installed);
#else
    GTEST_SKIP() << "counts allocations through the address sanitizer's hooks";
#endif
    Open(AL_FORMAT_STEREO_FLOAT32);
    for (int32_t i = 0; i < 32; ++i) {
        const ALenum format = i % 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
        const ALuint s =
            Source({Buffer(format, RandomSamples(format, 1000 + 37 * i, uint32_t(i)))}, 0.5f + 0.05f * i, true,
                   std::sin(float(i)), std::cos(float(i)));
        alSourcePlay(s);
    }
    std::vector<float> out(2 * 1600);
    ALu_MixData(&device, out.data(), 1600);
    ALu_AdvanceSources(&device, 1600);
#if MIXER_COUNTS_MALLOC
    CountingAllocations = true;
    for (int32_t block = 0; block < 1000; ++block) {
        ALu_MixData(&device, out.data(), 1600);
        ALu_AdvanceSources(&device, 1600);
    }
    CountingAllocations = false;
    EXPECT_EQ(Allocations.load(), 0);
#endif
}

}  // namespace
