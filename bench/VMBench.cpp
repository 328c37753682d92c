// vm_dispatch: 10,000 straight-line assignments of one local variable to
// another (PushLoc, then the pre-decoded local pop) in one bytecode entry
// over 16 locals, the entry run 100 times through VM_Execute with the fast
// loop. Nanoseconds per assignment. The peer is Debian's lua5.4 running a
// loaded chunk of the same 10,000 assignments over 16 locals 100 times,
// timed inside by os.clock; ours is timed the same way, in the running
// thread's processor time (os.clock counts that of the single-threaded
// lua5.4), so that a loaded machine does not charge ours for time it
// spent waiting.
//
// vm_predecode: pre-decoding 1 MiB of mixed instructions (pushes of
// constants and locals with their operands, local pops, discards,
// duplications, forward branches and calls of constant targets): both
// walks, the checks, the offset map and the handler array. Nanoseconds per
// instruction. The peer is a walk that only sums the instructions'
// lengths. Verification is not part of it: it runs before a buffer's first
// instruction runs, once per buffer.
//
// vm_verify: verifying 1 MiB of such instructions in balanced groups (each
// group leaves the stack as it found it), pre-decoded beforehand: the
// walk over the paths with the type sequences. Nanoseconds per
// instruction, against the same walk summing lengths.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Code/VM_Buffer.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Verify.h"
#include "Platform/MemoryManager.h"
#include "support/VMAssembler.h"

namespace {

constexpr int32_t kAssignments = 10000;
constexpr int32_t kRuns = 100;
constexpr int32_t kLocals = 16;
constexpr int32_t kPredecodeBytes = 1 << 20;

using Clock = std::chrono::steady_clock;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

VMAssembler Assignments()
{
    VMAssembler code;
    for (int32_t i = 0; i < kLocals; ++i) code.PushI(int16_t(i)).Pop(-7, kVMSlotIdBase + i, VM_TYPE_INT32);
    for (int32_t i = 0; i < kAssignments; ++i) code.PushLocal(i % kLocals).PopLocal((i + 1) % kLocals);
    return code;
}

void DispatchOurs(benchmark::State& state)
{
    CBenchWorld world;
    SAssembledGameSetup setup;
    setup.localCount = kLocals;
    CAssembledGame game(Assignments(), setup);
    CCode* code = game.Entry(0);
    VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    for (auto _ : state) {
        const double start = ThreadSeconds();
        for (int32_t run = 0; run < kRuns; ++run) VM_Execute(code, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        state.SetIterationTime((ThreadSeconds() - start) / (double(kRuns) * kAssignments));
    }
}

// The lua5.4 script: the same assignments as one loaded chunk, run once to
// warm up, then timed over the runs; prints nanoseconds per assignment.
std::string LuaScript()
{
    return "local n, runs, locals = " + std::to_string(kAssignments) + ", " + std::to_string(kRuns) + ", " +
           std::to_string(kLocals) + R"(
local names, zeros = {}, {}
for i = 0, locals - 1 do names[#names + 1] = "l" .. i; zeros[#zeros + 1] = tostring(i) end
local parts = {"local " .. table.concat(names, ",") .. " = " .. table.concat(zeros, ",")}
for i = 0, n - 1 do parts[#parts + 1] = string.format("l%d = l%d", (i + 1) % locals, i % locals) end
local chunk = assert(load(table.concat(parts, "\n")))
chunk()
local start = os.clock()
for r = 1, runs do chunk() end
print(string.format("%.6f", (os.clock() - start) / (runs * n) * 1e9))
)";
}

double LuaNanoseconds()
{
    const std::string path = "/tmp/vm_dispatch_peer_" + std::to_string(getpid()) + ".lua";
    FILE* script = fopen(path.c_str(), "w");
    if (script == nullptr) return -1;
    fputs(LuaScript().c_str(), script);
    fclose(script);
    FILE* lua = popen(("/usr/bin/lua5.4 " + path).c_str(), "r");
    double nanoseconds = -1;
    if (lua != nullptr && fscanf(lua, "%lf", &nanoseconds) != 1) nanoseconds = -1;
    if (lua != nullptr) pclose(lua);
    remove(path.c_str());
    return nanoseconds;
}

void DispatchPeer(benchmark::State& state)
{
    for (auto _ : state) {
        const double nanoseconds = LuaNanoseconds();
        if (nanoseconds <= 0) {
            state.SkipWithError("lua5.4 did not run");
            return;
        }
        state.SetIterationTime(nanoseconds * 1e-9);
    }
}

// 1 MiB of instructions of the kinds code is made of, fixed seed.
std::vector<uint32_t> MixedCode(int32_t* count)
{
    std::mt19937 random(53u);
    VMAssembler code;
    *count = 0;
    while (code.Size() < kPredecodeBytes - 16) {
        switch (random() % 8) {
        case 0: code.PushI(int16_t(random() % 100)); break;
        case 1: code.PushLocal(int32_t(random() % kLocals)); break;
        case 2: code.PopLocal(int32_t(random() % kLocals)); break;
        case 3: code.PushDouble(0.5); break;
        case 4: code.PopNull(VM_TYPE_VARIABLE); break;
        case 5: code.Dup(VM_TYPE_VARIABLE); break;
        case 6: code.BranchBy(VM_OP_B, 1); break;
        default: code.Call(int32_t(random() % 200000), 1); break;
        }
        ++*count;
    }
    return code.Words();
}

// 1 MiB of balanced groups of the same kinds of instructions, fixed seed.
std::vector<uint32_t> BalancedCode(int32_t* count)
{
    std::mt19937 random(53u);
    VMAssembler code;
    *count = 0;
    const auto local = [&random] { return int32_t(random() % kLocals); };
    while (code.Size() < kPredecodeBytes - 64) {
        switch (random() % 6) {
        case 0: code.PushI(int16_t(random() % 100)).PopNull(VM_TYPE_INT32); *count += 2; break;
        case 1: code.PushLocal(local()).PopLocal(local()); *count += 2; break;
        case 2: code.PushDouble(0.5).Pop(-7, kVMSlotIdBase + local(), VM_TYPE_DOUBLE); *count += 2; break;
        case 3: code.PushLocal(local()).Dup(VM_TYPE_VARIABLE).PopNull(VM_TYPE_VARIABLE).PopNull(VM_TYPE_VARIABLE); *count += 4; break;
        case 4: code.BranchBy(VM_OP_B, 1); *count += 1; break;
        default: code.PushLocal(local()).Call(int32_t(random() % 100000), 1).PopNull(VM_TYPE_VARIABLE); *count += 3; break;
        }
    }
    return code.Words();
}

void VerifyOurs(benchmark::State& state)
{
    CBenchWorld world;
    int32_t count = 0;
    const std::vector<uint32_t> words = BalancedCode(&count);
    const SVMDecodeLimits limits = {1000, kLocals, kLocals};
    for (auto _ : state) {
        auto* copy = static_cast<uint32_t*>(MemoryManager_Alloc(words.size() * 4, __FILE__, __LINE__, false));
        memcpy(copy, words.data(), words.size() * 4);
        VMBuffer* buffer = new VMBuffer(copy, int32_t(words.size() * 4), 0, 0);
        if (!buffer->PreDecode(limits)) {
            delete buffer;
            state.SkipWithError("the code was not decoded");
            return;
        }
        char error[200] = "";
        const auto start = Clock::now();
        const bool verified = VM_Verify(buffer, 0, error, sizeof error);
        const std::chrono::duration<double> spent = Clock::now() - start;
        delete buffer;
        if (!verified) {
            state.SkipWithError(error);
            return;
        }
        state.SetIterationTime(spent.count() / count);
    }
}

// A walk that sums the lengths of `words`, per instruction.
void SumLengths(benchmark::State& state, const std::vector<uint32_t>& words, int32_t count)
{
    const int32_t size = int32_t(words.size() * 4);
    for (auto _ : state) {
        const auto start = Clock::now();
        int64_t sum = 0;
        for (int32_t offset = 0; offset < size;) {
            const uint32_t word = words[size_t(offset / 4)];
            const int32_t length = (word & kVMOperandFlag) != 0 ? 4 + VM_OperandSizeTable[(word >> 16) & 0xF] : 4;
            sum += length;
            offset += length;
        }
        benchmark::DoNotOptimize(sum);
        const std::chrono::duration<double> spent = Clock::now() - start;
        state.SetIterationTime(spent.count() / count);
    }
}

void VerifyPeer(benchmark::State& state)
{
    int32_t count = 0;
    const std::vector<uint32_t> words = BalancedCode(&count);
    SumLengths(state, words, count);
}

void PredecodeOurs(benchmark::State& state)
{
    CBenchWorld world;
    int32_t count = 0;
    const std::vector<uint32_t> words = MixedCode(&count);
    const SVMDecodeLimits limits = {1000, kLocals, kLocals};
    for (auto _ : state) {
        auto* copy = static_cast<uint32_t*>(MemoryManager_Alloc(words.size() * 4, __FILE__, __LINE__, false));
        memcpy(copy, words.data(), words.size() * 4);
        VMBuffer* buffer = new VMBuffer(copy, int32_t(words.size() * 4), 0, 0);
        const auto start = Clock::now();
        const bool decoded = buffer->PreDecode(limits);
        const std::chrono::duration<double> spent = Clock::now() - start;
        benchmark::DoNotOptimize(decoded);
        delete buffer;
        state.SetIterationTime(spent.count() / count);
    }
}

void PredecodePeer(benchmark::State& state)
{
    int32_t count = 0;
    const std::vector<uint32_t> words = MixedCode(&count);
    SumLengths(state, words, count);
}

}  // namespace

// Goals: vm_dispatch at most 1.5 times lua5.4; vm_predecode at most 3
// times the walk that sums lengths.
BENCH_GOAL_RATIO("vm_dispatch", 1.5);
BENCHMARK(DispatchOurs)->Name("vm_dispatch/ours")->UseManualTime()->Iterations(10)->Unit(benchmark::kNanosecond);
BENCHMARK(DispatchPeer)->Name("vm_dispatch/peer")->UseManualTime()->Iterations(3)->Unit(benchmark::kNanosecond);
BENCH_GOAL_RATIO("vm_predecode", 3);
BENCHMARK(PredecodeOurs)->Name("vm_predecode/ours")->UseManualTime()->Iterations(20)->Unit(benchmark::kNanosecond);
BENCHMARK(PredecodePeer)->Name("vm_predecode/peer")->UseManualTime()->Iterations(20)->Unit(benchmark::kNanosecond);
// vm_verify: at most 4 times the walk that sums lengths: the bar of
// pre-decoding and one more for the type sequences it keeps per path. It
// runs once per buffer, before the buffer's first instruction.
BENCH_GOAL_RATIO("vm_verify", 4);
BENCHMARK(VerifyOurs)->Name("vm_verify/ours")->UseManualTime()->Iterations(20)->Unit(benchmark::kNanosecond);
BENCHMARK(VerifyPeer)->Name("vm_verify/peer")->UseManualTime()->Iterations(20)->Unit(benchmark::kNanosecond);
