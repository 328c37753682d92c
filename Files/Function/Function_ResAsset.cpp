// Assets by name: asset_get_index and asset_get_type.
//
// asset_get_index asks every resource table in turn and then the constants;
// most tables find a name by scanning, so a name that nothing has costs a
// scan of every name of the game. The lookup keeps one index instead, from
// each name to its answer (the first kind that has it, in asking order,
// and within a kind the slot its own lookup gives), rebuilt when it may be
// out of date. Within one game a name changes its answer only when
//   - a table or the constants grow (a new resource or constant may take
//     the name): the index is rebuilt when the sum of their counts, which
//     never shrink while the game runs, differs from the one it was built
//     at;
//   - the resource that answered is deleted (another may answer now): a
//     resource answer is used only while its table still names that index
//     so, and the index is rebuilt otherwise.
// Each game's registration empties the index.
#include "Function/Function_ResGroups.h"

#include "Function/Function_Resource.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Background/Background_Main.h"
#include "Code/Code_Constant.h"
#include "Code/Script_Main.h"
#include "Font/Font_Main.h"
#include "Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Object/Object_Main.h"
#include "Path/Path_Main.h"
#include "Room/Room_Main.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sprite/Sprite_Main.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

constexpr int32_t kAssetUnknown = -1;

const char* ShaderName(int32_t index)
{
    const CShader* shader = Shader_Get(index);
    return shader != nullptr ? shader->name : nullptr;
}

// One resource kind: its name by index, its count, and whether its own
// lookup gives the last of equal names rather than the first.
struct SAssetKind {
    const char* (*name)(int32_t index);
    int32_t (*count)();
    bool lastWins;
};

// The order asset_get_index asks in (that of the constant lookup).
const SAssetKind kIndexKinds[] = {
    {Sprite_GetName, Sprite_GetCount, false},        {Sound_GetName, Sound_Count, false},
    {Object_GetName, Object_Count, false},           {Audio_GetSoundName, Audio_GetSoundCount, true},
    {Background_GetName, Background_GetCount, false}, {Path_GetName, Path_Count, false},
    {Font_GetName, Font_GetCount, false},            {TimeLine_GetName, TimeLine_Count, false},
    {Script_GetName, Script_Count, true},            {Room_GetName, Room_Count, false},
    {ShaderName, Shader_Count, false},
};
constexpr int32_t kConstantKind = -1;

// An answer: a resource kind and index, or a constant's value.
struct SAnswer {
    int32_t kind;
    int32_t index;
    ScriptValue value;
};

struct SNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

struct SAssetIndex {
    std::unordered_map<std::string, SAnswer, SNameHash, std::equal_to<>> answers;
    int64_t tableSizes = -1;
};

SAssetIndex& Index()
{
    static SAssetIndex index;
    return index;
}

int64_t TableSizes()
{
    int64_t sum = BuiltinConstantTable.count;
    for (const SAssetKind& kind : kIndexKinds) sum += kind.count();
    return sum;
}

// A slot's name as its table's lookup sees it: null for an empty slot,
// whose name query answers "<undefined>".
const char* SlotName(const SAssetKind& kind, int32_t index)
{
    const char* name = kind.name(index);
    return name != nullptr && strcmp(name, "<undefined>") != 0 ? name : nullptr;
}

bool StillHolds(const SAnswer& answer, const char* name)
{
    if (answer.kind == kConstantKind) return true;
    const char* held = SlotName(kIndexKinds[answer.kind], answer.index);
    return held != nullptr && strcmp(held, name) == 0;
}

// Earlier kinds win, and within a kind the slot its lookup would give;
// then the constants, the latest of a name first.
void Rebuild(SAssetIndex* index)
{
    index->answers.clear();
    index->tableSizes = TableSizes();
    for (int32_t kind = 0; kind < int32_t(std::size(kIndexKinds)); ++kind) {
        const SAssetKind& table = kIndexKinds[kind];
        const int32_t count = table.count();
        for (int32_t n = 0; n < count; ++n) {
            const int32_t slot = table.lastWins ? count - 1 - n : n;
            if (const char* name = SlotName(table, slot))
                index->answers.try_emplace(name, SAnswer{kind, slot, ScriptValue::FromReal(slot)});
        }
    }
    for (int32_t i = BuiltinConstantTable.count - 1; i >= 0; --i)
        if (BuiltinConstantTable.names[i] != nullptr)
            index->answers.try_emplace(BuiltinConstantTable.names[i],
                                       SAnswer{kConstantKind, i, BuiltinConstantTable.values[i]});
}

void F_AssetGetIndex(ScriptValue* result, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    SAssetIndex& index = Index();
    if (index.tableSizes != TableSizes()) Rebuild(&index);
    auto found = name != nullptr ? index.answers.find(std::string_view(name)) : index.answers.end();
    if (found != index.answers.end() && !StillHolds(found->second, name)) {
        Rebuild(&index);
        found = index.answers.find(std::string_view(name));
    }
    if (found == index.answers.end())
        Resource_SetReal(result, kAssetUnknown);
    else
        *result = found->second.value;
}

// asset_get_type's order, which differs from the index lookup's: objects
// come before sprites.
int32_t FindSound(const char* name)
{
    const int32_t legacy = Sound_Find(name);
    return legacy >= 0 ? legacy : Audio_FindSoundByName(name);
}

struct SAssetType {
    int32_t (*find)(const char* name);
    int32_t type;
};
const SAssetType kAssetTypes[] = {
    {Object_Find, 0},       {Sprite_Find, 1}, {FindSound, 2},     {Background_Find, 4}, {Path_Find, 5},
    {Font_Find, 7},         {TimeLine_Find, 8}, {Script_Find, 6}, {Room_Find, 3},       {Shader_Find, 10},
};

void F_AssetGetType(ScriptValue* result, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    int32_t type = kAssetUnknown;
    for (const SAssetType& kind : kAssetTypes)
        if (kind.find(name) >= 0) {
            type = kind.type;
            break;
        }
    Resource_SetReal(result, type);
}

const SBuiltinRow kAssetBuiltins[] = {
    RESOURCE_ROW("asset_get_index", F_AssetGetIndex, 1),
    RESOURCE_ROW("asset_get_type", F_AssetGetType, 1),
};

}  // namespace

void Resource_RegisterAssetFunctions()
{
    Resource_ResetAssetCache();
    Code_Function_AddRows(kAssetBuiltins);
}

void Resource_ResetAssetCache()
{
    Index() = SAssetIndex{};
}
