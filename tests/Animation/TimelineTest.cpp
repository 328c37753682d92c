// Animations and timelines: every timeline kind applied before its first
// key, inside linear, stepped and bezier intervals, on its keys and after
// its last key, at full weight and at 0.3, against the float32 model; then
// the edges of the frame search, the curves, rotation wrapping, event
// firing and deform mixing, checked by value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimationOracle.h"
#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/Event.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/IkConstraint.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Slot.h"
#include "SkeletonBuild.h"

namespace {

const char* const kAtlas = "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                           "r\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n"
                           "  index: -1\n";

SWrittenAttachment Box(const std::string& key, std::vector<float> vertices)
{
    SWrittenAttachment a;
    a.key = key;
    a.type = "boundingbox";
    a.vertexCount = int(vertices.size() / 2);
    a.vertices = std::move(vertices);
    return a;
}

SWrittenAttachment Mesh(const std::string& key, std::vector<float> vertices)
{
    SWrittenAttachment a;
    a.key = key;
    a.type = "mesh";
    a.path = "r";
    a.uvs = {0, 0, 1, 0, 0.5f, 1};
    a.triangles = {0, 1, 2};
    a.vertices = std::move(vertices);
    return a;
}

// Root, arm and tip with a setup pose of every kind; five slots showing a
// box, a linked mesh over a plain one, a weighted mesh and a path; one
// constraint of each kind; two event definitions.
SWrittenSkeleton TimelineSkeleton()
{
    SWrittenSkeleton w;
    SWrittenBone root{"root"}, arm{"arm", "root"}, tip{"tip", "arm"};
    root.x = 5, root.y = 3, root.rotation = 10, root.scaleX = 1.5f, root.scaleY = 0.8f, root.shearX = 4,
    root.shearY = -3;
    arm.length = 20, arm.x = 10, arm.rotation = 30;
    tip.length = 10, tip.x = 20;
    w.bones = {root, arm, tip};
    w.slots = {{"s0", "root", "ff8040c0", "boxA"}, {"s1", "arm", "", "linked"}, {"s2", "arm", "", "weighted"},
               {"s3", "tip"}, {"s4", "root", "", "path"}};
    SWrittenAttachment linked = Mesh("linked", {});
    linked.type = "linkedmesh";
    linked.parent = "mesh";
    SWrittenAttachment path;
    path.key = "path";
    path.type = "path";
    path.vertexCount = 6;
    path.vertices = {-10, 0, 0, 0, 10, 5, 20, 5, 30, 0, 40, 0};
    path.lengths = {40, 80};
    w.skins = {{"default",
                {{"s0", {Box("boxA", {0, 0, 4, 0, 2, 3}), Box("boxB", {1, 1, 5, 1, 3, 4})}},
                 {"s1", {Mesh("mesh", {-5, 0, 5, 0, 0, 8}), linked}},
                 {"s2", {Mesh("weighted", {1, 0, -5, 0, 1, 1, 1, 5, 0, 1, 1, 2, 0, 8, 1})}},
                 {"s4", {path}}}}};
    w.ik = {{"ik1", {"tip"}, "root", true, 0.7f}};
    w.transform = {{"t1", {"tip"}, "root"}};
    w.path = {{"p1", {"tip"}, "s4"}};
    w.events = {{"hit", 3, 1.5f, "boom"}, {"step", 0, 0, ""}};
    return w;
}

// Four keys at 0.2, 0.5, 0.8 and 1.0 opening a linear, a stepped and a
// bezier interval; `values` gives key i its members.
std::vector<SWrittenKey> FourKeys(void (*values)(SWrittenKey&, int))
{
    const float times[] = {0.2f, 0.5f, 0.8f, 1.0f};
    std::vector<SWrittenKey> keys(4);
    for (int i = 0; i < 4; ++i) {
        keys[size_t(i)].time = times[i];
        values(keys[size_t(i)], i);
    }
    keys[1].Stepped();
    keys[2].Bezier(0.25f, 0.1f, 0.6f, 1.2f);
    return keys;
}

SWrittenAnimation Named(const std::string& name)
{
    SWrittenAnimation a;
    a.name = name;
    return a;
}

std::vector<SWrittenAnimation> EveryKind()
{
    std::vector<SWrittenAnimation> all;
    SWrittenAnimation a = Named("bones");
    a.bones = {{"arm",
                {{"rotate", FourKeys([](SWrittenKey& k, int i) { k.Real("angle", std::vector<float>{30, -60, 170, -170}[size_t(i)]); })},
                 {"translate", FourKeys([](SWrittenKey& k, int i) { k.Real("x", 3.0f * float(i)).Real("y", -2.0f + float(i)); })}}},
               {"root",
                {{"scale", FourKeys([](SWrittenKey& k, int i) { k.Real("x", 1 + 0.5f * float(i)).Real("y", 2 - 0.25f * float(i)); })},
                 {"shear", FourKeys([](SWrittenKey& k, int i) { k.Real("x", 10.0f * float(i)).Real("y", -7.0f * float(i)); })}}}};
    all.push_back(a);
    a = Named("slots");
    a.slots = {{"s0",
                {{"color", FourKeys([](SWrittenKey& k, int i) {
                      k.Text("color", std::vector<std::string>{"ff000080", "00ff00ff", "0000ffff", "ffffff00"}[size_t(i)]);
                  })},
                 {"attachment", FourKeys([](SWrittenKey& k, int i) {
                      k.Raw("name", std::vector<std::string>{"\"boxB\"", "null", "\"boxA\"", "\"boxB\""}[size_t(i)]);
                  })}}}};
    all.push_back(a);
    a = Named("constraints");
    a.ik = {{"ik1", FourKeys([](SWrittenKey& k, int i) { k.Real("mix", 0.25f * float(i)).Raw("bendPositive", i % 2 ? "false" : "true"); })}};
    a.transform = {{"t1", FourKeys([](SWrittenKey& k, int i) {
                        const float f = float(i);
                        k.Real("rotateMix", 0.1f * f).Real("translateMix", 1 - 0.2f * f).Real("scaleMix", 0.3f * f).Real("shearMix", 0.5f);
                    })}};
    a.paths = {{"p1",
                {{"position", FourKeys([](SWrittenKey& k, int i) { k.Real("position", 0.2f * float(i)); })},
                 {"spacing", FourKeys([](SWrittenKey& k, int i) { k.Real("spacing", 4.0f * float(i)); })},
                 {"mix", FourKeys([](SWrittenKey& k, int i) { k.Real("rotateMix", 0.2f * float(i)).Real("translateMix", 0.9f); })}}}};
    all.push_back(a);
    a = Named("deform");
    a.deform = {{"default", "s1", "mesh", FourKeys([](SWrittenKey& k, int i) {
                     if (i == 0) k.Int("offset", 2).Raw("vertices", "[1,2]");
                     if (i == 1) k.Raw("vertices", "[1,1,1,1,1,1]");
                     if (i == 3) k.Int("offset", 0).Raw("vertices", "[3,-3,3,-3,3,-3]");
                 })},
                {"default", "s2", "weighted", FourKeys([](SWrittenKey& k, int i) {
                     if (i != 2) k.Int("offset", i).Raw("vertices", "[2,4]");
                 })},
                {"default", "s0", "boxA", FourKeys([](SWrittenKey& k, int i) { k.Raw("vertices", i == 1 ? "[0.5]" : "[9,9,9,9,9,9]"); })}};
    all.push_back(a);
    a = Named("order");
    a.drawOrder = FourKeys([](SWrittenKey& k, int i) {
        if (i == 0) k.Raw("offsets", "[{\"slot\":\"s3\",\"offset\":-2}]");
        if (i == 1) k.Raw("offsets", "[{\"slot\":\"s0\",\"offset\":4},{\"slot\":\"s2\",\"offset\":1}]");
        if (i == 3) k.Raw("offsets", "[{\"slot\":\"s4\",\"offset\":-4}]");
    });
    a.drawOrder[1].curve.clear();
    a.drawOrder[2].curve.clear();
    all.push_back(a);
    // Two keys only: the search answers without bisecting.
    a = Named("twoKeys");
    a.bones = {{"tip", {{"translate", {SWrittenKey{0}.Real("x", 0).Real("y", 0), SWrittenKey{1}.Real("x", 8).Real("y", -4)}}}}};
    all.push_back(a);
    return all;
}

}  // namespace

TEST(AnimationTimelines, EveryKindMatchesTheModelAroundItsKeysAtFullAndPartialWeight)
{
    SWrittenSkeleton written = TimelineSkeleton();
    written.animations = EveryKind();
    const float times[] = {0.1f, 0.2f, 0.35f, 0.5f, 0.6f, 0.8f, 0.9f, 0.97f, 1.0f, 1.2f};
    for (const SWrittenAnimation& animation : written.animations) {
        std::vector<SPoseOp> ops;
        for (float alpha : {1.0f, 0.3f}) {
            for (float time : times) {
                ops.push_back(SPoseOp::Setup());
                // A pose that is not the setup one, for partial weights to
                // blend with.
                ops.push_back(SPoseOp::Apply(animation.name, -1, 0.65f, 0, 0.5f));
                ops.push_back(SPoseOp::Apply(animation.name, -1, time, 0, alpha));
                ops.push_back(SPoseOp::Print());
            }
        }
        ExpectPoseOpsMatchModel(animation.name, written, ops, 1e-5, kAtlas);
    }
}

// A rotation keyed from 170 to -170 degrees goes the short way through 180.
TEST(AnimationTimelines, RotationTakesTheShortWayRound)
{
    SWrittenSkeleton written = TimelineSkeleton();
    SWrittenAnimation a = Named("turn");
    a.bones = {{"tip", {{"rotate", {SWrittenKey{0}.Real("angle", 170), SWrittenKey{1}.Real("angle", -170)}}}}};
    written.animations = {a};
    CTestSkeleton s(written, kAtlas);
    ASSERT_NE(s.skeleton, nullptr);
    const Animation* turn = SkeletonData_FindAnimation(s.data, "turn");
    Bone* tip = s.skeleton->bones[2];
    const struct {
        float time, expected;
    } cases[] = {{0, 170}, {0.25f, 175}, {0.5f, 180}, {0.75f, -175}, {1, -170}};
    for (const auto& c : cases) {
        Skeleton_SetToSetupPose(s.skeleton);
        Animation_Apply(turn, s.skeleton, -1, c.time, 0, nullptr, nullptr);
        EXPECT_NEAR(tip->rotation, c.expected, 1e-4) << c.time;
    }
}

// Curve percents are clamped to [0, 1] before easing; a stepped interval
// holds its first key up to the next.
TEST(AnimationTimelines, CurvePercentsAreClampedAndSteppedIntervalsHold)
{
    RotateTimeline* t = RotateTimeline_Create(4);
    ASSERT_NE(t, nullptr);
    CurveTimeline_SetStepped(t, 1);
    CurveTimeline_SetCurve(t, 2, 0.25f, 0.1f, 0.6f, 1.2f);
    for (int32_t interval = 0; interval < 3; ++interval) {
        const float low = CurveTimeline_GetCurvePercent(t, interval, -0.5f);
        const float high = CurveTimeline_GetCurvePercent(t, interval, 1.5f);
        EXPECT_EQ(low, CurveTimeline_GetCurvePercent(t, interval, 0)) << interval;
        EXPECT_EQ(high, CurveTimeline_GetCurvePercent(t, interval, 1)) << interval;
    }
    EXPECT_EQ(CurveTimeline_GetCurvePercent(t, 0, 1.5f), 1);
    EXPECT_EQ(CurveTimeline_GetCurvePercent(t, 1, 0.99f), 0);
    EXPECT_NEAR(CurveTimeline_GetCurvePercent(t, 2, 1.0f), 1, 1e-6);
    Timeline_Dispose(t);
}

namespace {

// An animation of events "a" to "e" keyed at 0, 0.05, 0.5 (twice, as "c"
// and "d") and 1, of duration 1.
SWrittenSkeleton EventSkeleton()
{
    SWrittenSkeleton written = TimelineSkeleton();
    written.events = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}, {"e", 5}};
    SWrittenAnimation a = Named("events");
    const char* names[] = {"a", "b", "c", "d", "e"};
    const float times[] = {0, 0.05f, 0.5f, 0.5f, 1};
    for (int i = 0; i < 5; ++i) a.events.push_back(SWrittenKey{times[i]}.Text("name", names[i]));
    written.animations = {a};
    return written;
}

std::string Fire(CTestSkeleton& s, float last, float time, int loop)
{
    Event* fired[16];
    int32_t count = 0;
    Animation_Apply(SkeletonData_FindAnimation(s.data, "events"), s.skeleton, last, time, loop, fired, &count);
    std::string names;
    for (int32_t i = 0; i < count; ++i) names += fired[i]->data->name;
    return names;
}

}  // namespace

// Events fire after the last time up to and including the time; a looped
// animation that wraps fires to its end, then from its start, keys at 0
// included; keys sharing a time all fire, the last time's keys never again.
TEST(AnimationTimelines, EventsFireOnceInTheRangeAndAcrossTheWrap)
{
    const SWrittenSkeleton written = EventSkeleton();
    CTestSkeleton s(written, kAtlas);
    ASSERT_NE(s.skeleton, nullptr);
    const struct {
        float last, time;
        int loop;
        const char* fired;
    } cases[] = {
        {-1, 0, 0, "a"},      {-1, 0.6f, 0, "abcd"}, {0, 0.6f, 0, "bcd"},  {0.5f, 0.6f, 0, ""},
        {0.4f, 0.5f, 0, "cd"}, {0.6f, 1, 0, "e"},    {1, 1.2f, 0, ""},     {0.9f, 1.1f, 1, "eab"},
        {0.95f, 1.02f, 1, "ea"}, {1.5f, 2.6f, 1, ""}, {0.9f, 1.1f, 0, "e"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fire(s, c.last, c.time, c.loop), c.fired) << c.last << " to " << c.time << " loop " << c.loop;
    std::vector<SPoseOp> ops;
    for (const auto& c : cases) ops.push_back(SPoseOp::Apply("events", c.last, c.time, c.loop, 1));
    ExpectPoseOpsMatchModel("events", written, ops, 1e-6, kAtlas);
}

// The bend direction follows the key at or before the time whatever the
// weight; the mix blends.
TEST(AnimationTimelines, IkBendSwitchesAtItsKeyIndependentOfAlpha)
{
    SWrittenSkeleton written = TimelineSkeleton();
    SWrittenAnimation a = Named("bend");
    a.ik = {{"ik1", {SWrittenKey{0}.Real("mix", 1).Raw("bendPositive", "true"),
                     SWrittenKey{1}.Real("mix", 0).Raw("bendPositive", "false")}}};
    written.animations = {a};
    CTestSkeleton s(written, kAtlas);
    ASSERT_NE(s.skeleton, nullptr);
    const Animation* bend = SkeletonData_FindAnimation(s.data, "bend");
    IkConstraint* ik = s.skeleton->ikConstraints[0];
    for (float alpha : {1.0f, 0.3f, 0.0f}) {
        Skeleton_SetToSetupPose(s.skeleton);
        Animation_Mix(bend, s.skeleton, -1, 0.999f, 0, nullptr, nullptr, alpha);
        EXPECT_EQ(ik->bendDirection, 1) << alpha;
        EXPECT_NEAR(ik->mix, 0.7f + (0.001f - 0.7f) * alpha, 1e-5) << alpha;
        Animation_Mix(bend, s.skeleton, -1, 1, 0, nullptr, nullptr, alpha);
        EXPECT_EQ(ik->bendDirection, -1) << alpha;
    }
}

// A slot whose deform values count differently takes the key's values
// whole even at a partial weight; with the same count it blends.
TEST(AnimationTimelines, ADeformCountChangeOverwritesWhileMixing)
{
    SWrittenSkeleton written = TimelineSkeleton();
    SWrittenAnimation a = Named("deform");
    a.deform = {{"default", "s0", "boxA", {SWrittenKey{0}.Raw("vertices", "[1,1,1,1,1,1]")}}};
    written.animations = {a};
    CTestSkeleton s(written, kAtlas);
    ASSERT_NE(s.skeleton, nullptr);
    const Animation* deform = SkeletonData_FindAnimation(s.data, "deform");
    Slot* slot = s.skeleton->slots[0];
    ASSERT_EQ(slot->attachmentVerticesCount, 0);
    Animation_Mix(deform, s.skeleton, -1, 0, 0, nullptr, nullptr, 0.3f);
    const std::vector<float> keyed = {1, 1, 5, 1, 3, 4};
    ASSERT_EQ(slot->attachmentVerticesCount, 6);
    EXPECT_EQ(std::vector<float>(slot->attachmentVertices, slot->attachmentVertices + 6), keyed);
    slot->attachmentVertices[0] = 11;
    Animation_Mix(deform, s.skeleton, -1, 0, 0, nullptr, nullptr, 0.3f);
    EXPECT_FLOAT_EQ(slot->attachmentVertices[0], 11 + (1 - 11) * 0.3f);
}

// Past a non-looping animation's end every timeline holds its last key; an
// animation of duration 0 is never wrapped, looping or not.
TEST(AnimationTimelines, PastTheEndHoldsAndDurationZeroNeverWraps)
{
    SWrittenSkeleton written = TimelineSkeleton();
    SWrittenAnimation still = Named("still");
    still.bones = {{"tip", {{"translate", {SWrittenKey{0}.Real("x", 7).Real("y", 9)}}}}};
    written.animations = {still};
    written.animations.push_back(EveryKind()[0]);
    CTestSkeleton s(written, kAtlas);
    ASSERT_NE(s.skeleton, nullptr);
    const Animation* zero = SkeletonData_FindAnimation(s.data, "still");
    EXPECT_EQ(zero->duration, 0);
    for (int loop : {0, 1}) {
        Skeleton_SetToSetupPose(s.skeleton);
        Animation_Apply(zero, s.skeleton, 0.2f, 0.7f, loop, nullptr, nullptr);
        EXPECT_EQ(s.skeleton->bones[2]->x, 20 + 7.0f) << loop;
        EXPECT_EQ(s.skeleton->bones[2]->y, 9) << loop;
    }
    const Animation* bones = SkeletonData_FindAnimation(s.data, "bones");
    EXPECT_FLOAT_EQ(bones->duration, 1);
    Animation_Apply(bones, s.skeleton, -1, 1, 0, nullptr, nullptr);
    const float atEnd = s.skeleton->bones[1]->rotation;
    Animation_Apply(bones, s.skeleton, -1, 7.5f, 0, nullptr, nullptr);
    EXPECT_EQ(s.skeleton->bones[1]->rotation, atEnd);
    EXPECT_FLOAT_EQ(atEnd, 30 - 170.0f);
}

// A draw-order timeline keyed for more slots than the skeleton has (one
// made for other data) leaves the skeleton's order as it is, setup keys
// and keyed orders alike; one keyed for the skeleton's own slots puts the
// setup order back.
TEST(AnimationTimelines, ADrawOrderKeyedForMoreSlotsThanTheSkeletonHasIsIgnored)
{
    CTestSkeleton s(TimelineSkeleton(), kAtlas);
    ASSERT_NE(s.skeleton, nullptr);
    Skeleton* skeleton = s.skeleton;
    ASSERT_EQ(skeleton->slotsCount, 5);
    const int32_t tooMany[] = {6, 5, 4, 3, 2, 1, 0};
    DrawOrderTimeline* wider = DrawOrderTimeline_Create(2, 7);
    DrawOrderTimeline* own = DrawOrderTimeline_Create(1, 5);
    ASSERT_NE(wider, nullptr);
    ASSERT_NE(own, nullptr);
    DrawOrderTimeline_SetFrame(wider, 0, 0, tooMany);
    DrawOrderTimeline_SetFrame(wider, 1, 1, nullptr);
    DrawOrderTimeline_SetFrame(own, 0, 0, nullptr);
    std::swap(skeleton->drawOrder[0], skeleton->drawOrder[4]);
    const std::vector<Slot*> swapped(skeleton->drawOrder, skeleton->drawOrder + 5);
    for (float time : {0.0f, 0.5f, 1.0f, 2.0f}) {
        Timeline_Apply(wider, skeleton, -1, time, nullptr, nullptr, 1);
        EXPECT_EQ(std::vector<Slot*>(skeleton->drawOrder, skeleton->drawOrder + 5), swapped) << time;
    }
    Timeline_Apply(own, skeleton, -1, 0, nullptr, nullptr, 1);
    EXPECT_EQ(std::vector<Slot*>(skeleton->drawOrder, skeleton->drawOrder + 5),
              std::vector<Slot*>(skeleton->slots, skeleton->slots + 5));
    Timeline_Dispose(wider);
    Timeline_Dispose(own);
}

// The rotate timeline's frame setter keys the time and the angle it is
// given: a bone turns between the two keys and holds the last.
TEST(AnimationTimelines, TheRotateSetterKeysItsTimeAndAngle)
{
    CTestSkeleton s(TimelineSkeleton(), kAtlas);
    ASSERT_NE(s.skeleton, nullptr);
    RotateTimeline* t = RotateTimeline_Create(2);
    ASSERT_NE(t, nullptr);
    t->boneIndex = 2;
    RotateTimeline_SetFrame(t, 0, 0.5f, 10);
    RotateTimeline_SetFrame(t, 1, 1.5f, 30);
    Bone* tip = s.skeleton->bones[2];
    const struct {
        float time, expected;
    } cases[] = {{0.5f, 10}, {1, 20}, {1.5f, 30}, {4, 30}};
    for (const auto& c : cases) {
        Skeleton_SetToSetupPose(s.skeleton);
        Timeline_Apply(t, s.skeleton, -1, c.time, nullptr, nullptr, 1);
        EXPECT_NEAR(tip->rotation, c.expected, 1e-4) << c.time;
    }
    Skeleton_SetToSetupPose(s.skeleton);
    Timeline_Apply(t, s.skeleton, -1, 0.25f, nullptr, nullptr, 1);
    EXPECT_EQ(tip->rotation, 0) << "before the first key";
    Timeline_Dispose(t);
}
