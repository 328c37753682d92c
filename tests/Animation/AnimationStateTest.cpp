// Animation state and mixing: scenarios of setting, queueing, updating and
// applying run on the runtime and on the model of the same rules, which
// must agree on the pose, the tracks and every listener call in order; then
// the by-name calls, the track table and the growth of the fired-events
// table, checked by value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AnimationOracle.h"
#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/AnimationState.h"
#include "Animation/Runtime/AnimationStateData.h"
#include "Animation/Runtime/Event.h"
#include "Animation/Runtime/SkeletonData.h"
#include "SkeletonBuild.h"

namespace {

SWrittenTimeline Rotate(std::vector<std::pair<float, float>> keys)
{
    SWrittenTimeline t{"rotate", {}};
    for (const auto& [time, angle] : keys) t.keys.push_back(SWrittenKey{time}.Real("angle", angle));
    return t;
}

// "a" and "b" of 1 second turning the tip ("a" fires "hit" at 0.5), "c"
// of 2 seconds turning the arm, "many" firing 100 events at once.
SWrittenSkeleton StateSkeleton()
{
    SWrittenSkeleton w;
    SWrittenBone root{"root"}, arm{"arm", "root"}, tip{"tip", "arm"};
    arm.x = 10, arm.rotation = 20;
    tip.x = 15;
    w.bones = {root, arm, tip};
    w.slots = {{"s", "tip"}};
    w.events = {{"hit", 7, 0.5f, "bang"}};
    SWrittenAnimation a{"a"}, b{"b"}, c{"c"}, many{"many"};
    a.bones = {{"tip", {Rotate({{0, 0}, {1, 90}})}}};
    a.events = {SWrittenKey{0.5f}.Text("name", "hit")};
    b.bones = {{"tip", {Rotate({{0, -45}, {1, 45}})}}, {"arm", {Rotate({{0, 10}, {1, -10}})}}};
    c.bones = {{"arm", {Rotate({{0, 0}, {2, 60}})}}};
    many.bones = {{"tip", {Rotate({{0, 5}, {1, 5}})}}};
    for (int i = 0; i < 100; ++i) many.events.push_back(SWrittenKey{0.25f}.Text("name", "hit").Int("int", i));
    w.animations = {a, b, c, many};
    return w;
}

using Op = SPoseOp;

struct SScenario {
    const char* label;
    std::vector<SPoseOp> ops;
};

std::vector<SScenario> Scenarios()
{
    return {
        {"set under half a mix mixes from the older entry",
         {Op::Mix("a", "b", 1), Op::Mix("b", "c", 1), Op::Set(0, "a", 1), Op::Update(0.1f), Op::StateApply(),
          Op::Set(0, "b", 1), Op::Update(0.3f), Op::StateApply(), Op::Tracks(), Op::Set(0, "c", 1), Op::Tracks(),
          Op::Update(0.2f), Op::StateApply(), Op::Print()}},
        {"set at half a mix or more mixes from the newer entry",
         {Op::Mix("a", "b", 1), Op::Mix("b", "c", 1), Op::Set(0, "a", 1), Op::Update(0.1f), Op::StateApply(),
          Op::Set(0, "b", 1), Op::Update(0.5f), Op::StateApply(), Op::Set(0, "c", 1), Op::Tracks(),
          Op::Update(0.25f), Op::StateApply(), Op::Tracks(), Op::Print()}},
        {"mix 0 switches at once",
         {Op::Set(0, "a", 1), Op::Update(0.4f), Op::StateApply(), Op::Set(0, "b", 1), Op::Tracks(),
          Op::Update(0.25f), Op::StateApply(), Op::Print()}},
        {"the previous entry's time scale sets the mix's pace",
         {Op::Mix("a", "b", 1), Op::Set(0, "a", 1), Op::TimeScale(0, 0.5f), Op::Update(0.2f), Op::StateApply(),
          Op::Set(0, "b", 1), Op::Update(1), Op::StateApply(), Op::Tracks(), Op::Print(), Op::Update(1),
          Op::StateApply(), Op::Tracks(), Op::Print()}},
        {"a one-shot entry past its end completes once and ends on the next update",
         {Op::Set(0, "b", 0), Op::Update(1.2f), Op::StateApply(), Op::Tracks(), Op::Print(), Op::Update(0.01f),
          Op::Tracks(), Op::StateApply()}},
        {"a looping entry over two ends completes once with count 2",
         {Op::Set(0, "a", 1), Op::Update(0.9f), Op::StateApply(), Op::Update(1.2f), Op::StateApply(), Op::Tracks(),
          Op::Print()}},
        {"a listener replacing the track stops completion and the last time",
         {Op::ReplaceOnEvent("hit", "b"), Op::Set(0, "a", 1), Op::Update(1.1f), Op::StateApply(), Op::Tracks(),
          Op::Update(0.1f), Op::StateApply(), Op::Tracks(), Op::Print()}},
        {"a queued entry with delay 0 starts its mix before the end",
         {Op::Mix("c", "a", 0.5f), Op::Set(0, "c", 1), Op::Add(0, "a", 1, 0), Op::Update(1.4f), Op::StateApply(),
          Op::Update(0.1f), Op::Tracks(), Op::StateApply(), Op::Update(0.01f), Op::Tracks(), Op::StateApply(),
          Op::Update(0.3f), Op::StateApply(), Op::Tracks(), Op::Print()}},
        {"queueing on an empty track starts at once without notifications",
         {Op::DefaultMix(0.25f), Op::Add(1, "c", 0, 0.5f), Op::Add(1, "a", 0, -0.5f), Op::Tracks(), Op::Update(0.6f),
          Op::StateApply(), Op::Update(1.6f), Op::StateApply(), Op::Update(0.1f), Op::Tracks(), Op::StateApply(),
          Op::Print()}},
        {"two tracks, a partial mix and a cleared track",
         {Op::Set(0, "c", 1), Op::Set(1, "a", 0), Op::Update(0.7f), Op::StateApply(), Op::Clear(0), Op::Tracks(),
          Op::Update(0.7f), Op::StateApply(), Op::Tracks(), Op::Print()}},
    };
}

}  // namespace

TEST(AnimationStateMixing, ScenariosMatchTheModelCallForCall)
{
    const SWrittenSkeleton written = StateSkeleton();
    for (const SScenario& scenario : Scenarios()) ExpectPoseOpsMatchModel(scenario.label, written, scenario.ops);
}

namespace {

// The state of one skeleton, its data and the calls its listener saw.
class AnimationStateCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(skeleton.skeleton, nullptr);
        data = AnimationStateData_Create(skeleton.data);
        state = AnimationState_Create(data);
        state->rendererObject = &calls;
        state->listener = [](AnimationState* s, int32_t track, int32_t type, Event* event, int32_t count) {
            static_cast<std::vector<std::string>*>(s->rendererObject)
                ->push_back(std::to_string(track) + ":" + std::to_string(type) + ":" +
                            (event != nullptr ? std::to_string(event->intValue) : "-") + ":" + std::to_string(count));
        };
    }
    void TearDown() override
    {
        AnimationState_Dispose(state);
        AnimationStateData_Dispose(data);
    }
    Animation* Named(const char* name) { return SkeletonData_FindAnimation(skeleton.data, name); }

    CTestSkeleton skeleton{StateSkeleton()};
    AnimationStateData* data = nullptr;
    AnimationState* state = nullptr;
    std::vector<std::string> calls;
};

}  // namespace

// Unknown names answer none and change nothing; a track beyond the table is
// none and the table does not grow; a non-looping entry is cleared the
// update after the apply that reached its end.
TEST_F(AnimationStateCalls, ByNameCallsAndTheTrackTable)
{
    EXPECT_EQ(AnimationState_SetAnimationByName(state, 0, "missing", 1), nullptr);
    EXPECT_EQ(AnimationState_AddAnimationByName(state, 2, "missing", 1, 0), nullptr);
    EXPECT_EQ(AnimationState_SetAnimation(state, -1, Named("a"), 1), nullptr);
    EXPECT_EQ(state->tracksCount, 0);
    EXPECT_TRUE(calls.empty());
    AnimationStateData_SetMixByName(data, "a", "missing", 3);
    EXPECT_EQ(data->entries, nullptr);
    AnimationStateData_SetMixByName(data, "a", "b", 3);
    AnimationStateData_SetMixByName(data, "a", "b", 4);
    EXPECT_EQ(AnimationStateData_GetMix(data, Named("a"), Named("b")), 4);
    EXPECT_EQ(AnimationStateData_GetMix(data, Named("b"), Named("a")), 0);

    TrackEntry* entry = AnimationState_SetAnimationByName(state, 1, "b", 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(state->tracksCount, 2);
    EXPECT_EQ(AnimationState_GetCurrent(state, 1), entry);
    EXPECT_EQ(AnimationState_GetCurrent(state, 5), nullptr);
    EXPECT_EQ(AnimationState_GetCurrent(state, -1), nullptr);
    EXPECT_EQ(state->tracksCount, 2);
    AnimationState_Update(state, 1.5f);
    AnimationState_Apply(state, skeleton.skeleton);
    EXPECT_EQ(entry->lastTime, 1.5f);
    AnimationState_Update(state, 0.1f);
    EXPECT_EQ(AnimationState_GetCurrent(state, 1), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:0:-:0", "1:2:-:1", "1:1:-:0"}));
}

// One apply can fire more events than the table starts with: the table
// grows and every event reaches the listener in key order.
TEST_F(AnimationStateCalls, TheFiredEventsTableGrowsToHoldEveryEvent)
{
    AnimationState_SetAnimation(state, 0, Named("many"), 0);
    AnimationState_Update(state, 0.5f);
    AnimationState_Apply(state, skeleton.skeleton);
    EXPECT_GE(state->eventsCapacity, 100);
    ASSERT_EQ(calls.size(), 101u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(calls[size_t(i) + 1], "0:3:" + std::to_string(i) + ":0");
}

// A listener that clears the track at the end notification keeps the
// entries it disposed from being disposed again, and clearing every track
// leaves none.
TEST_F(AnimationStateCalls, ListenersThatClearTracksDisposeEachEntryOnce)
{
    static bool replaced;
    replaced = false;
    state->listener = [](AnimationState* s, int32_t track, int32_t type, Event*, int32_t) {
        if (type != ANIMATION_END || replaced) return;
        replaced = true;
        AnimationState_SetAnimation(s, track, SkeletonData_FindAnimation(s->data->skeletonData, "b"), 1);
    };
    AnimationState_SetAnimation(state, 0, Named("a"), 1);
    AnimationState_AddAnimation(state, 0, Named("c"), 1, 0);
    AnimationState_ClearTrack(state, 0);
    ASSERT_NE(AnimationState_GetCurrent(state, 0), nullptr);
    EXPECT_EQ(AnimationState_GetCurrent(state, 0)->animation, Named("b"));
    state->listener = nullptr;
    AnimationState_ClearTracks(state);
    EXPECT_EQ(state->tracksCount, 0);
    EXPECT_EQ(AnimationState_GetCurrent(state, 0), nullptr);
}
