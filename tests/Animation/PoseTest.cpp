// Whole poses: three skeletons (an IK arm, a tail following a path, a rig
// linked by transform constraints) played by the animation state through a
// cross-fade from one animation to another, posed at 20 times and compared
// with the float32 model bone by bone within 1e-4 units.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AnimationOracle.h"
#include "SkeletonBuild.h"

namespace {

// An empty parent is passed for the root bone alone; in each skeleton below a parent is listed
// before its children.
SWrittenBone Bone(const std::string& name, const std::string& parent, float x, float y, float rotation, float length)
{
    SWrittenBone b;
    b.name = name, b.parent = parent, b.x = x, b.y = y, b.rotation = rotation, b.length = length;
    return b;
}

// Keys every 0.25 s over a second, from a wave of the given size.
std::vector<SWrittenKey> Wave(const char* key1, const char* key2, float size, float phase)
{
    std::vector<SWrittenKey> keys;
    for (int i = 0; i <= 4; ++i) {
        // The factor is two pi, so one full period fits the second and the last key comes back to
        // the first one's value. With size 15 and phase 0 the five values are about 0, 15, 0, -15,
        // 0.
        const float t = float(i) * 0.25f, v = size * std::sin(6.2831853f * t + phase);
        SWrittenKey key{t};
        key.Real(key1, v);
        if (key2 != nullptr) key.Real(key2, v * 0.5f);
        // Key 1 gets a Bezier curve, key 2 a stepped one and the rest keep the default, so one
        // timeline exercises several kinds of interpolation.
        if (i == 1) key.Bezier(0.3f, 0.1f, 0.7f, 0.9f);
        if (i == 2) key.Stepped();
        keys.push_back(key);
    }
    return keys;
}

// "idle" and "wave", each turning and moving the named bones.
void AddAnimations(SWrittenSkeleton* w, const std::vector<std::string>& bones)
{
    SWrittenAnimation idle{"idle"}, wave{"wave"};
    // The phase grows by 0.7 for each bone, so no two bones of a skeleton move in unison.
    float phase = 0;
    for (const std::string& bone : bones) {
        idle.bones.push_back({bone, {{"rotate", Wave("angle", nullptr, 15, phase)}}});
        // "idle" only rotates, while "wave" also translates and scales, so the cross-fade has to
        // bring in timelines that the outgoing animation lacks.
        wave.bones.push_back({bone, {{"rotate", Wave("angle", nullptr, 40, phase + 1)},
                                     {"translate", Wave("x", "y", 6, phase)},
                                     {"scale", {SWrittenKey{0}.Real("x", 1).Real("y", 1), SWrittenKey{1}.Real("x", 1.2f).Real("y", 0.9f)}}}});
        phase += 0.7f;
    }
    // This replaces the whole list. The builders then add constraint timelines through
    // animations[1], so they must call this first, and "wave" must stay second.
    w->animations = {idle, wave};
}

SWrittenSkeleton IkArm()
{
    SWrittenSkeleton w;
    w.bones = {Bone("root", "", 0, 0, 0, 0), Bone("shoulder", "root", 10, 20, 80, 30),
               Bone("elbow", "shoulder", 30, 0, -40, 25), Bone("hand", "elbow", 25, 0, 0, 8),
               Bone("goal", "root", 40, 35, 0, 0)};
    // The goal hangs from the root, not from the arm, so solving the arm does not move its own
    // target. "grip" then turns the hand, a child of the elbow that "arm" has placed.
    w.ik = {{"arm", {"shoulder", "elbow"}, "goal", false, 0.9f}, {"grip", {"hand"}, "goal", true, 0.5f}};
    AddAnimations(&w, {"shoulder", "goal", "hand"});
    w.animations[1].ik = {{"arm", {SWrittenKey{0}.Real("mix", 1), SWrittenKey{0.5f}.Real("mix", 0.3f).Raw("bendPositive", "true")}}};
    return w;
}

SWrittenSkeleton PathTail()
{
    SWrittenSkeleton w;
    w.bones = {Bone("root", "", 0, 0, 0, 0), Bone("body", "root", 5, 5, 10, 0)};
    std::vector<std::string> tail;
    // Each bone after the first sits 12 along its parent, which is the parent's length, so the
    // tail joins end to end. The first hangs from the root, and the conditional keeps index -1
    // from being read.
    for (int i = 0; i < 5; ++i) {
        tail.push_back("t" + std::to_string(i));
        w.bones.push_back(Bone(tail.back(), i == 0 ? "root" : tail[size_t(i) - 1], i == 0 ? 0 : 12, 0, 5, 12));
    }
    SWrittenAttachment path;
    path.key = "curve";
    path.type = "path";
    // Nine points take eighteen floats, x and y in turn, with one length for every three points.
    // Change the three together.
    path.vertexCount = 9;
    path.vertices = {-20, 0, 0, 0, 20, 15, 30, 40, 50, 40, 70, 40, 80, 20, 100, 0, 120, -10};
    path.lengths = {60, 130, 0};
    // The name "rail" ties the slot, the skin entry and the constraint together. The slot rides on
    // "body", which is animated, so the path itself moves while the tail follows it.
    w.slots = {{"rail", "body", "", "curve"}};
    w.skins = {{"default", {{"rail", {path}}}}};
    w.path = {{"follow", tail, "rail", "percent", "length", "chainScale", 0, 0.1f, 2, 0.8f, 1}};
    AddAnimations(&w, {"body", "t2"});
    w.animations[1].paths = {{"follow", {{"position", {SWrittenKey{0}.Real("position", 0.1f), SWrittenKey{1}.Real("position", 0.5f)}},
                                         {"mix", {SWrittenKey{0}.Real("rotateMix", 0.8f), SWrittenKey{1}.Real("rotateMix", 0.2f)}}}}};
    return w;
}

SWrittenSkeleton TransformRig()
{
    SWrittenSkeleton w;
    w.bones = {Bone("root", "", 0, 0, 0, 0),        Bone("driver", "root", 20, 10, 30, 15),
               Bone("left", "root", -15, 5, 100, 20), Bone("leftTip", "left", 20, 0, -20, 10),
               Bone("right", "root", 15, 5, 60, 20), Bone("rightTip", "right", 20, 0, 20, 10)};
    // "tips" makes rightTip follow leftTip, whose parent "left" is itself moved by "follow", so
    // the second constraint depends on the first one's result.
    SWrittenTransform follow{"follow", {"left", "right"}, "driver"};
    follow.rotation = 15, follow.x = 3, follow.y = -2, follow.scaleX = 0.2f, follow.shearY = 5;
    // All four mixes are partial and different, so mixing up two channels would change the pose.
    follow.rotateMix = 0.6f, follow.translateMix = 0.3f, follow.scaleMix = 0.5f, follow.shearMix = 0.4f;
    w.transform = {follow, {"tips", {"rightTip"}, "leftTip"}};
    AddAnimations(&w, {"driver", "left", "leftTip"});
    // The second key names no mix at all, so its values come from the defaults for absent fields.
    w.animations[1].transform = {{"tips", {SWrittenKey{0}.Real("rotateMix", 0).Real("translateMix", 0.5f), SWrittenKey{1}}}};
    return w;
}

// "idle" alone, then a cross-fade of 0.6 s into "wave": 20 poses, 0.09 s
// apart, from before the switch to after the mix.
std::vector<SPoseOp> CrossFade()
{
    std::vector<SPoseOp> ops = {SPoseOp::Mix("idle", "wave", 0.6f), SPoseOp::Set(0, "idle", 1)};
    for (int i = 0; i < 20; ++i) {
        // Six updates, 0.54 s, pass before the switch. Steps 6 to 11 fall within the 0.6 s mix,
        // and step 12, 0.63 s after the switch, is the first beyond it.
        if (i == 6) ops.push_back(SPoseOp::Set(0, "wave", 1));
        ops.push_back(SPoseOp::Update(0.09f));
        // The setup pose is restored before the state is applied, so nothing carries over from the
        // previous step; world transforms come last because they are computed from the applied
        // local pose.
        ops.push_back(SPoseOp::Setup());
        ops.push_back(SPoseOp::StateApply());
        ops.push_back(SPoseOp::World());
        ops.push_back(SPoseOp::Print());
    }
    ops.push_back(SPoseOp::Tracks());
    return ops;
}

}  // namespace

TEST(SkeletonPoses, CrossFadedPosesMatchTheModelWithinATenThousandth)
{
    const struct {
        const char* label;
        SWrittenSkeleton written;
    } skeletons[] = {{"ik arm", IkArm()}, {"path tail", PathTail()}, {"transform rig", TransformRig()}};
    // One list of operations serves all three skeletons because AddAnimations gives each the same
    // two animation names.
    for (const auto& s : skeletons) ExpectPoseOpsMatchModel(s.label, s.written, CrossFade(), 1e-4, "", false);
}
