// Bytecode as a code entry of a small written game: pre-decoded, and run
// when pre-decoding accepts it, under an instruction budget. The first
// byte's bit 0 turns the collector on; the rest are the entry's words.
// Pre-decoding must refuse what would reach outside the code, the string
// table or the slots, and the handlers must keep to the stack.
#include <cstddef>
#include <cstdint>

#include "FuzzBytecodeGame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) return -1;
    FuzzBytecodeGame_Run(FuzzWords(data + 1, size - 1), (data[0] & 1) != 0, nullptr, 0);
    return 0;
}
