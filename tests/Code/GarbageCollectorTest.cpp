// The garbage collector: roots, marking, the sweep, the owner stack, the
// shutdown pass and the stress switch.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Base/ObjectTestSupport.h"
#include "Base/ZQObjectBase.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_StandardObjects.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Variable/Variable.h"

namespace {

// Adds to the shared heap fixture a clearing of the global pointers these tests set, because the
// collector takes them as roots and an object named by one would live on into the next test.
class GarbageCollectorTest : public CObjectHeapTest {
protected:
    void TearDown() override
    {
        // The globals are cleared before the base TearDown, so its work runs with none of them
        // still naming an object of the finished test.
        GlobalObject = nullptr;
        GlobalScope = nullptr;
        // The array holds the addresses of the global pointers, so the extra dereference writes
        // the globals themselves and leaves the array as it is.
        for (int32_t i = 0; i < JS_StandardObjectGlobalCount; ++i) *JS_StandardObjectGlobals[i] = nullptr;
        CObjectHeapTest::TearDown();
    }
};

// A rooted object that dies when its root goes, with a dispose counter.
ZQObjectBase* NewDisposable()
{
    ZQObjectBase* o = NewRootedObject();
    // The dispose function is an object in the table too, held by the "dispose" property, so each
    // object made here accounts for two table entries.
    GiveDispose(o);
    return o;
}

TEST_F(GarbageCollectorTest, CollectionOffFreesNothingAndKeepsNoOwners)
{
    GC_Enabled = false;
    ZQObjectBase* garbage = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    const int32_t count = GlobalObjectTable.count;
    // The epoch is compared as well as the count: a count alone could also stay equal after a
    // collection that found nothing to free, while an unmoved epoch shows that none took place.
    const uint32_t epoch = CollectionEpoch;
    GC_Collect(nullptr);
    EXPECT_EQ(GlobalObjectTable.count, count);
    EXPECT_EQ(CollectionEpoch, epoch);
    EXPECT_TRUE(IsLive(garbage));
    // With collection off the push is dropped, so the owner reads as null and the pop that follows
    // meets an empty stack, which it must tolerate.
    GC_PushOwner(garbage);
    EXPECT_EQ(GC_GetOwner(), nullptr);
    GC_PopOwner();
    // The flag is global state, so the test that turned it off also turns it back on.
    GC_Enabled = true;
}

// Each case links a target into the object graph one way; the target must
// survive a collection while the link holds and go once the link is cut.
struct SReachCase {
    // Names the case in the failure messages, since all cases run through the same expectations.
    const char* how;
    // Makes the link from a fresh rooted holder (or a global) to target.
    void (*link)(ZQObjectBase* holder, ZQObjectBase* target);
    // Undoes what link did to the holder or the global, and must leave no other path to the
    // target, or the second collection would keep it.
    void (*cut)(ZQObjectBase* holder);
};

// Builds a path of two steps, from the holder's "f" property to a function and from the function's
// scope or bound self to the target. Overwriting "f" therefore cuts off the function and the
// target together.
void SetFunctionValue(ZQObjectBase* holder, ZQObjectBase* target, bool bound)
{
    // Nothing refers to the new function until the next statement stores it in the holder, so no
    // other object may be registered in between: under the stress switch that could collect it.
    auto* function = new CScriptRef(0, KIND_UNSET);
    holder->AddObjectProperty("f", function, 0);
    ScriptValue& v = bound ? function->boundSelf : function->scope;
    v.kind = KIND_OBJECT;
    v.obj = target;
}

const SReachCase kReachCases[] = {
    {"property", [](ZQObjectBase* h, ZQObjectBase* t) { h->AddObjectProperty("p", t, 0); },
     [](ZQObjectBase* h) { h->AddNullProperty("p", 0); }},
    {"accessor value",
     [](ZQObjectBase* h, ZQObjectBase* t) {
         h->AddObjectProperty("p", t, 0);
         // Only the kind changes and the object pointer stays, so this case checks that marking
         // follows an accessor's pointer as it does a plain object's.
         h->GetPropertyByName("p")->kind = KIND_ACCESSOR;
     },
     [](ZQObjectBase* h) { h->AddNullProperty("p", 0); }},
    {"slot",
     [](ZQObjectBase* h, ZQObjectBase* t) {
         h->slots = static_cast<ScriptValue*>(MemoryManager_Alloc(2 * sizeof(ScriptValue), __FILE__, __LINE__, true));
         h->slotCount = h->slotCapacity = 2;
         // The target goes into the second of two slots, so a scan that stopped after the first
         // would lose it. The cut changes only the kind: the old pointer stays in the slot and
         // must no longer count as a reference.
         h->slots[1].kind = KIND_OBJECT;
         h->slots[1].obj = t;
     },
     [](ZQObjectBase* h) { h->slots[1].kind = KIND_UNDEFINED; }},
    {"prototype", [](ZQObjectBase* h, ZQObjectBase* t) { h->prototype = t; },
     [](ZQObjectBase* h) { h->prototype = nullptr; }},
    {"outer scope", [](ZQObjectBase* h, ZQObjectBase* t) { h->outerScope = t; },
     [](ZQObjectBase* h) { h->outerScope = nullptr; }},
    {"function scope", [](ZQObjectBase* h, ZQObjectBase* t) { SetFunctionValue(h, t, false); },
     [](ZQObjectBase* h) { h->AddNullProperty("f", 0); }},
    {"function bound self", [](ZQObjectBase* h, ZQObjectBase* t) { SetFunctionValue(h, t, true); },
     [](ZQObjectBase* h) { h->AddNullProperty("f", 0); }},
    {"GlobalObject", [](ZQObjectBase*, ZQObjectBase* t) { GlobalObject = t; },
     [](ZQObjectBase*) { GlobalObject = nullptr; }},
    {"global scope chain",
     [](ZQObjectBase* h, ZQObjectBase* t) {
         // The holder becomes the global scope before it loses its root, so it is held at every
         // moment. The finished path is GlobalScope, holder, outer scope, property, target, and
         // clearing GlobalScope alone releases all of it.
         GlobalScope = h;
         Unroot(h);
         h->outerScope = NewRootedObject();
         h->outerScope->AddObjectProperty("runtime global", t, 0);
         // The outer scope was made rooted so that it could be filled; without this it would keep
         // the target alive after the cut.
         Unroot(h->outerScope);
     },
     [](ZQObjectBase*) { GlobalScope = nullptr; }},
    {"Object prototype", [](ZQObjectBase*, ZQObjectBase* t) { JS_ObjectPrototype = t; },
     [](ZQObjectBase*) { JS_ObjectPrototype = nullptr; }},
    {"Function prototype", [](ZQObjectBase*, ZQObjectBase* t) { JS_FunctionPrototype = t; },
     [](ZQObjectBase*) { JS_FunctionPrototype = nullptr; }},
};

TEST_F(GarbageCollectorTest, EveryKindOfReferenceKeepsItsTargetAlive)
{
    for (const SReachCase& c : kReachCases) {
        // The log is shared by all cases, so it starts from zero here and the expected calls of 0
        // and then 1 belong to this case alone.
        DisposeLog() = SDisposeLog{};
        ZQObjectBase* holder = NewRootedObject();
        ZQObjectBase* target = NewDisposable();
        c.link(holder, target);
        // The root goes only after the link is made, so a collection set off by a registration
        // inside link cannot free the target early.
        Unroot(target);
        GC_Collect(nullptr);
        EXPECT_TRUE(IsLive(target)) << c.how;
        // A live object must also carry the current epoch, which shows that this collection marked
        // it and did not merely fail to sweep it.
        EXPECT_EQ(target->markEpoch, CollectionEpoch) << c.how;
        EXPECT_EQ(DisposeLog().calls, 0) << c.how;
        c.cut(holder);
        GC_Collect(nullptr);
        EXPECT_TRUE(IsOnFreeList(target)) << c.how;
        EXPECT_EQ(DisposeLog().calls, 1) << c.how;
        EXPECT_TRUE(ObjectHeap_Validate()) << c.how;
        GlobalScope = nullptr;
        // In most cases the holder is still rooted at this point. Dropping the roots and
        // collecting lets the next case start without leftovers.
        TestRoots().clear();
        GC_Collect(nullptr);
    }
}

// The two objects refer to each other by property, by prototype and by outer scope, so each always
// has a reference to it. Only reachability from a root can show that they are dead.
TEST_F(GarbageCollectorTest, UnreachableCycleIsFreedInOneCollection)
{
    ZQObjectBase* a = NewDisposable();
    ZQObjectBase* b = NewDisposable();
    a->AddObjectProperty("next", b, 0);
    b->AddObjectProperty("next", a, 0);
    a->prototype = b;
    b->outerScope = a;
    ZQObjectBase* kept = NewRootedObject();
    // Replacing the whole root list drops both cycle members at once and leaves the kept object as
    // the one root.
    TestRoots() = {kept};
    GC_Collect(nullptr);
    EXPECT_TRUE(IsOnFreeList(a));
    EXPECT_TRUE(IsOnFreeList(b));
    EXPECT_TRUE(IsLive(kept));
    EXPECT_EQ(DisposeLog().calls, 2);
    // Their "dispose" functions went with them.
    EXPECT_EQ(GlobalObjectTable.count, 1);
}

TEST_F(GarbageCollectorTest, DisposeFunctionBelowItsObjectInTheTableStillRuns)
{
    ZQObjectBase* filler = NewRootedObject();
    ZQObjectBase* dying = NewRootedObject();
    Unroot(filler);
    // Freeing the filler opens a place in the table below the dying object, which the dispose
    // function made next is meant to take. A sweep going up the table then meets the function
    // before the object that needs it.
    ZQObjectBase::Free(filler);
    GiveDispose(dying);
    CScriptRef* function = static_cast<CScriptRef*>(dying->GetPropertyByName("dispose")->obj);
    // Checks the setup itself: if the function had landed above its object, the test would pass
    // without trying the order it is about.
    ASSERT_LT(function->tableIndex, dying->tableIndex);
    Unroot(dying);
    GC_Collect(nullptr);
    EXPECT_EQ(DisposeLog().calls, 1);
    EXPECT_EQ(GlobalObjectTable.count, 0);
}

// Swept objects' maps and cells serve the next objects: through rounds of
// making and collecting, the cells in use are those of live objects' maps,
// new maps come back empty whatever their last owner held (strings
// included), and a purge gives everything kept back.
TEST_F(GarbageCollectorTest, SweptMapsAndCellsServeTheNextObjectsEmpty)
{
    const int32_t cellsBefore = ObjectHeap_PropertyCellsInUse();
    const char* names[] = {"sa", "sb", "sc", "sd", "se", "sf", "sg", "sh"};
    // Later rounds build their objects from what earlier rounds gave up, so the checks for empty
    // maps have something to catch only from the second round on.
    for (int32_t round = 0; round < 3; ++round) {
        std::vector<ZQObjectBase*> made;
        for (int32_t i = 0; i < 300; ++i) {
            ZQObjectBase* o = NewRootedObject();
            EXPECT_TRUE(o->properties == nullptr) << "round " << round;
            o->ReserveProperties(i % 12);
            // Reserving for zero properties, as when i is 0 or 12, may leave the object without a
            // map, so the count is read only where one exists.
            if (o->properties != nullptr) {
                EXPECT_EQ(o->properties->Count(), 0) << "round " << round;
            }
            // Counts run from 0 to 11 but there are 8 names, so high k values write a name again:
            // k = 9 writes "sb" as k = 1 did. The list length is even, so a repeated name gets the
            // same kind and, for reals, the same value.
            for (int32_t k = 0; k < i % 12; ++k) {
                if (k % 2 == 0) o->AddStringProperty(names[k % 8], "text", VALUE_FLAG_ENUMERABLE);
                else o->AddRealProperty(names[k % 8], round * 1000 + i, VALUE_FLAG_ENUMERABLE);
            }
            made.push_back(o);
        }
        EXPECT_TRUE(ObjectHeap_Validate());
        // Every other object dies; the survivors' values are untouched.
        for (size_t i = 0; i < made.size(); i += 2) Unroot(made[i]);
        GC_Collect(nullptr);
        EXPECT_TRUE(ObjectHeap_Validate());
        for (size_t i = 1; i < made.size(); i += 2) {
            ASSERT_TRUE(IsLive(made[i]));
            // "sb" is written at k = 1, so it exists only on objects with at least two properties.
            // In round 2, object 7 must still read 2007.
            if (i % 12 > 1) {
                EXPECT_EQ(made[i]->GetPropertyByName("sb")->real, round * 1000 + int32_t(i));
            }
        }
        for (size_t i = 1; i < made.size(); i += 2) Unroot(made[i]);
        GC_Collect(nullptr);
        // Both halves are dead by now, so any cell above the starting count would be one that a
        // swept map failed to give back.
        EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore) << "round " << round;
    }
    ZQObjectBase::PurgeFreeList();
    EXPECT_TRUE(ObjectHeap_Validate());
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore);
}

TEST_F(GarbageCollectorTest, ObjectHeldOnlyByAGridLivesUntilTheGridIsDestroyed)
{
    const int32_t index = DS_CreateGrid(3, 2);
    ASSERT_GE(index, 0);
    ZQObjectBase* held = NewDisposable();
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = held;
    int32_t length = 0;
    // The cell is the last one in both directions of a 3 by 2 grid, so marking must cover the
    // whole grid to find the object.
    ASSERT_TRUE(Grid_SetCell(DS_GetGridTable(&length)[index], 2, 1, &value));
    Unroot(held);
    for (int frame = 0; frame < 3; ++frame) GC_Collect(nullptr);
    EXPECT_TRUE(IsLive(held));
    EXPECT_EQ(DisposeLog().calls, 0);

    CDS_Grid** grids = DS_GetGridTable(&length);
    delete grids[index];
    // The entry must be nulled along with the delete, because the next collection looks through
    // the grid table and would otherwise follow a pointer to a destroyed grid.
    grids[index] = nullptr;
    GC_Collect(nullptr);
    EXPECT_TRUE(IsOnFreeList(held));
    EXPECT_EQ(DisposeLog().calls, 1);
    EXPECT_EQ(DisposeLog().lastSelf, held);
}

TEST_F(GarbageCollectorTest, ObjectHeldOnlyByAListLivesUntilTheListIsDestroyed)
{
    const int32_t index = DS_CreateList();
    ASSERT_GE(index, 0);
    ZQObjectBase* held = NewDisposable();
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = held;
    const ScriptValue one = ScriptValue::FromReal(1);
    ASSERT_TRUE(DS_GetList(index)->Add(&one));
    // The object is stored behind a plain number, so marking has to go past an element that holds
    // no reference.
    ASSERT_TRUE(DS_GetList(index)->Add(&value));
    Unroot(held);
    for (int frame = 0; frame < 3; ++frame) GC_Collect(nullptr);
    EXPECT_TRUE(IsLive(held));
    EXPECT_EQ(DisposeLog().calls, 0);

    ASSERT_TRUE(DS_DestroyList(index));
    GC_Collect(nullptr);
    EXPECT_TRUE(IsOnFreeList(held));
    EXPECT_EQ(DisposeLog().calls, 1);
}

// Each case stores a value in a new structure of one kind, in one place,
// and destroys that structure by its index.
struct SStructureCase {
    const char* where;
    // The new structure's index, or -1.
    int32_t (*store)(const ScriptValue* value);
    // Must release everything store made, since the object is expected to die at the next
    // collection after it.
    bool (*destroy)(int32_t index);
};

// Fills the other half of a key and value or value and priority pair. It holds no object, so the
// tested value sits in exactly one place.
const ScriptValue kPlain = ScriptValue::FromReal(1);

const SStructureCase kStructureCases[] = {
    {"map value",
     [](const ScriptValue* v) {
         // The && binds tighter than the conditional, so a failed creation skips the lookup and a
         // failed Add gives -1 as well; the test asserts on both through the index.
         const int32_t i = DS_MapCreate();
         return i >= 0 && DS_FindMap(i)->Add(&kPlain, v) ? i : -1;
     },
     DS_DestroyMap},
    {"map key",
     [](const ScriptValue* v) {
         const int32_t i = DS_MapCreate();
         return i >= 0 && DS_FindMap(i)->Add(v, &kPlain) ? i : -1;
     },
     DS_DestroyMap},
    {"list",
     [](const ScriptValue* v) {
         const int32_t i = DS_CreateList();
         return i >= 0 && DS_FindList(i)->Add(v) ? i : -1;
     },
     DS_DestroyList},
    {"stack",
     [](const ScriptValue* v) {
         const int32_t i = DS_StackCreate();
         return i >= 0 && DS_FindStack(i)->Push(v) ? i : -1;
     },
     DS_DestroyStack},
    {"queue",
     [](const ScriptValue* v) {
         const int32_t i = DS_QueueCreateEmpty();
         return i >= 0 && DS_FindQueue(i)->Enqueue(v) ? i : -1;
     },
     DS_DestroyQueue},
    {"grid",
     [](const ScriptValue* v) {
         const int32_t i = DS_CreateGrid(2, 2);
         return i >= 0 && Grid_SetCell(DS_FindGrid(i), 1, 1, v) ? i : -1;
     },
     DS_DestroyGrid},
    {"priority value",
     [](const ScriptValue* v) {
         const int32_t i = DS_PriorityCreate();
         return i >= 0 && DS_FindPriority(i)->Add(v, &kPlain) ? i : -1;
     },
     DS_DestroyPriority},
    {"priority",
     [](const ScriptValue* v) {
         // The same call as in the case above with the arguments exchanged, so the object is now
         // what the entry is ordered by and must be marked there too.
         const int32_t i = DS_PriorityCreate();
         return i >= 0 && DS_FindPriority(i)->Add(&kPlain, v) ? i : -1;
     },
     DS_DestroyPriority},
};

// Under the stress switch every registration collects, so an object only a
// structure holds is checked at every allocation until the structure goes.
TEST_F(GarbageCollectorTest, ObjectHeldOnlyByAStructureLivesUntilItIsDestroyed)
{
    for (const SStructureCase& c : kStructureCases) {
        DisposeLog() = SDisposeLog{};
        ZQObjectBase* held = NewDisposable();
        ScriptValue value;
        value.kind = KIND_OBJECT;
        value.obj = held;
        const int32_t index = c.store(&value);
        ASSERT_GE(index, 0) << c.where;
        Unroot(held);

        // Switched on only once the object is stored and unrooted, so from here on the structure
        // alone stands between it and each collection.
        GC_SetStressInterval(1);
        // This object is a control. Nothing holds it, so its death proves that collections ran and
        // that the survival of the held object means something.
        ZQObjectBase* garbage = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        for (int i = 0; i < 3; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
        EXPECT_FALSE(IsLive(garbage)) << c.where << ": no collection ran";
        EXPECT_TRUE(IsLive(held)) << c.where;
        EXPECT_EQ(DisposeLog().calls, 0) << c.where;

        ASSERT_TRUE(c.destroy(index)) << c.where;
        // This registration is there for the collection it sets off, the first one after the
        // structure is gone.
        ZQObjectBase::Alloc(0, KIND_UNSET, false);
        GC_SetStressInterval(0);
        EXPECT_TRUE(IsOnFreeList(held)) << c.where;
        EXPECT_EQ(DisposeLog().calls, 1) << c.where;
    }
}

TEST_F(GarbageCollectorTest, AnInstancesObjectsGoWhenTheInstanceIsDeleted)
{
    auto* instance = new CInstance(100001, 0, false, 16, 32);
    ASSERT_TRUE(IsLive(instance));
    ZQObjectBase* variable = NewDisposable();
    instance->AddObjectProperty("held", variable, 0);
    Unroot(variable);
    // The instance was given no root by this test, yet it must survive and keep what its
    // properties hold.
    GC_Collect(nullptr);
    EXPECT_TRUE(IsLive(instance));
    EXPECT_TRUE(IsLive(variable));

    // Shutdown and Free leave instances to their room.
    GC_FreeAllObjects();
    ZQObjectBase::Free(instance);
    EXPECT_TRUE(IsLive(instance));
    // The one entry left is the instance: the variable and its dispose function went in the
    // shutdown pass.
    EXPECT_EQ(GlobalObjectTable.count, 1);

    // A fresh object is needed because the shutdown freed the first one, whose pointer the
    // property still held until it is overwritten below. The shutdown called no dispose, so the
    // final count of 1 comes from this object.
    variable = NewDisposable();
    instance->AddObjectProperty("held", variable, 0);
    Unroot(variable);
    delete instance;
    GC_Collect(nullptr);
    EXPECT_TRUE(IsOnFreeList(variable));
    EXPECT_EQ(DisposeLog().calls, 1);
}

TEST_F(GarbageCollectorTest, LongChainsAreMarkedWithoutDeepRecursion)
{
    // A collection at every registration would make this quadratic.
    GC_SetStressInterval(0);
    // A marker that called itself once per link would need 200000 nested calls here, which is what
    // the length is meant to rule out.
    constexpr int kLength = 200000;
    ZQObjectBase* head = NewRootedObject();
    ZQObjectBase* tail = head;
    for (int i = 1; i < kLength; ++i) {
        ZQObjectBase* next = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        tail->outerScope = next;
        tail = next;
    }
    GC_Collect(nullptr);
    // The head is counted too, since the loop starts at 1, so the chain has exactly kLength
    // objects and each must be marked once.
    EXPECT_EQ(GC_MarkCount, kLength);
    EXPECT_EQ(GlobalObjectTable.count, kLength);
    TestRoots().clear();
    GC_Collect(nullptr);
    EXPECT_EQ(GlobalObjectTable.count, 0);
}

// Random graphs over every kind of edge, some objects with far more
// properties than a scan asks for ahead and more children than the walk
// holds in flight, several roots reaching into one another: a collection
// keeps exactly what a plain walk from the roots reaches, counts each of
// those once and clears their dispose-done flags.
TEST_F(GarbageCollectorTest, CollectionKeepsExactlyWhatAPlainWalkReaches)
{
    GC_SetStressInterval(0);
    // A fixed seed gives the same graphs on every run, so a failure reported for a round and
    // object can be reproduced.
    std::mt19937 random(17);
    constexpr int kSlots = 3;
    for (int round = 0; round < 6; ++round) {
        const int n = 400 + 300 * round;
        // Even rounds are sparse, with at most 3 edges per object and so many unreachable ones;
        // odd rounds allow up to 60 edges. The object count grows from 400 to 1900.
        const int maxEdges = round % 2 == 0 ? 3 : 60;
        std::vector<ZQObjectBase*> objects;
        for (int i = 0; i < n; ++i) objects.push_back(NewRootedObject());
        // Each object's targets by property, then prototype, outer scope
        // and slots (-1: none).
        std::vector<std::vector<int>> targets(n);
        for (int from = 0; from < n; ++from) {
            ZQObjectBase* o = objects[from];
            // Set on every object beforehand, so the later check can tell that marking cleared the
            // flag.
            o->flags |= OBJECT_FLAG_DISPOSE_DONE;
            // Entry 0 is the prototype, 1 the outer scope and 2 to 4 the slots. Each place holds
            // one reference, so a later edge replaces an earlier one and only the last counts;
            // with e = 7, a slot edge lands in slot 1, entry 3.
            int held[2 + kSlots] = {-1, -1, -1, -1, -1};
            const int count = int(random() % (maxEdges + 1));
            for (int e = 0; e < count; ++e) {
                const int to = int(random() % n);
                const int how = int(random() % 4);
                if (how == 0) {
                    // The edge number makes the name unique within the object, so no property
                    // replaces another and every such target can be recorded at once.
                    o->AddObjectProperty(("p" + std::to_string(e)).c_str(), objects[to], 0);
                    targets[from].push_back(to);
                } else if (how < 3) {
                    (how == 1 ? o->prototype : o->outerScope) = objects[to];
                    held[how - 1] = to;
                } else {
                    held[2 + e % kSlots] = to;
                }
            }
            // Slots last: with a slot array, a property added by name may
            // land in it.
            for (int k = 0; k < kSlots; ++k) {
                if (held[2 + k] < 0) continue;
                if (o->slots == nullptr) {
                    o->slots = static_cast<ScriptValue*>(
                        MemoryManager_Alloc(kSlots * sizeof(ScriptValue), __FILE__, __LINE__, true));
                    o->slotCount = o->slotCapacity = kSlots;
                }
                o->slots[k].kind = KIND_OBJECT;
                o->slots[k].obj = objects[held[2 + k]];
            }
            for (int to : held)
                if (to >= 0) targets[from].push_back(to);
        }
        std::vector<int> roots;
        // The same object may be drawn twice, and roots may reach one another, so marking has to
        // cope with an object it has already seen.
        for (int r = 0; r < 1 + round; ++r) roots.push_back(int(random() % n));
        std::vector<bool> reached(n, false);
        std::vector<int> stack = roots;
        int reachedCount = 0;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            if (reached[i]) continue;
            reached[i] = true;
            reachedCount += 1;
            for (int to : targets[i]) stack.push_back(to);
        }
        // Every object was rooted when made, so the list must be emptied before the chosen roots
        // go in, or nothing would be garbage.
        TestRoots().clear();
        for (int r : roots) TestRoots().push_back(objects[r]);
        GC_Collect(nullptr);
        EXPECT_EQ(GC_MarkCount, reachedCount) << "round " << round;
        EXPECT_EQ(GlobalObjectTable.count, reachedCount) << "round " << round;
        // With the count equal, the reached objects are all that is live
        // (the others may be gone and are not read).
        for (int i = 0; i < n; ++i) {
            if (!reached[i]) continue;
            ASSERT_TRUE(IsLive(objects[i])) << "round " << round << ", object " << i;
            EXPECT_EQ(objects[i]->flags & OBJECT_FLAG_DISPOSE_DONE, 0u) << "object " << i;
        }
        TestRoots().clear();
        GC_Collect(nullptr);
        ASSERT_EQ(GlobalObjectTable.count, 0);
    }
}

TEST_F(GarbageCollectorTest, TableEndNotOnAWordBoundaryIsNeverReadPast)
{
    // 289 registrations grow the table 128 -> 192 -> 288 -> 432 entries;
    // 432 is not a multiple of 32.
    std::vector<ZQObjectBase*> objects;
    for (int i = 0; i < 289; ++i) objects.push_back(NewRootedObject());
    // The 289th registration is the first that 288 entries cannot hold. Of the resulting 432
    // entries, 13 words of 32 cover 416 and the last 16 fill only half a word.
    ASSERT_EQ(GlobalObjectTable.capacity, 432);
    // The first and the last object registered survive, so the sweep must get both ends of the
    // used range right.
    TestRoots() = {objects[0], objects[288]};
    GC_Collect(nullptr);
    EXPECT_EQ(GlobalObjectTable.count, 2);
    EXPECT_TRUE(IsLive(objects[288]));
}

// Kept outside the function because a dispose method has a fixed signature with no place for a
// test's own counter.
int DisposeAllocations = 0;

// A "dispose" method that makes new objects and asks for a collection.
void AllocatingDispose(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    DisposeAllocations += 1;
    for (int i = 0; i < 40; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false);
    // This request comes while a collection is already sweeping. The count the test expects
    // afterwards shows that it must not free the 40 unrooted objects just made.
    GC_Collect(nullptr);
}

TEST_F(GarbageCollectorTest, DisposeMayAllocateDuringTheSweep)
{
    DisposeAllocations = 0;
    // Fill the table so the objects a dispose makes grow it mid-sweep.
    for (int i = 0; i < 120; ++i) NewRootedObject();
    ZQObjectBase* dying = NewRootedObject();
    GiveDispose(dying, AllocatingDispose);
    Unroot(dying);
    GC_Collect(nullptr);
    EXPECT_EQ(DisposeAllocations, 1);
    EXPECT_TRUE(IsOnFreeList(dying));
    EXPECT_GT(GlobalObjectTable.capacity, 128);
    // What the dispose made survives this collection and goes in the next.
    EXPECT_EQ(GlobalObjectTable.count, 120 + 40);
    EXPECT_TRUE(ObjectHeap_Validate());
    GC_Collect(nullptr);
    EXPECT_EQ(GlobalObjectTable.count, 120);
}

TEST_F(GarbageCollectorTest, RootMarkersAreAddedOnceAndRemoved)
{
    EXPECT_FALSE(GC_AddRootMarker(MarkTestRoots)) << "the fixture added it";
    EXPECT_FALSE(GC_AddRootMarker(nullptr));
    ZQObjectBase* o = NewRootedObject();
    // Once the marker is removed nothing reports the test roots, so the object dies although it is
    // still in the list.
    ASSERT_TRUE(GC_RemoveRootMarker(MarkTestRoots));
    EXPECT_FALSE(GC_RemoveRootMarker(MarkTestRoots));
    GC_Collect(nullptr);
    EXPECT_TRUE(IsOnFreeList(o));
    // The marker goes back in, leaving the registration as the fixture set it up.
    EXPECT_TRUE(GC_AddRootMarker(MarkTestRoots));
}

TEST_F(GarbageCollectorTest, OwnerStackNestsAndIgnoresExtraPops)
{
    ZQObjectBase* outer = NewRootedObject();
    ZQObjectBase* inner = NewRootedObject();
    // A pop on an empty stack must leave the depth at zero; were it to go below, the pushes that
    // follow would land in the wrong place.
    GC_PopOwner();
    EXPECT_EQ(GC_GetOwner(), nullptr);
    GC_PushOwner(outer);
    GC_PushOwner(inner);
    EXPECT_EQ(GC_GetOwner(), inner);
    GC_PopOwner();
    EXPECT_EQ(GC_GetOwner(), outer);
    GC_PopOwner();
    GC_PopOwner();
    EXPECT_EQ(GC_GetOwner(), nullptr);
}

TEST_F(GarbageCollectorTest, ShutdownForgetsTheGlobalsAndFreesWithoutDispose)
{
    GlobalObject = NewDisposable();
    // Two globals name the same object, so the shutdown must clear both and still free it once.
    GlobalScope = GlobalObject;
    JS_ObjectPrototype = NewDisposable();
    JS_FunctionPrototype = NewRootedObject();
    JS_LengthSlotId = 12;
    GC_FreeAllObjects();
    EXPECT_EQ(GlobalObject, nullptr);
    EXPECT_EQ(GlobalScope, nullptr);
    EXPECT_EQ(JS_ObjectPrototype, nullptr);
    EXPECT_EQ(JS_FunctionPrototype, nullptr);
    EXPECT_EQ(JS_LengthSlotId, -1);
    EXPECT_EQ(GlobalObjectTable.count, 0);
    EXPECT_EQ(DisposeLog().calls, 0);
    // The shutdown frees without dispose calls, but the switch must be on again afterwards so that
    // later collections run them.
    EXPECT_TRUE(DisposeSwitch);
    // The list still points to objects the shutdown has freed, so it is emptied before anything
    // can mark through it.
    TestRoots().clear();
}

TEST_F(GarbageCollectorTest, StressSwitchCollectsAtEveryNthRegistration)
{
    // The test relies on the count starting anew here, with each call below making one
    // registration.
    GC_SetStressInterval(4);
    ZQObjectBase* garbage = ZQObjectBase::Alloc(0, KIND_UNSET, false);  // registration 1
    ZQObjectBase* kept = NewRootedObject();                              // 2
    NewRootedObject();                                                   // 3
    EXPECT_TRUE(IsLive(garbage));
    // The collection comes before the new object is entered, so the fourth object cannot be swept
    // by the collection it causes.
    NewRootedObject();  // 4: collects before registering
    EXPECT_FALSE(IsLive(garbage));
    EXPECT_TRUE(IsLive(kept));
    GC_SetStressInterval(0);
    EXPECT_EQ(GC_GetStressInterval(), 0);
}

}  // namespace
