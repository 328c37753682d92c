// The background chunk reader over any data file: every "BGND" chunk the
// container walk finds goes to Background_Load, in the newer format when
// the input's length is odd. A load that succeeds leaves only backgrounds
// whose page entry and tile ids lie inside the file, whose size is their
// entry's original size, and whose names Background_Find finds at or
// before their slot; a refused one leaves the table empty. The table is
// emptied before the image goes.
#include <cstdint>
#include <cstring>

#include "Background/Background_Main.h"
#include "Graphics/TexturePages.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "Support/RunSwitches.h"
#include "FuzzSupport.h"

namespace {

bool Inside(const void* address, uint64_t length)
{
    const auto* p = static_cast<const uint8_t*>(address);
    return p >= GameDataImage && uint64_t(p - GameDataImage) + length <= GameDataImageSize;
}

void CheckBackground(int32_t index)
{
    const CBackground* background = Background_Get(index);
    if (background == nullptr) return;
    const ZQTPageEntry* entry = background->GetPageEntry();
    if (entry == nullptr) {
        if (background->GetWidth() != 0 || background->GetHeight() != 0)
            Fuzz_Fail("background %d has a size without a page entry", index);
    } else {
        if (!Inside(entry, sizeof(ZQTPageEntry))) Fuzz_Fail("background %d's page entry lies outside", index);
        if (background->GetWidth() != entry->originalWidth || background->GetHeight() != entry->originalHeight)
            Fuzz_Fail("background %d is not its entry's original size", index);
    }
    const uint64_t ids = uint64_t(background->tileCount) * uint64_t(background->framesPerTile) * 4;
    if (background->tileIds != nullptr && !Inside(background->tileIds, ids))
        Fuzz_Fail("background %d's tile ids run outside", index);
    if (!Run_NewFormat && (background->tileIds != nullptr || background->tileCount != 0))
        Fuzz_Fail("background %d has a tileset in the older format", index);
    const int32_t found = Background_Find(Background_GetName(index));
    if (strcmp(Background_GetName(index), "<undefined>") != 0 && (found < 0 || found > index))
        Fuzz_Fail("background %d's name is not found at or before it", index);
}

void LoadChunk(const SDataChunkHeader& chunk)
{
    if (!Background_Load(GameDataImage + chunk.offset, chunk.size, GameDataImage)) {
        if (Background_GetCount() != 0) Fuzz_Fail("a refused chunk left %d slots", Background_GetCount());
        return;
    }
    for (int32_t i = 0; i < Background_GetCount(); ++i) CheckBackground(i);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= UINT32_MAX) return -1;
    const bool newFormat = Run_NewFormat;
    Run_NewFormat = (size & 1) != 0;
    Fuzz_WalkChunks(data, size, DataImage_Tag("BGND"), LoadChunk, Background_Shutdown);
    Run_NewFormat = newFormat;
    Fuzz_QuietConsoles();
    return 0;
}
