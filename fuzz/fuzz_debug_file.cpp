// A debug file beside a small written game whose one code entry fails at
// its third instruction: binding the entry reads the file's line table and
// source for it, and the runtime error report looks the failing offset up
// and prints the line and its text. Tables, counts and offsets outside the
// file must leave the entry without debug information.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzBytecodeGame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= UINT32_MAX) return -1;
    // PushI 1, PushI 2, then an instruction not carried out, which reports.
    static const std::vector<uint32_t> kFailing = {0x04020001, 0x04020002, 0x0C220000};
    // A "FORM" input gets its size word right, as the data-file target does.
    std::vector<uint8_t> file(data, data + size);
    if (size >= 8 && memcmp(data, "FORM", 4) == 0) {
        const uint32_t rest = uint32_t(size - 8);
        memcpy(file.data() + 4, &rest, 4);
    }
    FuzzBytecodeGame_Run(kFailing, false, file.data(), file.size());
    return 0;
}
