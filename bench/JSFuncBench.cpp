// js_number_to_text: the object runtime's number-to-text conversion
// (JS_ToString of a number value, the new string value included) over the
// million seeded doubles of the number tests. Nanoseconds per number. The
// peer is std::to_chars' shortest form of the same doubles. Goal: ratio at
// most 1.5.
//
// js_text_to_number: JS_ToNumber of string values holding the shortest
// texts of those doubles. Nanoseconds per text. The peer is
// std::from_chars over the same texts. Goal: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "BenchGoals.h"
#include "Javascript/JS_Convert.h"
#include "tests/Javascript/NumberSamples.h"

namespace {

constexpr size_t kNumbers = 1000000;

using Clock = std::chrono::steady_clock;

const std::vector<double>& Samples()
{
    static const std::vector<double> samples = NumberSamples_Make(kNumbers);
    return samples;
}

const std::vector<std::string>& Texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        char buffer[64];
        for (double value : Samples()) made.emplace_back(buffer, std::to_chars(buffer, buffer + 64, value).ptr);
        return made;
    }();
    return texts;
}

template <typename TRun>
void PerItem(benchmark::State& state, size_t count, TRun run)
{
    for (auto _ : state) {
        const auto start = Clock::now();
        run();
        const std::chrono::duration<double> spent = Clock::now() - start;
        state.SetIterationTime(spent.count() / double(count));
    }
}

void NumberToTextOurs(benchmark::State& state)
{
    size_t written = 0;
    PerItem(state, Samples().size(), [&written] {
        ScriptValue text = ScriptValue::Unset();
        for (double value : Samples()) {
            const ScriptValue number = ScriptValue::FromReal(value);
            JS_ToString(&text, &number);
            written += size_t(text.str->length);
        }
        ScriptValue_Free(&text);
    });
    benchmark::DoNotOptimize(written);
}

void NumberToTextPeer(benchmark::State& state)
{
    size_t written = 0;
    char buffer[64];
    PerItem(state, Samples().size(), [&] {
        for (double value : Samples()) written += size_t(std::to_chars(buffer, buffer + 64, value).ptr - buffer);
    });
    benchmark::DoNotOptimize(written);
}

void TextToNumberOurs(benchmark::State& state)
{
    std::vector<ScriptValue> values(Texts().size());
    for (size_t i = 0; i < values.size(); ++i) ScriptValue_SetString(&values[i], Texts()[i].c_str());
    double sum = 0;
    PerItem(state, values.size(), [&] {
        ScriptValue number = ScriptValue::Unset();
        for (const ScriptValue& text : values) {
            JS_ToNumber(&number, &text);
            sum += number.real;
        }
    });
    benchmark::DoNotOptimize(sum);
}

void TextToNumberPeer(benchmark::State& state)
{
    double sum = 0;
    PerItem(state, Texts().size(), [&] {
        for (const std::string& text : Texts()) {
            double value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            sum += value;
        }
    });
    benchmark::DoNotOptimize(sum);
}

}  // namespace

BENCH_GOAL_RATIO("js_number_to_text", 1.5);
BENCHMARK(NumberToTextOurs)->Name("js_number_to_text/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(NumberToTextPeer)->Name("js_number_to_text/peer")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCH_GOAL_RATIO("js_text_to_number", 1.5);
BENCHMARK(TextToNumberOurs)->Name("js_text_to_number/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(TextToNumberPeer)->Name("js_text_to_number/peer")->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
