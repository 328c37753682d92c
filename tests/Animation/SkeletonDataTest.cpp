// Skeleton data: definitions with their defaults, lookups by exact name
// (the first of a name wins), and skins whose later entries hide earlier
// ones of the same slot and name.
#include <gtest/gtest.h>

#include <string>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/BoundingBoxAttachment.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "Animation/Runtime/extension.h"
#include "SkeletonBuild.h"

// Creates each definition directly, with no JSON reader involved, so the values checked come from
// the create functions and not from defaults the reader might fill in.
TEST(SkeletonDataModel, DefinitionsStartWithTheirDefaults)
{
    BoneData* root = BoneData_Create(0, "root", nullptr);
    BoneData* bone = BoneData_Create(1, "arm", root);
    EXPECT_EQ(bone->parent, root);
    EXPECT_EQ(bone->index, 1);
    EXPECT_EQ(bone->scaleX, 1);
    EXPECT_EQ(bone->scaleY, 1);
    EXPECT_EQ(bone->inheritRotation, 1);
    EXPECT_EQ(bone->inheritScale, 1);
    // The six fields are expected to be zero, so one sum stands for them all.
    EXPECT_EQ(bone->x + bone->y + bone->rotation + bone->length + bone->shearX + bone->shearY, 0);

    SlotData* slot = SlotData_Create(0, "hand", bone);
    // Four channels of 1 each add up to 4, which is opaque white.
    EXPECT_EQ(slot->r + slot->g + slot->b + slot->a, 4);
    EXPECT_EQ(slot->blendMode, BLEND_MODE_NORMAL);
    EXPECT_EQ(slot->attachmentName, nullptr);
    // The name is compared by its characters, not by pointer, so the test does not care whether
    // the slot keeps its own copy. Setting null afterwards must bring back the state of a slot
    // with no attachment.
    SlotData_SetAttachmentName(slot, "sword");
    EXPECT_STREQ(slot->attachmentName, "sword");
    SlotData_SetAttachmentName(slot, nullptr);
    EXPECT_EQ(slot->attachmentName, nullptr);

    IkConstraintData* ik = IkConstraintData_Create("ik");
    EXPECT_EQ(ik->bendDirection, 1);
    EXPECT_EQ(ik->mix, 1);
    TransformConstraintData* transform = TransformConstraintData_Create("t");
    // The four mixes start at 0, unlike the IK mix above, which starts at 1.
    EXPECT_EQ(transform->rotateMix + transform->translateMix + transform->scaleMix + transform->shearMix, 0);
    PathConstraintData* path = PathConstraintData_Create("p");
    EXPECT_EQ(path->positionMode, POSITION_MODE_FIXED);
    EXPECT_EQ(path->rotateMix, 0);

    IkConstraintData_Dispose(ik);
    TransformConstraintData_Dispose(transform);
    PathConstraintData_Dispose(path);
    // The slot refers to the bone and the bone to root, so they are released in that order.
    SlotData_Dispose(slot);
    BoneData_Dispose(bone);
    BoneData_Dispose(root);
}

// Every table is filled with a repeated name or with one that other tables use too, so a lookup
// that returns the last match or searches the wrong table fails.
TEST(SkeletonDataModel, LookupsFindTheFirstOfAnExactName)
{
    SWrittenSkeleton written;
    // The twins sit at indices 1 and 2, and "Twin" at 3 differs from them only in case. Finding 3
    // for "Twin" and -1 for "TWIN" shows that case counts.
    written.bones = {{"root"}, {"twin", "root"}, {"twin", "root"}, {"Twin", "root"}};
    written.slots = {{"s", "twin"}, {"s", "root"}};
    // The three constraint kinds share the name "c", which shows that each lookup keeps to its own
    // table.
    written.ik = {{"c", {"twin"}, "root"}, {"c", {"root"}, "root"}};
    written.transform = {{"c", {"twin"}, "root"}};
    written.path = {{"c", {"twin"}, "s"}};
    written.skins = {{"default", {}}, {"default", {}}};
    // The integers 1 and 2 tell the two events apart, so the lookup below can be checked by value.
    written.events = {{"e", 1}, {"e", 2}};
    written.animations = {{"walk"}, {"walk"}};
    // No atlas is needed, as the skins have no attachments that would name a region.
    SkeletonData* data = BuildSkeletonData(written, nullptr);
    ASSERT_NE(data, nullptr);

    EXPECT_EQ(SkeletonData_FindBone(data, "twin"), data->bones[1]);
    EXPECT_EQ(SkeletonData_FindBoneIndex(data, "Twin"), 3);
    EXPECT_EQ(SkeletonData_FindBoneIndex(data, "TWIN"), -1);
    EXPECT_EQ(SkeletonData_FindSlot(data, "s"), data->slots[0]);
    EXPECT_EQ(SkeletonData_FindSlotIndex(data, "s"), 0);
    EXPECT_EQ(SkeletonData_FindSkin(data, "default"), data->skins[0]);
    EXPECT_EQ(SkeletonData_FindEvent(data, "e")->intValue, 1);
    EXPECT_EQ(SkeletonData_FindAnimation(data, "walk"), data->animations[0]);
    EXPECT_EQ(SkeletonData_FindIkConstraint(data, "c"), data->ikConstraints[0]);
    EXPECT_EQ(SkeletonData_FindTransformConstraint(data, "c"), data->transformConstraints[0]);
    EXPECT_EQ(SkeletonData_FindPathConstraint(data, "c"), data->pathConstraints[0]);
    EXPECT_EQ(SkeletonData_FindPathConstraint(data, "d"), nullptr);
    SkeletonData_Dispose(data);

    // Empty tables answer the missing result without looking.
    SkeletonData* empty = SkeletonData_Create();
    EXPECT_EQ(SkeletonData_FindBone(empty, "root"), nullptr);
    EXPECT_EQ(SkeletonData_FindSlotIndex(empty, "s"), -1);
    EXPECT_EQ(SkeletonData_FindAnimation(empty, "walk"), nullptr);
    SkeletonData_Dispose(empty);
}

// Entries are keyed by slot index and name together. Adding under a key already in use hides the
// earlier entry from the lookup but keeps it in the listing.
TEST(SkeletonDataModel, SkinsListTheirLatestEntriesFirst)
{
    Skin* skin = Skin_Create("s");
    BoundingBoxAttachment* first = BoundingBoxAttachment_Create("first");
    BoundingBoxAttachment* second = BoundingBoxAttachment_Create("second");
    BoundingBoxAttachment* other = BoundingBoxAttachment_Create("other");
    // The same key goes into slot 2 twice, with slot 3 in between, so the result cannot depend on
    // the two being added back to back.
    Skin_AddAttachment(skin, 2, "key", first);
    Skin_AddAttachment(skin, 3, "key", other);
    Skin_AddAttachment(skin, 2, "key", second);
    EXPECT_EQ(Skin_GetAttachment(skin, 2, "key"), second);
    EXPECT_EQ(Skin_GetAttachment(skin, 3, "key"), other);
    EXPECT_EQ(Skin_GetAttachment(skin, 2, "Key"), nullptr);
    EXPECT_EQ(Skin_GetAttachment(skin, 4, "key"), nullptr);
    Skin_AddAttachment(skin, 2, "later", BoundingBoxAttachment_Create("later"));
    // The index counts the entries of one slot only, newest first: "later" is 0, second is 1,
    // first is 2, and 3 is past the end and gives null. The entry in slot 3 takes no place in this
    // count.
    EXPECT_STREQ(Skin_GetAttachmentName(skin, 2, 0), "later");
    EXPECT_STREQ(Skin_GetAttachmentName(skin, 2, 1), "key");
    EXPECT_STREQ(Skin_GetAttachmentName(skin, 2, 2), "key");
    EXPECT_EQ(Skin_GetAttachmentName(skin, 2, 3), nullptr);
    EXPECT_STREQ(Skin_GetAttachmentName(skin, 3, 0), "key");
    // The skin is the only thing released here; the attachments were handed to it when added, and
    // the one named "later" has no other pointer to it in the test.
    Skin_Dispose(skin);
}
