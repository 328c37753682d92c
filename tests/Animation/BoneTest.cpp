// Bones and their world transforms: chains in every inherit mode, with
// flips, the y-down flag, shears and negative and zero scales, against a
// numpy float32 model reading the same skeleton's JSON; then the edges
// one at a time, and the local pose worked back from the world.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Skeleton.h"
#include "SkeletonBuild.h"

namespace {

SWrittenBone MakeBone(const std::string& name, const std::string& parent, std::vector<float> pose, bool rotation = true,
                      bool scale = true)
{
    SWrittenBone bone;
    bone.name = name;
    bone.parent = parent;
    bone.x = pose[0];
    bone.y = pose[1];
    bone.rotation = pose[2];
    bone.scaleX = pose[3];
    bone.scaleY = pose[4];
    bone.shearX = pose[5];
    bone.shearY = pose[6];
    bone.inheritRotation = rotation;
    bone.inheritScale = scale;
    return bone;
}

// A root and five chains five bones deep: one per inherit mode, and one that
// changes mode from bone to bone so that every walk stops on its way up.
// Zero scales sit at the ends of chains, where no bone below needs to invert
// them.
SWrittenSkeleton ChainSkeleton()
{
    const std::vector<std::vector<float>> poses = {
        {12, -4, 30, 1.5f, 0.75f, 10, -5},   {7, 3, -45, -1.25f, 1.1f, 0, 15},  {-6, 9, 60, 0.8f, -1.4f, -20, 0},
        {4, 4, 170, 1.2f, 1.3f, 35, 25},     {9, -2, -120, 0, 2, 5, -10},
    };
    const struct {
        const char* name;
        bool rotation[5];
        bool scale[5];
    } chains[] = {
        {"both", {true, true, true, true, true}, {true, true, true, true, true}},
        {"rot", {true, true, true, true, true}, {false, false, false, false, false}},
        {"scale", {false, false, false, false, false}, {true, true, true, true, true}},
        {"none", {false, false, false, false, false}, {false, false, false, false, false}},
        {"mixed", {true, false, true, true, false}, {false, true, true, false, true}},
    };
    SWrittenSkeleton skeleton;
    skeleton.bones.push_back(MakeBone("root", "", {3, 10, 20, 1.5f, 0.8f, 5, -7}));
    for (const auto& chain : chains) {
        std::string parent = "root";
        for (int i = 0; i < 5; ++i) {
            const std::string name = std::string(chain.name) + std::to_string(i);
            skeleton.bones.push_back(MakeBone(name, parent, poses[size_t(i)], chain.rotation[i], chain.scale[i]));
            parent = name;
        }
    }
    return skeleton;
}

std::vector<double> WorldValues(const Bone* bone)
{
    return {bone->a, bone->b, bone->c, bone->d, bone->worldX, bone->worldY, bone->worldSignX, bone->worldSignY};
}

std::vector<double> LocalValues(const Bone* bone)
{
    return {bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY, bone->shearX, bone->shearY};
}

Bone* Find(const CTestSkeleton& s, const char* name) { return Skeleton_FindBone(s.skeleton, name); }

// A skeleton of the given bones, posed in its setup pose.
struct SPosed : CTestSkeleton {
    SPosed(const std::vector<SWrittenBone>& bones, int32_t flipX = 0, int32_t flipY = 0)
        : CTestSkeleton(WithBones(bones))
    {
        skeleton->flipX = flipX;
        skeleton->flipY = flipY;
        Skeleton_UpdateWorldTransform(skeleton);
    }
    static SWrittenSkeleton WithBones(const std::vector<SWrittenBone>& bones)
    {
        SWrittenSkeleton written;
        written.bones = bones;
        return written;
    }
};

}  // namespace

TEST(SkeletonBones, ChainsInEveryInheritModeMatchTheFloat32Model)
{
    const SWrittenSkeleton written = ChainSkeleton();
    const std::string json = SkeletonJsonText(written);
    for (int32_t flags = 0; flags < 8; ++flags) {
        const int32_t flipX = flags & 1, flipY = (flags >> 1) & 1, yDown = (flags >> 2) & 1;
        SCOPED_TRACE("flipX " + std::to_string(flipX) + " flipY " + std::to_string(flipY) + " yDown " +
                     std::to_string(yDown));
        const std::string input = "{\"skeleton\":" + json + ",\"flipX\":" + std::to_string(flipX) +
                                  ",\"flipY\":" + std::to_string(flipY) + ",\"yDown\":" + std::to_string(yDown) +
                                  ",\"x\":0,\"y\":0}";
        std::string output;
        ASSERT_TRUE(RunAnimationOracle("skeleton_model.py", input, &output));
        auto expected = OracleLines(output);

        CTestSkeleton s(written);
        ASSERT_NE(s.skeleton, nullptr);
        s.skeleton->flipX = flipX;
        s.skeleton->flipY = flipY;
        Bone_SetYDown(yDown);
        Skeleton_UpdateWorldTransform(s.skeleton);
        for (int32_t i = 0; i < s.skeleton->bonesCount; ++i) {
            Bone* bone = s.skeleton->bones[i];
            const std::string name = bone->data->name;
            ExpectValuesNear("bone " + name, WorldValues(bone), expected["bone " + name]);
            Bone_UpdateLocalTransform(bone);
            ExpectValuesNear("local " + name, LocalValues(bone), expected["local " + name], {2, 6});
        }
    }
}

TEST(SkeletonBones, AZeroScaleCountsAsNegativeForTheWorldSigns)
{
    SPosed s({MakeBone("root", "", {0, 0, 0, 0, -1, 0, 0}), MakeBone("child", "root", {0, 0, 0, 1, 0, 0, 0})});
    const Bone* root = Find(s, "root");
    const Bone* child = Find(s, "child");
    EXPECT_EQ(root->worldSignX, -1);
    EXPECT_EQ(root->worldSignY, -1);
    EXPECT_EQ(child->worldSignX, -1);
    EXPECT_EQ(child->worldSignY, 1);
}

TEST(SkeletonBones, YDownNegatesYUnlessFlipYMatchesIt)
{
    const std::vector<SWrittenBone> bones = {MakeBone("root", "", {0, 10, 0, 1, 1, 0, 0})};
    Bone_SetYDown(1);
    {
        SPosed s(bones);
        const Bone* root = Find(s, "root");
        EXPECT_EQ(root->worldY, -10);
        EXPECT_FLOAT_EQ(root->d, -1);
        EXPECT_NEAR(root->c, 0, 1e-7);
        EXPECT_FLOAT_EQ(root->a, 1);
    }
    {
        SPosed s(bones, 0, 1);
        EXPECT_EQ(Find(s, "root")->worldY, 10);
        EXPECT_FLOAT_EQ(Find(s, "root")->d, 1);
    }
}

TEST(SkeletonBones, OnlyBonesThatDoNotInheritBothTakeTheFlipsOnTheirOwnMatrix)
{
    SPosed s({MakeBone("root", "", {2, 0, 0, 1, 1, 0, 0}), MakeBone("both", "root", {5, 0, 0, 1, 1, 0, 0}),
              MakeBone("none", "root", {5, 0, 0, 1, 1, 0, 0}, false, false)},
             1);
    const Bone* both = Find(s, "both");
    const Bone* none = Find(s, "none");
    EXPECT_FLOAT_EQ(Find(s, "root")->worldX, -2);
    // The child that inherits both gets the flip once, through its parent.
    EXPECT_FLOAT_EQ(both->a, -1);
    EXPECT_FLOAT_EQ(none->a, -1);
    EXPECT_FLOAT_EQ(none->d, 1);
    // The position follows the parent's whole matrix in every mode.
    EXPECT_FLOAT_EQ(both->worldX, -7);
    EXPECT_FLOAT_EQ(none->worldX, -7);
}

TEST(SkeletonBones, InheritWalksStopAfterTheFirstAncestorThatDoesNotInherit)
{
    SPosed s({MakeBone("root", "", {0, 0, 0, 1, 1, 0, 0}),
              MakeBone("a", "root", {0, 0, 30, 2, 2, 0, 0}),
              MakeBone("b", "a", {0, 0, 40, 1, 1, 0, 0}, false, true),
              MakeBone("c", "b", {0, 0, 50, 1, 1, 0, 0}, true, false),
              MakeBone("sa", "root", {0, 0, 0, 2, 1, 0, 0}),
              MakeBone("sb", "sa", {0, 0, 0, 3, 1, 0, 0}, true, false),
              MakeBone("sc", "sb", {0, 0, 0, 1, 1, 0, 0}, false, true)});
    // b's rotation is taken, a's is not.
    EXPECT_NEAR(Bone_GetWorldRotationX(Find(s, "c")), 90, 1e-4);
    // sb's scale is taken, sa's is not.
    EXPECT_NEAR(Bone_GetWorldScaleX(Find(s, "sc")), 3, 1e-5);
}

TEST(SkeletonBones, TheLocalPoseComesBackFromTheWorldTransform)
{
    // Shear-free poses with positive scales come back value for value;
    // sheared and mirrored ones come back as the same matrix (below).
    SPosed s({MakeBone("root", "", {3, -2, 25, 1.5f, 0.5f, 0, 0}), MakeBone("a", "root", {4, 1, -35, 0.7f, 1.3f, 0, 0}),
              MakeBone("b", "a", {-2, 6, 100, 2, 0.9f, 0, 0}), MakeBone("flat", "a", {1, 1, 0, 0, 2, 0, 0})});
    for (const char* name : {"root", "a", "b"}) {
        Bone* bone = Find(s, name);
        const std::vector<double> pose = LocalValues(bone);
        const float applied = bone->appliedRotation;
        bone->x = bone->y = bone->rotation = bone->scaleX = bone->scaleY = bone->shearY = 0;
        Bone_UpdateLocalTransform(bone);
        for (size_t i = 0; i < pose.size(); ++i) EXPECT_NEAR(LocalValues(bone)[i], pose[i], 1e-4) << name << " " << i;
        EXPECT_NEAR(bone->appliedRotation, applied, 1e-4) << name;
    }
    // An x axis that has collapsed: rotation and scale come from the y axis.
    Bone* flat = Find(s, "flat");
    flat->shearY = 5;
    Bone_UpdateLocalTransform(flat);
    EXPECT_EQ(flat->scaleX, 0);
    EXPECT_EQ(flat->shearY, 0);
    EXPECT_NEAR(flat->scaleY, 2, 1e-5);
    EXPECT_NEAR(flat->rotation, 0, 1e-4);
    EXPECT_EQ(flat->appliedRotation, flat->rotation);
}

// World matrices worked back to a local pose and forward again: sheared,
// mirrored, both, a collapsed x axis, on a root under the skeleton's flips
// and the y-down flag, and on a child under a turned, scaled parent.
TEST(SkeletonBones, WorldToLocalToWorldKeepsTheMatrix)
{
    const struct {
        const char* name;
        float a, b, c, d;
    } matrices[] = {
        {"shear", 1, 0.5f, 0, 1},         {"mirror", 1, 0, 0, -1},           {"shear and mirror", 1, 0.5f, 0, -1},
        {"mirrored x", -1, 0.3f, 0, 1},  {"turned shear", 0.6f, -1.1f, 0.8f, 0.4f}, {"parallel axes", 1, 2, 0, 0},
        {"collapsed x", 0, 2, 0, 0},     {"collapsed x, y axis down", 0, 0, 0, -1.5f},
    };
    for (int32_t flips = 0; flips < 8; ++flips) {
        Bone_SetYDown(flips >> 2);
        for (const char* name : {"root", "child"}) {
            // A fresh pose each time: the root's matrices include singular ones.
            SPosed s({MakeBone("root", "", {3, -2, 25, 1.5f, 0.5f, 10, 0}),
                      MakeBone("child", "root", {4, 1, -35, 0.7f, 1.3f, 0, 0})},
                     flips & 1, (flips >> 1) & 1);
            Bone* bone = Find(s, name);
            for (const auto& m : matrices) {
                SCOPED_TRACE(std::string(name) + ", " + m.name + ", flips " + std::to_string(flips));
                bone->a = m.a, bone->b = m.b, bone->c = m.c, bone->d = m.d;
                bone->worldX = 7, bone->worldY = -5;
                Bone_UpdateLocalTransform(bone);
                Bone_UpdateWorldTransform(bone);
                const std::vector<double> world = WorldValues(bone);
                const double expected[6] = {m.a, m.b, m.c, m.d, 7, -5};
                for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(world[i], expected[i], 1e-5) << "value " << i;
            }
        }
    }
    Bone_SetYDown(0);
}

// Decided: a matrix that cannot be inverted leaves the local pose and the
// outputs as they were instead of dividing by zero.
TEST(SkeletonBones, AMatrixThatCannotBeInvertedChangesNothing)
{
    SPosed s({MakeBone("root", "", {0, 0, 0, 0, 0, 0, 0}), MakeBone("child", "root", {1, 2, 30, 1, 1, 0, 0})});
    Bone* child = Find(s, "child");
    Bone_UpdateLocalTransform(child);
    EXPECT_EQ(LocalValues(child), (std::vector<double>{1, 2, 30, 1, 1, 0, 0}));
    float x = 7, y = 8;
    Bone_WorldToLocal(Find(s, "root"), 1, 1, &x, &y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST(SkeletonBones, WorldQueriesAndRotations)
{
    SPosed s({MakeBone("root", "", {5, 6, 30, 2, 2, 0, 0}), MakeBone("child", "root", {1, 0, 20, 1, 1, 0, 0})});
    Bone* root = Find(s, "root");
    Bone* child = Find(s, "child");
    EXPECT_EQ(Bone_WorldToLocalRotationX(root), 30) << "a root answers its own rotation";
    EXPECT_EQ(Bone_WorldToLocalRotationY(root), 30);
    EXPECT_NEAR(Bone_GetWorldRotationX(child), 50, 1e-4);
    EXPECT_NEAR(Bone_WorldToLocalRotationX(child), 20, 1e-4);
    EXPECT_NEAR(Bone_GetWorldScaleX(root), std::sqrt(root->a * root->a + root->b * root->b), 1e-6);
    float wx = 0, wy = 0, lx = 0, ly = 0;
    Bone_LocalToWorld(child, 3, -4, &wx, &wy);
    Bone_WorldToLocal(child, wx, wy, &lx, &ly);
    EXPECT_NEAR(lx, 3, 1e-4);
    EXPECT_NEAR(ly, -4, 1e-4);
    Bone_RotateWorld(child, 40);
    EXPECT_NEAR(Bone_GetWorldRotationX(child), 90, 1e-4);
}
