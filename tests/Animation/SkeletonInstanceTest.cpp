// Skeleton instances on their own: image frames moving the animation time
// (the wrap forward, moves back), frames set and read, unknown names,
// mixes, flips, the bone maps, run-time attachments from sprite frames and
// copies that pose, attach and mix as their source.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Animation/Runtime/AnimationState.h"
#include "Animation/Runtime/AnimationStateData.h"
#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/SkeletonAnimation_Class.h"
#include "Animation/SkeletonHooks.h"
#include "Base/ScriptValue.h"
#include "Graphics/TexturePages.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Class.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"
#include "support/SkeletonTestSprite.h"

namespace {

// 30 frames a second: the older data format and no room.
class SkeletonInstanceUnit : public ::testing::Test {
protected:
    // The sprite is loaded before ErrorConsole is pointed at m_errors, so m_errors.text holds only
    // what a test's own body reports and can be compared whole.
    void SetUp() override
    {
        SkeletonHooks_Install();
        m_format = Run_NewFormat;
        Run_NewFormat = false;
        m_room = Run_CurrentRoom;
        Run_CurrentRoom = nullptr;
        const STestSkeletonParts parts = TestSkeletonParts();
        ASSERT_FALSE(parts.png.empty());
        m_sprite = Test_NewSkeletonSprite(parts);
        ASSERT_TRUE(m_sprite->IsValid());
        ErrorConsole = &m_errors;
    }
    // gtest runs this even when an ASSERT in SetUp failed, in which case m_sprite may still be
    // null and the delete does nothing. Instances are locals of the test body, so they are gone
    // before the sprite they were made from.
    void TearDown() override
    {
        delete m_sprite;
        Run_NewFormat = m_format;
        Run_CurrentRoom = m_room;
        Texture_FreeAll();
    }

    // Reads the entry without a check, so the track must have an animation on it.
    static float TrackTime(const CSkeletonInstance& si, int32_t track = 0)
    {
        return si.GetState()->tracks[track]->time;
    }
    static Bone* FindBone(const CSkeletonInstance& si, const char* name)
    {
        return Skeleton_FindBone(si.GetSkeleton(), name);
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
    CSkeletonSprite* m_sprite = nullptr;
    bool m_format = false;
    CRoom* m_room = nullptr;
};

// An absent key gives NaN, which equals nothing: an EXPECT_EQ on it fails, and a loop over
// std::isnan can tell which keys are missing. The map id itself must be live.
double MapReal(int32_t map, const char* key)
{
    ScriptValue* value = DS_FindMap(map)->FindValue(key);
    return value != nullptr ? ScriptValue_ToReal(value) : std::nan("");
}

}  // namespace

TEST_F(SkeletonInstanceUnit, ImageFramesMoveTheAnimationTime)
{
    CSkeletonInstance si(m_sprite);
    ASSERT_EQ(si.GetAnimationFrames(0), 30) << "1 s at 30 frames a second";
    // The rows run in order on one instance, so each time depends on the row before. Frame 30 is 0
    // of 30: coming from 29 it counts one frame forward, 29/30 + 1/30 = 1. Frame 60 is also 0, but
    // coming from 28 it goes back, 58/30 - 28/30 = 1.
    const struct {
        int32_t frame;
        float time;
        const char* what;
    } steps[] = {
        {29, 29.0f / 30, "0 to 29: forward"},
        {30, 1.0f, "29 to 30: the wrap counts one frame forward"},
        {58, 1.0f + 28.0f / 30, "30 to 58: frame 28 of the loop"},
        {60, 1.0f, "28 to 30: back by 28 frames"},
        {60, 1.0f, "the same pose again: nothing moves"},
    };
    for (const auto& s : steps) {
        si.UpdateForFrame(s.frame, nullptr, 0, 0, 1, 1, 0);
        EXPECT_NEAR(TrackTime(si), s.time, 1e-5f) << s.what;
    }
    // Setting a frame replaces the time instead of moving it: 45 mod 30 is 15, and 15/30 is 0.5 s,
    // whatever the steps above had reached.
    si.SetFrame(0, 45);
    EXPECT_FLOAT_EQ(si.GetFrame(0), 15.0f) << "45 wraps to 15 of 30";
    EXPECT_FLOAT_EQ(TrackTime(si), 0.5f);
    EXPECT_FLOAT_EQ(si.GetAnimationFrameCount("idle"), 60);
    EXPECT_FLOAT_EQ(si.GetAnimationDuration("idle"), 2.0f);

    // Gives the instance a known frame and time, so that the failed changes below can be compared
    // exactly with the state before them.
    si.UpdateForFrame(5, nullptr, 0, 0, 1, 1, 0);
    const float before = TrackTime(si);
    si.SetAnimation("nope");
    si.SetAnimationOnTrack("nope", 1);
    EXPECT_STREQ(si.GetAnimationName(0), "walk") << "an unknown name changes nothing";
    EXPECT_EQ(si.frame, 5);
    EXPECT_EQ(TrackTime(si), before);
    si.SetAnimationOnTrack(nullptr, 1);
    EXPECT_STREQ(si.GetAnimationName(1), "") << "a track other than 0 needs a name";
    EXPECT_STREQ(si.GetAnimationName(-1), "");
    EXPECT_FLOAT_EQ(si.GetFrame(7), 0.0f);
}

TEST_F(SkeletonInstanceUnit, MissingAnimationsWarnAndPlacementsSetFlipsAndRootScale)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    // The log is in place before the instance is made, so the whole-text comparison also requires
    // construction to print nothing, and each of the two lookups to warn once.
    DebugConsole = &log;
    CSkeletonInstance si(m_sprite);
    EXPECT_EQ(si.GetAnimationDuration("gone"), 0.0f);
    EXPECT_EQ(si.GetAnimationFrameCount("gone"), 0);
    EXPECT_EQ(log.text, "WARNING: Could not find animation \"gone\"\nWARNING: Could not find animation \"gone\"\n");

    // The sign and the size of a scale go to different places: -2 becomes flipX 1 and a root
    // scaleX of 2, while 0.5 leaves flipY at 0.
    si.UpdateForFrame(0, nullptr, 40, 50, -2, 0.5f, 30);
    const Skeleton* skeleton = si.GetSkeleton();
    EXPECT_EQ(skeleton->flipX, 1);
    EXPECT_EQ(skeleton->flipY, 0);
    EXPECT_EQ(skeleton->root->scaleX, 2.0f) << "the root takes the scale's size";
    EXPECT_EQ(skeleton->root->scaleY, 0.5f);
    EXPECT_EQ(skeleton->root->rotation, 30.0f);
    EXPECT_EQ(skeleton->x, 40.0f);
    // The flips are worked out again at each placement, so flipX returns to 0. NaN fails every
    // ordered comparison, so the way the sign test is written decides flipY here.
    si.UpdateForFrame(0, nullptr, 40, 50, 1, std::nanf(""), 30);
    EXPECT_EQ(skeleton->flipX, 0);
    EXPECT_EQ(skeleton->flipY, 1) << "a NaN scale flips";
}

// The root's data has no "parent"; a child's state names it. Setters take
// entries present as numbers (a text converts as ds values do).
TEST_F(SkeletonInstanceUnit, BoneMapsReadAndWriteTheNamedKeys)
{
    CSkeletonInstance si(m_sprite);
    // Posed at the origin, unturned and at scale 1, so the arm's x of 10 comes out unchanged as
    // the worldX of 10 checked below.
    si.UpdateForFrame(0, nullptr, 0, 0, 1, 1, 0);
    const int32_t map = DS_MapCreate();
    // The root is read while the map is still empty, so a "parent" entry could only have come from
    // this call.
    ASSERT_TRUE(si.GetBoneData("root", map));
    EXPECT_EQ(DS_FindMap(map)->FindValue("parent"), nullptr);
    EXPECT_EQ(MapReal(map, "xscale"), 1.0);
    ASSERT_TRUE(si.GetBoneData("arm", map));
    EXPECT_EQ(MapReal(map, "x"), 10.0);
    EXPECT_EQ(MapReal(map, "length"), 20.0);
    ASSERT_TRUE(si.GetBoneState("arm", map));
    ScriptValue* parent = DS_FindMap(map)->FindValue("parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_STREQ(ScriptValue_GetText(parent), "root");
    // MapReal gives NaN for a missing key, so this checks that each key is there as a number, not
    // what its value is.
    for (const char* key : {"worldX", "worldY", "worldAngleX", "worldAngleY", "worldScaleX", "worldScaleY",
                            "appliedAngle", "worldSignX", "worldSignY"})
        EXPECT_FALSE(std::isnan(MapReal(map, key))) << key;
    EXPECT_EQ(MapReal(map, "worldX"), 10.0);

    // Without the clear, the setters would also find the entries read above, and the check that y
    // stays would prove nothing.
    DS_FindMap(map)->Clear();
    DS_MapAddReal(map, "angle", 33);
    DS_MapAddString(map, "x", "4");
    ASSERT_TRUE(si.SetBoneState("arm", map));
    EXPECT_EQ(FindBone(si, "arm")->rotation, 33.0f);
    EXPECT_EQ(FindBone(si, "arm")->x, 4.0f);
    EXPECT_EQ(FindBone(si, "arm")->y, 0.0f) << "keys not in the map stay";
    // The same map now goes to the bone's setup data, a separate record from the posed bone that
    // SetBoneState changed.
    ASSERT_TRUE(si.SetBoneData("arm", map));
    EXPECT_EQ(FindBone(si, "arm")->data->rotation, 33.0f);

    // The three ways to fail: an unknown bone, a map id that was not created here and a negative
    // id. Each returns false.
    EXPECT_FALSE(si.GetBoneState("nobody", map));
    EXPECT_FALSE(si.SetBoneData("arm", map + 1000));
    EXPECT_FALSE(si.GetBoneData("arm", -1));
    DS_MapDestroy(map);
}

// Image 5 of a four-frame sprite is frame 1; a sprite with no frames on
// pages cannot be an attachment.
TEST_F(SkeletonInstanceUnit, AttachmentsFromSpriteFramesWrapTheImage)
{
    const int32_t texture = Texture_CreateFromData(64, 32, std::vector<uint8_t>(64 * 32 * 4).data(), 64 * 32 * 4);
    ZQTPageEntry entries[4];
    ZQTPageEntry* pointers[4];
    for (int16_t i = 0; i < 4; ++i) {
        // Frame i lies at x 16 * i and y 8, is 16 by 8 and has an offset of 2, 3; the last value
        // is the texture. The checks below depend on these numbers.
        entries[i] = {int16_t(16 * i), 8, 16, 8, 2, 3, 16, 8, 20, 12, int16_t(texture)};
        pointers[i] = &entries[i];
    }
    CSprite frames;
    frames.name = "spr_frames";
    frames.frameCount = 4;
    frames.pageEntries = pointers;
    CSkeletonInstance si(m_sprite);
    // Image 5 mod 4 is frame 1. The origin 6, 7 less the offset 2, 3 puts the attachment at 4, 4.
    si.CreateAttachmentFromSprite("made", &frames, 5, 6, 7, 1, 1, 0);
    EXPECT_TRUE(si.FindAttachment("empty", "made")) << "run-time attachments serve every slot";
    si.SetAttachment("empty", "made", false);
    EXPECT_STREQ(si.GetAttachmentName("empty"), "made");
    const auto* made = static_cast<const RegionAttachment*>(Skeleton_FindSlot(si.GetSkeleton(), "empty")->attachment);
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->rendererObject->u, 16.0f / 64) << "frame 1 lies at x 16";
    // The bottom edge is y 8 plus height 8, over the texture's height of 32.
    EXPECT_FLOAT_EQ(made->rendererObject->v2, 16.0f / 32);
    EXPECT_EQ(made->x, 4.0f) << "the origin less the frame's offset";
    EXPECT_EQ(made->y, 4.0f);
    EXPECT_EQ(made->rendererObject->page->rendererObject, texture);
    // The entries are local arrays, so the sprite lets go of them before its destructor runs.
    frames.pageEntries = nullptr;

    CSprite skeletal;
    skeletal.name = "spr_bones";
    si.CreateAttachmentFromSprite("other", &skeletal, 0, 0, 0, 1, 1, 0);
    // Comparing the whole text also shows that the valid sprite above reported no error.
    EXPECT_EQ(m_errors.text, "ERROR: Sprite 'spr_bones' is not valid for use as an attachment\n");
    EXPECT_FALSE(si.FindAttachment("empty", "other"));
    si.SetAttachment("empty", nullptr, false);
    EXPECT_STREQ(si.GetAttachmentName("empty"), "");
    si.SetAttachment("body", "hand", false);
    EXPECT_STREQ(si.GetAttachmentName("body"), "body") << "the default skin has no \"hand\" for the body";
    si.SetSkin("alt");
    EXPECT_STREQ(si.GetSkinName(), "alt");
    EXPECT_STREQ(si.GetAttachmentName("body"), "body");
    // Released by hand so that the texture can be looked up after the instance has let go of its
    // attachments.
    si.Release();
    EXPECT_TRUE(Texture_Exists(texture)) << "run-time attachments borrow their texture";
}

TEST_F(SkeletonInstanceUnit, ACopyPosesAttachesAndMixesAsItsSource)
{
    const int32_t texture = Texture_CreateFromData(8, 8, std::vector<uint8_t>(256).data(), 256);
    CSkeletonInstance source(m_sprite);
    // Each setting differs from what a new instance has, such as "idle" in place of "walk" on
    // track 0, so one that Assign missed would show.
    source.SetAnimation("idle");
    source.SetAnimationOnTrack("walk", 1);
    source.SetSkin("alt");
    source.SetMix("walk", "idle", 0.25f);
    source.CreateAttachment("made", "page", texture, 8, 8, 0, 0, 1, 1, 3, 4, 1, 1, 0);
    source.SetAttachment("empty", "made", false);
    source.drawCollision = true;
    source.UpdateForFrame(7, nullptr, 50, 60, 2, 2, 30);

    // Made without a sprite, so the skeleton checked next can only come from Assign.
    CSkeletonInstance copy(nullptr);
    copy.Assign(&source);
    ASSERT_NE(copy.GetSkeleton(), nullptr);
    EXPECT_STREQ(copy.GetAnimationName(0), "idle");
    EXPECT_STREQ(copy.GetAnimationName(1), "walk");
    EXPECT_STREQ(copy.GetSkinName(), "alt");
    EXPECT_STREQ(copy.GetAttachmentName("empty"), "made");
    EXPECT_STREQ(copy.GetAttachmentName("body"), "body");
    EXPECT_TRUE(copy.drawCollision);
    EXPECT_FALSE(copy.dirty);
    EXPECT_EQ(copy.frame, 7);
    // Mixes are looked up by animation pointer, so both animations are taken from the data that
    // the copy's skeleton uses.
    const SkeletonData* data = copy.GetSkeleton()->data;
    EXPECT_EQ(AnimationStateData_GetMix(copy.GetStateData(), SkeletonData_FindAnimation(data, "walk"),
                                        SkeletonData_FindAnimation(data, "idle")),
              0.25f);
    // The root shows that the placement was carried over, and the arm that it reached a child
    // bone.
    for (const char* name : {"root", "arm"}) {
        const Bone* a = FindBone(source, name);
        const Bone* b = FindBone(copy, name);
        EXPECT_FLOAT_EQ(a->worldX, b->worldX) << name;
        EXPECT_FLOAT_EQ(a->worldY, b->worldY) << name;
        EXPECT_FLOAT_EQ(a->a, b->a) << name;
        EXPECT_FLOAT_EQ(a->c, b->c) << name;
    }

    // A copy of a copy's pose from frame 0 is posed too: the negated x
    // alone would not make x = 0 count as a change.
    CSkeletonInstance still(m_sprite);
    CSkeletonInstance stillCopy(nullptr);
    // The source is never updated here, yet the copy's arm must stand at its x of 10 under an
    // unmoved root.
    stillCopy.Assign(&still);
    EXPECT_FLOAT_EQ(FindBone(stillCopy, "arm")->worldX, 10.0f);
}
