// number_to_text: the object runtime's number-to-text conversion
// (Number_FormatShortest, shortest round-trip digits, object-style layout)
// over the million seeded doubles of the number tests: random bit
// patterns, values in (0, 1), integers, powers of ten one unit either side,
// powers of two and subnormals. Nanoseconds per number. The peer is
// std::to_chars' shortest form on the same doubles. Goal: ratio at most 1.5.
//
// number_to_text_recorded: the same measurement against a fixed figure,
// not a run: 220.7 ns per number, recorded for another engine's
// float-to-text micro-benchmark on the reference machine. Goal: ratio at
// most 1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <charconv>
#include <cstdint>
#include <vector>

#include "Javascript/Number_Format.h"
#include "tests/Javascript/NumberSamples.h"

namespace {

constexpr size_t kNumbers = 1000000;
constexpr double kRecordedNanoseconds = 220.7;

const std::vector<double>& Samples()
{
    static const std::vector<double> samples = NumberSamples_Make(kNumbers);
    return samples;
}

// Runs convert over every sample once per iteration; the time of an
// iteration is the time per number. The text lengths are summed so the
// conversions cannot be left out.
template <typename TConvert>
void Measure(benchmark::State& state, TConvert convert)
{
    const std::vector<double>& samples = Samples();
    char buffer[256];
    size_t written = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (double value : samples) written += size_t(convert(buffer, value) - buffer);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / double(samples.size()));
    }
    benchmark::DoNotOptimize(written);
}

void NumberToTextOurs(benchmark::State& state)
{
    Measure(state, [](char* buffer, double value) {
        char* end = Number_FormatShortest(buffer, &value, 0, 256);
        return end != nullptr ? end : buffer;
    });
}

void NumberToTextPeer(benchmark::State& state)
{
    Measure(state, [](char* buffer, double value) { return std::to_chars(buffer, buffer + 256, value).ptr; });
}

void NumberToTextRecorded(benchmark::State& state)
{
    for (auto _ : state) state.SetIterationTime(kRecordedNanoseconds * 1e-9);
}

}  // namespace

BENCHMARK(NumberToTextOurs)->Name("number_to_text/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(NumberToTextPeer)->Name("number_to_text/peer")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(NumberToTextOurs)->Name("number_to_text_recorded/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(NumberToTextRecorded)->Name("number_to_text_recorded/peer")->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);
