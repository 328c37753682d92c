// The skeleton JSON reader: a skeleton text exported by the animation tool
// into skeleton data, its attachments made by an attachment loader and its
// animations by the timeline constructors.
//
// Keys are found without regard to case, enumeration values ("region",
// "additive", "stepped", ...) compared exactly. A read that fails answers
// none, keeps its message in `error` (cut to 255 characters) and reports it
// through the runtime's error hook. Besides the format's own failures, the
// reader refuses everything that would make posing or drawing read outside
// a table: absent required members, members of the wrong kind where a text
// is read, curves of fewer than four numbers, path lengths beyond the path's
// curves, deform values beyond the frame's vertices, draw-order offsets
// outside the slot table or onto one another, deform skins that do not
// exist, weighted vertices naming bones the skeleton lacks or running past
// their table, triangles naming vertices the mesh lacks, and paths too short
// to hold a curve (an open path needs 6 vertices, a closed one 3).
#pragma once

#include <cstdint>

struct Atlas;
struct AttachmentLoader;
struct Json;
struct MeshAttachment;
struct SkeletonData;
struct VertexAttachment;

// A linked mesh waiting, during one read, for the skins to be complete.
struct LinkedMesh {
    const char* parent;  // the parent mesh's key; borrowed from the JSON tree
    const char* skin;    // none for the default skin
    int32_t slotIndex;
    MeshAttachment* mesh;
};

struct SkeletonJson {
    float scale;  // applied to every length and position read; 1
    AttachmentLoader* attachmentLoader;
    char* error;  // the last failed read's message; owned
    int32_t ownsLoader;
    int32_t linkedMeshCount, linkedMeshCapacity;
    LinkedMesh* linkedMeshes;
};

// A reader that owns a new atlas loader for the atlas.
SkeletonJson* SkeletonJson_Create(Atlas* atlas);
// A reader that uses the loader without owning it.
SkeletonJson* SkeletonJson_CreateWithLoader(AttachmentLoader* loader);
void SkeletonJson_Dispose(SkeletonJson* self);

// The terminated text read into new skeleton data; none with `error` set.
// The text is parsed under the "C" numeric locale, switched for the calling
// thread alone and restored afterwards.
SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* self, const char* json);
// The file at the path read as above.
SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* self, const char* path);

// text1 then text2 (none for nothing) as the error, cut to 255 characters,
// reported through the error hook; disposes the tree when one is given.
void SkeletonJson_SetError(SkeletonJson* self, Json* root, const char* text1, const char* text2);
// The attachment object's "vertices": exactly `verticesLength` numbers are
// plain x, y pairs; anything else is weighted runs (a bone count, then per
// bone its index, x, y and weight) that must describe verticesLength / 2
// vertices on bones of the data. 0, with the error set, when they do not.
int32_t SkeletonJson_ReadVertices(SkeletonJson* self, Json* attachmentMap, VertexAttachment* attachment,
                                  int32_t verticesLength, int32_t bonesCount);
