// number_to_text: the object runtime's number-to-text conversion
// (Number_FormatShortest, shortest round-trip digits, object-style layout)
// over the million seeded doubles of the number tests: random bit
// patterns, values in (0, 1), integers, powers of ten one unit either side,
// powers of two and subnormals. Nanoseconds per number. The peer is
// std::to_chars' shortest form on the same doubles. Before timing, every
// sample's text from each side is read back with std::from_chars and must
// give the sample again (the layouts differ: 1e+21 against 1e21; -0
// reads back equal to 0, a not-a-number as one).
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "BenchGoals.h"
#include "Javascript/Number_Format.h"
#include "tests/Javascript/NumberSamples.h"

namespace {

constexpr size_t kNumbers = 1000000;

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
    for (double value : samples) {
        const char* end = convert(buffer, value);
        double back = 0;
        const std::from_chars_result read = std::from_chars(buffer, end, back);
        if (read.ec != std::errc() || read.ptr != end || !(std::isnan(value) ? std::isnan(back) : back == value)) {
            state.SkipWithError(("a text does not read back as its number: " + std::string(static_cast<const char*>(buffer), end)).c_str());
            return;
        }
    }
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

}  // namespace

BENCH_GOAL_RATIO("number_to_text", 1.5);
BENCHMARK(NumberToTextOurs)->Name("number_to_text/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(NumberToTextPeer)->Name("number_to_text/peer")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
