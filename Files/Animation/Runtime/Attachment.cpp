/*
 * Keeps the part shared by every attachment kind: a copied name, a type and the dispose operation
 * through which release reaches the full record.
 */
#include "Animation/Runtime/Attachment.h"

#include "Animation/Runtime/AttachmentLoader.h"
#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Attachment";
}  // namespace

void Attachment_Init(Attachment* self, const char* name, AttachmentType type, AttachmentDisposeOperation dispose)
{
    self->name = SKELETAL_COPY(name);
    self->type = type;
    self->dispose = dispose;
}

void Attachment_Deinit(Attachment* self)
{
    // Told before the name is freed, so the loader can still read it.
    if (self->attachmentLoader != nullptr) AttachmentLoader_DisposeAttachment(self->attachmentLoader, self);
    Skeletal_Free(self->name);
}

void Attachment_Dispose(Attachment* self)
{
    if (self != nullptr) self->dispose(self);
}
