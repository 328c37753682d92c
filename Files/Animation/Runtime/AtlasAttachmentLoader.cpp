/*
 * Turns an attachment request into a record backed by an atlas. The request's type is settled
 * first: bounding boxes and paths are made from the name alone, while regions, meshes and linked
 * meshes need an atlas region, found by path. The region's sizes and texture coordinates are
 * copied into the new attachment, which also keeps a pointer to the region itself, so the atlas
 * must stay alive as long as the attachment does.
 */
#include "Animation/Runtime/AtlasAttachmentLoader.h"

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/BoundingBoxAttachment.h"
#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/PathAttachment.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/AtlasAttachmentLoader";

// The null configure and dispose entries make those two calls do nothing for this loader. The
// shared deinit is enough, since the atlas is borrowed and only the error texts are owned.
const AttachmentLoaderOperations kOperations = {AtlasAttachmentLoader_CreateAttachment, nullptr, nullptr,
                                                AttachmentLoader_Deinit};

// The region's trimmed margins and sizes, as region and mesh attachments
// both keep them.
template <typename T>
void CopyRegionSizes(T* attachment, const AtlasRegion* region)
{
    attachment->regionOffsetX = region->offsetX;
    attachment->regionOffsetY = region->offsetY;
    attachment->regionWidth = region->width;
    attachment->regionHeight = region->height;
    attachment->regionOriginalWidth = region->originalWidth;
    attachment->regionOriginalHeight = region->originalHeight;
}

Attachment* CreateRegion(AtlasRegion* region, const char* name)
{
    RegionAttachment* attachment = RegionAttachment_Create(name);
    if (attachment == nullptr) return nullptr;
    attachment->rendererObject = region;
    RegionAttachment_SetUVs(attachment, region->u, region->v, region->u2, region->v2, region->rotate);
    CopyRegionSizes(attachment, region);
    return attachment;
}

Attachment* CreateMesh(AtlasRegion* region, const char* name)
{
    MeshAttachment* attachment = MeshAttachment_Create(name);
    if (attachment == nullptr) return nullptr;
    attachment->rendererObject = region;
    // Unlike a region attachment, a mesh is given the region's plain rectangle and rotate flag; no
    // per-vertex coordinates are worked out here.
    attachment->regionU = region->u;
    attachment->regionV = region->v;
    attachment->regionU2 = region->u2;
    attachment->regionV2 = region->v2;
    attachment->regionRotate = region->rotate;
    CopyRegionSizes(attachment, region);
    return attachment;
}

}  // namespace

AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas)
{
    AtlasAttachmentLoader* self = SKELETAL_NEW(AtlasAttachmentLoader);
    if (self == nullptr) return nullptr;
    AttachmentLoader_Init(self, &kOperations);
    self->atlas = atlas;
    return self;
}

Attachment* AtlasAttachmentLoader_CreateAttachment(AttachmentLoader* loader, Skin*, AttachmentType type,
                                                   const char* name, const char* path)
{
    AtlasAttachmentLoader* self = static_cast<AtlasAttachmentLoader*>(loader);
    switch (type) {
    case ATTACHMENT_BOUNDING_BOX: return BoundingBoxAttachment_Create(name);
    case ATTACHMENT_PATH: return PathAttachment_Create(name);
    case ATTACHMENT_REGION:
    case ATTACHMENT_MESH:
    case ATTACHMENT_LINKED_MESH: break;
    default: AttachmentLoader_SetUnknownTypeError(loader, type); return nullptr;
    }
    AtlasRegion* region = Atlas_FindRegion(self->atlas, path);
    if (region == nullptr) {
        AttachmentLoader_SetError(loader, "Region not found: ", path);
        return nullptr;
    }
    // A linked mesh takes the mesh branch too. A null result with no error text means the record
    // could not be made, not that the path was wrong.
    return type == ATTACHMENT_REGION ? CreateRegion(region, name) : CreateMesh(region, name);
}
