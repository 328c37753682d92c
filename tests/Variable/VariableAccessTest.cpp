// Variable access on other instances: all instances, the instances of an
// object, one instance by id, with the pending lists of the current stage.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/InstanceTestSupport.h"
#include "Code/ErrorTestSupport.h"
#include "Object/Object_Class.h"
#include "Room/Room.h"
#include "Room/Variable_Access.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// "x" reads and writes the instance's x, counting the writes per instance;
// "id" is read-only.
std::map<const ZQObjectBase*, int32_t> Writes;

// Out is left alone when the object is not an instance, and the kind is tested before the cast
// because x exists only on CInstance.
bool GetX(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    if (object->classKind != OBJECT_KIND_INSTANCE) return false;
    *out = ScriptValue::FromReal(static_cast<CInstance*>(object)->x);
    return true;
}

bool SetX(ZQObjectBase* object, int32_t, ScriptValue* in)
{
    if (object->classKind != OBJECT_KIND_INSTANCE) return false;
    // Counted per object and before the store, so a write that reaches the same instance through
    // two lists shows up as 2 even though x ends with the right value.
    ++Writes[object];
    auto* instance = static_cast<CInstance*>(object);
    // The current y is passed back in, so a write to "x" moves the instance along one axis only.
    instance->SetPosition(float(ScriptValue_ToReal(in)), instance->y);
    return true;
}

// Unlike GetX this casts without testing the kind, so "id" may be read only on instances.
bool GetId(ZQObjectBase* object, int32_t, ScriptValue* out)
{
    *out = ScriptValue::FromReal(static_cast<CInstance*>(object)->id);
    return true;
}

// Built-in ids are positions in the registry: SetUp adds "x" first and "id" second, and these two
// constants must follow that order.
constexpr int32_t kX = 0;
constexpr int32_t kId = 1;
constexpr int32_t kSlot = 2;
// A slot has two spellings here: the variable id, offset by kVariableSlotIdBase, for access by id,
// and the bare slot number for the slot functions.
constexpr int32_t kSlotId = kVariableSlotIdBase + kSlot;
// The instance-variable count a loaded game gives its instances.
constexpr uint32_t kInstanceVariables = 4;

// Objects: a parent P with a child B, and an unrelated A; a running room
// whose active list holds every instance made with Add.
class VariableAccessTest : public CInstanceWorld {
protected:
    void SetUp() override
    {
        CInstanceWorld::SetUp();
        // Emptying the registry first makes the next two registrations take ids 0 and 1, whatever
        // was registered before.
        Variable_BuiltIn_Free();
        ASSERT_TRUE(Variable_BuiltIn_Add("x", GetX, SetX));
        ASSERT_TRUE(Variable_BuiltIn_Add("id", GetId, nullptr));
        m_parent = AddObject(-1);
        m_child = AddObject(-1);
        m_other = AddObject(-1);
        ObjectTable->Find(m_parent)->SetName("obj_parent");
        // The parent link is set by hand in both its forms, the index and the object pointer, so
        // that they agree.
        ObjectTable->Find(m_child)->parent = m_parent;
        ObjectTable->Find(m_child)->parentObject = ObjectTable->Find(m_parent);
        Run_CurrentRoom = &m_room;
        // The write counts and the not-found flag are globals that outlive a test, so each test
        // starts with them cleared.
        Writes.clear();
        Variable_TargetNotFound = false;
    }
    void TearDown() override
    {
        // The id map and the room refer to the instances by pointer, so both let go of them before
        // the base class tears its world down.
        for (CInstance* instance : m_instances) {
            InstanceIdMap.Delete(instance->id);
            m_room.UnlinkInstance(instance);
        }
        Variable_BuiltIn_Free();
        CInstanceWorld::TearDown();
    }

    // An instance in the id map and the room's active list, holding the
    // game's instance variables, its slot holding its own x. Without
    // inLists its object's lists do not hold it.
    CInstance* Add(int32_t object, float x, bool inLists = true)
    {
        // Even with inLists false the instance can be reached by its id and through the room's
        // active list; only a search through its object's lists misses it.
        CInstance* instance = Make(object, x, 0.0f, inLists);
        // The count has to be set before the cell is asked for, since an object with a slot count
        // of 0 holds no variables.
        instance->slotCount = kInstanceVariables;
        *Variable_GetSlotCell(instance, kSlot) = ScriptValue::FromReal(x);
        InstanceIdMap.Insert(instance->id, instance);
        m_room.InsertInstanceByDepth(instance);
        return instance;
    }

    // What the read answers and reads.
    struct SRead {
        bool found;
        double value;
    };
    // Out starts at -1, a value no instance in these tests holds in x, so a failed read must come
    // back as false with -1 still in place.
    static SRead Read(int32_t target, int32_t id)
    {
        ScriptValue out = ScriptValue::FromReal(-1.0);
        const bool found = Variable_GetFromTarget(target, id, kArrayNoIndex, &out);
        return {found, out.real};
    }
    // Takes the slot number kSlot, not the id kSlotId, because this path bypasses the lookup by
    // variable id.
    static SRead ReadSlot(int32_t target)
    {
        ScriptValue out = ScriptValue::FromReal(-1.0);
        const bool found = Variable_GetSlotFromTarget(target, kSlot, kArrayNoIndex, &out);
        return {found, out.real};
    }
    static bool Write(int32_t target, int32_t id, double value)
    {
        ScriptValue in = ScriptValue::FromReal(value);
        return Variable_SetOnTarget(target, id, kArrayNoIndex, &in);
    }

    CErrorStateGuard m_errors;
    CRoom m_room;
    int32_t m_parent = -1;
    int32_t m_child = -1;
    int32_t m_other = -1;
};

}  // namespace

// ================================================================= reads ===

TEST_F(VariableAccessTest, ReadsTheFirstUsableInstance)
{
    CInstance* sleeping = Add(m_child, 1.0f);
    CInstance* doomed = Add(m_child, 2.0f);
    CInstance* awake = Add(m_child, 3.0f);
    Add(m_other, 4.0f);
    // Setting the flags directly leaves both instances in their lists, so the search itself has to
    // pass over 1.0 and 2.0 and arrive at 3.0.
    sleeping->deactivated = true;
    doomed->marked = true;

    struct SCase {
        int32_t target;
        int32_t id;
        bool found;
        double value;
    } cases[] = {
        {kVariableTargetAll, kX, true, 3.0},
        {kVariableTargetAll, kSlotId, true, 3.0},
        {m_child, kX, true, 3.0},
        {m_parent, kX, true, 3.0},  // an ancestor's index reaches its descendants
        {m_other, kSlotId, true, 4.0},
        {sleeping->id, kX, true, 1.0},  // by id, deactivated or not
        {awake->id, kId, true, double(awake->id)},
        {doomed->id, kX, false, -1.0},
        {999999, kX, false, -1.0},
        {m_other + 1, kX, false, -1.0},
        {-1, kX, false, -1.0},
        {-2, kX, false, -1.0},
        {-5, kX, false, -1.0},
        {INT_MIN, kX, false, -1.0},
    };
    for (const SCase& c : cases) {
        Variable_TargetNotFound = !c.found;
        const SRead read = Read(c.target, c.id);
        EXPECT_EQ(read.found, c.found) << c.target;
        EXPECT_EQ(read.value, c.value) << c.target;
        EXPECT_EQ(Variable_TargetNotFound, !c.found) << c.target;
    }

    // A variable id that names nothing finds the instance but reads nothing.
    const SRead unnamed = Read(awake->id, 500);
    // False has two causes, and the flag tells them apart. The last case above left it true, so
    // finding the instance must have cleared it although the variable could not be read.
    EXPECT_FALSE(unnamed.found);
    EXPECT_FALSE(Variable_TargetNotFound);
}

TEST_F(VariableAccessTest, NoUsableInstanceSetsTheFlag)
{
    Add(m_child, 1.0f)->marked = true;
    Add(m_child, 2.0f)->marked = true;
    EXPECT_FALSE(Read(m_child, kX).found);
    EXPECT_TRUE(Variable_TargetNotFound);
    EXPECT_FALSE(Read(kVariableTargetAll, kX).found);
    EXPECT_TRUE(Variable_TargetNotFound);
    EXPECT_EQ(std::string(Variable_TargetObjectName(kVariableTargetAll)), "<unknown_object>");

    // The reads above left the flag true, so it is lowered here to show that a slot read does not
    // raise it.
    Variable_TargetNotFound = false;
    EXPECT_FALSE(ReadSlot(m_child).found);
    EXPECT_FALSE(Variable_TargetNotFound) << "slot reads leave the flag alone";

    // Without a current room there is no active list to walk, and the read must answer not found
    // instead of following the null pointer.
    Run_CurrentRoom = nullptr;
    EXPECT_FALSE(Read(kVariableTargetAll, kX).found);
    EXPECT_TRUE(Variable_TargetNotFound);
}

// An instance changed to B during the stage is still in A's lists: a read
// of B finds it in the pending object changes, of B's parent too, but a
// slot read only by B's own index.
TEST_F(VariableAccessTest, ObjectChangedDuringTheStage)
{
    CInstance* changed = Add(m_other, 5.0f);
    changed->ChangeObject(m_child);
    // The reads below depend on the change still being queued; once it was applied they would no
    // longer exercise the pending list.
    ASSERT_TRUE(Run_IsQueued(&Run_PendingObjectChanges, changed));

    EXPECT_EQ(Read(m_child, kX).value, 5.0);
    EXPECT_EQ(Read(m_parent, kX).value, 5.0);
    EXPECT_TRUE(ReadSlot(m_child).found);
    EXPECT_EQ(ReadSlot(m_child).value, 5.0);
    EXPECT_FALSE(ReadSlot(m_parent).found);
    EXPECT_TRUE(ReadSlot(m_other).found) << "A's list still holds it";

    // One that no list holds yet is found through the pending activations
    // in the same way.
    changed->marked = true;
    // Kept out of the object's lists and then queued by hand, so the reads by object can reach it
    // only as a pending activation. The changed instance is marked by now, hence 6.0 and not 5.0.
    CInstance* woken = Add(m_child, 6.0f, false);
    Run_QueueInstance(&Run_PendingActivations, woken);
    EXPECT_EQ(Read(m_parent, kX).value, 6.0);
    EXPECT_FALSE(ReadSlot(m_parent).found);
    EXPECT_EQ(ReadSlot(m_child).value, 6.0);
}

// Parent links come from the game data: a cycle must not hang the search
// of the pending lists.
TEST_F(VariableAccessTest, ParentCycleEndsTheSearch)
{
    CInstance* changed = Add(m_other, 5.0f);
    changed->ChangeObject(m_child);
    CObject* parent = ObjectTable->Find(m_parent);
    // Child and parent now point at each other. No object in the loop has the index m_other + 7,
    // so the walk up from the pending instance never meets its target and has to stop by itself.
    parent->parentObject = ObjectTable->Find(m_child);
    EXPECT_FALSE(Read(m_other + 7, kX).found);
    EXPECT_EQ(Read(m_parent, kX).value, 5.0);
    // The loop is opened again so that the teardown does not meet it.
    parent->parentObject = nullptr;
}

// ================================================================ writes ===

TEST_F(VariableAccessTest, WritesEveryInstanceOnce)
{
    CInstance* a = Add(m_child, 1.0f);
    CInstance* b = Add(m_child, 2.0f);
    CInstance* sleeping = Add(m_child, 3.0f);
    CInstance* doomed = Add(m_child, 4.0f);
    CInstance* unrelated = Add(m_other, 5.0f);
    CInstance* joining = Add(m_other, 6.0f);
    sleeping->deactivated = true;
    doomed->marked = true;
    // Re-activated this stage, and changed to the child object this stage.
    CInstance* woken = Add(m_child, 7.0f);
    // The two assignments leave the instance active. It is in the child's own list and, once
    // queued, among the pending activations too, so it would be written twice if the lists were
    // not checked against each other.
    woken->deactivated = true;
    woken->deactivated = false;
    Run_QueueInstance(&Run_PendingActivations, woken);
    // This one sits in two pending lists at once, the object changes and the activations, while
    // the lists of its old object still hold it.
    joining->ChangeObject(m_child);
    Run_QueueInstance(&Run_PendingActivations, joining);

    EXPECT_TRUE(Write(m_parent, kX, 50.0));
    for (CInstance* i : {a, b, woken, joining}) {
        EXPECT_EQ(i->x, 50.0f) << i->id;
        EXPECT_EQ(Writes[i], 1) << i->id;
    }
    // Looked up with count, because indexing the map would insert an entry for an instance that
    // was never written.
    for (CInstance* i : {sleeping, doomed, unrelated}) EXPECT_EQ(Writes.count(i), 0u) << i->id;

    // Slot writes do not pass through SetX, so the result is judged by the stored values and not
    // by Writes. The sleeping instance keeps the 3.0 that Add gave it.
    EXPECT_TRUE(Write(kVariableTargetAll, kSlotId, 8.0));
    ScriptValue out;
    for (CInstance* i : {a, b, unrelated, woken}) {
        ASSERT_TRUE(Variable_GetValue(i, kSlotId, kArrayNoIndex, &out));
        EXPECT_EQ(out.real, 8.0) << i->id;
    }
    ASSERT_TRUE(Variable_GetValue(sleeping, kSlotId, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 3.0);

    // By id: a deactivated instance is written.
    EXPECT_TRUE(Write(sleeping->id, kX, 9.0));
    EXPECT_EQ(sleeping->x, 9.0f);
    EXPECT_EQ(Error_GetLastError(), std::string());
}

TEST_F(VariableAccessTest, ReadOnlyAndRefusedWritesReportNothing)
{
    CInstance* a = Add(m_child, 1.0f);
    const int32_t id = a->id;
    EXPECT_FALSE(Write(m_child, kId, 3.0));
    EXPECT_EQ(a->id, id);
    // The gap at -3 is deliberate: that number is kVariableTargetAll, which is a valid target.
    for (int32_t target : {-1, -2, -4, -5, INT_MIN}) EXPECT_FALSE(Write(target, kX, 3.0)) << target;
    EXPECT_EQ(a->x, 1.0f);
    EXPECT_EQ(Error_GetLastError(), std::string());
    EXPECT_EQ(m_errors.Logged(), "");
}

TEST_F(VariableAccessTest, WritesWithNoInstanceAreFatal)
{
    CInstance* doomed = Add(m_child, 1.0f);
    doomed->marked = true;
    ObjectTable->Find(m_child)->SetName("obj_child");
    // The messages below spell these numbers out, so the test stops here if the objects or the
    // first instance id are numbered differently.
    ASSERT_EQ(m_child, 1);
    ASSERT_EQ(m_other, 2);
    ASSERT_EQ(doomed->id, 100000);
    // Targets 1 and 7 are reported with an object name, "(null)" where no such object exists,
    // while 100000 and 123456 are reported by number alone. 100000 does belong to an instance, but
    // a marked one counts as missing.
    struct SCase {
        int32_t target;
        const char* message;
    } cases[] = {
        {1, "Unable to find any instance for object index '1' name 'obj_child'"},
        {7, "Unable to find any instance for object index '7' name '(null)'"},
        {100000, "Unable to find any instance for object index '100000'"},
        {123456, "Unable to find any instance for object index '123456'"},
    };
    for (const SCase& c : cases) {
        // The error state is reset for each case, so the message compared comes from this write
        // and not from the one before.
        Error_ClearLastError();
        Error_Quitting = false;
        EXPECT_FALSE(Write(c.target, kX, 2.0)) << c.target;
        EXPECT_STREQ(Error_GetLastError(), c.message);
    }

    Error_ClearLastError();
    Error_Quitting = false;
    Run_CurrentRoom = nullptr;
    EXPECT_FALSE(Write(kVariableTargetAll, kX, 2.0));
    EXPECT_EQ(Error_GetLastError(), std::string("Unable to find any instance for object index '-3'"));
    EXPECT_EQ(doomed->x, 1.0f);
}

// A slot write to an object reaches the instances in its list and those changing to exactly that
// object. It passes over pending activations, which a slot read does search, and does not climb to
// parents or descend from them.
TEST_F(VariableAccessTest, SlotWrites)
{
    CInstance* a = Add(m_child, 1.0f);
    CInstance* woken = Add(m_child, 2.0f, false);
    CInstance* changed = Add(m_other, 3.0f);
    CInstance* toParent = Add(m_other, 4.0f);
    Run_QueueInstance(&Run_PendingActivations, woken);
    changed->ChangeObject(m_child);
    toParent->ChangeObject(m_parent);

    ScriptValue value = ScriptValue::FromReal(9.0);
    EXPECT_TRUE(Variable_SetSlotOnTarget(m_child, kSlot, kArrayNoIndex, &value));
    ScriptValue out;
    for (CInstance* i : {a, changed}) {
        ASSERT_TRUE(Variable_GetSlotFromTarget(i->id, kSlot, kArrayNoIndex, &out));
        EXPECT_EQ(out.real, 9.0) << i->id;
    }
    for (CInstance* i : {woken, toParent}) {
        ASSERT_TRUE(Variable_GetSlotFromTarget(i->id, kSlot, kArrayNoIndex, &out));
        // The woken instance still holds 2.0 and the one changed to the parent 4.0, as Add stored
        // them.
        EXPECT_NE(out.real, 9.0) << i->id;
    }

    // Nothing to write is no error; negative targets other than all are
    // refused.
    EXPECT_TRUE(Variable_SetSlotOnTarget(m_other + 9, kSlot, kArrayNoIndex, &value));
    EXPECT_TRUE(Variable_SetSlotOnTarget(777777, kSlot, kArrayNoIndex, &value));
    EXPECT_FALSE(Variable_SetSlotOnTarget(-1, kSlot, kArrayNoIndex, &value));
    // Writing to all goes by the room's active list, which holds the woken instance too, so the
    // write that missed it by object reaches it here.
    EXPECT_TRUE(Variable_SetSlotOnTarget(kVariableTargetAll, kSlot, 1, &value));
    ASSERT_TRUE(Variable_GetSlotFromTarget(woken->id, kSlot, 1, &out));
    EXPECT_EQ(out.real, 9.0);
    EXPECT_EQ(Error_GetLastError(), std::string());
}

// ================================================================= names ===

TEST_F(VariableAccessTest, TargetObjectNames)
{
    // Added first, so it is the instance whose object names the target for all. The child was
    // never given a name and answers with a default one built from its index, 1.
    CInstance* first = Add(m_parent, 1.0f);
    CInstance* doomed = Add(m_child, 2.0f);
    doomed->marked = true;
    struct SCase {
        int32_t target;
        const char* name;
    } cases[] = {
        {kVariableTargetAll, "obj_parent"},
        {m_parent, "obj_parent"},
        {m_child, "__newobject1"},
        {5, "<undefined>"},
        {-2, "<unknown_object>"},
        {-1, "<unknown_object>"},
        {first->id, "obj_parent"},
        {doomed->id, "<unknown_object>"},
        {424242, "<unknown_object>"},
    };
    for (const SCase& c : cases) {
        EXPECT_STREQ(Variable_TargetObjectName(c.target), c.name) << c.target;
        // SetUp lowered the flag, and looking up a name leaves it so even for targets that name
        // nothing.
        EXPECT_FALSE(Variable_TargetNotFound) << c.target;
    }
}
