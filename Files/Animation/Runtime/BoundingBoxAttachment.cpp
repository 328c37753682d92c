/*
 * Builds a polygon attachment by giving Attachment_Init the routine that later destroys it, and
 * leaves all vertex work to VertexAttachment.
 */
#include "Animation/Runtime/BoundingBoxAttachment.h"

#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/BoundingBoxAttachment";

// The cast holds because only BoundingBoxAttachment_Create registers this function; the vertex
// data goes first, while the struct holding it still exists.
void Dispose(Attachment* attachment)
{
    BoundingBoxAttachment* self = static_cast<BoundingBoxAttachment*>(attachment);
    VertexAttachment_Deinit(self);
    Skeletal_Free(self);
}

}  // namespace

BoundingBoxAttachment* BoundingBoxAttachment_Create(const char* name)
{
    BoundingBoxAttachment* self = SKELETAL_NEW(BoundingBoxAttachment);
    if (self != nullptr) Attachment_Init(self, name, ATTACHMENT_BOUNDING_BOX, Dispose);
    return self;
}

void BoundingBoxAttachment_ComputeWorldVertices(BoundingBoxAttachment* self, Slot* slot, float* out)
{
    VertexAttachment_ComputeWorldVertices(self, slot, out);
}
