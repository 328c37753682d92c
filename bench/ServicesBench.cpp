// digest_builtins: md5_string_utf8 and sha1_string_utf8 called through the
// built-in table (VM_CallBuiltin: argument read, digest, hexadecimal text
// into a new string result) against the MD5 and SHA-1 contexts fed the
// same bytes directly and formatted into a stack buffer, at 1 KiB and
// 1 MiB of text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Base/ScriptValue.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Function/Services_Builtins.h"
#include "Platform/MD5.h"
#include "Platform/SHA1.h"

namespace {

std::string Text(int64_t bytes)
{
    std::string text(size_t(bytes), 'a');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i * 7 % 26);
    return text;
}

void Ours(benchmark::State& state, int64_t bytes, const char* name, TBuiltinFunction body)
{
    CBenchWorld world;
    Code_Function_Add(name, body, 1, false);
    int32_t index = -1;
    Code_Function_Find(name, &index);
    const std::string text = Text(bytes);
    ScriptValue value;
    ScriptValue_CreateString(&value, text.c_str());
    ScriptValue* arguments[1] = {&value};
    ScriptValue result;
    for (auto _ : state) {
        VM_CallBuiltin(nullptr, nullptr, &result, 1, index, arguments);
        benchmark::DoNotOptimize(result.str);
    }
    ScriptValue_Free(&result);
    ScriptValue_Free(&value);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

template <int64_t Bytes>
void PeerMD5(benchmark::State& state)
{
    const std::string text = Text(Bytes);
    for (auto _ : state) {
        MD5Context context;
        MD5_Init(&context);
        MD5_Update(&context, text.data(), uint32_t(text.size()));
        MD5_Final(&context);
        char hex[33];
        MD5_FormatHex(&context, hex);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Bytes);
}

template <int64_t Bytes>
void PeerSHA1(benchmark::State& state)
{
    const std::string text = Text(Bytes);
    for (auto _ : state) {
        SHA1Context context;
        SHA1_Reset(&context);
        SHA1_Input(&context, text.data(), int32_t(text.size()));
        SHA1_Result(&context);
        char hex[41];
        SHA1_FormatHex(&context, hex);
        benchmark::DoNotOptimize(hex);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * Bytes);
}

template <int64_t Bytes>
void BM_MD5Ours(benchmark::State& state)
{
    Ours(state, Bytes, "md5_string_utf8", F_Md5StringUtf8);
}
template <int64_t Bytes>
void BM_SHA1Ours(benchmark::State& state)
{
    Ours(state, Bytes, "sha1_string_utf8", F_Sha1StringUtf8);
}

constexpr int64_t k1KiB = 1024;
constexpr int64_t k1MiB = 1024 * 1024;

}  // namespace

// Goal: at most a tenth over the bare contexts at 1 MiB, where the digest
// is the work. At 1 KiB the call road and the result text are a fixed
// share of a few microseconds: at most 1.5 there.
BENCH_GOAL_RATIO("digest_builtins_md5_1KiB", 1.5);
BENCHMARK(BM_MD5Ours<k1KiB>)->Name("digest_builtins_md5_1KiB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerMD5<k1KiB>)->Name("digest_builtins_md5_1KiB/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("digest_builtins_md5_1MiB", 1.1);
BENCHMARK(BM_MD5Ours<k1MiB>)->Name("digest_builtins_md5_1MiB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerMD5<k1MiB>)->Name("digest_builtins_md5_1MiB/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("digest_builtins_sha1_1KiB", 1.5);
BENCHMARK(BM_SHA1Ours<k1KiB>)->Name("digest_builtins_sha1_1KiB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerSHA1<k1KiB>)->Name("digest_builtins_sha1_1KiB/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("digest_builtins_sha1_1MiB", 1.1);
BENCHMARK(BM_SHA1Ours<k1MiB>)->Name("digest_builtins_sha1_1MiB/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerSHA1<k1MiB>)->Name("digest_builtins_sha1_1MiB/peer")->Unit(benchmark::kMicrosecond);
