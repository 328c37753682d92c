// Runs a fuzz target's function over kept inputs without libFuzzer: every
// target is linked into this one program, under names of its own (see
// fuzz/Targets.cmake), and the first argument names the target to run
// over every regular file directly inside each folder named after it, in
// name order, once each. A missing folder holds no inputs; subfolders (a
// target's pending/ findings) are not entered. The test build runs it over
// each target's seed corpus and regressions, so every finding stays fixed
// without clang or fuzzing time. Exit status 1 when no input was found.
//
// Each input runs twice, and the second run must end with as many engine
// blocks as the first: whatever a target's reset leaves behind from one
// input piles up over a fuzzing run until every input is slow.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Platform/MemoryManager.h"

#include "FuzzReplayTargets.h"

namespace {

const SFuzzReplayTarget* FindTarget(const char* name)
{
    for (size_t i = 0; i < kFuzzReplayTargetCount; ++i) {
        if (strcmp(kFuzzReplayTargets[i].name, name) == 0) return &kFuzzReplayTargets[i];
    }
    return nullptr;
}

std::vector<std::string> InputsIn(const std::string& folder)
{
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return files;
    while (const dirent* entry = readdir(dir)) {
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (entry->d_name[0] != '.' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            files.push_back(path);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + n);
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const SFuzzReplayTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (target == nullptr) {
        fprintf(stderr, "usage: fuzz_replay TARGET FOLDER... (no target %s)\n", argc > 1 ? argv[1] : "named");
        return 2;
    }
    // The target sees its own name where libFuzzer would give the program.
    --argc;
    ++argv;
    if (target->initialize != nullptr) target->initialize(&argc, &argv);
    int32_t count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const std::string& path : InputsIn(argv[i])) {
            std::vector<uint8_t> bytes;
            if (!ReadWhole(path, &bytes)) {
                fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
                return 1;
            }
            fprintf(stderr, "fuzz replay: %s (%zu bytes)\n", path.c_str(), bytes.size());
            // A block of exactly the input's size, as libFuzzer hands it,
            // so a read past its end is caught.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), exact.get());
            target->testOneInput(exact.get(), bytes.size());
            const int64_t afterFirst = MemoryManager_BlockCount();
            target->testOneInput(exact.get(), bytes.size());
            const int64_t afterSecond = MemoryManager_BlockCount();
            if (afterSecond != afterFirst) {
                fprintf(stderr, "fuzz replay: %s leaves %lld engine blocks behind on each run\n", path.c_str(),
                        (long long)(afterSecond - afterFirst));
                return 1;
            }
            ++count;
        }
    }
    printf("fuzz replay: %d inputs ran\n", count);
    return count > 0 ? 0 : 1;
}
