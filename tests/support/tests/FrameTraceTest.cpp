// Golden traces of the frame step: the order of its stages, instances
// created and destroyed during a stage, a room change that ends the frame,
// a restart and a quit, destroying twice, changing an instance's object,
// alarms, timelines, boundary events after motion, a depth change between
// stages, and a save loaded at the start of a frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "Async/HttpRequest.h"
#include "Base/Array.h"
#include "Base/Instance.h"
#include "Graphics_API/Graphics_Frame.h"
#include "Run/Run_Command.h"
#include "Run/Run_SaveLoad.h"
#include "Run/Run_Step.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/EngineHarness.h"

namespace {

constexpr int32_t kOtherOutsideRoom = 0;
constexpr int32_t kOtherIntersectBoundary = 1;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;
constexpr int32_t kOtherAnimationEnd = 7;
constexpr int32_t kAsyncSubtype = 70;
constexpr int32_t kMouseLeftButton = 0;
constexpr int32_t kMouseLeftPressed = 4;
constexpr int32_t kVirtualKeyA = 65;
constexpr int32_t kDrawWindowResize = 65;
constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;

CEngineHarness* Harness() { return CEngineHarness::Current(); }

bool OnFrame(int32_t frame) { return Harness()->Frame() == frame; }

int32_t FinishedSubtype(HTTP_REQ_CONTEXT*, void* userData, int32_t*)
{
    return int32_t(reinterpret_cast<intptr_t>(userData));
}

// A finished request whose event is the subtype, at the end of the list.
void PostFinished(int32_t subtype)
{
    auto* request = new HTTP_REQ_CONTEXT("harness://request", 0, FinishedSubtype, nullptr,
                                         reinterpret_cast<void*>(intptr_t(subtype)), true);
    ASSERT_NE(request, nullptr);
    request->status = kHttpStatusComplete;
}

void Destroy(CInstance* self, CInstance*) { Command_DestroyInstance(self); }

void SetHorizontalSpeed(CInstance* self, float speed)
{
    self->hspeed = speed;
    self->ComputeDirectionAndSpeed();
}

} // namespace

// One frame with an event in every stage that performs events: the window
// resize Draw event, animation, Begin Step, timelines, alarms, keyboard, mouse, Step, boundary events,
// asynchronous events, collisions and End Step, in that order.
TEST(EngineTrace, FrameStagesInOrder)
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{}};
    SHarnessObject a{"obj_a"};
    a.sprite = 0;
    a.events = {{EVENT_CREATE, 0,
                 [](CInstance* self, CInstance*) {
                     self->alarms[0] = 1;
                     self->timeline_index = 0;
                     self->timeline_running = true;
                     PostFinished(kAsyncSubtype);
                 }},
                {EVENT_STEP, kStepEnd},
                {EVENT_COLLISION, 1},
                {EVENT_OTHER, kAsyncSubtype},
                {EVENT_OTHER, kOtherIntersectBoundary},
                {EVENT_STEP, kStepNormal},
                {EVENT_MOUSE, kMouseLeftButton},
                {EVENT_MOUSE, kMouseLeftPressed},
                {EVENT_KEY_PRESS, kVirtualKeyA},
                {EVENT_KEYBOARD, kVirtualKeyA},
                {EVENT_ALARM, 0},
                {EVENT_STEP, kStepBegin},
                {EVENT_OTHER, kOtherAnimationEnd},
                {EVENT_DRAW, kDrawWindowResize}};
    SHarnessObject b{"obj_b"};
    b.sprite = 0;
    game.objects = {a, b};
    game.timelines = {{"tl_a", {{0}}}};
    // obj_a sticks out of the room's left edge and overlaps obj_b.
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001, -5, 100), HarnessPlaced(1, 100002, 0, 100)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.MouseMove(2, 105);
    harness.MouseDown(EHarnessButton::kLeft);
    harness.KeyDown(SDLK_a);
    Run_NotifyWindowResized();
    harness.Step(1);
    harness.Stop();
    EngineHarness_ExpectGolden("frame_stages", harness.TraceText());
}

// An instance created during Step gets End Step in that frame but no Step;
// one destroyed during Step gets no later event of the frame.
TEST(EngineTrace, InstancesCreatedAndDestroyedDuringStep)
{
    SHarnessGame game;
    const std::vector<SHarnessEvent> stepEvents = {{EVENT_PRE_CREATE, 0}, {EVENT_CREATE, 0}, {EVENT_DESTROY, 0},
                                                   {EVENT_STEP, kStepBegin}, {EVENT_STEP, kStepNormal},
                                                   {EVENT_STEP, kStepEnd}};
    game.objects = {{"obj_a", stepEvents}, {"obj_b", stepEvents}};
    game.objects[0].events[4].action = [](CInstance* self, CInstance*) {
        if (OnFrame(1)) Command_CreateInstance(1, 50, 50);
        if (OnFrame(2)) Command_DestroyInstance(self);
    };
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(3);
    harness.Stop();
    EngineHarness_ExpectGolden("step_create_destroy", harness.TraceText());
}

// A room change requested in Begin Step ends the frame: no timeline,
// alarm, Step or End Step runs, and the frame is neither counted nor
// presented.
TEST(EngineTrace, RoomGotoInBeginStepEndsTheFrame)
{
    SHarnessGame game;
    SHarnessObject a{"obj_a"};
    a.events = {{EVENT_CREATE, 0,
                 [](CInstance* self, CInstance*) {
                     self->alarms[0] = 1;
                     self->timeline_index = 0;
                     self->timeline_running = true;
                 }},
                {EVENT_STEP, kStepBegin, [](CInstance*, CInstance*) { Command_GotoRoom(1); }},
                {EVENT_ALARM, 0},
                {EVENT_STEP, kStepNormal},
                {EVENT_STEP, kStepEnd},
                {EVENT_OTHER, kOtherRoomEnd}};
    SHarnessObject b{"obj_b", {{EVENT_CREATE, 0}, {EVENT_OTHER, kOtherRoomStart}, {EVENT_STEP, kStepNormal}}};
    game.objects = {a, b};
    game.timelines = {{"tl_a", {{0}}}};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001)}), HarnessRoom("room_b", {HarnessPlaced(1, 100002)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    for (int32_t frame = 0; frame < 2; ++frame) {
        harness.Step(1);
        harness.Trace("frames counted " + std::to_string(Run_FrameCount) + ", presented " +
                      (Graphics_PresentFlag ? "yes" : "no"));
    }
    harness.Stop();
    EngineHarness_ExpectGolden("goto_in_begin_step", harness.TraceText());
}

// Destroy and Clean Up run once, however often an instance is destroyed:
// from its own Step, from its Destroy and Clean Up events, and from another
// instance later in the same stage.
TEST(EngineTrace, DestroyTwice)
{
    SHarnessGame game;
    game.objects = {{"obj_a",
                     {{EVENT_STEP, kStepNormal, Destroy},
                      {EVENT_DESTROY, 0, Destroy},
                      {EVENT_CLEAN_UP, 0, Destroy},
                      {EVENT_STEP, kStepEnd}}},
                    {"obj_b",
                     {{EVENT_STEP, kStepNormal,
                       [](CInstance*, CInstance*) {
                           if (CInstance* a = InstanceIdMap.Find(100001)) Command_DestroyInstance(a);
                       }}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(2);
    harness.Stop();
    EngineHarness_ExpectGolden("destroy_twice", harness.TraceText());
}

// instance_change with events runs the old object's Destroy and Clean Up
// and the new one's Pre-Create and Create; without events none. Either way
// the instance joins the new object's event lists after the stage, and a
// change into its own object does nothing.
TEST(EngineTrace, ObjectChangeWithAndWithoutEvents)
{
    const std::vector<SHarnessEvent> events = {{EVENT_PRE_CREATE, 0},    {EVENT_CREATE, 0},
                                               {EVENT_DESTROY, 0},       {EVENT_CLEAN_UP, 0},
                                               {EVENT_STEP, kStepBegin}, {EVENT_STEP, kStepNormal},
                                               {EVENT_STEP, kStepEnd}};
    SHarnessGame game;
    game.objects = {{"obj_a", events}, {"obj_b", events}, {"obj_c", events}};
    game.objects[0].events[5].action = [](CInstance* self, CInstance*) {
        if (OnFrame(1)) Command_ChangeInstance(self, 2, true);
    };
    game.objects[1].events[5].action = [](CInstance* self, CInstance*) {
        if (!OnFrame(1)) return;
        Command_ChangeInstance(self, 1, true);
        Command_ChangeInstance(self, 2, false);
    };
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(2);
    harness.Stop();
    EngineHarness_ExpectGolden("object_change", harness.TraceText());
}

// An alarm counts down only when the object has that Alarm event; it fires
// on reaching 0, and an alarm set by an earlier alarm's event in the same
// stage counts down in that stage.
TEST(EngineTrace, Alarms)
{
    SHarnessGame game;
    game.objects = {{"obj_a",
                     {{EVENT_CREATE, 0,
                       [](CInstance* self, CInstance*) {
                           self->alarms[0] = 2;
                           self->alarms[1] = 0;
                           self->alarms[3] = 1;
                       }},
                      {EVENT_ALARM, 0, [](CInstance* self, CInstance*) { self->alarms[1] = 1; }},
                      {EVENT_ALARM, 1}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    CInstance* instance = InstanceIdMap.Find(100001);
    ASSERT_NE(instance, nullptr);
    for (int32_t frame = 0; frame < 3; ++frame) {
        harness.Step(1);
        harness.Trace("alarms " + std::to_string(instance->alarms[0]) + " " + std::to_string(instance->alarms[1]) +
                      " " + std::to_string(instance->alarms[3]));
    }
    harness.Stop();
    EngineHarness_ExpectGolden("alarms", harness.TraceText());
}

// A looping timeline at speed 1 with moments at 0 and 2: moment 0 in the
// first frame, moment 2 in the third, then back to 0. One at speed -1 from
// 2 runs each moment as the position passes below it: moment 2 in the first
// frame (2 to 1), moment 0 in the third (0 to -1).
TEST(EngineTrace, Timelines)
{
    SHarnessGame game;
    game.objects = {{"obj_a",
                     {{EVENT_CREATE, 0,
                       [](CInstance* self, CInstance*) {
                           self->timeline_index = 0;
                           self->timeline_running = true;
                           self->timeline_loop = true;
                       }}}},
                    {"obj_b",
                     {{EVENT_CREATE, 0, [](CInstance* self, CInstance*) {
                           self->timeline_index = 0;
                           self->timeline_running = true;
                           self->timeline_position = 2.0f;
                           self->timeline_speed = -1.0f;
                       }}}}};
    game.timelines = {{"tl_a", {{0}, {2}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    CInstance* a = InstanceIdMap.Find(100001);
    CInstance* b = InstanceIdMap.Find(100002);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int32_t frame = 0; frame < 4; ++frame) {
        harness.Step(1);
        harness.Trace("positions " + std::to_string(int32_t(a->timeline_position)) + " " +
                      std::to_string(int32_t(b->timeline_position)));
    }
    harness.Stop();
    EngineHarness_ExpectGolden("timelines", harness.TraceText());
}

// A restart ends the game and starts it again within the frame's
// iteration; moving past the last room is a fatal error that stops the
// loop after the frame, and the stop then ends the game.
TEST(EngineTrace, RestartThenQuit)
{
    SHarnessGame game;
    game.objects = {{"obj_a",
                     {{EVENT_CREATE, 0},
                      {EVENT_CLEAN_UP, 0},
                      {EVENT_OTHER, kOtherGameStart},
                      {EVENT_OTHER, kOtherRoomStart},
                      {EVENT_OTHER, kOtherRoomEnd},
                      {EVENT_OTHER, kOtherGameEnd},
                      {EVENT_STEP, kStepNormal,
                       [](CInstance*, CInstance*) {
                           if (OnFrame(1)) Command_RestartGame();
                           if (OnFrame(2)) Command_GotoNextRoom();
                       }},
                      {EVENT_STEP, kStepEnd}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    EXPECT_EQ(harness.Step(3), 2);
    harness.Stop();
    EngineHarness_ExpectGolden("restart_then_quit", harness.TraceText());
    EXPECT_NE(harness.ErrorOutput().find("Moving to next room after the last room."), std::string::npos)
        << harness.ErrorOutput();
}

// Motion moves the instance before the boundary events: Outside Room runs
// once when it leaves the room and again only after it came back in;
// Intersect Boundary runs in every frame in which any edge is beyond the
// room's.
TEST(EngineTrace, BoundaryEventsFollowMotion)
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{}};
    game.objects = {{.name = "obj_a",
                     .events = {{EVENT_CREATE, 0, [](CInstance* self, CInstance*) { SetHorizontalSpeed(self, 10); }},
                                {EVENT_STEP, kStepNormal,
                                 [](CInstance* self, CInstance*) {
                                     if (OnFrame(3)) SetHorizontalSpeed(self, -20);
                                     if (OnFrame(5)) SetHorizontalSpeed(self, 20);
                                 }},
                                {EVENT_OTHER, kOtherOutsideRoom},
                                {EVENT_OTHER, kOtherIntersectBoundary}},
                     .sprite = 0}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001, 625, 100)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    CInstance* instance = InstanceIdMap.Find(100001);
    ASSERT_NE(instance, nullptr);
    for (int32_t frame = 0; frame < 6; ++frame) {
        harness.Step(1);
        harness.Trace("x " + std::to_string(int32_t(instance->x)));
    }
    harness.Stop();
    EngineHarness_ExpectGolden("boundary_events", harness.TraceText());
}

// A save is written at once; a load is applied at the start of the next
// frame and runs no event: the instances carry on where they were saved,
// one destroyed since comes back.
TEST(EngineTrace, SaveAndLoadBetweenFrames)
{
    SHarnessGame game;
    game.objects = {{"obj_a",
                     {{EVENT_STEP, kStepNormal,
                       [](CInstance* self, CInstance*) {
                           if (OnFrame(1)) {
                               self->x = 50;
                               Harness()->Trace(Run_SaveGame("harness.sav") ? "  saved" : "  not saved");
                           }
                           if (OnFrame(2)) {
                               self->x = 99;
                               if (CInstance* b = InstanceIdMap.Find(100002)) Command_DestroyInstance(b);
                               Harness()->Trace(Run_LoadGame("harness.sav") ? "  load queued" : "  no load");
                           }
                       }},
                      {EVENT_CREATE, 0}}},
                    {"obj_b", {{EVENT_STEP, kStepNormal}, {EVENT_DESTROY, 0}, {EVENT_CREATE, 0}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    for (int32_t frame = 0; frame < 3; ++frame) {
        harness.Step(1);
        const CInstance* a = InstanceIdMap.Find(100001);
        const CInstance* b = InstanceIdMap.Find(100002);
        harness.Trace("x " + (a != nullptr ? std::to_string(int32_t(a->x)) : std::string("-")) + ", obj_b " +
                      (b != nullptr ? "present" : "gone"));
    }
    harness.Stop();
    EngineHarness_ExpectGolden("save_and_load", harness.TraceText());
}

// A depth written in Begin Step re-sorts the room's instance list before
// the timeline stage, which walks that list: the deeper instance comes
// after every instance of lower depth.
TEST(EngineTrace, DepthChangeTakesEffectBeforeTheNextStage)
{
    const THarnessAction startTimeline = [](CInstance* self, CInstance*) {
        self->timeline_index = 0;
        self->timeline_running = true;
        self->timeline_loop = true;
    };
    SHarnessGame game;
    game.objects = {{"obj_a",
                     {{EVENT_CREATE, 0, startTimeline},
                      {EVENT_STEP, kStepBegin,
                       [](CInstance* self, CInstance*) {
                           ScriptValue depth = ScriptValue::FromReal(10);
                           EXPECT_TRUE(Variable_SetValue(self, Variable_BuiltIn_Find("depth"), kArrayNoIndex, &depth));
                       }}}},
                    {"obj_b", {{EVENT_CREATE, 0, startTimeline}}}};
    game.timelines = {{"tl_a", {{0}}}};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001), HarnessPlaced(1, 100002)})};

    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    harness.Stop();
    EngineHarness_ExpectGolden("depth_change", harness.TraceText());
}
