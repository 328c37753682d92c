/*
 * Builds, links and disposes triangle meshes, and maps their region coordinates onto an atlas
 * page. A linked mesh borrows its parent's table pointers but computes page coordinates of its
 * own, so MeshAttachment_SetParentMesh has to run before MeshAttachment_UpdateUVs, which reads the
 * borrowed regionUVs and worldVerticesLength.
 */
#include "Animation/Runtime/MeshAttachment.h"

#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/MeshAttachment";

void Dispose(Attachment* attachment)
{
    MeshAttachment* self = static_cast<MeshAttachment*>(attachment);
    Skeletal_Free(self->path);
    Skeletal_Free(self->uvs);
    // parentMesh decides ownership: freeing the shared tables from a linked mesh would leave the
    // parent with dangling pointers. The pointer is only compared with null, so this test doesn't
    // read the parent.
    if (self->parentMesh == nullptr) {
        VertexAttachment_Deinit(self);
        Skeletal_Free(self->regionUVs);
        Skeletal_Free(self->triangles);
        Skeletal_Free(self->edges);
    } else {
        Attachment_Deinit(self);
    }
    Skeletal_Free(self);
}

}  // namespace

MeshAttachment* MeshAttachment_Create(const char* name)
{
    MeshAttachment* self = SKELETAL_NEW(MeshAttachment);
    if (self == nullptr) return nullptr;
    Attachment_Init(self, name, ATTACHMENT_MESH, Dispose);
    self->r = 1;
    self->g = 1;
    self->b = 1;
    self->a = 1;
    return self;
}

// Can be called again after the region changes, since the previous table is released first. With a
// rotated region spanning u 0.2 to 0.6 and v 0.5 to 0.7, the region point (1, 0) lands on (0.2,
// 0.5) and (0, 0) on (0.2, 0.7).
void MeshAttachment_UpdateUVs(MeshAttachment* self)
{
    Skeletal_Free(self->uvs);
    self->uvs = SKELETAL_TABLE(float, self->worldVerticesLength);
    if (self->uvs == nullptr || self->regionUVs == nullptr) return;
    const float width = self->regionU2 - self->regionU, height = self->regionV2 - self->regionV;
    const float* regionUVs = self->regionUVs;
    for (int32_t i = 0; i + 1 < self->worldVerticesLength; i += 2) {
        if (self->regionRotate) {
            self->uvs[i] = self->regionU + regionUVs[i + 1] * width;
            self->uvs[i + 1] = self->regionV + height - regionUVs[i] * height;
        } else {
            self->uvs[i] = self->regionU + regionUVs[i] * width;
            self->uvs[i + 1] = self->regionV + regionUVs[i + 1] * height;
        }
    }
}

// Copies pointers and counts as they are now; tables the parent replaces later don't reach this
// mesh.
void MeshAttachment_SetParentMesh(MeshAttachment* self, MeshAttachment* parentMesh)
{
    self->parentMesh = parentMesh;
    if (parentMesh == nullptr) return;
    self->bones = parentMesh->bones;
    self->bonesCount = parentMesh->bonesCount;
    self->vertices = parentMesh->vertices;
    self->verticesCount = parentMesh->verticesCount;
    self->regionUVs = parentMesh->regionUVs;
    self->triangles = parentMesh->triangles;
    self->trianglesCount = parentMesh->trianglesCount;
    self->hullLength = parentMesh->hullLength;
    self->worldVerticesLength = parentMesh->worldVerticesLength;
    self->edges = parentMesh->edges;
    self->edgesCount = parentMesh->edgesCount;
    self->width = parentMesh->width;
    self->height = parentMesh->height;
}

void MeshAttachment_ComputeWorldVertices(MeshAttachment* self, Slot* slot, float* out)
{
    VertexAttachment_ComputeWorldVertices(self, slot, out);
}
