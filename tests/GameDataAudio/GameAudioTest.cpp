// The builder's sound chunks read back by Python from a data file made of
// them alone: the 16 records in order with their kinds, group and gain;
// effects as WAV through Python's wave module; songs as Ogg pages checked
// field by field (capture pattern, flags, serial, sequence, checksum) with
// Vorbis's three header packets first. Two builds give the same bytes, and
// an encoder that refuses its input is reported.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioSynth.h"
#include "GameData.h"
#include "support/Oracle.h"
#include "support/SoundChunkWriter.h"

namespace {

// Prints one line a sound: index, name, kind, extension, file name, gain,
// group, data index, then what its data is. Any broken rule stops the
// script with the reason.
const char* const kReaderScript = R"(
import hashlib, io, struct, sys, wave
data = open(sys.argv[1], 'rb').read()
chunks, at = {}, 8
while at < len(data):
    tag, size = data[at:at+4].decode(), struct.unpack_from('<I', data, at + 4)[0]
    chunks[tag] = (at + 8, size)
    at += 8 + size
u32 = lambda off: struct.unpack_from('<I', data, off)[0]
text = lambda off: data[off:data.index(b'\0', off)].decode() if off else ''
def table(tag):
    start = chunks[tag][0]
    return [u32(start + 4 + 4 * i) for i in range(u32(start))]

def crc(page):
    value = 0
    for byte in page:
        value ^= byte << 24
        for _ in range(8):
            value = ((value << 1) ^ 0x04C11DB7 if value & 0x80000000 else value << 1) & 0xFFFFFFFF
    return value

# Pages cover the stream exactly; answers the packets and the last granule.
def ogg(stream, name):
    at, sequence, serial, packets, partial, granule = 0, 0, None, [], b'', 0
    while at < len(stream):
        assert stream[at:at + 4] == b'OggS' and stream[at + 4] == 0, name + ': no page at %d' % at
        flags, granule, page_serial, page_sequence, checksum, count = struct.unpack_from('<BqIIIB', stream, at + 5)
        lacing = stream[at + 27:at + 27 + count]
        end = at + 27 + count + sum(lacing)
        page = stream[at:end]
        assert crc(page[:22] + b'\0\0\0\0' + page[26:]) == checksum, name + ': checksum of page %d' % sequence
        assert (flags & 2 != 0) == (at == 0), name + ': first-page flag'
        assert (flags & 4 != 0) == (end == len(stream)), name + ': last-page flag'
        assert page_sequence == sequence, name + ': page sequence'
        serial = page_serial if serial is None else serial
        assert page_serial == serial, name + ': serial changes'
        body = at + 27 + count
        for size in lacing:
            partial += stream[body:body + size]
            body += size
            if size < 255:
                packets.append(partial)
                partial = b''
        at, sequence = end, sequence + 1
    return packets, granule

sounds = [(text(u32(offset)), u32(offset + 4), text(u32(offset + 8)), text(u32(offset + 12)),
           struct.unpack_from('<f', data, offset + 20)[0], u32(offset + 28), u32(offset + 32)) for offset in table('SOND')]
entries = table('AUDO')
print('groups', [text(u32(offset)) for offset in table('AGRP')])
digests = set()
for index, (name, kind, extension, file_name, gain, group, data_index) in enumerate(sounds):
    entry = entries[data_index]
    stream = data[entry + 4:entry + 4 + u32(entry)]
    digests.add(hashlib.sha256(stream).hexdigest())
    if kind == 101:
        with wave.open(io.BytesIO(stream)) as w:
            seconds = w.getnframes() / w.getframerate()
            assert 0 < seconds < 1, name + ': %g s' % seconds
            kind_text = 'wav %d %d %d' % (w.getnchannels(), w.getsampwidth(), w.getframerate())
    else:
        packets, granule = ogg(stream, name)
        assert [p[:7] for p in packets[:3]] == [b'\x01vorbis', b'\x03vorbis', b'\x05vorbis'], name + ': headers'
        version, channels, rate = struct.unpack_from('<IBI', packets[0], 7)
        assert version == 0 and 2 <= granule / rate <= 8, name + ': %g s' % (granule / rate)
        kind_text = 'ogg %d %d' % (channels, rate)
    print(index, name, kind, extension, file_name, gain, group, data_index, kind_text)
print('distinct', len(digests))
)";

std::vector<uint8_t> BuildFile(const SGameAudio& audio)
{
    CDataFileWriter writer;
    writer.AddChunk("SOND", audio.sounds);
    writer.AddChunk("AGRP", audio.groups);
    writer.AddChunk("AUDO", audio.audio);
    return writer.Build();
}

}  // namespace

TEST(GameAudio, SoundsReadBackInTheGamesOrder)
{
    SGameAudio audio;
    std::string error;
    ASSERT_TRUE(GameAudio_Build(&audio, &error)) << error;
    const std::vector<uint8_t> file = BuildFile(audio);
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kReaderScript, std::string(file.begin(), file.end()), &out)) << out;

    const char* const effects[] = {"snd_hit",    "snd_boss",      "snd_shot",  "snd_rocket",        "snd_click",
                                   "snd_metal_hit", "snd_enemy", "snd_bullet", "snd_throwing_star", "snd_scunk"};
    const char* const songs[] = {"snd_song",        "snd_song_castle", "snd_song_robot_town",
                                 "snd_song_jungle", "snd_song_space",  "snd_song_city"};
    std::string expected = "groups ['default']\n";
    int index = 0;
    for (const char* name : effects) {
        const std::string i = std::to_string(index++);
        expected += i + " " + name + " 101 .wav " + name + ".wav 1.0 0 " + i + " wav 1 2 22050\n";
    }
    for (const char* name : songs) {
        const std::string i = std::to_string(index++);
        expected += i + " " + name + " 102 .ogg " + name + ".ogg 1.0 0 " + i + " ogg 1 22050\n";
    }
    expected += "distinct 16\n";
    EXPECT_EQ(out, expected);
}

TEST(GameAudio, TwoBuildsGiveTheSameBytes)
{
    SGameAudio first, second;
    std::string error;
    ASSERT_TRUE(GameAudio_Build(&first, &error)) << error;
    ASSERT_TRUE(GameAudio_Build(&second, &error)) << error;
    EXPECT_EQ(BuildFile(first), BuildFile(second));
}

// A rate the encoder has no set-up for fails with the song and the rate
// named, and the output is left as it was.
TEST(GameAudio, RefusedEncodingIsReported)
{
    std::vector<uint8_t> out = {7};
    std::string error;
    EXPECT_FALSE(AudioVorbis_Encode(TAudioSamples(1000, 0.0f), 400000, 5, "snd_song", &out, &error));
    EXPECT_NE(error.find("snd_song"), std::string::npos) << error;
    EXPECT_NE(error.find(" 400000 Hz"), std::string::npos) << error;
    EXPECT_EQ(out, std::vector<uint8_t>{7});
}
