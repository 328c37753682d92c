// The skeletal runtime's two hot paths.
//
// skeleton_json_tree: Json_Create of a 2 MB skeleton JSON text (bones,
// slots, a skin of weighted meshes, as the test writer lays them out), then
// Json_Dispose. The peer is json-c's json_tokener_parse of the same text,
// then json_object_put. Milliseconds per parse; goal ratio 1 or less.
//
// skeleton_json_read: SkeletonJson_ReadSkeletonData of the same 2 MB text
// into skeleton data (meshes bound to an atlas region), then
// SkeletonData_Dispose. The peer is json-c 0.16's json_tokener_parse of the
// text and one walk over its tree reading every value, then
// json_object_put. Milliseconds per read; goal ratio 2 or less.
//
// skeleton_animation_apply: AnimationState_Update and AnimationState_Apply
// of a 60-bone skeleton mixing two looping animations, each with rotate,
// translate, scale and shear timelines of 9 bezier keys on every bone. The
// peer is a plain loop over flat arrays of the same keys doing the same
// searches, curve lookups and blends, checked to give the same pose.
// Microseconds per update and apply; goal ratio 1.5 or less.
//
// skeleton_world_transform: Skeleton_UpdateWorldTransform of one of 100
// skeletons of 60 bones (random parents; half the bones inherit rotation and
// scale, a sixth each only rotation, only scale or neither; random flips;
// fixed seed), round robin. The peer is a plain loop over flat float arrays of
// the same skeletons doing the same per-bone arithmetic, checked to give
// the same world transforms. Microseconds per skeleton; goal ratio 1.3 or
// less.
//
// skeleton_instances_frame: one frame of 100 skeleton instances of one
// skeleton sprite (40 bones, 30 slots showing regions, one looping
// animation turning every bone), each moved to its next image frame, posed
// (animation, world transforms and bounds) and drawn into the vertex batch;
// the batch is dropped with Batch_Reset after each skeleton, so only the CPU
// work is timed. Milliseconds per frame. It has no peer: its bound is 1 ms,
// 6% of the 16.7 ms frame of a 60 Hz game.
#include <benchmark/benchmark.h>

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/AnimationState.h"
#include "Animation/Runtime/AnimationStateData.h"
#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Json.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/SkeletonJson.h"
#include "Animation/Runtime/extension.h"
#include "Animation/SkeletonAnimation_Class.h"
#include "Animation/SkeletonHooks.h"
#include "Animation/SkeletonScramble.h"
#include "BenchGL.h"
#include "BenchGoals.h"
#include "BenchWorld.h"
#include "Graphics_API/Graphics_Batch.h"
#include "support/SkeletonWriter.h"

namespace {

// ------------------------------------------------------------ JSON tree

// About 2 MB: 1,500 bones and slots and a default skin with a weighted mesh
// of 24 vertices for every slot.
std::string SkeletonText()
{
    std::mt19937 random(69u);
    std::uniform_real_distribution<float> real(-200.0f, 200.0f);
    SWrittenSkeleton skeleton;
    SWrittenSkin skin;
    skin.name = "default";
    for (int32_t i = 0; i < 1500; ++i) {
        SWrittenBone bone;
        bone.name = "bone_" + std::to_string(i);
        if (i > 0) bone.parent = "bone_" + std::to_string(random() % uint32_t(i));
        bone.x = real(random);
        bone.y = real(random);
        bone.rotation = real(random);
        bone.length = real(random);
        skeleton.bones.push_back(bone);
        skeleton.slots.push_back({"slot_" + std::to_string(i), bone.name, "ffffffff", "mesh", ""});
        SWrittenAttachment mesh;
        mesh.key = "mesh";
        mesh.type = "mesh";
        for (int32_t v = 0; v < 24; ++v) {
            mesh.uvs.insert(mesh.uvs.end(), {float(v % 5) / 4, float(v / 5) / 4});
            const float boneIndex = float(random() % uint32_t(i + 1));
            mesh.vertices.insert(mesh.vertices.end(), {1, boneIndex, real(random), real(random), 1});
            mesh.triangles.insert(mesh.triangles.end(), {v, (v + 1) % 24, (v + 2) % 24});
        }
        skin.slots.push_back({"slot_" + std::to_string(i), {mesh}});
    }
    skeleton.skins.push_back(skin);
    return SkeletonJsonText(skeleton);
}

void JsonTreeOurs(benchmark::State& state)
{
    CBenchWorld world;
    SkeletonHooks_Install();
    const std::string text = SkeletonText();
    for (auto _ : state) {
        Json* root = Json_Create(text.c_str());
        if (root == nullptr) {
            state.SkipWithError("the skeleton text does not parse");
            break;
        }
        Json_Dispose(root);
    }
    state.counters["bytes"] = double(text.size());
}

void JsonTreePeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::string text = SkeletonText();
    for (auto _ : state) {
        json_object* root = json_tokener_parse(text.c_str());
        if (root == nullptr) {
            state.SkipWithError("json-c cannot read the skeleton text");
            break;
        }
        json_object_put(root);
    }
    state.counters["bytes"] = double(text.size());
}

// ------------------------------------------------------ skeleton reader

const char kMeshAtlas[] = "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                          "mesh\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n"
                          "  index: -1\n";

void NoTexture(AtlasPage*, const char*) {}
void NoDispose(AtlasPage*) {}

void JsonReadOurs(benchmark::State& state)
{
    CBenchWorld world;
    SkeletonHooks_Install();
    Atlas_SetPageHooks(NoTexture, NoDispose);
    const std::string text = SkeletonText();
    Atlas* atlas = Atlas_Create(kMeshAtlas, int32_t(sizeof kMeshAtlas - 1), "", nullptr);
    SkeletonJson* reader = SkeletonJson_Create(atlas);
    for (auto _ : state) {
        SkeletonData* data = SkeletonJson_ReadSkeletonData(reader, text.c_str());
        if (data == nullptr) {
            state.SkipWithError(reader->error);
            break;
        }
        SkeletonData_Dispose(data);
    }
    SkeletonJson_Dispose(reader);
    Atlas_Dispose(atlas);
    SkeletonHooks_Install();
    state.counters["bytes"] = double(text.size());
}

// Every value of the tree read once; answers a sum so that nothing is
// skipped.
double WalkTree(json_object* node)
{
    switch (json_object_get_type(node)) {
    case json_type_object: {
        double sum = 0;
        json_object_object_foreach(node, key, value) sum += double(key[0]) + WalkTree(value);
        return sum;
    }
    case json_type_array: {
        double sum = 0;
        const size_t length = json_object_array_length(node);
        for (size_t i = 0; i < length; ++i) sum += WalkTree(json_object_array_get_idx(node, i));
        return sum;
    }
    case json_type_string: return double(json_object_get_string_len(node));
    case json_type_null: return 0;
    default: return json_object_get_double(node);
    }
}

void JsonReadPeer(benchmark::State& state)
{
    CBenchWorld world;
    const std::string text = SkeletonText();
    for (auto _ : state) {
        json_object* root = json_tokener_parse(text.c_str());
        if (root == nullptr) {
            state.SkipWithError("json-c cannot read the skeleton text");
            break;
        }
        benchmark::DoNotOptimize(WalkTree(root));
        json_object_put(root);
    }
    state.counters["bytes"] = double(text.size());
}

// ------------------------------------------------------ animation apply

constexpr int32_t kAnimatedBones = 60;
constexpr int32_t kKeys = 9;
constexpr float kStep = 1.0f / 60;

// Two looping animations of 2 seconds ("a" and "b") keying every bone's
// rotation, position, scale and shear with bezier intervals.
SWrittenSkeleton AnimatedSkeleton()
{
    std::mt19937 random(61u);
    std::uniform_real_distribution<float> real(-1.0f, 1.0f);
    SWrittenSkeleton skeleton;
    for (int32_t i = 0; i < kAnimatedBones; ++i) {
        SWrittenBone bone;
        bone.name = "b" + std::to_string(i);
        if (i > 0) bone.parent = "b" + std::to_string(random() % uint32_t(i));
        bone.x = real(random) * 20;
        skeleton.bones.push_back(bone);
    }
    for (const char* name : {"a", "b"}) {
        SWrittenAnimation animation;
        animation.name = name;
        for (const SWrittenBone& bone : skeleton.bones) {
            SWrittenTarget target{bone.name, {}};
            for (const char* kind : {"rotate", "translate", "scale", "shear"}) {
                SWrittenTimeline timeline{kind, {}};
                for (int32_t k = 0; k < kKeys; ++k) {
                    SWrittenKey key{float(k) * 0.25f};
                    if (std::string(kind) == "rotate") key.Real("angle", real(random) * 90);
                    else key.Real("x", 1 + real(random) * 0.5f).Real("y", 1 + real(random) * 0.5f);
                    key.Bezier(0.25f + real(random) * 0.2f, real(random) * 0.3f, 0.75f, 1);
                    timeline.keys.push_back(key);
                }
                target.timelines.push_back(timeline);
            }
            animation.bones.push_back(target);
        }
        skeleton.animations.push_back(animation);
    }
    return skeleton;
}

// The runtime's side: the skeleton read from the text, a state playing "a"
// and cross-fading into "b" over a mix longer than the run.
struct SAnimatedRuntime {
    SAnimatedRuntime()
    {
        SkeletonJson* reader = SkeletonJson_CreateWithLoader(nullptr);
        data = SkeletonJson_ReadSkeletonData(reader, SkeletonJsonText(AnimatedSkeleton()).c_str());
        SkeletonJson_Dispose(reader);
        if (data == nullptr) return;
        skeleton = Skeleton_Create(data);
        stateData = AnimationStateData_Create(data);
        AnimationStateData_SetMixByName(stateData, "a", "b", 1e7f);
        state = AnimationState_Create(stateData);
        AnimationState_SetAnimationByName(state, 0, "a", 1);
        AnimationState_Update(state, 0.3f);
        AnimationState_Apply(state, skeleton);
        AnimationState_SetAnimationByName(state, 0, "b", 1);
    }
    ~SAnimatedRuntime()
    {
        AnimationState_Dispose(state);
        AnimationStateData_Dispose(stateData);
        Skeleton_Dispose(skeleton);
        SkeletonData_Dispose(data);
    }
    void Step()
    {
        AnimationState_Update(state, kStep);
        AnimationState_Apply(state, skeleton);
    }
    SkeletonData* data = nullptr;
    Skeleton* skeleton = nullptr;
    AnimationStateData* stateData = nullptr;
    AnimationState* state = nullptr;
};

// The peer's side: each animation's timelines as flat arrays of times,
// values and sampled curves, the pose as seven floats a bone.
struct SFlatAnimation {
    std::vector<int32_t> bone, kind, entries;  // per timeline
    std::vector<const float*> frames, curves;  // per timeline, into the runtime's tables
    std::vector<int32_t> framesCount;
    float duration = 0;
};

struct SFlatPose {
    std::vector<float> setup, pose;  // x, y, rotation, scaleX, scaleY, shearX, shearY a bone
};

SFlatAnimation Flatten(const Animation* animation)
{
    SFlatAnimation flat;
    flat.duration = animation->duration;
    for (int32_t i = 0; i < animation->timelinesCount; ++i) {
        const BaseTimeline* t = static_cast<const BaseTimeline*>(animation->timelines[i]);
        flat.bone.push_back(t->boneIndex);
        flat.kind.push_back(t->type);
        flat.entries.push_back(t->type == TIMELINE_ROTATE ? 2 : 3);
        flat.frames.push_back(t->frames);
        flat.curves.push_back(t->curves);
        flat.framesCount.push_back(t->framesCount);
    }
    return flat;
}

int32_t FlatSearch(const float* frames, int32_t count, float time, int32_t step)
{
    int32_t low = 0, high = count / step - 2;
    if (high == 0) return step;
    int32_t current = high >> 1;
    for (;;) {
        if (frames[(current + 1) * step] <= time) low = current + 1;
        else high = current;
        if (low == high) return (low + 1) * step;
        current = (low + high) >> 1;
    }
}

float FlatCurve(const float* curve, float percent)
{
    percent = percent < 0 ? 0 : (percent > 1 ? 1 : percent);
    if (curve[0] == 0) return percent;
    if (curve[0] == 1) return 0;
    float px = 0, py = 0;
    for (int32_t i = 1; i < 19; i += 2) {
        if (curve[i] >= percent) return py + (curve[i + 1] - py) * (percent - px) / (curve[i] - px);
        px = curve[i];
        py = curve[i + 1];
    }
    return py + (1 - py) * (percent - px) / (1 - px);
}

float FlatWrap(float degrees)
{
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

// One animation over the pose at `time` by `alpha`, as the timelines do.
void FlatApply(const SFlatAnimation& a, SFlatPose& p, float time, float alpha)
{
    time = std::fmod(time, a.duration);
    for (size_t t = 0; t < a.bone.size(); ++t) {
        const float* frames = a.frames[t];
        const int32_t count = a.framesCount[t], step = a.entries[t];
        if (time < frames[0]) continue;
        float v[2] = {0, 0};
        if (time >= frames[count - step]) {
            v[0] = frames[count - step + 1];
            v[1] = frames[count - 1];
        } else {
            const int32_t frame = FlatSearch(frames, count, time, step);
            const float linear = (frames[frame] - time) / (frames[frame - step] - frames[frame]) + 1;
            const float percent = FlatCurve(a.curves[t] + (frame / step - 1) * 19, linear);
            if (step == 2) {
                v[0] = frames[frame - 1] + FlatWrap(frames[frame + 1] - frames[frame - 1]) * percent;
            } else {
                v[0] = frames[frame - 2] + (frames[frame + 1] - frames[frame - 2]) * percent;
                v[1] = frames[frame - 1] + (frames[frame + 2] - frames[frame - 1]) * percent;
            }
        }
        float* pose = &p.pose[size_t(a.bone[t]) * 7];
        const float* setup = &p.setup[size_t(a.bone[t]) * 7];
        switch (a.kind[t]) {
        case TIMELINE_ROTATE: pose[2] += FlatWrap(v[0] + setup[2] - pose[2]) * alpha; break;
        case TIMELINE_TRANSLATE:
            pose[0] += (setup[0] + v[0] - pose[0]) * alpha;
            pose[1] += (setup[1] + v[1] - pose[1]) * alpha;
            break;
        case TIMELINE_SCALE:
            pose[3] += (setup[3] * v[0] - pose[3]) * alpha;
            pose[4] += (setup[4] * v[1] - pose[4]) * alpha;
            break;
        default:
            pose[5] += (setup[5] + v[0] - pose[5]) * alpha;
            pose[6] += (setup[6] + v[1] - pose[6]) * alpha;
        }
    }
}

// The two animations' times and the mix, advanced as the state does.
struct SFlatPlayer {
    explicit SFlatPlayer(const SAnimatedRuntime& runtime)
        : a(Flatten(SkeletonData_FindAnimation(runtime.data, "a"))),
          b(Flatten(SkeletonData_FindAnimation(runtime.data, "b")))
    {
        const TrackEntry* current = runtime.state->tracks[0];
        timeA = current->previous->time;
        timeB = current->time;
        mixTime = current->mixTime;
        mixDuration = current->mixDuration;
        for (int32_t i = 0; i < runtime.skeleton->bonesCount; ++i) {
            const Bone* bone = runtime.skeleton->bones[i];
            pose.setup.insert(pose.setup.end(), {bone->data->x, bone->data->y, bone->data->rotation, bone->data->scaleX,
                                                 bone->data->scaleY, bone->data->shearX, bone->data->shearY});
            pose.pose.insert(pose.pose.end(), {bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY,
                                               bone->shearX, bone->shearY});
        }
    }
    void Step()
    {
        timeA += kStep;
        timeB += kStep;
        mixTime += kStep;
        FlatApply(a, pose, timeA, 1);
        FlatApply(b, pose, timeB, mixTime / mixDuration);
    }
    SFlatAnimation a, b;
    SFlatPose pose;
    float timeA, timeB, mixTime, mixDuration;
};

// Both sides stepped alike must pose alike.
bool PosesAgree(SAnimatedRuntime& runtime, SFlatPlayer& peer)
{
    for (int32_t step = 0; step < 30; ++step) {
        runtime.Step();
        peer.Step();
    }
    for (int32_t i = 0; i < runtime.skeleton->bonesCount; ++i) {
        const Bone* bone = runtime.skeleton->bones[i];
        const float mine[] = {bone->x, bone->y, bone->rotation, bone->scaleX, bone->scaleY, bone->shearX, bone->shearY};
        for (int32_t j = 0; j < 7; ++j) {
            const float theirs = peer.pose.pose[size_t(i) * 7 + size_t(j)];
            if (std::fabs(mine[j] - theirs) > 1e-3f * std::max(1.0f, std::fabs(theirs))) return false;
        }
    }
    return true;
}

void AnimationApplyOurs(benchmark::State& state)
{
    CBenchWorld world;
    SkeletonHooks_Install();
    SAnimatedRuntime runtime;
    if (runtime.state == nullptr) {
        state.SkipWithError("the animated skeleton does not read");
        return;
    }
    SFlatPlayer peer(runtime);
    if (!PosesAgree(runtime, peer)) state.SkipWithError("the runtime and the flat loop disagree");
    for (auto _ : state) runtime.Step();
}

void AnimationApplyPeer(benchmark::State& state)
{
    CBenchWorld world;
    SkeletonHooks_Install();
    SAnimatedRuntime runtime;
    if (runtime.state == nullptr) {
        state.SkipWithError("the animated skeleton does not read");
        return;
    }
    SFlatPlayer peer(runtime);
    for (auto _ : state) {
        peer.Step();
        benchmark::DoNotOptimize(peer.pose.pose.data());
    }
}

// ------------------------------------------------------ world transforms

constexpr int32_t kSkeletons = 100;
constexpr int32_t kBones = 60;

// The skeletons' definitions, shared by both sides.
struct SBoneSetup {
    int32_t parent;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    bool inheritRotation, inheritScale;
};

struct SSkeletonSetup {
    std::vector<SBoneSetup> bones;
    int32_t flipX, flipY;
};

std::vector<SSkeletonSetup> Setups()
{
    std::mt19937 random(60u);
    std::uniform_real_distribution<float> real(-1.0f, 1.0f);
    std::vector<SSkeletonSetup> setups(kSkeletons);
    for (SSkeletonSetup& setup : setups) {
        setup.flipX = int32_t(random() % 2);
        setup.flipY = int32_t(random() % 2);
        for (int32_t i = 0; i < kBones; ++i) {
            const uint32_t mode = random() % 6;
            setup.bones.push_back({i == 0 ? -1 : int32_t(random() % uint32_t(i)), real(random) * 50,
                                   real(random) * 50, real(random) * 180, 1 + real(random) * 0.5f,
                                   1 + real(random) * 0.5f, real(random) * 10, real(random) * 10,
                                   mode != 2 && mode != 4, mode != 3 && mode != 4});
        }
    }
    return setups;
}

// Skeleton data and skeletons made from the setups with the runtime's
// create functions.
struct SRuntimeSkeletons {
    explicit SRuntimeSkeletons(const std::vector<SSkeletonSetup>& setups)
    {
        for (const SSkeletonSetup& setup : setups) {
            SkeletonData* data = SkeletonData_Create();
            data->bones = static_cast<BoneData**>(Skeletal_Calloc(kBones, sizeof(BoneData*), "bench", __LINE__));
            for (const SBoneSetup& b : setup.bones) {
                BoneData* bone = BoneData_Create(data->bonesCount, ("b" + std::to_string(data->bonesCount)).c_str(),
                                                 b.parent < 0 ? nullptr : data->bones[b.parent]);
                bone->x = b.x, bone->y = b.y, bone->rotation = b.rotation;
                bone->scaleX = b.scaleX, bone->scaleY = b.scaleY, bone->shearX = b.shearX, bone->shearY = b.shearY;
                bone->inheritRotation = b.inheritRotation, bone->inheritScale = b.inheritScale;
                data->bones[data->bonesCount++] = bone;
            }
            Skeleton* skeleton = Skeleton_Create(data);
            skeleton->flipX = setup.flipX;
            skeleton->flipY = setup.flipY;
            datas.push_back(data);
            skeletons.push_back(skeleton);
        }
    }
    ~SRuntimeSkeletons()
    {
        for (Skeleton* skeleton : skeletons) Skeleton_Dispose(skeleton);
        for (SkeletonData* data : datas) SkeletonData_Dispose(data);
    }
    std::vector<SkeletonData*> datas;
    std::vector<Skeleton*> skeletons;
};

// The peer's skeletons: one flat array per field, bones of all skeletons
// one after another.
struct SFlatSkeletons {
    explicit SFlatSkeletons(const std::vector<SSkeletonSetup>& setups)
    {
        for (const SSkeletonSetup& setup : setups) {
            flipX.push_back(setup.flipX);
            flipY.push_back(setup.flipY);
            for (const SBoneSetup& b : setup.bones) {
                parent.push_back(b.parent);
                local.insert(local.end(), {b.x, b.y, b.rotation, b.scaleX, b.scaleY, b.shearX, b.shearY});
                inherit.push_back(uint8_t(b.inheritRotation) | uint8_t(b.inheritScale) << 1);
            }
        }
        world.resize(parent.size() * 8);
        applied.resize(parent.size());
    }
    std::vector<int32_t> parent;
    std::vector<float> local;    // 7 a bone
    std::vector<uint8_t> inherit;  // bit 0 rotation, bit 1 scale
    std::vector<float> world;    // a, b, c, d, worldX, worldY, signX, signY
    std::vector<float> applied;
    std::vector<int32_t> flipX, flipY;
};

float Sign(float scale) { return scale > 0 ? 1.0f : -1.0f; }

// The same arithmetic as Bone_UpdateWorldTransformWith, in the same order,
// for every bone of skeleton s.
void FlatUpdate(SFlatSkeletons& f, int32_t s)
{
    const float k = kBoneDegreesToRadians;
    const bool flipX = f.flipX[size_t(s)] != 0, flipY = f.flipY[size_t(s)] != Bone_IsYDown();
    const size_t first = size_t(s) * kBones;
    for (size_t i = first; i < first + kBones; ++i) {
        const float* l = &f.local[i * 7];
        float* w = &f.world[i * 8];
        f.applied[i] = l[2];
        const float rx = (l[2] + l[5]) * k, ry = (l[2] + 90 + l[6]) * k;
        float la = cosf(rx) * l[3], lb = cosf(ry) * l[4], lc = sinf(rx) * l[3], ld = sinf(ry) * l[4];
        const int32_t p = f.parent[i];
        if (p < 0) {
            float x = l[0], y = l[1];
            if (flipX) x = -x, la = -la, lb = -lb;
            if (flipY) y = -y, lc = -lc, ld = -ld;
            w[0] = la, w[1] = lb, w[2] = lc, w[3] = ld, w[4] = x, w[5] = y, w[6] = Sign(l[3]), w[7] = Sign(l[4]);
            continue;
        }
        const size_t pi = first + size_t(p);
        const float* pw = &f.world[pi * 8];
        w[4] = pw[0] * l[0] + pw[1] * l[1] + pw[4];
        w[5] = pw[2] * l[0] + pw[3] * l[1] + pw[5];
        w[6] = pw[6] * Sign(l[3]);
        w[7] = pw[7] * Sign(l[4]);
        float pa = 1, pb = 0, pc = 0, pd = 1;
        const uint8_t mode = f.inherit[i];
        if (mode == 3) {
            pa = pw[0], pb = pw[1], pc = pw[2], pd = pw[3];
        } else if (mode != 0) {
            for (size_t a = pi;;) {
                const float r = f.applied[a] * k, cs = cosf(r), sn = sinf(r);
                float t;
                if (mode == 2) {
                    const float sx = f.local[a * 7 + 3], sy = f.local[a * 7 + 4];
                    const float za = cs * sx, zb = sn * sy, zc = sn * sx, zd = cs * sy;
                    t = pa * za + pb * zc, pb = pb * zd - pa * zb, pa = t;
                    t = pc * za + pd * zc, pd = pd * zd - pc * zb, pc = t;
                    const float sr = sx < 0 ? sn : -sn;
                    t = pa * cs + pb * sr, pb = pb * cs - pa * sr, pa = t;
                    t = pc * cs + pd * sr, pd = pd * cs - pc * sr, pc = t;
                } else {
                    t = pa * cs + pb * sn, pb = pb * cs - pa * sn, pa = t;
                    t = pc * cs + pd * sn, pd = pd * cs - pc * sn, pc = t;
                }
                if (!(f.inherit[a] & mode) || f.parent[a] < 0) break;
                a = first + size_t(f.parent[a]);
            }
        }
        w[0] = pa * la + pb * lc, w[1] = pa * lb + pb * ld, w[2] = pc * la + pd * lc, w[3] = pc * lb + pd * ld;
        if (mode == 3) continue;
        if (flipX) w[0] = -w[0], w[1] = -w[1];
        if (flipY) w[2] = -w[2], w[3] = -w[3];
    }
}

// Both sides posed once must agree, bone by bone.
bool SidesAgree(SRuntimeSkeletons& ours, SFlatSkeletons& peer)
{
    for (int32_t s = 0; s < kSkeletons; ++s) {
        Skeleton_UpdateWorldTransform(ours.skeletons[size_t(s)]);
        FlatUpdate(peer, s);
        for (int32_t i = 0; i < kBones; ++i) {
            const Bone* bone = ours.skeletons[size_t(s)]->bones[i];
            const float* w = &peer.world[(size_t(s) * kBones + size_t(i)) * 8];
            const float mine[] = {bone->a, bone->b, bone->c, bone->d, bone->worldX, bone->worldY};
            for (int32_t j = 0; j < 6; ++j)
                if (std::fabs(mine[j] - w[j]) > 1e-4f * std::max(1.0f, std::fabs(w[j]))) return false;
        }
    }
    return true;
}

void WorldTransformOurs(benchmark::State& state)
{
    CBenchWorld world;
    SkeletonHooks_Install();
    Bone_SetYDown(1);
    const std::vector<SSkeletonSetup> setups = Setups();
    SRuntimeSkeletons ours(setups);
    SFlatSkeletons peer(setups);
    if (!SidesAgree(ours, peer)) state.SkipWithError("the runtime and the flat loop disagree");
    int32_t next = 0;
    for (auto _ : state) {
        Skeleton_UpdateWorldTransform(ours.skeletons[size_t(next)]);
        next = next + 1 < kSkeletons ? next + 1 : 0;
    }
    Bone_SetYDown(0);
}

void WorldTransformPeer(benchmark::State& state)
{
    CBenchWorld world;
    Bone_SetYDown(1);
    SFlatSkeletons peer(Setups());
    int32_t next = 0;
    for (auto _ : state) {
        FlatUpdate(peer, next);
        benchmark::DoNotOptimize(peer.world.data());
        next = next + 1 < kSkeletons ? next + 1 : 0;
    }
    Bone_SetYDown(0);
}

// ------------------------------------------------------ instances frame

constexpr int32_t kFrameInstances = 100;
constexpr int32_t kFrameBones = 40;
constexpr int32_t kFrameSlots = 30;

// Bones in a tree (each bone's parent one of the earlier ones), slots on
// the first 30 bones each showing the one region, and "spin" turning every
// bone through 4 keys in 2 seconds.
std::string FrameSkeletonJson()
{
    SWrittenSkeleton s;
    SWrittenAnimation spin{"spin"};
    for (int32_t i = 0; i < kFrameBones; ++i) {
        SWrittenBone bone;
        bone.name = "b" + std::to_string(i);
        if (i > 0) bone.parent = "b" + std::to_string((i - 1) / 2);
        bone.x = float(i % 7);
        bone.length = 10;
        s.bones.push_back(bone);
        spin.bones.push_back({bone.name,
                              {{"rotate",
                                {SWrittenKey{0}.Real("angle", 0), SWrittenKey{0.5f}.Real("angle", float(i)),
                                 SWrittenKey{1}.Real("angle", -float(i)), SWrittenKey{2}.Real("angle", 0)}}}});
    }
    SWrittenSkin skin{"default", {}};
    for (int32_t i = 0; i < kFrameSlots; ++i) {
        const std::string name = "s" + std::to_string(i);
        s.slots.push_back({name, "b" + std::to_string(i), "", "r"});
        SWrittenAttachment region;
        region.key = "r";
        region.width = 8;
        region.height = 8;
        skin.slots.push_back({name, {region}});
    }
    s.skins = {skin};
    s.animations = {spin};
    return SkeletonJsonText(s);
}

// The sprite as a record block holds it: scrambled texts, no page image.
CSkeletonSprite* FrameSprite()
{
    const std::string json = FrameSkeletonJson();
    const std::string atlas = "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
                              "r\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";
    std::vector<uint8_t> block(json.begin(), json.end());
    block.insert(block.end(), atlas.begin(), atlas.end());
    SkeletonSprite_Scramble(block.data(), int32_t(json.size()));
    SkeletonSprite_Scramble(block.data() + json.size(), int32_t(atlas.size()));
    auto* sprite = new CSkeletonSprite();
    sprite->LoadFromMemory(block.data(), int32_t(json.size()), int32_t(atlas.size()), 0, 64, 64);
    return sprite;
}

void InstancesFrameOurs(benchmark::State& state)
{
    CBenchWorld world;
    CBenchGL gl;
    SkeletonAnimation_Init();
    CSkeletonSprite* sprite = FrameSprite();
    if (!gl.Ok() || !sprite->IsValid()) {
        state.SkipWithError("no context or no skeleton");
        delete sprite;
        return;
    }
    std::vector<CSkeletonInstance*> instances;
    for (int32_t i = 0; i < kFrameInstances; ++i) instances.push_back(new CSkeletonInstance(sprite));
    int32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int32_t i = 0; i < kFrameInstances; ++i) {
            CSkeletonInstance* si = instances[size_t(i)];
            si->UpdateForFrame(frame + i, nullptr, float(10 * (i % 10)), float(10 * (i / 10)), 1, 1, float(i));
            CSkeletonSprite::DrawSkeleton(si->GetSkeleton(), 0xFFFFFF, 1);
            Batch_Reset();
        }
    }
    for (CSkeletonInstance* si : instances) delete si;
    delete sprite;
}

}  // namespace


BENCH_GOAL_RATIO("skeleton_json_tree", 1);
BENCHMARK(JsonTreeOurs)->Name("skeleton_json_tree/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(JsonTreePeer)->Name("skeleton_json_tree/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("skeleton_json_read", 2);
BENCHMARK(JsonReadOurs)->Name("skeleton_json_read/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(JsonReadPeer)->Name("skeleton_json_read/peer")->Unit(benchmark::kMillisecond);
BENCH_GOAL_RATIO("skeleton_animation_apply", 1.5);
BENCHMARK(AnimationApplyOurs)->Name("skeleton_animation_apply/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(AnimationApplyPeer)->Name("skeleton_animation_apply/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_RATIO("skeleton_world_transform", 1.3);
BENCHMARK(WorldTransformOurs)->Name("skeleton_world_transform/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WorldTransformPeer)->Name("skeleton_world_transform/peer")->Unit(benchmark::kMicrosecond);
BENCH_GOAL_BOUND("skeleton_instances_frame", 1.0, "ms");
BENCHMARK(InstancesFrameOurs)->Name("skeleton_instances_frame/ours")->Unit(benchmark::kMillisecond);
