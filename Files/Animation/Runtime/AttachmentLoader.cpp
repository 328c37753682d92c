/*
 * Routes loader calls through the kind's operation table and holds the last error as two owned
 * texts. Init must come first, since create, configure and both disposals read that table;
 * configuring and attachment disposal are skipped when their entry is null.
 */
#include "Animation/Runtime/AttachmentLoader.h"

#include <cstdio>

#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/AttachmentLoader";
}  // namespace

void AttachmentLoader_Init(AttachmentLoader* self, const AttachmentLoaderOperations* operations)
{
    self->operations = operations;
}

void AttachmentLoader_Deinit(AttachmentLoader* self)
{
    Skeletal_Free(self->error1);
    Skeletal_Free(self->error2);
    self->error1 = nullptr;
    self->error2 = nullptr;
}

void AttachmentLoader_Dispose(AttachmentLoader* self)
{
    if (self == nullptr) return;
    // The kind's operation runs first because it still needs the record's fields, such as the
    // error texts.
    self->operations->dispose(self);
    Skeletal_Free(self);
}

Attachment* AttachmentLoader_CreateAttachment(AttachmentLoader* self, Skin* skin, AttachmentType type,
                                              const char* name, const char* path)
{
    // Cleared first so that text found after a null result belongs to this call.
    AttachmentLoader_SetError(self, nullptr, nullptr);
    return self->operations->createAttachment(self, skin, type, name, path);
}

void AttachmentLoader_ConfigureAttachment(AttachmentLoader* self, Attachment* attachment)
{
    if (self->operations->configureAttachment != nullptr) self->operations->configureAttachment(self, attachment);
}

void AttachmentLoader_DisposeAttachment(AttachmentLoader* self, Attachment* attachment)
{
    if (self->operations->disposeAttachment != nullptr) self->operations->disposeAttachment(self, attachment);
}

void AttachmentLoader_SetError(AttachmentLoader* self, const char* error1, const char* error2)
{
    SKELETAL_SET_TEXT(&self->error1, error1);
    SKELETAL_SET_TEXT(&self->error2, error2);
}

void AttachmentLoader_SetUnknownTypeError(AttachmentLoader* self, AttachmentType type)
{
    // A 32-bit value needs at most 12 bytes: -2147483648 is 11 characters plus the terminator.
    char number[16];
    snprintf(number, sizeof number, "%d", int(type));
    AttachmentLoader_SetError(self, "Unknown attachment type: ", number);
}
