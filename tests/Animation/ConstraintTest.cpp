// IK, transform and path constraints: skeletons of many independent chains,
// each under one constraint with its own scales, modes and mixes, posed
// through the update cache at several target positions and compared with
// the float32 model bone by bone; then the cases that must change nothing,
// checked by value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimationOracle.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/IkConstraint.h"
#include "Animation/Runtime/PathAttachment.h"
#include "Animation/Runtime/PathConstraint.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/extension.h"
#include "SkeletonBuild.h"

namespace {

SWrittenBone Written(const std::string& name, const std::string& parent, float x, float y, float rotation,
                  float length = 0, float scaleX = 1, float scaleY = 1)
{
    SWrittenBone b;
    b.name = name;
    b.parent = parent;
    b.x = x, b.y = y, b.rotation = rotation, b.length = length, b.scaleX = scaleX, b.scaleY = scaleY;
    return b;
}

// An animation "move" that carries every bone named in `targets` round a
// loop, so that the constraints meet targets in every direction, near and
// out of reach.
SWrittenAnimation MoveTargets(const std::vector<std::string>& targets, float reach)
{
    SWrittenAnimation move{"move"};
    for (const std::string& target : targets) {
        SWrittenTimeline t{"translate", {}};
        for (int i = 0; i <= 4; ++i) {
            const float angle = float(i) * 1.7f, radius = reach * (0.4f + 0.45f * float(i));
            t.keys.push_back(SWrittenKey{float(i)}.Real("x", radius * std::cos(angle)).Real("y", radius * std::sin(angle)));
        }
        move.bones.push_back({target, {t}});
    }
    return move;
}

// Setup pose, then the targets moved to each key and between keys.
std::vector<SPoseOp> PoseAlongTheMove()
{
    std::vector<SPoseOp> ops;
    for (float time : {0.0f, 0.5f, 1.0f, 1.6f, 2.0f, 2.5f, 3.0f, 3.3f, 4.0f}) {
        ops.push_back(SPoseOp::Setup());
        ops.push_back(SPoseOp::Apply("move", -1, time, 0, 1));
        ops.push_back(SPoseOp::World());
        ops.push_back(SPoseOp::Print());
    }
    return ops;
}

struct SChain {
    std::string name;
    float parentScaleX, parentScaleY, childScaleX;
    bool bendPositive;
    float mix;
};

}  // namespace

// One-bone and two-bone chains: uniform and non-uniform parents, negative
// scales, both bend directions, mixes of 0 and between, a chain on the root
// (solved in the skeleton's frame) and targets out of reach.
TEST(SkeletonConstraints, IkChainsMatchTheModel)
{
    SWrittenSkeleton w;
    w.bones = {Written("root", "", 3, -2, 12, 0, 1.1f, 1.1f), Written("target", "root", 30, 10, 0)};
    const std::vector<SChain> chains = {
        {"uniform", 1, 1, 1, true, 1},         {"bentBack", 1, 1, 1, false, 1},   {"nonUniform", 1.4f, 0.7f, 1, true, 1},
        {"nonUniformBack", 0.6f, 1.3f, 1.2f, false, 1}, {"negParentX", -1, 1, 1, true, 1}, {"negParentY", 1, -1.2f, 1, true, 1},
        {"negChild", 1, 1, -1, false, 1},     {"half", 1.2f, 1.2f, 1, true, 0.4f}, {"none", 1, 1, 1, true, 0},
    };
    for (const SChain& c : chains) {
        w.bones.push_back(Written(c.name + "Base", "root", 4, 7, 25, 0, 1.25f, 0.9f));
        w.bones.push_back(Written(c.name + "Upper", c.name + "Base", 5, 1, 40, 20, c.parentScaleX, c.parentScaleY));
        SWrittenBone lower = Written(c.name + "Lower", c.name + "Upper", 20, 3, -30, 15, c.childScaleX, 1);
        lower.shearX = 5;
        w.bones.push_back(lower);
        w.ik.push_back({c.name, {c.name + "Upper", c.name + "Lower"}, "target", c.bendPositive, c.mix});
        w.bones.push_back(Written(c.name + "Single", c.name + "Base", -3, 2, 70, 10, c.parentScaleX, c.childScaleX));
        w.ik.push_back({c.name + "One", {c.name + "Single"}, "target", true, c.mix});
    }
    w.bones.push_back(Written("rootUpper", "", 0, 0, 10, 20, 1, 1));
    w.bones.push_back(Written("rootLower", "rootUpper", 20, 0, 0, 25));
    w.ik.push_back({"onRoot", {"rootUpper", "rootLower"}, "target"});
    w.animations = {MoveTargets({"target"}, 45)};
    ExpectPoseOpsMatchModel("ik", w, PoseAlongTheMove());
}

// A root bone turned toward its target in the skeleton's own frame; a parent
// whose matrix cannot be inverted leaves the chain as the cache posed it.
TEST(SkeletonConstraints, IkOnTheRootAndUnderASingularParent)
{
    SWrittenSkeleton w;
    w.bones = {Written("root", "", 2, 3, 0, 10), Written("target", "root", 0, 10, 0), Written("flat", "root", 5, 0, 0, 0, 0, 1),
               Written("upper", "flat", 1, 1, 20, 10), Written("lower", "upper", 10, 0, 0, 10)};
    w.ik = {{"root", {"root"}, "target"}, {"pair", {"upper", "lower"}, "target"}};
    CTestSkeleton s(w);
    ASSERT_NE(s.skeleton, nullptr);
    Skeleton_UpdateWorldTransform(s.skeleton);
    // The target sits 10 along the root's own y axis: after the root turns
    // 90 degrees toward it, its x axis points there.
    const Bone* root = s.skeleton->bones[0];
    EXPECT_NEAR(root->a, 0, 1e-6);
    EXPECT_NEAR(root->c, 1, 1e-6);
    // The flattened parent has no inverse: upper and lower keep the
    // transforms of their own poses.
    Bone* upper = s.skeleton->bones[3];
    Bone* lower = s.skeleton->bones[4];
    const float ua = upper->a, la = lower->a, lx = lower->worldX;
    Bone_UpdateWorldTransform(upper);
    Bone_UpdateWorldTransform(lower);
    EXPECT_EQ(upper->a, ua);
    EXPECT_EQ(lower->a, la);
    EXPECT_EQ(lower->worldX, lx);
}

// Each mix alone and all together, with and without offsets, on bones with
// rotated, sheared and scaled frames; a bone whose x axis is shorter than
// the guard collapses under a scale mix.
TEST(SkeletonConstraints, TransformMixesMatchTheModel)
{
    SWrittenSkeleton w;
    SWrittenBone target = Written("target", "root", 20, -5, 35, 0, 1.6f, 0.7f);
    target.shearY = 12;
    w.bones = {Written("root", "", 1, 2, 5), target};
    struct SCase {
        const char* name;
        float rotate, translate, scale, shear;
        bool offsets;
        float boneScaleX;
    };
    const SCase cases[] = {
        {"rotateOnly", 1, 0, 0, 0, false, 1},  {"translateOnly", 0, 1, 0, 0, false, 1}, {"scaleOnly", 0, 0, 0.6f, 0, false, 1},
        {"shearOnly", 0, 0, 0, 0.8f, false, 1}, {"all", 0.5f, 0.3f, 0.7f, 0.9f, false, 1}, {"allOffsets", 1, 1, 1, 1, true, 1},
        {"partOffsets", 0.25f, 0.5f, 0.5f, 0.25f, true, 1}, {"collapsed", 0, 0, 1, 0, false, 0.000001f}, {"off", 0, 0, 0, 0, true, 1},
    };
    for (const SCase& c : cases) {
        SWrittenBone bone = Written(c.name, "root", -10, 4, -50, 8, c.boneScaleX, 1.3f);
        bone.shearX = 6;
        w.bones.push_back(bone);
        w.bones.push_back(Written(std::string(c.name) + "Child", c.name, 8, 0, 15, 5));
        SWrittenTransform t{c.name, {c.name}, "target"};
        if (c.offsets) t.rotation = 25, t.x = 4, t.y = -6, t.scaleX = 0.5f, t.scaleY = -0.25f, t.shearY = 15;
        t.rotateMix = c.rotate, t.translateMix = c.translate, t.scaleMix = c.scale, t.shearMix = c.shear;
        w.transform.push_back(t);
    }
    w.animations = {MoveTargets({"target"}, 30)};
    ExpectPoseOpsMatchModel("transform", w, PoseAlongTheMove());
}

namespace {

// An open path of three points (two curves) along a wave, or closed through
// them (three curves).
SWrittenAttachment WrittenPath(const std::string& key, bool closed, bool constantSpeed)
{
    SWrittenAttachment a;
    a.key = key;
    a.type = "path";
    a.closed = closed;
    a.constantSpeed = constantSpeed;
    a.vertexCount = 9;
    a.vertices = {-20, -10, 0, 0, 20, 10, 40, 30, 60, 30, 80, 30, 100, 10, 120, 0, 140, -10};
    a.lengths = closed ? std::vector<float>{70, 140, 260} : std::vector<float>{70, 140, 0};
    return a;
}

struct SPathCase {
    const char* name;
    const char* positionMode;
    const char* spacingMode;
    const char* rotateMode;
    float position, spacing, rotateMix, translateMix, rotation;
    bool closed, constantSpeed;
};

}  // namespace

// Positions fixed and percent; spacing by length, fixed and percent;
// tangent, chain and chain scale; before and after an open path's ends, a
// closed path wrapping negative positions; constant speed on and off; chain
// spacing 0 taking the tangent; partial and zero mixes.
TEST(SkeletonConstraints, PathPositionsSpacingAndRotationMatchTheModel)
{
    const SPathCase cases[] = {
        {"fixedLength", "fixed", "length", "tangent", 10, 2, 1, 1, 0, false, true},
        {"percentFixed", "percent", "fixed", "chain", 0.2f, 15, 1, 1, 0, false, true},
        {"percentPercent", "percent", "percent", "chainScale", 0.1f, 0.15f, 1, 1, 0, false, true},
        {"chainScaleOffset", "fixed", "length", "chainScale", 5, 0, 0.7f, 0.8f, 30, false, true},
        {"beforeStart", "fixed", "fixed", "chain", -30, 12, 1, 1, 0, false, true},
        {"afterEnd", "fixed", "fixed", "tangent", 250, 25, 1, 1, 0, false, true},
        {"closedNegative", "fixed", "fixed", "chain", -40, 30, 1, 1, 0, true, true},
        {"closedPercent", "percent", "length", "tangent", -0.3f, 1, 0.5f, 0.5f, 10, true, true},
        {"storedLengths", "fixed", "fixed", "chain", 20, 30, 1, 1, 0, false, false},
        {"storedBeyond", "fixed", "fixed", "tangent", -15, 70, 1, 1, 0, false, false},
        {"storedClosed", "percent", "percent", "chainScale", -0.2f, 0.2f, 0.6f, 1, 0, true, false},
        {"zeroSpacing", "fixed", "fixed", "chain", 30, 0, 1, 1, 0, false, true},
        {"mixesOff", "fixed", "fixed", "chain", 30, 10, 0, 0, 0, false, true},
    };
    SWrittenSkeleton w;
    w.bones = {Written("root", "", 0, 0, 0), Written("holder", "root", 5, -5, 10, 0, 1.2f, 0.9f)};
    SWrittenSkin skin{"default", {}};
    for (const SPathCase& c : cases) {
        const std::string name = c.name;
        w.bones.push_back(Written(name + "1", "root", 0, 0, 0, 18));
        w.bones.push_back(Written(name + "2", name + "1", 18, 0, 10, 14, 1.1f, 1));
        w.bones.push_back(Written(name + "3", name + "2", 14, 0, -5, 0));
        w.slots.push_back({name, "holder", "", "path"});
        skin.slots.push_back({name, {WrittenPath("path", c.closed, c.constantSpeed)}});
        w.path.push_back({name, {name + "1", name + "2", name + "3"}, name, c.positionMode, c.spacingMode, c.rotateMode,
                          c.rotation, c.position, c.spacing, c.rotateMix, c.translateMix});
    }
    w.skins = {skin};
    SWrittenAnimation move = MoveTargets({"holder"}, 10);
    move.paths.push_back({"fixedLength", {{"position", {SWrittenKey{0}.Real("position", 10), SWrittenKey{4}.Real("position", -60)}}}});
    w.animations = {move};
    ExpectPoseOpsMatchModel("path", w, PoseAlongTheMove(), 1e-4);
}

// Both mixes 0, a target slot that shows no path, and a path too short to
// hold a curve all leave the bones as the cache posed them.
TEST(SkeletonConstraints, PathsThatCannotApplyChangeNothing)
{
    SWrittenSkeleton w;
    w.bones = {Written("root", "", 0, 0, 0), Written("a", "root", 3, 4, 30, 10), Written("b", "a", 10, 0, 20, 10)};
    SWrittenAttachment box;
    box.key = "box";
    box.type = "boundingbox";
    box.vertexCount = 3;
    box.vertices = {0, 0, 1, 0, 0, 1};
    w.slots = {{"showsPath", "root", "", "path"}, {"showsBox", "root", "", "box"}};
    w.skins = {{"default", {{"showsPath", {WrittenPath("path", false, true)}}, {"showsBox", {box}}}}};
    w.path = {{"off", {"a", "b"}, "showsPath"}, {"noPath", {"a", "b"}, "showsBox"}};
    w.path[0].rotateMix = 0, w.path[0].translateMix = 0;
    CTestSkeleton s(w);
    ASSERT_NE(s.skeleton, nullptr);
    Skeleton_UpdateWorldTransform(s.skeleton);
    const Bone* b = s.skeleton->bones[2];
    const float expected[] = {b->a, b->b, b->c, b->d, b->worldX, b->worldY};
    // The same pose by the bones alone.
    for (int32_t i = 0; i < s.skeleton->bonesCount; ++i) Bone_UpdateWorldTransform(s.skeleton->bones[i]);
    EXPECT_EQ((std::vector<float>{b->a, b->b, b->c, b->d, b->worldX, b->worldY}),
              std::vector<float>(expected, expected + 6));

    // A path of five vertices made by hand (the reader refuses one) on the
    // first slot, with the mixes back on.
    PathAttachment* shortPath = PathAttachment_Create("short");
    shortPath->worldVerticesLength = 10;
    shortPath->vertices = static_cast<float*>(Skeletal_Calloc(10, sizeof(float), "test", __LINE__));
    shortPath->verticesCount = 10;
    shortPath->lengths = static_cast<float*>(Skeletal_Calloc(1, sizeof(float), "test", __LINE__));
    shortPath->lengthsLength = 1;
    shortPath->constantSpeed = 0;
    Slot_SetAttachment(s.skeleton->slots[0], shortPath);
    s.skeleton->pathConstraints[0]->rotateMix = 1;
    s.skeleton->pathConstraints[0]->translateMix = 1;
    for (int constantSpeed : {0, 1}) {
        shortPath->constantSpeed = constantSpeed;
        Skeleton_UpdateWorldTransform(s.skeleton);
        EXPECT_EQ((std::vector<float>{b->a, b->b, b->c, b->d, b->worldX, b->worldY}),
                  std::vector<float>(expected, expected + 6))
            << constantSpeed;
    }
    Slot_SetAttachment(s.skeleton->slots[0], nullptr);
    Attachment_Dispose(shortPath);
}
