// The sound, audio-group and audio-data chunk writers against bytes that
// Python's struct lays out from the chunks' tables: slot tables with empty
// slots, nine-word sound records with their texts in the string chunk,
// one-word group records, and data entries of every length modulo four.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Oracle.h"
#include "support/SoundChunkWriter.h"

namespace {

// The cases below, laid out again from the tables; prints each chunk's tag
// with "same" or the two byte strings.
const char* const kLayoutScript = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
chunks, at = {}, 8
while at < len(data):
    tag, size = data[at:at+4].decode(), struct.unpack_from('<I', data, at + 4)[0]
    chunks[tag] = (at + 8, size)
    at += 8 + size
strg = chunks['STRG'][0]
texts = {}
for i in range(struct.unpack_from('<I', data, strg)[0]):
    record = struct.unpack_from('<I', data, strg + 4 + 4 * i)[0]
    length = struct.unpack_from('<I', data, record)[0]
    texts[data[record + 4:record + 4 + length].decode()] = record + 4
ref = lambda text: texts[text] if text else 0

def slots(tag, records):
    start = chunks[tag][0]
    table, body = struct.pack('<I', len(records)), b''
    for record in records:
        table += struct.pack('<I', 0 if record is None else start + 4 + 4 * len(records) + len(body))
        body += record or b''
    return table + body

sounds = [('snd_a', 101, '.wav', 'snd_a.wav', 0, 1.0, 0.0, 0, 0), None,
          ('snd_b', 102, '.ogg', '', 3, 0.5, -0.25, 2, 7), ('', 1, '', '', 0, 2.0, 1.0, 1, 1)]
entries = [b'', b'\x01', None, b'RIFF', b'OggS\x00']
expected = {
    'SOND': slots('SOND', [None if s is None else
        struct.pack('<IiIIiffii', ref(s[0]), s[1], ref(s[2]), ref(s[3]), *s[4:]) for s in sounds]),
    'AGRP': slots('AGRP', [struct.pack('<I', ref(name)) for name in ('grp_main', 'grp_music')]),
    'AUDO': slots('AUDO', [None if e is None else
        struct.pack('<I', len(e)) + e + b'\0' * (-len(e) % 4) for e in entries]),
}
for tag, want in expected.items():
    start, size = chunks[tag]
    got = data[start:start + size]
    print(tag, 'same' if got == want else got.hex() + ' != ' + want.hex())
)";

// Takes the nine fields in the order of the script's sound tuples, so a case here and its Python
// twin can be compared value by value. A case changed on one side must be changed on the other, or
// the byte comparison fails.
SWrittenSound Sound(const char* name, int32_t kind, const char* extension, const char* fileName, int32_t effects,
                    float gain, float pan, int32_t group, int32_t dataIndex)
{
    SWrittenSound sound;
    sound.name = name;
    sound.kind = kind;
    sound.extension = extension;
    sound.fileName = fileName;
    sound.effects = effects;
    sound.gain = gain;
    sound.pan = pan;
    sound.group = group;
    sound.dataIndex = dataIndex;
    return sound;
}

}  // namespace

TEST(SoundChunkWriter, ChunksMatchTheTablesLaidOutByPython)
{
    CDataFileWriter writer;
    // The script packs the kinds as 101 and 102, so the two constants must encode to those values.
    // Four slots make a 20-byte table and a full record takes 36 bytes, so the records sit at 20,
    // 56 and 92 from the chunk's start while the empty second slot holds 0. An empty text is
    // likewise expected as offset 0, not as a reference to an empty string.
    writer.AddChunk("SOND", SoundChunk_Write({Sound("snd_a", kSoundKindUncompressed, ".wav", "snd_a.wav", 0, 1.0f,
                                                    0.0f, 0, 0),
                                              std::nullopt,
                                              Sound("snd_b", kSoundKindCompressed, ".ogg", "", 3, 0.5f, -0.25f, 2, 7),
                                              Sound("", 1, "", "", 0, 2.0f, 1.0f, 1, 1)}));
    writer.AddChunk("AGRP", AudioGroupChunk_Write({"grp_main", "grp_music"}));
    // An empty entry still gets a record, its length word of 0, whereas nullopt gets only a zero
    // slot. Padding is not counted in the length: the five-byte entry stores 5 and then fills
    // eight bytes. After the 24-byte table the offsets are 24, 28, 0, 36 and 44.
    writer.AddChunk("AUDO", AudioDataChunk_Write({std::vector<uint8_t>{},
                                                  std::vector<uint8_t>{1},
                                                  std::nullopt,
                                                  std::vector<uint8_t>{'R', 'I', 'F', 'F'},
                                                  std::vector<uint8_t>{'O', 'g', 'g', 'S', 0}}));
    // Built only after all three chunks are added, since the script resolves names through the
    // finished file's STRG chunk and expects absolute file offsets.
    const std::vector<uint8_t> file = writer.Build();
    std::string out;
    // The iterator pair keeps the zero bytes, at which a C string would end.
    ASSERT_TRUE(Oracle_RunPython(kLayoutScript, std::string(file.begin(), file.end()), &out)) << out;
    // A differing chunk prints both byte strings in hex instead of "same", so the failure message
    // shows where the layouts part.
    EXPECT_EQ(out, "SOND same\nAGRP same\nAUDO same\n");
}
