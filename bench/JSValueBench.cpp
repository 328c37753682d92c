// js_json_parse_stringify: JSON.parse then JSON.stringify of 1 MiB of
// seeded JSON (an object of nested objects, texts with escapes, reals and
// integers, nulls; a few hundred members at the top, each an object nested
// six deep, and no arrays), through the object runtime's natives.
// Milliseconds per round, the mean of five; the objects are freed between
// rounds. The peer is node's native JSON on the same text (bench/js/
// json_parse_stringify.js). Before timing, both sides' texts are read
// back by json-c and must hold the same values: the texts themselves
// cannot match, as the runtime lays its text out with spaces, in its own
// member order and with every number in six-decimal fixed notation, node
// compactly, in insertion order and in shortest form. So the reals of the
// input have three decimals, which both write without loss, and it holds
// no true or false, which the runtime writes as 1 and 0. Goal: ratio at
// most 3.
//
// js_json_parse_stringify_arrays: the same with arrays among the values.
// The runtime writes a parsed Array as the object of its enumerable names,
// none: "{}". The peer writes arrays the same way (node's JSON.stringify
// with a replacer that gives {} for an array), so both texts again hold
// the same values, checked the same way. Goal: ratio at most 3.//
// js_number_format: toFixed(2), toExponential(3) and toPrecision(6) of a
// million seeded doubles on Number objects, each call making its string.
// Nanoseconds per call. The peer is std::to_chars with the same precisions
// into a buffer. Goal: ratio at most 1.5.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchGoals.h"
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
    explicit CJsonText(bool arrays) : m_arrays(arrays) {}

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
        if (kind < 8 || !m_arrays) return Object(depth);
        Array(depth);
    }

    void Number()
    {
        char text[40];
        const double x = std::uniform_real_distribution<double>(-1000, 1000)(m_random);
        if (Pick(2) == 0)
            std::snprintf(text, sizeof text, "%d", int32_t(x * 1000));
        else
            std::snprintf(text, sizeof text, "%.3f", x);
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

    // Not true or false: the runtime writes a boolean as the number 1 or 0.
    void Word() { m_text += "null"; }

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

    bool m_arrays;
    std::mt19937_64 m_random{1048576};
    std::string m_text;
};

const std::string& JsonText(bool arrays)
{
    static const std::string plain = CJsonText(false).Make();
    static const std::string withArrays = CJsonText(true).Make();
    return arrays ? withArrays : plain;
}

// The peer's arguments: the input file, the way arrays are written and,
// when `output` is not empty, the file its text goes to.
std::string JsonPeerArguments(const std::string& input, bool arrays, const std::string& output = "")
{
    return input + (arrays ? " arrays-as-objects" : " plain") + (output.empty() ? "" : " " + output);
}

std::string TempPath(const char* what)
{
    return (std::filesystem::temp_directory_path() /
            ("js_json_bench_" + std::to_string(getpid()) + "_" + what))
        .string();
}

void FreeObjects()
{
    GC_Enabled = true;
    GC_FreeAllObjects();
    JS_ResetExceptions();
    StartRuntime();
}

// Ours: one parse and write of the text; empty when it made no text.
std::string OursJsonText(ScriptValue& text)
{
    ScriptValue parsed;
    JS_Json_Parse(&parsed, nullptr, nullptr, 1, &text);
    ScriptValue out;
    JS_Json_Stringify(&out, nullptr, nullptr, 1, &parsed);
    if (out.Kind() != KIND_STRING) return std::string();
    return std::string(ScriptValue_GetText(&out), size_t(out.str->length));
}

// Whether two read-back texts hold the same values: members by name in any
// order, numbers by value (the runtime writes 5 as 5.000000, node as 5).
bool SameJson(json_object* a, json_object* b)
{
    const json_type ta = json_object_get_type(a), tb = json_object_get_type(b);
    const auto number = [](json_type t) { return t == json_type_int || t == json_type_double; };
    if (number(ta) && number(tb)) return json_object_get_double(a) == json_object_get_double(b);
    if (ta != tb) return false;
    switch (ta) {
    case json_type_null:
        return true;
    case json_type_boolean:
        return json_object_get_boolean(a) == json_object_get_boolean(b);
    case json_type_string:
        return json_object_get_string_len(a) == json_object_get_string_len(b) &&
               std::string(json_object_get_string(a)) == std::string(json_object_get_string(b));
    case json_type_array: {
        const size_t n = json_object_array_length(a);
        if (n != json_object_array_length(b)) return false;
        for (size_t i = 0; i < n; ++i)
            if (!SameJson(json_object_array_get_idx(a, i), json_object_array_get_idx(b, i))) return false;
        return true;
    }
    case json_type_object: {
        if (json_object_object_length(a) != json_object_object_length(b)) return false;
        json_object_object_foreach(a, key, value)
        {
            json_object* other = nullptr;
            if (!json_object_object_get_ex(b, key, &other) || !SameJson(value, other)) return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Empty when both sides write the same values for the input; otherwise what
// differs. Found once per input and remembered, for both sides.
const std::string& JsonMismatch(bool arrays)
{
    static std::string found[2];
    static bool checked[2] = {false, false};
    std::string& mismatch = found[arrays ? 1 : 0];
    if (checked[arrays ? 1 : 0]) return mismatch;
    checked[arrays ? 1 : 0] = true;
    std::string ours;
    {
        CBenchWorld world;
        StartRuntime();
        ScriptValue text;
        ScriptValue_CreateString(&text, JsonText(arrays).c_str());
        ours = OursJsonText(text);
        ScriptValue_Free(&text);
        FreeObjects();
    }
    const std::string input = TempPath("in.json"), output = TempPath("out.json");
    std::ofstream(input, std::ios::binary) << JsonText(arrays);
    const double figure =
        Bench_ScriptFigure("/usr/bin/node", "js/json_parse_stringify.js", JsonPeerArguments(input, arrays, output));
    std::ifstream in(output, std::ios::binary);
    const std::string peer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(input);
    std::filesystem::remove(output);
    if (figure <= 0 || peer.empty()) {
        mismatch = "node gave no text";
    } else {
        json_object* oursTree = json_tokener_parse(ours.c_str());
        json_object* peerTree = json_tokener_parse(peer.c_str());
        if (oursTree == nullptr) mismatch = "ours wrote no JSON";
        else if (peerTree == nullptr) mismatch = "node wrote no JSON";
        else if (!SameJson(oursTree, peerTree)) mismatch = "the two texts hold different values";
        json_object_put(oursTree);
        json_object_put(peerTree);
    }
    return mismatch;
}

void JsonOurs(benchmark::State& state, bool arrays)
{
    if (!JsonMismatch(arrays).empty()) {
        state.SkipWithError(JsonMismatch(arrays).c_str());
        return;
    }
    CBenchWorld world;
    StartRuntime();
    ScriptValue text;
    ScriptValue_CreateString(&text, JsonText(arrays).c_str());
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

void JsonPeer(benchmark::State& state, bool arrays)
{
    if (!JsonMismatch(arrays).empty()) {
        state.SkipWithError(JsonMismatch(arrays).c_str());
        return;
    }
    const std::string path = TempPath("in.json");
    std::ofstream(path, std::ios::binary) << JsonText(arrays);
    Bench_ScriptPeer(state, "/usr/bin/node", "js/json_parse_stringify.js", 1e-3, JsonPeerArguments(path, arrays));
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

BENCH_GOAL_RATIO("js_json_parse_stringify", 3);
BENCHMARK_CAPTURE(JsonOurs, plain, false)->Name("js_json_parse_stringify/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JsonPeer, plain, false)->Name("js_json_parse_stringify/peer")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("js_json_parse_stringify_arrays", 3);
BENCHMARK_CAPTURE(JsonOurs, arrays, true)->Name("js_json_parse_stringify_arrays/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(JsonPeer, arrays, true)->Name("js_json_parse_stringify_arrays/peer")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("js_number_format", 1.5);
BENCHMARK(FormatOurs)->Name("js_number_format/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCHMARK(FormatPeer)->Name("js_number_format/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
