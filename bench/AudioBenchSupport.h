// The audio benchmarks' engine: the OpenAL layer on the test output
// device, which mixes only when a benchmark renders, with the audio system
// on it or not. A benchmark opens its CBenchWorld first, then this world;
// its end puts the audio modules back as they were before it.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Console.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

struct SAudioBenchSetup {
    int32_t rate = 48000;
    // Off: the OpenAL layer alone, for peers that call it directly.
    bool audioSystem = true;
    // The stream threads advance only when the benchmark runs their passes.
    bool manualPasses = false;
    // The debug console says nothing while the world lives.
    bool quiet = false;
};

class CAudioBenchWorld {
public:
    explicit CAudioBenchWorld(const SAudioBenchSetup& setup);
    ~CAudioBenchWorld();
    CAudioBenchWorld(const CAudioBenchWorld&) = delete;
    CAudioBenchWorld& operator=(const CAudioBenchWorld&) = delete;

    // Sound id 0 over the WAV image, loaded and prepared as the game's
    // loading does.
    void LoadSound(const std::vector<uint8_t>& wav);
    // The test device; null when the OpenAL layer did not start.
    static ALCdevice_test* Device();

private:
    std::vector<uint8_t> m_file;
    DummyConsole m_quiet;
    tagIConsole* m_debug = DebugConsole;
};
