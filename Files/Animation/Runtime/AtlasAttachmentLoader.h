// The loader that binds region and mesh attachments to the regions of an
// atlas, found by their path.
#pragma once

#include "Animation/Runtime/AttachmentLoader.h"

struct Atlas;

struct AtlasAttachmentLoader : AttachmentLoader {
    Atlas* atlas;  // borrowed; outlives the loader and its attachments
};

AtlasAttachmentLoader* AtlasAttachmentLoader_Create(Atlas* atlas);
// The create operation: a region or mesh whose path names no region of the
// atlas gives none with the error "Region not found: " and the path; an
// unknown type gives none with "Unknown attachment type: ". The skin is not
// used.
Attachment* AtlasAttachmentLoader_CreateAttachment(AttachmentLoader* loader, Skin* skin, AttachmentType type,
                                                   const char* name, const char* path);
