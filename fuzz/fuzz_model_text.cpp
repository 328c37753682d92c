// The 3D model text reader over the input three ways: in place (the bytes
// exactly, so a read past their end is caught), from a file, and from a
// grow buffer holding them. All three must read the same commands, every
// command a known type, and never more of them than the text has lines.
// Written back (the buffer form) and read again, the model must write the
// same text a second time: the format is stable after one round.
#include <cstdint>
#include <cstring>
#include <string>

#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Graphics/Graphics_3D_Model.h"
#include "FuzzSupport.h"

namespace {

bool SameCommands(const C3DModel& a, const C3DModel& b)
{
    return a.CommandCount() == b.CommandCount() &&
           (a.CommandCount() == 0 ||
            std::memcmp(a.Commands(), b.Commands(), size_t(a.CommandCount()) * sizeof(C3DModelCommand)) == 0);
}

// Lines of the input, counted as the reader splits them.
int64_t LineCount(const uint8_t* data, size_t size)
{
    int64_t lines = 0;
    bool inLine = false;
    for (size_t i = 0; i < size; ++i) {
        const bool end = data[i] == '\n' || data[i] == '\r' || data[i] == 0;
        if (!end && !inLine) ++lines;
        inLine = !end;
    }
    return lines;
}

// The buffer's bytes up to its used size.
std::string BufferText(int32_t buffer)
{
    const IBuffer* b = Buffer_GetByIndex(buffer);
    return std::string(reinterpret_cast<const char*>(b->data), size_t(b->usedSize));
}

std::string Written(int32_t model)
{
    const int32_t buffer = Buffer_CreateOfType(64, BUFFER_GROW, 1);
    if (buffer < 0 || !Model_SaveBuffer(model, buffer)) Fuzz_Fail("the model could not be written");
    std::string text = BufferText(buffer);
    Buffer_Free(buffer);
    return text;
}

void CheckSources(int32_t inPlace, bool loaded, const uint8_t* data, size_t size)
{
    CFuzzFolder folder;
    const std::string path = folder.File("model.txt");
    Fuzz_WriteFile(path, data, size);
    const int32_t fromFile = Model_Create();
    const bool fileLoaded = Model_Load(fromFile, path.c_str());

    const int32_t buffer = Buffer_CreateOfType(1, BUFFER_GROW, 1);
    if (size > 0 && Buffer_GetByIndex(buffer)->WriteRaw(data, 1, int64_t(size)) != int64_t(size))
        Fuzz_Fail("the input could not be put in a buffer");
    const int32_t fromBuffer = Model_Create();
    const bool bufferLoaded = Model_LoadBuffer(fromBuffer, buffer);
    Buffer_Free(buffer);

    if (fileLoaded != loaded || !SameCommands(*Model_Get(inPlace), *Model_Get(fromFile)))
        Fuzz_Fail("the file form reads differently");
    if (bufferLoaded != loaded || !SameCommands(*Model_Get(inPlace), *Model_Get(fromBuffer)))
        Fuzz_Fail("the buffer form reads differently");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1000000) return -1;
    const int32_t model = Model_Create();
    C3DModel& m = *Model_Get(model);
    const bool loaded = m.LoadFromText(data, int64_t(size));
    if (!m.Validate()) Fuzz_Fail("the model breaks its invariant");
    if (!loaded && m.CommandCount() != 0) Fuzz_Fail("a refused text left commands");
    if (m.CommandCount() > LineCount(data, size)) Fuzz_Fail("more commands than lines");
    CheckSources(model, loaded, data, size);

    const std::string once = Written(model);
    const int32_t again = Model_Create();
    if (!Model_Get(again)->LoadFromText(reinterpret_cast<const uint8_t*>(once.data()), int64_t(once.size())))
        Fuzz_Fail("a written model does not read back");
    if (Model_Get(again)->CommandCount() != m.CommandCount()) Fuzz_Fail("a written model reads back a different count");
    if (Written(again) != once) Fuzz_Fail("a written model is written differently the second time");

    Model_Reset();
    Buffer_Reset();
    return 0;
}
