// RIFF/WAVE images made into buffers, against images that Python's wave
// and struct modules lay out: every PCM layout the loader takes, chunk
// orders and pads it must walk, and every image it must refuse. A loaded
// buffer reads the data chunk in place; a refused image leaves no buffer.
// Each image sits in a heap block of exactly its size, so a read past its
// end is caught by the address checker.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Sound/ZQOpenAL/ALCdevice.h"
#include "support/Oracle.h"

namespace {

// One line a case: name, image in hex, then the data chunk's offset, size,
// rate, bits and channels, or -1 for an image the loader must refuse.
const char* const kImagesScript = R"(
import io, struct, wave, sys

def wav(bits, channels, rate, frames):
    out = io.BytesIO()
    w = wave.open(out, 'wb')
    w.setnchannels(channels); w.setsampwidth(bits // 8); w.setframerate(rate)
    w.writeframes(bytes((i * 37) & 255 for i in range(frames * channels * bits // 8)))
    w.close()
    return out.getvalue()

def chunk(tag, body, pad=True):
    return tag + struct.pack('<I', len(body)) + body + (b'\0' if pad and len(body) % 2 else b'')

def fmt(tag=1, channels=1, rate=22050, bits=16, extra=b''):
    align = channels * bits // 8
    return chunk(b'fmt ', struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits) + extra)

def riff(*chunks, size=None):
    body = b'WAVE' + b''.join(chunks)
    return b'RIFF' + struct.pack('<I', len(body) if size is None else size) + body

def emit(name, image, expect):
    if expect is None:
        print(name, image.hex(), -1, 0, 0, 0, 0)
        return
    offset = image.index(b'data') + 8
    print(name, image.hex(), offset, *expect)

samples = bytes(range(10))
emit('mono8', wav(8, 1, 11025, 5), (5, 11025, 8, 1))
emit('mono16', wav(16, 1, 22050, 4), (8, 22050, 16, 1))
emit('stereo8', wav(8, 2, 8000, 3), (6, 8000, 8, 2))
emit('stereo16', wav(16, 2, 44100, 3), (12, 44100, 16, 2))
emit('list_first', riff(chunk(b'LIST', b'INFOabcd'), fmt(), chunk(b'data', samples)), (10, 22050, 16, 1))
emit('odd_chunk_pad', riff(chunk(b'junk', b'xyz'), fmt(bits=8), chunk(b'data', samples)), (10, 22050, 8, 1))
emit('fmt_with_extra', riff(fmt(extra=b'\0\0'), chunk(b'data', samples)), (10, 22050, 16, 1))
emit('odd_data_at_end', riff(fmt(bits=8), chunk(b'data', b'abc', pad=False)), (3, 22050, 8, 1))
emit('data_before_fmt', riff(chunk(b'data', samples), fmt()), None)
emit('bits24', wav(24, 1, 22050, 4), None)
emit('tag3_float', riff(fmt(tag=3, bits=32), chunk(b'data', samples)), None)
emit('three_channels', riff(fmt(channels=3), chunk(b'data', bytes(12))), None)
emit('rate0', riff(fmt(rate=0), chunk(b'data', samples)), None)
emit('truncated', wav(16, 1, 22050, 8)[:-5], None)
emit('data_size_past_image', riff(fmt(), b'data' + struct.pack('<I', 0xFFFFFFF0) + samples), None)
emit('fmt_size_past_image', riff(b'fmt ' + struct.pack('<I', 0x7FFFFFFF) + bytes(16)), None)
emit('half_chunk_header', riff(fmt(), b'dat'), None)
emit('short_fmt', riff(chunk(b'fmt ', bytes(14)), chunk(b'data', samples)), None)
emit('no_data', riff(fmt()), None)
emit('not_wave', b'RIFF' + struct.pack('<I', 4) + b'AVI ' + fmt() + chunk(b'data', samples), None)
emit('eleven_bytes', b'RIFF\0\0\0\0WAV', None)
)";

// One row of the script's output. A negative offset marks an image that must be refused, and its
// other numbers are then zero and unused.
struct SWavCase {
    std::string name;
    std::vector<uint8_t> image;
    long offset = -1;
    ALint size = 0, rate = 0, bits = 0, channels = 0;
};

// Turns each pair of digits into a byte, so "5249" gives 0x52, 0x49. A lone last digit is dropped,
// and std::stoi throws on a pair that does not start with a hex digit.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Runs the script and parses its rows. If Python fails, the empty list returned makes the caller's
// count check stop the test, so no run passes without cases.
std::vector<SWavCase> LoadCases()
{
    std::string out;
    if (!Oracle_RunPython(kImagesScript, "", &out)) {
        ADD_FAILURE() << out;
        return {};
    }
    std::vector<SWavCase> cases;
    std::istringstream lines(out);
    SWavCase c;
    std::string hex;
    // Extraction splits on whitespace, so case names must not contain spaces, and refused rows
    // need all seven fields too. A malformed row ends the loop and loses the rows after it, which
    // the count check then reveals.
    while (lines >> c.name >> hex >> c.offset >> c.size >> c.rate >> c.bits >> c.channels) {
        c.image = FromHex(hex);
        cases.push_back(c);
    }
    return cases;
}

// Searches the current context's linked list, so a context must exist. The pointer is good only
// until the buffer is deleted.
const ALbuffer* FindBuffer(ALuint id)
{
    for (const ALbuffer* b = CurrentALContext.load()->bufferHead; b != nullptr; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

int32_t CountBuffers()
{
    int32_t count = 0;
    for (const ALbuffer* b = CurrentALContext.load()->bufferHead; b != nullptr; b = b->next) ++count;
    return count;
}

class WavLoader : public testing::Test {
protected:
    void SetUp() override
    {
        // The output kind is chosen before alutInit, so that start-up already sees the test
        // output.
        ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
        ASSERT_TRUE(alutInit(nullptr, nullptr));
    }
    void TearDown() override { EXPECT_TRUE(alutExit()); }
};

TEST_F(WavLoader, LoadsPcmInPlaceAndRefusesEverythingElse)
{
    const std::vector<SWavCase> cases = LoadCases();
    // Eight images to load and thirteen to refuse; a case added to the script must raise this
    // number.
    ASSERT_EQ(cases.size(), 21u);
    for (const SWavCase& c : cases) {
        SCOPED_TRACE(c.name);
        // FromHex grows its vector step by step and may leave spare capacity, while a fresh copy
        // normally allocates just the size. The copy must also outlive the buffer, which points
        // into it.
        const std::vector<uint8_t> image(c.image);
        const int32_t before = CountBuffers();
        const ALuint id = alutCreateBufferFromFileImage(image.data(), ALsizei(image.size()));
        // Refusals cover sizes that lie. "truncated" promises 16 data bytes but has 11 left. In
        // "data_size_past_image" the data starts at 44, and adding 0xFFFFFFF0 in 32 bits would
        // wrap to 28, seemingly inside the 54-byte image. The count shows that no half-made buffer
        // stays in the list.
        if (c.offset < 0) {
            EXPECT_EQ(id, 0u);
            EXPECT_EQ(CountBuffers(), before);
            continue;
        }
        ASSERT_NE(id, 0u);
        const ALbuffer* buffer = FindBuffer(id);
        ASSERT_NE(buffer, nullptr);
        // Comparing addresses, not contents, proves that nothing was copied. For "odd_chunk_pad"
        // the offset is 56: 12 for the RIFF header, 12 for the junk chunk with its pad byte, 24
        // for the format chunk and 8 for the data header.
        EXPECT_EQ(buffer->data, image.data() + c.offset);
        const struct {
            ALenum param;
            ALint expected;
        } answers[] = {{AL_FREQUENCY, c.rate}, {AL_BITS, c.bits}, {AL_CHANNELS, c.channels}, {AL_SIZE, c.size}};
        for (const auto& answer : answers) {
            // No case expects -1, so a query that writes nothing fails the comparison.
            ALint value = -1;
            alGetBufferi(id, answer.param, &value);
            EXPECT_EQ(value, answer.expected) << "param 0x" << std::hex << answer.param;
        }
        // Deleted while the image is still alive, so the list never keeps a pointer into freed
        // memory when the next case begins.
        alDeleteBuffers(1, &id);
    }
}

TEST_F(WavLoader, RefusesNoImageAndShortLengths)
{
    EXPECT_EQ(alutCreateBufferFromFileImage(nullptr, 100), 0u);
    const std::vector<uint8_t> header = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // A negative length must not be taken as a huge unsigned one, which would pass a minimum-size
    // check.
    EXPECT_EQ(alutCreateBufferFromFileImage(header.data(), -1), 0u);
    // The twelve bytes form a complete RIFF/WAVE header with no chunk behind it, so there is
    // neither a format nor data to load.
    EXPECT_EQ(alutCreateBufferFromFileImage(header.data(), 12), 0u);
    // Zero can be expected outright because SetUp starts the library anew and no call in this test
    // makes a buffer.
    EXPECT_EQ(CountBuffers(), 0);
}

}  // namespace
