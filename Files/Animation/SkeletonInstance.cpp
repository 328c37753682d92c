// Skeleton instances: skins, attachments (including the run-time ones made
// from engine textures) and the bone maps of the skeleton built-ins.
#include "Animation/SkeletonAnimation_Class.h"

#include <cstddef>
#include <cstring>

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/AtlasAttachmentLoader.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/extension.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Graphics/TexturePages.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/SkeletonInstance";

// The attachment a skin keeps for the slot under `name`: the current skin
// first, then every skin of the data in table order.
Attachment* SkinAttachment(const Skeleton* skeleton, int32_t slot, const char* name)
{
    // The current skin comes first because several skins may keep an attachment for the same slot
    // and name. After it the first match in table order wins, so an attachment the current skin
    // lacks can still be shown. Without a current skin the search starts at the table.
    if (skeleton->skin != nullptr)
        if (Attachment* found = Skin_GetAttachment(skeleton->skin, slot, name)) return found;
    const SkeletonData* data = skeleton->data;
    for (int32_t i = 0; i < data->skinsCount; ++i)
        if (Attachment* found = Skin_GetAttachment(data->skins[i], slot, name)) return found;
    return nullptr;
}

// A one-page atlas around an engine texture, with one region over the
// texture rectangle; null when no memory is left.
Atlas* TextureAtlas(const char* name, const char* pageName, int32_t texture, int32_t width, int32_t height,
                    const float uv[4])
{
    // The three records are made in a chain: a step that fails leaves the later ones null, so the
    // single test on the region covers every failure.
    Atlas* atlas = SKELETAL_NEW(Atlas);
    AtlasPage* page = atlas != nullptr ? AtlasPage_Create(atlas, pageName != nullptr ? pageName : "") : nullptr;
    AtlasRegion* region = page != nullptr ? AtlasRegion_Create() : nullptr;
    if (region == nullptr) {
        // The page is not linked into the atlas yet, so it is disposed of on its own and the atlas
        // is given back as a plain block.
        AtlasPage_Dispose(page);
        Skeletal_Free(atlas);
        return nullptr;
    }
    const TextureEntry* entry = Texture_GetEntry(texture);
    // The page borrows the engine's texture id. AtlasPage_DisposeTexture would free that texture
    // if the atlas were disposed of while disposal is on, so such an atlas must go with the switch
    // off.
    page->rendererObject = texture;
    page->width = entry != nullptr ? entry->width : 0;
    page->height = entry != nullptr ? entry->height : 0;
    atlas->pages = page;
    region->name = SKELETAL_COPY(name);
    // Original and packed size are equal, which describes a region with no trimmed border.
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    region->u = uv[0];
    region->v = uv[1];
    region->u2 = uv[2];
    region->v2 = uv[3];
    region->index = -1;
    region->page = page;
    atlas->regions = region;
    return atlas;
}

// ------------------------------------------------------------- bone maps

// The map of an index, held under "DsMutex" for the object's life.
class CLockedMap {
public:
    explicit CLockedMap(int32_t index)
    {
        // The lock is taken before the lookup, so the map cannot be changed between being found
        // and being used by other code that takes the same mutex. The destructor unlocks on every
        // way out, also when no map was found and the caller returns early.
        DS_LockMutex();
        map = DS_FindMap(index);
    }
    ~CLockedMap() { DS_UnlockMutex(); }
    CLockedMap(const CLockedMap&) = delete;
    CLockedMap& operator=(const CLockedMap&) = delete;
    CDS_Map* map;
};

// Pairs a map key with the place of a float in a record, so one pair of templates serves both
// tables. The offset is not checked against the record type: kDataKeys goes with BoneData and
// kStateKeys with Bone, and a new entry must name a float field.
struct SBoneKey {
    const char* key;
    size_t offset;  // of the float in Bone or BoneData
};

// The keys both maps share, in the order they are written.
const SBoneKey kDataKeys[] = {
    {"length", offsetof(BoneData, length)}, {"x", offsetof(BoneData, x)},
    {"y", offsetof(BoneData, y)},           {"angle", offsetof(BoneData, rotation)},
    {"xscale", offsetof(BoneData, scaleX)}, {"yscale", offsetof(BoneData, scaleY)},
};
// The local pose of a bone. GetBoneState writes further world values, but SetBoneState reads back
// just these five, so a changed "worldX" in the map has no effect.
const SBoneKey kStateKeys[] = {
    {"x", offsetof(Bone, x)},           {"y", offsetof(Bone, y)},
    {"angle", offsetof(Bone, rotation)}, {"xscale", offsetof(Bone, scaleX)},
    {"yscale", offsetof(Bone, scaleY)},
};

template <typename T>
float* FieldOf(T* record, const SBoneKey& key)
{
    // The offset counts bytes, hence the step through a char pointer before the cast to float.
    return reinterpret_cast<float*>(reinterpret_cast<char*>(record) + key.offset);
}

template <typename T, size_t N>
void WriteKeys(CDS_Map* map, T* record, const SBoneKey (&keys)[N])
{
    // Numbers are added with a null string and the value as a double; WriteParent does the
    // reverse, with a string and 0.0.
    for (const SBoneKey& k : keys) map->AddByName(k.key, nullptr, double(*FieldOf(record, k)));
}

// Entries present are taken as numbers, converted as ds values are.
template <typename T, size_t N>
void ReadKeys(const CDS_Map* map, T* record, const SBoneKey (&keys)[N])
{
    // A key that is absent leaves its field as it was, so a map holding only "angle" changes the
    // rotation and nothing else.
    for (const SBoneKey& k : keys)
        if (ScriptValue* value = map->FindValue(k.key)) *FieldOf(record, k) = float(ScriptValue_ToReal(value));
}

void WriteParent(CDS_Map* map, const BoneData* parent)
{
    // A root bone gets no "parent" entry. The callers clear the map first, so the key's absence
    // can be relied on.
    if (parent != nullptr) map->AddByName("parent", parent->name, 0.0);
}

}  // namespace

// ============================================================== skins

void CSkeletonInstance::SetSkin(const char* name)
{
    if (skeleton == nullptr) return;
    // A null name asks for the data's default skin. When there is none either, the current skin
    // stays, but the slots are still reset below.
    const char* target = name != nullptr                       ? name
                         : skeletonData->defaultSkin != nullptr ? skeletonData->defaultSkin->name
                                                                : nullptr;
    if (target != nullptr) Skeleton_SetSkinByName(skeleton, target);
    // Done after the skin change, so that the slots are reset under the skin just chosen.
    // Attachments put on slots by SetAttachment are lost here, even when the skin is the one
    // already in use.
    Skeleton_SetSlotsToSetupPose(skeleton);
}

const char* CSkeletonInstance::GetSkinName() const
{
    // Gives an empty string rather than null, which lets ChooseSkin compare the result with strcmp
    // directly.
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name : "";
}

// ======================================================== attachments

bool CSkeletonInstance::FindAttachment(const char* slot, const char* name) const
{
    if (skeleton == nullptr || slot == nullptr || name == nullptr) return false;
    const int32_t index = SkeletonData_FindSlotIndex(skeletonData, slot);
    // An unknown slot gives a negative index, which skips the skins. All skins of the data count
    // here, not just the current one.
    for (int32_t i = 0; index >= 0 && i < skeletonData->skinsCount; ++i)
        if (Skin_GetAttachment(skeletonData->skins[i], index, name) != nullptr) return true;
    // Run-time attachments are not tied to a slot, so they are matched by name alone, whatever the
    // slot.
    for (int32_t i = 0; i < createdCount; ++i)
        if (strcmp(createdAttachments[i]->name, name) == 0) return true;
    return false;
}

void CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture, int32_t width,
                                         int32_t height, float u, float v, float u2, float v2, float x, float y,
                                         float xscale, float yscale, float rotation)
{
    if (skeleton == nullptr || name == nullptr) return;
    const float uv[4] = {u, v, u2, v2};
    Atlas* atlas = TextureAtlas(name, pageName, texture, width, height, uv);
    AtlasAttachmentLoader* loader = atlas != nullptr ? AtlasAttachmentLoader_Create(atlas) : nullptr;
    // The loader looks the region up by name in the one-region atlas, which is why region and
    // attachment carry the same name. No skin is passed, so the attachment belongs to this
    // instance's own list.
    auto* made = loader != nullptr ? static_cast<RegionAttachment*>(AttachmentLoader_CreateAttachment(
                                         loader, nullptr, ATTACHMENT_REGION, name, name))
                                   : nullptr;
    // The loader is needed only for the one creation; the attachment keeps referring to the
    // region, so the atlas must stay.
    AttachmentLoader_Dispose(loader);
    // Both arrays grow by one entry: with two attachments made, room for three pointers is asked
    // for, 24 bytes where a pointer takes 8.
    const uint64_t grown = sizeof(void*) * uint64_t(createdCount + 1);
    void* attachments =
        made != nullptr ? MemoryManager_Realloc(createdAttachments, grown, __FILE__, __LINE__) : nullptr;
    // Stored at once, because the old block may be gone after a successful reallocation. If the
    // second array then fails to grow, this one merely has a spare entry, since createdCount has
    // not moved.
    if (attachments != nullptr) createdAttachments = static_cast<RegionAttachment**>(attachments);
    void* atlases =
        attachments != nullptr ? MemoryManager_Realloc(createdAtlases, grown, __FILE__, __LINE__) : nullptr;
    // Reached with null after a failure in any earlier step. The attachment goes before the atlas
    // whose region it refers to.
    if (atlases == nullptr) {
        Attachment_Dispose(made);
        Atlas_Dispose(atlas);
        return;
    }
    createdAtlases = static_cast<Atlas**>(atlases);
    made->width = float(width);
    made->height = float(height);
    made->scaleX = xscale;
    made->scaleY = yscale;
    made->x = x;
    made->y = y;
    made->rotation = rotation;
    // The corner offsets are worked out from the size, scale, position and rotation, so this must
    // follow the assignments above and be repeated if one of them changes.
    RegionAttachment_UpdateOffset(made);
    // Attachment and atlas share an index, which keeps each atlas paired with the attachment that
    // draws from it. The count is raised last, when both entries are filled.
    createdAttachments[createdCount] = made;
    createdAtlases[createdCount] = atlas;
    createdCount += 1;
}

void CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t image,
                                                   float xorigin, float yorigin, float xscale, float yscale,
                                                   float rotation)
{
    if (sprite == nullptr) return;
    // The image number wraps in both directions. With 4 frames, 5 gives 1, and -1 gives -1 % 4 =
    // -1, then 3 after adding 4. The test on frameCount keeps the remainder from dividing by zero.
    const ZQTPageEntry* entry = sprite->pageEntries != nullptr && sprite->frameCount > 0
                                    ? sprite->pageEntries[((image % sprite->frameCount) + sprite->frameCount) %
                                                          sprite->frameCount]
                                    : nullptr;
    const TextureEntry* texture = entry != nullptr ? Texture_GetEntry(entry->textureId) : nullptr;
    if (texture == nullptr) {
        ErrorConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                             sprite->name != nullptr ? sprite->name : "");
        return;
    }
    // Texel positions become texture coordinates: with a uScale of 1/1024, an entry at x 256 and
    // 128 wide runs from 0.25 to 0.375.
    const float u = float(entry->x) * texture->uScale, v = float(entry->y) * texture->vScale;
    const float u2 = float(entry->x + entry->width) * texture->uScale;
    const float v2 = float(entry->y + entry->height) * texture->vScale;
    // The entry's offset is taken off the origin: an xorigin of 16 with an xOffset of 4 places the
    // attachment at x 12.
    CreateAttachment(name, sprite->name, entry->textureId, entry->width, entry->height, u, v, u2, v2,
                     xorigin - float(entry->xOffset), yorigin - float(entry->yOffset), xscale, yscale, rotation);
}

void CSkeletonInstance::SetAttachment(const char* slot, const char* name, bool createdOnly)
{
    if (skeleton == nullptr || slot == nullptr) return;
    const int32_t index = Skeleton_FindSlotIndex(skeleton, slot);
    if (index < 0) return;
    Slot* target = skeleton->slots[index];
    // A null name empties the slot, unlike a name that is not found, which leaves the slot as it
    // is.
    if (name == nullptr) {
        Slot_SetAttachment(target, nullptr);
        return;
    }
    // Skins take precedence over run-time attachments of the same name unless createdOnly is set.
    // Among run-time ones the earliest made wins.
    Attachment* found = createdOnly ? nullptr : SkinAttachment(skeleton, index, name);
    for (int32_t i = 0; found == nullptr && i < createdCount; ++i)
        if (strcmp(createdAttachments[i]->name, name) == 0) found = createdAttachments[i];
    if (found != nullptr) Slot_SetAttachment(target, found);
}

const char* CSkeletonInstance::GetAttachmentName(const char* slot) const
{
    const Slot* found = skeleton != nullptr && slot != nullptr ? Skeleton_FindSlot(skeleton, slot) : nullptr;
    return found != nullptr && found->attachment != nullptr ? found->attachment->name : "";
}

// ============================================================== bones

bool CSkeletonInstance::GetBoneData(const char* name, int32_t index) const
{
    // The bone is found before the map is locked or cleared, so an unknown name leaves the map's
    // contents alone.
    Bone* bone = skeleton != nullptr && name != nullptr ? Skeleton_FindBone(skeleton, name) : nullptr;
    if (bone == nullptr) return false;
    CLockedMap locked(index);
    if (locked.map == nullptr) return false;
    locked.map->Clear();
    WriteKeys(locked.map, bone->data, kDataKeys);
    WriteParent(locked.map, bone->data->parent);
    return true;
}

// The definition is shared by every instance of the sprite.
bool CSkeletonInstance::SetBoneData(const char* name, int32_t index)
{
    Bone* bone = skeleton != nullptr && name != nullptr ? Skeleton_FindBone(skeleton, name) : nullptr;
    if (bone == nullptr) return false;
    CLockedMap locked(index);
    if (locked.map == nullptr) return false;
    // Changes the setup values in the data, not the current pose held in the Bone.
    ReadKeys(locked.map, bone->data, kDataKeys);
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* name, int32_t index) const
{
    Bone* bone = skeleton != nullptr && name != nullptr ? Skeleton_FindBone(skeleton, name) : nullptr;
    if (bone == nullptr) return false;
    CLockedMap locked(index);
    if (locked.map == nullptr) return false;
    CDS_Map* map = locked.map;
    map->Clear();
    WriteKeys(map, bone, kStateKeys);
    // World values are read as the last pose left them; no transform is updated here, so a
    // SetBoneState just before does not show in them.
    const struct {
        const char* key;
        float value;
    } world[] = {{"worldX", bone->worldX},
                 {"worldY", bone->worldY},
                 {"worldAngleX", Bone_GetWorldRotationX(bone)},
                 {"worldAngleY", Bone_GetWorldRotationY(bone)},
                 {"worldScaleX", Bone_GetWorldScaleX(bone)},
                 {"worldScaleY", Bone_GetWorldScaleY(bone)},
                 {"appliedAngle", bone->appliedRotation},
                 {"worldSignX", bone->worldSignX},
                 {"worldSignY", bone->worldSignY}};
    for (const auto& entry : world) map->AddByName(entry.key, nullptr, double(entry.value));
    WriteParent(map, bone->data->parent);
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* name, int32_t index)
{
    Bone* bone = skeleton != nullptr && name != nullptr ? Skeleton_FindBone(skeleton, name) : nullptr;
    if (bone == nullptr) return false;
    CLockedMap locked(index);
    if (locked.map == nullptr) return false;
    // Writes local values alone. The world values follow when the skeleton's transforms are next
    // computed.
    ReadKeys(locked.map, bone, kStateKeys);
    return true;
}

// ========================================================= instances

CSprite* SkeletonAnimation_SpriteOf(int32_t spriteIndex)
{
    CSprite* sprite = Sprite_Get(spriteIndex);
    // Returns a sprite only when its skeleton can be used, so callers may read sprite->skeleton
    // without further tests.
    return sprite != nullptr && sprite->kind == kSpriteKindSkeleton && sprite->skeleton != nullptr &&
                   sprite->skeleton->IsValid()
               ? sprite
               : nullptr;
}

// The instance's skeleton is made here, beside the skeleton it makes, so
// that the skeleton sprite's drawing reaches it without the instance's
// behaviour, which sits above this module.
CSkeletonInstance* CInstance::GetSkeletonInstance()
{
    // Made on first use and then kept: a later change of sprite_index does not replace it here.
    // For a sprite without a usable skeleton the result is null and the next call tries again.
    if (skeleton != nullptr) return skeleton;
    const CSprite* sprite = SkeletonAnimation_SpriteOf(sprite_index);
    if (sprite != nullptr) skeleton = new CSkeletonInstance(sprite->skeleton);
    return skeleton;
}
