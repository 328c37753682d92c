// Skeleton sprites: loading from a data-file record or from files, the
// name lists, and drawing posed skeletons into the vertex batch.
#include "Animation/SkeletonAnimation_Class.h"

#include <cstdio>
#include <cstring>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonBounds.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/SkeletonJson.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/extension.h"
#include "Animation/SkeletonHooks.h"
#include "Animation/SkeletonScramble.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Skeleton.h"
#include "Support/LoadSave.h"

namespace {

// `length` bytes copied into a new memory-manager block with a zero after
// them, unscrambled; null when no memory is left.
char* UnscrambledCopy(const uint8_t* bytes, int32_t length)
{
    // Working on a copy leaves the caller's bytes scrambled as they were. The extra byte holds the
    // terminator, so a length of 0 still gives a valid empty string. The length must not be
    // negative, which LoadFromMemory checks.
    auto* copy = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(length) + 1, __FILE__, __LINE__, false));
    if (copy == nullptr) return nullptr;
    if (length > 0) memcpy(copy, bytes, size_t(length));
    // The terminator lies beyond the bytes that are unscrambled, so it stays zero.
    copy[length] = 0;
    SkeletonSprite_Unscramble(copy, length);
    return reinterpret_cast<char*>(copy);
}

// A whole file from the save area, else from the game's folder; null when
// in neither. The block ends in a zero byte.
char* ReadText(const char* name, int32_t* length)
{
    // The save area wins, so a file there replaces one of the same name in the bundle.
    if (LoadSave_SaveFileExists(name)) return reinterpret_cast<char*>(LoadSave_ReadSaveFile(name, length));
    if (LoadSave_BundleFileExists(name)) return reinterpret_cast<char*>(LoadSave_ReadFile(name, length));
    return nullptr;
}

// The first region and page, when the atlas has them.
void ReportAtlas(const Atlas* atlas)
{
    if (atlas->regions != nullptr)
        DebugConsole->Output("First region name: %s, x: %d, y: %d\n", atlas->regions->name, atlas->regions->x,
                             atlas->regions->y);
    if (atlas->pages != nullptr)
        DebugConsole->Output("First page name: %s, size: %d, %d\n", atlas->pages->name, atlas->pages->width,
                             atlas->pages->height);
}

// --------------------------------------------------------------- drawing

// A float channel truncated to an integer and kept to 8 bits.
uint32_t Channel(float value) { return uint32_t(Real_TruncateToInt32(value)) & 0xFFu; }

// Multiplies the skeleton's tint, the caller's colour and the slot's tint for each channel, with
// red in the lowest byte. A red of 0x80 with tints 1 and 0.5 gives 64. Opacity comes from alpha,
// so the top byte of the colour is ignored. Products above 255 wrap instead of being capped: 300
// becomes 44.
uint32_t SlotColour(const Skeleton* skeleton, const Slot* slot, uint32_t colour, float alpha)
{
    const uint32_t r = Channel(skeleton->r * float(colour & 0xFF) * slot->r);
    const uint32_t g = Channel(skeleton->g * float((colour >> 8) & 0xFF) * slot->g);
    const uint32_t b = Channel(skeleton->b * float((colour >> 16) & 0xFF) * slot->b);
    const uint32_t a = Channel(skeleton->a * (alpha * 255.0f) * slot->a);
    return r | (g << 8) | (b << 16) | (a << 24);
}

// An attachment's renderer object is its atlas region, and the page's renderer object is the
// texture id, so the texture is reached in two steps.
GLTexture* RegionTexture(const AtlasRegion* region)
{
    return region != nullptr && region->page != nullptr ? Texture_GetGLTexture(region->page->rendererObject)
                                                        : nullptr;
}

// Positions and texture coordinates are both stored as x, y pairs: index 3 reads floats 6 and 7 of
// each array.
void PutVertex(SBatchVertex* vertex, const float* world, const float* uvs, int32_t index, uint32_t colour)
{
    *vertex = {world[2 * index], world[2 * index + 1], CurrentDrawDepth, colour, uvs[2 * index], uvs[2 * index + 1]};
}

// Corners 2, 3, 4 and 4, 1, 2 (numbered from 1).
void DrawRegion(RegionAttachment* region, Slot* slot, uint32_t colour)
{
    // Counted from 0, the two triangles share the edge between corners 3 and 1, and so cover the
    // quad from four computed corners.
    static const int32_t kCorners[6] = {1, 2, 3, 3, 0, 1};
    float world[8];
    RegionAttachment_ComputeWorldVertices(region, slot->bone, world);
    uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, RegionTexture(region->rendererObject),
                                       kBatchTexturedLayout, 6);
    // Without room in the batch the region is left out of this draw.
    if (out == nullptr) return;
    auto* vertices = reinterpret_cast<SBatchVertex*>(out);
    for (int32_t i = 0; i < 6; ++i) PutVertex(&vertices[i], world, region->uvs, kCorners[i], colour);
}

// Fresh names for the skin and animation of a skeleton about to be drawn.
// Animation: a name that differs from track 0's and names an animation is
// set; no name sets the first. Skin: as SetSkin, which restores the setup
// pose; with `onlyNew`, a name equal to the current skin's changes nothing.
void ChooseAnimation(CSkeletonInstance* si, const char* animation)
{
    if (animation == nullptr || strcmp(animation, si->GetAnimationName(0)) != 0) si->SetAnimation(animation);
}

void ChooseSkin(CSkeletonInstance* si, const char* skin, bool onlyNew)
{
    // The two modes matter because SetSkin resets the slots. DrawFrame may work on an instance's
    // own skeleton and passes true, so that naming the current skin keeps its attachments; the
    // draws on temporary skeletons pass false.
    if (!onlyNew || skin == nullptr || strcmp(skin, si->GetSkinName()) != 0) si->SetSkin(skin);
}

}  // namespace

// ================================================================ life

void* CSkeletonSprite::operator new(size_t bytes) noexcept
{
    // Since the operator is noexcept, a null result makes the new expression yield null without
    // running the constructor. That is why the creating functions below test the pointer.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CSkeletonSprite::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CSkeletonSprite::~CSkeletonSprite()
{
    Clear();
}

// The atlas goes last, with page-texture disposal on, so its page textures
// live exactly as long as the sprite.
void CSkeletonSprite::Clear()
{
    // Data goes before the reader and the atlas because its attachments refer to regions of that
    // atlas.
    SkeletonData_Dispose(m_data);
    SkeletonJson_Dispose(m_reader);
    if (m_atlas != nullptr) {
        SkeletonHooks_SetTextureDisposal(true);
        Atlas_Dispose(m_atlas);
        // Switched off again at once, so that atlases borrowing engine textures can be disposed of
        // without freeing them.
        SkeletonHooks_SetTextureDisposal(false);
    }
    // Nulling the members makes a second call harmless to them: both file loaders clear, one
    // inside the other, and the destructor clears again.
    m_data = nullptr;
    m_reader = nullptr;
    m_atlas = nullptr;
}

// ============================================================= loading

// The atlas (its first region and page on the debug console when
// `report`), the reader over it and the data; parts that fail stay null.
bool CSkeletonSprite::Build(const char* json, const char* atlas, int32_t atlasLength, bool report)
{
    // The sprite must have been cleared, since the members are overwritten here without being
    // released.
    m_atlas = SkeletonHooks_ParseAtlas(atlas, atlasLength);
    if (m_atlas == nullptr) {
        Skeletal_ReportError("Invalid atlas text");
        return false;
    }
    if (report) ReportAtlas(m_atlas);
    m_reader = SkeletonJson_Create(m_atlas);
    // The reader stays after a failure because it holds the error text that ReaderError returns;
    // Clear releases it along with the atlas.
    if (m_reader != nullptr) m_data = SkeletonJson_ReadSkeletonData(m_reader, json);
    return m_data != nullptr;
}

const char* CSkeletonSprite::ReaderError() const
{
    // Tells the failures of Build apart by how far it got: no atlas, or a reader with an error.
    // The reader's text is borrowed and must be used before Clear.
    if (m_atlas == nullptr) return "Invalid atlas text";
    return m_reader != nullptr && m_reader->error != nullptr ? m_reader->error : "";
}

// The page image is registered only while the atlas is parsed: the block
// belongs to the caller and pages made later read their files.
void CSkeletonSprite::LoadFromMemory(const uint8_t* block, int32_t jsonLength, int32_t atlasLength,
                                     int32_t imageLength, int32_t pageWidth, int32_t pageHeight)
{
    Clear();
    // The old contents are already gone at this point, so bad arguments leave an empty sprite.
    // Nothing is returned; IsValid tells the outcome.
    if (block == nullptr || jsonLength < 0 || atlasLength < 0 || imageLength < 0) return;
    char* json = UnscrambledCopy(block, jsonLength);
    // The block holds the JSON, the atlas text and the page image back to back. With a jsonLength
    // of 100 and an atlasLength of 40 the atlas starts at 100 and the image at 140. Only the two
    // texts are scrambled.
    char* atlas = UnscrambledCopy(block + jsonLength, atlasLength);
    if (json != nullptr && atlas != nullptr) {
        SkeletonHooks_RegisterPageImage(block + jsonLength + atlasLength, imageLength, pageWidth, pageHeight);
        Build(json, atlas, atlasLength, false);
        SkeletonHooks_ClearPageImage();
    }
    MemoryManager_Free(json);
    MemoryManager_Free(atlas);
}

// The folder is the path up to its last separator; the base name runs from
// there to the last '.' after it (or the end).
bool CSkeletonSprite::LoadFromFile(const char* path)
{
    Clear();
    if (path == nullptr) return false;
    const size_t length = strlen(path);
    size_t folderLength = 0, baseEnd = length;
    // Walks back from the end. The first '.' met fixes the end of the base name, later ones are
    // skipped, and a separator stops the walk. In "a/b.c/hero.v2.json" baseEnd becomes 13 and
    // folderLength 6, which gives the folder "a/b.c/" and the base "hero.v2".
    for (size_t i = length; i > 0; --i) {
        const char c = path[i - 1];
        if (c == '/' || c == '\\') {
            folderLength = i;
            break;
        }
        if (c == '.' && baseEnd == length) baseEnd = i - 1;
    }
    // Each part is at most the whole path, so length + 1 is enough for both.
    char* folder = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    char* base = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    bool loaded = false;
    if (folder != nullptr && base != nullptr) {
        snprintf(folder, length + 1, "%.*s", int(folderLength), path);
        snprintf(base, length + 1, "%.*s", int(baseEnd - folderLength), path + folderLength);
        // Pages have to come from their own files here, so an image still registered must not be
        // picked up.
        SkeletonHooks_ClearPageImage();
        // The extension of the given path plays no part: the atlas and JSON names are built from
        // the base.
        loaded = LoadFromFiles(base, folder);
    }
    MemoryManager_Free(folder);
    MemoryManager_Free(base);
    return loaded;
}

bool CSkeletonSprite::LoadFromFiles(const char* base, const char* folder)
{
    Clear();
    // Seven extra characters hold the longer suffix, ".atlas", and the terminator; the same block
    // then serves for ".json".
    const size_t size = strlen(base) + strlen(folder) + 7;
    char* name = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (name == nullptr) return false;
    int32_t atlasLength = 0, jsonLength = 0;
    snprintf(name, size, "%s%s.atlas", folder, base);
    char* atlas = ReadText(name, &atlasLength);
    snprintf(name, size, "%s%s.json", folder, base);
    char* json = ReadText(name, &jsonLength);
    bool loaded = false;
    // Both texts are required. When either is absent the load fails without a message, as there is
    // no reader to ask.
    if (atlas != nullptr && json != nullptr) {
        loaded = Build(json, atlas, atlasLength, true);
        if (loaded && m_data->defaultSkin != nullptr)
            DebugConsole->Output("Default skin name: %s\n", m_data->defaultSkin->name);
        // Must come before the next Clear, because the text belongs to the reader.
        if (!loaded) DebugConsole->Output("Error: %s\n", ReaderError());
    }
    MemoryManager_Free(atlas);
    MemoryManager_Free(json);
    MemoryManager_Free(name);
    return loaded;
}

// =============================================================== lists

int32_t CSkeletonSprite::GetAnimationCount() const
{
    return m_data != nullptr ? m_data->animationsCount : 0;
}

const char* CSkeletonSprite::GetAnimationName(int32_t index) const
{
    // Without data the count is 0, so the range test also protects the access to m_data.
    return index >= 0 && index < GetAnimationCount() ? m_data->animations[index]->name : nullptr;
}

int32_t CSkeletonSprite::GetSkinCount() const
{
    return m_data != nullptr ? m_data->skinsCount : 0;
}

const char* CSkeletonSprite::GetSkinName(int32_t index) const
{
    return index >= 0 && index < GetSkinCount() ? m_data->skins[index]->name : nullptr;
}

// The outputs are written only when the result is true. They point into the skeleton data and are
// valid until the sprite is cleared or loaded again; a slot without a setup attachment reports
// "(none)".
bool CSkeletonSprite::GetSlot(int32_t index, const char** name, const char** bone, const char** attachment) const
{
    if (m_data == nullptr || index < 0 || index >= m_data->slotsCount) return false;
    const SlotData* slot = m_data->slots[index];
    *name = slot->name;
    *bone = slot->boneData->name;
    *attachment = slot->attachmentName != nullptr ? slot->attachmentName : "(none)";
    return true;
}

// ============================================================= drawing

void CSkeletonSprite::Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                           float alpha)
{
    // The handler's entries can always be called, so just the result needs a test.
    CInstance* self = Skeleton_EventHandler.drawInstance();
    CSkeletonInstance* si = self != nullptr ? self->GetSkeletonInstance() : nullptr;
    if (si == nullptr) {
        // With no instance being drawn, or one without a skeleton, a temporary skeleton of this
        // sprite is drawn with the first animation and the default skin.
        DrawFrame(nullptr, nullptr, frame, colour, nullptr, x, y, xscale, yscale, angle, alpha);
        return;
    }
    if (si->skeleton == nullptr) return;
    // The instance's own skeleton is posed and drawn, not a fresh one, so the skin and attachments
    // set on it show. The bounds are drawn after the update, from the same pose.
    si->UpdateForFrame(frame, self, x, y, xscale, yscale, angle);
    DrawSkeleton(si->skeleton, colour, alpha);
    if (si->drawCollision) DrawCollision(si->bounds);
}

void CSkeletonSprite::DrawFrame(const char* animation, const char* skin, int32_t frame, uint32_t colour,
                                CInstance* instance, float x, float y, float xscale, float yscale, float angle,
                                float alpha)
{
    CSkeletonInstance* own = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    // When the instance has a skeleton of its own, the temporary is built on null and goes unused.
    CSkeletonInstance temporary(own != nullptr ? nullptr : this);
    CSkeletonInstance* si = own != nullptr ? own : &temporary;
    // On an instance's own skeleton these choices remain in force after the draw.
    ChooseAnimation(si, animation);
    ChooseSkin(si, skin, true);
    si->UpdateForFrame(frame, nullptr, x, y, xscale, yscale, angle);
    if (si->skeleton != nullptr) DrawSkeleton(si->skeleton, colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, uint32_t colour, float x,
                               float y, float xscale, float yscale, float angle, float alpha)
{
    // Lives for this one draw, so no animation state carries over to the next call and the time
    // alone decides the pose.
    CSkeletonInstance si(this);
    ChooseAnimation(&si, animation);
    ChooseSkin(&si, skin, false);
    si.UpdateForTime(time, x, y, xscale, yscale, angle);
    if (si.skeleton != nullptr) DrawSkeleton(si.skeleton, colour, alpha);
}

// After the pose, the slots of the source that show run-time attachments
// show them on the copy too.
void CSkeletonSprite::DrawInstance(CSkeletonInstance* source, const char* animation, const char* skin,
                                   int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale,
                                   float angle, float alpha)
{
    // Works on a copy, so the other animation, skin and pose leave the source untouched.
    CSkeletonInstance si(nullptr);
    si.CopyFrom(source);
    if (si.skeleton == nullptr) return;
    ChooseAnimation(&si, animation);
    ChooseSkin(&si, skin, false);
    si.UpdateForFrame(frame, nullptr, x, y, xscale, yscale, angle);
    for (int32_t i = 0; i < source->skeleton->slotsCount; ++i) {
        const Slot* slot = source->skeleton->slots[i];
        // With createdOnly set, a name that belongs to a skin attachment normally finds nothing,
        // and SetAttachment then leaves the slot as the pose made it. This has to follow
        // ChooseSkin, which resets the slots.
        if (slot->attachment != nullptr) si.SetAttachment(slot->data->name, slot->attachment->name, true);
    }
    DrawSkeleton(si.skeleton, colour, alpha);
}

void CSkeletonSprite::DrawCollisionFrame(const char* animation, int32_t frame, float x, float y, float xscale,
                                         float yscale, float angle)
{
    CSkeletonInstance si(this);
    if (si.skeleton == nullptr) return;
    // No skin is chosen here, so the bounds are those of the skeleton as it was constructed.
    ChooseAnimation(&si, animation);
    si.UpdateForFrame(frame, nullptr, x, y, xscale, yscale, angle);
    DrawCollision(si.bounds);
}

void CSkeletonSprite::DrawSkeleton(Skeleton* skeleton, uint32_t colour, float alpha)
{
    for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
        // Taken from drawOrder rather than slots, because an animation can rearrange it; later
        // slots cover earlier ones.
        Slot* slot = skeleton->drawOrder[i];
        const Attachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        // Attachments of other types, such as bounding boxes, have nothing to draw and are passed
        // over.
        if (attachment->type == ATTACHMENT_REGION)
            DrawRegion(static_cast<RegionAttachment*>(slot->attachment), slot,
                       SlotColour(skeleton, slot, colour, alpha));
        else if (attachment->type == ATTACHMENT_MESH || attachment->type == ATTACHMENT_LINKED_MESH)
            DrawMesh(slot, SlotColour(skeleton, slot, colour, alpha));
    }
}

// A mesh larger than the batch goes in runs of whole triangles.
void CSkeletonSprite::DrawMesh(Slot* slot, uint32_t colour)
{
    auto* mesh = static_cast<MeshAttachment*>(slot->attachment);
    // trianglesCount counts indices, three to a triangle, and worldVerticesLength counts floats,
    // two to a vertex.
    if (mesh->trianglesCount <= 0 || mesh->worldVerticesLength <= 0) return;
    auto* world = static_cast<float*>(
        MemoryManager_Alloc(sizeof(float) * size_t(mesh->worldVerticesLength), __FILE__, __LINE__, false));
    if (world == nullptr) return;
    MeshAttachment_ComputeWorldVertices(mesh, slot, world);
    GLTexture* texture = RegionTexture(mesh->rendererObject);
    // Rounded down to a multiple of three so that no triangle is split between runs. With room for
    // 1000 vertices a run is 999, and 2400 indices go as 999, 999 and 402.
    const int32_t run = Batch_GetMaxVertices() / 3 * 3;
    for (int32_t first = 0; first < mesh->trianglesCount; first += run) {
        const int32_t n = mesh->trianglesCount - first < run ? mesh->trianglesCount - first : run;
        uint8_t* out = Batch_AllocVertices(BATCH_KIND_TRIANGLELIST, texture, kBatchTexturedLayout, n);
        auto* vertices = reinterpret_cast<SBatchVertex*>(out);
        // Leaves the loop rather than the function, so the world block is still freed; runs
        // already placed in the batch stay.
        if (vertices == nullptr) break;
        for (int32_t i = 0; i < n; ++i) {
            PutVertex(&vertices[i], world, mesh->uvs, mesh->triangles[first + i], colour);
        }
    }
    MemoryManager_Free(world);
}

void CSkeletonSprite::DrawCollision(const SkeletonBounds* bounds)
{
    if (bounds == nullptr) return;
    // The box around everything is drawn first, as four lines, then the outline of each polygon.
    const float x0 = bounds->minX, y0 = bounds->minY, x1 = bounds->maxX, y1 = bounds->maxY;
    Graphics_DrawLine(x0, y0, x0, y1);
    Graphics_DrawLine(x0, y1, x1, y1);
    Graphics_DrawLine(x1, y1, x1, y0);
    Graphics_DrawLine(x1, y0, x0, y0);
    for (int32_t i = 0; i < bounds->count; ++i) {
        const Polygon* polygon = bounds->polygons[i];
        // The count is in floats, two to a corner; clearing the lowest bit drops an unpaired one,
        // so 7 becomes 6.
        const int32_t n = polygon->count & ~1;
        if (n < 2) continue;
        for (int32_t j = 0; j < n; j += 2) {
            // The remainder closes the outline: with 6 floats, j takes 0, 2 and 4 and k takes 2, 4
            // and 0, so the last line returns to the first corner.
            const int32_t k = (j + 2) % n;
            Graphics_DrawLine(polygon->vertices[j], polygon->vertices[j + 1], polygon->vertices[k],
                              polygon->vertices[k + 1]);
        }
    }
}

// ==================================================== the sprites' hooks

namespace {

// Returns the sprite even when its data could not be read, unlike SkeletonFromFile, so the caller
// has to test IsValid. The caller owns the result and gives it back through FreeSkeletonSprite.
CSkeletonSprite* SkeletonFromMemory(const uint8_t* block, int32_t jsonLength, int32_t atlasLength, int32_t imageLength,
                                    int32_t pageWidth, int32_t pageHeight)
{
    auto* made = new CSkeletonSprite();
    if (made != nullptr) made->LoadFromMemory(block, jsonLength, atlasLength, imageLength, pageWidth, pageHeight);
    return made;
}

CSkeletonSprite* SkeletonFromFile(const char* path)
{
    auto* read = new CSkeletonSprite();
    if (read != nullptr && read->LoadFromFile(path) && read->IsValid()) return read;
    // Handles a failed allocation as well, since deleting null does nothing. For a failed load the
    // destructor releases the parts that were read.
    delete read;
    return nullptr;
}

void DrawSkeletonSprite(CSkeletonSprite* skeleton, int32_t frame, uint32_t colour, float x, float y, float xscale,
                        float yscale, float angle, float alpha)
{
    skeleton->Draw(frame, colour, x, y, xscale, yscale, angle, alpha);
}

void FreeSkeletonSprite(CSkeletonSprite* skeleton)
{
    delete skeleton;
}

}  // namespace

void SkeletonSprite_InstallHooks()
{
    Sprite_SetSkeletonHooks({SkeletonFromMemory, SkeletonFromFile, DrawSkeletonSprite, FreeSkeletonSprite});
}
