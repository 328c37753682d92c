// Skeletons and slots: the update cache of small skeletons against step
// lists worked out by hand from the ordering rules, and the skin and slot
// operations that decide what each slot shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Animation/Runtime/Attachment.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/PathAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/extension.h"
#include "SkeletonBuild.h"

namespace {

std::vector<SWrittenBone> Bones(const std::vector<std::pair<std::string, std::string>>& names)
{
    std::vector<SWrittenBone> bones;
    for (const auto& [name, parent] : names) {
        SWrittenBone bone;
        bone.name = name;
        bone.parent = parent;
        bones.push_back(bone);
    }
    return bones;
}

SWrittenAttachment Typed(const std::string& key, const std::string& type, int vertexCount = 0,
                         std::vector<float> vertices = {})
{
    SWrittenAttachment a;
    a.key = key;
    a.type = type;
    a.vertexCount = vertexCount;
    a.vertices = std::move(vertices);
    // Closed, so that three or four vertices make a whole path.
    if (type == "path") {
        a.lengths = {1};
        a.closed = true;
    }
    return a;
}

// A path of one curve (four vertices) on the bones given, each vertex
// weighted fully to one bone.
SWrittenAttachment WeightedPath(const std::string& key, const std::vector<int>& bones)
{
    std::vector<float> vertices;
    for (int i = 0; i < 4; ++i) vertices.insert(vertices.end(), {1, float(bones[size_t(i) % bones.size()]), 0, 0, 1});
    return Typed(key, "path", 4, vertices);
}

const char* const kOneRegionAtlas = "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                                    "r\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n"
                                    "  index: -1\n";

}  // namespace

TEST(SkeletonUpdateCache, StepsFollowTheHierarchyAndTheConstraintRules)
{
    struct SCase {
        const char* label;
        SWrittenSkeleton written;
        std::vector<std::string> steps;
    };
    std::vector<SCase> cases;
    {
        // Equal levels run in reverse definition order, after a shallower one.
        SCase c{"ik levels", {}, {}};
        c.written.bones = Bones({{"root", ""}, {"t", "root"}, {"a1", "root"}, {"a2", "root"}, {"deep", "a1"}});
        c.written.ik = {{"deepIk", {"deep"}, "t"}, {"ik1", {"a1"}, "t"}, {"ik2", {"a2"}, "t"}};
        c.steps = {"bone:root", "bone:t", "bone:a2", "ik:ik2", "bone:a1", "ik:ik1", "bone:deep", "ik:deepIk"};
        cases.push_back(c);
    }
    {
        // The two-bone example: the target below C comes before the
        // constraint with its ancestors and again after it; C is the
        // constraint's and comes no more; P's other children and C's children
        // follow the constraint. Eight steps outgrow the first seven places.
        SCase c{"two bones", {}, {}};
        c.written.bones = Bones({{"root", ""}, {"P", "root"}, {"C", "P"}, {"T", "C"}, {"S", "P"}, {"G", "C"}});
        c.written.ik = {{"ik", {"P", "C"}, "T"}};
        c.steps = {"bone:root", "bone:P", "bone:C", "bone:T", "ik:ik", "bone:T", "bone:S", "bone:G"};
        cases.push_back(c);
    }
    {
        SCase c{"transform", {}, {}};
        c.written.bones = Bones({{"root", ""}, {"a", "root"}, {"a1", "a"}, {"t", "root"}});
        c.written.transform = {{"tc", {"a"}, "t"}};
        c.steps = {"bone:root", "bone:t", "bone:a", "transform:tc", "bone:a1"};
        cases.push_back(c);
    }
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        CTestSkeleton s(c.written);
        ASSERT_NE(s.skeleton, nullptr);
        EXPECT_EQ(UpdateCacheSteps(s.skeleton), c.steps);
        EXPECT_LE(s.skeleton->updateCacheCount, s.skeleton->updateCacheCapacity);
    }
}

// Path bones come from the current skin, the default skin, every skin in
// order and the attachment the slot shows, before the constrained bones; a
// plain path hangs on the slot's bone, other attachment kinds on nothing.
TEST(SkeletonUpdateCache, PathBonesComeFromEverySkinAndTheShownAttachmentFirst)
{
    SWrittenSkeleton written;
    written.bones = Bones({{"root", ""}, {"b1", "root"}, {"b2", "root"}, {"b3", "root"}, {"b4", "root"},
                           {"b5", "root"}, {"pc", "root"}, {"pc1", "pc"}, {"last", "root"}});
    written.slots = {{"target", "b1"}, {"other", "last"}};
    SWrittenAttachment region = Typed("picture", "region");
    region.path = "r";
    written.skins = {
        {"default", {{"target", {WeightedPath("p", {2}), region}}}},
        {"other", {{"target", {WeightedPath("p", {3}), Typed("plain", "path", 4, std::vector<float>(8, 0))}}}},
        {"current", {{"target", {WeightedPath("p", {4})}}, {"other", {WeightedPath("elsewhere", {8})}}}},
    };
    written.path = {{"pathc", {"pc"}, "target"}};
    CTestSkeleton s(written, kOneRegionAtlas);
    ASSERT_NE(s.skeleton, nullptr);

    // Shown on the slot, in no skin: a path on b5.
    PathAttachment* shown = PathAttachment_Create("shown");
    const int32_t bones[] = {1, 5, 1, 5, 1, 5, 1, 5};
    shown->bones = static_cast<int32_t*>(Skeletal_Calloc(8, sizeof(int32_t), "test", __LINE__));
    std::copy(bones, bones + 8, shown->bones);
    shown->bonesCount = 8;
    s.skeleton->skin = SkeletonData_FindSkin(s.data, "current");
    Slot_SetAttachment(s.skeleton->slots[0], shown);
    Skeleton_UpdateCache(s.skeleton);
    EXPECT_EQ(UpdateCacheSteps(s.skeleton),
              (std::vector<std::string>{"bone:root", "bone:b4", "bone:b2", "bone:b1", "bone:b3", "bone:b5", "bone:pc",
                                        "path:pathc", "bone:pc1", "bone:last"}));
    Attachment_Dispose(shown);
}

TEST(SkeletonUpdateCache, NoBonesMakeNoRootAndNoSteps)
{
    CTestSkeleton s(SWrittenSkeleton{});
    ASSERT_NE(s.skeleton, nullptr);
    EXPECT_EQ(s.skeleton->root, nullptr);
    EXPECT_EQ(s.skeleton->updateCacheCount, 0);
    Skeleton_UpdateWorldTransform(s.skeleton);
}

TEST(SkeletonUpdateCache, AFullCacheGrowsThroughTheHooksAndEveryStepRuns)
{
    SWrittenSkeleton written;
    written.bones = Bones({{"root", ""}, {"P", "root"}, {"C", "P"}, {"T", "C"}, {"S", "P"}, {"G", "C"}});
    written.bones[3].x = 10;
    written.ik = {{"ik", {"P", "C"}, "T"}};
    CTestSkeleton s(written);
    ASSERT_NE(s.skeleton, nullptr);
    EXPECT_EQ(s.skeleton->updateCacheCount, 8);
    EXPECT_GE(s.skeleton->updateCacheCapacity, 8);
    Bone* target = Skeleton_FindBone(s.skeleton, "T");
    Skeleton_UpdateWorldTransform(s.skeleton);
    EXPECT_EQ(target->worldX, 10);
    // The same skeleton rebuilt gives the same steps.
    const std::vector<std::string> steps = UpdateCacheSteps(s.skeleton);
    Skeleton_UpdateCache(s.skeleton);
    EXPECT_EQ(UpdateCacheSteps(s.skeleton), steps);
}

TEST(SkeletonUpdateCache, AHierarchyTenThousandBonesDeepIsSortedWithoutRecursion)
{
    SWrittenSkeleton written;
    written.bones = Bones({{"b0", ""}});
    for (int i = 1; i < 10000; ++i) {
        written.bones.emplace_back();
        written.bones.back().name = "b" + std::to_string(i);
        written.bones.back().parent = "b" + std::to_string(i - 1);
    }
    written.ik = {{"ik", {"b1"}, "b9999"}};
    CTestSkeleton s(written);
    ASSERT_NE(s.skeleton, nullptr);
    // The target's chain, the constraint, then everything below b1 again.
    EXPECT_EQ(s.skeleton->updateCacheCount, 10000 + 1 + 9998);
    EXPECT_EQ(UpdateCacheSteps(s.skeleton)[9999], "bone:b9999");
    EXPECT_EQ(UpdateCacheSteps(s.skeleton)[10000], "ik:ik");
}

// ------------------------------------------------------- skins and slots

namespace {

// Slots "hand" (setup "sword"), "head" (setup "hat") and "tail" (no setup
// attachment); skins "default" (sword), "a" (sword, hat) and "b" (sword,
// hat, and "bow" on the hand).
SWrittenSkeleton SkinnedSkeleton()
{
    SWrittenSkeleton written;
    written.bones = Bones({{"root", ""}});
    written.slots = {{"hand", "root", "", "sword", ""}, {"head", "root", "", "hat", ""}, {"tail", "root"}};
    auto box = [](const std::string& key) { return Typed(key, "boundingbox", 1, {0, 0}); };
    written.skins = {{"default", {{"hand", {box("sword")}}}},
                     {"a", {{"hand", {box("sword")}}, {"head", {box("hat")}}}},
                     {"b", {{"hand", {box("sword"), box("bow")}}, {"head", {box("hat")}}, {"nowhere", {box("x")}}}}};
    return written;
}

Attachment* SkinAttachment(const CTestSkeleton& s, const char* skin, int32_t slot, const char* name)
{
    return Skin_GetAttachment(SkeletonData_FindSkin(s.data, skin), slot, name);
}

}  // namespace

TEST(SkeletonSkins, SettingASkinReplacesWhatTheOldOneShowedOrTheSetupAttachments)
{
    CTestSkeleton s(SkinnedSkeleton());
    ASSERT_NE(s.skeleton, nullptr);
    Slot* hand = s.skeleton->slots[0];
    Slot* head = s.skeleton->slots[1];
    Slot* tail = s.skeleton->slots[2];
    // Created without a skin: setup attachments from the default skin only.
    EXPECT_EQ(hand->attachment, SkinAttachment(s, "default", 0, "sword"));
    EXPECT_EQ(head->attachment, nullptr);

    // No skin yet: every slot with a setup name takes the new skin's.
    EXPECT_EQ(Skeleton_SetSkinByName(s.skeleton, "a"), 1);
    EXPECT_EQ(hand->attachment, SkinAttachment(s, "a", 0, "sword"));
    EXPECT_EQ(head->attachment, SkinAttachment(s, "a", 1, "hat"));

    // From skin a to b: slots showing a's attachments take b's of the same
    // name; a slot showing something else keeps it.
    Slot_SetAttachment(head, SkinAttachment(s, "b", 0, "bow"));
    Slot_SetAttachment(tail, SkinAttachment(s, "a", 1, "hat"));
    EXPECT_EQ(Skeleton_SetSkinByName(s.skeleton, "b"), 1);
    EXPECT_EQ(hand->attachment, SkinAttachment(s, "b", 0, "sword"));
    EXPECT_EQ(head->attachment, SkinAttachment(s, "b", 0, "bow"));
    EXPECT_EQ(tail->attachment, SkinAttachment(s, "a", 1, "hat")) << "a's hat belongs to slot 1, not the tail";

    // An unknown name changes nothing; none clears only the skin.
    EXPECT_EQ(Skeleton_SetSkinByName(s.skeleton, "c"), 0);
    EXPECT_STREQ(s.skeleton->skin->name, "b");
    EXPECT_EQ(Skeleton_SetSkinByName(s.skeleton, nullptr), 1);
    EXPECT_EQ(s.skeleton->skin, nullptr);
    EXPECT_EQ(hand->attachment, SkinAttachment(s, "b", 0, "sword"));
}

// Decided: entries of no slot (-1) are passed over when skins change.
TEST(SkeletonSkins, EntriesOfNoSlotAreLeftOutOfASkinChange)
{
    CTestSkeleton s(SkinnedSkeleton());
    ASSERT_NE(s.skeleton, nullptr);
    Skin* b = SkeletonData_FindSkin(s.data, "b");
    EXPECT_NE(Skin_GetAttachment(b, -1, "x"), nullptr);
    Skeleton_SetSkin(s.skeleton, b);
    Skin_AttachAll(SkeletonData_FindSkin(s.data, "a"), s.skeleton, b);
    EXPECT_EQ(s.skeleton->slots[0]->attachment, SkinAttachment(s, "a", 0, "sword"));
}

TEST(SkeletonSkins, SlotAttachmentsKeepTheirTimeAndDeformUntilTheyChange)
{
    CTestSkeleton s(SkinnedSkeleton());
    ASSERT_NE(s.skeleton, nullptr);
    Slot* hand = s.skeleton->slots[0];
    Attachment* sword = hand->attachment;
    Skeleton_Update(s.skeleton, 2);
    hand->attachmentVerticesCount = 4;
    Slot_SetAttachment(hand, sword);
    EXPECT_EQ(Slot_GetAttachmentTime(hand), 2);
    EXPECT_EQ(hand->attachmentVerticesCount, 4);

    Slot_SetAttachment(hand, nullptr);
    EXPECT_EQ(Slot_GetAttachmentTime(hand), 0);
    EXPECT_EQ(hand->attachmentVerticesCount, 0);
    Slot_SetAttachmentTime(hand, 0.5f);
    EXPECT_EQ(Slot_GetAttachmentTime(hand), 0.5f);

    // A setup attachment found in neither skin empties the slot and keeps
    // its time.
    Slot* head = s.skeleton->slots[1];
    Slot_SetAttachment(head, sword);
    Skeleton_Update(s.skeleton, 1);
    head->attachmentVerticesCount = 2;
    Slot_SetToSetupPose(head);
    EXPECT_EQ(head->attachment, nullptr);
    EXPECT_EQ(Slot_GetAttachmentTime(head), 1);
    EXPECT_EQ(head->attachmentVerticesCount, 2);
}

TEST(SkeletonSkins, AttachmentsBySlotAndName)
{
    CTestSkeleton s(SkinnedSkeleton());
    ASSERT_NE(s.skeleton, nullptr);
    Skeleton* skeleton = s.skeleton;
    EXPECT_EQ(Skeleton_GetAttachmentForSlotName(skeleton, "hand", "sword"), SkinAttachment(s, "default", 0, "sword"));
    EXPECT_EQ(Skeleton_GetAttachmentForSlotName(skeleton, "nowhere", "x"), nullptr);
    EXPECT_EQ(Skeleton_GetAttachmentForSlotIndex(skeleton, -1, "x"), nullptr);
    Skeleton_SetSkinByName(skeleton, "b");
    EXPECT_EQ(Skeleton_GetAttachmentForSlotIndex(skeleton, 0, "bow"), SkinAttachment(s, "b", 0, "bow"));

    EXPECT_EQ(Skeleton_SetAttachment(skeleton, "hand", "bow"), 1);
    EXPECT_EQ(skeleton->slots[0]->attachment, SkinAttachment(s, "b", 0, "bow"));
    EXPECT_EQ(Skeleton_SetAttachment(skeleton, "hand", "shield"), 0);
    EXPECT_EQ(skeleton->slots[0]->attachment, SkinAttachment(s, "b", 0, "bow"));
    EXPECT_EQ(Skeleton_SetAttachment(skeleton, "wing", "bow"), 0);
    EXPECT_EQ(Skeleton_SetAttachment(skeleton, "hand", nullptr), 1);
    EXPECT_EQ(skeleton->slots[0]->attachment, nullptr);

    // Back to the setup pose: the draw order and every slot.
    std::swap(skeleton->drawOrder[0], skeleton->drawOrder[2]);
    Skeleton_SetSlotsToSetupPose(skeleton);
    EXPECT_EQ(skeleton->drawOrder[0], skeleton->slots[0]);
    EXPECT_EQ(skeleton->slots[0]->attachment, SkinAttachment(s, "b", 0, "sword"));
}

TEST(SkeletonSkins, TheFirstOfEqualNamesIsFound)
{
    SWrittenSkeleton written;
    written.bones = Bones({{"root", ""}, {"twin", "root"}, {"twin", "root"}});
    written.slots = {{"s", "twin"}, {"s", "root"}};
    CTestSkeleton s(written);
    ASSERT_NE(s.skeleton, nullptr);
    EXPECT_EQ(Skeleton_FindBone(s.skeleton, "twin"), s.skeleton->bones[1]);
    EXPECT_EQ(Skeleton_FindBoneIndex(s.skeleton, "twin"), 1);
    EXPECT_EQ(Skeleton_FindSlot(s.skeleton, "s"), s.skeleton->slots[0]);
    EXPECT_EQ(Skeleton_FindSlotIndex(s.skeleton, "S"), -1) << "names compare byte for byte";
    EXPECT_EQ(Skeleton_FindBone(s.skeleton, "missing"), nullptr);
    EXPECT_EQ(Skeleton_FindIkConstraint(s.skeleton, "twin"), nullptr);
}
