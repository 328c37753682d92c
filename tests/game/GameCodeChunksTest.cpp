// The builder's code chunks, read back by Python from the chunk tables:
// CODE (newer entry layout) with one empty entry per unit, SCPT with one
// slot per script, and the empty VARI, FUNC and GLOB.
#include <gtest/gtest.h>

#include <string>

#include "game/GameUnits.h"
#include "support/DataFileWriter.h"
#include "support/Oracle.h"
#include "tools/gamedata/GameData.h"

namespace {

// Every text reference is checked to point at the characters of a string
// record {u32 length, characters, zero byte}.
const char* const kReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[:4] == b'FORM' and struct.unpack_from('<I', data, 4)[0] == len(data) - 8
chunks = {}
at = 8
while at < len(data):
    tag = data[at:at + 4].decode()
    size = struct.unpack_from('<I', data, at + 4)[0]
    chunks[tag] = (at + 8, size)
    at += 8 + size

def text(offset):
    end = data.index(b'\0', offset)
    assert struct.unpack_from('<I', data, offset - 4)[0] == end - offset, offset
    return data[offset:end].decode()

start, size = chunks['CODE']
count = struct.unpack_from('<I', data, start)[0]
print('CODE', count)
for i in range(count):
    entry = struct.unpack_from('<I', data, start + 4 + 4 * i)[0]
    name, length, locals_, arguments, relative, inside = struct.unpack_from('<IIHHiI', data, entry)
    bytecode = entry + 12 + relative
    assert start <= bytecode <= start + size, (i, bytecode)
    print(i, text(name), length, locals_, arguments, inside)

start, size = chunks['SCPT']
count = struct.unpack_from('<I', data, start)[0]
print('SCPT', count)
for n in range(count):
    record = struct.unpack_from('<I', data, start + 4 + 4 * n)[0]
    name, code = struct.unpack_from('<Ii', data, record)
    print(n, text(name), code)

for tag in ('VARI', 'FUNC', 'GLOB'):
    start, size = chunks[tag]
    print(tag, data[start:start + size].hex())
)";

std::string Expected()
{
    std::string text = "CODE 307\n";
    for (int32_t i = 0; i < kGameUnitCount; ++i)
        text += std::to_string(i) + " " + kGameUnits[i].name + " 0 0 0 0\n";
    text += "SCPT 73\n";
    for (int32_t n = 0; n < 73; ++n)
        text += std::to_string(n) + " " + GameUnit_ScriptName(n) + " " + std::to_string(n) + "\n";
    // VARI: no globals, instances or locals; FUNC: no functions and no
    // script locals; GLOB: no code.
    text += "VARI " + std::string(24, '0') + "\n";
    text += "FUNC " + std::string(16, '0') + "\n";
    text += "GLOB " + std::string(8, '0') + "\n";
    return text;
}

} // namespace

TEST(GameCodeChunks, EntriesAndScriptsReadBackFromTheChunkTables)
{
    SGameCode code;
    std::string error;
    ASSERT_TRUE(GameCode_Build(&code, &error)) << error;
    CDataFileWriter writer;
    writer.AddChunk("CODE", code.code);
    writer.AddChunk("VARI", code.variables);
    writer.AddChunk("FUNC", code.functions);
    writer.AddChunk("SCPT", code.scripts);
    writer.AddChunk("GLOB", code.globalInit);
    const std::vector<uint8_t> file = writer.Build();

    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kReader, std::string(file.begin(), file.end()), &out)) << out;
    EXPECT_EQ(out, Expected());
}

TEST(GameCodeChunks, NoPlaceForTheChunksIsRefused)
{
    std::string error;
    EXPECT_FALSE(GameCode_Build(nullptr, &error));
    EXPECT_NE(error.find("code chunks"), std::string::npos) << error;
}
