#include "Debug/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/Timing.h"
#include "Support/LoadSave.h"
#include "Support/RunSwitches.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

bool Profiler_Active = false;

namespace {

constexpr const char* kSectionNames[kProfileSectionCount] = {
    "HandleCollision",  "Collision_Instance", "Compute_BoundingBox",    "PreciseCollision",
    "HandleStep",       "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists",
    "HandleAlarm",      "HandleMouse",        "HandleOther",            "ParticleSystem_UpdateAll",
    "DrawRoom",         "DrawTheRoom",        "GraphicsFlush",          "SpriteDraw",
    "SpriteDrawSimple", "SoundTick",          "ProcessMessages",        "Mainloop_Process",
    "RoomSpeedSync",    "DoAStep",            "RoundTrip",              "ProfileCode",
    "TickDebugger",     "Start_Frame",        "End_Frame",
};

// Indexed by the platform's os_type number.
constexpr const char* kPlatformNames[] = {
    "Win32", "MacOSX", "PSP",   "iOS",  "Android", "Symbian", "Linux", "WindowsPhone", "Tizen", "Windows8Native",
    "WiiU",  "3DS",    "PSVita", "BB10", "PS4",     "XboxOne", "PS3",   "Xbox360",      "Windows UWP",
};

constexpr int32_t kStackStart = 10;
constexpr int32_t kStackGrowth = 10;
constexpr int32_t kNodeStart = 128;
constexpr int32_t kFrameDetailStart = 32768;
constexpr int32_t kDetailKindScale = 100000;
constexpr int32_t kLineCapacity = 1022;
constexpr uint32_t kKeyIdMask = 0x0FFFFFFF;

struct SSectionEntry {
    int32_t kind;
    int32_t id;
    int32_t node;
    uint64_t start;
};

// Key: kind in the top 4 bits, id in the low 28. Times are microseconds;
// `pending` holds counter ticks of the running frame not yet converted,
// `carry` the fraction of a microsecond the conversions left over.
struct SProfileNode {
    uint32_t key;
    uint64_t calls;
    uint64_t time;
    int32_t firstChild;   // -1 none
    int32_t nextSibling;  // -1 none
    int32_t frameTime;
    uint64_t pending;
    double carry;
};

// A growable array in a memory-manager block.
template <typename T>
struct SGrowable {
    T* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    bool Reserve(int32_t wanted)
    {
        if (wanted <= capacity) return true;
        void* block = MemoryManager_Realloc(items, uint64_t(wanted) * sizeof(T), __FILE__, __LINE__);
        if (block == nullptr) return false;
        items = static_cast<T*>(block);
        capacity = wanted;
        return true;
    }
    void Free()
    {
        MemoryManager_Free(items);
        *this = SGrowable();
    }
};

// Times within a frame are read in one of two units. With a replaced clock
// (tests) every reading is Timing_Time's, in microseconds, exactly as the
// clock answers. With the system clock and a processor counter that ticks
// at one rate in every power state, sections read the counter, which costs
// a fraction of a clock reading; the ticks are converted to microseconds at
// the end of the frame with a rate measured against the clock since the
// first counted frame.
struct SProfiler {
    // In the frame's unit.
    uint64_t overhead = 0;
    uint64_t lastOverhead = 0;
    SGrowable<SSectionEntry> stack;
    SGrowable<SProfileNode> nodes;
    bool initialised = false;
    bool enabled = false;
    bool stopped = false;
    bool inFrame = false;
    bool perFrameDetail = false;
    bool dump = false;
    char* dumpPath = nullptr;
    uint64_t lastDumpTime = 0;
    const char** codeNames = nullptr;
    int32_t dumpInterval = 0;
    int32_t frameCount = 0;
    uint32_t builtinCount = 0;
    uint32_t codeCount = 0;
    uint64_t frameStart = 0;
    uint64_t frameTimeTotal = 0;
    uint64_t framePeriodTotal = 0;
    uint64_t stepStart = 0;
    uint64_t stepTimeTotal = 0;
    uint64_t lastStepTime = 0;
    int32_t currentNode = 0;
    SGrowable<int32_t> frameDetail;
    // Counter ticks in place of microseconds in the running frame.
    bool ticks = false;
    uint64_t frameStartTicks = 0;
    // The clock and counter readings the rate is measured from, and the
    // rate (0 until measured).
    bool rateBase = false;
    uint64_t baseMicros = 0;
    uint64_t baseTicks = 0;
    double microsPerTick = 0.0;
    // Nodes holding pending ticks, and the step's ticks not yet converted.
    SGrowable<int32_t> touched;
    bool stepPending = false;
    uint64_t stepTicks = 0;
};

SProfiler s_profiler;
TProfilerObserver s_observer = nullptr;

uint64_t Now() { return uint64_t(Timing_Time()); }

#if defined(__x86_64__) || defined(__i386__)
bool CounterIsInvariant()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000007u) return false;
    if (__get_cpuid(0x80000007u, &a, &b, &c, &d) == 0) return false;
    return (d & (1u << 8)) != 0;
}
uint64_t ReadCounter() { return __rdtsc(); }
#else
bool CounterIsInvariant() { return false; }
uint64_t ReadCounter() { return 0; }
#endif

const bool s_counterUsable = CounterIsInvariant();

// A reading in the frame's unit.
inline uint64_t Read(const SProfiler& p) { return p.ticks ? ReadCounter() : Now(); }

// b - a in the frame's unit; counters of two cores may disagree by a few
// ticks, so a counter span never goes below 0.
inline uint64_t Span(const SProfiler& p, uint64_t a, uint64_t b)
{
    if (p.ticks && b < a) return 0;
    return b - a;
}

uint64_t TicksToMicros(const SProfiler& p, uint64_t ticks) { return uint64_t(double(ticks) * p.microsPerTick + 0.5); }

// A span of the frame's unit in microseconds.
uint64_t ToMicros(const SProfiler& p, uint64_t units) { return p.ticks ? TicksToMicros(p, units) : units; }

// Converts the pending ticks of every node and of the step with the rate
// known now.
void FlushPending(SProfiler& p)
{
    for (int32_t i = 0; i < p.touched.count; ++i) {
        SProfileNode& node = p.nodes.items[p.touched.items[i]];
        const double exact = double(node.pending) * p.microsPerTick + node.carry;
        const uint64_t micros = uint64_t(exact);
        node.carry = exact - double(micros);
        node.pending = 0;
        node.time += micros;
        node.frameTime += int32_t(micros);
    }
    p.touched.count = 0;
    if (p.stepPending) {
        p.stepPending = false;
        p.lastStepTime = TicksToMicros(p, p.stepTicks);
        p.stepTimeTotal += p.lastStepTime;
    }
}

// Measures the counter's rate from the base readings to (micros, ticks).
void MeasureRate(SProfiler& p, uint64_t micros, uint64_t ticks)
{
    if (!p.rateBase || micros < p.baseMicros || ticks < p.baseTicks) {
        p.rateBase = true;
        p.baseMicros = micros;
        p.baseTicks = ticks;
        return;
    }
    if (micros > p.baseMicros && ticks > p.baseTicks)
        p.microsPerTick = double(micros - p.baseMicros) / double(ticks - p.baseTicks);
}

void Observe(EProfilerCall call, int32_t kind = 0, int32_t id = 0)
{
    if (s_observer != nullptr) s_observer(call, kind, id);
}

char* CopyText(const char* text)
{
    const size_t length = strlen(text);
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    if (copy != nullptr) memcpy(copy, text, length + 1);
    return copy;
}

// A bare name goes to the save folder; a name with a folder part is kept.
char* DumpPathFor(const char* path)
{
    if (strchr(path, '/') != nullptr) return CopyText(path);
    char mapped[kLoadSavePathCapacity];
    LoadSave_MapSavePath(mapped, path);
    return CopyText(mapped);
}

void ResetTree(SProfiler& p)
{
    p.nodes.count = 0;
    p.nodes.Reserve(kNodeStart);
    if (p.nodes.capacity > 0) p.nodes.items[p.nodes.count++] = SProfileNode{0, 0, 0, -1, -1, 0, 0, 0.0};
    p.stack.count = 0;
    p.stack.Reserve(kStackStart);
    p.currentNode = 0;
    p.touched.count = 0;
    p.touched.Reserve(kNodeStart);
}

}  // namespace

const char* Profiler_SectionName(int32_t id)
{
    return id >= 0 && id < kProfileSectionCount ? kSectionNames[id] : nullptr;
}

void Profiler_SetObserver(TProfilerObserver observer)
{
    s_observer = observer;
}

// ================================================================== start ===

void Profiler_Start(const char* path, int32_t interval)
{
    Profiler_Free();
    SProfiler& p = s_profiler;
    p.initialised = true;
    p.dump = path != nullptr;
    p.perFrameDetail = path == nullptr && !DebugDisabled;
    p.dumpInterval = interval;
    p.builtinCount = uint32_t(std::max(Code_Function_Table.count, 0));
    p.codeCount = uint32_t(std::max({Code_CompiledFunctions.count, Code_Chunks.count, 0}));
    ResetTree(p);
    if (p.perFrameDetail) p.frameDetail.Reserve(kFrameDetailStart);
    if (path != nullptr) {
        p.enabled = true;
        p.dumpPath = DumpPathFor(path);
    }
}

// ================================================================= frames ===

void Profiler_BeginFrame()
{
    Observe(EProfilerCall::kBeginFrame);
    SProfiler& p = s_profiler;
    if (!p.enabled || p.stopped) {
        Profiler_Active = false;
        p.frameStart = 0;
        FlushPending(p);
        p.ticks = false;
        return;
    }
    Profiler_Active = true;
    p.inFrame = true;
    FlushPending(p);
    p.lastOverhead = ToMicros(p, p.overhead);
    p.overhead = 0;
    p.stack.count = 0;
    p.currentNode = 0;
    const bool ticks = s_counterUsable && Timing_ClockIsSystem();
    if (!ticks) p.rateBase = false;
    p.ticks = ticks;
    // The counter is read before the clock here and after it at the frame's
    // end, so a pause between the two readings (the thread descheduled)
    // only lengthens the counter's span the rate is measured over: the
    // sections then read a little less, never more than the clock's frame
    // that holds them.
    if (ticks) p.frameStartTicks = ReadCounter();
    const uint64_t t = Now();
    if (ticks && !p.rateBase) MeasureRate(p, t, p.frameStartTicks);
    if (p.frameStart != 0) p.framePeriodTotal += t - p.frameStart;
    p.frameStart = t;
}

namespace {

// Frame time, last step time and node count, then three words a node.
void AppendFrameDetail(SProfiler& p, uint64_t frameTime)
{
    const int32_t n = p.nodes.count;
    const int32_t needed = 3 * n + 3;
    int32_t capacity = std::max(p.frameDetail.capacity, 1);
    while (capacity - p.frameDetail.count < needed) capacity *= 2;
    if (!p.frameDetail.Reserve(capacity)) return;
    int32_t* out = p.frameDetail.items + p.frameDetail.count;
    *out++ = int32_t(frameTime);
    *out++ = int32_t(p.lastStepTime);
    *out++ = n;
    if (n > 1) {
        for (int32_t i = 0; i < n; ++i) {
            SProfileNode& node = p.nodes.items[i];
            *out++ = int32_t(node.key & kKeyIdMask) + int32_t(node.key >> 28) * kDetailKindScale;
            *out++ = node.frameTime;
            node.frameTime = 0;
            *out++ = int32_t((uint32_t(node.nextSibling) << 16) | (uint32_t(node.firstChild) & 0xFFFFu));
        }
    }
    p.frameDetail.count = int32_t(out - p.frameDetail.items);
}

}  // namespace

void Profiler_EndFrame()
{
    Observe(EProfilerCall::kEndFrame);
    SProfiler& p = s_profiler;
    p.inFrame = false;
    if (!Profiler_Active) return;
    p.frameCount += 1;
    const uint64_t a = Now();
    uint64_t frameTime = a - p.frameStart - p.overhead;
    if (p.ticks) {
        MeasureRate(p, a, ReadCounter());
        FlushPending(p);
        const uint64_t overhead = TicksToMicros(p, p.overhead);
        const uint64_t span = a - p.frameStart;
        frameTime = span > overhead ? span - overhead : 0;
    }
    p.frameTimeTotal += frameTime;
    if (p.perFrameDetail) AppendFrameDetail(p, frameTime);
    if (!p.dump || p.dumpInterval <= 0) return;
    if (p.lastDumpTime == 0) p.lastDumpTime = a;
    if (a - p.lastDumpTime > uint64_t(p.dumpInterval) * 1000000u) {
        Profiler_Dump();
        p.lastDumpTime = a;
    }
}

// ============================================================== sections ===

namespace {

// The child of the current node with the key, appended when there is
// none; -1 when the table cannot grow.
int32_t ChildWithKey(SProfiler& p, uint32_t key)
{
    SGrowable<SProfileNode>& nodes = p.nodes;
    int32_t last = -1;
    for (int32_t i = nodes.items[p.currentNode].firstChild; i >= 0; i = nodes.items[i].nextSibling) {
        if (nodes.items[i].key == key) return i;
        last = i;
    }
    if (nodes.count >= nodes.capacity - 1 && !nodes.Reserve(nodes.capacity * 2)) return -1;
    const int32_t added = nodes.count++;
    nodes.items[added] = SProfileNode{key, 0, 0, -1, -1, 0, 0, 0.0};
    if (last < 0) {
        nodes.items[p.currentNode].firstChild = added;
    } else {
        nodes.items[last].nextSibling = added;
    }
    return added;
}

// Counter ticks wait in the node until the frame ends; a node that cannot
// be listed converts them at once.
uint32_t PopTicks(SProfiler& p, SProfileNode& node, int32_t index, uint64_t ticks)
{
    if (node.pending == 0) {
        if (p.touched.count == p.touched.capacity && !p.touched.Reserve(std::max(p.touched.capacity * 2, kNodeStart))) {
            const uint64_t micros = TicksToMicros(p, ticks);
            node.time += micros;
            node.frameTime += int32_t(micros);
            return uint32_t(micros);
        }
        p.touched.items[p.touched.count++] = index;
    }
    node.pending += ticks;
    return uint32_t(TicksToMicros(p, ticks));
}

uint32_t PopSection(SProfiler& p)
{
    const uint64_t t = Read(p);
    if (p.stack.count == 0) return 0;
    const SSectionEntry& entry = p.stack.items[--p.stack.count];
    SProfileNode& node = p.nodes.items[entry.node];
    node.calls += 1;
    p.currentNode = p.stack.count > 0 ? p.stack.items[p.stack.count - 1].node : 0;
    if (p.ticks) return PopTicks(p, node, entry.node, Span(p, entry.start + p.overhead, t));
    const uint32_t elapsed = uint32_t(t - p.overhead - entry.start);
    node.time += elapsed;
    node.frameTime += int32_t(elapsed);
    return elapsed;
}

}  // namespace

void Profiler_Push(int32_t kind, int32_t id)
{
    Observe(EProfilerCall::kPush, kind, id);
    SProfiler& p = s_profiler;
    const uint64_t t0 = Read(p);
    if (p.nodes.count == 0) return;
    const uint32_t key = (uint32_t(kind) << 28) | (uint32_t(id) & kKeyIdMask);
    const int32_t node = ChildWithKey(p, key);
    if (node < 0 || (p.stack.count == p.stack.capacity && !p.stack.Reserve(p.stack.capacity + kStackGrowth))) return;
    p.currentNode = node;
    SSectionEntry& entry = p.stack.items[p.stack.count++];
    entry = SSectionEntry{kind, id, node, 0};
    const uint64_t t1 = Read(p);
    p.overhead += Span(p, t0, t1);
    entry.start = t1 - p.overhead;
}

uint32_t Profiler_Pop()
{
    Observe(EProfilerCall::kPop);
    return PopSection(s_profiler);
}

void Profiler_BeginStep()
{
    Observe(EProfilerCall::kBeginStep);
    SProfiler& p = s_profiler;
    p.stepStart = Read(p) - p.overhead;
    p.lastStepTime = 0;
    p.stepPending = false;
    Profiler_Push(kProfilerKindSection, kProfileDoAStep);
}

void Profiler_EndStep()
{
    Observe(EProfilerCall::kEndStep);
    SProfiler& p = s_profiler;
    PopSection(p);
    const uint64_t t = Read(p);
    if (p.ticks) {
        p.stepTicks = Span(p, p.overhead + p.stepStart, t);
        p.stepPending = true;
        return;
    }
    p.lastStepTime = t - (p.overhead + p.stepStart);
    p.stepTimeTotal += p.lastStepTime;
}

int64_t Profiler_Overhead()
{
    return int64_t(s_profiler.lastOverhead);
}

void Profiler_SetStopped(bool stopped)
{
    s_profiler.stopped = stopped;
    if (stopped) Profiler_Active = false;
}

void Profiler_SetEnabled(bool enabled)
{
    s_profiler.enabled = enabled;
    if (!enabled) Profiler_Active = false;
}

const int32_t* Profiler_FrameDetail(int32_t* count)
{
    *count = s_profiler.frameDetail.count;
    return s_profiler.frameDetail.items;
}

// ================================================================== dump ===

namespace {

struct SAggregate {
    uint32_t key;
    uint64_t calls;
    uint64_t time;
};

// Nodes added up by key in table order, then by time, largest first; equal
// times keep that order.
SGrowable<SAggregate> Aggregate(const SProfiler& p)
{
    SGrowable<SAggregate> out;
    for (int32_t i = 1; i < p.nodes.count; ++i) {
        const SProfileNode& node = p.nodes.items[i];
        int32_t found = 0;
        while (found < out.count && out.items[found].key != node.key) ++found;
        if (found == out.count) {
            if (out.count == out.capacity && !out.Reserve(std::max(out.capacity * 2, 16))) break;
            out.items[out.count++] = SAggregate{node.key, 0, 0};
        }
        out.items[found].calls += node.calls;
        out.items[found].time += node.time;
    }
    std::stable_sort(out.items, out.items + out.count,
                     [](const SAggregate& a, const SAggregate& b) { return a.time > b.time; });
    return out;
}

// Code index to the code entry's name, for the indices below the code
// count at the start: the larger of the compiled units and the code
// chunk's entries, the two ranges a code index names.
void BuildCodeNames(SProfiler& p)
{
    if (p.codeNames != nullptr || p.codeCount == 0) return;
    p.codeNames = static_cast<const char**>(
        MemoryManager_Alloc(uint64_t(p.codeCount) * sizeof(const char*), __FILE__, __LINE__, true));
    if (p.codeNames == nullptr) return;
    for (const CCode* code = Code_List.head; code != nullptr; code = code->next)
        if (code->codeIndex >= 0 && uint32_t(code->codeIndex) < p.codeCount) p.codeNames[code->codeIndex] = code->name;
}

void NodeName(const SProfiler& p, uint32_t key, char* out, size_t size)
{
    const uint32_t kind = key >> 28;
    const uint32_t id = key & kKeyIdMask;
    const char* name = nullptr;
    if (kind == uint32_t(kProfilerKindBuiltin) && id < uint32_t(std::max(Code_Function_Table.count, 0))) {
        name = Code_Function_Table.entries[id].name;
    } else if (kind == uint32_t(kProfilerKindCode) && id < p.codeCount && p.codeNames != nullptr) {
        name = p.codeNames[id];
    } else if (kind == uint32_t(kProfilerKindSection) && Profiler_SectionName(int32_t(id)) != nullptr) {
        snprintf(out, size, "[%s]", kSectionNames[id]);
        return;
    }
    snprintf(out, size, "%s", name != nullptr ? name : "<?>");
}

// Each line is formatted into the line buffer and written with a line end
// of its own, even after a format that ends in one.
__attribute__((format(printf, 2, 3))) void WriteLine(FILE* file, const char* format, ...)
{
    char line[kLineCapacity];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    fprintf(file, "%s\n", line);
}

const char* PlatformName()
{
    const double type = Platform_GetOSType();
    const int32_t count = int32_t(sizeof(kPlatformNames) / sizeof(kPlatformNames[0]));
    return type >= 0 && type < count ? kPlatformNames[int32_t(type)] : "?";
}

// Averages in single precision: per-frame figures multiply by 1 / frames
// taken as a float (0 before the first frame).
void WriteDump(FILE* file, const SProfiler& p)
{
    const float perFrame = p.frameCount > 0 ? 1.0f / float(p.frameCount) : 0.0f;
    const float milli = 0.001f;
    WriteLine(file, "%s (%s)\n", GameDataPath != nullptr ? GameDataPath : "", PlatformName());
    WriteLine(file, "%-30s %d", "Frame Count:", p.frameCount);
    WriteLine(file, "%-30s %d", "Frame total ms:", int32_t(p.frameTimeTotal / 1000));
    WriteLine(file, "%-30s %.2f", "Average frame time(ms):", double(float(p.frameTimeTotal) * perFrame * milli));
    WriteLine(file, "%-30s %.2f", "Average step time(ms):", double(float(p.stepTimeTotal) * perFrame * milli));
    WriteLine(file, "%s", "");
    WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    SGrowable<SAggregate> aggregates = Aggregate(p);
    for (int32_t i = 0; i < aggregates.count; ++i) {
        const SAggregate& a = aggregates.items[i];
        char name[kLineCapacity];
        NodeName(p, a.key, name, sizeof(name));
        const float perCall = a.calls > 0 ? float(a.time) / float(a.calls) * milli : 0.0f;
        WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", name, double(float(a.time) * milli * perFrame), double(perCall),
                  double(float(a.calls) * perFrame));
    }
    aggregates.Free();
}

}  // namespace

void Profiler_Dump()
{
    SProfiler& p = s_profiler;
    if (p.dumpPath == nullptr) return;
    FlushPending(p);
    BuildCodeNames(p);
    FILE* file = fopen(p.dumpPath, "w");
    if (file == nullptr) {
        ErrorConsole->Output("Dumping profile data to %s\n", p.dumpPath);
        ErrorConsole->Output("...FAILED to open file\n");
        return;
    }
    WriteDump(file, p);
    fclose(file);
}

void Profiler_End()
{
    const SProfiler& p = s_profiler;
    if (p.initialised && p.dump && p.dumpPath != nullptr) Profiler_Dump();
}

void Profiler_Free()
{
    SProfiler& p = s_profiler;
    p.stack.Free();
    p.nodes.Free();
    p.frameDetail.Free();
    p.touched.Free();
    MemoryManager_Free(p.dumpPath);
    MemoryManager_Free(p.codeNames);
    p = SProfiler();
    Profiler_Active = false;
}
