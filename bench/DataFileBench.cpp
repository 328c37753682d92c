// data_file_load: the first pass, the chunk walk and the game's preparation
// of a written data file of 300 code entries, 150 variables, 2,000 strings
// and 50 scripts, with a link record of 300 compiled functions and 150
// variable references; the peer is a plain read() of the same file from
// the page cache, the least any load has to do. Each iteration loads a
// fresh copy of the file (binding rewrites the image in place); the copy
// is not timed. Both report bytes per second of the file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Runner/LoadGame.h"
#include "Variable/Variable.h"

namespace {

constexpr int32_t kCodeEntries = 300;
constexpr int32_t kVariables = 150;
constexpr int32_t kGlobals = 50;
constexpr int32_t kStrings = 2000;
constexpr int32_t kScripts = 50;
// Each entry's bytecode: this many {instruction, operand} pairs and an
// exit; every variable and every script call occurs in four entries.
constexpr int32_t kPairsPerEntry = 3;
constexpr int32_t kOccurrences = 4;
constexpr uint32_t kPushVariable = 0x40050000;
constexpr uint32_t kCall = 0x59020000;
constexpr uint32_t kExit = 0x1D000000;

// Little-endian fields; positions are file offsets once the container
// header is in.
class CBytes {
public:
    void U16(uint16_t v) { m_bytes.insert(m_bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void Set(uint32_t at, uint32_t v) { memcpy(m_bytes.data() + at, &v, 4); }
    uint32_t Get(uint32_t at) const
    {
        uint32_t v;
        memcpy(&v, m_bytes.data() + at, 4);
        return v;
    }
    uint32_t Here() const { return uint32_t(m_bytes.size()); }
    uint32_t Begin(const char* tag)
    {
        m_bytes.insert(m_bytes.end(), tag, tag + 4);
        U32(0);
        return Here();
    }
    void End(uint32_t data) { Set(data - 4, Here() - data); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

std::string VariableName(int32_t i) { return "variable_" + std::to_string(i); }
std::string ScriptName(int32_t i) { return "scr_" + std::to_string(i); }

// The string chunk: the names the other chunks use first, then texts up to
// kStrings; answers each name's character offset.
std::vector<uint32_t> WriteStrings(CBytes& f, const std::vector<std::string>& names)
{
    const uint32_t data = f.Begin("STRG");
    f.U32(kStrings);
    const uint32_t table = f.Here();
    for (int32_t i = 0; i < kStrings; ++i) f.U32(0);
    std::vector<uint32_t> characters;
    for (int32_t i = 0; i < kStrings; ++i) {
        const std::string text = size_t(i) < names.size() ? names[size_t(i)] : "text number " + std::to_string(i);
        f.Set(table + 4 * uint32_t(i), f.Here());
        f.U32(uint32_t(text.size()));
        characters.push_back(f.Here());
        for (char c : text) f.Bytes().push_back(uint8_t(c));
        f.Bytes().push_back(0);
    }
    f.End(data);
    return characters;
}

// Occurrence k of reference r (variables first, then scripts) takes slot
// s = r * kOccurrences + k: pair s / kCodeEntries of entry s * 7 modulo
// kCodeEntries, so every slot is a different pair and chains cross entries
// in both directions.
struct SPlace {
    int32_t entry;
    int32_t pair;
};

SPlace PlaceOf(int32_t reference, int32_t k)
{
    const int32_t slot = reference * kOccurrences + k;
    return {(slot * 7) % kCodeEntries, slot / kCodeEntries};
}

std::vector<uint8_t> BuildFile()
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < kCodeEntries; ++i) names.push_back("lcl_entry_" + std::to_string(i));
    for (int32_t i = 0; i < kVariables; ++i) names.push_back(VariableName(i));
    for (int32_t i = 0; i < kScripts; ++i) names.push_back(ScriptName(i));
    CBytes f;
    f.Begin("FORM");
    const std::vector<uint32_t> text = WriteStrings(f, names);

    const uint32_t code = f.Begin("CODE");
    f.U32(kCodeEntries);
    for (int32_t i = 0; i < kCodeEntries; ++i) f.U32(code + 4 + 4 * kCodeEntries + 20 * uint32_t(i));
    const uint32_t words = 2 * kPairsPerEntry + 1;
    const uint32_t bytecode = code + 4 + 24 * kCodeEntries;
    for (int32_t i = 0; i < kCodeEntries; ++i) {
        f.U32(text[size_t(i)]);
        f.U32(4 * words);
        f.U16(0);
        f.U16(0);
        f.U32(bytecode + 4 * words * uint32_t(i) - f.Here());
        f.U32(0);
    }
    for (int32_t i = 0; i < kCodeEntries; ++i) {
        for (int32_t p = 0; p < kPairsPerEntry; ++p) {
            f.U32(kPushVariable);
            f.U32(0);
        }
        f.U32(kExit);
    }
    // Every reference's chain: each operand the distance to the next.
    auto at = [&](SPlace place) { return bytecode + 4 * words * uint32_t(place.entry) + 8 * uint32_t(place.pair); };
    // Every reference's chain: each operand the distance to the next, in
    // the low 28 bits for variables and the whole word for calls.
    for (int32_t r = 0; r < kVariables + kScripts; ++r) {
        const bool call = r >= kVariables;
        for (int32_t k = 0; k < kOccurrences; ++k) {
            if (call) f.Set(at(PlaceOf(r, k)), kCall);
            if (k + 1 == kOccurrences) continue;
            const uint32_t distance = at(PlaceOf(r, k + 1)) - at(PlaceOf(r, k));
            f.Set(at(PlaceOf(r, k)) + 4, call ? distance : distance & 0x0FFFFFFF);
        }
    }
    f.End(code);

    const uint32_t variables = f.Begin("VARI");
    f.U32(kGlobals);
    f.U32(kVariables - kGlobals);
    f.U32(4);
    for (int32_t i = 0; i < kVariables; ++i) {
        f.U32(text[size_t(kCodeEntries + i)]);
        f.U32(uint32_t(i < kGlobals ? -5 : -1));
        f.U32(uint32_t(i < kGlobals ? i : i - kGlobals));
        f.U32(kOccurrences);
        f.U32(at(PlaceOf(i, 0)));
    }
    f.End(variables);

    const uint32_t scripts = f.Begin("SCPT");
    f.U32(kScripts);
    for (int32_t i = 0; i < kScripts; ++i) f.U32(scripts + 4 + 4 * kScripts + 8 * uint32_t(i));
    for (int32_t i = 0; i < kScripts; ++i) {
        f.U32(text[size_t(kCodeEntries + kVariables + i)]);
        f.U32(uint32_t(i));
    }
    f.End(scripts);

    const uint32_t functions = f.Begin("FUNC");
    f.U32(kScripts);
    for (int32_t i = 0; i < kScripts; ++i) {
        f.U32(text[size_t(kCodeEntries + kVariables + i)]);
        f.U32(kOccurrences);
        f.U32(at(PlaceOf(kVariables + i, 0)));
    }
    f.U32(0);
    f.End(functions);

    const uint32_t global = f.Begin("GLOB");
    f.U32(1);
    f.U32(kScripts);
    f.End(global);
    f.Set(4, f.Here() - 8);
    return f.Bytes();
}

// ------------------------------------------------------------ link record

void NoEvent(CInstance*, CInstance*) {}

struct SLink {
    std::vector<SCompiledFunction> functions;
    std::vector<std::string> names;
    std::vector<SCompiledReference> references;
    std::vector<SCompiledReference*> list;
};

SLink& Link()
{
    static SLink link = [] {
        SLink made;
        for (int32_t i = 0; i < kCodeEntries; ++i) made.functions.push_back({"lcl_unit", NoEvent});
        for (int32_t i = 0; i < kVariables; ++i) made.names.push_back(VariableName(i));
        for (int32_t i = 0; i < kVariables; ++i) made.references.push_back({made.names[size_t(i)].c_str(), i});
        for (SCompiledReference& reference : made.references) made.list.push_back(&reference);
        made.list.push_back(nullptr);
        return made;
    }();
    return link;
}

void FillLink(SCompiledCodeLink* record)
{
    static SCompiledReference* noFunctions[] = {nullptr};
    SLink& link = Link();
    *record = SCompiledCodeLink{nullptr, 0, kGlobals, kVariables, kCodeEntries, link.list.data(), noFunctions,
                                link.functions.data(), nullptr};
}

const std::vector<uint8_t>& File()
{
    static const std::vector<uint8_t> file = BuildFile();
    return file;
}

void BM_DataFileLoad_Ours(benchmark::State& state)
{
    CBenchWorld world;
    DummyConsole quiet;
    tagIConsole* consoles[] = {DebugConsole, ErrorConsole, SilentConsole};
    DebugConsole = ErrorConsole = SilentConsole = &quiet;
    Code_NewCodeFormat = true;
    SCompiledCodeLink* link = static_cast<SCompiledCodeLink*>(
        MemoryManager_Alloc(sizeof(SCompiledCodeLink), __FILE__, __LINE__, true));
    FillLink(link);
    Runner_CompiledCodeLink = link;
    Code_CompiledFunctions = {link->functionTable, link->functionCount};
    const std::vector<uint8_t>& file = File();
    GameDataImageSize = uint32_t(file.size());
    GameDataImage = static_cast<uint8_t*>(MemoryManager_Alloc(file.size(), __FILE__, __LINE__, false));
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(GameDataImage, file.data(), file.size());
        state.ResumeTiming();
        const bool loaded = Code_Load(GameDataImage, GameDataImageSize) && LoadGameData() && PrepareGame();
        if (!loaded) {
            state.SkipWithError("the written file did not load");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    Runner_FreeGameData();
    Code_Variable_Free();
    Code_CompiledFunctions = {nullptr, 0};
    DebugConsole = consoles[0];
    ErrorConsole = consoles[1];
    SilentConsole = consoles[2];
}

void BM_DataFileLoad_Peer(benchmark::State& state)
{
    char path[] = "/tmp/data_file_bench_XXXXXX";
    const int written = mkstemp(path);
    if (written < 0 || write(written, File().data(), File().size()) != ssize_t(File().size())) {
        state.SkipWithError("the file could not be written");
        return;
    }
    close(written);
    std::vector<uint8_t> buffer(File().size());
    for (auto _ : state) {
        const int fd = open(path, O_RDONLY);
        size_t done = 0;
        while (fd >= 0 && done < buffer.size()) {
            const ssize_t n = read(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        if (fd >= 0) close(fd);
        benchmark::DoNotOptimize(buffer.data());
        if (done != buffer.size()) {
            state.SkipWithError("the file could not be read");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    unlink(path);
}

} // namespace

BENCH_GOAL_RATIO("data_file_load", 4);
BENCHMARK(BM_DataFileLoad_Ours)->Name("data_file_load/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataFileLoad_Peer)->Name("data_file_load/peer")->Unit(benchmark::kMillisecond);
