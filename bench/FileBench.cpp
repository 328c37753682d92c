// file_text_readln: a 10 MB text of 200,000 lines read line by line with
// file_text_readln, called through the built-in table as game code calls
// it (open, every line, close); the peer reads the same file with stdio
// fgets and copies each line into a std::string. The file is written in a
// private save area before the first run and removed when the program
// ends.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/ScriptValue.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Function/Function_File.h"
#include "Platform/PlatformPaths.h"

namespace {

constexpr int32_t kLines = 200000;
// 50 bytes a line, CR LF included: 10,000,000 bytes.
constexpr int32_t kLineBytes = 50;

struct SBenchText {
    std::string folder;
    std::string path;
    SBenchText()
    {
        char pattern[] = "/tmp/file_bench_XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/lines.txt";
        FILE* file = fopen(path.c_str(), "wb");
        for (int32_t i = 0; i < kLines; ++i) {
            std::string line = "line " + std::to_string(i) + " ";
            line.resize(kLineBytes - 2, 'x');
            fprintf(file, "%s\r\n", line.c_str());
        }
        fclose(file);
    }
    ~SBenchText()
    {
        remove(path.c_str());
        remove(folder.c_str());
    }
};

const SBenchText& Text()
{
    static SBenchText text;
    return text;
}

int32_t Builtin(const char* name)
{
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

ScriptValue Call(int32_t id, ScriptValue* argument)
{
    ScriptValue result;
    VM_CallBuiltin(nullptr, nullptr, &result, 1, id, &argument);
    return result;
}

void BM_ReadlnOurs(benchmark::State& state)
{
    const SBenchText& text = Text();
    CBenchWorld world;
    Platform_SetGameDirectory((text.folder + "/game").c_str());
    Platform_SetSaveDirectory(text.folder.c_str());
    File_InitFunctions();
    const int32_t open = Builtin("file_text_open_read");
    const int32_t readln = Builtin("file_text_readln");
    const int32_t close = Builtin("file_text_close");
    ScriptValue name;
    ScriptValue_SetString(&name, "lines.txt");
    int64_t bytes = 0;
    for (auto _ : state) {
        ScriptValue file = Call(open, &name);
        for (int32_t i = 0; i < kLines; ++i) bytes += Call(readln, &file).str->length;
        Call(close, &file);
    }
    state.SetBytesProcessed(bytes);
    Platform_MarkFoldersStale();
}

void BM_ReadlnPeer(benchmark::State& state)
{
    const SBenchText& text = Text();
    int64_t bytes = 0;
    for (auto _ : state) {
        FILE* file = fopen(text.path.c_str(), "rb");
        char line[1024];
        while (fgets(line, sizeof line, file) != nullptr) {
            const std::string kept(line);
            bytes += int64_t(kept.size());
            benchmark::DoNotOptimize(kept.data());
        }
        fclose(file);
    }
    state.SetBytesProcessed(bytes);
}

}  // namespace

// Goal: ratio at most 2.
BENCH_GOAL_RATIO("file_text_readln", 2);
BENCHMARK(BM_ReadlnOurs)->Name("file_text_readln/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadlnPeer)->Name("file_text_readln/peer")->Unit(benchmark::kMillisecond);
