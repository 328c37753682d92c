// Handler look-ups kept for a walk: the answers stay those of Event_Find,
// also when objects share a slot and when a handler changes parents or
// handlers while the walk runs.
#include <gtest/gtest.h>

#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "ErrorTestSupport.h"
#include "Object/Object_Class.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

constexpr int32_t kUnitChange = 9;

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

void ChangeOnce(CInstance*, CInstance*)
{
    Units().push_back(kUnitChange);
    void (*change)() = PendingChange();
    PendingChange() = nullptr;
    if (change != nullptr) change();
}

const SCompiledFunction kFunctions[] = {
    {"lcl_unit_0", Handler<0>}, {"lcl_unit_1", Handler<1>}, {"lcl_unit_2", Handler<2>},
    {"lcl_unit_3", Handler<3>}, {"lcl_unit_4", Handler<4>}, {"lcl_unit_5", Handler<5>},
    {"lcl_unit_6", Handler<6>}, {"lcl_unit_7", Handler<7>}, {"lcl_unit_8", Handler<8>},
    {"lcl_unit_change", ChangeOnce},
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
    }
    void TearDown() override
    {
        FreeInstances();
        Run_CurrentRoom = nullptr;
        Object_FreeAll();
        Code_CompiledFunctions = m_functions;
    }

    static int32_t AddObject(int32_t parent = -1)
    {
        const int32_t index = Object_Add();
        if (parent >= 0) {
            EXPECT_EQ(Object_Get(index)->SetParent(parent), OBJECT_PARENT_SET);
        }
        return index;
    }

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
        Object_Init();
        const int32_t parent = AddObject();
        AddHandler(parent, EVENT_STEP, 0, kUnitChange);
        AddHandler(AddObject(), EVENT_STEP, 0, 1);
        const int32_t child = AddObject(parent);
        ASSERT_EQ(child, 2);
        Place(child, 1);
        Place(child, 2);
        Units().clear();
        PendingChange() = c.change;

        Event_PerformAll(EVENT_STEP, 0);

        EXPECT_EQ(Units(), c.units) << c.name;
        FreeInstances();
    }
}

}  // namespace
