// The input record file read back by "-playback": the input as the file,
// read frame by frame through the input update until it ends, and once
// more past its end. After every update the frame state is sound (flags 0
// or 1, both keyboard strings ended within their units) and the keyboard
// string encodes within its buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "IO/IO_Main.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "FuzzSupport.h"

namespace {

// Three UTF-8 bytes a unit at most.
constexpr size_t kLongestString = size_t(kIOKeyboardStringMax) * 3;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFuzzFolder folder;
    const std::string path = folder.File("input.rec");
    Fuzz_WriteFile(path, data, size);
    MemoryManager_Free(Runner_RecordPlaybackFile);
    Runner_RecordPlaybackFile = String_Duplicate(path.c_str());
    Runner_RecordInput = false;
    Runner_PlaybackInput = true;
    IO_Init();
    const size_t updates = size / size_t(kIORecordFrameBytes) + 1;
    for (size_t i = 0; i < updates; ++i) {
        IO_Update();
        if (!IO_Validate()) Fuzz_Fail("frame %zu left an unsound input state", i);
        if (strlen(IO_GetKeyboardString()) > kLongestString) Fuzz_Fail("frame %zu's keyboard string is too long", i);
    }
    IO_Reset();
    MemoryManager_Free(Runner_RecordPlaybackFile);
    Runner_RecordPlaybackFile = nullptr;
    Runner_PlaybackInput = false;
    Fuzz_QuietConsoles();
    return 0;
}
