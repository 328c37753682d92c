#include "Path/Path_Main.h"

#include <cstdio>
#include <cstring>

#include "Base/NamedTable.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Path/Path_Class.h"
#include "Platform/MemoryManager.h"
#include "Runner/DataImage.h"

namespace {

// Both arrays always have `count` slots; an empty slot has a null path and
// a null name. Names are owned copies.
struct SPathTable {
    CPath** paths;
    char** names;
    int32_t count;
};

SPathTable Paths = {nullptr, nullptr, 0};

// Longest generated name, terminator included.
constexpr int32_t kNewNameSize = 256;

bool Table_Grow(int32_t count) { return NamedTable_Grow(Paths.paths, Paths.names, Paths.count, count); }

void Table_Empty(int32_t index) { NamedTable_Empty(Paths.paths, Paths.names, index); }

// Slot `index` of a loaded table from the record at file offset `record`.
bool Table_LoadSlot(CDataChunk& body, int32_t index, uint32_t record)
{
    CPath* path = new CPath();
    if (path == nullptr) return false;
    if (!path->LoadFromChunk(body, record)) {
        delete path;
        return false;
    }
    Paths.paths[index] = path;
    // The record's header lies inside the chunk: LoadFromChunk checked it.
    const char* name = body.String(record - body.Start());
    if (body.Image().Failed()) return false;
    if (name == nullptr) return true;
    Paths.names[index] = String_Duplicate(name);
    return Paths.names[index] != nullptr;
}

// Ends a load that met a damaged chunk or ran out of memory.
bool Table_LoadFailed(const CDataImage& image)
{
    image.Report("path chunk");
    return false;
}

}  // namespace

void Path_Init()
{
    Path_FreeAll();
}

void Path_FreeAll()
{
    for (int32_t i = 0; i < Paths.count; ++i) Table_Empty(i);
    MemoryManager_Free(Paths.paths);
    MemoryManager_Free(Paths.names);
    Paths = SPathTable{nullptr, nullptr, 0};
}

bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    Path_FreeAll();
    CDataImage image = CDataImage::OfFile(fileStart);
    CDataChunk body(&image, chunk, size);
    const uint32_t count = body.CountedTable(0, 4);
    if (image.Failed() || !Table_Grow(int32_t(count))) return Table_LoadFailed(image);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = body.U32(4 + 4 * i);
        if (record != 0 && !Table_LoadSlot(body, int32_t(i), record)) return Table_LoadFailed(image);
    }
    return true;
}

int32_t Path_Count()
{
    return Paths.count;
}

bool Path_Exists(int32_t index)
{
    return Path_Get(index) != nullptr;
}

CPath* Path_Get(int32_t index)
{
    return NamedTable_Get(Paths.paths, Paths.count, index);
}

const char* Path_GetName(int32_t index)
{
    return NamedTable_GetName(Paths.paths, Paths.names, Paths.count, index);
}

int32_t Path_Find(const char* name)
{
    return NamedTable_Find(Paths.paths, Paths.names, Paths.count, name);
}

int32_t Path_Add()
{
    const int32_t index = Paths.count;
    char name[kNewNameSize];
    snprintf(name, sizeof name, "__newpath%d", index);
    CPath* path = new CPath();
    char* copy = String_Duplicate(name);
    if (path == nullptr || copy == nullptr || !Table_Grow(index + 1)) {
        delete path;
        MemoryManager_Free(copy);
        return -1;
    }
    Paths.paths[index] = path;
    Paths.names[index] = copy;
    return index;
}

int32_t Path_Duplicate(int32_t index)
{
    if (!Path_Exists(index)) return -1;
    const int32_t copy = Path_Add();
    if (copy < 0) return -1;
    if (Paths.paths[copy]->Assign(Paths.paths[index])) return copy;
    Table_Empty(copy);
    return -1;
}

bool Path_Assign(int32_t dst, int32_t src)
{
    if (!Path_Exists(src) || dst < 0 || dst >= Paths.count) return false;
    if (dst == src) {
        Error_ShowRuntime("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    if (Paths.paths[dst] == nullptr) Paths.paths[dst] = new CPath();
    return Paths.paths[dst] != nullptr && Paths.paths[dst]->Assign(Paths.paths[src]);
}

bool Path_Delete(int32_t index)
{
    if (!Path_Exists(index)) return false;
    Table_Empty(index);
    return true;
}
