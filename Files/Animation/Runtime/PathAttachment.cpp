/*
 * Creates and frees path attachments and passes their world vertex requests to the shared vertex
 * attachment code, which path constraints use to fetch control points.
 */
#include "Animation/Runtime/PathAttachment.h"

#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/PathAttachment";

void Dispose(Attachment* attachment)
{
    PathAttachment* self = static_cast<PathAttachment*>(attachment);
    VertexAttachment_Deinit(self);
    Skeletal_Free(self->lengths);
    Skeletal_Free(self);
}

}  // namespace

PathAttachment* PathAttachment_Create(const char* name)
{
    PathAttachment* self = SKELETAL_NEW(PathAttachment);
    if (self != nullptr) Attachment_Init(self, name, ATTACHMENT_PATH, Dispose);
    return self;
}

// out needs room for worldVerticesLength floats.
void PathAttachment_ComputeWorldVertices(PathAttachment* self, Slot* slot, float* out)
{
    VertexAttachment_ComputeWorldVertices(self, slot, out);
}

// start and count are in floats, not vertices: 2 and 8 skip the first point and yield the next
// four. Slot moves behind count in the forwarded call.
void PathAttachment_ComputeWorldVerticesRange(PathAttachment* self, Slot* slot, int32_t start, int32_t count,
                                              float* out, int32_t offset)
{
    VertexAttachment_ComputeWorldVerticesRange(self, start, count, slot, out, offset);
}
