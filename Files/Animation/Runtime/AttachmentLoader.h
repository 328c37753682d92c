// Makes the attachments the skeleton reader asks for. A loader keeps the
// message of its last failure as two texts (for example "Region not found: "
// and the region's name) until its next create or its release.
#pragma once

#include <cstdint>

#include "Animation/Runtime/Attachment.h"

struct Skin;
struct AttachmentLoader;

struct AttachmentLoaderOperations {
    Attachment* (*createAttachment)(AttachmentLoader* self, Skin* skin, AttachmentType type, const char* name,
                                    const char* path);
    void (*configureAttachment)(AttachmentLoader* self, Attachment* attachment);  // may be none
    void (*disposeAttachment)(AttachmentLoader* self, Attachment* attachment);    // may be none
    void (*dispose)(AttachmentLoader* self);  // releases what the loader kind holds
};

struct AttachmentLoader {
    char* error1;
    char* error2;
    const AttachmentLoaderOperations* operations;
};

void AttachmentLoader_Init(AttachmentLoader* self, const AttachmentLoaderOperations* operations);
// Frees the error texts.
void AttachmentLoader_Deinit(AttachmentLoader* self);
// The kind's dispose operation, then the loader itself.
void AttachmentLoader_Dispose(AttachmentLoader* self);

// Clears the last error, then asks the kind for the attachment.
Attachment* AttachmentLoader_CreateAttachment(AttachmentLoader* self, Skin* skin, AttachmentType type,
                                              const char* name, const char* path);
void AttachmentLoader_ConfigureAttachment(AttachmentLoader* self, Attachment* attachment);
void AttachmentLoader_DisposeAttachment(AttachmentLoader* self, Attachment* attachment);

// Replaces the error with copies of the two texts.
void AttachmentLoader_SetError(AttachmentLoader* self, const char* error1, const char* error2);
// "Unknown attachment type: " and the type in decimal.
void AttachmentLoader_SetUnknownTypeError(AttachmentLoader* self, AttachmentType type);
