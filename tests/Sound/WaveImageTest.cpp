// The RIFF/WAVE images the audio tests and benchmarks load, read back by
// Python's wave module: the format, rate and frame count of each case, and
// the sample bytes exactly as given (signed little-endian for 16 bits),
// and the square wave's halves at a quarter of full scale.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Sound/audio_file_support.h"
#include "support/Oracle.h"

namespace {

// Each image as a length word and its bytes; prints one line an image.
const char* const kReadScript = R"(
import io, struct, sys, wave
data, at = open(sys.argv[1], 'rb').read(), 0
while at < len(data):
    n = struct.unpack_from('<I', data, at)[0]
    w = wave.open(io.BytesIO(data[at + 4:at + 4 + n]))
    frames = w.readframes(w.getnframes())
    print(w.getnchannels(), w.getsampwidth() * 8, w.getframerate(), w.getnframes(), frames.hex())
    at += 4 + n
)";

std::string Repeat(const std::string& text, int32_t times)
{
    std::string all;
    for (int32_t i = 0; i < times; ++i) all += text;
    return all;
}

TEST(WaveImage, PythonsWaveModuleReadsEachLayoutAndItsSamples)
{
    struct SCase {
        std::vector<uint8_t> image;
        std::string want;
    };
    const std::vector<SCase> cases = {
        {WaveImage_Pcm(1, 8, 8000, {0x80, 0x00, 0xff}), "1 8 8000 3 8000ff"},
        {WaveImage_Pcm(2, 16, 22050, {1, 2, 3, 4, 5, 6, 7, 8}), "2 16 22050 2 0102030405060708"},
        {WaveImage_Mono16(44100, {1, -2, 0x1234}), "1 16 44100 3 0100feff3412"},
        {WaveImage_Square(101), "1 16 22050 101 " + Repeat("00e0", 50) + Repeat("0020", 50) + "00e0"},
    };
    std::string input;
    for (const SCase& c : cases) {
        const uint32_t n = uint32_t(c.image.size());
        input.append(reinterpret_cast<const char*>(&n), 4);
        input.append(c.image.begin(), c.image.end());
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kReadScript, input, &out)) << out;
    std::string expected;
    for (const SCase& c : cases) expected += c.want + "\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
