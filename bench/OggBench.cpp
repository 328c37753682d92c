// ogg_decode: a minute of stereo Ogg Vorbis at 44.1 kHz (made by the test
// fixture script into a temporary folder) decoded by the engine, against
// bare ov_read loops over the same bytes.
//   ogg_decode_whole     DecompressOgg into one OpenAL buffer; the peer
//                        opens the stream, allocates its length from the
//                        same allocator and reads it whole.
//   ogg_decode_streamed  eight plays of it streamed to the end through the
//                        stream threads' passes (manual passes on the test
//                        device); only the passes are timed, the mixer
//                        that consumes the buffers between them is not.
//                        The peer reads eight decoders in turn, 16 KB at a
//                        time into the halves of a block of each, as the
//                        stream buffers are filled.
// Each pair also reports its speed in times real time ("_realtime") and
// the CPU seconds of one run ("_cpu").
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <tremor/ivorbisfile.h>

#include "AudioBenchSupport.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

namespace {

constexpr int32_t kStreams = 8;
constexpr double kFixtureSeconds = 60.0;
constexpr int32_t kRate = 44100;
constexpr int32_t kReadBytes = 16384;
// One pass per stream buffer of stereo frames: every pass refills the
// buffer the render before it played.
constexpr int32_t kFramesPerPass = kReadBytes / 4;
// A minute streams in about 650 passes.
constexpr int32_t kMaxPasses = 4000;

// The bytes of long.ogg, made once per process; empty when the script
// failed.
const std::vector<uint8_t>& LongOgg()
{
    static const std::vector<uint8_t> bytes = [] {
        char folder[] = "/tmp/oggbench.XXXXXX";
        if (mkdtemp(folder) == nullptr) return std::vector<uint8_t>();
        const std::string command = std::string(BENCH_OGG_FIXTURE_SCRIPT) + " " + folder + " long >/dev/null 2>&1";
        std::vector<uint8_t> data;
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(std::string(folder) + "/long.ogg", std::ios::binary);
            data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::system((std::string("rm -rf ") + folder).c_str());
        return data;
    }();
    return bytes;
}

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Wall and CPU seconds of the timed parts of one run.
struct STimed {
    double wall = 0.0, cpu = 0.0;

    template <typename Work>
    void Add(Work work)
    {
        const double cpuStart = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpuStart;
    }
};

// The timed runs of a benchmark: `run` times its own parts into the STimed
// it is given and answers what went wrong, or null. The speed is reported
// against `audioSeconds` of sound a run.
template <typename Run>
void TimedRuns(benchmark::State& state, double audioSeconds, Run run)
{
    STimed timed;
    for (auto _ : state) {
        const double before = timed.wall;
        if (const char* error = run(timed)) return state.SkipWithError(error);
        state.SetIterationTime(timed.wall - before);
    }
    const double runs = double(state.iterations());
    state.counters["realtime[x]"] = audioSeconds * runs / timed.wall;
    state.counters["cpu[s]"] = timed.cpu / runs;
}

// ------------------------------------------------------------ peer ---

struct SMemoryStream {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

size_t PeerRead(void* to, size_t size, size_t count, void* from)
{
    auto* stream = static_cast<SMemoryStream*>(from);
    const size_t n = std::min(size * count, stream->bytes->size() - stream->position);
    memcpy(to, stream->bytes->data() + stream->position, n);
    stream->position += n;
    return n;
}

int PeerSeek(void* from, ogg_int64_t offset, int whence)
{
    auto* stream = static_cast<SMemoryStream*>(from);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(stream->position) : int64_t(stream->bytes->size());
    const int64_t position = base + offset;
    if (position < 0 || position > int64_t(stream->bytes->size())) return -1;
    stream->position = size_t(position);
    return 0;
}

int PeerClose(void*)
{
    return 0;
}

long PeerTell(void* from)
{
    return long(static_cast<SMemoryStream*>(from)->position);
}

const ov_callbacks kPeerCallbacks = {PeerRead, PeerSeek, PeerClose, PeerTell};

struct SPeerDecoder {
    SMemoryStream stream;
    OggVorbis_File file;
    bool open = false;

    explicit SPeerDecoder(const std::vector<uint8_t>& bytes) : stream{&bytes, 0}
    {
        open = ov_open_callbacks(&stream, &file, nullptr, 0, kPeerCallbacks) == 0;
    }
    ~SPeerDecoder()
    {
        if (open) ov_clear(&file);
    }
    // Reads up to `size` bytes; the bytes read, 0 at the end or on an error.
    int64_t Read(char* to, int64_t size)
    {
        int64_t done = 0;
        int bitstream = 0;
        while (done < size) {
            const long n = ov_read(&file, to + done, int(size - done), &bitstream);
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
};

// ----------------------------------------------------------- whole ---

void DecodeWholeOurs(benchmark::State& state)
{
    CBenchWorld world;
    CAudioBenchWorld audio({.rate = kRate, .manualPasses = true, .quiet = true});
    const std::vector<uint8_t>& bytes = LongOgg();
    if (bytes.empty()) return state.SkipWithError("the fixture script made no long.ogg");
    CSoundAsset sound;
    sound.decompressOnLoad = true;
    sound.compressedData = bytes.data();
    sound.compressedSize = int32_t(bytes.size());
    TimedRuns(state, kFixtureSeconds, [&](STimed& timed) -> const char* {
        ALuint buffer = 0;
        timed.Add([&] { buffer = DecompressOgg(&sound); });
        if (buffer == 0) return "DecompressOgg made no buffer";
        alBufferMarkOwned(buffer);
        alDeleteBuffers(1, &buffer);
        return nullptr;
    });
}

void DecodeWholePeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<uint8_t>& bytes = LongOgg();
    if (bytes.empty()) return state.SkipWithError("the fixture script made no long.ogg");
    TimedRuns(state, kFixtureSeconds, [&](STimed& timed) -> const char* {
        int64_t read = 0;
        timed.Add([&] {
            SPeerDecoder decoder(bytes);
            const int64_t size = ov_pcm_total(&decoder.file, -1) * ov_info(&decoder.file, -1)->channels * 2;
            // The engine's allocator, as DecompressOgg's: big blocks take
            // huge pages, so a block of the system's own would time page
            // faults rather than decoding.
            char* block = static_cast<char*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, false));
            read = decoder.Read(block, size);
            MemoryManager_Free(block);
        });
        return read > 0 ? nullptr : "the peer decoded nothing";
    });
}

// -------------------------------------------------------- streamed ---

// Streams the eight plays to their end; false when they do not end.
bool StreamToTheEnd(const std::vector<int32_t>& streams, STimed& timed)
{
    std::vector<int32_t> voices;
    for (int32_t stream : streams) voices.push_back(Audio_PlaySound(stream, 0, 1.0f));
    ALCdevice_test* device = CAudioBenchWorld::Device();
    for (int32_t pass = 0; pass < kMaxPasses; ++pass) {
        timed.Add([] { g_OggAudio.RunPasses(); });
        device->Render(kFramesPerPass);
        device->output.clear();
        Audio_Tick();
        if (std::none_of(voices.begin(), voices.end(), Audio_IsPlaying)) return true;
    }
    return false;
}

void DecodeStreamedOurs(benchmark::State& state)
{
    CBenchWorld world;
    CAudioBenchWorld audio({.rate = kRate, .manualPasses = true, .quiet = true});
    const std::vector<uint8_t>& bytes = LongOgg();
    if (bytes.empty()) return state.SkipWithError("the fixture script made no long.ogg");
    std::vector<int32_t> streams;
    std::vector<CSoundAsset*>& table = Audio_SoundTable(SOUND_TABLE_STREAMS);
    for (int32_t i = 0; i < kStreams; ++i) {
        auto* sound = new CSoundAsset;
        sound->compressed = true;
        sound->compressedData = bytes.data();
        sound->compressedSize = int32_t(bytes.size());
        table.push_back(sound);
        streams.push_back(kStreamIdBase + int32_t(table.size()) - 1);
    }
    Audio_Tick();
    TimedRuns(state, kFixtureSeconds * kStreams, [&](STimed& timed) -> const char* {
        return StreamToTheEnd(streams, timed) ? nullptr : "the streams did not end";
    });
}

void DecodeStreamedPeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::vector<uint8_t>& bytes = LongOgg();
    if (bytes.empty()) return state.SkipWithError("the fixture script made no long.ogg");
    // Each decoder reads into the halves of a block of its own, in turn,
    // as a stream channel does.
    std::vector<std::vector<char>> blocks(kStreams, std::vector<char>(2 * kReadBytes));
    TimedRuns(state, kFixtureSeconds * kStreams, [&](STimed& timed) -> const char* {
        timed.Add([&] {
            std::vector<std::unique_ptr<SPeerDecoder>> decoders;
            for (int32_t i = 0; i < kStreams; ++i) decoders.push_back(std::make_unique<SPeerDecoder>(bytes));
            for (int32_t half = 0, more = 1; more != 0; half ^= 1) {
                more = 0;
                for (int32_t i = 0; i < kStreams; ++i) {
                    more |= decoders[size_t(i)]->Read(&blocks[size_t(i)][size_t(half * kReadBytes)], kReadBytes) > 0;
                }
            }
        });
        return nullptr;
    });
}

}  // namespace

// Goal for both: at most a tenth over the bare decoder, in time, in CPU
// and in speed against real time.
BENCH_GOAL_RATIO("ogg_decode_whole", 1.1);
BENCH_GOAL_RATIO_AT_LEAST("ogg_decode_whole_realtime", 1 / 1.1);
BENCH_GOAL_RATIO("ogg_decode_whole_cpu", 1.1);
BENCH_GOAL_RATIO_AT_LEAST("ogg_decode_streamed_realtime", 1 / 1.1);
BENCH_GOAL_RATIO("ogg_decode_streamed_cpu", 1.1);
BENCHMARK(DecodeWholeOurs)->Name("ogg_decode_whole/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWholePeer)->Name("ogg_decode_whole/peer")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("ogg_decode_streamed", 1.1);
BENCHMARK(DecodeStreamedOurs)->Name("ogg_decode_streamed/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeStreamedPeer)->Name("ogg_decode_streamed/peer")->UseManualTime()->Unit(benchmark::kMillisecond);
