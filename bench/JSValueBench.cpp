// js_json_parse_stringify: JSON.parse then JSON.stringify of 1 MiB of
// seeded JSON (an object of nested objects and arrays, texts with
// escapes, reals and integers, words; a few hundred members at the top,
// each an object nested six deep), through the object runtime's
// natives. Milliseconds per round, the mean of five; the objects are
// freed between rounds.
// The runtime writes a parsed Array as the object of its enumerable
// names, none, where node writes its elements: our text is the shorter.
// The peer is node's native JSON on the same text (bench/js/
// json_parse_stringify.js). Goal: ratio at most 3.
//
// js_number_format: toFixed(2), toExponential(3) and toPrecision(6) of a
// million seeded doubles on Number objects, each call making its string.
// Nanoseconds per call. The peer is std::to_chars with the same precisions
// into a buffer. Goal: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchPeers.h"
#include "BenchWorld.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_JsonObject.h"
#include "Javascript/JS_Number.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_StandardObjects.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kJsonBytes = 1 << 20;
constexpr size_t kNumbers = 1000000;

// Keys 0 and 1 are addressed without names (an Array's element store is
// key 1), as a loaded game's instance variables keep them; and a plain
// Object prototype, as JS_Init makes one.
void StartRuntime()
{
    ZQObjectBase* probe = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    Code_Variable_FindOrAddSlot(probe, "[[key 0]]");
    Code_Variable_FindOrAddSlot(probe, "[[key 1]]");
    ZQObjectBase::Free(probe);
    JS_ObjectPrototype = JS_MakePlainObject();
}

// ================================================================ JSON ===

class CJsonText {
public:
    std::string Make()
    {
        for (int32_t i = 0; m_text.size() < kJsonBytes; ++i) {
            m_text += m_text.empty() ? "{\"e" : ", \"e";
            m_text += std::to_string(i) + "\": ";
            Object(6);
        }
        m_text += "}";
        return m_text;
    }

private:
    int32_t Pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(m_random); }

    void Value(int32_t depth)
    {
        const int32_t kind = Pick(depth > 0 ? 10 : 6);
        if (kind < 2) return Number();
        if (kind < 4) return String();
        if (kind == 4) return Word();
        if (kind == 5) return Number();
        if (kind < 8) return Object(depth);
        Array(depth);
    }

    void Number()
    {
        char text[40];
        const double x = std::uniform_real_distribution<double>(-1000, 1000)(m_random);
        if (Pick(2) == 0)
            std::snprintf(text, sizeof text, "%d", int32_t(x * 1000));
        else
            std::snprintf(text, sizeof text, "%.6g", x);
        m_text += text;
    }

    void String()
    {
        static const char* kWords[] = {"alpha", "beta", "gamma", "level", "score", "name", "tile", "enemy",
                                       "\\n", "\\\"", "caf\\u00e9", "\xC3\xA9t\xC3\xA9", "x y z", "\\/"};
        m_text += '"';
        for (int32_t n = 1 + Pick(4); n > 0; --n) m_text += kWords[Pick(14)];
        m_text += '"';
    }

    void Word() { m_text += std::vector<const char*>{"true", "false", "null"}[size_t(Pick(3))]; }

    void Object(int32_t depth)
    {
        static const char* kKeys[] = {"id", "x", "y", "speed", "name", "hp", "items", "tags", "owner", "room"};
        m_text += '{';
        const int32_t count = 1 + Pick(6);
        for (int32_t i = 0; i < count; ++i) {
            m_text += i != 0 ? ", \"" : "\"";
            m_text += kKeys[(i + Pick(2)) % 10];
            m_text += std::to_string(i);
            m_text += "\": ";
            Value(depth - 1);
        }
        m_text += '}';
    }

    void Array(int32_t depth)
    {
        m_text += '[';
        const int32_t count = Pick(8);
        for (int32_t i = 0; i < count; ++i) {
            if (i != 0) m_text += ", ";
            Value(depth - 1);
        }
        m_text += ']';
    }

    std::mt19937_64 m_random{1048576};
    std::string m_text;
};

const std::string& JsonText()
{
    static const std::string text = CJsonText().Make();
    return text;
}

void FreeObjects()
{
    GC_Enabled = true;
    GC_FreeAllObjects();
    JS_ResetExceptions();
    StartRuntime();
}

void JsonOurs(benchmark::State& state)
{
    CBenchWorld world;
    StartRuntime();
    ScriptValue text;
    ScriptValue_CreateString(&text, JsonText().c_str());
    size_t written = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ScriptValue parsed;
        JS_Json_Parse(&parsed, nullptr, nullptr, 1, &text);
        ScriptValue out;
        JS_Json_Stringify(&out, nullptr, nullptr, 1, &parsed);
        const std::chrono::duration<double> spent = Clock::now() - start;
        if (out.Kind() != KIND_STRING) {
            state.SkipWithError("no text");
            return;
        }
        written += size_t(out.str->length);
        state.SetIterationTime(spent.count());
        FreeObjects();
    }
    benchmark::DoNotOptimize(written);
    ScriptValue_Free(&text);
}

void JsonPeer(benchmark::State& state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("js_json_bench_" + std::to_string(getpid()) + ".json")).string();
    std::ofstream(path, std::ios::binary) << JsonText();
    Bench_ScriptPeer(state, "/usr/bin/node", "js/json_parse_stringify.js", 1e-3, path);
    std::filesystem::remove(path);
}

// ======================================================= number format ===

const std::vector<double>& FormatSamples()
{
    static const std::vector<double> samples = [] {
        std::mt19937_64 random(1000000);
        std::uniform_real_distribution<double> unit(-1, 1);
        std::uniform_int_distribution<int32_t> magnitude(-8, 12);
        std::vector<double> values(kNumbers);
        for (double& x : values) x = unit(random) * std::pow(10.0, magnitude(random));
        return values;
    }();
    return samples;
}

template <typename TFormat>
void MeasureFormats(benchmark::State& state, TFormat format)
{
    const std::vector<double>& samples = FormatSamples();
    size_t written = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (double x : samples) written += format(x);
        const std::chrono::duration<double> spent = Clock::now() - start;
        state.SetIterationTime(spent.count() / (3.0 * double(samples.size())));
    }
    benchmark::DoNotOptimize(written);
}

void FormatOurs(benchmark::State& state)
{
    CBenchWorld world;
    StartRuntime();
    ZQObjectBase* number = JS_MakePlainObject();
    number->className = "Number";
    ScriptValue* primitive = number->GetOrAddPropertyByName("[[PrimitiveValue]]");
    auto* self = reinterpret_cast<CInstance*>(number);
    ScriptValue digits[3] = {ScriptValue::FromReal(2), ScriptValue::FromReal(3), ScriptValue::FromReal(6)};
    MeasureFormats(state, [&](double x) {
        *primitive = ScriptValue::FromReal(x);
        ScriptValue text;
        size_t length = 0;
        JS_Number_ToFixed(&text, self, self, 1, &digits[0]);
        length += size_t(text.str->length);
        JS_Number_ToExponential(&text, self, self, 1, &digits[1]);
        length += size_t(text.str->length);
        JS_Number_ToPrecision(&text, self, self, 1, &digits[2]);
        return length + size_t(text.str->length);
    });
}

void FormatPeer(benchmark::State& state)
{
    MeasureFormats(state, [](double x) {
        char text[64];
        size_t length = size_t(std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2).ptr - text);
        length += size_t(std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 3).ptr - text);
        return length + size_t(std::to_chars(text, text + sizeof text, x, std::chars_format::general, 6).ptr - text);
    });
}

}  // namespace

BENCHMARK(JsonOurs)->Name("js_json_parse_stringify/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonPeer)->Name("js_json_parse_stringify/peer")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatOurs)->Name("js_number_format/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(FormatPeer)->Name("js_number_format/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
