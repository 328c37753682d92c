// Whole-sound Ogg decoding: the four fixtures against oggdec's PCM, the
// stream facts read from the same bytes, truncated, corrupt, refused and
// garbage blocks (each freeing what it made), and a sound of the kind
// decompressed on load played through the voices from its decoded buffer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALc_Internal.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_test_support.h"
#include "Sound/ogg_support.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"
#include "support/SoundChunkWriter.h"

namespace {

constexpr int32_t kRate = 44100;

// One page of an Ogg stream: where it starts, its header (27 bytes and the
// lacing table) and body lengths.
struct SOggPage {
    size_t at, headerLength, bodyLength;
};

std::vector<SOggPage> Pages(const std::vector<uint8_t>& bytes)
{
    std::vector<SOggPage> pages;
    for (size_t at = 0; at + 27 <= bytes.size() && memcmp(&bytes[at], "OggS", 4) == 0;) {
        const size_t segments = bytes[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += bytes[at + 27 + i];
        pages.push_back({at, 27 + segments, body});
        at += 27 + segments + body;
    }
    return pages;
}

// Recomputes a page's checksum after its bytes were changed, so that the
// decoder reads the change rather than dropping the page.
void Reseal(std::vector<uint8_t>& bytes, const SOggPage& page)
{
    ogg_page og;
    og.header = &bytes[page.at];
    og.header_len = long(page.headerLength);
    og.body = &bytes[page.at + page.headerLength];
    og.body_len = long(page.bodyLength);
    ogg_page_checksum_set(&og);
}

void SetLastGranule(std::vector<uint8_t>& bytes, int64_t granule)
{
    const SOggPage last = Pages(bytes).back();
    memcpy(&bytes[last.at + 6], &granule, 8);
    Reseal(bytes, last);
}

int32_t BufferCount()
{
    int32_t count = 0;
    for (const ALbuffer* b = CurrentALContext.load()->bufferHead; b != nullptr; b = b->next) ++count;
    return count;
}

// The decoded samples a buffer reads.
std::vector<int16_t> BufferSamples(ALuint id)
{
    const ALbuffer* buffer = AL_FindBuffer(CurrentALContext.load(), id);
    if (buffer == nullptr) return {};
    std::vector<int16_t> samples(size_t(buffer->size) / 2);
    memcpy(samples.data(), buffer->data, samples.size() * 2);
    return samples;
}

// Largest and mean absolute difference, in LSB, over the common length.
struct SDifference {
    int32_t largest = 0;
    double mean = 0.0;
};

SDifference Compare(const std::vector<int16_t>& got, const std::vector<int16_t>& want)
{
    SDifference difference;
    const size_t n = std::min(got.size(), want.size());
    int64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const int32_t d = std::abs(int32_t(got[i]) - int32_t(want[i]));
        difference.largest = std::max(difference.largest, d);
        sum += d;
    }
    difference.mean = n > 0 ? double(sum) / double(n) : 0.0;
    return difference;
}

class OggDecodeTest : public CAudioTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartAudio({.rate = kRate, .clock = 9000000}));
        DebugConsole = &m_debug;
    }

    // DecompressOgg of the bytes as a sound named "<name>.ogg".
    ALuint Decode(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        SoundAssetPtr sound = OggTest_CompressedSound(name, bytes);
        sound->compressed = false;
        sound->decompressOnLoad = true;
        return DecompressOgg(sound.get());
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
};

struct SFixture {
    const char* name;
    int32_t channels;
    int32_t rate;
};

const SFixture kFixtures[] = {{"mono44", 1, 44100}, {"stereo44", 2, 44100}, {"mono48", 1, 48000}, {"stereo48", 2, 48000}};

TEST_F(OggDecodeTest, TheFixturesDecodeAsOggdecDoesWithTheirLayoutAndRate)
{
    for (const SFixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> bytes = OggTest_ReadFile(OggTest_Path(std::string(f.name) + ".ogg"));
        const std::vector<int16_t> want = OggTest_Reference(f.name);
        ASSERT_FALSE(bytes.empty());
        ASSERT_FALSE(want.empty());
        const ALuint buffer = Decode(f.name, bytes);
        ASSERT_NE(buffer, 0u) << m_debug.text;
        ALint channels = 0, rate = 0, bits = 0;
        alGetBufferi(buffer, AL_CHANNELS, &channels);
        alGetBufferi(buffer, AL_FREQUENCY, &rate);
        alGetBufferi(buffer, AL_BITS, &bits);
        EXPECT_EQ(channels, f.channels);
        EXPECT_EQ(rate, f.rate);
        EXPECT_EQ(bits, 16);
        const std::vector<int16_t> got = BufferSamples(buffer);
        EXPECT_EQ(got.size(), want.size());
        const SDifference difference = Compare(got, want);
        EXPECT_LE(difference.largest, 8);
        EXPECT_LT(difference.mean, 1.0);
        EXPECT_TRUE(m_debug.Holds(std::string("Decoding ogg ") + f.name + ".ogg ...\n")) << m_debug.text;
        EXPECT_FALSE(m_debug.Holds("unexpected")) << m_debug.text;
        // The block is the decoder's: the buffer frees it with itself.
        alBufferMarkOwned(buffer);
        alDeleteBuffers(1, &buffer);
    }
}

TEST_F(OggDecodeTest, StreamInfoGivesTheFixturesLengthsRatesAndChannels)
{
    for (const SFixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> bytes = OggTest_ReadFile(OggTest_Path(std::string(f.name) + ".ogg"));
        SoundAssetPtr sound = OggTest_CompressedSound(f.name, bytes);
        Ogg_ReadStreamInfo(sound.get());
        const int64_t frames = int64_t(OggTest_Reference(f.name).size()) / f.channels;
        EXPECT_EQ(sound->totalFrames, frames);
        EXPECT_EQ(sound->sampleRate, f.rate);
        EXPECT_EQ(sound->channels, f.channels);
        EXPECT_NEAR(sound->length, 3.0f, 1e-4f);
    }
}

// A block whose data ends before its stated length (its last page claims
// a second more than there is, or a page in the middle is missing, which
// ends the decoding at the hole) keeps what could be decoded, logs the
// shortfall and still makes a buffer.
TEST_F(OggDecodeTest, ABlockShorterThanItsStatedLengthGivesTheSamplesThereAreAndSaysSo)
{
    const std::vector<uint8_t> whole = OggTest_ReadFile(OggTest_Path("stereo44.ogg"));
    const std::vector<int16_t> want = OggTest_Reference("stereo44");
    const std::vector<SOggPage> pages = Pages(whole);
    ASSERT_EQ(pages.size(), 5u) << "two header pages, three of audio";
    const int64_t frames = int64_t(want.size()) / 2;
    std::vector<uint8_t> holed = whole;
    holed.erase(holed.begin() + long(pages[3].at), holed.begin() + long(pages[4].at));
    std::vector<uint8_t> overstated = whole;
    SetLastGranule(overstated, frames + kRate);

    struct SCase {
        const char* name;
        const std::vector<uint8_t>* bytes;
        int64_t statedFrames;
        const char* readError;
    } cases[] = {{"overstated", &overstated, frames + kRate, nullptr}, {"holed", &holed, frames, "ov_read error: -3\n"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_debug.text.clear();
        const ALuint buffer = Decode("stereo44", *c.bytes);
        ASSERT_NE(buffer, 0u) << m_debug.text;
        const std::vector<int16_t> got = BufferSamples(buffer);
        EXPECT_GT(got.size(), 0u);
        EXPECT_LT(int64_t(got.size()), c.statedFrames * 2);
        EXPECT_EQ(got.size() % 2, 0u) << "whole frames";
        EXPECT_LE(Compare(got, want).largest, 8) << "what there is matches the start";
        const std::string line = "Ogg unexpected decompressed size: " + std::to_string(got.size() * 2) +
                                 " (expected: " + std::to_string(c.statedFrames * 4) + ")\n";
        EXPECT_TRUE(m_debug.Holds(line)) << m_debug.text;
        if (c.readError != nullptr) {
            EXPECT_TRUE(m_debug.Holds(c.readError)) << m_debug.text;
        }
        alBufferMarkOwned(buffer);
        alDeleteBuffers(1, &buffer);
    }
}

// Every refusal answers 0 with its line and leaves no buffer (and, under
// LeakSanitizer, no block) behind.
TEST_F(OggDecodeTest, RefusedBlocksAnswerNoBufferWithTheirLine)
{
    const std::vector<uint8_t> blip = OggTest_ReadFile(OggTest_Path("blip.ogg"));
    ASSERT_FALSE(blip.empty());
    std::vector<uint8_t> noLength = blip, badRate = blip;
    std::vector<uint8_t> hugeLength = OggTest_ReadFile(OggTest_Path("stereo44.ogg"));
    SetLastGranule(noLength, 0);
    SetLastGranule(hugeLength, int64_t(1) << 40);
    // The rate word of the identification header (body offset 12): past
    // what a buffer takes, so OpenAL refuses the decoded block.
    const SOggPage first = Pages(badRate).front();
    const uint32_t rate = 0x80000000u;
    memcpy(&badRate[first.at + first.headerLength + 12], &rate, 4);
    Reseal(badRate, first);
    const std::vector<uint8_t> garbage(600, 0x5a);
    const std::vector<uint8_t> three = OggTest_ReadFile(OggTest_Path("three.ogg"));

    struct SCase {
        const char* name;
        const std::vector<uint8_t>* bytes;
        const char* line;
    } cases[] = {
        {"three", &three, "Ogg three.ogg has 3 channels: only mono and stereo can play\n"},
        {"garbage", &garbage, "Error -132 opening ogg stream for garbage.ogg\n"},
        {"nolength", &noLength, "Ogg nolength.ogg has no usable length (0 samples)\n"},
        {"huge", &hugeLength, "Ogg huge.ogg has no usable length (1099511627776 samples)\n"},
        {"badrate", &badRate, "OpenAL error: 40963 (DecompressOgg: alBufferData)\n"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_debug.text.clear();
        const int32_t before = BufferCount();
        EXPECT_EQ(Decode(c.name, *c.bytes), 0u);
        EXPECT_TRUE(m_debug.Holds(c.line)) << m_debug.text;
        EXPECT_EQ(BufferCount(), before);
    }
    m_debug.text.clear();
    EXPECT_EQ(Decode("empty", {}), 0u);
    EXPECT_EQ(m_debug.text, "") << "no data, nothing to decode";
}

// A sound decompressed on load gets its own buffer when prepared, and
// plays from it: the mixed output is the decoded PCM at half power on
// either side.
TEST_F(OggDecodeTest, ASoundDecompressedOnLoadPlaysFromItsDecodedBuffer)
{
    const std::vector<uint8_t> ogg = OggTest_ReadFile(OggTest_Path("mono44.ogg"));
    const std::vector<int16_t> want = OggTest_Reference("mono44");
    SWrittenSound written;
    written.kind = kSoundKindDecompressOnLoad;
    written.extension = ".ogg";
    written.fileName = "mono44.ogg";
    LoadSoundFile({{written}, {}, {ogg}});
    const CSoundAsset* sound = Audio_GetSound(0);
    ASSERT_NE(sound, nullptr);
    ASSERT_GT(sound->alBuffer, 0) << m_debug.text;
    EXPECT_FALSE(sound->IsStreamed());
    EXPECT_EQ(sound->compressedSize, int32_t(ogg.size()));
    EXPECT_EQ(BufferSamples(ALuint(sound->alBuffer)).size(), want.size());

    Audio_Tick();
    const int32_t voice = Audio_PlaySound(0, 0, 1.0f);
    ASSERT_GT(voice, kVoiceIdBase);
    std::vector<float> out;
    for (int32_t frame = 0; frame < 8; ++frame) {
        const std::vector<float> block = AudioTest_Render(1024);
        out.insert(out.end(), block.begin(), block.end());
        Audio_Tick();
    }
    EXPECT_TRUE(Audio_IsPlaying(voice));
    ASSERT_EQ(out.size(), 2u * 8192u);
    const float side = 1.0f / std::sqrt(2.0f) / 32768.0f;
    float largest = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) largest = std::max(largest, std::fabs(out[i] - want[i / 2] * side));
    EXPECT_LE(largest, 8.5f * side);
}

}  // namespace
