// The built-in variable registry, variable access by id, the global
// variables with their scope chain, and the global marks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Base/Array.h"
#include "Base/ObjectTestSupport.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Function.h"
#include "Code/Code_FunctionReference.h"
#include "Code/Code_Variable.h"
#include "Code/ErrorTestSupport.h"
#include "Code/Script_Main.h"
#include "Platform/StringHash.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// ------------------------------------------------------ test variables ---
// "x" reads and writes TestX, "id" is read-only, "refuser" has a setter
// that never stores.

double TestX = 0.0;
int32_t GetterCalls = 0;
int32_t LastArrayIndex = 0;

bool GetX(ZQObjectBase*, int32_t arrayIndex, ScriptValue* out)
{
    ++GetterCalls;
    LastArrayIndex = arrayIndex;
    *out = ScriptValue::FromReal(TestX);
    return true;
}

bool SetX(ZQObjectBase*, int32_t, ScriptValue* in)
{
    TestX = ScriptValue_ToReal(in);
    return true;
}

bool GetId(ZQObjectBase*, int32_t, ScriptValue* out)
{
    *out = ScriptValue::FromReal(7.0);
    return true;
}

bool SetRefused(ZQObjectBase*, int32_t, ScriptValue*)
{
    return false;
}

void BuiltinShow(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = KIND_OBJECT;
    value.obj = object;
    return value;
}

// Two texts whose string hashes agree in the 31 bits the name map keeps,
// found by trying numbered names until two meet.
std::pair<std::string, std::string> CollidingNames()
{
    std::unordered_map<uint32_t, std::string> seen;
    for (uint32_t i = 0;; ++i) {
        std::string name = "var_" + std::to_string(i);
        auto [it, added] = seen.emplace(Hash_String(name.c_str()) & 0x7FFFFFFFu, name);
        if (!added) return {it->second, name};
    }
}

constexpr int32_t kX = 0;
constexpr int32_t kId = 1;
constexpr int32_t kRefuser = 2;
constexpr int32_t kSlot3 = kVariableSlotIdBase + 3;

// A registry holding the three test variables, over an empty object heap.
class VariableRegistryTest : public CObjectHeapTest {
protected:
    void SetUp() override
    {
        CObjectHeapTest::SetUp();
        Variable_BuiltIn_Free();
        ASSERT_TRUE(Variable_BuiltIn_Add("x", GetX, SetX));
        ASSERT_TRUE(Variable_BuiltIn_Add("id", GetId, nullptr));
        ASSERT_TRUE(Variable_BuiltIn_Add("refuser", GetX, SetRefused));
        TestX = 0.0;
        GetterCalls = 0;
    }
    void TearDown() override
    {
        Variable_BuiltIn_Free();
        GlobalObject = nullptr;
        GlobalScope = nullptr;
        CObjectHeapTest::TearDown();
    }

    // A rooted object holding variables in its property map.
    static ZQObjectBase* NewVariableObject(uint32_t slotCount = 4)
    {
        ZQObjectBase* object = ZQObjectBase::Alloc(slotCount, KIND_UNSET, false);
        TestRoots().push_back(object);
        return object;
    }

    CErrorStateGuard m_errors;
};

}  // namespace

// ============================================================= registry ===

TEST_F(VariableRegistryTest, RegistersInOrderAndNamesIds)
{
    EXPECT_EQ(BuiltinVariables.count, 3);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), kX);
    EXPECT_EQ(Variable_BuiltIn_Find("id"), kId);
    EXPECT_EQ(Variable_BuiltIn_Find("X"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(""), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);
    EXPECT_TRUE(BuiltinVariables.entries[kX].canSet);
    EXPECT_FALSE(BuiltinVariables.entries[kId].canSet);

    EXPECT_STREQ(Variable_BuiltIn_GetName(kId), "id");
    for (int32_t index : {-1, 3, 9999, INT_MIN, INT_MAX})
        EXPECT_STREQ(Variable_BuiltIn_GetName(index), "<unknown built-in variable>") << index;

    // The name is copied, a second registration of a name is found by its
    // first entry, and nothing is registered without a name or a getter.
    std::string temporary = "speed";
    ASSERT_TRUE(Variable_BuiltIn_Add(temporary.c_str(), GetX, nullptr));
    temporary = "sp";
    EXPECT_EQ(Variable_BuiltIn_Find("speed"), 3);
    ASSERT_TRUE(Variable_BuiltIn_Add("speed", GetId, nullptr));
    EXPECT_EQ(Variable_BuiltIn_Find("speed"), 3);
    EXPECT_STREQ(Variable_BuiltIn_GetName(4), "speed");
    EXPECT_FALSE(Variable_BuiltIn_Add(nullptr, GetX, nullptr));
    EXPECT_FALSE(Variable_BuiltIn_Add("nogetter", nullptr, SetX));
    EXPECT_EQ(BuiltinVariables.count, 5);

    Variable_BuiltIn_Free();
    EXPECT_EQ(BuiltinVariables.count, 0);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    EXPECT_STREQ(Variable_BuiltIn_GetName(0), "<unknown built-in variable>");
}

TEST_F(VariableRegistryTest, FiveHundredAndNoMore)
{
    std::vector<std::string> names;
    for (int32_t i = BuiltinVariables.count; i < kBuiltinVariableMax; ++i) {
        names.push_back("v" + std::to_string(i));
        ASSERT_TRUE(Variable_BuiltIn_Add(names.back().c_str(), GetX, SetX)) << i;
    }
    EXPECT_EQ(BuiltinVariables.count, 500);
    EXPECT_EQ(m_errors.Logged(), "");

    EXPECT_FALSE(Variable_BuiltIn_Add("one_too_many", GetX, SetX));
    EXPECT_EQ(m_errors.Logged(), "INTERNAL ERROR: Adding too many variables\n");
    EXPECT_EQ(BuiltinVariables.count, 500);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("v499"), 499);
    EXPECT_EQ(Variable_BuiltIn_Find("id"), kId);
    EXPECT_STREQ(Variable_BuiltIn_GetName(499), "v499");
    EXPECT_STREQ(Variable_BuiltIn_GetName(500), "<unknown built-in variable>");
}

// The name map tells names apart by their text: a name that merely shares
// the stored hash of a registered one finds nothing.
TEST_F(VariableRegistryTest, CollidingNameFindsNothing)
{
    const auto [a, b] = CollidingNames();
    ASSERT_NE(a, b);
    ASSERT_EQ(Hash_String(a.c_str()) & 0x7FFFFFFFu, Hash_String(b.c_str()) & 0x7FFFFFFFu);

    ASSERT_TRUE(Variable_BuiltIn_Add(a.c_str(), GetX, nullptr));
    EXPECT_EQ(Variable_BuiltIn_Find(a.c_str()), 3);
    EXPECT_EQ(Variable_BuiltIn_Find(b.c_str()), -1);
    ASSERT_TRUE(Variable_BuiltIn_Add(b.c_str(), GetX, nullptr));
    EXPECT_EQ(Variable_BuiltIn_Find(a.c_str()), 3);
    EXPECT_EQ(Variable_BuiltIn_Find(b.c_str()), 4);
}

TEST_F(VariableRegistryTest, DumpNamesMarksReadOnlyVariables)
{
    CTempDir folder;
    {
        CWorkingDirectoryScope inside(folder.Path());
        EXPECT_EQ(Variable_BuiltIn_DumpNames(), 3);
    }
    EXPECT_EQ(ReadWholeFile(folder.File("vnames.txt")), "x\nid*\nrefuser\n");

    // A folder in the file's place cannot be opened for writing.
    CTempDir blocked;
    ASSERT_EQ(mkdir(blocked.File("vnames.txt").c_str(), 0700), 0);
    CWorkingDirectoryScope inside(blocked.Path());
    EXPECT_EQ(Variable_BuiltIn_DumpNames(), 0);
}

// ========================================================== access by id ===

// Only registered built-in ids and slot ids name a variable: every other id
// is refused by both paths without reaching a getter or setter and without
// touching the value or the object.
TEST_F(VariableRegistryTest, IdsOutsideTheRegistryAreRefused)
{
    ZQObjectBase* object = NewVariableObject();
    for (int32_t id : {3, 4, 499, 500, 9999, 10000, 99999, -1, -100000, INT_MIN}) {
        ScriptValue out = ScriptValue::FromReal(42.0);
        ScriptValue in = ScriptValue::FromReal(5.0);
        EXPECT_FALSE(Variable_GetValue(object, id, kArrayNoIndex, &out)) << id;
        EXPECT_EQ(out.Kind(), KIND_NUMBER);
        EXPECT_EQ(out.real, 42.0) << id;
        EXPECT_FALSE(Variable_SetValue(object, id, kArrayNoIndex, &in)) << id;
    }
    EXPECT_EQ(GetterCalls, 0);
    EXPECT_EQ(TestX, 0.0);
    EXPECT_EQ(object->properties, nullptr);
}

TEST_F(VariableRegistryTest, BuiltinsGoThroughGetterAndSetter)
{
    ZQObjectBase* object = NewVariableObject();
    ScriptValue in = ScriptValue::FromReal(12.5);
    ScriptValue out;
    EXPECT_TRUE(Variable_SetValue(object, kX, kArrayNoIndex, &in));
    EXPECT_TRUE(Variable_GetValue(object, kX, 3, &out));
    EXPECT_EQ(out.real, 12.5);
    EXPECT_EQ(LastArrayIndex, 3);

    // Read-only: refused and nothing changes; a setter that stores nothing
    // answers false through the access too.
    EXPECT_FALSE(Variable_SetValue(object, kId, kArrayNoIndex, &in));
    EXPECT_TRUE(Variable_GetValue(object, kId, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 7.0);
    EXPECT_FALSE(Variable_SetValue(object, kRefuser, kArrayNoIndex, &in));
    EXPECT_EQ(TestX, 12.5);
    EXPECT_EQ(object->properties, nullptr);
}

TEST_F(VariableRegistryTest, SlotsOfObjects)
{
    ZQObjectBase* mapped = NewVariableObject();
    ScriptValue five = ScriptValue::FromReal(5.0);
    ScriptValue out;
    EXPECT_TRUE(Variable_SetValue(mapped, kSlot3, kArrayNoIndex, &five));
    EXPECT_TRUE(Variable_GetValue(mapped, kSlot3, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 5.0);
    // An indexed write turns the cell into an array.
    EXPECT_TRUE(Variable_SetValue(mapped, kSlot3, 2, &five));
    ASSERT_TRUE(Variable_GetValue(mapped, kSlot3, 2, &out));
    EXPECT_EQ(out.real, 5.0);
    EXPECT_EQ((*mapped->properties->Find(3))->Kind(), KIND_ARRAY);

    // With a slot array the id inside it uses its cell, one beyond it the
    // property map.
    ZQObjectBase* slotted = ZQObjectBase::Alloc(2, KIND_UNSET, true);
    TestRoots().push_back(slotted);
    EXPECT_TRUE(Variable_SetValue(slotted, kVariableSlotIdBase + 1, kArrayNoIndex, &five));
    EXPECT_EQ(slotted->slots[1].real, 5.0);
    EXPECT_TRUE(Variable_SetValue(slotted, kVariableSlotIdBase + 2, kArrayNoIndex, &five));
    EXPECT_EQ((*slotted->properties->Find(2))->real, 5.0);

    // An object without variables: the read fails with out untouched and
    // the write stores nothing and says so.
    ZQObjectBase* empty = NewVariableObject(0);
    out = ScriptValue::FromReal(42.0);
    EXPECT_FALSE(Variable_GetValue(empty, kSlot3, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 42.0);
    EXPECT_FALSE(Variable_SetValue(empty, kSlot3, kArrayNoIndex, &five));
    EXPECT_EQ(empty->properties, nullptr);
    EXPECT_FALSE(Variable_GetValue(nullptr, kSlot3, kArrayNoIndex, &out));
    EXPECT_FALSE(Variable_SetValue(nullptr, kSlot3, kArrayNoIndex, &five));
}

// ============================================================== globals ===

namespace {

// Global names for slots 0 to 3, a built-in function "show_message" and a
// script "scr_move" in tables of the test's own.
class VariableGlobalTest : public VariableRegistryTest {
protected:
    void SetUp() override
    {
        VariableRegistryTest::SetUp();
        m_savedFunctions = Code_Function_Table;
        m_savedScripts = Script_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        ASSERT_TRUE(Code_Function_Add("show_message", BuiltinShow, 1, false));
        Script_Table = SScriptTable{m_scripts, m_scriptNames, 1};
        Code_Variable_Init(4, 4);
        const char* names[] = {"score", "show_message", "scr_move", "unknown_function"};
        for (int32_t slot = 0; slot < 4; ++slot)
            ASSERT_EQ(Code_Variable_Define(names[slot], kVariableScopeGlobal, slot), kVariableSlotIdBase + slot);
        GlobalObject = GlobalScope = ZQObjectBase::Alloc(4, KIND_UNSET, false);
    }
    void TearDown() override
    {
        Code_Variable_Free();
        Code_Function_Free();
        Code_Function_Table = m_savedFunctions;
        Script_Table = m_savedScripts;
        VariableRegistryTest::TearDown();
    }

    static constexpr int32_t kScore = kVariableSlotIdBase + 0;
    static constexpr int32_t kShowMessage = kVariableSlotIdBase + 1;
    static constexpr int32_t kScrMove = kVariableSlotIdBase + 2;
    static constexpr int32_t kUnknownFunction = kVariableSlotIdBase + 3;

    SBuiltinTable m_savedFunctions{};
    SScriptTable m_savedScripts{};
    // The script record is never looked into here: any distinct address
    // stands for it.
    char m_scriptRecord = 0;
    CScript* m_scripts[1] = {reinterpret_cast<CScript*>(&m_scriptRecord)};
    char m_scriptName[9] = "scr_move";
    char* m_scriptNames[1] = {m_scriptName};
};

}  // namespace

TEST_F(VariableGlobalTest, ReadWriteAndPropertyFlags)
{
    ScriptValue in = ScriptValue::FromReal(3.0);
    ScriptValue out;
    ASSERT_TRUE(Variable_SetGlobal(kScore, kArrayNoIndex, &in));
    ScriptValue* cell = *GlobalObject->properties->Find(0);
    EXPECT_EQ(cell->flags, 7u);
    cell->flags = VALUE_FLAG_WRITABLE;
    in = ScriptValue::FromReal(4.0);
    ASSERT_TRUE(Variable_SetGlobal(kScore, kArrayNoIndex, &in));
    EXPECT_EQ(cell->flags, VALUE_FLAG_WRITABLE);
    EXPECT_TRUE(Variable_GetGlobal(kScore, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 4.0);

    // Built-in ids and ids outside both ranges name no global.
    EXPECT_FALSE(Variable_SetGlobal(kX, kArrayNoIndex, &in));
    EXPECT_FALSE(Variable_GetGlobal(50000, kArrayNoIndex, &out));
    EXPECT_EQ(TestX, 0.0);

    GlobalObject->slotCount = 0;
    out = ScriptValue::FromReal(42.0);
    EXPECT_FALSE(Variable_GetGlobal(kScore, kArrayNoIndex, &out));
    EXPECT_FALSE(Variable_SetGlobal(kScore, kArrayNoIndex, &in));
    EXPECT_EQ(out.real, 42.0);
    GlobalObject = nullptr;
    EXPECT_FALSE(Variable_GetGlobal(kScore, kArrayNoIndex, &out));
    EXPECT_FALSE(Variable_SetGlobal(kScore, kArrayNoIndex, &in));
}

// An unassigned global named like a built-in function or a script reads as
// a method value calling it; any other unassigned global reads unset, and
// an assigned one reads its value whatever its name.
TEST_F(VariableGlobalTest, UnassignedGlobalsNamedLikeFunctions)
{
    ScriptValue out;
    ASSERT_TRUE(Variable_GetGlobal(kShowMessage, kArrayNoIndex, &out));
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    ASSERT_NE(out.obj, nullptr);
    EXPECT_EQ(out.obj->classKind, OBJECT_KIND_FUNCTION);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->builtin, BuiltinShow);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->script, nullptr);

    ASSERT_TRUE(Variable_GetGlobal(kScrMove, kArrayNoIndex, &out));
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->script, m_scripts[0]);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->builtin, nullptr);

    Variable_GetGlobal(kUnknownFunction, kArrayNoIndex, &out);
    EXPECT_EQ(out.Kind(), KIND_UNSET);

    // The interpreter installs the answer (the variables' global
    // fallback): without it every unassigned global reads unset.
    Variable_SetGlobalFallback(nullptr);
    ASSERT_TRUE(Variable_GetGlobal(kScrMove, kArrayNoIndex, &out));
    EXPECT_EQ(out.Kind(), KIND_UNSET);
    Code_Function_InstallGlobalFallback();
    ASSERT_TRUE(Variable_GetGlobal(kScrMove, kArrayNoIndex, &out));
    EXPECT_EQ(out.Kind(), KIND_OBJECT);

    ScriptValue number = ScriptValue::FromReal(9.0);
    ASSERT_TRUE(Variable_SetGlobal(kShowMessage, kArrayNoIndex, &number));
    ASSERT_TRUE(Variable_GetGlobal(kShowMessage, kArrayNoIndex, &out));
    EXPECT_EQ(out.Kind(), KIND_NUMBER);
    EXPECT_EQ(out.real, 9.0);
}

namespace {

int32_t AccessorCalls = 0;
ZQObjectBase* AccessorSelf = nullptr;
double AccessorStored = 0.0;

void AccessorGetter(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ++AccessorCalls;
    AccessorSelf = reinterpret_cast<ZQObjectBase*>(self);
    *result = ScriptValue::FromReal(77.0);
}

void AccessorSetter(ScriptValue*, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ++AccessorCalls;
    AccessorSelf = reinterpret_cast<ZQObjectBase*>(self);
    if (argumentCount == 1) AccessorStored = arguments[0].real;
}

// GlobalScope (GlobalObject) -> a scope without variables -> an outer scope.
class VariableScopeTest : public VariableGlobalTest {
protected:
    void SetUp() override
    {
        VariableGlobalTest::SetUp();
        m_middle = NewVariableObject(0);
        m_outer = NewVariableObject();
        GlobalScope->outerScope = m_middle;
        m_middle->outerScope = m_outer;
        AccessorCalls = 0;
        AccessorSelf = nullptr;
        AccessorStored = 0.0;
    }

    static ScriptValue* Cell(ZQObjectBase* object, int32_t id)
    {
        return Variable_GetSlotCell(object, id - kVariableSlotIdBase);
    }

    // An accessor pair of the two native functions above.
    static ZQObjectBase* NewAccessorPair()
    {
        ZQObjectBase* pair = ZQObjectBase::Alloc(2, KIND_UNSET, true);
        TestRoots().push_back(pair);
        pair->classKind = OBJECT_KIND_ACCESSOR;
        pair->slots[0] = ObjectValue(NewNativeFunction(AccessorGetter));
        pair->slots[1] = ObjectValue(NewNativeFunction(AccessorSetter));
        return pair;
    }

    ZQObjectBase* m_middle = nullptr;
    ZQObjectBase* m_outer = nullptr;
};

}  // namespace

TEST_F(VariableScopeTest, ReadsTheFirstHolderAlongTheChain)
{
    ScriptValue out = ScriptValue::FromReal(42.0);
    ScriptValue outerValue = ScriptValue::FromReal(1.0);
    ScriptValue innerValue = ScriptValue::FromReal(2.0);
    EXPECT_TRUE(Variable_ScopeGet(kScore, kArrayNoIndex, &out));
    EXPECT_EQ(out.Kind(), KIND_UNSET);

    *Cell(m_outer, kScore) = outerValue;
    EXPECT_TRUE(Variable_ScopeGet(kScore, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 1.0);
    *Cell(GlobalScope, kScore) = innerValue;
    EXPECT_TRUE(Variable_ScopeGet(kScore, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 2.0);
    EXPECT_EQ(m_middle->properties, nullptr);

    // Held nowhere and named like a built-in function: a method value.
    ASSERT_TRUE(Variable_ScopeGet(kShowMessage, kArrayNoIndex, &out));
    ASSERT_EQ(out.Kind(), KIND_OBJECT);
    EXPECT_EQ(static_cast<CScriptRef*>(out.obj)->builtin, BuiltinShow);

    // An accessor pair is read through its getter with its holder as self.
    *Cell(m_outer, kUnknownFunction) = ObjectValue(NewAccessorPair());
    ASSERT_TRUE(Variable_ScopeGet(kUnknownFunction, kArrayNoIndex, &out));
    EXPECT_EQ(out.real, 77.0);
    EXPECT_EQ(AccessorSelf, m_outer);
}

TEST_F(VariableScopeTest, WritesTheHolderOrElseTheHead)
{
    ScriptValue value = ScriptValue::FromReal(5.0);
    *Cell(m_outer, kScore) = ScriptValue::FromReal(1.0);
    Cell(m_outer, kScore)->flags = VALUE_FLAG_ENUMERABLE;
    ASSERT_TRUE(Variable_ScopeSet(kScore, kArrayNoIndex, &value));
    EXPECT_EQ(Cell(m_outer, kScore)->real, 5.0);
    EXPECT_EQ(Cell(m_outer, kScore)->flags, VALUE_FLAG_ENUMERABLE);
    EXPECT_EQ(Cell(GlobalScope, kScore)->Kind(), KIND_UNSET);

    ASSERT_TRUE(Variable_ScopeSet(kShowMessage, kArrayNoIndex, &value));
    EXPECT_EQ(Cell(GlobalScope, kShowMessage)->real, 5.0);
    EXPECT_EQ(Cell(GlobalScope, kShowMessage)->flags, 7u);

    // An accessor pair takes the value through its setter.
    *Cell(m_outer, kUnknownFunction) = ObjectValue(NewAccessorPair());
    ASSERT_TRUE(Variable_ScopeSet(kUnknownFunction, kArrayNoIndex, &value));
    EXPECT_EQ(AccessorStored, 5.0);
    EXPECT_EQ(AccessorSelf, m_outer);
    EXPECT_EQ(Cell(m_outer, kUnknownFunction)->obj->classKind, OBJECT_KIND_ACCESSOR);

    GlobalScope->slotCount = 0;
    EXPECT_FALSE(Variable_ScopeSet(kScrMove, kArrayNoIndex, &value));
}

TEST_F(VariableScopeTest, DeleteOnlyWhatIsConfigurable)
{
    EXPECT_TRUE(Variable_ScopeDelete(kScore, kArrayNoIndex));

    ScriptValue* cell = Cell(m_outer, kScore);
    *cell = ScriptValue::FromReal(1.0);
    cell->flags = VALUE_FLAG_ENUMERABLE | VALUE_FLAG_WRITABLE;
    EXPECT_FALSE(Variable_ScopeDelete(kScore, kArrayNoIndex));
    EXPECT_EQ(cell->real, 1.0);

    cell->flags = VALUE_FLAG_CONFIGURABLE;
    EXPECT_TRUE(Variable_ScopeDelete(kScore, kArrayNoIndex));
    EXPECT_EQ(cell->Kind(), KIND_UNSET);
}

// ========================================================= global marks ===

TEST_F(VariableRegistryTest, GlobalMarksGrowInSteps)
{
    EXPECT_EQ(GlobalVarFlags.count, 0);
    EXPECT_FALSE(Variable_IsGlobalVar(kVariableSlotIdBase));
    Variable_MarkGlobalVar(kVariableSlotIdBase + 5);
    EXPECT_EQ(GlobalVarFlags.count, 1000);

    Variable_ResetGlobalVarFlags();
    ASSERT_EQ(GlobalVarFlags.count, 10000);
    EXPECT_FALSE(Variable_IsGlobalVar(kVariableSlotIdBase + 5));
    for (int32_t i = 0; i < GlobalVarFlags.count; ++i) ASSERT_EQ(GlobalVarFlags.flags[i], 0) << i;

    Variable_MarkGlobalVar(99999);
    Variable_MarkGlobalVar(kX);
    Variable_MarkGlobalVar(kVariableSlotIdBase + 9999);
    EXPECT_EQ(GlobalVarFlags.count, 10000);
    Variable_MarkGlobalVar(kVariableSlotIdBase + 10000);
    EXPECT_EQ(GlobalVarFlags.count, 11000);
    Variable_MarkGlobalVar(kVariableSlotIdBase + 25500);
    EXPECT_EQ(GlobalVarFlags.count, 26000);

    EXPECT_TRUE(Variable_IsGlobalVar(kVariableSlotIdBase + 9999));
    EXPECT_TRUE(Variable_IsGlobalVar(kVariableSlotIdBase + 25500));
    EXPECT_FALSE(Variable_IsGlobalVar(kVariableSlotIdBase + 25499));
    EXPECT_FALSE(Variable_IsGlobalVar(kVariableSlotIdBase + 26000));
    EXPECT_FALSE(Variable_IsGlobalVar(99999));
    EXPECT_FALSE(Variable_IsGlobalVar(INT_MIN));

    Variable_BuiltIn_Free();
    EXPECT_EQ(GlobalVarFlags.count, 0);
    EXPECT_EQ(GlobalVarFlags.flags, nullptr);
}
