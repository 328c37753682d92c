// The built-in function table, the call-id space it shares with scripts
// and extensions, and calls from compiled code through VM_CallBuiltin.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_NameHash.h"
#include "Code/Script_Main.h"
#include "Code/VM_Call.h"
#include "ErrorTestSupport.h"

namespace {

void BuiltinA(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void BuiltinB(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}
void BuiltinC(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

// Gives the test an empty built-in table and script table of its own.
class BuiltinTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedTable = Code_Function_Table;
        m_savedScripts = Script_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        Script_Table = SScriptTable{nullptr, nullptr, 0};
        // A table an earlier test freed may be kept aside; each test starts
        // with none.
        Code_Function_Release();
    }
    void TearDown() override
    {
        Code_Function_Release();
        Code_Function_Table = m_savedTable;
        Script_Table = m_savedScripts;
    }

    // Scripts by name, index = position; the names stay the test's.
    void SetScripts(std::vector<char*> names)
    {
        m_scriptNames = std::move(names);
        Script_Table = SScriptTable{nullptr, m_scriptNames.data(), int32_t(m_scriptNames.size())};
    }

    // As SetScripts, for names the test keeps in strings.
    void SetScripts(std::vector<std::string>& names)
    {
        std::vector<char*> texts;
        for (std::string& name : names) texts.push_back(name.data());
        SetScripts(std::move(texts));
    }

    static int32_t Find(const char* name)
    {
        int32_t id = 12345;
        bool found = Code_Function_Find(name, &id);
        EXPECT_EQ(found, id >= 0) << (name != nullptr ? name : "(null)");
        return id;
    }

    // One reference per name, all bound by the link step in one go.
    static std::vector<SCompiledReference> Bind(const std::vector<const char*>& names)
    {
        std::vector<SCompiledReference> references;
        for (const char* name : names) references.push_back(SCompiledReference{name, 777});
        std::vector<SCompiledReference*> list;
        for (SCompiledReference& reference : references) list.push_back(&reference);
        list.push_back(nullptr);
        SCompiledCodeLink link{};
        link.functionReferences = list.data();
        Code_BindLinkReferences(&link);
        return references;
    }
    // As Bind, for names the test keeps in strings.
    static std::vector<SCompiledReference> BindStrings(const std::vector<std::string>& names)
    {
        std::vector<const char*> texts;
        for (const std::string& name : names) texts.push_back(name.c_str());
        return Bind(texts);
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_savedTable{};
    SScriptTable m_savedScripts{};
    std::vector<char*> m_scriptNames;
};

TEST_F(BuiltinTableTest, NamesResolveToCallIdsByTheLookupOrder)
{
    const std::string name63(63, 'n');
    const std::string name64(64, 'm');
    const std::string name70 = std::string(64, 'k') + "_tail";
    Code_Function_Add("draw_sprite", BuiltinA, 4, false);        // 0
    Code_Function_Add("shadowed", BuiltinA, 1, false);           // 1
    Code_Function_Add("draw_sprite", BuiltinB, 9, true);         // 2: a second form
    Code_Function_Add(name63.c_str(), BuiltinC, 0, false);       // 3
    Code_Function_Add(name64.c_str(), BuiltinC, 0, false);       // 4
    EXPECT_FALSE(Code_Function_Add(name70.c_str(), BuiltinC, 0, false));
    char script0[] = "scr_move", script1[] = "shadowed", script2[] = "scr_move";
    SetScripts({script0, nullptr, script1, script2});

    const struct {
        std::string name;
        int32_t id;
    } cases[] = {
        {"draw_sprite", 0},                  // the first of duplicate names wins
        {"shadowed", 100002},                // a script hides a built-in
        {"scr_move", 100003},                // the last of equal script names
        {name63, 3},
        {name64, 4},                         // no room is lost to the terminator
        {name70, -1},                        // refused: longer than a name can be
        {name63.substr(0, 62), -1},          // names compare exactly
        {name64 + "x", -1},
        {"Draw_Sprite", -1},                 // case-sensitive
        {"", -1},
        {"no_such_function", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.name.c_str()), c.id) << c.name;
    EXPECT_EQ(Find(nullptr), -1);
}

TEST_F(BuiltinTableTest, ReplaceRepointsTheFirstEntryOfTheName)
{
    Code_Function_Add("vertex_position", BuiltinA, 3, false);
    Code_Function_Add("vertex_position", BuiltinB, 3, false);
    Code_Function_Replace("vertex_position", BuiltinC);
    Code_Function_Replace("absent", BuiltinC);
    EXPECT_EQ(Code_Function_Table.entries[0].function, BuiltinC);
    EXPECT_EQ(Code_Function_Table.entries[1].function, BuiltinB);
}

TEST_F(BuiltinTableTest, CallIdsNameBuiltinsScriptsAndExtensionsByRange)
{
    Code_Function_Add("any_count", BuiltinA, kArgCountAny, false);  // 0
    Code_Function_Add("two", BuiltinA, 2, false);                   // 1
    const struct {
        int32_t id;
        ECallIdKind kind;
        int32_t argCount;
    } cases[] = {
        {0, CALL_ID_BUILTIN, -1},
        {1, CALL_ID_BUILTIN, 2},
        {2, CALL_ID_NONE, -100},  // the table's count
        {-1, CALL_ID_NONE, -100},
        {INT_MIN, CALL_ID_NONE, -100},
        {99999, CALL_ID_NONE, -100},
        {100000, CALL_ID_SCRIPT, -1},
        {100005, CALL_ID_SCRIPT, -1},
        {499998, CALL_ID_SCRIPT, -1},
        {499999, CALL_ID_SCRIPT_FROM_ARGUMENT, -1},
        {500000, CALL_ID_EXTENSION, -100},  // extension 0, not a script: none is loaded
        {500001, CALL_ID_EXTENSION, -100},
        {INT_MAX, CALL_ID_EXTENSION, -100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code_Function_CallIdKind(c.id), c.kind) << c.id;
        EXPECT_EQ(Code_Function_GetArgCount(c.id), c.argCount) << c.id;
    }
}

TEST_F(BuiltinTableTest, GetInfoCopiesAnEntryAndLeavesOutputsAloneOutsideTheTable)
{
    Code_Function_Add("point_distance", BuiltinB, 4, true);
    const char* name = "unchanged";
    TBuiltinFunction function = BuiltinA;
    int32_t count = 77;
    int32_t flag = 55;
    for (int32_t index : {-1, 1, 100000}) {
        Code_Function_GetInfo(index, &name, &function, &count, &flag);
        EXPECT_STREQ(name, "unchanged") << index;
        EXPECT_EQ(function, BuiltinA) << index;
        EXPECT_EQ(count, 77) << index;
        EXPECT_EQ(flag, 55) << index;
    }
    Code_Function_GetInfo(0, &name, &function, &count, &flag);
    EXPECT_STREQ(name, "point_distance");
    EXPECT_EQ(function, BuiltinB);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Code_Function_Table.entries[0].reserved, -1);
}

TEST_F(BuiltinTableTest, GrowingPastFiveHundredKeepsEveryEarlierIndex)
{
    char name[16];
    for (int32_t i = 0; i < 501; ++i) {
        snprintf(name, sizeof name, "f%d", i);
        ASSERT_TRUE(Code_Function_Add(name, BuiltinA, i, false));
        EXPECT_EQ(Code_Function_Table.capacity, i < 500 ? 500 : 1000) << i;
    }
    for (int32_t i : {0, 1, 250, 499, 500}) {
        snprintf(name, sizeof name, "f%d", i);
        EXPECT_EQ(Find(name), i);
        EXPECT_EQ(Code_Function_GetArgCount(i), i);
    }
    Code_Function_Free();
    EXPECT_EQ(Code_Function_Table.entries, nullptr);
    EXPECT_EQ(Code_Function_Table.count, 0);
    EXPECT_EQ(Code_Function_Table.capacity, 0);
    EXPECT_EQ(Find("f0"), -1);
}

// Look-ups between additions, past the point where the name index is made
// again larger, and across a table saved and put back whole.
TEST_F(BuiltinTableTest, LookUpsBetweenAdditionsSeeEveryEntryAndTheFirstOfEachName)
{
    Code_Function_Add("first", BuiltinA, 0, false);
    EXPECT_EQ(Find("first"), 0);
    EXPECT_EQ(Find("second"), -1);
    Code_Function_Add("second", BuiltinA, 0, false);
    Code_Function_Add("first", BuiltinB, 0, false);
    EXPECT_EQ(Find("second"), 1);
    EXPECT_EQ(Find("first"), 0) << "an entry added later does not take the name over";
    char name[16];
    for (int32_t i = 0; i < 5000; ++i) {
        snprintf(name, sizeof name, "g%d", i);
        ASSERT_TRUE(Code_Function_Add(name, BuiltinC, 0, false));
        if (i % 1000 != 999) continue;
        EXPECT_EQ(Find(name), i + 3);
        EXPECT_EQ(Find("g0"), 3);
    }
    Code_Function_Add("second", BuiltinB, 0, false);
    for (int32_t i = 0; i < 5000; i += 7) {
        snprintf(name, sizeof name, "g%d", i);
        EXPECT_EQ(Find(name), i + 3) << name;
    }
    EXPECT_EQ(Find("second"), 1);
    EXPECT_EQ(Find("g5000"), -1);

    const SBuiltinTable outer = Code_Function_Table;
    Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
    Code_Function_Add("g4999", BuiltinA, 0, false);
    EXPECT_EQ(Find("g4999"), 0);
    EXPECT_EQ(Find("first"), -1);
    Code_Function_Free();
    Code_Function_Table = outer;
    EXPECT_EQ(Find("g4999"), 5002);
    EXPECT_EQ(Find("first"), 0);
}

// A table emptied by Code_Function_Free and filled again (the next game's
// first pass) answers for its new entries only, whichever names come back.
TEST_F(BuiltinTableTest, ATableFilledAgainAfterFreeingFindsOnlyItsNewEntries)
{
    const std::vector<std::string> before = {"alpha", "beta", "gamma", "delta"};
    const struct SCase {
        const char* what;
        std::vector<std::string> after;
        bool lookUpBefore;  // a look-up made the index before the table was freed
        int32_t lookUpAt;   // a look-up after this many new entries, -1 for none
    } cases[] = {
        {"the same names", before, true, -1},
        {"the same names, no index made", before, false, -1},
        {"one name changed", {"alpha", "beta", "other", "delta"}, true, -1},
        {"a name cut short, one longer", {"alpha", "bet", "gammas", "delta"}, true, -1},
        {"fewer names", {"alpha", "beta"}, true, -1},
        {"more names", {"alpha", "beta", "gamma", "delta", "epsilon", "alpha"}, true, -1},
        {"a look-up half way", before, true, 2},
        {"a look-up half way, then other names", {"alpha", "beta", "zeta"}, true, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : before) Code_Function_Add(name.c_str(), BuiltinA, 1, false);
        if (c.lookUpBefore) {
            EXPECT_EQ(Find("gamma"), 2);
        }
        Code_Function_Free();
        EXPECT_EQ(Find("alpha"), -1) << "an emptied table names nothing";
        for (size_t i = 0; i < c.after.size(); ++i) {
            if (int32_t(i) == c.lookUpAt) {
                EXPECT_EQ(Find(c.after[i].c_str()), -1) << "not added again yet";
                EXPECT_EQ(Find(c.after[0].c_str()), 0);
            }
            ASSERT_TRUE(Code_Function_Add(c.after[i].c_str(), BuiltinB, 2, true));
        }
        ASSERT_EQ(Code_Function_Table.count, int32_t(c.after.size()));
        for (const std::string& name : before) {
            int32_t expected = -1;
            for (size_t i = 0; i < c.after.size() && expected < 0; ++i)
                if (c.after[i] == name) expected = int32_t(i);
            EXPECT_EQ(Find(name.c_str()), expected) << name;
        }
        for (size_t i = 0; i < c.after.size(); ++i) {
            int32_t first = 0;
            while (c.after[size_t(first)] != c.after[i]) ++first;
            EXPECT_EQ(Find(c.after[i].c_str()), first) << c.after[i];
            const SBuiltinFunction& entry = Code_Function_Table.entries[i];
            EXPECT_STREQ(entry.name, c.after[i].c_str());
            EXPECT_EQ(entry.function, BuiltinB);
            EXPECT_EQ(entry.argumentCount, 2);
            EXPECT_EQ(entry.flag, 1);
        }
        Code_Function_Free();
    }
}

// A load's registration from constant tables: an entry carried over from
// the last one is matched by its name's address, or by its row when the
// same row list is given again, and every entry still ends up with the
// name, function, count and flag of this registration, whether added one
// by one or as a list of rows (which leaves its quick case at the first row
// it does not hold for: a null name is the empty text). Row lists given as
// constant are kept until the table is released, as Code_Function_BeginStaticNames asks.
TEST_F(BuiltinTableTest, ARegistrationFromConstantNamesAgainGivesEachEntryItsNewRow)
{
    static const char* const kFirst[] = {"alpha", "beta", "gamma"};
    static const char* const kOther[] = {"alpha", "other", "gamma"};
    static const char kBetaCopy[] = "beta";
    static const char* const kCopied[] = {"alpha", kBetaCopy, "gamma"};
    static const char* const kUnnamed[] = {"alpha", nullptr, "gamma"};
    const struct SCase {
        const char* what;
        const char* const* names;
        bool constantNames;  // the second registration between Begin and End
        bool sameRows;       // as rows: the second registration gives the first one's rows again
    } cases[] = {
        {"the same addresses", kFirst, true, false},
        {"another name at one place", kOther, true, false},
        {"the same text at another address", kCopied, true, false},
        {"no name at one place", kUnnamed, true, false},
        {"the same addresses, not declared constant", kFirst, false, false},
        {"the same rows", kFirst, true, true},
        {"the same rows, not declared constant", kFirst, false, true},
    };
    std::deque<std::vector<SBuiltinRow>> kept;
    // Names from..to - 1, argument counts from count + from; the rows given,
    // or null when added one by one.
    auto add = [&kept](const char* const* names, int32_t from, int32_t to, TBuiltinFunction function, int32_t count,
                       bool flag, bool byRows) -> const SBuiltinRow* {
        std::vector<SBuiltinRow>& rows = kept.emplace_back();
        for (int32_t i = from; i < to; ++i) {
            rows.push_back(SBuiltinRow{names[i], function, count + i, flag});
            if (!byRows) {
                EXPECT_TRUE(Code_Function_Add(names[i], function, count + i, flag));
            }
        }
        if (!byRows) return nullptr;
        Code_Function_AddRowList(rows.data(), rows.size());
        return rows.data();
    };
    for (bool byRows : {false, true}) {
        for (const SCase& c : cases) {
            if (c.sameRows && !byRows) continue;
            SCOPED_TRACE(std::string(c.what) + (byRows ? ", as rows" : ", one by one"));
            Code_Function_BeginStaticNames();
            const SBuiltinRow* firstRows = add(kFirst, 0, 3, BuiltinA, 1, false, byRows);
            Code_Function_EndStaticNames();
            EXPECT_EQ(Find("beta"), 1);
            // A stand-in put in by name is not kept by the next registration.
            Code_Function_Replace("gamma", BuiltinC);
            Code_Function_Free();
            if (c.constantNames) Code_Function_BeginStaticNames();
            // The first list takes the carried entries back; the second
            // meets them carried, and the third runs past them.
            if (c.sameRows) {
                Code_Function_AddRowList(firstRows, 1);
                Code_Function_AddRowList(firstRows + 1, 2);
            } else {
                add(c.names, 0, 1, BuiltinB, 2, true, byRows);
                add(c.names, 1, 3, BuiltinB, 2, true, byRows);
            }
            add(c.names, 0, 3, BuiltinC, 5, false, byRows);
            Code_Function_EndStaticNames();
            ASSERT_EQ(Code_Function_Table.count, 6);
            for (int32_t i = 0; i < 6; ++i) {
                const char* name = c.names[i % 3] != nullptr ? c.names[i % 3] : "";
                const bool firstRow = c.sameRows && i < 3;
                const SBuiltinFunction& entry = Code_Function_Table.entries[i];
                EXPECT_STREQ(entry.name, name);
                EXPECT_EQ(entry.function, firstRow ? BuiltinA : i < 3 ? BuiltinB : BuiltinC);
                EXPECT_EQ(entry.argumentCount, (firstRow ? 1 : 2) + i);
                EXPECT_EQ(entry.flag, i < 3 && !firstRow ? 1 : 0);
                EXPECT_EQ(entry.reserved, -1);
                if (i < 3) {
                    EXPECT_EQ(Find(name), name[0] != '\0' ? i : -1) << name;
                }
            }
            EXPECT_EQ(Find("beta"), c.names == kFirst || c.names == kCopied ? 1 : -1);
            // Added after the carried entries: a name of its own again.
            ASSERT_TRUE(Code_Function_Add("delta", BuiltinA, 0, false));
            EXPECT_EQ(Find("delta"), 6);
            Code_Function_Release();
        }
    }
}

void BuiltinD(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

// Registration tables as a module keeps them: constant rows, the names
// shared so that another table of the same names gives the same addresses.
constexpr char kAlpha[] = "alpha";
constexpr char kBeta[] = "beta";
constexpr char kGamma[] = "gamma";
const SBuiltinRow kRowsA[] = {
    {kAlpha, BuiltinA, 1, false}, {kBeta, BuiltinB, 2, true}, {kGamma, BuiltinC, kArgCountAny, false}};
const SBuiltinRow kRowsB[] = {{kAlpha, BuiltinC, 4, true}, {kBeta, BuiltinA, 5, false}, {kGamma, BuiltinB, 6, true}};
const SBuiltinRow kRowsMore[] = {{"delta", BuiltinA, 7, true}, {nullptr, BuiltinB, 8, false}};
// Rows a test rewrites between registrations that are not declared
// constant.
SBuiltinRow ChangingRows[3];

// Loads one after another, each registering again into the table the last
// one left, with every built-in re-pointed by name in between: each entry
// ends up with its row's name, function, count and flag, whether its row is
// the one it was filled from last time, another row of the same name, a
// row given after the same name was added one by one or outside the
// constant registration, or one where the rows are split, left out, cut
// short or run longer than last time; rows given outside the constant
// registration may change before they are given again.
TEST_F(BuiltinTableTest, RowsRegisteredAgainGiveEachEntryItsRowBack)
{
    struct SStep {
        const SBuiltinRow* rows;
        size_t count;
        bool oneByOne = false;
    };
    struct SLoad {
        std::vector<SStep> steps;
        bool constant = true;
        const SBuiltinRow* changeTo = nullptr;  // copied into ChangingRows first
    };
    const SLoad a{{{kRowsA, 3}}};
    const SLoad aSplit{{{kRowsA, 1}, {kRowsA + 1, 2}}};
    const SLoad aByName{{{kRowsA, 3, true}}};
    const SLoad b{{{kRowsB, 3}}};
    const SLoad bNotConstant{{{kRowsB, 3}}, false};
    const SLoad aNotConstant{{{kRowsA, 3}}, false};
    const SLoad mixed{{{kRowsA, 1}, {kRowsB + 1, 1}, {kRowsA + 2, 1}}};
    const SLoad betaLeftOut{{{kRowsA, 1}, {kRowsA + 2, 1}}};
    const SLoad aShort{{{kRowsA, 2}}};
    const SLoad aLonger{{{kRowsA, 3}, {kRowsMore, 2}}};
    const SLoad changingToA{{{ChangingRows, 3}}, false, kRowsA};
    const SLoad changingToB{{{ChangingRows, 3}}, true, kRowsB};
    const struct SCase {
        const char* what;
        std::vector<SLoad> loads;
    } cases[] = {
        {"the same rows each time", {a, a, a}},
        {"the same rows split otherwise", {a, aSplit, a, aSplit}},
        {"other rows of the same names between", {a, b, a}},
        {"one other row between", {a, mixed, a}},
        {"added one by one between", {a, aByName, a}},
        {"not declared constant between", {a, bNotConstant, a}},
        {"not declared constant first", {aNotConstant, a, a}},
        {"a row left out, then given again", {a, a, betaLeftOut, a}},
        {"cut short, then whole", {a, aShort, a}},
        {"longer, then as before", {a, aLonger, aLonger, a}},
        {"rows changed after a registration not declared constant", {changingToA, changingToB}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (size_t l = 0; l < c.loads.size(); ++l) {
            SCOPED_TRACE("load " + std::to_string(l));
            const SLoad& load = c.loads[l];
            if (load.changeTo != nullptr) std::copy(load.changeTo, load.changeTo + 3, ChangingRows);
            if (load.constant) Code_Function_BeginStaticNames();
            std::vector<SBuiltinRow> expected;
            for (const SStep& step : load.steps) {
                expected.insert(expected.end(), step.rows, step.rows + step.count);
                if (!step.oneByOne) {
                    Code_Function_AddRowList(step.rows, step.count);
                    continue;
                }
                for (size_t i = 0; i < step.count; ++i) {
                    const SBuiltinRow& row = step.rows[i];
                    ASSERT_TRUE(Code_Function_Add(row.name, row.function, row.argumentCount, row.flag));
                }
            }
            Code_Function_EndStaticNames();
            ASSERT_EQ(Code_Function_Table.count, int32_t(expected.size()));
            for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
                const SBuiltinRow& row = expected[size_t(i)];
                const char* name = row.name != nullptr ? row.name : "";
                const SBuiltinFunction& entry = Code_Function_Table.entries[i];
                EXPECT_STREQ(entry.name, name) << i;
                EXPECT_EQ(entry.function, row.function) << name;
                EXPECT_EQ(entry.argumentCount, row.argumentCount) << name;
                EXPECT_EQ(entry.flag, row.flag ? 1 : 0) << name;
                EXPECT_EQ(entry.reserved, -1) << name;
                if (name[0] != '\0') {
                    EXPECT_EQ(Find(name), i) << name;
                }
            }
            // Stand-ins put in by name, which the next load's rows undo.
            for (int32_t i = 0; i < Code_Function_Table.count; ++i)
                Code_Function_Replace(Code_Function_Table.entries[i].name, BuiltinD);
            Code_Function_Free();
        }
        Code_Function_Release();
    }
}

// A module's own entry type made into rows at compile time: each row
// keeps its entry's name pointer (so the rows register as static names),
// function and count, and gets the given flag or what the maker gives.
struct SModuleEntry {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
    bool leftOut;
};
constexpr SModuleEntry kModuleEntries[] = {
    {"m_zero", BuiltinA, 0, true}, {"m_one", BuiltinB, 1, false}, {"m_two", BuiltinC, kArgCountAny, true},
    {"m_three", BuiltinA, 3, false}, {"m_four", BuiltinB, 4, false},
};
constexpr auto kModuleRows = Code_Function_RowsOf(kModuleEntries, true);
constexpr auto kModuleRowsMade = Code_Function_RowsMadeBy(kModuleEntries, [](const SModuleEntry& entry) {
    return SBuiltinRow{entry.name, BuiltinC, entry.argumentCount + 10, entry.leftOut};
});
static_assert(kModuleRows.size() == 5 && kModuleRows[2].name == kModuleEntries[2].name &&
              kModuleRows[2].function == BuiltinC && kModuleRows[2].argumentCount == kArgCountAny &&
              kModuleRows[2].flag && kModuleRows[4].flag);
static_assert(kModuleRowsMade[1].name == kModuleEntries[1].name && kModuleRowsMade[1].function == BuiltinC &&
              kModuleRowsMade[1].argumentCount == 11 && !kModuleRowsMade[1].flag && kModuleRowsMade[2].flag);

// Rows registered with some left out: the kept ones in their order, each
// run of them as one list, whether the left-out rows come first, between,
// last, all or none; registered again from the same rows, the entries are
// the same.
TEST_F(BuiltinTableTest, RowsLeftOutOfATableRegisterTheOthersInOrder)
{
    const struct SCase {
        const char* leftOut;  // one character per row: x left out
    } cases[] = {{"....."}, {"x...."}, {"....x"}, {".x.x."}, {"xx.xx"}, {"xxxxx"}, {"x.x.."}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.leftOut);
        for (int round = 0; round < 2; ++round) {
            Code_Function_BeginStaticNames();
            Code_Function_Add("before", BuiltinA, 0, false);
            Code_Function_AddRowsExcept(kModuleRows, kModuleEntries, [&c](const SModuleEntry& entry) {
                return c.leftOut[&entry - kModuleEntries] == 'x';
            });
            Code_Function_Add("after", BuiltinA, 0, false);
            Code_Function_EndStaticNames();
            std::vector<std::string> expected = {"before"};
            for (size_t i = 0; i < kModuleRows.size(); ++i)
                if (c.leftOut[i] != 'x') expected.push_back(kModuleEntries[i].name);
            expected.push_back("after");
            ASSERT_EQ(Code_Function_Table.count, int32_t(expected.size()));
            for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
                const SBuiltinFunction& entry = Code_Function_Table.entries[i];
                EXPECT_EQ(entry.name, expected[size_t(i)]);
                EXPECT_EQ(Find(entry.name), i);
                const bool fromRows = i > 0 && i + 1 < Code_Function_Table.count;
                if (!fromRows) continue;
                const SBuiltinRow* row = nullptr;
                for (const SBuiltinRow& r : kModuleRows)
                    if (r.name == expected[size_t(i)]) row = &r;
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(entry.function, row->function);
                EXPECT_EQ(entry.argumentCount, row->argumentCount);
                EXPECT_EQ(entry.flag, 1);
            }
            // The next round registers into the table kept aside.
            Code_Function_Free();
        }
        Code_Function_Release();
    }
}

// The link record's function references resolve as Code_Function_Find
// resolves each name: the last script of a name, then a built-in.
TEST_F(BuiltinTableTest, LinkReferencesResolveAsFindDoes)
{
    Code_Function_Add("draw_sprite", BuiltinA, 4, false);
    Code_Function_Add("shadowed", BuiltinA, 1, false);
    Code_Function_Add("draw_sprite", BuiltinB, 9, true);
    char script0[] = "scr_move", script1[] = "shadowed", script2[] = "scr_move", script3[] = "scr_other";
    SetScripts({script0, nullptr, script1, script2, script3});
    const std::vector<SCompiledReference> references =
        Bind({"scr_move", "shadowed", "draw_sprite", "scr_other", "nothing", "", nullptr, "scr_mov"});
    for (const SCompiledReference& reference : references)
        EXPECT_EQ(reference.id, Find(reference.name)) << (reference.name != nullptr ? reference.name : "(null)");
    EXPECT_EQ(references[0].id, 100003);
    EXPECT_EQ(references[1].id, 100002);
    EXPECT_EQ(references[2].id, 0);
    EXPECT_EQ(references[4].id, -1);
}

// Many scripts and built-ins, some sharing names, bound in one go: each
// reference gets what Code_Function_Find answers for its name.
TEST_F(BuiltinTableTest, ManyLinkReferencesResolveAsFindDoes)
{
    std::vector<std::string> scriptNames;
    for (int32_t i = 0; i < 150; ++i) scriptNames.push_back("scr_" + std::to_string(i % 120));
    SetScripts(scriptNames);
    std::vector<std::string> builtins;
    for (int32_t i = 0; i < 400; ++i)
        builtins.push_back(i % 5 == 0 ? "scr_" + std::to_string(100 + i / 5) : "fn_" + std::to_string(i));
    for (const std::string& name : builtins) ASSERT_TRUE(Code_Function_Add(name.c_str(), BuiltinA, 0, false));
    std::vector<std::string> wanted;
    for (int32_t i = 0; i < 200; ++i) wanted.push_back("scr_" + std::to_string(i));
    for (int32_t i = 0; i < 420; i += 3) wanted.push_back("fn_" + std::to_string(i));
    const std::vector<SCompiledReference> references = BindStrings(wanted);
    for (const SCompiledReference& reference : references)
        EXPECT_EQ(reference.id, Find(reference.name)) << reference.name;
    EXPECT_EQ(references[0].id, 100120) << "the last script of the name";
    EXPECT_EQ(references[110].id, 100110) << "a script hides the built-in";
    EXPECT_EQ(references[150].id, 250) << "past the scripts, the built-in";
    EXPECT_EQ(references[190].id, -1);
    EXPECT_EQ(references[201].id, 3) << "fn_3";
    EXPECT_EQ(references[210].id, -1) << "fn_30: a name no entry has";
}

// Past 256 scripts the link step's index of their names no longer fits the
// slots it keeps at hand and takes a block of its own: the same answers.
TEST_F(BuiltinTableTest, LinkReferencesPastManyScriptsResolveAsFindDoes)
{
    std::vector<std::string> scriptNames;
    for (int32_t i = 0; i < 600; ++i) scriptNames.push_back("scr_" + std::to_string(i % 550));
    SetScripts(scriptNames);
    ASSERT_TRUE(Code_Function_Add("scr_560", BuiltinA, 0, false));
    ASSERT_TRUE(Code_Function_Add("fn_0", BuiltinA, 0, false));
    std::vector<std::string> wanted;
    for (int32_t i = 0; i < 570; ++i) wanted.push_back("scr_" + std::to_string(i));
    wanted.push_back("fn_0");
    const std::vector<SCompiledReference> references = BindStrings(wanted);
    for (const SCompiledReference& reference : references)
        EXPECT_EQ(reference.id, Find(reference.name)) << reference.name;
    EXPECT_EQ(references[0].id, 100550) << "the last script of the name";
    EXPECT_EQ(references[549].id, 100549);
    EXPECT_EQ(references[560].id, 0) << "past the scripts, the built-in";
    EXPECT_EQ(references[565].id, -1);
    EXPECT_EQ(references[570].id, 1);
}

// The name indexes' hash reads the text's bytes and no other (the texts
// here have no terminator, so the sanitizer build catches a byte read past
// them), and every byte at every length changes it: a byte the hash missed
// would give whole families of names one slot.
TEST(CodeNameHash, ReadsOnlyTheTextAndEveryByteOfItCounts)
{
    std::set<uint32_t> byLength;
    for (size_t length = 0; length <= 40; ++length) {
        std::unique_ptr<char[]> text(new char[length == 0 ? 1 : length]);
        for (size_t i = 0; i < length; ++i) text[i] = char('a' + i % 26);
        const uint32_t hash = Code_NameHash(text.get(), length);
        byLength.insert(hash);
        for (size_t at = 0; at < length; ++at) {
            const char kept = text[at];
            for (const char other : {'_', 'A', '\x80'}) {
                text[at] = other;
                EXPECT_NE(Code_NameHash(text.get(), length), hash) << "length " << length << ", byte " << at;
            }
            text[at] = kept;
        }
        const std::string terminated(text.get(), length);
        EXPECT_EQ(Code_NameHash(terminated.c_str()), hash) << length;
    }
    EXPECT_EQ(byLength.size(), 41u) << "the same letters at each length hash apart";
    EXPECT_EQ(Code_NameHash(nullptr), Code_NameHash(""));
}

// ------------------------------------------------- calls from compiled code

// What the probe built-in saw during its call.
struct SProbe {
    std::string current;
    int32_t argumentCount = -1;
    std::vector<std::string> texts;
    uint32_t resultKind = 0;
    int32_t watchedReferences = 0;
    int32_t scratchDuring = 0;
    bool writeResult = false;
};

SProbe g_probe;
const RefCountedString* g_watched = nullptr;

void Probe(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    g_probe.current = Code_Function_CurrentName();
    g_probe.argumentCount = argumentCount;
    g_probe.resultKind = result->Kind();
    g_probe.watchedReferences = g_watched != nullptr ? g_watched->refCount : 0;
    for (int32_t i = 0; i < argumentCount; ++i) {
        const char* text = ZQGetString(arguments, i);
        g_probe.texts.push_back(text != nullptr ? text : "(null)");
    }
    g_probe.scratchDuring = Code_Args_ScratchMark();
    if (g_probe.writeResult) *result = ScriptValue::FromReal(argumentCount);
}

// Calls the built-in at index 1 (the probe's neighbour) from inside a call.
void Nesting(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue*)
{
    VM_CallBuiltin(self, other, result, 0, 1, nullptr);
    g_probe.texts.push_back(Code_Function_CurrentName());
}

class VMCallBuiltinTest : public BuiltinTableTest {
protected:
    void SetUp() override
    {
        BuiltinTableTest::SetUp();
        Code_Function_Add("nesting", Nesting, 0, false);  // 0
        Code_Function_Add("probe", Probe, -1, false);     // 1
        g_probe = SProbe();
        g_watched = nullptr;
    }
};

TEST_F(VMCallBuiltinTest, ArgumentsArriveInOrderAndTheResultStartsUndefined)
{
    ScriptValue a = ScriptValue::FromReal(3), b = ScriptValue::FromInt32(-7);
    ScriptValue c;
    ScriptValue_SetString(&c, "text");
    g_watched = c.str;
    ScriptValue* arguments[] = {&a, &b, &c};
    ScriptValue result = ScriptValue::FromReal(99);
    EXPECT_EQ(VM_CallBuiltin(nullptr, nullptr, &result, 3, 1, arguments), &result);
    EXPECT_EQ(g_probe.current, "probe");
    EXPECT_EQ(g_probe.argumentCount, 3);
    EXPECT_EQ(g_probe.texts, (std::vector<std::string>{"3", "-7", "text"}));
    EXPECT_EQ(g_probe.resultKind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(g_probe.watchedReferences, 1) << "the array borrows the caller's values";
    EXPECT_EQ(result.kind, uint32_t(KIND_UNDEFINED)) << "a built-in that never writes gives undefined";
    EXPECT_EQ(result.flags, 0u);
    EXPECT_EQ(Code_Function_Current, nullptr);
    EXPECT_EQ(c.str->refCount, 1);
}

TEST_F(VMCallBuiltinTest, NoArgumentsStillResetTheResult)
{
    ScriptValue result = ScriptValue::FromBool(true);
    result.flags = VALUE_FLAG_WRITABLE;
    VM_CallBuiltin(nullptr, nullptr, &result, 0, 1, nullptr);
    EXPECT_EQ(g_probe.argumentCount, 0);
    EXPECT_EQ(result.kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(result.flags, 0u);
}

TEST_F(VMCallBuiltinTest, AStringResultIsReleasedBeforeTheBuiltinRuns)
{
    ScriptValue kept;
    ScriptValue_SetString(&kept, "old result");
    g_watched = kept.str;
    ScriptValue result = kept;
    ASSERT_EQ(kept.str->refCount, 2);
    g_probe.writeResult = true;
    VM_CallBuiltin(nullptr, nullptr, &result, 0, 1, nullptr);
    EXPECT_EQ(g_probe.watchedReferences, 1);
    EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
}

TEST_F(VMCallBuiltinTest, AResultThatIsAlsoAnArgumentStaysReadableDuringTheCall)
{
    ScriptValue result;
    ScriptValue_SetString(&result, "both");
    ScriptValue* arguments[] = {&result};
    VM_CallBuiltin(nullptr, nullptr, &result, 1, 1, arguments);
    EXPECT_EQ(g_probe.texts, (std::vector<std::string>{"both"}));
    EXPECT_EQ(result.kind, uint32_t(KIND_UNDEFINED));
}

TEST_F(VMCallBuiltinTest, ManyArgumentsAndTheirTextsLiveForTheCallOnly)
{
    std::vector<ScriptValue> values;
    for (int32_t i = 0; i < 70; ++i) values.push_back(ScriptValue::FromReal(i));
    std::vector<ScriptValue*> arguments;
    for (ScriptValue& v : values) arguments.push_back(&v);
    int32_t before = Code_Args_ScratchMark();
    g_probe.writeResult = true;
    ScriptValue result;
    VM_CallBuiltin(nullptr, nullptr, &result, 70, 1, arguments.data());
    ASSERT_EQ(g_probe.texts.size(), 70u);
    EXPECT_EQ(g_probe.texts[69], "69");
    EXPECT_EQ(g_probe.scratchDuring, before + 70);
    EXPECT_EQ(Code_Args_ScratchMark(), before);
    EXPECT_EQ(result.real, 70.0);
}

TEST_F(VMCallBuiltinTest, ANestedCallRestoresTheCallersCurrentFunction)
{
    ScriptValue result;
    VM_CallBuiltin(nullptr, nullptr, &result, 0, 0, nullptr);
    EXPECT_EQ(g_probe.current, "probe");
    EXPECT_EQ(g_probe.texts, (std::vector<std::string>{"nesting"}));
    EXPECT_EQ(Code_Function_Current, nullptr);
}

TEST_F(VMCallBuiltinTest, AnIdThatNamesNoBuiltinIsReportedAndCallsNothing)
{
    Code_Function_Add("empty", nullptr, 0, false);  // 2
    for (int32_t id : {2, 3, -1, 100000, 500000}) {
        Error_ClearLastError();
        ScriptValue result = ScriptValue::FromReal(1);
        VM_CallBuiltin(nullptr, nullptr, &result, 0, id, nullptr);
        EXPECT_EQ(result.kind, uint32_t(KIND_UNDEFINED)) << id;
        EXPECT_EQ(std::string(Error_GetLastError()), "Unable to call built-in function " + std::to_string(id));
    }
    EXPECT_EQ(g_probe.argumentCount, -1);
}

}  // namespace
