// The fuzz targets linked into the replay program, each under names of its
// own: the build compiles fuzz_<name>.cpp with its two libFuzzer entry
// points renamed and writes this table of them (fuzz/Targets.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

struct SFuzzReplayTarget {
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    // Null for a target without a start-up function of its own.
    int (*initialize)(int* argc, char*** argv);
};

extern const SFuzzReplayTarget kFuzzReplayTargets[];
extern const size_t kFuzzReplayTargetCount;
