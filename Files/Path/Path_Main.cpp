#include "Path/Path_Main.h"

#include "Base/NamedTable.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Error.h"
#include "Path/Path_Class.h"
#include "Support/DataImage.h"

namespace {

// Paths are appended, never put into an emptied slot.
constinit CNamedTable<CPath> Paths;

// The record's header lies inside the chunk once LoadFromChunk has checked
// it, so its name is read through the chunk.
bool LoadRecord(CDataChunk& body, CPath& path, uint32_t record, const char*& name)
{
    if (!path.LoadFromChunk(body, record)) return false;
    name = body.String(record - body.Start());
    return !body.Image().Failed();
}

}  // namespace

void Path_Init()
{
    Path_FreeAll();
}

void Path_FreeAll()
{
    Paths.FreeAll();
}

bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    return Paths.Load<CDataImage, CDataChunk>(chunk, size, fileStart, "path chunk", LoadRecord);
}

// Path_Count, Path_Exists, Path_Get, Path_GetName, Path_Find.
NAMED_TABLE_QUERIES(Path, CPath, Paths)

int32_t Path_Add()
{
    return Paths.Append(new CPath(), "__newpath");
}

int32_t Path_Duplicate(int32_t index)
{
    return Paths.AppendCopy(index, "__newpath", [](CPath& to, const CPath& from) { return to.Assign(&from); });
}

bool Path_Assign(int32_t dst, int32_t src)
{
    if (!Path_Exists(src) || dst < 0 || dst >= Paths.Count()) return false;
    if (dst == src) {
        Error_ShowRuntime("ERROR: Can not assign a path to itself!", false);
        return false;
    }
    if (!Path_Exists(dst)) Paths.Put(dst, new CPath());
    return Path_Exists(dst) && Path_Get(dst)->Assign(Path_Get(src));
}

bool Path_Delete(int32_t index)
{
    return Paths.Empty(index);
}

void Path_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_PATH, SAssetKind{Path_Count, Path_Exists, Path_GetName, Path_Find});
}
