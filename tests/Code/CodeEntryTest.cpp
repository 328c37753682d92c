// Code entries (binding, the code table, running) and the variable-name
// tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "Code/Script_Main.h"
#include "Code/VM_Buffer.h"
#include "ErrorTestSupport.h"
#include "Function/Variable_Global.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// ============================================================ code entries ===

struct SCall {
    // Holds the template argument of the RecordCall that ran, which equals that function's row in
    // kFunctions, so a test can compare it directly with a code index.
    int32_t unit;
    CInstance* self;
    CInstance* other;
};

// The function-local static is built on first use and shared by the RecordCall instantiations.
// SetUp clears it, so one test's calls do not show up in the next.
std::vector<SCall>& Calls()
{
    static std::vector<SCall> calls;
    return calls;
}

// The bound function's signature has no room for a row number, so the number is a template
// argument: each row gets its own function, and the record tells which one ran.
template <int32_t Unit>
void RecordCall(CInstance* self, CInstance* other)
{
    Calls().push_back(SCall{Unit, self, other});
}

// A row's position must equal its RecordCall argument, because the execute test compares the
// recorded unit with the code index. The array has static storage, so entries may point into it
// for the whole run.
const SCompiledFunction kFunctions[] = {
    {"lcl_Object_obj_player_Create_0", RecordCall<0>},
    {"lcl_Script_scr_move", RecordCall<1>},
    {"lcl_Room_rm_start_Create", RecordCall<2>},
    {"lcl_Object_obj_enemy_Step_0", RecordCall<3>},
};
// Four rows at present. The capacities listed in the table growth test are worked out from this
// number, so adding a row means changing them too.
constexpr int32_t kFunctionCount = int32_t(sizeof kFunctions / sizeof kFunctions[0]);

// Binds the test function table over an empty code table and list, and
// puts everything back afterwards.
class CodeEntryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The three globals are saved before any is replaced. These are plain copies of the
        // structs, and TearDown assigns them back.
        m_functions = Code_CompiledFunctions;
        m_list = Code_List;
        m_table = Code_Table;
        Code_CompiledFunctions = SCompiledFunctionTable{kFunctions, kFunctionCount};
        // Starting from an empty list lets the tests compare the count with absolute numbers
        // rather than with a difference.
        Code_List = SCodeList{nullptr, 0};
        // With no storage and no capacity, the first Code_CreateEntry has to allocate, which is
        // what the growth test starts from.
        Code_Table = SCodeTable{nullptr, 0, 0};
        Calls().clear();
    }
    void TearDown() override
    {
        // Must run while Code_Table is still the test's own table; after the restore below it
        // would free the saved one instead. It also has to precede the count check, since entries
        // in the table are on the list as well.
        Code_FreeTable();
        // The count is back to zero only if the test also deleted the entries it made itself with
        // new, as freeing the table does not reach those.
        EXPECT_EQ(Code_List.count, 0) << "an entry outlived its test";
        Code_CompiledFunctions = m_functions;
        Code_List = m_list;
        Code_Table = m_table;
    }

    CErrorStateGuard m_errors;
    SCompiledFunctionTable m_functions{};
    SCodeList m_list{};
    SCodeTable m_table{};
};

// Each case creates one entry, checks its fields and its effect on the list, and deletes it again,
// so the next case starts from an empty list. Only a negative index keeps an entry off the list;
// an index past the table gives a listed entry with no function.
TEST_F(CodeEntryTest, EntriesBindTheCompiledFunctionOfTheirIndex)
{
    const struct {
        int32_t index;
        int32_t kind;
        const char* name;
        bool listed;
    } cases[] = {
        {0, 0, "lcl_Object_obj_player_Create_0", true},
        {3, 1, "lcl_Object_obj_enemy_Step_0", true},
        {kFunctionCount, 0, nullptr, true},  // beyond the table: an empty entry
        {-1, 0, nullptr, false},
        {-7, 0, nullptr, false},
    };
    for (const auto& c : cases) {
        auto* code = new CCode(c.index, c.kind);
        ASSERT_NE(code, nullptr);
        // The stored kind is the constructor argument plus one: 0 is kept as 1 and 1 as 2.
        // Code_Execute decides by the stored value.
        EXPECT_EQ(code->kind, c.kind + 1) << c.index;
        EXPECT_EQ(code->ready, 1) << c.index;
        EXPECT_EQ(code->codeIndex, c.index);
        EXPECT_STREQ(code->source, "");
        EXPECT_STREQ(code->sourceForErrors, "");
        EXPECT_EQ(code->bytecode, nullptr);
        // A null name is turned into an empty string on both sides, because building a std::string
        // from a null pointer is undefined.
        EXPECT_EQ(code->name == nullptr ? std::string() : code->name, c.name == nullptr ? "" : c.name);
        const bool bound = c.name != nullptr;
        // Compares addresses, not contents: a bound entry points at its row in the table given to
        // Code_CompiledFunctions, so that table must outlive the entry.
        EXPECT_EQ(code->compiledFunction, bound ? &kFunctions[c.index] : nullptr) << c.index;
        EXPECT_EQ(Code_List.count, c.listed ? 1 : 0) << c.index;
        EXPECT_EQ(Code_List.head, c.listed ? code : nullptr) << c.index;
        // The destructor takes a listed entry off the list. For an entry that was not listed, the
        // count has to stay at zero rather than drop below it.
        delete code;
        EXPECT_EQ(Code_List.count, 0) << c.index;
        EXPECT_EQ(Code_List.head, nullptr) << c.index;
    }
}

// Covers the three ways an entry leaves: from the middle of the list, as an unlisted entry the
// list no longer knows, and as the last one.
TEST_F(CodeEntryTest, TheListHoldsEntriesNewestFirstAndUnlistedOnesLeaveItAlone)
{
    auto* first = new CCode(0, 0);
    auto* second = new CCode(1, 0);
    auto* third = new CCode(2, 0);
    EXPECT_EQ(Code_List.count, 3);
    EXPECT_EQ(Code_List.head, third);
    EXPECT_EQ(third->next, second);
    EXPECT_EQ(second->next, first);

    // The second entry sits between the other two, so its neighbour's next pointer has to be moved
    // on to the first entry.
    delete second;
    EXPECT_EQ(Code_List.count, 2);
    EXPECT_EQ(third->next, first);

    // An unlisted entry is not unlinked: the list must drop it itself.
    third->unlisted = 1;
    // Does by hand what the destructor skips for an unlisted entry. The list was third then first,
    // so dropping third leaves first as the head and a count of 1, and the delete below must
    // change neither.
    Code_List.head = first;
    Code_List.count = 1;
    delete third;
    EXPECT_EQ(Code_List.head, first);
    EXPECT_EQ(Code_List.count, 1);
    delete first;
    EXPECT_EQ(Code_List.count, 0);
}

// The places handed out count up from 0, also for an index that makes no entry. Capacity goes from
// 0 to the function count, then grows by half, rounded up.
TEST_F(CodeEntryTest, TheCodeTableGrowsToTheFunctionCountThenByHalf)
{
    // Index -1 stores a null place and still answers it.
    EXPECT_EQ(Code_CreateEntry(-1, 0), 0);
    EXPECT_EQ(Code_Table.capacity, kFunctionCount);
    // Place 0 exists but holds null, so a caller gets the same answer as for a place out of range.
    EXPECT_EQ(Code_GetEntry(0), nullptr);

    // Indexed by the place being created. Place 4 is the fifth, so 4 grows to 6; place 6 is the
    // seventh, so 6 grows to 9; place 9 is the tenth, and 9 plus half of it, rounded up, gives 14.
    const int32_t expectedCapacity[] = {4, 4, 4, 4, 6, 6, 9, 9, 9, 14};
    // Starts at 1 because place 0 is already taken. The remainder keeps the index inside the
    // four-row table, so place 5 gets index 1 and every entry here is a bound one.
    for (int32_t i = 1; i < 10; ++i) {
        EXPECT_EQ(Code_CreateEntry(i % kFunctionCount, 0), i);
        EXPECT_EQ(Code_Table.capacity, expectedCapacity[i]) << i;
        ASSERT_NE(Code_GetEntry(i), nullptr);
        EXPECT_EQ(Code_GetEntry(i)->codeIndex, i % kFunctionCount);
    }
    // Ten places are in use but only nine entries are listed, as place 0 holds null.
    EXPECT_EQ(Code_List.count, 9);
    // The count is 10 and the capacity 14, so this place is allocated but not in use: the bound is
    // the count, not the capacity.
    EXPECT_EQ(Code_GetEntry(Code_Table.count), nullptr);
    EXPECT_EQ(Code_GetEntry(-1), nullptr);
}

// The refusal has to come before anything is stored: the count, capacity, array pointer and list
// must all be as they were.
TEST_F(CodeEntryTest, ATableThatCannotGrowAnswersMinusOneAndMakesNoEntry)
{
    // A full table at the largest capacity an int32 byte count allows.
    CCode* placeholder = nullptr;
    // With 8-byte pointers this is 268435455 places, or 2147483640 bytes. One more place would
    // need 2147483648 bytes, which an int32 cannot hold.
    const int32_t full = INT32_MAX / int32_t(sizeof(CCode*));
    // Only one real pointer stands behind the claimed capacity, so the call must refuse without
    // copying or walking the entries.
    Code_Table = SCodeTable{&placeholder, full, full};

    EXPECT_EQ(Code_CreateEntry(0, 0), -1);
    EXPECT_EQ(Code_Table.count, full);
    EXPECT_EQ(Code_Table.capacity, full);
    EXPECT_EQ(Code_Table.entries, &placeholder);
    EXPECT_EQ(Code_List.count, 0);
    // Has to be reset before TearDown, where Code_FreeTable would otherwise take the local
    // variable for a huge table of entries.
    Code_Table = SCodeTable{nullptr, 0, 0};
}

// Whether a function runs depends on the stored kind and on the entry being bound. The call
// answers true in every case, so the return value does not tell whether anything ran.
TEST_F(CodeEntryTest, ExecuteRunsTheCompiledFunctionOfEventAndScriptKinds)
{
    // Made-up addresses that must not be dereferenced. RecordCall only stores them, and the test
    // only checks that they arrive unchanged and in the right order.
    CInstance* self = reinterpret_cast<CInstance*>(0x1000);
    CInstance* other = reinterpret_cast<CInstance*>(0x2000);
    const struct {
        int32_t index;
        int32_t kind;
        bool runs;
    } cases[] = {
        {1, 0, true},   // stored kind 1
        {2, 1, true},   // stored kind 2
        {3, 2, false},  // stored kind 3 is not run
        {3, -1, false},
        {kFunctionCount, 0, false},  // an empty entry has nothing to run
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that the size checked below counts this case's calls alone.
        Calls().clear();
        // A local entry: it leaves the list when the iteration ends, as TearDown's count check
        // requires.
        CCode code(c.index, c.kind);
        // Set beforehand so that the check after the call proves Code_Execute clears it, including
        // in the cases where nothing runs.
        Code_ErrorPending = true;
        // The recording functions do not touch the result, so a 7 still there afterwards shows
        // that Code_Execute neither resets nor overwrites it.
        ScriptValue result = ScriptValue::FromReal(7);
        EXPECT_TRUE(Code_Execute(self, other, &code, &result)) << c.index << "/" << c.kind;
        EXPECT_FALSE(Code_ErrorPending);
        EXPECT_EQ(result.real, 7.0) << "the result is the compiled function's business";
        // Fatal on a mismatch, because the checks below read the first call and would index an
        // empty vector.
        ASSERT_EQ(Calls().size(), c.runs ? 1u : 0u) << c.index << "/" << c.kind;
        if (c.runs) {
            EXPECT_EQ(Calls()[0].unit, c.index);
            EXPECT_EQ(Calls()[0].self, self);
            EXPECT_EQ(Calls()[0].other, other);
        }
    }
    // A null entry counts as success with nothing to do, and a null result pointer is accepted
    // with it.
    EXPECT_TRUE(Code_Execute(self, other, nullptr, nullptr));
    EXPECT_FALSE(Error_Occurred);
}

TEST_F(CodeEntryTest, AnEntryWithOnlyBytecodeRunsItInTheInterpreter)
{
    Console_Headless = true;
    // Index 9 lies beyond the four-row table, so the entry has no compiled function and its
    // bytecode, attached below, is all there is to run.
    CCode code(kFunctionCount + 5, 0);
    // A break word without a breakpoint: code that runs and does nothing.
    auto* words = static_cast<uint32_t*>(MemoryManager_Alloc(4, __FILE__, __LINE__, false));
    words[0] = 0xFF0F1234;
    code.bytecode = new VMBuffer(words, 4, 0, 0);

    ScriptValue result = ScriptValue::FromReal(7);
    Code_ErrorPending = true;
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result));
    EXPECT_FALSE(Code_ErrorPending);
    EXPECT_FALSE(Error_Occurred);
    EXPECT_EQ(result.real, 7.0) << "nothing was left on the stack";
    // Rules out that a compiled function produced the success above.
    EXPECT_TRUE(Calls().empty());
}

// The test is for exactly 1, not for any nonzero value: 2 and -1 both clear the flag.
TEST_F(CodeEntryTest, TheRelativeFlagIsSetOnlyByOne)
{
    // The setter changes a global that the fixture does not save, so the test keeps and restores
    // it itself.
    const bool saved = ActionRelative;
    const struct {
        int32_t value;
        bool flag;
    } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        Code_SetArgumentRelative(c.value);
        EXPECT_EQ(Code_GetArgumentRelative(), c.flag) << c.value;
    }
    ActionRelative = saved;
}

TEST_F(CodeEntryTest, MemoryFunctionsUseTheMemoryManager)
{
    auto* block = static_cast<uint8_t*>(Code_Alloc(300));
    ASSERT_NE(block, nullptr);
    // The memory manager knows the block, so Code_Alloc took it from there. Such blocks belong
    // with Code_Realloc and Code_Free, not with the C library's functions.
    EXPECT_TRUE(MemoryManager_IsAllocated(block));
    memset(block, 0xAB, 300);
    // The block may move, so the old pointer is replaced at once and not used again.
    block = static_cast<uint8_t*>(Code_Realloc(block, 600));
    ASSERT_NE(block, nullptr);
    // Byte 299 is the last one written before the growth; finding it intact shows that the old
    // contents were carried over to the end.
    EXPECT_EQ(block[299], 0xAB);
    Code_Free(block);
}

// ========================================================== variable names ===

bool ReadNothing(ZQObjectBase*, int32_t, ScriptValue*)
{
    // Success without filling in the value is enough here: these tests look the variable up by
    // name and do not read it.
    return true;
}

// Starts every test from empty name tables with one built-in variable, "x",
// and frees them at the end.
class VariableNameTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both switches change how names are looked up, and some tests flip them, so they are
        // saved here and TearDown puts them back.
        m_newFormat = Code_NewCodeFormat;
        m_gc = GC_Enabled;
        Code_NewCodeFormat = true;
        // The collector is off by default, which makes the global object use the global names.
        // Tests that need the other behaviour turn it on themselves.
        GC_Enabled = false;
        // Drops names left by whatever ran earlier in the process; the expected ids below depend
        // on starting from empty tables.
        Code_Variable_Free();
        Variable_BuiltIn_Init();
        ASSERT_TRUE(Variable_BuiltIn_Add("x", ReadNothing, nullptr));
        // The built-in's index is looked up rather than assumed, so the tests hold whatever number
        // it is given.
        m_builtinX = Variable_BuiltIn_Find("x");
        ASSERT_GE(m_builtinX, 0);
    }
    void TearDown() override
    {
        Code_Variable_Free();
        Variable_BuiltIn_Free();
        Code_NewCodeFormat = m_newFormat;
        GC_Enabled = m_gc;
    }

    bool m_newFormat = true;
    bool m_gc = false;
    int32_t m_builtinX = -1;
};

// An id is the slot plus 100000: slot 2 answers 100002, and the 10100000 for "arguments" puts its
// slot at 10000000. Negative slots, a slot too large to store and a null name answer -1. The
// look-up scope ignores the slot it is given and searches the instance names, the global names and
// then the built-ins.
TEST_F(VariableNameTest, DefineStoresNamesByScopeAndAnswersTheirIds)
{
    Code_Variable_Init(4, 4);
    const struct {
        const char* name;
        int32_t scope;
        int32_t id;
        int32_t result;
    } cases[] = {
        {"arguments", kVariableScopeInstance, kVariableArgumentsSlot, 10100000},
        {"hp", kVariableScopeInstance, 2, 100002},
        {"score_total", kVariableScopeGlobal, 3, 100003},
        {"far_global", kVariableScopeGlobal, 9, 100009},  // the array grows to reach it
        {"unused", -2, 6, 100006},                        // stores nothing
        {"hp", kVariableScopeLookUp, -6, 100002},         // an instance variable
        {"score_total", kVariableScopeLookUp, -6, 100003},
        {"x", kVariableScopeLookUp, -6, 0},  // a built-in, found last
        {"nothing", kVariableScopeLookUp, -6, -1},
        {"negative", kVariableScopeInstance, -3, -1},
        {"negative", kVariableScopeGlobal, -3, -1},
        {"overflow", kVariableScopeGlobal, INT32_MAX, -1},
        {nullptr, kVariableScopeGlobal, 1, -1},
    };
    for (const auto& c : cases) {
        // A 0 in the table marks the built-in, whose index is known only at run time. No other
        // case expects 0, so the mark is not ambiguous.
        const int32_t expected = c.result == 0 ? m_builtinX : c.result;
        // The name is replaced in the message when null, because streaming a null char pointer is
        // undefined.
        EXPECT_EQ(Code_Variable_Define(c.name, c.scope, c.id), expected) << (c.name ? c.name : "null");
    }

    // "arguments" lies beyond the instance-name array: only the map names it.
    EXPECT_EQ(Code_Variable_FindInstanceSlot("arguments"), kVariableArgumentsSlot);
    // The slot is far past an array of four, so this name can come only from the map and not from
    // the array.
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 10100000), "arguments");
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100002), "hp");
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, 100123, 100002), "hp") << "an instance id as the scope";
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeGlobal, 100003), "score_total");
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeGlobal, 100009), "far_global");
    // Slot 10 is the global count: nothing names it.
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeGlobal, 100010), kUnknownVariableName);
    // Scope -2 answered an id above, yet neither set of names learned the name: a valid id does
    // not prove that something was stored.
    EXPECT_EQ(Code_Variable_FindGlobalSlot("unused"), -1);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("unused"), -1);
}

// Built-ins win whatever scope is asked for; after that only the requested scopes are searched,
// and a name that exists in another scope answers -1.
TEST_F(VariableNameTest, FindTriesBuiltinsFirstThenTheScopesItIsGiven)
{
    Code_Variable_Init(2, 2);
    // Gives a game variable the built-in's name. If the order of the search were reversed, looking
    // up "x" would answer 100000 instead of the built-in's index.
    ASSERT_EQ(Code_Variable_Define("x", kVariableScopeInstance, 0), 100000);
    ASSERT_EQ(Code_Variable_Define("speed_bonus", kVariableScopeInstance, 1), 100001);
    // The same id as "speed_bonus" just above, in another scope. An id alone does not identify a
    // variable; callers have to keep the scope with it.
    ASSERT_EQ(Code_Variable_Define("lives_left", kVariableScopeGlobal, 1), 100001);
    const struct {
        const char* name;
        int32_t scope;
        int32_t result;
    } cases[] = {
        {"x", kVariableFindInstance, 0},  // the built-in, though a game variable has the name
        {"x", kVariableFindAll, 0},
        {"speed_bonus", kVariableFindInstance, 100001},
        {"speed_bonus", kVariableFindGlobal, -1},
        {"speed_bonus", kVariableFindAll, 100001},
        {"lives_left", kVariableFindGlobal, 100001},
        {"lives_left", kVariableFindInstance, -1},
        {"lives_left", kVariableFindLocal, -1},
        {"missing", kVariableFindAll, -1},
        {nullptr, kVariableFindAll, -1},
    };
    for (const auto& c : cases) {
        const int32_t expected = c.result == 0 ? m_builtinX : c.result;
        EXPECT_EQ(Code_Variable_Find(c.name, c.scope), expected) << (c.name ? c.name : "null") << " " << c.scope;
    }
}

// The flat list has no scopes: a new name takes the next id from 100000 on, and a known name
// answers the id it already has.
TEST_F(VariableNameTest, TheFlatListNamesVariablesInOrderOfFirstLookup)
{
    EXPECT_EQ(Code_Variable_FindOrAdd("x"), m_builtinX);
    EXPECT_EQ(Code_Variable_FindName("x"), -1) << "a built-in is not added";
    // The first id is still free, which confirms that looking up "x" before it took no place in
    // the list.
    EXPECT_EQ(Code_Variable_FindOrAdd("alpha"), 100000);
    EXPECT_EQ(Code_Variable_FindOrAdd("beta"), 100001);
    EXPECT_EQ(Code_Variable_FindOrAdd("alpha"), 100000);
    // This call skips the built-ins, so "x" becomes the third flat name, although FindOrAdd still
    // answers the built-in for it.
    EXPECT_EQ(Code_Variable_FindOrAddName("x"), 100002) << "without the built-in check";
    EXPECT_EQ(Code_Variable_FindName("beta"), 100001);
    EXPECT_EQ(Code_Variable_FindName("gamma"), -1);
    EXPECT_EQ(Code_Variable_FindOrAdd(nullptr), -1);
    EXPECT_STREQ(Code_Variable_GetFlatName(100001), "beta");
    // Three names fill ids 100000 to 100002, so this is one past the end and the next line is one
    // below the start. Both must answer the unknown name rather than read outside the list.
    EXPECT_STREQ(Code_Variable_GetFlatName(100003), kUnknownVariableName);
    EXPECT_STREQ(Code_Variable_GetFlatName(99999), kUnknownVariableName);

    // The older code format names every id through the flat list.
    Code_NewCodeFormat = false;
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeGlobal, 100001), "beta");
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100000), "alpha");
    // A load keeps the flat list.
    Code_Variable_Init(1, 1);
    EXPECT_EQ(Code_Variable_FindName("alpha"), 100000);
}

// Flat names are copied into shared blocks: enough names, and one longer
// than a block, to fill several; the caller's texts may change afterwards.
// Every name keeps its id and text until the list is freed, which gives all
// of their memory back.
TEST_F(VariableNameTest, FlatNamesKeepTheirTextsAcrossManyBlocks)
{
    // Measured after SetUp, so the built-in table is part of the baseline and only the flat names'
    // memory is compared at the end.
    const int64_t blocks = MemoryManager_BlockCount();
    const uint64_t bytes = MemoryManager_TotalBytes();
    std::vector<std::string> names;
    for (int32_t i = 0; i < 700; ++i) names.push_back("flat_name_number_" + std::to_string(i));
    // Two edge cases in the middle of the run, so that ordinary names are stored both before and
    // after them.
    names[350] = std::string(6000, 'L');
    // An empty text is a name like any other and gets an id, unlike a null pointer, which answers
    // -1.
    names[351] = "";
    // The second round shows that freeing resets the numbering: the same names get the same ids
    // from 100000 again.
    for (int32_t round = 0; round < 2; ++round) {
        for (size_t i = 0; i < names.size(); ++i) {
            std::string text = names[i];
            ASSERT_EQ(Code_Variable_FindOrAdd(text.c_str()), 100000 + int32_t(i)) << i;
            // Overwrites the caller's copy after the call. A list that had kept the pointer would
            // now name question marks, or read a string that is gone by the next iteration.
            text.assign(text.size(), '?');
        }
        // Freeing the names in the first round leaves the built-ins registered, so "x" is still
        // found in the second.
        ASSERT_EQ(Code_Variable_FindOrAdd("x"), m_builtinX);
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(Code_Variable_FindName(names[i].c_str()), 100000 + int32_t(i)) << i;
            // One side is a std::string, so this compares the texts and not the pointers.
            EXPECT_EQ(Code_Variable_GetFlatName(100000 + int32_t(i)), names[i]) << i;
        }
        Code_Variable_Free();
        EXPECT_EQ(Code_Variable_FindName(names[0].c_str()), -1);
        EXPECT_EQ(MemoryManager_BlockCount(), blocks);
        EXPECT_EQ(MemoryManager_TotalBytes(), bytes);
    }
}

// The flat names' index grows by itself or to a reserved size while names
// come: names that share long prefixes, differ in one byte only, or are
// empty, each added once and found again at every size, before and after a
// growth, and a name looked up again never takes a second slot.
TEST_F(VariableNameTest, FlatNamesAreFoundAgainWhileTheirIndexGrows)
{
    // The set has 365 names: the empty one, 40 runs of one letter, 24 that differ in one place and
    // 300 numbered ones. They must all differ, since a name's position here is its expected id.
    std::vector<std::string> names = {""};
    // Each of these is a prefix of the next, so a comparison that ignored the length would mix
    // them up.
    for (int32_t length = 1; length <= 40; ++length) names.push_back(std::string(size_t(length), 'v'));
    for (size_t at = 0; at < 24; ++at) {
        // Moves a single odd letter through all 24 positions, so a comparison that skipped any
        // byte would take two of these names for one.
        std::string name(24, 'w');
        name[at] = 'x';
        names.push_back(name);
    }
    for (int32_t i = 0; i < 300; ++i) names.push_back("n" + std::to_string(i));
    const struct {
        const char* what;
        int32_t reserved;  // names reserved before the first, 0 for none
    } cases[] = {{"growing by itself", 0}, {"reserved for half", 180}, {"reserved for all", 400}};
    // A reservation may change when the index grows but not what it answers: 180 runs out about
    // halfway through the 365 names, while 400 covers them all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the list first, so that ids start at 100000 in each case and the reservation is
        // made before the first name.
        Code_Variable_Free();
        Code_Variable_ReserveFlatNames(c.reserved);
        for (size_t i = 0; i < names.size(); ++i) {
            ASSERT_EQ(Code_Variable_FindOrAddName(names[i].c_str()), 100000 + int32_t(i)) << i;
            // Looks up an older name right after each addition: at i = 10 this is name 5, which
            // must still answer 100005 and not be added again.
            ASSERT_EQ(Code_Variable_FindOrAddName(names[i / 2].c_str()), 100000 + int32_t(i / 2)) << i;
            ASSERT_EQ(Code_Variable_FindName(names[0].c_str()), 100000) << i;
            // No name in the set contains a plus sign, so this must miss at every size. It also
            // shows that a miss ends even when the index is nearly full.
            ASSERT_EQ(Code_Variable_FindName((names[i] + "+").c_str()), -1) << i;
        }
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(Code_Variable_FindName(names[i].c_str()), 100000 + int32_t(i)) << i;
            EXPECT_EQ(Code_Variable_GetFlatName(100000 + int32_t(i)), names[i]) << i;
        }
        EXPECT_STREQ(Code_Variable_GetFlatName(100000 + int32_t(names.size())), kUnknownVariableName);
    }
}

// Ids below 100000 are taken as built-in indices, those from 100000 on as slots of the given
// scope.
TEST_F(VariableNameTest, GetNameAnswersBuiltinNamesBelowTheSlotIds)
{
    Code_Variable_Init(1, 1);
    ASSERT_EQ(Code_Variable_Define("boss_hp", kVariableScopeGlobal, 0), 100000);
    EXPECT_STREQ(Code_Variable_GetName(kVariableScopeGlobal, m_builtinX), "x");
    // No built-in has this index, and GetName has its own text for that. GetNameForScope, asked
    // for the same id at the end of this test, answers the general unknown name instead.
    EXPECT_STREQ(Code_Variable_GetName(kVariableScopeGlobal, 450), kBuiltinVariableUnknownName);
    EXPECT_STREQ(Code_Variable_GetName(kVariableScopeGlobal, 100000), "boss_hp");
    EXPECT_STREQ(Code_Variable_GetName(-4, 100000), kUnknownVariableName) << "noone has no variables";
    EXPECT_STREQ(Code_Variable_GetName(5, 100000), kUnknownVariableName) << "an object index";
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeGlobal, 450), kUnknownVariableName);
}

// The object passed in selects the set of names: the global object uses the global names while the
// collector is off, and any other object, or null, uses the instance names.
TEST_F(VariableNameTest, ObjectsNameSlotsThroughTheMapAndTheGlobalObjectThroughGlobalNames)
{
    Code_Variable_Init(4, 4);
    ASSERT_EQ(Code_Variable_Define("a", kVariableScopeInstance, 0), 100000);
    // Leaves slots 1 and 2 undefined below the count of 4, so the test can show which of them a
    // new name may take.
    ASSERT_EQ(Code_Variable_Define("c", kVariableScopeInstance, 3), 100003);
    ASSERT_EQ(Code_Variable_Define("g0", kVariableScopeGlobal, 0), 100000);

    // The fixture does not save this global, so it is put back by hand further down, before the
    // made-up address could be used as a real object.
    ZQObjectBase* savedGlobal = GlobalObject;
    // Made-up addresses: the look-ups may compare them with GlobalObject but must not read through
    // them.
    ZQObjectBase* instance = reinterpret_cast<ZQObjectBase*>(0x1000);
    ZQObjectBase* global = reinterpret_cast<ZQObjectBase*>(0x2000);
    GlobalObject = global;

    // Slot 1 keeps the runtime's own key; slot 2 is a free place below the
    // count: the first new name takes it.
    EXPECT_EQ(Code_Variable_FindOrAddSlot(instance, "b"), 2);
    EXPECT_EQ(Code_Variable_FindOrAddSlot(instance, "d"), 4);
    EXPECT_EQ(Code_Variable_FindOrAddSlot(instance, "e"), 5) << "the array grows";
    // Null behaves like an ordinary instance and finds the slot "b" already has instead of adding
    // a second one.
    EXPECT_EQ(Code_Variable_FindOrAddSlot(nullptr, "b"), 2);
    EXPECT_EQ(Code_Variable_FindSlot(instance, "c"), 3);
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100005), "e");

    // The global object without the collector: global names.
    EXPECT_EQ(Code_Variable_FindSlot(global, "a"), -1);
    EXPECT_EQ(Code_Variable_FindSlot(global, "g0"), 0);
    // The global names have no reserved key, so slot 1 is free here, while the instance names
    // skipped it above.
    EXPECT_EQ(Code_Variable_FindOrAddSlot(global, "g1"), 1);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("g1"), -1);
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeGlobal, 100001), "g1");
    // With it, the global object names its slots like any object.
    GC_Enabled = true;
    EXPECT_EQ(Code_Variable_FindSlot(global, "a"), 0);
    EXPECT_EQ(Code_Variable_FindSlot(global, "g0"), -1);
    GlobalObject = savedGlobal;

    EXPECT_EQ(Code_Variable_FindOrAddSlot(instance, nullptr), -1);
}

// Index names ("0", "17") are found by their number, whichever way they
// were registered; texts that only look like numbers are names of their
// own; an index name the variable chunk defines, or one far beyond the
// others, lives in the map, and is found there by either way.
TEST_F(VariableNameTest, IndexNamesKeepOneSlotWhicheverWayTheyAreRegistered)
{
    Code_Variable_Init(4, 4);
    ASSERT_EQ(Code_Variable_Define("a", kVariableScopeInstance, 0), 100000);
    ZQObjectBase* instance = reinterpret_cast<ZQObjectBase*>(0x1000);
    // Taken with one name defined and before the reservation. The end of the test returns to
    // exactly this state, so the numbers can be compared for equality.
    const int64_t blocks = MemoryManager_BlockCount();
    const uint64_t bytes = MemoryManager_TotalBytes();

    constexpr uint32_t kCount = 5000;
    Code_Variable_ReserveIndexNames(kCount);
    std::vector<int32_t> slots;
    // Fills the vector in index order, so slots[i] is the slot of index name i in all the checks
    // below.
    for (uint32_t i = 0; i < kCount; ++i) slots.push_back(Code_Variable_FindOrAddIndexSlot(i));
    for (uint32_t i = 0; i < kCount; ++i) {
        const std::string name = std::to_string(i);
        ASSERT_GE(slots[i], 2) << "slots 0 and 1 keep the runtime's keys, whatever " << name << " is";
        ASSERT_EQ(Code_Variable_FindInstanceSlot(name.c_str()), slots[i]) << name;
        ASSERT_EQ(Code_Variable_FindOrAddSlot(instance, name.c_str()), slots[i]) << name;
        ASSERT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100000 + slots[i]), name.c_str());
    }
    EXPECT_EQ(Code_Variable_FindOrAddIndexSlot(7), slots[7]);
    // Slot 1 still carries its own key after thousands of new names, so none of them was placed
    // there.
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100001), "[[key 1]]");

    // Names that only look like indices.
    const char* const lookalikes[] = {"07", "7 ", "-7", "+7", "4294967295", "99999999999", ""};
    // Only the plain decimal form counts as an index. If "07" or "+7" were read as a number, it
    // would answer slots[7], and the count below would be 1 instead of 0.
    for (const char* name : lookalikes) {
        const int32_t slot = Code_Variable_FindOrAddSlot(instance, name);
        EXPECT_GE(slot, 0) << name;
        EXPECT_EQ(std::count(slots.begin(), slots.end(), slot), 0) << name;
        EXPECT_EQ(Code_Variable_FindInstanceSlot(name), slot) << name;
    }
    // Far past the others: the map names it.
    const int32_t far = Code_Variable_FindOrAddSlot(instance, "4000000000");
    EXPECT_EQ(Code_Variable_FindOrAddIndexSlot(4000000000u), far);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("4000000000"), far);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("12"), slots[12]) << "the table still answers with the map in use";
    // The chunk defines "3": its slot from now on.
    ASSERT_EQ(Code_Variable_Define("3", kVariableScopeInstance, 3), 100003);
    // The chunk's definition overrides the slot that "3" got in the loop above, and look-ups by
    // text and by number must both follow it.
    EXPECT_EQ(Code_Variable_FindInstanceSlot("3"), 3);
    EXPECT_EQ(Code_Variable_FindOrAddIndexSlot(3), 3);
    EXPECT_EQ(Code_Variable_FindOrAddSlot(instance, "3"), 3);
    // A new index name after that still gets its own slot.
    const int32_t next = Code_Variable_FindOrAddIndexSlot(kCount);
    // The new slot must not be one already given to another index name, even though "3" has moved
    // in the meantime.
    EXPECT_EQ(std::count(slots.begin(), slots.end(), next), 0);
    EXPECT_EQ(Code_Variable_FindInstanceSlot(std::to_string(kCount).c_str()), next);

    // Repeats the setup the baseline was measured with; without the same "a" defined again, the
    // memory figures would not match.
    Code_Variable_Init(4, 4);
    ASSERT_EQ(Code_Variable_Define("a", kVariableScopeInstance, 0), 100000);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("12"), -1);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("4000000000"), -1);
    EXPECT_EQ(MemoryManager_BlockCount(), blocks) << "the names, their texts and the table are freed";
    EXPECT_EQ(MemoryManager_TotalBytes(), bytes);
}

TEST_F(VariableNameTest, EachLoadFreesThePreviousNames)
{
    Code_Variable_Init(8, 8);
    ASSERT_EQ(Code_Variable_Define("old_instance", kVariableScopeInstance, 1), 100001);
    ASSERT_EQ(Code_Variable_Define("old_global", kVariableScopeGlobal, 1), 100001);
    // Measured after one complete load, so each further load has to end with exactly the same
    // memory in use.
    const int64_t blocks = MemoryManager_BlockCount();
    const uint64_t bytes = MemoryManager_TotalBytes();
    // Repeating the load makes a leak add up: one forgotten block per load would leave the count
    // three higher.
    for (int32_t load = 0; load < 3; ++load) {
        Code_Variable_Init(8, 8);
        ASSERT_EQ(Code_Variable_Define("old_instance", kVariableScopeInstance, 1), 100001);
        ASSERT_EQ(Code_Variable_Define("old_global", kVariableScopeGlobal, 1), 100001);
    }
    EXPECT_EQ(MemoryManager_BlockCount(), blocks) << "a load left the previous map behind";
    EXPECT_EQ(MemoryManager_TotalBytes(), bytes);

    // A load with no definitions after it, so any name found now would be left over from an
    // earlier one.
    Code_Variable_Init(8, 8);
    EXPECT_EQ(Code_Variable_FindInstanceSlot("old_instance"), -1);
    EXPECT_EQ(Code_Variable_FindGlobalSlot("old_global"), -1);
    // Slot 1 is back to the runtime's own key.
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100001), "[[key 1]]");
    EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100002), kUnknownVariableName);
}

// A load defines every slot again from the link record: each slot names
// what it was last given, also a name one letter before its old one, and
// the next load frees them all, past the first 32 slots too.
TEST_F(VariableNameTest, DefiningASlotAgainReplacesItsName)
{
    // More than twice 32, so slots well past the first 32 are defined, replaced and freed too.
    constexpr int32_t kSlots = 70;
    auto name = [](char letter, int32_t slot) { return std::string("name_") + letter + std::to_string(slot); };
    for (int32_t load = 0; load < 2; ++load) {
        Code_Variable_Init(kSlots, kSlots);
        // The first pass stores a name, the second replaces it, and the third defines the same
        // name again, which must change nothing.
        for (char letter : {'b', 'a', 'a'}) {
            // Starts at 2 to stay clear of slot 1, which holds the runtime's own key on the
            // instance side.
            for (int32_t slot = 2; slot < kSlots; ++slot) {
                ASSERT_EQ(Code_Variable_Define(name(letter, slot).c_str(), kVariableScopeInstance, slot),
                          100000 + slot);
                ASSERT_EQ(Code_Variable_Define(name(letter, slot).c_str(), kVariableScopeGlobal, slot), 100000 + slot);
            }
        }
        for (int32_t slot = 2; slot < kSlots; ++slot) {
            const std::string expected = name('a', slot);
            EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeInstance, 100000 + slot),
                         expected.c_str());
            EXPECT_STREQ(Code_Variable_GetNameForScope(nullptr, kVariableScopeGlobal, 100000 + slot), expected.c_str());
            EXPECT_EQ(Code_Variable_FindInstanceSlot(expected.c_str()), slot);
            EXPECT_EQ(Code_Variable_FindGlobalSlot(expected.c_str()), slot);
            // The map keeps the older name's key, at the slot it last had.
            EXPECT_EQ(Code_Variable_FindInstanceSlot(name('b', slot).c_str()), slot);
            // Unlike the instance map, the global side finds a slot only by its current name, so
            // the replaced one is gone.
            EXPECT_EQ(Code_Variable_FindGlobalSlot(name('b', slot).c_str()), -1);
        }
        // A name given another slot is found there.
        ASSERT_EQ(Code_Variable_Define(name('a', 5).c_str(), kVariableScopeInstance, 6), 100006);
        EXPECT_EQ(Code_Variable_FindInstanceSlot(name('a', 5).c_str()), 6);
    }
    // Freeing forgets every name and tells the slot caches.
    const uint32_t epoch = Code_Variable_InstanceMapEpoch;
    Code_Variable_Free();
    EXPECT_NE(Code_Variable_InstanceMapEpoch, epoch);
    EXPECT_EQ(Code_Variable_FindInstanceSlot(name('a', 2).c_str()), -1);
    EXPECT_EQ(Code_Variable_FindGlobalSlot(name('a', 2).c_str()), -1);
    // Nothing is left after the free, not even the runtime's own keys, until the next Init.
    EXPECT_EQ(Code_Variable_NameCount(kVariableScopeInstance), 0);
    EXPECT_EQ(Code_Variable_NameCount(kVariableScopeGlobal), 0);
}

// A file image holding a script-locals table at kTableAt of a chunk that
// starts at kChunkAt; names are texts after the chunk.
class CLocalsImage {
public:
    // Not zero, so that offsets from the file's start and from the chunk's start differ. Name
    // offsets in the table count from the start of the file, the table's own position from the
    // start of the chunk.
    static constexpr uint32_t kChunkAt = 8;
    static constexpr uint32_t kTableAt = 4;

    struct SScript {
        std::string name;
        std::vector<std::string> locals;
    };

    // Writes the script count, then for each script its local count, its name offset and one pair
    // of words per local. Text offsets depend on the table's final size, so they are filled in
    // last. One script "scr_move" with "dx", "dy" and "dz" takes 1 + 2 + 6 = 9 words, a chunk of 4
    // + 36 = 40 bytes, and its first text lands at 8 + 40 = 48.
    explicit CLocalsImage(const std::vector<SScript>& scripts)
    {
        std::vector<uint32_t> table = {uint32_t(scripts.size())};
        std::vector<std::string> texts;
        // Answers the text's number and not its offset, which is unknown until the table is
        // complete.
        auto text = [&](const std::string& s) {
            texts.push_back(s);
            return uint32_t(texts.size() - 1);
        };
        std::vector<std::pair<size_t, uint32_t>> fixes;  // word of the table, text number
        for (const SScript& script : scripts) {
            table.push_back(uint32_t(script.locals.size()));
            // Notes the table's size before the zero is pushed, which is the position of that very
            // word, to be patched later.
            fixes.emplace_back(table.size(), text(script.name));
            table.push_back(0);
            for (const std::string& local : script.locals) {
                // The same value in every pair, so a local's slot has to come from its position in
                // the list and not from this word.
                table.push_back(0xFFFFFFFFu);
                fixes.emplace_back(table.size(), text(local));
                table.push_back(0);
            }
        }
        // Counts the unused bytes ahead of the table as well, since the table does not start at
        // the beginning of the chunk.
        m_chunkSize = kTableAt + uint32_t(table.size()) * 4;
        m_bytes.assign(kChunkAt + m_chunkSize, 0);
        std::vector<uint32_t> textAt;
        for (const std::string& s : texts) {
            textAt.push_back(uint32_t(m_bytes.size()));
            m_bytes.insert(m_bytes.end(), s.begin(), s.end());
            // Names are read as C strings, so each needs its own terminating zero.
            m_bytes.push_back(0);
        }
        for (const auto& [word, number] : fixes) table[word] = textAt[number];
        memcpy(&m_bytes[kChunkAt + kTableAt], table.data(), table.size() * 4);
    }

    // A chunk size of 0 means the whole chunk. A smaller one only shortens what the chunk claims
    // to hold; the bytes stay, so the loader has to respect the stated size.
    bool Load(uint32_t chunkSize = 0)
    {
        // A fresh image for each try, so a failure recorded by an earlier load does not carry
        // over. It is a member because the chunk points at it and the test asks it for failures
        // afterwards.
        m_image = CDataImage(m_bytes.data(), uint32_t(m_bytes.size()));
        CDataChunk chunk(&m_image, m_bytes.data() + kChunkAt, chunkSize != 0 ? chunkSize : m_chunkSize);
        return Code_Variable_LoadScriptLocals(chunk, kTableAt);
    }

    uint32_t ChunkSize() const { return m_chunkSize; }
    const CDataImage& Image() const { return m_image; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_chunkSize = 0;
    CDataImage m_image;
};

// Locals are found by script name and then by position: id 100000 is the first local, 100001 the
// second. Scope -12 is answered as a local scope too.
TEST_F(VariableNameTest, ScriptLocalsNameLocalSlotsOfTheirScript)
{
    CLocalsImage image({{"scr_move", {"dx", "dy"}}, {"lcl_Script_scr_fire", {"angle"}}, {"scr_empty", {}}});
    ASSERT_TRUE(image.Load());
    const struct {
        const char* script;
        int32_t scope;
        int32_t id;
        const char* name;
    } cases[] = {
        {"scr_move", kVariableScopeLocal, 100000, "dx"},
        {"scr_move", -12, 100001, "dy"},
        {"scr_move", kVariableScopeLocal, 100002, kUnknownVariableName},
        {"scr_empty", kVariableScopeLocal, 100000, kUnknownVariableName},
        {"scr_other", kVariableScopeLocal, 100000, kUnknownVariableName},
        {nullptr, kVariableScopeLocal, 100000, kUnknownVariableName},
        // Without the collector the unit name of a script is not tried.
        {"scr_fire", kVariableScopeLocal, 100000, kUnknownVariableName},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Code_Variable_GetNameForScope(c.script, c.scope, c.id), c.name)
            << (c.script ? c.script : "null") << " " << c.id;

    // With it, a script without locals of its own has those of its unit.
    char* names[] = {const_cast<char*>("scr_fire")};
    // The script table set below points at a local array, so the saved one has to be back before
    // the test returns.
    const SScriptTable savedScripts = Script_Table;
    Script_Table = SScriptTable{nullptr, names, 1};
    GC_Enabled = true;
    // This script is in the locals table only as "lcl_Script_scr_fire", so its plain name finds
    // "angle" only through the unit name.
    EXPECT_STREQ(Code_Variable_GetNameForScope("scr_fire", kVariableScopeLocal, 100000), "angle");
    EXPECT_STREQ(Code_Variable_GetNameForScope("scr_ghost", kVariableScopeLocal, 100000), kUnknownVariableName);
    Script_Table = savedScripts;

    // A second table replaces the first.
    CLocalsImage next(std::vector<CLocalsImage::SScript>{{"scr_jump", {"height"}}});
    ASSERT_TRUE(next.Load());
    // The old table is dropped as a whole: scripts the new one lacks lose their locals instead of
    // keeping them.
    EXPECT_STREQ(Code_Variable_GetNameForScope("scr_move", kVariableScopeLocal, 100000), kUnknownVariableName);
    EXPECT_STREQ(Code_Variable_GetNameForScope("scr_jump", kVariableScopeLocal, 100000), "height");
}

// A failed load must leave no partial result, even for locals read before the cut.
TEST_F(VariableNameTest, ATruncatedLocalsTableFailsAndKeepsNoLocals)
{
    CLocalsImage image(std::vector<CLocalsImage::SScript>{{"scr_move", {"dx", "dy", "dz"}}});
    // Every size short of the whole table cuts an entry or its pairs.
    for (uint32_t size = CLocalsImage::kTableAt + 4; size < image.ChunkSize(); size += 4) {
        EXPECT_FALSE(image.Load(size)) << size;
        EXPECT_TRUE(image.Image().Failed()) << size;
        // Asks for the first local, which the longer cuts still contain in full, so a loader that
        // kept what it had read would be caught here.
        EXPECT_STREQ(Code_Variable_GetNameForScope("scr_move", kVariableScopeLocal, 100000), kUnknownVariableName);
    }
    // The whole table still loads after all the failures, so a failed attempt does not block a
    // later one.
    ASSERT_TRUE(image.Load());
    EXPECT_STREQ(Code_Variable_GetNameForScope("scr_move", kVariableScopeLocal, 100002), "dz");
}

}  // namespace
