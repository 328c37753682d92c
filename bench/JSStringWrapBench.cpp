// js_string_wrap_1mib: `new String` over a text of 1 MiB of ASCII: the
// wrapper gets one index property per unit, each name registered in the
// variable-name table, which starts empty every round. The peer, in the
// same run, builds the same number of index names into a plain
// std::vector<std::string>, sized for them first and written with
// std::to_chars, as the wrapper sizes its tables and writes its names. Its
// buffer, as the wrapper's large tables do (Platform/MemoryManager), asks
// for huge pages: with small pages most of the peer's time was the first
// touch of its 32 MiB, a fault every 4 KiB.
// Milliseconds per wrapper; both sides are first checked to make the same
// number of names. js_string_wrap_1mib_time: the wrapper alone against its
// bound of 100 ms.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <charconv>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"

namespace {

constexpr int32_t kUnits = 1 << 20;

// The wrapper's unit count ("length"), or -1 when it was not made.
int32_t WrapOnce(ScriptValue* text, ZQObjectBase** made)
{
    ScriptValue result;
    JS_NewStringObject(&result, nullptr, nullptr, 1, text);
    *made = result.Kind() == KIND_OBJECT ? result.obj : nullptr;
    if (*made == nullptr) return -1;
    ScriptValue length = ScriptValue::Unset();
    JS_Object_GetProperty(*made, &length, "length");
    return length.Kind() == KIND_NUMBER ? int32_t(length.real) : -1;
}

// The peer's allocator: blocks of 2 MiB and up start on a huge-page
// boundary and ask for huge pages, as the memory manager's do.
template <typename T>
struct SHugePageAllocator {
    using value_type = T;
    SHugePageAllocator() = default;
    template <typename U>
    explicit SHugePageAllocator(const SHugePageAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        constexpr size_t kHuge = size_t(2) << 20;
        const size_t bytes = n * sizeof(T);
        if (bytes < kHuge) return static_cast<T*>(::operator new(bytes));
        void* raw = nullptr;
        if (posix_memalign(&raw, kHuge, bytes) != 0) abort();
        madvise(raw, bytes & ~(kHuge - 1), MADV_HUGEPAGE);
        return static_cast<T*>(raw);
    }
    void deallocate(T* p, size_t n)
    {
        if (n * sizeof(T) < (size_t(2) << 20)) ::operator delete(p);
        else free(p);
    }
    bool operator==(const SHugePageAllocator&) const { return true; }
};

typedef std::vector<std::string, SHugePageAllocator<std::string>> TNames;

TNames IndexNames()
{
    TNames names;
    names.reserve(size_t(kUnits));
    for (int32_t i = 0; i < kUnits; ++i) {
        char name[16];
        const char* end = std::to_chars(name, name + sizeof name, i).ptr;
        names.emplace_back(name, size_t(end - name));
    }
    return names;
}

void WrapOurs(benchmark::State& state)
{
    CBenchWorld world;
    const std::string chars(size_t(kUnits), 'a');
    ScriptValue text;
    ScriptValue_SetString(&text, chars.c_str());
    ZQObjectBase* made = nullptr;
    const int32_t count = WrapOnce(&text, &made);
    ZQObjectBase::Free(made);
    if (count != int32_t(IndexNames().size())) {
        state.SkipWithError("the wrapper and the peer make different numbers of names");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Code_Variable_Free();
        state.ResumeTiming();
        benchmark::DoNotOptimize(WrapOnce(&text, &made));
        state.PauseTiming();
        ZQObjectBase::Free(made);
        state.ResumeTiming();
    }
    ScriptValue_Free(&text);
}

void WrapPeer(benchmark::State& state)
{
    for (auto _ : state) {
        const TNames names = IndexNames();
        benchmark::DoNotOptimize(names.data());
    }
}

}  // namespace

// Within three times the plain vector of names, and under 100 ms a
// wrapper.
BENCH_GOAL_RATIO("js_string_wrap_1mib", 3.0);
BENCHMARK(WrapOurs)->Name("js_string_wrap_1mib/ours")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(WrapPeer)->Name("js_string_wrap_1mib/peer")->Iterations(5)->Unit(benchmark::kMillisecond);
BENCH_GOAL_BOUND("js_string_wrap_1mib_time", 100.0, "ms");
BENCHMARK(WrapOurs)->Name("js_string_wrap_1mib_time/ours")->Iterations(5)->Unit(benchmark::kMillisecond);
