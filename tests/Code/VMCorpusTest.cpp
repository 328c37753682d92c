// The seed corpora of the bytecode and debug-file fuzz targets are the
// interpreter's fixtures: each seed must equal what the fixture assembles
// today. With ENGINE_UPDATE_GOLDEN=1 the seeds are written instead.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VMFixtures.h"
#include "support/DebugFileWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string CorpusFolder(const char* target)
{
    return std::string(TEST_SOURCE_DIR) + "/../fuzz/corpus/" + target;
}

std::string FileName(const std::string& name)
{
    std::string file;
    for (char c : name) file += std::isalnum(uint8_t(c)) ? c : '_';
    return file + ".bin";
}

void ExpectSeed(const char* target, const std::string& name, const Bytes& bytes)
{
    const std::string folder = CorpusFolder(target);
    const std::string path = folder + "/" + FileName(name);
    const char* update = getenv("ENGINE_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        mkdir(folder.c_str(), 0755);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seed, bytes) << path << " (ENGINE_UPDATE_GOLDEN=1 rewrites it)";
}

// The bytecode target's input: a flags byte (bit 0, the collector), then
// the words. The target takes no result, so a fixture whose result owns a
// string discards it at the end, as balanced code does.
Bytes BytecodeInput(const SVMFixture& f, bool collector)
{
    VMAssembler code = f.code;
    if (f.kind == KIND_STRING) code.PopNull(VM_TYPE_VARIABLE);
    Bytes bytes = {uint8_t(collector ? 1 : 0)};
    for (uint32_t word : code.Words())
        for (int32_t i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
    return bytes;
}

}  // namespace

TEST(VMCorpus, TheBytecodeSeedsAreTheFixtures)
{
    for (const SVMFixture& f : VMFixtures()) {
        ExpectSeed("fuzz_bytecode", f.name, BytecodeInput(f, false));
        ExpectSeed("fuzz_bytecode", std::string(f.name) + " with the collector", BytecodeInput(f, true));
    }
}

TEST(VMCorpus, TheDebugFileSeedsDescribeTheFailingEntry)
{
    const struct {
        const char* name;
        SWrittenDebugEntry entry;
    } seeds[] = {
        {"three lines", {{{0, 0}, {8, 14}}, std::string("x = 1;\ny = 2;\nz = x + y;")}},
        {"a line directive", {{{0, 0}, {8, 30}}, std::string("x = 1;\n#line lcl_Object_a_3 7\nz = x + y;")}},
        {"no line table", {{}, std::string("x")}},
    };
    for (const auto& s : seeds) ExpectSeed("fuzz_debug_file", s.name, DebugFile_Build({s.entry}));
}
