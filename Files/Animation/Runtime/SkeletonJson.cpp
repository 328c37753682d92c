/*
 * Turns skeleton JSON text into a SkeletonData. The text is parsed into a tree, and ReadDocument
 * then walks its sections in dependency order, passing one SSkeletonRead that carries the reader,
 * the data being built and the scale. The section readers return false after recording an error,
 * which stops the walk and makes the entry point dispose the partial data. Linked meshes are the
 * exception to the single pass: they wait in a table on the reader until the skins are read. Names
 * in that table point into the tree, so the tree must outlive their resolution.
 */
#include "Animation/Runtime/SkeletonJson.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Animation/Runtime/AtlasAttachmentLoader.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/BoundingBoxAttachment.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/Json.h"
#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/PathAttachment.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/SkeletonJsonRead.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/SkeletonJson";
// The buffers add one for the terminator; snprintf cuts a longer message to 255 characters.
constexpr size_t kErrorLength = 255;

// -------------------------------------------------------------- helpers ---

// A zero-filled table of `count` entries for the read, or a failure.
template <typename T>
bool NewTable(SSkeletonRead* read, int32_t count, T** table)
{
    *table = SKELETAL_TABLE(T, count > 0 ? count : 1);
    // An empty list still gets one entry, so a null table can only mean that the allocation
    // failed. SkeletonRead_Fail returns false, which makes the whole expression the result.
    return *table != nullptr || SkeletonRead_Fail(read, "Out of memory reading the skeleton", "");
}

// The same test for a single record just created; callers use it before storing the record, so a
// null never enters a table or raises a count.
template <typename T>
bool Made(SSkeletonRead* read, T* record)
{
    return record != nullptr || SkeletonRead_Fail(read, "Out of memory reading the skeleton", "");
}

// The index of the text among the names; `otherwise` when none matches.
int32_t NameIndex(const char* text, const char* const* names, int32_t count, int32_t otherwise)
{
    // A null text ends the loop at once and yields `otherwise`, so callers may pass an absent
    // optional member directly.
    for (int32_t i = 0; text != nullptr && i < count; ++i)
        if (strcmp(text, names[i]) == 0) return i;
    return otherwise;
}

// The bones an array of names names, into a new table; `message` and the
// name when one names no bone.
bool ReadBoneList(SSkeletonRead* read, Json* map, const char* message, BoneData*** bones, int32_t* bonesCount)
{
    Json* names = Json_GetItem(map, "bones");
    // A missing "bones" member is accepted and gives an empty list.
    const int32_t count = names != nullptr ? names->size : 0;
    if (!NewTable(read, count, bones)) return false;
    *bonesCount = count;
    int32_t i = 0;
    for (Json* name = names != nullptr ? names->child : nullptr; name != nullptr; name = name->next, ++i) {
        // The type is checked first because the lookup compares the text with strcmp. The bones
        // found are borrowed from the data; only the table belongs to the constraint.
        if (name->type != JSON_STRING) return SkeletonRead_Fail(read, "Invalid member: ", "bones");
        (*bones)[i] = SkeletonData_FindBone(read->data, name->valueString);
        if ((*bones)[i] == nullptr) return SkeletonRead_Fail(read, message, name->valueString);
    }
    return true;
}

// ----------------------------------------------------- bones and slots ---

bool ReadSkeletonHeader(SSkeletonRead* read, Json* skeleton)
{
    // The header may be missing altogether, but one that is present must have both a hash and a
    // version.
    if (skeleton == nullptr) return true;
    const char *hash = nullptr, *version = nullptr;
    if (!SkeletonRead_RequiredText(read, skeleton, "hash", &hash) ||
        !SkeletonRead_RequiredText(read, skeleton, "version", &version))
        return false;
    SkeletonData* data = read->data;
    // Copied because the JSON tree is freed at the end of the read, while the data lives on.
    data->hash = SKELETAL_COPY(hash);
    data->version = SKELETAL_COPY(version);
    data->width = Json_GetFloat(skeleton, "width", 0);
    data->height = Json_GetFloat(skeleton, "height", 0);
    return true;
}

bool ReadBone(SSkeletonRead* read, Json* map)
{
    SkeletonData* data = read->data;
    const char *name = nullptr, *parentName = nullptr;
    // The parent's error text names this bone as its owner. Without a parent member, `parentName`
    // stays null and the bone is a root.
    if (!SkeletonRead_RequiredText(read, map, "name", &name) ||
        !SkeletonRead_OptionalText(read, map, "parent", &parentName, name))
        return false;
    // Among the bones read so far: a parent stands before its children.
    BoneData* parent = parentName != nullptr ? SkeletonData_FindBone(data, parentName) : nullptr;
    if (parentName != nullptr && parent == nullptr) return SkeletonRead_Fail(read, "Parent bone not found: ", parentName);
    // The index passed is the bone's place in the table, since the count is raised only after the
    // bone is stored there.
    BoneData* bone = BoneData_Create(data->bonesCount, name, parent);
    if (!Made(read, bone)) return false;
    data->bones[data->bonesCount++] = bone;
    const float scale = read->scale;
    // The reader's scale applies to lengths and positions, not to angles or scale factors: at
    // scale 0.5 a length of 100 becomes 50, while a rotation of 90 stays 90.
    bone->length = Json_GetFloat(map, "length", 0) * scale;
    bone->x = Json_GetFloat(map, "x", 0) * scale;
    bone->y = Json_GetFloat(map, "y", 0) * scale;
    bone->rotation = Json_GetFloat(map, "rotation", 0);
    bone->scaleX = Json_GetFloat(map, "scaleX", 1);
    bone->scaleY = Json_GetFloat(map, "scaleY", 1);
    bone->shearX = Json_GetFloat(map, "shearX", 0);
    bone->shearY = Json_GetFloat(map, "shearY", 0);
    bone->inheritRotation = Json_GetInt(map, "inheritRotation", 1);
    bone->inheritScale = Json_GetInt(map, "inheritScale", 1);
    return true;
}

bool ReadSlot(SSkeletonRead* read, Json* map)
{
    // The position in this table is stored as the blend mode, so its order must match the blend
    // mode values: "multiply" gives 2.
    static const char* const kBlends[] = {"normal", "additive", "multiply", "screen"};
    SkeletonData* data = read->data;
    const char *name = nullptr, *boneName = nullptr, *attachment = nullptr, *blend = nullptr;
    if (!SkeletonRead_RequiredText(read, map, "name", &name) ||
        !SkeletonRead_RequiredText(read, map, "bone", &boneName, name))
        return false;
    // Needs the bones already read, and is settled before the slot is made because SlotData_Create
    // takes the bone.
    BoneData* bone = SkeletonData_FindBone(data, boneName);
    if (bone == nullptr) return SkeletonRead_Fail(read, "Slot bone not found: ", boneName);
    if (!SkeletonRead_OptionalText(read, map, "attachment", &attachment, name) ||
        !SkeletonRead_OptionalText(read, map, "blend", &blend, name))
        return false;
    SlotData* slot = SlotData_Create(data->slotsCount, name, bone);
    if (!Made(read, slot)) return false;
    data->slots[data->slotsCount++] = slot;
    const Json* color = Json_GetItem(map, "color");
    // Without a "color" member the slot keeps the colour that SlotData_Create gave it.
    if (color != nullptr) SkeletonRead_Color(color->valueString, &slot->r, &slot->g, &slot->b, &slot->a);
    SlotData_SetAttachmentName(slot, attachment);
    // A missing blend and an unknown blend name both end up as normal, without an error.
    slot->blendMode = NameIndex(blend, kBlends, 4, BLEND_MODE_NORMAL);
    return true;
}

// ---------------------------------------------------------- constraints ---

bool ReadIk(SSkeletonRead* read, Json* map)
{
    SkeletonData* data = read->data;
    const char *name = nullptr, *targetName = nullptr;
    if (!SkeletonRead_RequiredText(read, map, "name", &name)) return false;
    IkConstraintData* ik = IkConstraintData_Create(name);
    if (!Made(read, ik)) return false;
    // Stored before its members are read, so that when one of them fails the constraint is freed
    // together with the data. The transform and path readers do the same.
    data->ikConstraints[data->ikConstraintsCount++] = ik;
    if (!ReadBoneList(read, map, "IK bone not found: ", &ik->bones, &ik->bonesCount) ||
        !SkeletonRead_RequiredText(read, map, "target", &targetName, name))
        return false;
    ik->target = SkeletonData_FindBone(data, targetName);
    if (ik->target == nullptr) return SkeletonRead_Fail(read, "Target bone not found: ", targetName);
    // The flag becomes a sign: absent or nonzero gives 1, zero gives -1.
    ik->bendDirection = Json_GetInt(map, "bendPositive", 1) ? 1 : -1;
    ik->mix = Json_GetFloat(map, "mix", 1);
    return true;
}

bool ReadTransform(SSkeletonRead* read, Json* map)
{
    SkeletonData* data = read->data;
    const char *name = nullptr, *targetName = nullptr;
    if (!SkeletonRead_RequiredText(read, map, "name", &name)) return false;
    TransformConstraintData* t = TransformConstraintData_Create(name);
    if (!Made(read, t)) return false;
    data->transformConstraints[data->transformConstraintsCount++] = t;
    if (!ReadBoneList(read, map, "Transform bone not found: ", &t->bones, &t->bonesCount) ||
        !SkeletonRead_RequiredText(read, map, "target", &targetName, name))
        return false;
    t->target = SkeletonData_FindBone(data, targetName);
    if (t->target == nullptr) return SkeletonRead_Fail(read, "Target bone not found: ", targetName);
    // These are offsets, so the scale ones default to 0 where a bone's own scale defaults to 1.
    // Only x and y are lengths and take the reader's scale.
    t->offsetRotation = Json_GetFloat(map, "rotation", 0);
    t->offsetX = Json_GetFloat(map, "x", 0) * read->scale;
    t->offsetY = Json_GetFloat(map, "y", 0) * read->scale;
    t->offsetScaleX = Json_GetFloat(map, "scaleX", 0);
    t->offsetScaleY = Json_GetFloat(map, "scaleY", 0);
    t->offsetShearY = Json_GetFloat(map, "shearY", 0);
    // A constraint that names no mix applies in full.
    t->rotateMix = Json_GetFloat(map, "rotateMix", 1);
    t->translateMix = Json_GetFloat(map, "translateMix", 1);
    t->scaleMix = Json_GetFloat(map, "scaleMix", 1);
    t->shearMix = Json_GetFloat(map, "shearMix", 1);
    return true;
}

// A mode by its name: the default when absent, 0 for a name it lacks.
int32_t ReadMode(Json* map, const char* key, const char* fallback, const char* const* names, int32_t count)
{
    return NameIndex(Json_GetString(map, key, fallback), names, count, 0);
}

bool ReadPath(SSkeletonRead* read, Json* map)
{
    // The indexes in these three tables are stored as the modes, so their order must follow the
    // mode values. The scaling further down compares them with the named constants.
    static const char* const kPositionModes[] = {"fixed", "percent"};
    static const char* const kSpacingModes[] = {"length", "fixed", "percent"};
    static const char* const kRotateModes[] = {"tangent", "chain", "chainScale"};
    SkeletonData* data = read->data;
    const char *name = nullptr, *targetName = nullptr;
    if (!SkeletonRead_RequiredText(read, map, "name", &name)) return false;
    PathConstraintData* p = PathConstraintData_Create(name);
    if (!Made(read, p)) return false;
    data->pathConstraints[data->pathConstraintsCount++] = p;
    if (!ReadBoneList(read, map, "Path bone not found: ", &p->bones, &p->bonesCount) ||
        !SkeletonRead_RequiredText(read, map, "target", &targetName, name))
        return false;
    // The target of a path constraint is a slot, not a bone as in the other two kinds, so the
    // slots must be read before this.
    p->target = SkeletonData_FindSlot(data, targetName);
    if (p->target == nullptr) return SkeletonRead_Fail(read, "Target slot not found: ", targetName);
    // Absent means "percent", index 1, while an unrecognised name falls to index 0, "fixed".
    p->positionMode = ReadMode(map, "positionMode", "percent", kPositionModes, 2);
    p->spacingMode = ReadMode(map, "spacingMode", "length", kSpacingModes, 3);
    p->rotateMode = ReadMode(map, "rotateMode", "tangent", kRotateModes, 3);
    p->offsetRotation = Json_GetFloat(map, "rotation", 0);
    p->position = Json_GetFloat(map, "position", 0);
    // A fixed position is a distance and is scaled; a percent one is a fraction. At scale 0.5, a
    // fixed 200 becomes 100, while a percent 0.25 stays 0.25.
    if (p->positionMode == POSITION_MODE_FIXED) p->position *= read->scale;
    p->spacing = Json_GetFloat(map, "spacing", 0);
    // Both the length and the fixed spacing are distances; percent spacing is left as written.
    if (p->spacingMode == SPACING_MODE_LENGTH || p->spacingMode == SPACING_MODE_FIXED) p->spacing *= read->scale;
    p->rotateMix = Json_GetFloat(map, "rotateMix", 1);
    p->translateMix = Json_GetFloat(map, "translateMix", 1);
    return true;
}

// Every element of the member's array read by `reader` into a table of the
// array's size whose count the reader raises.
template <typename T>
bool ReadArray(SSkeletonRead* read, Json* root, const char* key, T*** table, bool (*reader)(SSkeletonRead*, Json*))
{
    Json* array = Json_GetItem(root, key);
    // An absent section is simply empty. "bones" may not be absent, which ReadDocument checks
    // before it calls this.
    if (array == nullptr) return true;
    // The readers append without a bounds check, so the table must have room for the whole array
    // before the first one runs. Each element adds at most one entry.
    if (!NewTable(read, array->size, table)) return false;
    for (Json* map = array->child; map != nullptr; map = map->next)
        if (!reader(read, map)) return false;
    return true;
}

// ---------------------------------------------------------- attachments ---

// The mesh's triangles, each index naming one of its vertices.
bool ReadTriangles(SSkeletonRead* read, Json* triangles, MeshAttachment* mesh, int32_t vertexCount)
{
    if (!NewTable(read, triangles->size, &mesh->triangles)) return false;
    mesh->trianglesCount = triangles->size;
    int32_t i = 0;
    for (Json* index = triangles->child; index != nullptr; index = index->next, ++i) {
        // The upper bound is the mesh's vertex count: with 4 vertices the indexes run from 0 to 3
        // and 4 fails. The 0xFFFF limit keeps the cast to uint16_t below from wrapping a larger
        // index to a different vertex.
        if (index->valueInt < 0 || index->valueInt >= vertexCount || index->valueInt > 0xFFFF)
            return SkeletonRead_Fail(read, "Invalid triangles in attachment: ", mesh->name);
        mesh->triangles[i] = uint16_t(index->valueInt);
    }
    return true;
}

// Used both for vertex positions, with the reader's scale, and for region coordinates, with scale
// 1 because they are not lengths.
template <typename T>
bool ReadNumbers(SSkeletonRead* read, Json* array, T** table, int32_t* count, float scale)
{
    if (!NewTable(read, array->size, table)) return false;
    *count = array->size;
    int32_t i = 0;
    for (Json* value = array->child; value != nullptr; value = value->next, ++i)
        (*table)[i] = T(value->valueFloat * scale);
    return true;
}

bool ReadEdges(SSkeletonRead* read, Json* edges, MeshAttachment* mesh)
{
    // Edges are optional; a mesh without them is still complete.
    if (edges == nullptr) return true;
    if (!NewTable(read, edges->size, &mesh->edges)) return false;
    mesh->edgesCount = edges->size;
    int32_t i = 0;
    for (Json* value = edges->child; value != nullptr; value = value->next, ++i) mesh->edges[i] = value->valueInt;
    return true;
}

// A mesh with its own tables: triangles, region coordinates (two a vertex)
// and vertices.
bool ReadOwnMesh(SSkeletonRead* read, Json* map, MeshAttachment* mesh)
{
    Json *triangles = nullptr, *uvs = nullptr;
    if (!SkeletonRead_Required(read, map, "triangles", &triangles, mesh->name) ||
        !SkeletonRead_Required(read, map, "uvs", &uvs, mesh->name))
        return false;
    // Coordinates come in pairs, and half their number is taken as the vertex count below, so an
    // odd number cannot be right.
    if (uvs->size % 2 != 0) return SkeletonRead_Fail(read, "Invalid member: ", "uvs", mesh->name);
    int32_t uvsCount = 0;
    // The size of "uvs" fixes the vertex count for the rest of the mesh. With 8 numbers, triangles
    // may name vertices 0 to 3, and ReadNumbers then sets `uvsCount` to 8, which is the float
    // count ReadVertices expects for 4 vertices. The order of the calls matters for that last
    // value.
    if (!ReadTriangles(read, triangles, mesh, uvs->size / 2) || !ReadNumbers(read, uvs, &mesh->regionUVs, &uvsCount, 1) ||
        !SkeletonJson_ReadVertices(read->reader, map, mesh, uvsCount, read->data->bonesCount))
        return false;
    // Must follow the reading of the region coordinates above. A linked mesh gets the same call in
    // ResolveLinkedMeshes, once it has its parent's tables.
    MeshAttachment_UpdateUVs(mesh);
    mesh->hullLength = Json_GetInt(map, "hull", 0);
    return ReadEdges(read, Json_GetItem(map, "edges"), mesh);
}

// A linked mesh waits in the pending table, which starts with room for 8
// and doubles, for its parent to be read.
bool AddLinkedMesh(SSkeletonRead* read, MeshAttachment* mesh, const char* parent, const char* skin, int32_t slotIndex)
{
    SkeletonJson* self = read->reader;
    if (self->linkedMeshCount == self->linkedMeshCapacity) {
        // Capacity goes 0, 8, 16, 32 and so on. The table stays with the reader between reads, so
        // a later file with no more linked meshes allocates nothing here.
        const int32_t capacity = self->linkedMeshCapacity > 0 ? self->linkedMeshCapacity * 2 : 8;
        LinkedMesh* grown = nullptr;
        if (!NewTable(read, capacity, &grown)) return false;
        if (self->linkedMeshCount > 0)
            memcpy(grown, self->linkedMeshes, sizeof(LinkedMesh) * size_t(self->linkedMeshCount));
        // Freed only after the entries are copied; if the new table cannot be made, the old one
        // and its count stay valid.
        Skeletal_Free(self->linkedMeshes);
        self->linkedMeshes = grown;
        self->linkedMeshCapacity = capacity;
    }
    // Only the pointers are kept. `parent` and `skin` belong to the JSON tree and the mesh to its
    // skin, so the entry is usable just until the end of the current read.
    self->linkedMeshes[self->linkedMeshCount++] = {parent, skin, slotIndex, mesh};
    return true;
}

bool ReadMesh(SSkeletonRead* read, Json* map, MeshAttachment* mesh, const char* path, int32_t slotIndex)
{
    const char *parent = nullptr, *skin = nullptr;
    mesh->path = SKELETAL_COPY(path);
    const Json* color = Json_GetItem(map, "color");
    if (color != nullptr) SkeletonRead_Color(color->valueString, &mesh->r, &mesh->g, &mesh->b, &mesh->a);
    // The default of 32 is scaled too: at scale 0.5 a mesh without a width gets 16.
    mesh->width = Json_GetFloat(map, "width", 32) * read->scale;
    mesh->height = Json_GetFloat(map, "height", 32) * read->scale;
    if (!SkeletonRead_OptionalText(read, map, "parent", &parent, mesh->name)) return false;
    // The presence of "parent", not the attachment type, decides between the two forms. A mesh
    // with its own tables is finished and passed to the loader now; a linked one is configured
    // after its parent is known.
    if (parent == nullptr) {
        if (!ReadOwnMesh(read, map, mesh)) return false;
        AttachmentLoader_ConfigureAttachment(read->reader->attachmentLoader, mesh);
        return true;
    }
    mesh->inheritDeform = Json_GetInt(map, "deform", 1);
    // Joining the pending table is the last step, so a mesh that fails here, and is then disposed
    // by ReadAttachment, leaves no entry behind.
    return SkeletonRead_OptionalText(read, map, "skin", &skin, mesh->name) &&
           AddLinkedMesh(read, mesh, parent, skin, slotIndex);
}

void ReadRegion(SSkeletonRead* read, Json* map, RegionAttachment* region, const char* path)
{
    const float scale = read->scale;
    region->path = SKELETAL_COPY(path);
    region->x = Json_GetFloat(map, "x", 0) * scale;
    region->y = Json_GetFloat(map, "y", 0) * scale;
    region->scaleX = Json_GetFloat(map, "scaleX", 1);
    region->scaleY = Json_GetFloat(map, "scaleY", 1);
    region->rotation = Json_GetFloat(map, "rotation", 0);
    region->width = Json_GetFloat(map, "width", 32) * scale;
    region->height = Json_GetFloat(map, "height", 32) * scale;
    const Json* color = Json_GetItem(map, "color");
    if (color != nullptr) SkeletonRead_Color(color->valueString, &region->r, &region->g, &region->b, &region->a);
    // Comes after position, scale, rotation and size are set, and before the loader configures the
    // region.
    RegionAttachment_UpdateOffset(region);
    AttachmentLoader_ConfigureAttachment(read->reader->attachmentLoader, region);
}

// Twice "vertexCount" floats: the vertex count of bounding boxes and paths.
bool ReadVertexCount(SSkeletonRead* read, Json* map, const char* owner, int32_t* vertexCount)
{
    *vertexCount = Json_GetInt(map, "vertexCount", 0);
    // Callers double the count, so it is capped at half the range: 1073741823 * 2 = 2147483646
    // still fits in an int32_t.
    if (*vertexCount < 0 || *vertexCount > INT32_MAX / 2)
        return SkeletonRead_Fail(read, "Invalid member: ", "vertexCount", owner);
    return true;
}

bool ReadBoundingBox(SSkeletonRead* read, Json* map, BoundingBoxAttachment* box)
{
    int32_t vertexCount = 0;
    // ReadVertices counts floats, two for each vertex, hence the doubling.
    if (!ReadVertexCount(read, map, box->name, &vertexCount) ||
        !SkeletonJson_ReadVertices(read->reader, map, box, vertexCount * 2, read->data->bonesCount))
        return false;
    AttachmentLoader_ConfigureAttachment(read->reader->attachmentLoader, box);
    return true;
}

// One cumulative length a curve: a path of n vertices has n / 3 of them.
bool ReadPathAttachment(SSkeletonRead* read, Json* map, PathAttachment* path)
{
    path->closed = Json_GetInt(map, "closed", 0);
    path->constantSpeed = Json_GetInt(map, "constantSpeed", 1);
    int32_t vertexCount = 0;
    Json* lengths = nullptr;
    if (!ReadVertexCount(read, map, path->name, &vertexCount) ||
        !SkeletonJson_ReadVertices(read->reader, map, path, vertexCount * 2, read->data->bonesCount))
        return false;
    // A closed path needs at least 3 vertices and an open one 6, so `lengthsLength` below is at
    // least 1 for a closed path and 2 for an open one.
    if (vertexCount < (path->closed ? 3 : 6))
        return SkeletonRead_Fail(read, "Too few path vertices in attachment: ", path->name);
    if (!SkeletonRead_Required(read, map, "lengths", &lengths, path->name)) return false;
    path->lengthsLength = vertexCount / 3;
    // More lengths than curves would overrun the table. Fewer are accepted, and the remaining
    // entries keep the zeros of the new table.
    if (lengths->size > path->lengthsLength) return SkeletonRead_Fail(read, "Invalid member: ", "lengths", path->name);
    if (!NewTable(read, path->lengthsLength, &path->lengths)) return false;
    int32_t i = 0;
    // Lengths are distances along the path, so they take the same scale as the vertices.
    for (Json* value = lengths->child; value != nullptr; value = value->next, ++i)
        path->lengths[i] = value->valueFloat * read->scale;
    return true;
}

// Dispatches on the type that was asked of the loader, and the casts rely on the loader having
// made an object of just that type. The default case serves both "mesh" and "linkedmesh".
bool FillAttachment(SSkeletonRead* read, Json* map, Attachment* attachment, AttachmentType type, const char* path,
                    int32_t slotIndex)
{
    switch (type) {
    case ATTACHMENT_REGION: ReadRegion(read, map, static_cast<RegionAttachment*>(attachment), path); return true;
    case ATTACHMENT_BOUNDING_BOX: return ReadBoundingBox(read, map, static_cast<BoundingBoxAttachment*>(attachment));
    case ATTACHMENT_PATH: return ReadPathAttachment(read, map, static_cast<PathAttachment*>(attachment));
    default: return ReadMesh(read, map, static_cast<MeshAttachment*>(attachment), path, slotIndex);
    }
}

// The loader makes what "type" names; the skin takes it under its key. A
// loader that gives none without an error skips the attachment.
bool ReadAttachment(SSkeletonRead* read, Skin* skin, int32_t slotIndex, Json* map)
{
    // The index is cast to AttachmentType, so the order must match that enumeration.
    static const char* const kTypes[] = {"region", "boundingbox", "mesh", "linkedmesh", "path"};
    const char* key = map->name;
    const char *name = nullptr, *path = nullptr, *typeName = nullptr;
    if (!SkeletonRead_OptionalText(read, map, "name", &name, key) ||
        !SkeletonRead_OptionalText(read, map, "path", &path, key) ||
        !SkeletonRead_OptionalText(read, map, "type", &typeName, key))
        return false;
    // The name falls back to the key and the path to the name. An entry "hat" with neither uses
    // "hat" for both; with only a name of "hats/red", the path is "hats/red" as well, while the
    // skin still files it under "hat".
    if (name == nullptr) name = key;
    if (path == nullptr) path = name;
    // An attachment without a type is a region; an unknown type is an error rather than a region.
    const int32_t type = typeName != nullptr ? NameIndex(typeName, kTypes, 5, -1) : ATTACHMENT_REGION;
    if (type < 0) return SkeletonRead_Fail(read, "Unknown attachment type: ", typeName);
    AttachmentLoader* loader = read->reader->attachmentLoader;
    Attachment* attachment = AttachmentLoader_CreateAttachment(loader, skin, AttachmentType(type), name, path);
    if (attachment == nullptr)
        return loader->error1 == nullptr || SkeletonRead_Fail(read, loader->error1, loader->error2);
    // The skin does not hold the attachment yet, so on failure it has to be freed here; disposing
    // the data would not reach it.
    if (!FillAttachment(read, map, attachment, AttachmentType(type), path, slotIndex)) {
        Attachment_Dispose(attachment);
        return false;
    }
    // Filed under the key from the JSON, not the attachment's name. Linked meshes look up their
    // parent by this same key.
    Skin_AddAttachment(skin, slotIndex, key, attachment);
    return true;
}

bool ReadSkins(SSkeletonRead* read, Json* skins)
{
    if (skins == nullptr) return true;
    SkeletonData* data = read->data;
    if (!SkeletonRead_Object(read, skins, "skins") || !NewTable(read, skins->size, &data->skins)) return false;
    // The tree has three levels: skin, slot, then attachment, with the names of the members
    // serving as keys. Each container is checked to be an object before its children are used that
    // way.
    for (Json* skinMap = skins->child; skinMap != nullptr; skinMap = skinMap->next) {
        if (!SkeletonRead_Object(read, skinMap, skinMap->name)) return false;
        Skin* skin = Skin_Create(skinMap->name);
        if (!Made(read, skin)) return false;
        // Added before its attachments are read, so a failure further in frees the skin and what
        // it already holds through the data.
        data->skins[data->skinsCount++] = skin;
        if (strcmp(skinMap->name, "default") == 0) data->defaultSkin = skin;
        for (Json* slotMap = skinMap->child; slotMap != nullptr; slotMap = slotMap->next) {
            if (!SkeletonRead_Object(read, slotMap, slotMap->name)) return false;
            // A slot the data lacks keeps its attachments under slot -1.
            const int32_t slotIndex = SkeletonData_FindSlotIndex(data, slotMap->name);
            for (Json* map = slotMap->child; map != nullptr; map = map->next)
                if (!ReadAttachment(read, skin, slotIndex, map)) return false;
        }
    }
    return true;
}

// Each linked mesh takes its parent's tables and size, in the order met.
bool ResolveLinkedMeshes(SSkeletonRead* read)
{
    // Runs after all skins are read, so a linked mesh may name a parent in a later skin or further
    // down in its own.
    const SkeletonJson* self = read->reader;
    for (int32_t i = 0; i < self->linkedMeshCount; ++i) {
        const LinkedMesh& linked = self->linkedMeshes[i];
        // No skin name means the default skin, which is null when the file has none; the error
        // then says "default".
        const Skin* skin = linked.skin != nullptr ? SkeletonData_FindSkin(read->data, linked.skin) : read->data->defaultSkin;
        if (skin == nullptr) return SkeletonRead_Fail(read, "Skin not found: ", linked.skin != nullptr ? linked.skin : "default");
        // The parent is looked up in the linked mesh's own slot, so the two must share a slot even
        // when their skins differ.
        Attachment* parent = Skin_GetAttachment(skin, linked.slotIndex, linked.parent);
        // The type is checked because the cast below would otherwise treat another kind of
        // attachment as a mesh.
        if (parent == nullptr || parent->type != ATTACHMENT_MESH)
            return SkeletonRead_Fail(read, "Parent mesh not found: ", linked.parent);
        // The parent's data must be in place before the coordinates are updated, and both before
        // the loader configures the mesh.
        MeshAttachment_SetParentMesh(linked.mesh, static_cast<MeshAttachment*>(parent));
        MeshAttachment_UpdateUVs(linked.mesh);
        AttachmentLoader_ConfigureAttachment(self->attachmentLoader, linked.mesh);
    }
    return true;
}

bool ReadEvents(SSkeletonRead* read, Json* events)
{
    if (events == nullptr) return true;
    SkeletonData* data = read->data;
    if (!SkeletonRead_Object(read, events, "events") || !NewTable(read, events->size, &data->events)) return false;
    for (Json* map = events->child; map != nullptr; map = map->next) {
        // Events are members of an object, so the event's name is the member's key rather than a
        // "name" field.
        EventData* event = EventData_Create(map->name);
        if (!Made(read, event)) return false;
        data->events[data->eventsCount++] = event;
        event->intValue = Json_GetInt(map, "int", 0);
        event->floatValue = Json_GetFloat(map, "float", 0);
        event->stringValue = SKELETAL_COPY(Json_GetString(map, "string", nullptr));
    }
    return true;
}

// Weighted vertices: runs of a bone count n and n groups of a bone index, x,
// y and weight. True when they are whole runs on bones of the data;
// counts the vertices, the bone-table entries and the groups.
bool MeasureWeighted(const Json* values, int32_t bonesCount, int32_t* vertexCount, int32_t* boneEntries,
                     int32_t* groups)
{
    // Example: 2, 0, 5, 6, 0.5, 1, 7, 8, 0.5 is one vertex on bones 0 and 1. It counts 1 vertex, 3
    // bone-table entries (2, 0, 1) and 2 groups. The counts are added to, so the caller starts
    // them at zero.
    for (const Json* value = values->child; value != nullptr;) {
        const int32_t n = value->valueInt;
        value = value->next;
        if (n < 0) return false;
        ++*vertexCount;
        *boneEntries += 1 + n;
        *groups += n;
        for (int32_t k = 0; k < n; ++k) {
            // Checks the first number of a group, the bone index, before the loop below steps over
            // all four.
            if (value == nullptr || value->valueInt < 0 || value->valueInt >= bonesCount) return false;
            for (int32_t skip = 0; skip < 4; ++skip) {
                // The list ended inside a group. An end right after a complete run is the normal
                // way out of the outer loop.
                if (value == nullptr) return false;
                value = value->next;
            }
        }
    }
    return true;
}

// Follows the list without null or range checks, so it may run only on values MeasureWeighted
// accepted, into tables of the sizes it counted. At scale 1 its example gives bones 2, 0, 1 and
// vertices 5, 6, 0.5, 7, 8, 0.5.
void FillWeighted(const Json* values, float scale, int32_t* bones, float* vertices)
{
    for (const Json* value = values->child; value != nullptr;) {
        const int32_t n = value->valueInt;
        *bones++ = n;
        value = value->next;
        for (int32_t k = 0; k < n; ++k) {
            *bones++ = value->valueInt;
            value = value->next;
            *vertices++ = value->valueFloat * scale;
            value = value->next;
            *vertices++ = value->valueFloat * scale;
            // The number this steps to is the weight, a share and not a length, so it is stored
            // without the scale.
            value = value->next;
            *vertices++ = value->valueFloat;
            value = value->next;
        }
    }
}

bool ReadDocument(SSkeletonRead* read, Json* root)
{
    SkeletonData* data = read->data;
    Json* bones = nullptr;
    // The order is a dependency chain: slots and constraints look up bones, path constraints look
    // up slots, skins look up slots and check weighted vertices against the bone count, and linked
    // meshes need the finished skins. The && chain stops at the first failure, so the error kept
    // is that of the section that failed.
    return ReadSkeletonHeader(read, Json_GetItem(root, "skeleton")) &&
           SkeletonRead_Required(read, root, "bones", &bones) && ReadArray(read, root, "bones", &data->bones, ReadBone) &&
           ReadArray(read, root, "slots", &data->slots, ReadSlot) &&
           ReadArray(read, root, "ik", &data->ikConstraints, ReadIk) &&
           ReadArray(read, root, "transform", &data->transformConstraints, ReadTransform) &&
           ReadArray(read, root, "path", &data->pathConstraints, ReadPath) &&
           ReadSkins(read, Json_GetItem(root, "skins")) && ResolveLinkedMeshes(read) &&
           ReadEvents(read, Json_GetItem(root, "events")) &&
           SkeletonRead_Animations(read, Json_GetItem(root, "animations"));
}

// The text parsed with "." as the decimal separator whatever the thread's
// locale, which is switched for this thread alone and restored.
Json* ParseInCLocale(const char* text)
{
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    // uselocale returns the locale it replaces. If no "C" locale could be made, nothing is
    // switched and the text is parsed under the current one.
    const locale_t previous = numeric != locale_t(nullptr) ? uselocale(numeric) : locale_t(nullptr);
    Json* root = Json_Create(text);
    if (numeric != locale_t(nullptr)) {
        // The previous locale goes back first, because a locale must not be freed while the thread
        // still uses it.
        uselocale(previous);
        freelocale(numeric);
    }
    return root;
}

}  // namespace

// ---------------------------------------------------------------- shared ---

bool SkeletonRead_Fail(SSkeletonRead* read, const char* text1, const char* text2, const char* owner)
{
    // Builds the part after the message: "uvs" with the owner "hat" gives "uvs in hat", so the
    // full error reads "Missing member: uvs in hat". Either text may be null.
    char detail[kErrorLength + 1];
    snprintf(detail, sizeof detail, "%s%s%s", text2 != nullptr ? text2 : "", owner != nullptr ? " in " : "",
             owner != nullptr ? owner : "");
    // Passes no tree to free, since SkeletonJson_ReadSkeletonData disposes the root itself after a
    // failure; passing it here would free it twice.
    SkeletonJson_SetError(read->reader, nullptr, text1, detail);
    return false;
}

bool SkeletonRead_Object(SSkeletonRead* read, const Json* item, const char* key)
{
    // A missing item passes, so this checks only the type; whether the member must exist is for
    // the caller to decide.
    return item == nullptr || item->type == JSON_OBJECT || SkeletonRead_Fail(read, "Invalid member: ", key);
}

bool SkeletonRead_Required(SSkeletonRead* read, Json* object, const char* key, Json** item, const char* owner)
{
    *item = Json_GetItem(object, key);
    // Checks presence alone, not the type of the item.
    return *item != nullptr || SkeletonRead_Fail(read, "Missing member: ", key, owner);
}

bool SkeletonRead_RequiredText(SSkeletonRead* read, Json* object, const char* key, const char** text,
                               const char* owner)
{
    const Json* item = Json_GetItem(object, key);
    *text = item != nullptr ? item->valueString : nullptr;
    // An item that is present but carries no text is reported as missing too.
    return *text != nullptr || SkeletonRead_Fail(read, "Missing member: ", key, owner);
}

bool SkeletonRead_OptionalText(SSkeletonRead* read, Json* object, const char* key, const char** text,
                               const char* owner)
{
    const Json* item = Json_GetItem(object, key);
    *text = item != nullptr ? item->valueString : nullptr;
    // Absent and JSON null both count as "not given". Another type, such as a number, fails
    // instead of being quietly ignored.
    if (item == nullptr || item->type == JSON_STRING || item->type == JSON_NULL) return true;
    return SkeletonRead_Fail(read, "Invalid member: ", key, owner);
}

void SkeletonRead_Color(const char* text, float* r, float* g, float* b, float* a)
{
    float* channels[4] = {r, g, b, a};
    // Expects eight digits, two for each channel in the order r, g, b, a. "ff8000ff" gives 255,
    // 128, 0, 255, which the factor of about 1/255 turns into 1, 0.502, 0 and 1. A null text or
    // another length sets all four channels to -1.
    const bool valid = text != nullptr && strlen(text) == 8;
    for (int32_t i = 0; i < 4; ++i) {
        const char pair[3] = {valid ? text[2 * i] : '0', valid ? text[2 * i + 1] : '0', 0};
        *channels[i] = valid ? float(strtol(pair, nullptr, 16)) * 0.003921569f : -1;
    }
}

// ---------------------------------------------------------------- public ---

SkeletonJson* SkeletonJson_Create(Atlas* atlas)
{
    AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
    SkeletonJson* self = loader != nullptr ? SkeletonJson_CreateWithLoader(loader) : nullptr;
    // Without a reader to own it, the loader has to be released here.
    if (self == nullptr) {
        AttachmentLoader_Dispose(loader);
        return nullptr;
    }
    // Set only for the loader made here. One passed to SkeletonJson_CreateWithLoader stays with
    // its caller and must outlive the reader.
    self->ownsLoader = 1;
    return self;
}

SkeletonJson* SkeletonJson_CreateWithLoader(AttachmentLoader* loader)
{
    SkeletonJson* self = SKELETAL_NEW(SkeletonJson);
    if (self == nullptr) return nullptr;
    // Scale 1 keeps lengths as written. A caller may change it before a read; it is picked up when
    // the read starts.
    self->scale = 1;
    self->attachmentLoader = loader;
    return self;
}

void SkeletonJson_Dispose(SkeletonJson* self)
{
    if (self == nullptr) return;
    if (self->ownsLoader) AttachmentLoader_Dispose(self->attachmentLoader);
    // The table alone is freed; the meshes and names it refers to belong elsewhere.
    Skeletal_Free(self->linkedMeshes);
    Skeletal_Free(self->error);
    Skeletal_Free(self);
}

void SkeletonJson_SetError(SkeletonJson* self, Json* root, const char* text1, const char* text2)
{
    char message[kErrorLength + 1];
    // Composed before the tree is disposed, because either text may point into it. The message
    // then replaces the reader's previous error.
    snprintf(message, sizeof message, "%s%s", text1 != nullptr ? text1 : "", text2 != nullptr ? text2 : "");
    SKELETAL_SET_TEXT(&self->error, message);
    Skeletal_ReportError(message);
    Json_Dispose(root);
}

SkeletonData* SkeletonJson_ReadSkeletonData(SkeletonJson* self, const char* json)
{
    // Clears the last error, so after this call a null `error` means success; a pointer to the old
    // text kept by a caller is no longer valid.
    Skeletal_Free(self->error);
    self->error = nullptr;
    // Entries are dropped but the table and its capacity are kept for this read.
    self->linkedMeshCount = 0;
    Json* root = ParseInCLocale(json);
    if (root == nullptr) {
        SkeletonJson_SetError(self, nullptr, "Invalid skeleton JSON: ", Json_GetError());
        return nullptr;
    }
    SSkeletonRead read = {self, SkeletonData_Create(), self->scale};
    // Made guards ReadDocument against null data.
    const bool done = Made(&read, read.data) && ReadDocument(&read, root);
    // Not before ReadDocument returns, since the pending linked meshes refer to names inside the
    // tree.
    Json_Dispose(root);
    // What is left in the table now points into the freed tree, and perhaps at meshes about to be
    // disposed, so it is forgotten on success and failure alike.
    self->linkedMeshCount = 0;
    // The caller owns the result and frees it with SkeletonData_Dispose; the reader keeps no
    // reference to it.
    if (done) return read.data;
    SkeletonData_Dispose(read.data);
    return nullptr;
}

SkeletonData* SkeletonJson_ReadSkeletonDataFile(SkeletonJson* self, const char* path)
{
    int32_t length = 0;
    char* json = Skeletal_UtilReadFile(path, &length);
    // An empty file counts as unreadable. The buffer may exist even then, so it is freed before
    // the error is set.
    if (json == nullptr || length == 0) {
        Skeletal_Free(json);
        SkeletonJson_SetError(self, nullptr, "Unable to read skeleton file: ", path);
        return nullptr;
    }
    SkeletonData* data = SkeletonJson_ReadSkeletonData(self, json);
    // The finished data does not need the text any more, and it is freed whether the read
    // succeeded or not.
    Skeletal_Free(json);
    return data;
}

int32_t SkeletonJson_ReadVertices(SkeletonJson* self, Json* attachmentMap, VertexAttachment* attachment,
                                  int32_t verticesLength, int32_t bonesCount)
{
    // A read context of its own, because this takes the reader and not a running read. Its data is
    // null, so only helpers that leave the data alone may be used with it.
    SSkeletonRead read = {self, nullptr, self->scale};
    Json* values = nullptr;
    if (!SkeletonRead_Required(&read, attachmentMap, "vertices", &values, attachment->name)) return 0;
    // Two floats for each vertex in both forms, whereas `verticesCount` is the size of the stored
    // table, which for weighted vertices holds three floats a group.
    attachment->worldVerticesLength = verticesLength;
    // The size tells the two forms apart. Plain vertices take 2 numbers each, while a weighted
    // vertex on n bones takes 1 + 4n, so at least 5 once it has a bone.
    if (values->size == verticesLength)
        return ReadNumbers(&read, values, &attachment->vertices, &attachment->verticesCount, self->scale);
    int32_t vertexCount = 0, boneEntries = 0, groups = 0;
    // The number of runs must agree with the vertex count the caller expects: the one-vertex
    // example at MeasureWeighted fits a `verticesLength` of 2 only.
    if (!MeasureWeighted(values, bonesCount, &vertexCount, &boneEntries, &groups) || vertexCount * 2 != verticesLength)
        return SkeletonRead_Fail(&read, "Invalid weighted vertices in attachment: ", attachment->name);
    // Sized from the measured counts, so the fill below needs no growth: the example takes 3 bone
    // entries and 2 * 3 = 6 floats.
    if (!NewTable(&read, boneEntries, &attachment->bones) || !NewTable(&read, groups * 3, &attachment->vertices))
        return 0;
    attachment->bonesCount = boneEntries;
    attachment->verticesCount = groups * 3;
    FillWeighted(values, self->scale, attachment->bones, attachment->vertices);
    return 1;
}
