// The skeletal runtime's skeleton reader over the input as a skeleton text
// (its bytes up to the first zero, in a block of exactly that length and
// its terminator), against a fixed atlas of two regions. A text that does
// not read leaves a message of at most 255 characters. A text that reads
// must pose without reading outside a table: a skeleton is made from the
// data, shown in each of its skins, and every animation is played through an animation state that
// cross-fades from one to the next, looping and not, with the world
// transforms updated after each apply; then every attachment a slot shows
// gives its world vertices into a table of exactly their length, and every
// mesh triangle names one of the mesh's vertices.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Animation/Runtime/AnimationState.h"
#include "Animation/Runtime/AnimationStateData.h"
#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/SkeletonJson.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/SkeletonHooks.h"
#include "FuzzSupport.h"

namespace {

const char kAtlas[] = "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                      "r\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 20, 18\n  offset: 2, 1\n  index: -1\n"
                      "turned\n  rotate: true\n  xy: 16, 0\n  size: 8, 12\n  orig: 8, 12\n  offset: 0, 0\n  index: -1\n";

// No page image is read: the atlas is the same for every input.
void NoTexture(AtlasPage*, const char*) {}
void NoDispose(AtlasPage*) {}

Atlas* s_atlas = nullptr;

void CheckShownAttachments(Skeleton* skeleton)
{
    for (int32_t i = 0; i < skeleton->slotsCount; ++i) {
        Slot* slot = skeleton->slots[i];
        Attachment* attachment = slot->attachment;
        if (attachment == nullptr) continue;
        if (attachment->type == ATTACHMENT_REGION) {
            float corners[8];
            RegionAttachment_ComputeWorldVertices(static_cast<RegionAttachment*>(attachment), slot->bone, corners);
            continue;
        }
        VertexAttachment* vertices = static_cast<VertexAttachment*>(attachment);
        std::vector<float> world(size_t(vertices->worldVerticesLength));
        VertexAttachment_ComputeWorldVertices(vertices, slot, world.data());
        if (attachment->type != ATTACHMENT_MESH) continue;
        const MeshAttachment* mesh = static_cast<const MeshAttachment*>(attachment);
        for (int32_t t = 0; t < mesh->trianglesCount; ++t)
            if (int32_t(mesh->triangles[t]) * 2 >= mesh->worldVerticesLength)
                Fuzz_Fail("mesh %s names vertex %d of %d", mesh->name, mesh->triangles[t], mesh->worldVerticesLength / 2);
    }
}

// Each animation in turn on track 0, cross-faded from the one before, and
// once more on track 1 played once, with steps before, inside and past
// each animation's end.
void Play(SkeletonData* data, Skeleton* skeleton)
{
    AnimationStateData* stateData = AnimationStateData_Create(data);
    AnimationState* state = AnimationState_Create(stateData);
    if (stateData == nullptr || state == nullptr) Fuzz_Fail("no memory for an animation state");
    stateData->defaultMix = 0.2f;
    const int32_t count = data->animationsCount < 8 ? data->animationsCount : 8;
    for (int32_t i = 0; i < count; ++i) {
        AnimationState_SetAnimation(state, 0, data->animations[i], 1);
        AnimationState_AddAnimation(state, 1, data->animations[i], 0, 0);
        for (float delta : {0.0f, 0.15f, 0.4f, 1.3f, 7.0f}) {
            AnimationState_Update(state, delta);
            AnimationState_Apply(state, skeleton);
            Skeleton_UpdateWorldTransform(skeleton);
            CheckShownAttachments(skeleton);
        }
    }
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(stateData);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    SkeletonHooks_Install();
    Atlas_SetPageHooks(NoTexture, NoDispose);
    s_atlas = Atlas_Create(kAtlas, int32_t(sizeof kAtlas - 1), "", nullptr);
    if (s_atlas == nullptr) Fuzz_Fail("the fixed atlas does not parse");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz_QuietConsoles();
    const size_t length = strnlen(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> text(new char[length + 1]);
    memcpy(text.get(), data, length);
    text[length] = 0;
    SkeletonJson* reader = SkeletonJson_Create(s_atlas);
    if (reader == nullptr) Fuzz_Fail("no memory for a reader");
    SkeletonData* skeletonData = SkeletonJson_ReadSkeletonData(reader, text.get());
    if (skeletonData == nullptr) {
        if (reader->error == nullptr || strlen(reader->error) > 255) Fuzz_Fail("a refused text without its message");
    } else {
        if (reader->error != nullptr) Fuzz_Fail("a text that read keeps an error: %s", reader->error);
        Skeleton* skeleton = Skeleton_Create(skeletonData);
        if (skeleton != nullptr) {
            for (int32_t i = 0; i < skeletonData->skinsCount; ++i) {
                Skeleton_SetSkin(skeleton, skeletonData->skins[i]);
                Skeleton_SetToSetupPose(skeleton);
                Skeleton_UpdateWorldTransform(skeleton);
                CheckShownAttachments(skeleton);
            }
            Play(skeletonData, skeleton);
            Skeleton_Dispose(skeleton);
        }
        SkeletonData_Dispose(skeletonData);
    }
    SkeletonJson_Dispose(reader);
    return 0;
}
