// Attachments: region corners and texture coordinates, mesh texture
// coordinates, and the world vertices of plain and weighted attachments with
// and without deform values, against a numpy float32 model reading the
// skeleton's JSON; then linked meshes and the loaders' errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/AtlasAttachmentLoader.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoundingBoxAttachment.h"
#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/PathAttachment.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/extension.h"
#include "SkeletonBuild.h"

namespace {

// One 256 x 128 page: an untrimmed 100 x 50 region, a trimmed one and one
// stored rotated.
SWrittenAtlas TestAtlas()
{
    SWrittenAtlasPage page;
    page.name = "page.png";
    page.width = 256;
    page.height = 128;
    // Each region gives name, rotate flag, page x and y, packed width and height, two empty lists,
    // then original width and height and the trim offsets. For "trim", 40 x 30 pixels remain of a
    // 64 x 48 original, at offset 10, 6.
    page.regions = {
        {"full", false, 0, 0, 100, 50, {}, {}, 100, 50, 0, 0},
        {"trim", false, 110, 0, 40, 30, {}, {}, 64, 48, 10, 6},
        {"turn", true, 10, 60, 30, 40, {}, {}, 30, 40, 0, 0},
    };
    return {{page}};
}

// Builds one JSON object keyed by region name, so names must be unique across pages. The page size
// is repeated inside each region, which lets the model work out texture coordinates without a
// separate page table. Names are written unescaped, so they must hold no quotes or backslashes.
std::string RegionsJson(const SWrittenAtlas& atlas)
{
    std::string out;
    for (const SWrittenAtlasPage& page : atlas.pages) {
        for (const SWrittenAtlasRegion& r : page.regions) {
            out += (out.empty() ? "\"" : ",\"") + r.name + "\":{\"x\":" + std::to_string(r.x) +
                   ",\"y\":" + std::to_string(r.y) + ",\"width\":" + std::to_string(r.width) +
                   ",\"height\":" + std::to_string(r.height) + ",\"rotate\":" + (r.rotate ? "true" : "false") +
                   ",\"offsetX\":" + std::to_string(r.offsetX) + ",\"offsetY\":" + std::to_string(r.offsetY) +
                   ",\"originalWidth\":" + std::to_string(r.originalWidth) +
                   ",\"originalHeight\":" + std::to_string(r.originalHeight) +
                   ",\"pageWidth\":" + std::to_string(page.width) + ",\"pageHeight\":" + std::to_string(page.height) +
                   "}";
        }
    }
    return "{" + out + "}";
}

// `placement` must hold seven values, read without a bounds check: x, y, scaleX, scaleY, rotation,
// width, height. The type stays at the default of SWrittenAttachment, unlike in Mesh below.
SWrittenAttachment Region(const std::string& key, const std::string& path, std::vector<float> placement)
{
    SWrittenAttachment a;
    a.key = key;
    a.path = path;
    a.x = placement[0];
    a.y = placement[1];
    a.scaleX = placement[2];
    a.scaleY = placement[3];
    a.rotation = placement[4];
    a.width = placement[5];
    a.height = placement[6];
    return a;
}

// The single triangle fixes the mesh at three vertices, so `uvs` needs six values. `vertices`
// holds either six plain coordinates or a weighted list, such as the one in AttachmentSkeleton.
SWrittenAttachment Mesh(const std::string& key, const std::string& path, std::vector<float> uvs,
                        std::vector<float> vertices)
{
    SWrittenAttachment a;
    a.key = key;
    a.path = path;
    a.type = "mesh";
    a.uvs = std::move(uvs);
    a.vertices = std::move(vertices);
    a.triangles = {0, 1, 2};
    return a;
}

// Bones root > arm > hand; a slot for each attachment under test.
SWrittenSkeleton AttachmentSkeleton()
{
    SWrittenSkeleton w;
    SWrittenBone root{"root"}, arm{"arm", "root"}, hand{"hand", "arm"};
    root.x = 10, root.y = 5, root.rotation = 15, root.scaleX = 1.2f, root.scaleY = 0.9f;
    arm.x = 30, arm.y = -4, arm.rotation = 40, arm.scaleX = 0.8f, arm.shearY = 10;
    // The negative y scale mirrors the hand's frame, so the region on it and the weights bound to
    // it are also tested under a flipped axis.
    hand.x = 12, hand.rotation = -25, hand.scaleY = -1.5f;
    // The order matters: the weighted list below names bones by index, 0 for root, 1 for arm and 2
    // for hand.
    w.bones = {root, arm, hand};
    // The skin below lists its slots in this same order, and the linked mesh test relies on that:
    // it uses index 3, "plain", for both the skin's list and the skeleton's slots.
    w.slots = {{"body", "root"}, {"arm", "arm"},   {"hand", "hand"},     {"plain", "arm"},
               {"turned", "arm"}, {"weighted", "hand"}, {"box", "arm"}, {"path", "arm"},
               {"deformed", "arm"}, {"weightedDeformed", "hand"}};
    // Each vertex is an influence count followed by bone index, x, y and weight for each
    // influence. The first vertex has two: bone 0 at (10, 5) with weight 0.25 and bone 1 at (-3,
    // 8) with 0.75. The second has one and the third three, so there are six influences in 27
    // values, and the weights of each vertex add up to 1.
    const std::vector<float> weighted = {2, 0, 10, 5, 0.25f, 1, -3, 8, 0.75f, 1, 2, 4, -6, 1, 3, 0, 1, 1, 0.5f,
                                         1, 2, 2, 0.25f, 2, -2, -2, 0.25f};
    SWrittenAttachment box;
    box.key = "box";
    box.type = "boundingbox";
    box.vertexCount = 3;
    box.vertices = {0, 0, 10, 0, 5, 8};
    SWrittenAttachment path;
    path.key = "path";
    path.type = "path";
    path.vertexCount = 3;
    path.vertices = weighted;
    path.lengths = {1};
    path.closed = true;
    // The deformed meshes repeat the geometry of "plainMesh" and "weightedMesh", so only the
    // deform values set them apart. Regions and meshes between them use the untrimmed, trimmed and
    // rotated atlas entries.
    w.skins = {{"default",
                {{"body", {Region("plainRegion", "full", {0, 0, 1, 1, 0, 100, 50})}},
                 {"arm", {Region("trimmed", "trim", {5, -3, 1.5f, 0.5f, 30, 64, 48})}},
                 {"hand", {Region("rotated", "turn", {-2, 7, -1, 2, -70, 30, 40})}},
                 {"plain", {Mesh("plainMesh", "full", {0, 0, 1, 0, 0.5f, 1}, {-10, -5, 10, -5, 0, 12})}},
                 {"turned", {Mesh("turnedMesh", "turn", {0, 0, 1, 0.25f, 0.5f, 1}, {-3, 1, 4, 2, 0, 9})}},
                 {"weighted", {Mesh("weightedMesh", "trim", {0, 0, 1, 0, 0.5f, 1}, weighted)}},
                 {"box", {box}},
                 {"path", {path}},
                 {"deformed", {Mesh("deformedMesh", "full", {0, 0, 1, 0, 0.5f, 1}, {-10, -5, 10, -5, 0, 12})}},
                 {"weightedDeformed", {Mesh("weightedDeformedMesh", "trim", {0, 0, 1, 0, 0.5f, 1}, weighted)}}}}};
    return w;
}

// Deform values for a slot: copies into the slot's own buffer.
void SetDeform(Slot* slot, const std::vector<float>& values)
{
    // The slot must not hold a buffer yet, because the old pointer is overwritten without being
    // freed.
    slot->attachmentVertices =
        static_cast<float*>(Skeletal_Calloc(values.size(), sizeof(float), "test", __LINE__));
    std::copy(values.begin(), values.end(), slot->attachmentVertices);
    slot->attachmentVerticesCapacity = slot->attachmentVerticesCount = int32_t(values.size());
}

// Widening a float to double is exact, so results that a float can represent may be compared with
// EXPECT_EQ.
std::vector<double> Values(const float* values, int32_t count) { return {values, values + count}; }

// The opening bracket is written with the first value, so the list must not be empty.
// std::to_string keeps six decimals, enough to carry the halves and quarters used here without
// loss.
std::string FloatList(const std::vector<float>& values)
{
    std::string out;
    for (float value : values) out += (out.empty() ? "[" : ",") + std::to_string(value);
    return out + "]";
}

}  // namespace

TEST(SkeletonAttachments, CornersUvsAndWorldVerticesMatchTheFloat32Model)
{
    const SWrittenSkeleton written = AttachmentSkeleton();
    const SWrittenAtlas atlas = TestAtlas();
    // Two values a vertex for the plain mesh, two an influence for the
    // weighted one.
    const std::vector<float> deform = {1, -2, 0.5f, 3, -4, 2};
    // Three vertices with 2, 1 and 3 influences make six pairs, hence twelve values, against six
    // for the plain mesh.
    const std::vector<float> weightedDeform = {1, 1, -2, 0.5f, 3, 3, 0.25f, -1, 2, 2, -1.5f, 4};
    // The flips, y-down flag and position written here must equal those set on the skeleton below,
    // or the model and the runtime would pose different skeletons.
    const std::string input = "{\"skeleton\":" + SkeletonJsonText(written) +
                              ",\"flipX\":1,\"flipY\":0,\"yDown\":1,\"x\":7,\"y\":-3,\"regions\":" +
                              RegionsJson(atlas) + ",\"deform\":{\"deformed\":" + FloatList(deform) +
                              ",\"weightedDeformed\":" + FloatList(weightedDeform) + "}}";
    std::string output;
    ASSERT_TRUE(RunAnimationOracle("skeleton_model.py", input, &output));
    auto expected = OracleLines(output);

    CTestSkeleton s(written, AtlasText(atlas));
    ASSERT_NE(s.skeleton, nullptr);
    Skeleton* skeleton = s.skeleton;
    skeleton->flipX = 1;
    skeleton->x = 7;
    skeleton->y = -3;
    // The flag is not tied to a skeleton. It has to be set, like the flip and position, before the
    // world update, since the vertex calls below read the bones' finished world transforms.
    Bone_SetYDown(1);
    Skeleton_UpdateWorldTransform(skeleton);
    SetDeform(Skeleton_FindSlot(skeleton, "deformed"), deform);
    SetDeform(Skeleton_FindSlot(skeleton, "weightedDeformed"), weightedDeform);

    int32_t checked = 0;
    // The count rises in the loop header, so the `continue` in the region branch still counts its
    // entry.
    for (const SkinEntry* entry = s.data->defaultSkin->entries; entry != nullptr; entry = entry->next, ++checked) {
        Slot* slot = skeleton->slots[entry->slotIndex];
        // The label has to match the model's output lines: skin name, slot name, then attachment
        // name.
        const std::string key = std::string("default ") + slot->data->name + " " + entry->name;
        float world[64] = {};
        // Regions are dealt with first because they have a fixed four corners, eight floats, and
        // must not reach the VertexAttachment cast below.
        if (entry->attachment->type == ATTACHMENT_REGION) {
            RegionAttachment* region = static_cast<RegionAttachment*>(entry->attachment);
            ExpectValuesNear("offset " + key, Values(region->offset, 8), expected["offset " + key]);
            ExpectValuesNear("uvs " + key, Values(region->uvs, 8), expected["uvs " + key]);
            RegionAttachment_ComputeWorldVertices(region, slot->bone, world);
            ExpectValuesNear("world " + key, Values(world, 8), expected["world " + key]);
            continue;
        }
        VertexAttachment* vertex = static_cast<VertexAttachment*>(entry->attachment);
        // The length counts floats, not vertices: three vertices give 6. Checking it first stops
        // the calls below from writing past the end of `world`.
        ASSERT_LE(vertex->worldVerticesLength, 64);
        if (vertex->type == ATTACHMENT_MESH) {
            MeshAttachment* mesh = static_cast<MeshAttachment*>(vertex);
            ExpectValuesNear("uvs " + key, Values(mesh->uvs, mesh->worldVerticesLength), expected["uvs " + key]);
            MeshAttachment_ComputeWorldVertices(mesh, slot, world);
        } else if (vertex->type == ATTACHMENT_PATH) {
            PathAttachment_ComputeWorldVertices(static_cast<PathAttachment*>(vertex), slot, world);
        } else {
            // Bounding boxes are the only kind left here, as the skeleton holds just regions,
            // meshes, paths and boxes.
            BoundingBoxAttachment_ComputeWorldVertices(static_cast<BoundingBoxAttachment*>(vertex), slot, world);
        }
        ExpectValuesNear("world " + key, Values(world, vertex->worldVerticesLength), expected["world " + key]);
    }
    // Ten slots carry one attachment each. Without this check an empty or shortened entry list
    // would pass unnoticed.
    EXPECT_EQ(checked, 10);
}

TEST(SkeletonAttachments, AnUntrimmedRegionCentresOnItsBone)
{
    RegionAttachment* region = RegionAttachment_Create("r");
    region->width = 100;
    region->height = 50;
    // Equal packed and original sizes mean nothing was trimmed, so the corners lie at half the
    // size: 100 / 2 = 50 and 50 / 2 = 25. They run from (-50, -25) to (-50, 25), (50, 25) and (50,
    // -25).
    region->regionWidth = region->regionOriginalWidth = 100;
    region->regionHeight = region->regionOriginalHeight = 50;
    RegionAttachment_UpdateOffset(region);
    EXPECT_EQ(Values(region->offset, 8), (std::vector<double>{-50, -25, -50, 25, 50, 25, 50, -25}));

    struct SCase {
        // Unrotated, the first corner takes the left u and the larger v, (0.1, 0.4). Rotation
        // keeps the same four pairs but moves each one corner along, so the first corner gets
        // (0.3, 0.4), which was the last.
        int32_t rotate;
        std::vector<double> uvs;
    } cases[] = {{0, {0.1, 0.4, 0.1, 0.2, 0.3, 0.2, 0.3, 0.4}}, {1, {0.3, 0.4, 0.1, 0.4, 0.1, 0.2, 0.3, 0.2}}};
    for (const SCase& c : cases) {
        RegionAttachment_SetUVs(region, 0.1f, 0.2f, 0.3f, 0.4f, c.rotate);
        // The inputs are floats and the expected values doubles, and 0.1f differs slightly from
        // 0.1, so this comparison needs a tolerance.
        ExpectValuesNear("uvs", Values(region->uvs, 8), c.uvs);
    }
    Attachment_Dispose(region);
}

TEST(SkeletonAttachments, ALinkedMeshSharesItsParentsTablesAndLeavesThemWhenDisposed)
{
    SWrittenSkeleton written = AttachmentSkeleton();
    SWrittenAttachment linked;
    linked.key = "linked";
    linked.type = "linkedmesh";
    linked.path = "turn";
    linked.parent = "plainMesh";
    // A width unlike the parent's, so that the check below shows the linked mesh takes its
    // parent's width and not the one written for it.
    linked.width = 999;
    written.skins[0].slots[3].attachments.push_back(linked);
    CTestSkeleton s(written, AtlasText(TestAtlas()));
    ASSERT_NE(s.data, nullptr);
    MeshAttachment* parent = static_cast<MeshAttachment*>(Skin_GetAttachment(s.data->defaultSkin, 3, "plainMesh"));
    MeshAttachment* child = static_cast<MeshAttachment*>(Skin_GetAttachment(s.data->defaultSkin, 3, "linked"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parentMesh, parent);
    // These compare pointers, not contents: the child must refer to the parent's tables rather
    // than to copies.
    EXPECT_EQ(child->vertices, parent->vertices);
    EXPECT_EQ(child->regionUVs, parent->regionUVs);
    EXPECT_EQ(child->triangles, parent->triangles);
    EXPECT_EQ(child->width, parent->width);
    EXPECT_NE(child->uvs, parent->uvs) << "each mesh owns its page coordinates";
    // "full" starts at page x 0, so the parent's first u is 0, while "turn" starts at x 10 of 256,
    // about 0.039.
    EXPECT_NE(child->uvs[0], parent->uvs[0]) << "the child's own region is rotated";

    // Disposed alone, the linked mesh frees only what it owns.
    MeshAttachment* lone = MeshAttachment_Create("lone");
    // The parent comes first because the page coordinates are worked out from the region
    // coordinates it supplies. The update then gives the lone mesh coordinates of its own to free.
    MeshAttachment_SetParentMesh(lone, parent);
    MeshAttachment_UpdateUVs(lone);
    Attachment_Dispose(lone);
    // The expected numbers are those written for "plainMesh": third vertex value 10, third
    // triangle index 2 and fifth texture coordinate 0.5.
    EXPECT_EQ(parent->vertices[2], 10);
    EXPECT_EQ(parent->triangles[2], 2);
    EXPECT_EQ(parent->regionUVs[4], 0.5f);
}

TEST(SkeletonAttachments, TheAtlasLoaderReportsEachFailureAndClearsItOnTheNextCreate)
{
    const std::string text = AtlasText(TestAtlas());
    Atlas* atlas = Atlas_Create(text.c_str(), int32_t(text.size()), "", nullptr);
    ASSERT_NE(atlas, nullptr);
    AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(atlas);
    // The error comes in two parts, a fixed message and its subject: the path exactly as passed,
    // or the type number in decimal. The unknown types use the existing region "full", so only the
    // type can make them fail.
    struct SCase {
        AttachmentType type;
        const char* path;
        const char* error1;
        const char* error2;
    } failures[] = {
        {ATTACHMENT_REGION, "nothing", "Region not found: ", "nothing"},
        {ATTACHMENT_MESH, "images/none", "Region not found: ", "images/none"},
        {ATTACHMENT_LINKED_MESH, "x", "Region not found: ", "x"},
        {AttachmentType(7), "full", "Unknown attachment type: ", "7"},
        {AttachmentType(-1), "full", "Unknown attachment type: ", "-1"},
    };
    for (const SCase& c : failures) {
        EXPECT_EQ(AttachmentLoader_CreateAttachment(loader, nullptr, c.type, "a", c.path), nullptr) << c.path;
        EXPECT_STREQ(loader->error1, c.error1);
        EXPECT_STREQ(loader->error2, c.error2);
    }
    // The path has a folder in front, yet the region found is plain "trim". This success follows a
    // failure, so both error fields must have gone back to null.
    Attachment* made = AttachmentLoader_CreateAttachment(loader, nullptr, ATTACHMENT_REGION, "a", "images/trim");
    EXPECT_EQ(loader->error1, nullptr);
    EXPECT_EQ(loader->error2, nullptr);
    ASSERT_NE(made, nullptr);
    const RegionAttachment* region = static_cast<RegionAttachment*>(made);
    EXPECT_STREQ(region->rendererObject->name, "trim");
    EXPECT_EQ(region->regionOffsetX, 10);
    EXPECT_EQ(region->regionOriginalHeight, 48);
    EXPECT_EQ(region->regionWidth, 40);
    // Boxes and paths draw nothing from the atlas, so a null path is accepted.
    for (AttachmentType type : {ATTACHMENT_BOUNDING_BOX, ATTACHMENT_PATH}) {
        Attachment* kind = AttachmentLoader_CreateAttachment(loader, nullptr, type, "k", nullptr);
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->type, type);
        EXPECT_STREQ(kind->name, "k");
        Attachment_Dispose(kind);
    }
    // Released in reverse order of creation: the region attachment refers to an atlas region
    // through `rendererObject`, and the loader works on an atlas that it does not free.
    Attachment_Dispose(made);
    AttachmentLoader_Dispose(loader);
    Atlas_Dispose(atlas);
}

namespace {

// The callbacks receive only the loader and the attachment, so the counts live at file level.
int s_configured = 0;
int s_released = 0;

void CountConfigure(AttachmentLoader*, Attachment*) { ++s_configured; }
void CountRelease(AttachmentLoader*, Attachment*) { ++s_released; }

}  // namespace

TEST(SkeletonAttachments, ALoaderIsToldOfWhatItConfiguresAndReleases)
{
    // The entries are create, configure, release and deinit, in that order. Creation and teardown
    // stay the ordinary functions; only the middle two count.
    static const AttachmentLoaderOperations kCounting = {AtlasAttachmentLoader_CreateAttachment, CountConfigure,
                                                         CountRelease, AttachmentLoader_Deinit};
    // No atlas is needed, since only a bounding box is created.
    AtlasAttachmentLoader* loader = AtlasAttachmentLoader_Create(nullptr);
    // A second init on a finished loader swaps its operations for the counting table.
    AttachmentLoader_Init(loader, &kCounting);
    // Cleared here because the counters outlive the test and would carry over if it ran twice in
    // one process.
    s_configured = s_released = 0;
    Attachment* box = AttachmentLoader_CreateAttachment(loader, nullptr, ATTACHMENT_BOUNDING_BOX, "b", nullptr);
    AttachmentLoader_ConfigureAttachment(loader, box);
    // Attachment_Dispose reaches the loader through this field, so it must be set for the release
    // to be counted, and the loader must outlive the attachment.
    box->attachmentLoader = loader;
    Attachment_Dispose(box);
    EXPECT_EQ(s_configured, 1);
    EXPECT_EQ(s_released, 1);
    AttachmentLoader_Dispose(loader);

    // The atlas loader has neither operation: asking does nothing.
    AtlasAttachmentLoader* plain = AtlasAttachmentLoader_Create(nullptr);
    Attachment* other = AttachmentLoader_CreateAttachment(plain, nullptr, ATTACHMENT_PATH, "p", nullptr);
    AttachmentLoader_ConfigureAttachment(plain, other);
    // With no release operation this leaves the attachment alive, which is why it is still
    // disposed of on the next line.
    AttachmentLoader_DisposeAttachment(plain, other);
    Attachment_Dispose(other);
    AttachmentLoader_Dispose(plain);
}
