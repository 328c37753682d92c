// What a slot shows or uses. Every kind begins with this common part; its
// type says which full record follows, and its dispose operation frees that
// whole record.
#pragma once

#include <cstdint>

struct AttachmentLoader;

// A linked mesh is only ever asked of a loader: the record made is a mesh.
enum AttachmentType : int32_t {
    ATTACHMENT_REGION = 0,
    ATTACHMENT_BOUNDING_BOX = 1,
    ATTACHMENT_MESH = 2,
    ATTACHMENT_LINKED_MESH = 3,
    ATTACHMENT_PATH = 4,
};

struct Attachment;
using AttachmentDisposeOperation = void (*)(Attachment* self);

struct Attachment {
    char* name;
    int32_t type;  // AttachmentType
    AttachmentDisposeOperation dispose;
    // Told when the attachment is released; none unless a loader sets it.
    AttachmentLoader* attachmentLoader;
};

void Attachment_Init(Attachment* self, const char* name, AttachmentType type, AttachmentDisposeOperation dispose);
// Tells the loader (when one is set) and frees the name.
void Attachment_Deinit(Attachment* self);
// Frees the whole record through its dispose operation; none is ignored.
void Attachment_Dispose(Attachment* self);
