#include "Path/Path_Main.h"

#include "Path/Path_Class.h"
#include "Platform/MemoryManager.h"

namespace {

CPath** Paths = nullptr;  // PathCount slots; null is an empty slot
int32_t PathCount = 0;

} // namespace

void Path_FreeAll()
{
    for (int32_t i = 0; i < PathCount; ++i) delete Paths[i];
    MemoryManager_Free(Paths);
    Paths = nullptr;
    PathCount = 0;
}

int32_t Path_Add()
{
    void* paths = MemoryManager_Realloc(Paths, uint64_t(PathCount + 1) * sizeof(CPath*), __FILE__, __LINE__);
    if (paths == nullptr) return -1;
    Paths = static_cast<CPath**>(paths);
    CPath* path = new CPath();
    if (path == nullptr) return -1;
    Paths[PathCount] = path;
    return PathCount++;
}

CPath* Path_Get(int32_t index)
{
    return index >= 0 && index < PathCount ? Paths[index] : nullptr;
}

bool Path_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
