// buffer_typed_rw: 1,000,000 values of one data type (u8, s32, f64) written
// through IBuffer::Write into a grow buffer that starts at size 1, then read
// back through IBuffer::Read; the peer copies the same values with one
// memcpy each into a std::vector<uint8_t> that doubles as it fills, and
// back out. Both sides start from the values as game code holds them (real
// numbers for ours, the plain type for the peer) and sum what they read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Buffer/IBuffer.h"

namespace {

constexpr int32_t kValues = 1000000;

template <typename T>
T Nth(int32_t i)
{
    if constexpr (sizeof(T) == 1)
        return T(i & 0xFF);
    else if constexpr (sizeof(T) == 4)
        return T(i * 7 - 3000000);
    else
        return T(i) * 0.5;
}

template <typename T>
double ReadBack(const ScriptValue& value)
{
    if constexpr (sizeof(T) == 8)
        return value.real;
    else
        return value.i32;
}

template <typename T>
void Ours(benchmark::State& state, int32_t dataType)
{
    CBenchWorld world;
    std::vector<ScriptValue> values(kValues);
    for (int32_t i = 0; i < kValues; ++i) values[i] = ScriptValue::FromReal(double(Nth<T>(i)));
    for (auto _ : state) {
        IBuffer* buffer = new Buffer_Standard(1, BUFFER_GROW, 1);
        for (ScriptValue& value : values) buffer->Write(dataType, &value);
        buffer->Seek(BUFFER_SEEK_START, 0);
        ScriptValue read;
        double sum = 0.0;
        for (int32_t i = 0; i < kValues; ++i) {
            buffer->Read(dataType, &read);
            sum += ReadBack<T>(read);
        }
        benchmark::DoNotOptimize(sum);
        delete buffer;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * int64_t(sizeof(T)) * 2);
}

template <typename T>
void Peer(benchmark::State& state)
{
    std::vector<T> values(kValues);
    for (int32_t i = 0; i < kValues; ++i) values[i] = Nth<T>(i);
    for (auto _ : state) {
        std::vector<uint8_t> bytes(1);
        size_t position = 0;
        for (const T& value : values) {
            while (position + sizeof(T) > bytes.size()) bytes.resize(bytes.size() * 2);
            memcpy(bytes.data() + position, &value, sizeof(T));
            position += sizeof(T);
        }
        benchmark::DoNotOptimize(bytes.data());
        double sum = 0.0;
        for (position = 0; position + sizeof(T) <= size_t(kValues) * sizeof(T); position += sizeof(T)) {
            T read;
            memcpy(&read, bytes.data() + position, sizeof(T));
            sum += double(read);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kValues * int64_t(sizeof(T)) * 2);
}

void BM_U8Ours(benchmark::State& state)
{
    Ours<uint8_t>(state, BUFFER_U8);
}
void BM_U8Peer(benchmark::State& state)
{
    Peer<uint8_t>(state);
}
void BM_S32Ours(benchmark::State& state)
{
    Ours<int32_t>(state, BUFFER_S32);
}
void BM_S32Peer(benchmark::State& state)
{
    Peer<int32_t>(state);
}
void BM_F64Ours(benchmark::State& state)
{
    Ours<double>(state, BUFFER_F64);
}
void BM_F64Peer(benchmark::State& state)
{
    Peer<double>(state);
}

}  // namespace

// Goal for each type: time ratio at most 4 (a real number converted and
// range-checked per value against one memcpy).
BENCH_GOAL_RATIO("buffer_typed_rw_u8", 4);
BENCHMARK(BM_U8Ours)->Name("buffer_typed_rw_u8/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_U8Peer)->Name("buffer_typed_rw_u8/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("buffer_typed_rw_s32", 4);
BENCHMARK(BM_S32Ours)->Name("buffer_typed_rw_s32/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_S32Peer)->Name("buffer_typed_rw_s32/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("buffer_typed_rw_f64", 4);
BENCHMARK(BM_F64Ours)->Name("buffer_typed_rw_f64/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_F64Peer)->Name("buffer_typed_rw_f64/peer")->Unit(benchmark::kMillisecond);
