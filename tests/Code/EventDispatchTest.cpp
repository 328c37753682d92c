// Object events: finding handlers through parent chains, performing them
// with the depth guard and the room-change rule, timeline moments and the
// short event names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Code/Code_Main.h"
#include "ErrorTestSupport.h"
#include "Object/Object_Class.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"
#include "Run/Run_Room.h"
#include "Support/DataImage.h"
#include "TimeLine/TimeLine_Main.h"

namespace {

// Units of the function table below that do more than record their run.
constexpr int32_t kUnitRecurse = 8;
constexpr int32_t kUnitSpawn = 9;

// What a handler saw when it ran.
struct SRun {
    int32_t unit;
    CInstance* self;
    CInstance* other;
    // The object holding the handler, which is an ancestor of self's object when the handler is
    // inherited.
    int32_t object;
    int32_t type;
    int32_t subtype;
    // Event_Depth while the handler ran: 1 for an outermost perform, one more for each nested one,
    // and 0 inside a timeline moment.
    int32_t depth;
    bool relative;
};

// Handlers are plain function pointers with no way to reach the fixture, so the log is a static
// that SetUp clears before each test.
std::vector<SRun>& Runs()
{
    static std::vector<SRun> runs;
    return runs;
}

// Copies the event globals as they stand at the call. A handler that performs another event has to
// record first, or the log would list the inner run before the outer one.
void Record(int32_t unit, CInstance* self, CInstance* other)
{
    Runs().push_back(SRun{unit, self, other, Event_CurrentObject, Event_CurrentType, Event_CurrentSubtype,
                          Event_Depth, ActionRelative});
}

// Each unit number gives its own function with the signature the table needs, so the number logged
// tells which table entry was called.
template <int32_t Unit>
void Handler(CInstance* self, CInstance* other)
{
    Record(Unit, self, other);
}

// Performs its own event again: an event_perform of the running event.
void PerformSelfAgain(CInstance* self, CInstance* other)
{
    Record(kUnitRecurse, self, other);
    // Nothing here ends the recursion; it stops because PerformEvent refuses to go past
    // kEventDepthLimit.
    PerformEvent(self, other, self->object_index, Event_CurrentType, Event_CurrentSubtype);
}

// The instance made by kUnitSpawn, behind every other instance of the room.
std::vector<CInstance*>& Spawned()
{
    static std::vector<CInstance*> spawned;
    return spawned;
}

// The object index that SpawnBehind gives its new instance. A test has to set it before the
// spawning event runs; -1 names no object.
int32_t& SpawnObject()
{
    static int32_t object = -1;
    return object;
}

// Adds one instance to the current room while a walk over that room is under way. A later run
// finds Spawned() filled and only records. Depth 1000 lies behind the depths 1 to 5 used by the
// test, so the walk has yet to reach the new instance, and id 200000 keeps clear of the fixture's
// ids, which count up from 100000. TearDown deletes the instance.
void SpawnBehind(CInstance* self, CInstance* other)
{
    Record(kUnitSpawn, self, other);
    if (!Spawned().empty()) return;
    auto* made = new CInstance(200000, SpawnObject(), true, 0, 0);
    made->depth = 1000;
    Run_CurrentRoom->InsertInstanceByDepth(made);
    Spawned().push_back(made);
}

// The position in this table is the code index: AddHandler(o, type, subtype, 3) runs lcl_unit_3.
// kUnitRecurse and kUnitSpawn must therefore stay equal to the positions of their entries, 8 and
// 9.
const SCompiledFunction kFunctions[] = {
    {"lcl_unit_0", Handler<0>},
    {"lcl_unit_1", Handler<1>},
    {"lcl_unit_2", Handler<2>},
    {"lcl_unit_3", Handler<3>},
    {"lcl_unit_4", Handler<4>},
    {"lcl_unit_5", Handler<5>},
    {"lcl_unit_6", Handler<6>},
    {"lcl_unit_7", Handler<7>},
    {"lcl_unit_recurse", PerformSelfAgain},
    {"lcl_unit_spawn", SpawnBehind},
};

// Objects, instances and timelines made by a test, with the compiled
// function table bound and the error state saved; all freed at the end.
class EventDispatchTest : public testing::Test {
protected:
    // Event_Depth is not among the globals that m_errors saves, so it is zeroed here. The function
    // table is saved before it is replaced, for TearDown to bind again.
    void SetUp() override
    {
        Console_Headless = true;
        m_functions = Code_CompiledFunctions;
        Code_CompiledFunctions = SCompiledFunctionTable{kFunctions, int32_t(sizeof kFunctions / sizeof kFunctions[0])};
        Object_Init();
        TimeLine_FreeAll();
        Event_Depth = 0;
        Runs().clear();
        Spawned().clear();
    }
    void TearDown() override
    {
        // Spawned instances join the others so that one loop unlinks and deletes them all.
        for (CInstance* instance : Spawned()) m_instances.push_back(instance);
        Spawned().clear();
        // Instances go before Object_FreeAll because deleting one takes it out of the instance
        // lists of its objects, which must still exist then.
        for (CInstance* instance : m_instances) {
            m_room.UnlinkInstance(instance);
            delete instance;
        }
        Run_CurrentRoom = nullptr;
        Object_FreeAll();
        TimeLine_FreeAll();
        Code_CompiledFunctions = m_functions;
        // Fails a test whose performs did not lower the depth as often as they raised it.
        EXPECT_EQ(Event_Depth, 0);
    }

    // Writes the parent index straight into the object instead of going through SetParent, so a
    // test can build whatever hierarchy it likes, even a loop. A parent of -1 means none.
    static int32_t AddObject(const char* name, int32_t parent = -1)
    {
        const int32_t index = Object_Add();
        CObject* object = ObjectTable->Find(index);
        object->SetName(name);
        object->parent = parent;
        return index;
    }

    // A failing ASSERT leaves only this helper, not the test that called it; it is there to keep a
    // null event from being dereferenced.
    static void AddHandler(int32_t object, int32_t type, int32_t subtype, int32_t unit)
    {
        CEvent* event = ObjectTable->Find(object)->MakeEvent(type, subtype);
        ASSERT_NE(event, nullptr);
        event->code = new CCode(unit, 0);
    }

    // The fixture owns the result and deletes it in TearDown; a test that deletes one itself has
    // to take it out of m_instances. Without inRoom the instance is in no room list, so
    // Event_PerformAll does not reach it.
    CInstance* Make(int32_t object, float depth = 0, bool inRoom = false)
    {
        auto* instance = new CInstance(m_nextId++, object, true, 0, 0);
        instance->depth = depth;
        m_instances.push_back(instance);
        if (inRoom) m_room.InsertInstanceByDepth(instance);
        return instance;
    }

    // The units that ran, in order.
    static std::vector<int32_t> Units()
    {
        std::vector<int32_t> units;
        for (const SRun& run : Runs()) units.push_back(run.unit);
        return units;
    }

    // As the first member it is built before the others and destroyed after them, so the error
    // state is restored once the room and the instances are gone.
    CErrorStateGuard m_errors;
    SCompiledFunctionTable m_functions{};
    std::vector<CInstance*> m_instances;
    CRoom m_room;
    int32_t m_nextId = 100000;
};

// ================================================================ finding ===

TEST_F(EventDispatchTest, HandlersAreInheritedFromTheNearestAncestor)
{
    const int32_t a = AddObject("obj_a");
    const int32_t b = AddObject("obj_b", a);
    const int32_t c = AddObject("obj_c", b);
    AddHandler(a, EVENT_STEP, 0, 0);
    AddHandler(a, EVENT_CREATE, 0, 1);
    AddHandler(b, EVENT_CREATE, 0, 2);
    // A slot without code is no handler: the search goes on to the parent.
    ASSERT_NE(ObjectTable->Find(c)->MakeEvent(EVENT_STEP, 0), nullptr);

    // With the chain c, b, a: Step 0 asked of c passes c's empty slot, finds nothing in b and ends
    // at a with unit 0, while Create stops at b with unit 2 and does not reach a's unit 1. Objects
    // 77 and -1 do not exist and answer like an object without handlers.
    const struct {
        int32_t object;
        int32_t type;
        int32_t subtype;
        int32_t unit;  // -1: none
        int32_t holder;
    } cases[] = {
        {c, EVENT_STEP, 0, 0, a},   {c, EVENT_CREATE, 0, 2, b}, {b, EVENT_STEP, 0, 0, a},
        {a, EVENT_CREATE, 0, 1, a}, {c, EVENT_STEP, 1, -1, -1}, {a, EVENT_DRAW, 0, -1, -1},
        {c, EVENT_ALARM, 3, -1, -1}, {77, EVENT_STEP, 0, -1, -1}, {-1, EVENT_STEP, 0, -1, -1},
    };
    for (const auto& k : cases) {
        // No case expects 99, so a look-up that finds nothing has to write -1 itself to pass.
        int32_t holder = 99;
        CEvent* event = Event_Find(k.object, k.type, k.subtype, &holder);
        EXPECT_EQ(event == nullptr ? -1 : event->code->codeIndex, k.unit) << k.object << " " << k.type;
        EXPECT_EQ(holder, k.holder) << k.object << " " << k.type;
        // HasEvent has to agree with Event_Find in each case; the null check comes first because
        // 77 and -1 have no object to ask.
        EXPECT_EQ(ObjectTable->Find(k.object) != nullptr && ObjectTable->Find(k.object)->HasEvent(k.type, k.subtype),
                  k.unit >= 0);
    }
    EXPECT_FALSE(Error_Occurred);
}

TEST_F(EventDispatchTest, ACollisionHandlerAnswersDescendantsOfItsObject)
{
    const int32_t a = AddObject("obj_a");
    const int32_t b = AddObject("obj_b", a);
    const int32_t c = AddObject("obj_c", b);
    const int32_t e = AddObject("obj_e", c);
    const int32_t f = AddObject("obj_f", a);
    const int32_t unrelated = AddObject("obj_unrelated");
    const int32_t base = AddObject("obj_base");
    const int32_t player = AddObject("obj_player", base);
    // The other object's ancestors are the outer loop of the search and the player's the inner
    // one. For c, the player's whole chain is asked about c first, so base's unit 4 wins over the
    // player's own handler for b, c's parent. Going through the player's handlers first would
    // answer unit 3.
    AddHandler(player, EVENT_COLLISION, b, 3);
    AddHandler(base, EVENT_COLLISION, c, 4);
    AddHandler(base, EVENT_COLLISION, a, 5);

    const struct {
        int32_t other;
        int32_t unit;
        int32_t holder;
    } cases[] = {
        {b, 3, player},  // its own
        {c, 4, base},    // the exact index through the player's chain before b, an ancestor of c
        {e, 4, base},    // e's nearest ancestor with a handler is c
        {f, 5, base},    // f's parent a
        {a, 5, base},
        {unrelated, -1, -1},
        {555, -1, -1},  // no such object
    };
    for (const auto& k : cases) {
        int32_t holder = 99;
        CEvent* event = Event_Find(player, EVENT_COLLISION, k.other, &holder);
        EXPECT_EQ(event == nullptr ? -1 : event->code->codeIndex, k.unit) << k.other;
        EXPECT_EQ(holder, k.holder) << k.other;
    }

    // Performed, the event object is the holder and the subtype the other
    // object asked for.
    CInstance* self = Make(player);
    CInstance* other = Make(e);
    PerformEvent(self, other, player, EVENT_COLLISION, e);
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0].unit, 4);
    EXPECT_EQ(Runs()[0].object, base);
    EXPECT_EQ(Runs()[0].subtype, e);
    EXPECT_EQ(Runs()[0].other, other);
}

TEST_F(EventDispatchTest, ParentCyclesFromTheDataFileEndEveryWalk)
{
    const int32_t a = AddObject("obj_a");
    const int32_t b = AddObject("obj_b", a);
    const int32_t self = AddObject("obj_self");
    const int32_t player = AddObject("obj_player");
    // AddObject already made a the parent of b, so this assignment closes the loop.
    ObjectTable->Find(a)->parent = b;  // a -> b -> a
    ObjectTable->Find(self)->parent = self;
    // Gives the player a collision handler that matches neither a nor self, so the searches below
    // have to climb the looping chains of the other object and stop by themselves.
    AddHandler(player, EVENT_COLLISION, 99, 0);

    EXPECT_EQ(Event_Find(a, EVENT_STEP, 0, nullptr), nullptr);
    EXPECT_EQ(Event_Find(self, EVENT_STEP, 0, nullptr), nullptr);
    EXPECT_EQ(Event_Find(player, EVENT_COLLISION, a, nullptr), nullptr);
    EXPECT_EQ(Event_Find(player, EVENT_COLLISION, self, nullptr), nullptr);
    EXPECT_FALSE(ObjectTable->Find(a)->HasEvent(EVENT_STEP, 0));

    // A handler inside the loop is still found.
    AddHandler(b, EVENT_STEP, 0, 1);
    int32_t holder = -1;
    CEvent* found = Event_Find(a, EVENT_STEP, 0, &holder);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(holder, b);

    // Resolved parent objects in a loop: the instance lists stay finite and
    // an instance leaves them all again.
    ObjectTable->Find(a)->parentObject = ObjectTable->Find(b);
    ObjectTable->Find(b)->parentObject = ObjectTable->Find(a);
    CInstance* instance = Make(a);
    EXPECT_GE(ObjectTable->Find(b)->allInstances.count, 1);
    // An instance may be entered more than once on the way round, but no more often than there are
    // objects, plus one.
    EXPECT_LE(ObjectTable->Find(a)->allInstances.count, ObjectTable->Count() + 1);
    // The instance is deleted by hand so its leaving can be checked; clearing the list first keeps
    // TearDown from deleting it again.
    m_instances.clear();
    delete instance;
    EXPECT_EQ(ObjectTable->Find(a)->allInstances.count, 0);
    EXPECT_EQ(ObjectTable->Find(b)->allInstances.count, 0);
}

TEST_F(EventDispatchTest, BadEventArgumentsAreReportedByTheLookUp)
{
    const int32_t a = AddObject("obj_a");
    AddHandler(a, EVENT_STEP, 0, 0);
    EXPECT_FALSE(ObjectTable->Find(a)->HasEvent(15, 0));
    EXPECT_FALSE(ObjectTable->Find(a)->HasEvent(EVENT_STEP, -1));
    EXPECT_FALSE(Error_Occurred) << "HasEvent does not check its arguments";
    EXPECT_EQ(ObjectTable->Find(a)->MakeEvent(15, 0), nullptr);
    // The limit itself is already out of range, so the highest subtype accepted is one below it.
    EXPECT_EQ(ObjectTable->Find(a)->MakeEvent(EVENT_STEP, kObjectEventSubtypeLimit), nullptr);

    // This has to stay after the Error_Occurred check, because Event_Find reports an error where
    // HasEvent just answers false.
    EXPECT_EQ(Event_Find(a, EVENT_STEP, -1, nullptr), nullptr);
    EXPECT_TRUE(Error_Quitting);
    EXPECT_NE(CErrorStateGuard::LastShown().find("Invalid event argument"), std::string::npos);
}

// ============================================================= performing ===

TEST_F(EventDispatchTest, PerformingSetsTheContextAndPutsItBack)
{
    const int32_t a = AddObject("obj_a");
    const int32_t b = AddObject("obj_b", a);
    AddHandler(a, EVENT_STEP, 2, 0);
    CInstance* self = Make(b);
    CInstance* other = Make(a);
    // Values that match no event performed here, so putting the old context back can be told from
    // resetting it to -1.
    Event_CurrentObject = 41;
    Event_CurrentType = 42;
    Event_CurrentSubtype = 43;
    ActionRelative = true;

    // Only the first of these three calls reaches a handler: the second has no self, and no object
    // in the chain has a Draw handler. Hence the single run expected below.
    Event_Perform(self, other, EVENT_STEP, 2);
    Event_Perform(nullptr, other, EVENT_STEP, 2);
    Event_Perform(self, other, EVENT_DRAW, 0);

    ASSERT_EQ(Runs().size(), 1u);
    const SRun& run = Runs()[0];
    EXPECT_EQ(run.self, self);
    EXPECT_EQ(run.other, other);
    EXPECT_EQ(run.object, a) << "event_object is the object that holds the handler";
    EXPECT_EQ(run.type, EVENT_STEP);
    EXPECT_EQ(run.subtype, 2);
    EXPECT_EQ(run.depth, 1);
    EXPECT_FALSE(run.relative) << "an event's code starts with the relative flag clear";
    EXPECT_EQ(Event_CurrentObject, 41);
    EXPECT_EQ(Event_CurrentType, 42);
    EXPECT_EQ(Event_CurrentSubtype, 43);
    EXPECT_TRUE(ActionRelative);
    EXPECT_EQ(Event_Depth, 0);
    // CErrorStateGuard does not save this flag, so the test clears it before the next one starts.
    ActionRelative = false;
}

// Global initialisation code runs with the global object as self, and a
// method with its this object: neither is an instance, so performing "its"
// events does nothing and reads no instance field from the smaller object.
TEST_F(EventDispatchTest, CodeOnAnObjectThatIsNoInstancePerformsNothingOnIt)
{
    const int32_t o = AddObject("obj_o");
    AddHandler(o, EVENT_OTHER, 10, 0);
    AddHandler(o, EVENT_OTHER, 11, 1);
    ZQObjectBase* global = ZQObjectBase::Alloc(0, KIND_UNSET, true);
    ASSERT_NE(global, nullptr);
    CInstance* self = Code_Args_ObjectAsSelf(global);

    Event_Perform(self, self, EVENT_OTHER, 10);
    CEventResolver resolver(EVENT_OTHER, 11);
    Event_PerformResolved(&resolver, self, self);
    // With a room change pending, the perform has to decide whether self carries over. The global
    // object has no persistent field to ask, and the event is held back.
    Run_PendingRoom = 3;
    PerformEvent(self, self, o, EVENT_OTHER, 10);
    Run_PendingRoom = kRoomChangeNone;
    EXPECT_TRUE(Runs().empty());

    // Its own object's handler, named outright, still runs with it as self.
    PerformEvent(self, self, o, EVENT_OTHER, 11);
    EXPECT_EQ(Units(), std::vector<int32_t>{1});
    // The global object is not in m_instances, so TearDown would not free it.
    ZQObjectBase::Free(global);
}

TEST_F(EventDispatchTest, AnEventPerformingItselfStopsAtThirtyTwoLevels)
{
    const int32_t r = AddObject("obj_r");
    AddHandler(r, EVENT_OTHER, 10, kUnitRecurse);
    CInstance* self = Make(r);

    Event_Perform(self, self, EVENT_OTHER, 10);

    ASSERT_EQ(Runs().size(), size_t(kEventDepthLimit));
    // Run 0 is at depth 1 and the last run at the limit itself. The perform after that is refused
    // before its handler is called, so it leaves no run.
    for (int32_t i = 0; i < kEventDepthLimit; ++i) EXPECT_EQ(Runs()[size_t(i)].depth, i + 1);
    EXPECT_EQ(Event_Depth, 0);
    EXPECT_EQ(Event_CurrentObject, -1);
    EXPECT_EQ(Event_CurrentType, -1);
    EXPECT_TRUE(Error_Quitting);
    const std::string expected = std::string(92, '#') +
                                 "\nFATAL ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object obj_r:"
                                 "\n\n\nPerformEvent recursion depth failure - check for infinite loops, check "
                                 "objects for parenting\n";
    // Only the front of the text is compared, which leaves open what the report appends after the
    // message.
    EXPECT_EQ(CErrorStateGuard::LastShown().substr(0, expected.size()), expected);
    const std::string logged = m_errors.Logged();
    // Equal first and last positions mean the heading does not occur twice, so unwinding through
    // the outer levels adds no second report.
    EXPECT_EQ(logged.find("ERROR!!!"), logged.rfind("ERROR!!!")) << "reported once";
}

TEST_F(EventDispatchTest, OnlySomeEventsOfPersistentThingsRunDuringARoomChange)
{
    const struct {
        int32_t type;
        bool allowed;  // for a persistent instance or room
    } types[] = {
        {EVENT_CREATE, true},    {EVENT_DESTROY, true}, {EVENT_ALARM, true},      {EVENT_STEP, false},
        {EVENT_COLLISION, false}, {EVENT_KEYBOARD, false}, {EVENT_MOUSE, false},  {EVENT_OTHER, true},
        {EVENT_DRAW, false},     {EVENT_KEY_PRESS, false}, {EVENT_KEY_RELEASE, false}, {11, false},
        {13, false},             {EVENT_PRE_CREATE, true}, {15, false},           {-1, false},
    };
    // With neither flag set no type in the table may run; one flag, of the instance or of the
    // room, is enough for the allowed ones, and both together change nothing. Numbers that are not
    // in use, such as 15 and -1, are refused rather than reported.
    for (const auto& t : types) {
        EXPECT_FALSE(Event_AllowedDuringRoomChange(t.type, false, false)) << t.type;
        EXPECT_EQ(Event_AllowedDuringRoomChange(t.type, true, false), t.allowed) << t.type;
        EXPECT_EQ(Event_AllowedDuringRoomChange(t.type, false, true), t.allowed) << t.type;
        EXPECT_EQ(Event_AllowedDuringRoomChange(t.type, true, true), t.allowed) << t.type;
    }
    // Clean Up is kept out of the table because it is allowed in all four combinations, even when
    // neither the instance nor the room is persistent.
    for (bool self : {false, true})
        for (bool room : {false, true}) EXPECT_TRUE(Event_AllowedDuringRoomChange(EVENT_CLEAN_UP, self, room));
}

TEST_F(EventDispatchTest, ARoomChangeHoldsBackEventsOfInstancesThatDoNotCarryOver)
{
    const int32_t o = AddObject("obj_o");
    AddHandler(o, EVENT_STEP, 0, 0);
    AddHandler(o, EVENT_DESTROY, 0, 1);
    AddHandler(o, EVENT_OTHER, 10, 2);
    AddHandler(o, EVENT_CLEAN_UP, 0, 3);
    CInstance* plain = Make(o);
    CInstance* persistent = Make(o);
    persistent->persistent = true;

    Run_PendingRoom = 3;
    for (CInstance* self : {plain, persistent}) {
        PerformEvent(self, self, o, EVENT_STEP, 0);
        PerformEvent(self, self, o, EVENT_DESTROY, 0);
        PerformEvent(self, self, o, EVENT_OTHER, 10);
        PerformEvent(self, self, o, EVENT_CLEAN_UP, 0);
    }
    // The plain instance gets only its Clean Up, unit 3. The persistent one also gets Destroy and
    // the user event, units 1 and 2, and its Step is held back like the plain one's.
    EXPECT_EQ(Units(), (std::vector<int32_t>{3, 1, 2, 3}));

    // Asynchronous and network events are not held back.
    Runs().clear();
    Event_PerformObject(plain, plain, o, EVENT_STEP, 0);
    EXPECT_EQ(Units(), std::vector<int32_t>{0});

    // A Clean Up does not run over a pending code error.
    Runs().clear();
    Run_PendingRoom = kRoomChangeNone;
    Code_ErrorPending = true;
    PerformEvent(plain, plain, o, EVENT_CLEAN_UP, 0);
    // The pending error stops Clean Up alone: the Step performed in the same state still runs, so
    // unit 0 is the one entry.
    PerformEvent(plain, plain, o, EVENT_STEP, 0);
    EXPECT_EQ(Units(), std::vector<int32_t>{0});
}

TEST_F(EventDispatchTest, PerformAllWalksTheRoomIncludingInstancesAddedBehind)
{
    const int32_t o = AddObject("obj_o");
    const int32_t spawner = AddObject("obj_spawner");
    AddHandler(o, EVENT_STEP, 0, 0);
    AddHandler(spawner, EVENT_STEP, 0, kUnitSpawn);
    SpawnObject() = o;
    Run_CurrentRoom = &m_room;
    // Depths 1 to 5 fix the order of the walk, and the two instances to be passed over lie between
    // others, so a walk that stopped at one of them would miss those behind it.
    CInstance* first = Make(o, 1, true);
    CInstance* marked = Make(o, 2, true);
    CInstance* spawning = Make(spawner, 3, true);
    CInstance* deactivated = Make(o, 4, true);
    CInstance* last = Make(o, 5, true);
    marked->marked = true;
    deactivated->deactivated = true;

    Event_PerformAll(EVENT_STEP, 0);

    ASSERT_EQ(Spawned().size(), 1u);
    // The new instance was inserted while spawning's handler ran, and it comes last at depth 1000.
    // The walk therefore has to follow the room's list as it is now, not a copy taken at the
    // start.
    const std::vector<CInstance*> expected = {first, spawning, last, Spawned()[0]};
    ASSERT_EQ(Runs().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Runs()[i].self, expected[i]) << i;
        EXPECT_EQ(Runs()[i].other, expected[i]) << i;
    }

    Runs().clear();
    // Room 0 is a valid target and counts as a pending change, so the walk runs no Step. The
    // second call shows that having no current room also runs nothing.
    Run_PendingRoom = 0;
    Event_PerformAll(EVENT_STEP, 0);
    Run_PendingRoom = kRoomChangeNone;
    Run_CurrentRoom = nullptr;
    Event_PerformAll(EVENT_STEP, 0);
    EXPECT_TRUE(Runs().empty());
}

// ========================================================= loaded handlers ===

// A data image in the making: appends words and answers their offsets.
class CImageBytes {
public:
    uint32_t Here() const { return uint32_t(m_bytes.size()); }
    // Writes the low byte first whatever the host's byte order: Word(3) appends 03 00 00 00. The
    // returned offset is that of the word just written.
    uint32_t Word(uint32_t value)
    {
        const uint32_t at = Here();
        for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(uint8_t(value >> shift));
        return at;
    }
    // Overwrites a word appended earlier, for offsets known only once what they point to is being
    // written. All four bytes at that offset must exist already.
    void Set(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) m_bytes[at + uint32_t(i)] = uint8_t(value >> (8 * i));
    }
    // An action list of one action whose code index is given.
    uint32_t ActionList(int32_t codeIndex)
    {
        // Builds a count of 1, the offset of the action, then nine words of action with the code
        // index in the last, 32 bytes in. Called at offset 4, it puts the count at 4, the offset
        // 12 at 8 and the code index at 44. The filler words make a read from a neighbouring word
        // show up as a wrong index.
        const uint32_t list = Word(1);
        const uint32_t first = Word(0);
        Set(first, Here());
        for (int i = 0; i < 8; ++i) Word(0xEEEEEEEEu);
        Word(uint32_t(codeIndex));
        return list;
    }
    // Take the image after the last Word: its size is the one at this moment, and appending more
    // may move the vector's storage.
    CDataImage Image() { return CDataImage(m_bytes.data(), uint32_t(m_bytes.size())); }

private:
    std::vector<uint8_t> m_bytes;
};

TEST_F(EventDispatchTest, HandlersLoadTheCodeIndexOfTheirFirstAction)
{
    CImageBytes bytes;
    bytes.Word(0);
    const uint32_t good = bytes.ActionList(3);
    const uint32_t empty = bytes.Word(0);
    const uint32_t outside = bytes.Word(1);
    bytes.Word(0xFFFFFFF0u);  // the action would wrap around the image
    const uint32_t cut = bytes.Word(1);
    // Here() is 64 when this is worked out, so the action is said to start at 60. The image ends
    // at 68, and the code index would lie at 92.
    bytes.Word(bytes.Here() - 4);  // its action runs past the end

    CDataImage image = bytes.Image();
    CEvent event;
    ASSERT_TRUE(event.LoadFromChunk(image, good));
    ASSERT_NE(event.code, nullptr);
    EXPECT_EQ(event.code->codeIndex, 3);
    EXPECT_STREQ(event.code->name, "lcl_unit_3");
    EXPECT_TRUE(event.Compile());

    for (uint32_t bad : {outside, cut, uint32_t(9999)}) {
        // Each bad offset gets an image of its own, so that Failed() speaks for that case alone.
        CDataImage fresh = bytes.Image();
        CCode* before = event.code;
        EXPECT_FALSE(event.LoadFromChunk(fresh, bad)) << bad;
        EXPECT_TRUE(fresh.Failed()) << bad;
        // A failed load leaves the code loaded before in place, while the list without actions
        // below does clear it.
        EXPECT_EQ(event.code, before) << bad;
    }

    ASSERT_TRUE(event.LoadFromChunk(image, empty));
    EXPECT_EQ(event.code, nullptr) << "no actions, no code";
    CEvent::Delete(nullptr);
}

TEST_F(EventDispatchTest, TimelineMomentsRunInTheirOwnContext)
{
    CImageBytes bytes;
    bytes.Word(0);
    const uint32_t first = bytes.ActionList(5);
    const uint32_t second = bytes.ActionList(6);
    // The record is a name, a count and then pairs of a time and an action list offset. Here the
    // pairs are (0, first), (10, none) and (25, second). An offset of 0 means no handler, which is
    // why the image starts with an unused word.
    const uint32_t record = bytes.Word(0);  // name: kept by the table
    bytes.Word(3);
    bytes.Word(0);
    bytes.Word(first);
    bytes.Word(10);
    bytes.Word(0);  // a moment without a handler
    bytes.Word(25);
    bytes.Word(second);
    const uint32_t shortRecord = bytes.Word(0);
    bytes.Word(50);  // more moments than the image holds

    const int32_t index = TimeLine_Add();
    ASSERT_EQ(index, 0);
    EXPECT_STREQ(TimeLine_GetName(index), "__newtimeline0");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    CTimeLine* timeline = TimeLine_Get(index);
    CDataImage image = bytes.Image();
    ASSERT_TRUE(timeline->LoadFromChunk(image, record));
    ASSERT_EQ(timeline->GetCount(), 3);
    EXPECT_EQ(timeline->GetTime(2), 25);
    // A moment past the end answers time 0, the same as moment 0 does, so the time alone does not
    // show whether a moment exists.
    EXPECT_EQ(timeline->GetTime(3), 0);
    EXPECT_EQ(timeline->GetEvent(-1), nullptr);

    const int32_t o = AddObject("obj_o");
    CInstance* self = Make(o);
    CInstance* other = Make(o);
    ActionRelative = true;
    // Moments 0 and 2 run units 5 and 6. Moment 1 has no handler, 3 and -1 are out of range, 7 in
    // the next call is no timeline, and the last call is held back by the pending restart.
    for (int32_t moment : {0, 1, 2, 3, -1}) Event_PerformTimelineMoment(self, other, index, moment);
    Event_PerformTimelineMoment(self, other, 7, 0);
    Run_PendingRoom = kRoomChangeRestartGame;
    Event_PerformTimelineMoment(self, other, index, 0);
    EXPECT_TRUE(ActionRelative);
    ActionRelative = false;

    ASSERT_EQ(Units(), (std::vector<int32_t>{5, 6}));
    for (const SRun& run : Runs()) {
        // During a moment the event object holds the timeline's index, not the index of self's
        // object.
        EXPECT_EQ(run.object, index);
        EXPECT_EQ(run.type, EVENT_TIMELINE_MOMENT);
        EXPECT_EQ(run.depth, 0) << "moments do not count towards the depth";
        EXPECT_EQ(run.self, self);
        EXPECT_EQ(run.other, other);
        EXPECT_FALSE(run.relative);
    }
    EXPECT_EQ(Runs()[0].subtype, 0);
    // The subtype is the time of the moment, 25, and not its position in the timeline, 2.
    EXPECT_EQ(Runs()[1].subtype, 25);
    EXPECT_EQ(Event_CurrentType, -1);

    CDataImage again = bytes.Image();
    EXPECT_FALSE(timeline->LoadFromChunk(again, shortRecord));
    EXPECT_TRUE(again.Failed());
    // The failed load also drops the three moments loaded before, unlike a CEvent, which keeps its
    // code.
    EXPECT_EQ(timeline->GetCount(), 0);
}

// ================================================================== names ===

TEST_F(EventDispatchTest, ShortNamesOfEvents)
{
    const int32_t wall = AddObject("obj_wall");
    // The subtype is read according to the type: an object index for a collision, where 400 names
    // no object, an alarm number, or a key, with the press and release events adding their own
    // prefix. Clean Up has no short name and gives the same text as the unused type 11.
    const struct {
        int32_t type;
        int32_t subtype;
        const char* name;
    } cases[] = {
        {EVENT_CREATE, 0, "Create"},
        {EVENT_DESTROY, 0, "Destroy"},
        {EVENT_ALARM, 7, "Alarm 7"},
        {EVENT_STEP, 0, "Step"},
        {EVENT_STEP, 1, "BeginStep"},
        {EVENT_STEP, 2, "EndStep"},
        {EVENT_COLLISION, wall, "obj_wall"},
        {EVENT_COLLISION, 400, "<undefined>"},
        {EVENT_KEYBOARD, 37, "<Left>"},
        {EVENT_MOUSE, 60, "Mouse Wheel Up"},
        {EVENT_OTHER, 4, "Room Start"},
        {EVENT_OTHER, 62, "HTTP"},
        {EVENT_DRAW, 0, "Draw"},
        {EVENT_KEY_PRESS, 65, "press A-key"},
        {EVENT_KEY_RELEASE, 115, "release F4"},
        {EVENT_CLEAN_UP, 0, "<Unknown Event>"},
        {EVENT_PRE_CREATE, 0, "PreCreate"},
        {11, 0, "<Unknown Event>"},
    };
    for (const auto& c : cases) EXPECT_STREQ(Event_GetShortName(c.type, c.subtype), c.name) << c.type;
    EXPECT_STREQ(Event_GetStepKindName(1), "Begin");
    EXPECT_STREQ(Event_GetStepKindName(2), "End");
    EXPECT_STREQ(Event_GetStepKindName(0), "");
    EXPECT_STREQ(Event_GetStepKindName(3), "");
    // The collision description names the other object, not the Step event.
    EXPECT_STREQ(Event_GetDescription(EVENT_COLLISION, wall), "Collision Event with obj_wall");
}

}  // namespace
