// The frame step: the order of the stages across a frame, the stage serial
// that keeps new instances out of the stage that made them, a room change
// cutting the frame, destroyed instances, depth re-sorting between stages,
// alarms, animation, timelines and the boundary and view events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Loop.h"
#include "Run/Run_Room.h"
#include "Run/Run_Stages.h"
#include "Run/Run_Step.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// One performed event: "<type>/<subtype>@<instance id>", a timeline moment
// as "moment <step>@<id>".
std::vector<std::string> Trace;

std::string EventName(int32_t type, int32_t subtype, int32_t id)
{
    const std::string what = type == EVENT_TIMELINE_MOMENT ? "moment " + std::to_string(subtype)
                                                           : std::to_string(type) + "/" + std::to_string(subtype);
    return what + "@" + std::to_string(id);
}

void Record(CInstance* self, CInstance*) { Trace.push_back(EventName(Event_CurrentType, Event_CurrentSubtype, self->id)); }

// Set by the fixture: what the units below do besides recording.
CInstance* (*SpawnHook)(int32_t object) = nullptr;
CInstance* Spawned = nullptr;
CInstance* DestroyTarget = nullptr;
float NewDepth = 0.0f;
std::vector<int32_t> OrderSeen;

void RecordAndSpawn(CInstance* self, CInstance* other)
{
    Record(self, other);
    if (Spawned == nullptr) Spawned = SpawnHook(self->object_index);
}

void RecordAndGoToRoom(CInstance* self, CInstance* other)
{
    Record(self, other);
    Run_PendingRoom = 0;
}

void RecordAndDestroyTarget(CInstance* self, CInstance* other)
{
    Record(self, other);
    if (DestroyTarget != nullptr) DestroyTarget->marked = true;
}

// What the depth setter does: the new depth, and the instance queued for
// re-sorting after the stage.
void RecordAndSetDepth(CInstance* self, CInstance* other)
{
    Record(self, other);
    self->depth = NewDepth;
    Run_QueueInstance(&Run_PendingDepthChanges, self);
}

void RecordOrder(CInstance* self, CInstance* other)
{
    Record(self, other);
    OrderSeen.clear();
    for (const CInstance* p = Run_CurrentRoom->activeInstances.first; p != nullptr; p = p->listNext)
        OrderSeen.push_back(p->id);
}

// What a handler found as it started: the context, the depth and the
// flags a perform sets. It then leaves both flags set, and asks for a room
// change once RoomChangeAt handlers have run.
struct SStart {
    SEventContext context;
    int32_t depth;
    bool relative;
    bool errorPending;
    bool operator==(const SStart& o) const
    {
        return context.object == o.context.object && context.type == o.context.type &&
               context.subtype == o.context.subtype && depth == o.depth && relative == o.relative &&
               errorPending == o.errorPending;
    }
};
std::vector<SStart> Starts;
size_t RoomChangeAt = 0;

void RecordStartAndMeddle(CInstance*, CInstance*)
{
    Starts.push_back(SStart{Event_Context, Event_Depth, ActionRelative, Code_ErrorPending});
    ActionRelative = true;
    Code_ErrorPending = true;
    if (Starts.size() == RoomChangeAt) Run_PendingRoom = 0;
}

enum EUnit : int32_t { kRecord, kSpawn, kGoToRoom, kDestroyTarget, kSetDepth, kRecordOrder, kMeddle };

const SCompiledFunction kUnits[] = {
    {"lcl_step_record", Record},          {"lcl_step_spawn", RecordAndSpawn},
    {"lcl_step_goto", RecordAndGoToRoom}, {"lcl_step_destroy", RecordAndDestroyTarget},
    {"lcl_step_depth", RecordAndSetDepth}, {"lcl_step_order", RecordOrder},
    {"lcl_step_meddle", RecordStartAndMeddle},
};

// Event (type, subtype) pairs used below.
constexpr int32_t kOther = EVENT_OTHER;
struct SEventKey {
    int32_t type;
    int32_t subtype;
};
constexpr SEventKey kBeginStep = {EVENT_STEP, kStepBegin};
constexpr SEventKey kStep = {EVENT_STEP, kStepNormal};
constexpr SEventKey kEndStep = {EVENT_STEP, kStepEnd};
constexpr SEventKey kAlarm0 = {EVENT_ALARM, 0};
constexpr SEventKey kOutsideRoom = {kOther, 0};
constexpr SEventKey kIntersectBoundary = {kOther, 1};
constexpr SEventKey kAnimationEnd = {kOther, 7};

class FrameStepTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        m_functions = Code_CompiledFunctions;
        Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
        TimeLine_FreeAll();
        Run_CurrentRoom = &m_room;
        Run_PendingRoom = kRoomChangeNone;
        m_room.width = 100;
        m_room.height = 100;
        Trace.clear();
        OrderSeen.clear();
        Spawned = nullptr;
        DestroyTarget = nullptr;
        Self() = this;
        SpawnHook = [](int32_t object) { return Self()->Create(object, 10, 10); };
    }

    void TearDown() override
    {
        m_room.FreeActiveInstances();
        m_room.FreeDeactivatedInstances();
        Collision_DeleteTree();
        CollisionList_Clear(&CollisionCheckList);
        CollisionList_Clear(&CollisionDirtyList);
        Object_FreeEventLists();
        TimeLine_FreeAll();
        Code_CompiledFunctions = m_functions;
        Run_PendingRoom = kRoomChangeNone;
        SpawnHook = nullptr;
        CInstanceWorld::TearDown();
    }

    static FrameStepTest*& Self()
    {
        static FrameStepTest* self = nullptr;
        return self;
    }

    // An object whose events run the units given; the event lists are
    // rebuilt.
    static int32_t AddObjectWith(std::initializer_list<std::pair<SEventKey, EUnit>> handlers, int32_t sprite = -1,
                                 int32_t depth = 0)
    {
        const int32_t index = AddObject(sprite, depth);
        for (const auto& [key, unit] : handlers) {
            CEvent* event = ObjectTable->Find(index)->MakeEvent(key.type, key.subtype);
            EXPECT_NE(event, nullptr);
            event->code = new CCode(unit, 0);
        }
        Object_BuildEventLists();
        return index;
    }

    CInstance* Create(int32_t object, float x, float y) { return m_room.CreateInstance(object, x, y); }

    // A timeline whose moments at the steps run unit kRecord. Loading is
    // the only way a moment gets a handler entry, so each moment is made
    // with a script entry that is then turned into one.
    static int32_t AddTimeLine(std::initializer_list<int32_t> steps)
    {
        const int32_t index = TimeLine_Add();
        CTimeLine* line = TimeLine_Get(index);
        for (int32_t step : steps) {
            EXPECT_TRUE(line->AddScriptMoment(step, 0));
            auto* entry = const_cast<TimeLineEntry*>(line->GetEntries(line->FindExactMoment(step)));
            entry->event = new CEvent();
            entry->event->code = new CCode(kRecord, 0);
            entry->script = -1;
        }
        return index;
    }

    // Runs `frames` calls of the stage; answers the 1-based frames in which
    // the trace grew by the event.
    template <typename F>
    static std::vector<int32_t> FramesWith(int32_t frames, const std::string& event, F stage)
    {
        std::vector<int32_t> hits;
        for (int32_t frame = 1; frame <= frames; ++frame) {
            Trace.clear();
            stage(frame);
            for (const std::string& seen : Trace)
                if (seen == event) hits.push_back(frame);
        }
        return hits;
    }

    SCompiledFunctionTable m_functions{};
    CRoom m_room;
};

std::string At(SEventKey key, const CInstance* instance) { return EventName(key.type, key.subtype, instance->id); }

}  // namespace

// ============================================================ the order ===

// One frame of two objects: the stages in their order (animation before
// Begin Step, timelines before alarms, boundary events after Step, End Step
// last), and within an event-list stage object by object, not by depth.
TEST_F(FrameStepTest, StagesRunInOrderAcrossOneFrame)
{
    const int32_t a = AddObjectWith({{kBeginStep, kRecord},
                                     {kStep, kRecord},
                                     {kEndStep, kRecord},
                                     {kAlarm0, kRecord},
                                     {kOutsideRoom, kRecord},
                                     {kIntersectBoundary, kRecord},
                                     {kAnimationEnd, kRecord}});
    const int32_t b = AddObjectWith({{kStep, kRecord}, {kEndStep, kRecord}});
    CInstance* shallow = Create(b, 50, 50);  // first in depth order
    CInstance* first = Create(a, -5, 50);
    first->alarms[0] = 1;
    first->timeline_index = AddTimeLine({0});
    first->timeline_running = true;
    first->hspeed = 3;
    const int32_t framesBefore = Run_FrameCount;

    DoAStep();

    const std::vector<std::string> expected = {
        At(kAnimationEnd, first),      At(kBeginStep, first), "moment 0@" + std::to_string(first->id),
        At(kAlarm0, first),            At(kStep, first),      At(kStep, shallow),
        At(kOutsideRoom, first),       At(kIntersectBoundary, first),
        At(kEndStep, first),           At(kEndStep, shallow),
    };
    EXPECT_EQ(Trace, expected);
    EXPECT_EQ(Run_FrameCount, framesBefore + 1);
    EXPECT_FLOAT_EQ(first->xprevious, -5.0f);
    EXPECT_FLOAT_EQ(first->x, -2.0f) << "motion moved it";
    EXPECT_FLOAT_EQ(first->timeline_position, 1.0f);
}

// An instance made during Step first gets End Step in the same frame, and
// Step from the next frame on, though the Step walk reaches its place in
// the object's list.
TEST_F(FrameStepTest, InstanceCreatedInStepGetsEndStepButNotStep)
{
    const int32_t object = AddObjectWith({{kStep, kSpawn}, {kEndStep, kRecord}});
    CInstance* maker = Create(object, 10, 10);
    CInstance* later = Create(object, 10, 10);

    DoAStep();
    ASSERT_NE(Spawned, nullptr);
    EXPECT_EQ(Trace, (std::vector<std::string>{At(kStep, maker), At(kStep, later), At(kEndStep, maker),
                                               At(kEndStep, later), At(kEndStep, Spawned)}));

    Trace.clear();
    DoAStep();
    EXPECT_EQ(Trace, (std::vector<std::string>{At(kStep, maker), At(kStep, later), At(kStep, Spawned),
                                               At(kEndStep, maker), At(kEndStep, later), At(kEndStep, Spawned)}));
}

// A room change requested in a stage ends the frame after that stage: no
// later event, no background scrolling, no frame counted.
TEST_F(FrameStepTest, RoomChangeEndsTheFrameAfterTheRequestingStage)
{
    struct SCase {
        SEventKey requester;
        std::vector<SEventKey> seen;  // in frame order, up to the requester
    };
    const SCase cases[] = {
        {kBeginStep, {kBeginStep}},
        {kAlarm0, {kBeginStep, kAlarm0}},
        {kStep, {kBeginStep, kAlarm0, kStep}},
        {kOutsideRoom, {kBeginStep, kAlarm0, kStep, kOutsideRoom}},
        {kEndStep, {kBeginStep, kAlarm0, kStep, kOutsideRoom, kEndStep}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(EventName(c.requester.type, c.requester.subtype, 0));
        std::vector<std::pair<SEventKey, EUnit>> handlers;
        for (SEventKey key : {kBeginStep, kAlarm0, kStep, kOutsideRoom, kEndStep})
            handlers.push_back({key, key.type == c.requester.type && key.subtype == c.requester.subtype ? kGoToRoom
                                                                                                       : kRecord});
        const int32_t object = AddObject(-1);
        for (const auto& [key, unit] : handlers)
            ObjectTable->Find(object)->MakeEvent(key.type, key.subtype)->code = new CCode(unit, 0);
        Object_BuildEventLists();
        CInstance* instance = Create(object, -5, 50);
        instance->alarms[0] = 1;
        m_room.backgrounds[0].hspeed = 2.0f;
        m_room.backgrounds[0].x = 0.0f;
        const int32_t framesBefore = Run_FrameCount;
        Trace.clear();
        Run_PendingRoom = kRoomChangeNone;

        DoAStep();

        std::vector<std::string> expected;
        for (SEventKey key : c.seen) expected.push_back(At(key, instance));
        EXPECT_EQ(Trace, expected);
        EXPECT_EQ(Run_FrameCount, framesBefore);
        EXPECT_EQ(m_room.backgrounds[0].x, 0.0f);
        Run_PendingRoom = kRoomChangeNone;
        m_room.FreeActiveInstances();
        Object_FreeAll();
        Object_Init();
    }
}

// The handlers of one walk start as separate performs start them, whatever
// the handler before left behind, and the walk leaves the state it found;
// a room change asked for mid-walk refuses the Step events after it.
TEST_F(FrameStepTest, EachHandlerOfAWalkStartsAsAPerformDoes)
{
    const int32_t first = AddObjectWith({{kStep, kMeddle}});
    const int32_t second = AddObjectWith({{kStep, kMeddle}});
    for (int32_t object : {first, second, first, second}) Create(object, 10, 10);
    const SStart handler = {{first, EVENT_STEP, kStepNormal}, 1, false, false};
    const SStart other = {{second, EVENT_STEP, kStepNormal}, 1, false, false};
    const struct {
        size_t roomChangeAt;
        std::vector<SStart> starts;
    } cases[] = {
        {0, {handler, handler, other, other}},
        {1, {handler}},
        {3, {handler, handler, other}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roomChangeAt);
        Starts.clear();
        RoomChangeAt = c.roomChangeAt;
        Run_PendingRoom = kRoomChangeNone;
        Event_Context = SEventContext{41, 42, 43};
        ActionRelative = true;
        Code_ErrorPending = false;

        Run_PerformEventList(EVENT_STEP, kStepNormal);

        EXPECT_EQ(Starts, c.starts);
        EXPECT_EQ(Event_Context.object, 41);
        EXPECT_EQ(Event_Context.type, 42);
        EXPECT_EQ(Event_Context.subtype, 43);
        EXPECT_EQ(Event_Depth, 0);
        EXPECT_TRUE(ActionRelative);
    }
    Event_Context = SEventContext{-1, -1, -1};
    ActionRelative = false;
    Code_ErrorPending = false;
}

// Destroyed in Step: later stages skip it, the Draw stage takes it out of
// the room.
TEST_F(FrameStepTest, InstanceDestroyedInStepIsSkippedByLaterStages)
{
    const int32_t killer = AddObjectWith({{kStep, kDestroyTarget}});
    const int32_t victim = AddObjectWith({{kStep, kRecord}, {kEndStep, kRecord}, {kIntersectBoundary, kRecord}});
    CInstance* k = Create(killer, 10, 10);
    DestroyTarget = Create(victim, -5, 10);
    const int32_t count = m_room.activeInstances.count;

    DoAStep();

    EXPECT_EQ(Trace, (std::vector<std::string>{At(kStep, k)}));
    EXPECT_EQ(m_room.activeInstances.count, count - 1);
    EXPECT_TRUE(m_room.Validate());
}

namespace {

// A walk over an event list, and the change made at one visit.
struct SListWalk {
    std::vector<CInstance*> made;
    int32_t at;  // the position in made whose first visit makes the change
    void (*change)(SListWalk& walk);
    std::vector<int32_t> seen;  // positions in made
};

void Out(SListWalk& walk, int32_t k) { walk.made[k]->objectDef->RemoveInstance(walk.made[k]); }
void Back(SListWalk& walk, int32_t k) { walk.made[k]->objectDef->AddInstance(walk.made[k]); }

void VisitAndChange(CInstance* instance, void* context)
{
    SListWalk& walk = *static_cast<SListWalk*>(context);
    const auto k = int32_t(std::find(walk.made.begin(), walk.made.end(), instance) - walk.made.begin());
    walk.seen.push_back(k);
    if (k == walk.at && walk.seen.size() == size_t(k) + 1) walk.change(walk);
}

}  // namespace

// A walk over an event list takes each object's instances in list order,
// each one's successor taken before its visit: an instance a handler takes
// out of the lists is passed over and the walk goes on behind it, however
// many leave; one put back (behind the others) is reached again unless the
// change came at the last instance; deleting the object ends the walk of
// its instances.
TEST_F(FrameStepTest, EventListWalkFollowsListChangesMadeDuringIt)
{
    const struct {
        const char* name;
        int32_t at;
        void (*change)(SListWalk& walk);
        std::vector<int32_t> seen;
    } kCases[] = {
        {"successor out", 0, [](SListWalk& w) { Out(w, 1); }, {0, 2, 3, 4, 5}},
        {"half out, around the visit", 2, [](SListWalk& w) { Out(w, 0), Out(w, 1), Out(w, 3); }, {0, 1, 2, 4, 5}},
        {"all the rest out", 1, [](SListWalk& w) { Out(w, 2), Out(w, 3), Out(w, 4), Out(w, 5); }, {0, 1}},
        {"visited one back", 1, [](SListWalk& w) { Out(w, 1), Back(w, 1); }, {0, 1, 2, 3, 4, 5, 1}},
        {"back at the last", 5, [](SListWalk& w) { Out(w, 0), Back(w, 0); }, {0, 1, 2, 3, 4, 5}},
        {"object deleted", 3, [](SListWalk& w) { Object_Delete(w.made[0]->object_index); }, {0, 1, 2, 3}},
    };
    for (const auto& c : kCases) {
        const int32_t object = AddObjectWith({{kStep, kRecord}});
        SListWalk walk{{}, c.at, c.change, {}};
        for (int32_t k = 0; k < 6; ++k) walk.made.push_back(Create(object, 10, 10));
        Run_ForEachEventListInstance(EVENT_STEP, kStepNormal, VisitAndChange, &walk);
        EXPECT_EQ(walk.seen, c.seen) << c.name;
        for (CInstance* instance : walk.made) instance->marked = true;
        m_room.RemoveMarkedInstances();
        EXPECT_TRUE(m_room.Validate()) << c.name;
    }
}

// A depth set in Begin Step is in force when Step starts: the instance has
// moved behind every instance of its new depth.
TEST_F(FrameStepTest, DepthChangeResortsBeforeTheNextStage)
{
    NewDepth = 10.0f;
    const int32_t mover = AddObjectWith({{kBeginStep, kSetDepth}}, -1, 0);
    const int32_t watcher = AddObjectWith({{kStep, kRecordOrder}}, -1, 10);
    CInstance* m = Create(mover, 0, 0);
    CInstance* w1 = Create(watcher, 0, 0);
    CInstance* w2 = Create(watcher, 0, 0);
    ASSERT_EQ(m_room.activeInstances.first, m);

    HandleStep(kStepBegin);
    UpdateActiveLists();
    HandleStep(kStepNormal);

    EXPECT_EQ(OrderSeen, (std::vector<int32_t>{w1->id, w2->id, m->id}));
    EXPECT_EQ(Run_PendingDepthChanges.count, 0);
}

// Several queued changes: all leave the list before any goes back, and each
// goes back in queue order behind its equals. An instance the room does not
// list stays out of it.
TEST_F(FrameStepTest, QueuedDepthChangesGoBehindEqualDepthsInQueueOrder)
{
    const int32_t object = AddObject(-1, 5);
    CInstance* a = Create(object, 0, 0);
    CInstance* b = Create(object, 0, 0);
    CInstance* c = Create(object, 0, 0);
    CInstance* d = Create(object, 0, 0);
    c->depth = 5.0f;
    a->depth = 5.0f;
    d->depth = 1.0f;
    CInstance* stray = Make(object, 0, 0);
    for (CInstance* queued : {c, stray, a, d}) Run_QueueInstance(&Run_PendingDepthChanges, queued);

    UpdateActiveLists();

    std::vector<int32_t> order;
    for (const CInstance* p = m_room.activeInstances.first; p != nullptr; p = p->listNext) order.push_back(p->id);
    EXPECT_EQ(order, (std::vector<int32_t>{d->id, b->id, c->id, a->id}));
    EXPECT_TRUE(m_room.Validate());
    EXPECT_EQ(stray->listPrev, nullptr);
    EXPECT_EQ(stray->listNext, nullptr);
}

// ============================================================== alarms ===

// Only alarms whose event the object has count down; -1 stays, 0 goes to -1
// without the event, 1 goes to 0 with it.
TEST_F(FrameStepTest, AlarmsCountDownOnlyWhereTheObjectHasTheEvent)
{
    struct SCase {
        int32_t before;
        int32_t after;
        bool fires;
    };
    const SCase cases[] = {{-1, -1, false}, {0, -1, false}, {1, 0, true}, {3, 2, false}};
    const int32_t object = AddObjectWith({{kAlarm0, kRecord}});
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.before);
        CInstance* instance = Create(object, 0, 0);
        instance->alarms[0] = c.before;
        instance->alarms[3] = 5;
        Trace.clear();

        HandleAlarm();

        EXPECT_EQ(instance->alarms[0], c.after);
        EXPECT_EQ(instance->alarms[3], 5) << "the object has no Alarm 3 event";
        EXPECT_EQ(Trace, c.fires ? std::vector<std::string>{At(kAlarm0, instance)} : std::vector<std::string>{});
        instance->marked = true;
    }
}

// ========================================================== animation ===

// The frames in which Animation End fires, and the image index after the
// fourth frame.
TEST_F(FrameStepTest, AnimationEndFiresWhenTheIndexWraps)
{
    struct SCase {
        const char* label;
        int32_t frames;  // 0: no sprite
        float speed;
        std::vector<int32_t> fires;
        float indexAfterFour;
    };
    const SCase cases[] = {
        {"no sprite", 0, 1.0f, {1, 2, 3, 4, 5, 6, 7, 8}, 4.0f},
        {"four frames", 4, 1.0f, {4, 8}, 0.0f},
        {"half speed", 4, 0.5f, {8}, 2.0f},
        {"backwards", 4, -1.0f, {1, 5}, 0.0f},
        {"stopped", 4, 0.0f, {}, 0.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t sprite = c.frames == 0 ? -1 : AddSprite(tagZQRECT{0, 0, 9, 9}, 0, 0, c.frames);
        const int32_t object = AddObjectWith({{kAnimationEnd, kRecord}}, sprite);
        CInstance* instance = Create(object, 0, 0);
        instance->image_speed = c.speed;
        float indexAfterFour = -1.0f;
        const std::vector<int32_t> fired = FramesWith(8, At(kAnimationEnd, instance), [&](int32_t frame) {
            Run_AdvanceAnimation(instance);
            if (frame == 4) indexAfterFour = instance->image_index;
        });
        EXPECT_EQ(fired, c.fires);
        EXPECT_FLOAT_EQ(indexAfterFour, c.indexAfterFour);
        instance->marked = true;
    }
}

// ========================================================== timelines ===

// The frames in which each moment runs, and the position after the last
// frame.
TEST_F(FrameStepTest, TimelineMomentsRunAsThePositionPassesThem)
{
    struct SCase {
        const char* label;
        std::initializer_list<int32_t> steps;
        float start;
        float speed;
        bool loop;
        std::vector<int32_t> first;  // frames in which moment `firstStep` runs
        int32_t firstStep;
        std::vector<int32_t> second;  // frames of moment `secondStep`
        int32_t secondStep;
        float positionAfter;
    };
    const SCase cases[] = {
        {"once", {0, 2}, 0.0f, 1.0f, false, {1}, 0, {3}, 2, 6.0f},
        {"looping", {0, 2}, 0.0f, 1.0f, true, {1, 4}, 0, {3, 6}, 2, 0.0f},
        {"double speed", {0, 2}, 0.0f, 2.0f, false, {1}, 0, {2}, 2, 12.0f},
        // Backwards a moment runs when the position leaves it downwards past
        // another moment's step; the first moment never does, and looping
        // takes the position back to the last step once it is below 0.
        {"backwards looping", {0, 1, 2, 3}, 3.0f, -1.0f, true, {1, 5}, 3, {3}, 1, 1.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t object = AddObject(-1);
        CInstance* instance = Create(object, 0, 0);
        instance->timeline_index = AddTimeLine(c.steps);
        instance->timeline_running = true;
        instance->timeline_loop = c.loop;
        instance->timeline_position = c.start;
        instance->timeline_speed = c.speed;
        const std::string id = "@" + std::to_string(instance->id);
        std::vector<int32_t> first, second;
        for (int32_t frame = 1; frame <= 6; ++frame) {
            Trace.clear();
            HandleTimeLine();
            for (const std::string& seen : Trace) {
                if (seen == "moment " + std::to_string(c.firstStep) + id) first.push_back(frame);
                if (seen == "moment " + std::to_string(c.secondStep) + id) second.push_back(frame);
            }
        }
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        EXPECT_FLOAT_EQ(instance->timeline_position, c.positionAfter);
        instance->marked = true;
    }
}

// ==================================================== boundary events ===

// Per frame the instance stands at x (y 50) in a 100 x 100 room: Outside
// Room fires once per exit, Intersect Boundary in every frame that crosses.
TEST_F(FrameStepTest, OutsideRoomOncePerExitIntersectBoundaryEveryFrame)
{
    struct SCase {
        const char* label;
        bool shape;  // a 10 x 10 box from the position
        std::vector<float> xs;
        std::vector<int32_t> outside;
        std::vector<int32_t> intersect;
    };
    const SCase cases[] = {
        {"point", false, {50, 101, 120, 50, -1, 100}, {2, 5}, {2, 3, 5}},
        {"box", true, {50, 95, 101, 120, 50, -20, -9}, {3, 6}, {2, 3, 4, 6, 7}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t sprite = c.shape ? AddSprite(tagZQRECT{0, 0, 9, 9}) : -1;
        const int32_t object = AddObjectWith({{kOutsideRoom, kRecord}, {kIntersectBoundary, kRecord}}, sprite);
        CInstance* instance = Create(object, 50, 50);
        const auto frame = [&](int32_t n) {
            instance->SetPosition(c.xs[size_t(n - 1)], 50);
            HandleOther();
        };
        const int32_t frames = int32_t(c.xs.size());
        EXPECT_EQ(FramesWith(frames, At(kOutsideRoom, instance), frame), c.outside);
        EXPECT_EQ(FramesWith(frames, At(kIntersectBoundary, instance), frame), c.intersect);
        instance->marked = true;
    }
}

// View 0 at (0, 0) 100 x 100: whether Outside View 0 and Intersect View 0
// Boundary fire for an instance at a position, by view angle. Only an angle
// above 0.0001 turns the view (about its centre), so -10 acts as 0.
TEST_F(FrameStepTest, ViewEventsFollowTheViewsRegion)
{
    constexpr SEventKey kOutsideView0 = {kOther, 40};
    constexpr SEventKey kIntersectView0 = {kOther, 50};
    struct SCase {
        float angle;
        bool shape;  // a 10 x 10 box from the position
        float x;
        float y;
        bool outside;
        bool intersect;
    };
    const SCase cases[] = {
        // A point near the top-left corner lies outside only the turned view.
        {0.0f, false, 2, 2, false, false},
        {-10.0f, false, 2, 2, false, false},
        {10.0f, false, 2, 2, true, false},
        {0.0f, false, 50, 50, false, false},
        {10.0f, false, 50, 50, false, false},
        {0.0f, false, 101, 50, true, false},
        // Boxes: inside, touching the left edge, across the right edge, past
        // it; turned: across a corner, wholly beyond an edge.
        {0.0f, true, 40, 40, false, false},
        {-10.0f, true, 0, 40, false, true},
        {0.0f, true, 95, 40, false, true},
        {0.0f, true, 101, 40, true, false},
        {45.0f, true, 12, 12, false, true},
        {45.0f, true, 40, 40, false, false},
        {45.0f, true, -12, -12, true, false},
    };
    m_room.viewsEnabled = true;
    m_room.views[0].visible = true;
    m_room.views[0].viewW = m_room.views[0].viewH = 100.0f;
    const int32_t sprite = AddSprite(tagZQRECT{0, 0, 9, 9});
    const int32_t pointObject = AddObjectWith({{kOutsideView0, kRecord}, {kIntersectView0, kRecord}});
    const int32_t boxObject = AddObjectWith({{kOutsideView0, kRecord}, {kIntersectView0, kRecord}}, sprite);
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " at " << c.x << "," << c.y);
        m_room.views[0].angle = c.angle;
        CInstance* instance = Create(c.shape ? boxObject : pointObject, c.x, c.y);
        Trace.clear();

        HandleOther();

        std::vector<std::string> expected;
        if (c.outside) expected.push_back(At(kOutsideView0, instance));
        if (c.intersect) expected.push_back(At(kIntersectView0, instance));
        EXPECT_EQ(Trace, expected);
        instance->marked = true;
    }
}

// The region itself: rounding of an unturned view, and a turned view's
// corners and bounds.
TEST_F(FrameStepTest, ViewRegionRoundsOrTurns)
{
    CRoomView view;
    view.viewX = 10.5f;
    view.viewY = 3.5f;
    view.viewW = 100.0f;
    view.viewH = 50.0f;
    SRunViewRegion region;
    for (float angle : {0.0f, -10.0f, 0.0001f}) {
        view.angle = angle;
        Run_ComputeViewRegion(view, &region);
        EXPECT_FALSE(region.rotated) << angle;
        EXPECT_EQ(region.left, 10) << "ties go to even";
        EXPECT_EQ(region.top, 4);
        EXPECT_EQ(region.right, 110);
        EXPECT_EQ(region.bottom, 54);
    }
    view.viewX = 0.0f;
    view.viewY = 0.0f;
    view.angle = 30.0f;
    Run_ComputeViewRegion(view, &region);
    EXPECT_TRUE(region.rotated);
    // Corner 0 is the centre (50, 25) plus (-50, 25) turned by 30 degrees.
    EXPECT_NEAR(region.cornerX[0], 50.0 - 50.0 * 0.8660254037844386 - 25.0 * 0.5, 1e-9);
    EXPECT_NEAR(region.cornerY[0], 25.0 - 50.0 * 0.5 + 25.0 * 0.8660254037844386, 1e-9);
    // The bounds of the four corners, truncated toward zero.
    EXPECT_EQ(region.left, -5);   // 50 - 43.30 - 12.5 = -5.80
    EXPECT_EQ(region.right, 105);  // 105.80
    EXPECT_EQ(region.top, -21);   // 25 - 25 - 21.65 = -21.65
    EXPECT_EQ(region.bottom, 71);  // 71.65

    Run_NewFormat = true;
    Run_ComputeViewRegion(view, &region);
    EXPECT_FALSE(region.rotated) << "no camera";
    EXPECT_EQ(region.left, 0);
    EXPECT_EQ(region.right, 0);
    EXPECT_EQ(region.bottom, 0);
}

// A resize notice gives the next frame, and only that one, the window-resize
// Draw event, before any step event.
TEST_F(FrameStepTest, WindowResizeDrawEventRunsOnceInTheNextFrame)
{
    constexpr SEventKey kWindowResize = {EVENT_DRAW, 65};
    const int32_t object = AddObjectWith({{kWindowResize, kRecord}, {kBeginStep, kRecord}});
    CInstance* instance = Create(object, 0, 0);

    Run_NotifyWindowResized();
    DoAStep();
    EXPECT_EQ(Trace, (std::vector<std::string>{At(kWindowResize, instance), At(kBeginStep, instance)}));
    EXPECT_FALSE(Run_WindowResized);

    Trace.clear();
    DoAStep();
    EXPECT_EQ(Trace, (std::vector<std::string>{At(kBeginStep, instance)}));
}
