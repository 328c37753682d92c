// Script objects: creation and reuse, the global object table, property
// cells and definitions, release and the dispose hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Base/ObjectTestSupport.h"
#include "Base/ValueTestSupport.h"
#include "Base/WholeMapLayouts.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_ObjectHooks.h"
#include "Platform/MemoryManager.h"

namespace {

class ScriptObjectTest : public CObjectHeapTest {};

// ------------------------------------------------------------ creation ---

TEST_F(ScriptObjectTest, AllocGivesTheConstructorStateAndFillsSlotsWithTheDefaultKind)
{
    struct SCase {
        uint32_t n;
        uint32_t kind;
        bool makeSlots;
        uint32_t slotKind;  // kind every slot reads
    };
    // Zero-filled cells read as the number 0 unless another default is given.
    const SCase cases[] = {
        {0, KIND_UNSET, false, 0},
        {4, KIND_UNSET, false, 0},
        {3, KIND_NULL, true, KIND_NULL},
        {3, KIND_UNDEFINED, true, KIND_NUMBER},
        {5, KIND_UNSET, true, KIND_UNSET},
    };
    for (const SCase& c : cases) {
        ZQObjectBase* o = NewRootedObject();
        ZQObjectBase::Free(o);
        Unroot(o);
        for (int round = 0; round < 2; ++round) {
            // Round 0 reuses the freed object, round 1 constructs a new one.
            ZQObjectBase* made = ZQObjectBase::Alloc(c.n, c.kind, c.makeSlots);
            TestRoots().push_back(made);
            if (round == 0) {
                EXPECT_EQ(made, o) << "the free list's head is reused";
            }
            EXPECT_EQ(made->slotCount, c.n);
            EXPECT_EQ(made->defaultKind, c.kind);
            EXPECT_EQ(made->flags, OBJECT_FLAG_EXTENSIBLE);
            EXPECT_EQ(made->classKind, OBJECT_KIND_PLAIN);
            EXPECT_EQ(made->generation, 0);
            EXPECT_EQ(made->creationEpoch, CollectionEpoch);
            EXPECT_EQ(made->visitMark, 0);
            EXPECT_EQ(made->prototype, nullptr);
            EXPECT_EQ(made->className, nullptr);
            EXPECT_EQ(made->properties, nullptr);
            EXPECT_TRUE(IsLive(made));
            ASSERT_EQ(made->slots != nullptr, c.makeSlots && c.n > 0);
            for (uint32_t i = 0; made->slots != nullptr && i < c.n; ++i) EXPECT_EQ(made->slots[i].Kind(), c.slotKind);
        }
        EXPECT_TRUE(ObjectHeap_Validate());
    }
}

TEST_F(ScriptObjectTest, FreedObjectsReturnWithTheConstructorStateAndFunctionsAreDeleted)
{
    ZQObjectBase* o = NewRootedObject();
    o->className = "Object";
    o->prototype = o;
    o->visitMark = 7;
    o->flags = 0;
    o->AddStringProperty("name", "text", VALUE_FLAG_ENUMERABLE);  // not extensible: ignored
    o->flags = OBJECT_FLAG_EXTENSIBLE;
    o->AddStringProperty("name", "text", VALUE_FLAG_ENUMERABLE);
    o->classKind = OBJECT_KIND_ACCESSOR;
    const int32_t cellsBefore = ObjectHeap_PropertyCellsInUse();
    Unroot(o);
    ZQObjectBase::Free(o);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore - 1);
    EXPECT_EQ(ObjectFreeList, o);
    EXPECT_EQ(o->tableIndex, -1);
    ZQObjectBase::Free(o);  // already dead: the list keeps it once
    EXPECT_EQ(o->nextFree, nullptr);

    ZQObjectBase* again = NewRootedObject();
    EXPECT_EQ(again, o);
    EXPECT_EQ(again->classKind, OBJECT_KIND_PLAIN);
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->className, nullptr);
    EXPECT_EQ(again->visitMark, 0);
    EXPECT_FALSE(again->HasOwnProperty("name"));

    CScriptRef* function = NewNativeFunction(CountingDispose);
    EXPECT_EQ(function->classKind, OBJECT_KIND_FUNCTION);
    EXPECT_EQ(function->scope.Kind(), uint32_t(KIND_UNSET));
    EXPECT_EQ(function->boundSelf.Kind(), uint32_t(KIND_UNSET));
    EXPECT_TRUE(IsLive(function));
    const int32_t count = GlobalObjectTable.count;
    ZQObjectBase::Free(function);  // deleted at once; the sanitizer sees any later use
    EXPECT_EQ(GlobalObjectTable.count, count - 1);
    EXPECT_EQ(ObjectFreeList, nullptr);
}

// ------------------------------------------------- global object table ---

TEST_F(ScriptObjectTest, TableGrowsByHalfWhenFullAndReusesTheLowestFreedEntry)
{
    ASSERT_EQ(GlobalObjectTable.count, 0);
    std::vector<ZQObjectBase*> objects;
    for (int i = 0; i < kGlobalObjectTableStart; ++i) objects.push_back(NewRootedObject());
    EXPECT_EQ(GlobalObjectTable.capacity, 128);
    EXPECT_EQ(GlobalObjectTable.count, 128);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(objects[i]->tableIndex, i);

    ZQObjectBase* extra = NewRootedObject();
    EXPECT_EQ(GlobalObjectTable.capacity, 192);
    EXPECT_EQ(extra->tableIndex, 128);
    EXPECT_TRUE(ObjectHeap_Validate());

    // Freed 7 then 5 then 90: the next three registrations take 5, 7, 90.
    for (int index : {7, 5, 90}) {
        Unroot(objects[index]);
        ZQObjectBase::Free(objects[index]);
    }
    EXPECT_EQ(GlobalObjectTable.searchStart, 5);
    EXPECT_EQ(GlobalObjectTable.count, 126);
    for (int expected : {5, 7, 90, 129}) EXPECT_EQ(NewRootedObject()->tableIndex, expected);
    EXPECT_TRUE(ObjectHeap_Validate());
}

TEST_F(ScriptObjectTest, EntriesFreedAtWordEdgesComeBackLowestFirstAndTheSweepFindsTheDead)
{
    std::vector<ZQObjectBase*> objects;
    for (int i = 0; i < 400; ++i) objects.push_back(NewRootedObject());
    for (int index : {64, 31, 32, 63, 399}) {
        Unroot(objects[index]);
        ZQObjectBase::Free(objects[index]);
    }
    EXPECT_TRUE(ObjectHeap_Validate());
    for (int expected : {31, 32, 63, 64, 399, 400}) EXPECT_EQ(NewRootedObject()->tableIndex, expected);

    // Most of a grown table emptied: a collection frees exactly the
    // unrooted objects among the few left, wherever they sit.
    TestRoots().clear();
    GC_Collect(nullptr);
    ASSERT_EQ(GlobalObjectTable.count, 0);
    const int32_t grown = GlobalObjectTable.capacity;
    ZQObjectBase* kept = NewRootedObject();
    ZQObjectBase* dead = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    EXPECT_EQ(dead->tableIndex, 1);
    GC_Collect(nullptr);
    EXPECT_EQ(GlobalObjectTable.count, 1);
    EXPECT_TRUE(IsLive(kept));
    EXPECT_EQ(GlobalObjectTable.capacity, grown);
    EXPECT_TRUE(ObjectHeap_Validate());

    // Freeing every object gives the grown entry array back.
    Unroot(kept);
    GC_FreeAllObjects();
    EXPECT_EQ(GlobalObjectTable.entries, nullptr);
    EXPECT_EQ(GlobalObjectTable.capacity, kGlobalObjectTableStart);
}

TEST_F(ScriptObjectTest, ReleasingTheTableStartsAgainAt128AndRefusesWhileObjectsLive)
{
    ZQObjectBase* o = NewRootedObject();
    EXPECT_FALSE(GlobalObjectTable_Release());
    EXPECT_TRUE(IsLive(o));
    Unroot(o);
    ZQObjectBase::Free(o);
    EXPECT_TRUE(GlobalObjectTable_Release());
    EXPECT_EQ(GlobalObjectTable.entries, nullptr);
    EXPECT_EQ(NewRootedObject()->tableIndex, 0);
    EXPECT_EQ(GlobalObjectTable.capacity, 128);
}

TEST_F(ScriptObjectTest, DeletingARegisteredObjectLeavesNoEntryBehind)
{
    auto* o = new ZQObjectBase(0, KIND_UNSET);
    o->RegisterInTable();
    const int32_t index = o->tableIndex;
    ASSERT_GE(index, 0);
    delete o;
    EXPECT_EQ(GlobalObjectTable.entries[index], nullptr);
    EXPECT_EQ(GlobalObjectTable.count, 0);
}

// Plain objects take cells of their own pool while the pools are on and
// system blocks while they are off; each is deleted rightly whatever the
// setting then, and a deleted cell is the next object's.
TEST_F(ScriptObjectTest, PlainObjectsMadeUnderEitherPoolSettingAreDeletedUnderTheOther)
{
    const bool wasPooled = MemoryManager_SetPoolsEnabled(false);
    ZQObjectBase::PurgeFreeList();
    const int64_t blocks = MemoryManager_BlockCount();
    auto* bare = new ZQObjectBase(0, KIND_UNSET);
    EXPECT_TRUE(MemoryManager_IsAllocated(bare));
    MemoryManager_SetPoolsEnabled(true);
    auto* pooled = new ZQObjectBase(0, KIND_UNSET);
    EXPECT_FALSE(MemoryManager_IsAllocated(pooled));
    EXPECT_EQ(MemoryManager_BlockCount(), blocks + 1);
    delete bare;
    EXPECT_EQ(MemoryManager_BlockCount(), blocks);
    MemoryManager_SetPoolsEnabled(false);
    delete pooled;
    EXPECT_EQ(MemoryManager_BlockCount(), blocks);
    MemoryManager_SetPoolsEnabled(true);
    auto* next = new ZQObjectBase(0, KIND_UNSET);
    EXPECT_EQ(next, pooled) << "the deleted cell is taken again";
    EXPECT_EQ(next->tableIndex, -1);
    EXPECT_EQ(next->properties, nullptr);
    delete next;
    MemoryManager_SetPoolsEnabled(wasPooled);
    EXPECT_TRUE(ObjectHeap_Validate());
}

// -------------------------------------------------------------- dispose ---

TEST_F(ScriptObjectTest, DisposeRunsOnceWithTheObjectAsSelfBeforeItsContentsGo)
{
    struct SCase {
        const char* what;
        bool makeSlots;
        int32_t classKind;
        bool disposeSwitch;
        int calls;
    };
    const SCase cases[] = {
        {"plain object", false, OBJECT_KIND_PLAIN, true, 1},
        {"object with a slot array", true, OBJECT_KIND_PLAIN, true, 0},
        {"accessor pair", false, OBJECT_KIND_ACCESSOR, true, 0},
        {"plain object at shutdown", false, OBJECT_KIND_PLAIN, false, 0},
    };
    for (const SCase& c : cases) {
        DisposeLog() = SDisposeLog{};
        ZQObjectBase* o = ZQObjectBase::Alloc(2, KIND_UNSET, c.makeSlots);
        TestRoots().push_back(o);
        GiveDispose(o);
        o->classKind = c.classKind;
        Unroot(o);
        DisposeSwitch = c.disposeSwitch;
        ZQObjectBase::Free(o);
        ZQObjectBase::Free(o);
        DisposeSwitch = true;
        EXPECT_EQ(DisposeLog().calls, c.calls) << c.what;
        if (c.calls == 0) continue;
        EXPECT_EQ(DisposeLog().lastSelf, o) << c.what;
        EXPECT_TRUE(DisposeLog().sawContents) << c.what;
    }
}

// A collection remembers prototypes whose chains hold no "dispose" only
// while it sweeps: one given the method afterwards is asked again.
TEST_F(ScriptObjectTest, APrototypeGivenDisposeLaterIsAskedAgain)
{
    ZQObjectBase* prototype = NewRootedObject();
    prototype->getOwnPropertyHook = MapOwnPropertyHook;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) GiveDispose(prototype);
        for (int i = 0; i < 2; ++i) ZQObjectBase::Alloc(0, KIND_UNSET, false)->prototype = prototype;
        GC_Collect(nullptr);
        EXPECT_EQ(DisposeLog().calls, 2 * round) << "round " << round;
    }
}

// The heap finds names, "dispose" and its call through the object
// runtime's hooks: without them no name has a key and nothing is called.
TEST_F(ScriptObjectTest, WithoutTheRuntimesHooksNoNameHasAKeyAndNoDisposeRuns)
{
    DisposeLog() = SDisposeLog{};
    for (bool hooked : {false, true}) {
        ZQObjectBase* o = NewRootedObject();
        GiveDispose(o);
        if (!hooked) ObjectHeap_SetHooks(SObjectHooks{});
        EXPECT_EQ(o->HasOwnProperty("dispose"), hooked);
        EXPECT_EQ(o->GetPropertyByName("dispose") != nullptr, hooked);
        EXPECT_EQ(o->GetOrAddPropertyByName("fresh") != nullptr, hooked);
        EXPECT_EQ(ZQObjectBase::DisposeKey() >= 0, hooked);
        Unroot(o);
        ZQObjectBase::Free(o);
        EXPECT_EQ(DisposeLog().calls, hooked ? 1 : 0);
        JS_InstallObjectHooks();
    }
}

TEST_F(ScriptObjectTest, ShutdownFreesEveryObjectWithoutDispose)
{
    for (int i = 0; i < 3; ++i) GiveDispose(NewRootedObject());
    GC_FreeAllObjects();
    EXPECT_EQ(DisposeLog().calls, 0);
    EXPECT_EQ(GlobalObjectTable.count, 0);
    EXPECT_TRUE(DisposeSwitch);
    TestRoots().clear();
}

// ------------------------------------------------------ property cells ---

TEST_F(ScriptObjectTest, NewCellsReadAsAbsentUntilSomethingIsStored)
{
    ZQObjectBase* o = NewRootedObject();
    EXPECT_EQ(o->GetPropertyByName("objects_never_named_this"), nullptr);
    EXPECT_FALSE(o->HasOwnProperty("objects_never_named_this"));

    ScriptValue* cell = o->GetOrAddPropertyByName("fresh");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Kind(), uint32_t(KIND_UNSET));
    EXPECT_EQ(cell->flags, 0u);
    EXPECT_EQ(cell->i64, 0);
    EXPECT_NE(o->properties, nullptr);
    EXPECT_EQ(o->properties->Capacity(), kObjectPropertyMapSlots);
    EXPECT_FALSE(o->HasOwnProperty("fresh"));
    EXPECT_EQ(o->GetPropertyByName("fresh"), cell);
    EXPECT_EQ(o->GetVariableRef(Code_Variable_FindSlot(o, "fresh")), cell);

    *cell = ScriptValue::FromReal(3);
    EXPECT_TRUE(o->HasOwnProperty("fresh"));
    // A deleted property keeps its entry, marked unset.
    cell->kind = KIND_UNSET;
    EXPECT_FALSE(o->HasOwnProperty("fresh"));
}

TEST_F(ScriptObjectTest, NamesWithinTheSlotArrayUseSlotsAndOthersTheMap)
{
    const int32_t id = Code_Variable_FindOrAddSlot(nullptr, "slot_probe");
    ASSERT_GE(id, 0);
    ZQObjectBase* o = ZQObjectBase::Alloc(uint32_t(id) + 1, KIND_UNDEFINED, true);
    TestRoots().push_back(o);
    EXPECT_EQ(o->GetPropertyByName("slot_probe"), &o->slots[id]);
    EXPECT_EQ(o->properties, nullptr);
    // Slots are not consulted by HasOwnProperty.
    o->slots[id] = ScriptValue::FromReal(1);
    EXPECT_FALSE(o->HasOwnProperty("slot_probe"));

    // An id past the slot array lives in the property map.
    ZQObjectBase* small = ZQObjectBase::Alloc(uint32_t(id), KIND_UNDEFINED, true);
    TestRoots().push_back(small);
    ScriptValue* beyond = small->GetPropertyByName("slot_probe");
    ASSERT_NE(beyond, nullptr);
    EXPECT_NE(small->properties, nullptr);
    EXPECT_EQ(small->properties->Find(id) != nullptr ? *small->properties->Find(id) : nullptr, beyond);
}

struct SDefinition {
    const char* name;
    void (*define)(ZQObjectBase* o, uint32_t attributes);
    uint32_t kind;
    void (*check)(const ScriptValue& cell);
};

ZQObjectBase* DefinedObject()
{
    static ZQObjectBase marker(0, KIND_UNSET);
    return &marker;
}

const SDefinition kDefinitions[] = {
    {"def_object", [](ZQObjectBase* o, uint32_t f) { o->AddObjectProperty("def_object", DefinedObject(), f); },
     KIND_OBJECT, [](const ScriptValue& c) { EXPECT_EQ(c.obj, DefinedObject()); }},
    {"def_bool", [](ZQObjectBase* o, uint32_t f) { o->AddBoolProperty("def_bool", true, f); }, KIND_BOOL,
     [](const ScriptValue& c) { EXPECT_EQ(c.real, 1.0); }},
    {"def_int", [](ZQObjectBase* o, uint32_t f) { o->AddIntProperty("def_int", -7, f); }, KIND_NUMBER,
     [](const ScriptValue& c) { EXPECT_EQ(c.real, -7.0); }},
    {"def_real", [](ZQObjectBase* o, uint32_t f) { o->AddRealProperty("def_real", 2.5, f); }, KIND_NUMBER,
     [](const ScriptValue& c) { EXPECT_EQ(c.real, 2.5); }},
    {"def_int64", [](ZQObjectBase* o, uint32_t f) { o->AddInt64Property("def_int64", INT64_MIN + 3, f); },
     KIND_INT64, [](const ScriptValue& c) { EXPECT_EQ(c.i64, INT64_MIN + 3); }},
    {"def_string", [](ZQObjectBase* o, uint32_t f) { o->AddStringProperty("def_string", "hello", f); }, KIND_STRING,
     [](const ScriptValue& c) { EXPECT_STREQ(ScriptValue_GetText(&c), "hello"); }},
    {"def_pointer", [](ZQObjectBase* o, uint32_t f) { o->AddPointerProperty("def_pointer", DefinedObject(), f); },
     KIND_PTR, [](const ScriptValue& c) { EXPECT_EQ(c.ptr, static_cast<void*>(DefinedObject())); }},
    {"def_null", [](ZQObjectBase* o, uint32_t f) { o->AddNullProperty("def_null", f); }, KIND_NULL,
     [](const ScriptValue& c) { EXPECT_EQ(c.i64, 0); }},
    {"def_value",
     [](ZQObjectBase* o, uint32_t f) {
         ScriptValue v = MakeString("copied");
         o->AddValueProperty("def_value", &v, f);
     },
     KIND_STRING, [](const ScriptValue& c) { EXPECT_STREQ(ScriptValue_GetText(&c), "copied"); }},
};

TEST_F(ScriptObjectTest, DefinitionsStoreKindPayloadAndFlagsOnlyOnExtensibleObjects)
{
    const uint32_t attributes = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE;
    for (const SDefinition& d : kDefinitions) {
        ZQObjectBase* closed = NewRootedObject();
        closed->flags = 0;
        d.define(closed, attributes);
        EXPECT_FALSE(closed->HasOwnProperty(d.name)) << d.name;
        EXPECT_EQ(closed->properties, nullptr) << d.name;

        ZQObjectBase* open = NewRootedObject();
        open->AddStringProperty(d.name, "previous", 0);  // released by the definition
        d.define(open, attributes);
        ASSERT_TRUE(open->HasOwnProperty(d.name)) << d.name;
        const ScriptValue& cell = *open->GetPropertyByName(d.name);
        EXPECT_EQ(cell.kind, d.kind) << d.name;
        EXPECT_EQ(cell.flags, attributes) << d.name;
        d.check(cell);
    }
}

TEST_F(ScriptObjectTest, StringDefinitionReleasesTheOldReference)
{
    ZQObjectBase* o = NewRootedObject();
    ScriptValue old = MakeString("old");
    o->AddValueProperty("s", &old, VALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(old.str->refCount, 2);
    o->AddStringProperty("s", "new", VALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(old.str->refCount, 1);
    EXPECT_STREQ(ScriptValue_GetText(o->GetPropertyByName("s")), "new");

    // A value copied from the very cell it replaces stays valid.
    o->AddValueProperty("s", o->GetPropertyByName("s"), 0);
    EXPECT_STREQ(ScriptValue_GetText(o->GetPropertyByName("s")), "new");
}

struct COwnedProbe : COwnedObject {
    static inline int alive = 0;
    COwnedProbe() { ++alive; }
    ~COwnedProbe() override { --alive; }
};

TEST_F(ScriptObjectTest, OwnedPointersKeepOneOwnerThroughCopies)
{
    ZQObjectBase* source = NewRootedObject();
    source->AddPointerProperty("owned", new COwnedProbe, VALUE_FLAG_OWNED_POINTER);
    ScriptValue* owned = source->GetPropertyByName("owned");

    ZQObjectBase* copy = NewRootedObject();
    copy->AddValueProperty("owned", owned, VALUE_FLAG_OWNED_POINTER | VALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(copy->GetPropertyByName("owned")->flags, uint32_t(VALUE_FLAG_ENUMERABLE));
    ZQObjectBase* clone = NewRootedObject();
    clone->CopyPropertiesFrom(source);
    EXPECT_EQ(clone->GetPropertyByName("owned")->flags & VALUE_FLAG_OWNED_POINTER, 0u);

    for (ZQObjectBase* o : {copy, clone}) o->ClearContents();
    EXPECT_EQ(COwnedProbe::alive, 1);
    source->ClearContents();
    EXPECT_EQ(COwnedProbe::alive, 0);
}

TEST_F(ScriptObjectTest, CopyPropertiesSharesStringsArraysAndObjects)
{
    ZQObjectBase* source = NewRootedObject();
    ZQObjectBase* shared = NewRootedObject();
    source->AddStringProperty("text", "abc", VALUE_FLAG_WRITABLE);
    source->AddObjectProperty("child", shared, VALUE_FLAG_ENUMERABLE);
    source->AddRealProperty("n", 4, VALUE_FLAG_CONFIGURABLE);
    ScriptValue array = MakeArray({{ScriptValue::FromReal(1)}});
    source->AddValueProperty("list", &array, 0);
    const int32_t arrayRefs = array.arr->refCount;

    ZQObjectBase* target = NewRootedObject();
    target->AddRealProperty("replaced", 1, 0);
    target->CopyPropertiesFrom(source);
    EXPECT_FALSE(target->HasOwnProperty("replaced"));
    EXPECT_EQ(target->properties->Count(), 4);
    const ScriptValue* text = target->GetPropertyByName("text");
    EXPECT_EQ(text->str, source->GetPropertyByName("text")->str);
    EXPECT_EQ(text->str->refCount, 2);
    EXPECT_EQ(text->flags, uint32_t(VALUE_FLAG_WRITABLE));
    EXPECT_EQ(target->GetPropertyByName("child")->obj, shared);
    EXPECT_EQ(target->GetPropertyByName("n")->real, 4);
    EXPECT_EQ(target->GetPropertyByName("n")->flags, uint32_t(VALUE_FLAG_CONFIGURABLE));
    EXPECT_EQ(array.arr->refCount, arrayRefs + 1);

    // A source without a map changes nothing.
    ZQObjectBase* empty = NewRootedObject();
    target->CopyPropertiesFrom(empty);
    EXPECT_EQ(target->properties->Count(), 4);
}

// ------------------------------------------------------ deferred values ---

// What the test maker did: its calls, and what it does on the next one.
struct SDeferredLog {
    int calls = 0;
    bool fails = false;         // answers unset, as without memory
    bool makesMeanwhile = false;  // stores 7 in the cell itself first, as a
                                  // "dispose" method reading it would
};

SDeferredLog& DeferredLog()
{
    static SDeferredLog log;
    return log;
}

// Makes a rooted plain object, collecting first as a registration may.
void TestDeferredMaker(ZQObjectBase* owner, ScriptValue* made)
{
    SDeferredLog& log = DeferredLog();
    log.calls += 1;
    if (log.makesMeanwhile) **owner->properties->FindAsIs(kObjectDeferredKey) = ScriptValue::FromReal(7);
    if (log.fails) return;
    GC_Collect(nullptr);
    made->obj = NewRootedObject();
    made->flags = 0;
    made->kind = KIND_OBJECT;
}

// A rooted object with "deferred_x" = 1 and a deferred key 0.
ZQObjectBase* NewDeferringObject()
{
    ZQObjectBase* o = NewRootedObject();
    o->AddRealProperty("deferred_x", 1, VALUE_FLAG_ENUMERABLE);
    ScriptValue* cell = o->AddNewProperty(kObjectDeferredKey);
    cell->obj = o;
    cell->flags = kObjectDeferredFlags;
    cell->kind = KIND_UNSET;
    return o;
}

class ScriptObjectDeferredTest : public ScriptObjectTest {
protected:
    void SetUp() override
    {
        ScriptObjectTest::SetUp();
        m_maker = ObjectHeap_DeferredMaker;
        ObjectHeap_DeferredMaker = TestDeferredMaker;
        DeferredLog() = SDeferredLog{};
        // Key 0 is taken by a name of its own before the property's name.
        Code_Variable_FindOrAddSlot(nullptr, "[[deferred key 0]]");
        ASSERT_NE(Code_Variable_FindOrAddSlot(nullptr, "deferred_x"), kObjectDeferredKey);
    }
    void TearDown() override
    {
        ObjectHeap_DeferredMaker = m_maker;
        ScriptObjectTest::TearDown();
    }

private:
    TObjectDeferredMaker m_maker = nullptr;
};

// Walks, validation and collections see the cell as it is (unset, nothing
// to mark) and make nothing; the first look-up makes the value once, in
// the same cell; a look-up of another key makes nothing.
TEST_F(ScriptObjectDeferredTest, TheFirstLookUpMakesTheValueOnceAndWalksSeeItUnset)
{
    ZQObjectBase* o = NewDeferringObject();
    ScriptValue* cell = *o->properties->FindAsIs(kObjectDeferredKey);
    std::vector<uint32_t> kinds;
    o->properties->ForEach([&kinds](int32_t key, ScriptValue* c) {
        if (key == kObjectDeferredKey) kinds.push_back(c->Kind());
    });
    EXPECT_EQ(kinds, std::vector<uint32_t>{KIND_UNSET});
    EXPECT_TRUE(ObjectHeap_Validate());
    const int32_t live = GlobalObjectTable.count;
    GC_Collect(nullptr);
    EXPECT_EQ(GlobalObjectTable.count, live);
    EXPECT_TRUE(o->HasOwnProperty("deferred_x"));
    EXPECT_EQ(DeferredLog().calls, 0) << "walks, a collection and other keys make nothing";
    ASSERT_TRUE(ObjectHeap_IsDeferred(cell));

    ScriptValue** found = o->properties->Find(kObjectDeferredKey);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, cell) << "the value is made in the cell the entry had";
    ASSERT_EQ(cell->Kind(), KIND_OBJECT);
    EXPECT_EQ(cell->flags, 0u);
    EXPECT_TRUE(IsLive(cell->obj));
    const ZQObjectBase* made = cell->obj;
    EXPECT_EQ(o->GetOrAddProperty(kObjectDeferredKey)->obj, made);
    const CPropertyMap* constMap = o->properties;
    EXPECT_EQ((*constMap->Find(kObjectDeferredKey))->obj, made);
    EXPECT_EQ(DeferredLog().calls, 1);
    EXPECT_TRUE(ObjectHeap_Validate());
}

// Without memory the cell stays deferred and reads as absent; a value
// stored meanwhile (by code a collection inside the making ran) stays.
TEST_F(ScriptObjectDeferredTest, AFailedMakingLeavesTheCellDeferredAndAValueMadeMeanwhileStays)
{
    ZQObjectBase* o = NewDeferringObject();
    DeferredLog().fails = true;
    ScriptValue* cell = o->GetOrAddProperty(kObjectDeferredKey);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(ObjectHeap_IsDeferred(cell));
    EXPECT_EQ(cell->Kind(), KIND_UNSET);
    EXPECT_EQ(DeferredLog().calls, 1);
    DeferredLog().fails = false;
    DeferredLog().makesMeanwhile = true;
    cell = *o->properties->Find(kObjectDeferredKey);
    EXPECT_EQ(cell->Kind(), KIND_NUMBER);
    EXPECT_EQ(cell->real, 7.0);
    EXPECT_EQ(DeferredLog().calls, 2);
    o->properties->Find(kObjectDeferredKey);
    EXPECT_EQ(DeferredLog().calls, 2);
}

// A copy shares the value the source's cell stands for: it is made first.
TEST_F(ScriptObjectDeferredTest, ACopyOfTheMapSharesTheMadeValue)
{
    ZQObjectBase* source = NewDeferringObject();
    ZQObjectBase* copy = NewRootedObject();
    copy->CopyPropertiesFrom(source);
    EXPECT_EQ(DeferredLog().calls, 1);
    const ScriptValue* made = *source->properties->FindAsIs(kObjectDeferredKey);
    ASSERT_EQ(made->Kind(), KIND_OBJECT);
    EXPECT_EQ(copy->GetOrAddProperty(kObjectDeferredKey)->obj, made->obj);
    EXPECT_EQ(copy->GetPropertyByName("deferred_x")->real, 1.0);
    EXPECT_EQ(DeferredLog().calls, 1);
}

// The deferred value is no function: a "dispose" look-up under key 0 ends
// there, making nothing for the object on its way out, whether the cell is
// the dying object's own or its prototype's.
TEST_F(ScriptObjectDeferredTest, ADisposeLookUpUnderKeyZeroMakesNothing)
{
    for (const bool onPrototype : {false, true}) {
        ZQObjectBase* holder = NewDeferringObject();
        holder->getOwnPropertyHook = MapOwnPropertyHook;
        ZQObjectBase* dying = holder;
        if (onPrototype) {
            dying = NewRootedObject();
            dying->prototype = holder;
        }
        Unroot(dying);
        const int32_t live = GlobalObjectTable.count;
        int32_t key = kObjectDeferredKey;
        ZQObjectBase::Free(dying, &key);
        EXPECT_EQ(GlobalObjectTable.count, live - 1) << onPrototype;
        EXPECT_EQ(DeferredLog().calls, 0) << onPrototype;
        EXPECT_EQ(DisposeLog().calls, 0) << onPrototype;
    }
}

TEST_F(ScriptObjectTest, ClearContentsGivesEveryCellBack)
{
    const int32_t before = ObjectHeap_PropertyCellsInUse();
    ZQObjectBase* o = ZQObjectBase::Alloc(4, KIND_UNDEFINED, true);
    TestRoots().push_back(o);
    o->prototype = o;
    for (const char* name : {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}) o->AddStringProperty(name, name, 0);
    ScriptValue_SetString(&o->slots[2], "slot text");
    // Names whose slot ids fall within the array use slots, not cells.
    int32_t inMap = 0;
    for (const char* name : {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}) {
        const ScriptValue* cell = o->GetPropertyByName(name);
        inMap += cell < o->slots || cell >= o->slots + 4 ? 1 : 0;
    }
    EXPECT_GE(inMap, 5);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse() - before, inMap);
    o->ClearContents();
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), before);
    EXPECT_EQ(o->slots, nullptr);
    EXPECT_EQ(o->slotCount, 0u);
    EXPECT_EQ(o->slotCapacity, 0u);
    EXPECT_EQ(o->properties, nullptr);
    EXPECT_EQ(o->prototype, nullptr);
}

// Freed objects' maps are kept by slot count and handed out again, the
// last kept first, empty and sound; more maps than one sweep of a large
// collection frees are all kept, and none is handed out twice.
TEST_F(ScriptObjectTest, FreedMapsComeBackByTheirSlotCountLastKeptFirst)
{
    const auto mapOf = [](int32_t reserve) {
        ZQObjectBase* o = NewRootedObject();
        if (reserve > 0) o->ReserveProperties(reserve);
        o->AddRealProperty("kept_a", 1.0, 0);
        o->AddStringProperty("kept_b", "text", 0);
        return o;
    };
    const auto freeAll = [](const std::vector<ZQObjectBase*>& objects) {
        for (ZQObjectBase* o : objects) {
            Unroot(o);
            ZQObjectBase::Free(o);
        }
    };
    std::vector<ZQObjectBase*> small = {mapOf(0), mapOf(0), mapOf(0)};
    std::vector<ZQObjectBase*> large = {mapOf(8)};
    ASSERT_EQ(small[0]->properties->Capacity(), kObjectPropertyMapSlots);
    ASSERT_EQ(large[0]->properties->Capacity(), 16);
    const std::vector<CPropertyMap*> smallMaps = {small[0]->properties, small[1]->properties, small[2]->properties};
    const CPropertyMap* largeMap = large[0]->properties;
    const int32_t cellsBefore = ObjectHeap_PropertyCellsInUse();
    freeAll(small);
    freeAll(large);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore - 8);

    ZQObjectBase* big = NewRootedObject();
    big->ReserveProperties(8);
    EXPECT_EQ(big->properties, largeMap);
    for (int32_t k = 2; k >= 0; --k) {
        ZQObjectBase* o = NewRootedObject();
        o->AddRealProperty("other", 2.0, 0);
        ASSERT_EQ(o->properties, smallMaps[size_t(k)]) << k;
        EXPECT_EQ(o->properties->Count(), 1);
        EXPECT_TRUE(o->properties->Validate());
        EXPECT_FALSE(o->HasOwnProperty("kept_a"));
        EXPECT_FALSE(o->HasOwnProperty("kept_b"));
    }
    ZQObjectBase* fresh = NewRootedObject();
    fresh->AddRealProperty("other", 3.0, 0);
    for (const CPropertyMap* map : smallMaps) EXPECT_NE(fresh->properties, map);
    EXPECT_TRUE(ObjectHeap_Validate());

    // Ten thousand maps of one count, as a large collection frees them at
    // once; no collection at every registration here, which would mark ten
    // thousand roots each time.
    GC_SetStressInterval(0);
    std::vector<ZQObjectBase*> many;
    for (int32_t i = 0; i < 10000; ++i) many.push_back(mapOf(0));
    std::vector<CPropertyMap*> freed;
    for (ZQObjectBase* o : many) freed.push_back(o->properties);
    freeAll(many);
    std::vector<CPropertyMap*> taken;
    for (int32_t i = 0; i < 10000; ++i) taken.push_back(mapOf(0)->properties);
    std::sort(freed.begin(), freed.end());
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, freed);
    EXPECT_TRUE(ObjectHeap_Validate());
}

// A bulk add that copies each key's value as it takes the key's cell: the
// model's j-th key gets values[valueIndex[j]] (references taken, objects
// kept by the collector through the map) and the attributes, whether the
// cells come from the spare list or the pool, and the heap's count of
// cells in use follows.
TEST_F(ScriptObjectTest, BulkCopiedPropertiesTakeTheirValuesWithReferences)
{
    ZQObjectBase* probe = NewRootedObject();
    const char* names[] = {"copied_a", "copied_b", "copied_c", "copied_d", "copied_e", "copied_f"};
    CPropertyMap model(ZQObjectBase::ReservedMapCapacity(6));
    for (const char* name : names) ASSERT_TRUE(model.Insert(Code_Variable_FindOrAddSlot(probe, name), nullptr));
    int32_t positions[6];
    model.OccupiedSlots(positions);
    std::vector<int32_t> keys;
    model.ForEach([&keys](int32_t key, ScriptValue*) { keys.push_back(key); });

    ScriptValue text;
    ScriptValue_SetString(&text, "shared text");
    ZQObjectBase* child = NewRootedObject();
    ScriptValue values[6];
    values[0] = ScriptValue::FromReal(2.5);
    values[1].CopyConstruct(text);
    values[2].kind = KIND_OBJECT;
    values[2].obj = child;
    values[3].kind = KIND_INT64;
    values[3].i64 = int64_t(1) << 40;
    values[4].kind = KIND_NULL;
    values[5].kind = KIND_BOOL;
    values[5].real = 1.0;
    // The references first, so that the plain copies after them end the
    // pass with cells taken off the chain.
    const int32_t valueIndex[6] = {2, 1, 5, 3, 0, 4};
    const uint32_t attributes = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE;
    const int32_t textRefs = text.str->refCount;

    // Round 0 finds spare cells (an emptied map's), round 1 none.
    ZQObjectBase* spent = NewRootedObject();
    for (const char* name : names) spent->AddRealProperty(name, 1.0, 0);
    Unroot(spent);
    ZQObjectBase::Free(spent);
    std::vector<ZQObjectBase*> made;
    for (int32_t round = 0; round < 2; ++round) {
        if (round == 1) ObjectHeap_SortFreeCells();
        const int32_t cellsBefore = ObjectHeap_PropertyCellsInUse();
        ZQObjectBase* o = NewRootedObject();
        GC_PushOwner(o);
        ASSERT_TRUE(o->AddNewPropertiesCopying(model, positions, values, valueIndex, attributes));
        GC_PopOwner();
        made.push_back(o);
        EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore + 6) << round;
        ASSERT_EQ(o->properties->Count(), 6);
        EXPECT_TRUE(o->properties->Validate());
        for (int32_t j = 0; j < 6; ++j) {
            ScriptValue* const* cell = o->properties->Find(keys[size_t(j)]);
            ASSERT_NE(cell, nullptr) << round << " " << j;
            const ScriptValue& expected = values[valueIndex[j]];
            EXPECT_EQ((*cell)->Kind(), expected.Kind()) << round << " " << j;
            EXPECT_EQ((*cell)->i64, expected.i64) << round << " " << j;
            EXPECT_EQ((*cell)->flags, attributes) << round << " " << j;
        }
        EXPECT_EQ(text.str->refCount, textRefs + round + 1);
        // The cells taken have left the spare list: the next ones handed out
        // are others.
        ZQObjectBase* next = NewRootedObject();
        for (const char* name : names) next->AddRealProperty(name, 3.0, 0);
        next->properties->ForEach([o, round](int32_t, ScriptValue* cell) {
            o->properties->ForEach([cell, round](int32_t, ScriptValue* mine) { EXPECT_NE(cell, mine) << round; });
        });
    }
    // Only the maps hold the child now; a collection keeps it.
    Unroot(child);
    GC_Collect(nullptr);
    EXPECT_TRUE(IsLive(child));
    EXPECT_TRUE(ObjectHeap_Validate());
    // An object with a map already refuses, adding nothing.
    EXPECT_FALSE(made[0]->AddNewPropertiesCopying(model, positions, values, valueIndex, attributes));
    EXPECT_EQ(made[0]->properties->Count(), 6);

    for (ZQObjectBase* o : made) {
        Unroot(o);
        ZQObjectBase::Free(o);
    }
    EXPECT_EQ(text.str->refCount, textRefs);
}

// Maps of the one layout named to be kept whole come back with their cells
// to the next bulk add of that model, the cells reading as new; a map of
// another layout (a key moved out, a key added, another slot count) or
// holding a text goes the ordinary way, its text losing its reference; the
// heap counts kept cells as not in use; naming no layout empties the kept
// maps for ordinary reuse, and purging the free list keeps the layout.
TEST_F(ScriptObjectTest, MapsOfTheKeptLayoutComeBackWholeAndOthersAsBefore)
{
    ZQObjectBase* probe = NewRootedObject();
    const char* names[] = {"whole_a", "whole_b", "whole_c"};
    int32_t keys[3];
    CPropertyMap model(kObjectPropertyMapSlots);
    for (int32_t k = 0; k < 3; ++k) {
        keys[k] = Code_Variable_FindOrAddSlot(probe, names[k]);
        ASSERT_TRUE(model.Insert(keys[k], nullptr));
    }
    int32_t positions[3];
    model.OccupiedSlots(positions);
    ObjectHeap_KeepMapsWhole(&model, positions);
    const auto fromModel = [&model, &positions](ScriptValue** cells) {
        ZQObjectBase* o = NewRootedObject();
        EXPECT_TRUE(o->AddNewPropertiesLike(model, positions, cells));
        return o;
    };
    const auto freeOne = [](ZQObjectBase* o) {
        Unroot(o);
        ZQObjectBase::Free(o);
    };
    ScriptValue text;
    ScriptValue_SetString(&text, "held text");
    const int32_t textRefs = text.str->refCount;
    const int32_t cellsBefore = ObjectHeap_PropertyCellsInUse();

    // kept: objects and numbers; apart: a text, another key in place of
    // the first, a fourth key, a map of 16 slots.
    ScriptValue* cells[3];
    ZQObjectBase* kept = fromModel(cells);
    for (ScriptValue* cell : cells) {
        cell->kind = KIND_OBJECT;
        cell->obj = probe;
        cell->flags = VALUE_FLAG_WRITABLE;
    }
    cells[1]->kind = KIND_NUMBER;
    const CPropertyMap* keptMap = kept->properties;
    std::vector<ScriptValue*> keptCells(cells, cells + 3);
    ZQObjectBase* texted = fromModel(cells);
    cells[2]->CopyConstruct(text);
    ZQObjectBase* moved = NewRootedObject();
    for (const char* name : {"whole_other", names[1], names[2]}) moved->AddRealProperty(name, 1.0, 0);
    ZQObjectBase* grown = fromModel(cells);
    grown->AddRealProperty("whole_d", 1.0, 0);
    ZQObjectBase* larger = NewRootedObject();
    larger->ReserveProperties(8);
    for (const char* name : names) larger->AddRealProperty(name, 1.0, 0);
    const std::vector<const CPropertyMap*> apart = {texted->properties, moved->properties, grown->properties};
    for (ZQObjectBase* o : {texted, moved, grown, larger}) freeOne(o);
    EXPECT_EQ(text.str->refCount, textRefs);
    freeOne(kept);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore);
    EXPECT_TRUE(ObjectHeap_Validate());

    ZQObjectBase* again = fromModel(cells);
    ASSERT_EQ(again->properties, keptMap);
    EXPECT_EQ(std::vector<ScriptValue*>(cells, cells + 3), keptCells);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore + 3);
    EXPECT_TRUE(again->properties->Validate());
    for (int32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(cells[j]->kind, uint32_t(KIND_UNSET)) << j;
        EXPECT_EQ(cells[j]->flags, 0u) << j;
        EXPECT_EQ(cells[j]->i64, 0) << j;
    }
    for (int32_t k = 0; k < 3; ++k) EXPECT_TRUE(again->properties->FindAsIs(keys[k]) != nullptr) << k;
    // None kept of the others: the next bulk add copies the model into an
    // emptied map.
    ZQObjectBase* copied = fromModel(cells);
    EXPECT_NE(copied->properties, keptMap);
    EXPECT_TRUE(std::find(apart.begin(), apart.end(), copied->properties) != apart.end());
    EXPECT_TRUE(ObjectHeap_Validate());

    // Kept again, then emptied when no layout is named: an ordinary map of
    // 8 slots takes it empty.
    freeOne(again);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore + 3);
    ObjectHeap_KeepMapsWhole(nullptr, nullptr);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore + 3);
    EXPECT_TRUE(ObjectHeap_Validate());
    ZQObjectBase* plain = NewRootedObject();
    plain->AddRealProperty("whole_other", 2.0, 0);
    EXPECT_EQ(plain->properties, keptMap);
    EXPECT_EQ(plain->properties->Count(), 1);
    EXPECT_TRUE(plain->properties->Validate());
    freeOne(plain);
    freeOne(copied);

    // Purging the free list empties the kept maps and keeps the layout.
    ObjectHeap_KeepMapsWhole(&model, positions);
    freeOne(fromModel(cells));
    ZQObjectBase::PurgeFreeList();
    EXPECT_TRUE(ObjectHeap_Validate());
    ZQObjectBase* afterPurge = fromModel(cells);
    freeOne(afterPurge);
    ZQObjectBase* keptAfterPurge = fromModel(cells);
    EXPECT_EQ(keptAfterPurge->properties, afterPurge->properties);
    freeOne(keptAfterPurge);
    ObjectHeap_KeepMapsWhole(nullptr, nullptr);
    EXPECT_TRUE(ObjectHeap_Validate());
    ScriptValue_Free(&text);
}

// Each place keeps the maps of its own layout: a bulk copy of the literal
// place's model takes a map kept there and stores each value straight into
// its kept cell (a text gaining a reference, an object kept alive by the
// map alone), while the Array place's model takes only its own; naming
// another layout for one place empties its maps and leaves the other's.
TEST_F(ScriptObjectTest, BulkCopiesTakeAMapKeptForTheirLayout)
{
    ZQObjectBase* probe = NewRootedObject();
    const auto modelOf = [probe](std::initializer_list<const char*> names, int32_t capacity, CPropertyMap* model) {
        for (const char* name : names) EXPECT_TRUE(model->Insert(Code_Variable_FindOrAddSlot(probe, name), nullptr));
        EXPECT_EQ(model->Capacity(), capacity);
    };
    CPropertyMap literal(16);
    modelOf({"bulk_a", "bulk_b", "bulk_c", "bulk_d"}, 16, &literal);
    CPropertyMap array(kObjectPropertyMapSlots);
    modelOf({"bulk_x", "bulk_y"}, kObjectPropertyMapSlots, &array);
    int32_t literalPositions[4];
    int32_t arrayPositions[2];
    literal.OccupiedSlots(literalPositions);
    array.OccupiedSlots(arrayPositions);
    ObjectHeap_KeepMapsWholeIn(kWholeMapPlaceLiteral, &literal, literalPositions);
    ObjectHeap_KeepMapsWhole(&array, arrayPositions);

    ScriptValue text;
    ScriptValue_SetString(&text, "bulk text");
    const int32_t textRefs = text.str->refCount;
    ZQObjectBase* child = NewRootedObject();
    ScriptValue values[4];
    values[0] = ScriptValue::FromReal(1.5);
    values[1].CopyConstruct(text);
    values[2].kind = KIND_OBJECT;
    values[2].obj = child;
    values[3] = ScriptValue::FromBool(true);
    const int32_t valueIndex[4] = {3, 2, 1, 0};
    const ScriptValue plain[4] = {ScriptValue::FromReal(1), ScriptValue::FromReal(2), ScriptValue::FromReal(3),
                                  ScriptValue::FromReal(4)};
    const uint32_t attributes = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE | VALUE_FLAG_CONFIGURABLE;
    const auto copied = [&](const ScriptValue* from) {
        ZQObjectBase* o = NewRootedObject();
        GC_PushOwner(o);
        EXPECT_TRUE(o->AddNewPropertiesCopying(literal, literalPositions, from, valueIndex, attributes));
        GC_PopOwner();
        return o;
    };
    const auto freeOne = [](ZQObjectBase* o) {
        Unroot(o);
        ZQObjectBase::Free(o);
    };
    const auto cellsOf = [](ZQObjectBase* o, const CPropertyMap& model, const int32_t* positions) {
        std::vector<ScriptValue*> cells;
        for (int32_t j = 0; j < model.Count(); ++j) cells.push_back(o->properties->ValueAt(positions[j]));
        return cells;
    };
    const int32_t cellsBefore = ObjectHeap_PropertyCellsInUse();

    // Numbers only: the map is kept whole in the literal place.
    ZQObjectBase* first = copied(plain);
    const CPropertyMap* keptMap = first->properties;
    const std::vector<ScriptValue*> keptCells = cellsOf(first, literal, literalPositions);
    freeOne(first);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore);
    // The Array place's model does not take it.
    ScriptValue* arrayCells[2];
    ZQObjectBase* other = NewRootedObject();
    ASSERT_TRUE(other->AddNewPropertiesLike(array, arrayPositions, arrayCells));
    EXPECT_NE(other->properties, keptMap);

    ZQObjectBase* again = copied(values);
    ASSERT_EQ(again->properties, keptMap);
    EXPECT_EQ(cellsOf(again, literal, literalPositions), keptCells);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore + 4 + 2);
    EXPECT_TRUE(again->properties->Validate());
    for (int32_t j = 0; j < 4; ++j) {
        const ScriptValue& cell = *keptCells[size_t(j)];
        const ScriptValue& expected = values[valueIndex[j]];
        EXPECT_EQ(cell.Kind(), expected.Kind()) << j;
        EXPECT_EQ(cell.i64, expected.i64) << j;
        EXPECT_EQ(cell.flags, attributes) << j;
    }
    EXPECT_EQ(text.str->refCount, textRefs + 2);
    Unroot(child);
    GC_Collect(nullptr);
    EXPECT_TRUE(IsLive(child)) << "the kept map's copy holds it";
    EXPECT_TRUE(ObjectHeap_Validate());

    // Holding a text, it goes the ordinary way and the text loses the
    // copy's reference; the Array place keeps its own map.
    freeOne(again);
    EXPECT_EQ(text.str->refCount, textRefs + 1);
    const CPropertyMap* arrayMap = other->properties;
    freeOne(other);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore);
    ZQObjectBase* fresh = copied(plain);
    EXPECT_NE(fresh->properties, arrayMap);
    freeOne(fresh);

    // Another layout named for the literal place: its map is emptied, the
    // Array place's stays kept.
    ObjectHeap_KeepMapsWholeIn(kWholeMapPlaceLiteral, nullptr, nullptr);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), cellsBefore);
    EXPECT_TRUE(ObjectHeap_Validate());
    ZQObjectBase* arrayAgain = NewRootedObject();
    ASSERT_TRUE(arrayAgain->AddNewPropertiesLike(array, arrayPositions, arrayCells));
    EXPECT_EQ(arrayAgain->properties, arrayMap);
    freeOne(arrayAgain);
    ObjectHeap_KeepMapsWhole(nullptr, nullptr);
    EXPECT_TRUE(ObjectHeap_Validate());
    ScriptValue_Free(&values[1]);
    ScriptValue_Free(&text);
}

// Freed objects' slot arrays of up to 16 cells are kept by cell count and
// handed out again zero-filled (then given the new default kind), the last
// kept first; a count nothing was kept for gets a block of its own; many
// more than a row keeps come back without one handed out twice; purging
// the free list gives the kept ones back to the memory manager.
TEST_F(ScriptObjectTest, FreedSlotArraysComeBackZeroFilledByTheirCellCount)
{
    const auto slotted = [](uint32_t n, uint32_t kind) {
        ZQObjectBase* o = ZQObjectBase::Alloc(n, kind, true);
        TestRoots().push_back(o);
        return o;
    };
    const auto release = [](ZQObjectBase* o) {
        Unroot(o);
        ZQObjectBase::Free(o);
    };
    ScriptValue outside;
    ScriptValue_SetString(&outside, "held outside");
    ZQObjectBase* first = slotted(4, KIND_UNDEFINED);
    ZQObjectBase* second = slotted(4, KIND_UNDEFINED);
    ScriptValue* const firstSlots = first->slots;
    ScriptValue* const secondSlots = second->slots;
    for (ZQObjectBase* o : {first, second}) {
        o->slots[0] = ScriptValue::FromReal(7.5);
        o->slots[0].flags = 0x15;
        o->slots[1].CopyConstruct(outside);
        ScriptValue_SetString(&o->slots[2], "own text");
        o->slots[3].kind = KIND_NULL;
    }
    release(first);
    release(second);
    EXPECT_EQ(outside.str->refCount, 1);

    ZQObjectBase* other = slotted(3, KIND_UNDEFINED);
    EXPECT_NE(other->slots, firstSlots);
    EXPECT_NE(other->slots, secondSlots);
    struct SReuse {
        uint32_t kind;
        ScriptValue* expected;  // the last kept first
        uint32_t slotKind;      // kind every slot reads
    };
    const SReuse reuses[] = {{KIND_NULL, secondSlots, KIND_NULL}, {KIND_UNDEFINED, firstSlots, KIND_NUMBER}};
    for (const SReuse& r : reuses) {
        ZQObjectBase* o = slotted(4, r.kind);
        ASSERT_EQ(o->slots, r.expected);
        EXPECT_EQ(o->slotCapacity, 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(o->slots[i].Kind(), r.slotKind) << i;
            EXPECT_EQ(o->slots[i].flags, 0u) << i;
            EXPECT_EQ(o->slots[i].i64, 0) << i;
        }
    }
    EXPECT_TRUE(ObjectHeap_Validate());

    // Far more arrays of one count than a row keeps, freed at once as a
    // collection frees them; no collection at every registration here.
    GC_SetStressInterval(0);
    std::vector<ZQObjectBase*> many;
    for (int32_t i = 0; i < 6000; ++i) many.push_back(slotted(2, KIND_UNSET));
    for (ZQObjectBase* o : many) release(o);
    std::vector<ScriptValue*> taken;
    for (int32_t i = 0; i < 6000; ++i) taken.push_back(slotted(2, KIND_UNSET)->slots);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end()) << "a block handed out twice";

    // With the pools off (the sanitizer build) every block is the system's,
    // so the manager tells a kept block from a freed one.
    const bool wasPooled = MemoryManager_SetPoolsEnabled(false);
    ZQObjectBase* kept = slotted(5, KIND_UNSET);
    ScriptValue* const keptSlots = kept->slots;
    release(kept);
    EXPECT_TRUE(MemoryManager_IsAllocated(keptSlots));
    ZQObjectBase::PurgeFreeList();
    EXPECT_FALSE(MemoryManager_IsAllocated(keptSlots));
    MemoryManager_SetPoolsEnabled(wasPooled);
    EXPECT_TRUE(ObjectHeap_Validate());
}

// Slot texts: one another value still holds keeps its text with one
// reference fewer; one held by two slots goes with the second; a sole one
// goes at once (the sanitizers see a leak or a second release).
TEST_F(ScriptObjectTest, ClearContentsReleasesSlotTextsWhetherSharedOrNot)
{
    ScriptValue outside;
    ScriptValue_SetString(&outside, "outside text");
    ZQObjectBase* o = ZQObjectBase::Alloc(4, KIND_UNDEFINED, true);
    TestRoots().push_back(o);
    o->slots[0].CopyConstruct(outside);
    ScriptValue_SetString(&o->slots[1], "twice");
    o->slots[2].CopyConstruct(o->slots[1]);
    ScriptValue_SetString(&o->slots[3], "alone");
    ASSERT_EQ(outside.str->refCount, 2);
    ASSERT_EQ(o->slots[1].str->refCount, 2);
    o->ClearContents();
    EXPECT_EQ(o->slots, nullptr);
    EXPECT_EQ(outside.str->refCount, 1);
    EXPECT_STREQ(ScriptValue_GetText(&outside), "outside text");
}

// An owned object whose destructor empties another object's map while the
// first map is being emptied: every cell of both ends up spare, counted
// once, and the heap stays sound.
struct CClearingProbe : COwnedObject {
    explicit CClearingProbe(ZQObjectBase* emptied) : other(emptied) {}
    ~CClearingProbe() override { other->ClearContents(); }
    ZQObjectBase* other;
};

TEST_F(ScriptObjectTest, AnOwnedValueFreeingCellsWhileAMapEmptiesLosesNone)
{
    const int32_t before = ObjectHeap_PropertyCellsInUse();
    ZQObjectBase* other = NewRootedObject();
    for (const char* name : {"o1", "o2", "o3"}) other->AddStringProperty(name, name, 0);
    ZQObjectBase* o = NewRootedObject();
    o->AddRealProperty("e1", 1.0, 0);
    o->AddPointerProperty("e2", new CClearingProbe(other), VALUE_FLAG_OWNED_POINTER);
    o->AddRealProperty("e3", 3.0, 0);
    o->AddStringProperty("e4", "text", 0);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse() - before, 7);
    o->ClearContents();
    EXPECT_EQ(other->properties, nullptr);
    EXPECT_EQ(ObjectHeap_PropertyCellsInUse(), before);
    EXPECT_TRUE(ObjectHeap_Validate());
    // Every cell is handed out again once.
    ZQObjectBase* again = NewRootedObject();
    std::vector<const ScriptValue*> cells;
    for (const char* name : {"n1", "n2", "n3", "n4", "n5", "n6", "n7"}) {
        again->AddRealProperty(name, 0.0, 0);
        cells.push_back(again->GetPropertyByName(name));
    }
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end());
    EXPECT_TRUE(ObjectHeap_Validate());
}

// ----------------------------------------------------------- validation ---

TEST_F(ScriptObjectTest, ValidateFindsEachBrokenInvariant)
{
    ZQObjectBase* a = NewRootedObject();
    ZQObjectBase* b = NewRootedObject();
    ZQObjectBase* dead = NewRootedObject();
    Unroot(dead);
    ZQObjectBase::Free(dead);
    ASSERT_TRUE(ObjectHeap_Validate());

    struct SBreak {
        const char* what;
        void (*apply)(ZQObjectBase* a, ZQObjectBase* b, ZQObjectBase* dead, bool undo);
    };
    const SBreak breaks[] = {
        {"entry names another index", [](ZQObjectBase* x, ZQObjectBase*, ZQObjectBase*, bool undo) {
             x->tableIndex += undo ? -1 : 1;
         }},
        {"count disagrees", [](ZQObjectBase*, ZQObjectBase*, ZQObjectBase*, bool undo) {
             GlobalObjectTable.count += undo ? -1 : 1;
         }},
        {"free entry below searchStart", [](ZQObjectBase*, ZQObjectBase*, ZQObjectBase*, bool undo) {
             GlobalObjectTable.searchStart += undo ? -3 : 3;
         }},
        {"epoch ahead of the collector", [](ZQObjectBase*, ZQObjectBase* y, ZQObjectBase*, bool undo) {
             y->markEpoch = undo ? CollectionEpoch : CollectionEpoch + 1;
         }},
        {"free list cycle", [](ZQObjectBase*, ZQObjectBase*, ZQObjectBase* d, bool undo) {
             d->nextFree = undo ? nullptr : d;
         }},
        {"free object with contents", [](ZQObjectBase*, ZQObjectBase* y, ZQObjectBase* d, bool undo) {
             d->prototype = undo ? nullptr : y;
         }},
        {"registered object marked dead", [](ZQObjectBase* x, ZQObjectBase*, ZQObjectBase*, bool undo) {
             x->flags ^= OBJECT_FLAG_ON_FREE_LIST;
             (void)undo;
         }},
    };
    for (const SBreak& br : breaks) {
        br.apply(a, b, dead, false);
        EXPECT_FALSE(ObjectHeap_Validate()) << br.what;
        br.apply(a, b, dead, true);
        EXPECT_TRUE(ObjectHeap_Validate()) << br.what;
    }
}

TEST_F(ScriptObjectTest, PurgeFreeListDeletesEveryDeadObject)
{
    for (int i = 0; i < 5; ++i) {
        ZQObjectBase* o = NewRootedObject();
        o->AddStringProperty("t", "x", 0);
        Unroot(o);
        ZQObjectBase::Free(o);
    }
    ASSERT_NE(ObjectFreeList, nullptr);
    ZQObjectBase::PurgeFreeList();
    EXPECT_EQ(ObjectFreeList, nullptr);
    EXPECT_TRUE(ObjectHeap_Validate());
}

}  // namespace
