// Handler look-ups kept for a walk: the answers stay those of Event_Find,
// also when objects share a slot and when a handler changes parents or
// handlers while the walk runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Main.h"
#include "Code/VM_Buffer.h"
#include "Room/Room_Events.h"
#include "ErrorTestSupport.h"
#include "Object/Object_Class.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

// Compares a CEventResolver, which keeps look-ups for one event type and subtype, with the plain
// Event_Find and PerformEvent. Handlers are entries of a small function table, chosen by the unit
// number given to CCode, and they write to static lists that SetUp empties. One test compares the
// look-ups, one lets a handler alter the objects in the middle of a room walk, and one performs
// the same event both ways and compares everything left behind. The unit constants must match the
// positions in kFunctions, apart from kUnitMissing, which has to lie outside it.
constexpr int32_t kUnitChange = 9;
constexpr int32_t kUnitWitness = 10;
constexpr int32_t kUnitRecurse = 11;
// A code index past the function table: an entry without a function.
constexpr int32_t kUnitMissing = 99;

std::vector<int32_t>& Units()
{
    static std::vector<int32_t> units;
    return units;
}

// What the kUnitChange handler does to the objects, once.
void (*&PendingChange())()
{
    static void (*change)() = nullptr;
    return change;
}

template <int32_t Unit>
void Handler(CInstance*, CInstance*)
{
    Units().push_back(Unit);
}

// The change is taken out before it is called, so a second run of this handler records its unit
// but alters nothing.
void ChangeOnce(CInstance*, CInstance*)
{
    Units().push_back(kUnitChange);
    void (*change)() = PendingChange();
    PendingChange() = nullptr;
    if (change != nullptr) change();
}

// What a handler of the rule test found while it ran.
struct SSeen {
    int32_t object;
    int32_t type;
    int32_t subtype;
    int32_t depth;
    bool relative;
    bool errorPending;
    // Comparing every field lets whole lists of runs be checked with one EXPECT_EQ.
    bool operator==(const SSeen&) const = default;
};

std::vector<SSeen>& Seen()
{
    static std::vector<SSeen> seen;
    return seen;
}

// The resolver kUnitRecurse fires its own event through; null: the whole
// perform.
CEventResolver*& RecursionResolver()
{
    static CEventResolver* resolver = nullptr;
    return resolver;
}

void Witness(CInstance*, CInstance*)
{
    Seen().push_back(SSeen{Event_CurrentObject, Event_CurrentType, Event_CurrentSubtype, Event_Depth, ActionRelative,
                           Code_ErrorPending});
}

// Goes down the same way the outer perform came, so the depth guard is tested on both paths. It
// records first, which lists the runs from the outermost inwards, and it ends when the perform
// refuses to go deeper.
void Recurse(CInstance* self, CInstance* other)
{
    Witness(self, other);
    if (RecursionResolver() != nullptr)
        Event_PerformResolved(RecursionResolver(), self, other);
    else
        PerformEvent(self, other, self->object_index, Event_CurrentType, Event_CurrentSubtype);
}

// Entries 0 to 8 just record; 9, 10 and 11 are the change, witness and recurse units.
const SCompiledFunction kFunctions[] = {
    {"lcl_unit_0", Handler<0>}, {"lcl_unit_1", Handler<1>}, {"lcl_unit_2", Handler<2>},
    {"lcl_unit_3", Handler<3>}, {"lcl_unit_4", Handler<4>}, {"lcl_unit_5", Handler<5>},
    {"lcl_unit_6", Handler<6>}, {"lcl_unit_7", Handler<7>}, {"lcl_unit_8", Handler<8>},
    {"lcl_unit_change", ChangeOnce}, {"lcl_unit_witness", Witness}, {"lcl_unit_recurse", Recurse},
};

class EventResolverTest : public testing::Test {
protected:
    void SetUp() override
    {
        Console_Headless = true;
        m_functions = Code_CompiledFunctions;
        Code_CompiledFunctions = SCompiledFunctionTable{kFunctions, int32_t(sizeof kFunctions / sizeof kFunctions[0])};
        Object_Init();
        Units().clear();
        PendingChange() = nullptr;
        Seen().clear();
        RecursionResolver() = nullptr;
    }
    void TearDown() override
    {
        FreeInstances();
        Run_CurrentRoom = nullptr;
        Object_FreeAll();
        Code_CompiledFunctions = m_functions;
    }

    // Parents are set through SetParent, unlike a direct write to the field, so the result can be
    // checked. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    static int32_t AddObject(int32_t parent = -1)
    {
        const int32_t index = Object_Add();
        if (parent >= 0) {
            EXPECT_EQ(Object_Get(index)->SetParent(parent), OBJECT_PARENT_SET);
        }
        return index;
    }

    // The event is dereferenced unchecked, so the type and subtype must be ones MakeEvent accepts.
    static void AddHandler(int32_t object, int32_t type, int32_t subtype, int32_t unit)
    {
        Object_Get(object)->MakeEvent(type, subtype)->code = new CCode(unit, 0);
    }

    void Place(int32_t object, float depth)
    {
        auto* instance = new CInstance(m_nextId++, object, true, 0, 0);
        instance->depth = depth;
        m_room.InsertInstanceByDepth(instance);
        m_instances.push_back(instance);
    }

    // Empties the list after deleting, so a test can call it between cases and TearDown can call
    // it again.
    void FreeInstances()
    {
        for (CInstance* instance : m_instances) {
            m_room.UnlinkInstance(instance);
            delete instance;
        }
        m_instances.clear();
    }

    CErrorStateGuard m_errors;
    SCompiledFunctionTable m_functions{};
    std::vector<CInstance*> m_instances;
    CRoom m_room;
    int32_t m_nextId = 100000;
};

// Objects 3 and 19 (and 4 and 20) share a slot; asking in turns must not
// hand one the other's answer.
TEST_F(EventResolverTest, AnswersAreThoseOfEventFind)
{
    // Makes objects 0 to 20, where 20 alone has a parent, 3. In the Step walk, 3 finds unit 1, 19
    // finds unit 2, 20 inherits unit 1 and 4 finds nothing, so an answer kept for the wrong object
    // of a slot would show.
    for (int32_t i = 0; i < 21; ++i) AddObject(i == 20 ? 3 : -1);
    AddHandler(3, EVENT_STEP, 0, 1);
    AddHandler(19, EVENT_STEP, 0, 2);
    AddHandler(5, EVENT_COLLISION, 3, 4);

    const struct {
        int32_t type;
        int32_t subtype;
        std::vector<int32_t> objects;
    } walks[] = {
        {EVENT_STEP, 0, {3, 19, 3, 20, 4, 20, 19, 77, -1, -16, 3}},
        {EVENT_COLLISION, 3, {5, 21, 5, 3}},
        {EVENT_COLLISION, 20, {5, 5}},  // through 20's parent 3
    };
    for (const auto& walk : walks) {
        CEventResolver resolver(walk.type, walk.subtype);
        for (int32_t object : walk.objects) {
            // Both holders start from 99, so the resolver also has to write -1 wherever Event_Find
            // does.
            int32_t expectedHolder = 99;
            CEvent* expected = Event_Find(object, walk.type, walk.subtype, &expectedHolder);
            int32_t holder = 99;
            EXPECT_EQ(resolver.Find(object, &holder), expected) << walk.type << " " << object;
            EXPECT_EQ(holder, expectedHolder) << walk.type << " " << object;
        }
    }
    EXPECT_FALSE(Error_Occurred);
}

// The first instance's handler changes what the second one's object
// inherits; the second runs what a fresh look-up finds.
TEST_F(EventResolverTest, AWalkSeesChangesMadeByAHandler)
{
    // Objects: 0 the parent, 1 another object, 2 the child of 0.
    const struct {
        const char* name;
        void (*change)();
        std::vector<int32_t> units;
    } cases[] = {
        {"new parent", [] { Object_Get(2)->SetParent(1); }, {kUnitChange, 1}},
        {"no parent", [] { Object_Get(2)->SetParent(-1); }, {kUnitChange}},
        {"own handler", [] { Object_Get(2)->MakeEvent(EVENT_STEP, 0)->code = new CCode(2, 0); }, {kUnitChange, 2}},
    };
    Run_CurrentRoom = &m_room;
    for (const auto& c : cases) {
        // Starts the object numbers again at 0 for each case; the change functions name objects 1
        // and 2 outright and depend on it.
        Object_Init();
        const int32_t parent = AddObject();
        AddHandler(parent, EVENT_STEP, 0, kUnitChange);
        AddHandler(AddObject(), EVENT_STEP, 0, 1);
        const int32_t child = AddObject(parent);
        ASSERT_EQ(child, 2);
        Place(child, 1);
        // The instance at depth 1 runs first and triggers the change; this one then shows its
        // effect. With the new parent it runs unit 1, with no parent nothing, and with a handler
        // of its own unit 2. A resolver that still used its first answer would log kUnitChange
        // twice.
        Place(child, 2);
        Units().clear();
        PendingChange() = c.change;

        Event_PerformAll(EVENT_STEP, 0);

        EXPECT_EQ(Units(), c.units) << c.name;
        // The instances must be gone before the next case sets the object table up again.
        FreeInstances();
    }
}

// Everything one perform left behind: what its handlers saw, the state
// after it and the error it reported.
struct SOutcome {
    std::vector<SSeen> seen;
    int32_t object;
    int32_t type;
    int32_t subtype;
    int32_t depth;
    bool relative;
    bool errorPending;
    std::string reported;
    bool operator==(const SOutcome&) const = default;
};

// A kept handler is run straight only when nothing else applies: the first
// call of a resolver may look the handler up, the last finds it kept, and
// both leave what the whole perform leaves, rule by rule.
TEST_F(EventResolverTest, KeptHandlersKeepEveryRuleOfAPerform)
{
    constexpr int32_t kRoom = 4;
    const struct {
        const char* name;
        int32_t type;
        int32_t subtype;
        int32_t unit;
        bool bytecode;  // the entry has only a bytecode body
        bool persistent;
        int32_t pendingRoom;
        bool errorPending;
        // How often the handler should run in the plain perform. Comparing the two ways alone
        // would also pass if both ran nothing.
        size_t runs;
    } cases[] = {
        {"inherited", EVENT_STEP, 0, kUnitWitness, false, false, kRoomChangeNone, true, 1},
        {"step during a room change", EVENT_STEP, 0, kUnitWitness, false, true, kRoom, false, 0},
        {"user event of a persistent instance", EVENT_OTHER, 10, kUnitWitness, false, true, kRoom, false, 1},
        {"user event of a plain instance", EVENT_OTHER, 10, kUnitWitness, false, false, kRoom, false, 0},
        {"clean up after a code error", EVENT_CLEAN_UP, 0, kUnitWitness, false, false, kRoomChangeNone, true, 0},
        {"clean up", EVENT_CLEAN_UP, 0, kUnitWitness, false, false, kRoom, false, 1},
        {"entry without a function", EVENT_STEP, 0, kUnitMissing, false, false, kRoomChangeNone, true, 0},
        {"bytecode only", EVENT_STEP, 0, kUnitMissing, true, false, kRoomChangeNone, false, 0},
        {"recursion", EVENT_OTHER, 11, kUnitRecurse, false, false, kRoomChangeNone, false, size_t(kEventDepthLimit)},
        {"no handler", EVENT_DRAW, 0, kUnitWitness, false, false, kRoomChangeNone, false, 0},
    };
    for (const auto& c : cases) {
        Object_Init();
        const int32_t parent = AddObject();
        const int32_t child = AddObject(parent);
        if (c.type != EVENT_DRAW) AddHandler(parent, c.type, c.subtype, c.unit);
        // Stays null in the Draw case, which has no handler, so a row of that type must not set
        // bytecode.
        CCode* code = c.type != EVENT_DRAW ? Object_Get(parent)->GetEvent(c.type, c.subtype)->code : nullptr;
        if (c.bytecode) code->bytecode = new VMBuffer(nullptr, 0, 0, 0);
        auto* self = new CInstance(m_nextId++, child, true, 0, 0);
        self->persistent = c.persistent;
        CEventResolver resolver(c.type, c.subtype);

        // Sets up the complete starting state on each call, because a perform may leave an error
        // or a quitting flag behind that would change the next outcome.
        auto perform = [&](bool resolved) {
            Seen().clear();
            Run_PendingRoom = c.pendingRoom;
            Code_ErrorPending = c.errorPending;
            ActionRelative = true;
            // Unlikely values, like the relative flag set above, so that a context left changed or
            // merely reset differs from one put back.
            Event_CurrentObject = 41;
            Event_CurrentType = 42;
            Event_CurrentSubtype = 43;
            Error_Quitting = false;
            Error_ClearLastError();
            RecursionResolver() = resolved ? &resolver : nullptr;
            if (resolved)
                Event_PerformResolved(&resolver, self, self);
            else
                PerformEvent(self, self, child, c.type, c.subtype);
            Run_PendingRoom = kRoomChangeNone;
            return SOutcome{Seen(),     Event_CurrentObject, Event_CurrentType, Event_CurrentSubtype,
                            Event_Depth, ActionRelative,    Code_ErrorPending, CErrorStateGuard::LastShown()};
        };
        const SOutcome whole = perform(false);
        EXPECT_EQ(whole.seen.size(), c.runs) << c.name;
        EXPECT_EQ(perform(true), whole) << c.name << ", looked up";
        int32_t holder = -1;
        // Makes sure the handler is kept by now, even if the perform before it went another way
        // and stored nothing.
        resolver.Find(child, &holder);
        EXPECT_EQ(perform(true), whole) << c.name << ", kept";
        if (c.bytecode) {
            delete code->bytecode;
            // The code entry outlives this round's clean-up, so it must not hold on to a deleted
            // buffer.
            code->bytecode = nullptr;
        }
        delete self;
    }
    // The flag is not covered by m_errors and was left set by the performs above.
    ActionRelative = false;
}

}  // namespace
