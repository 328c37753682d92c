// The ds_map built-ins as game code calls them, through the built-in table
// by name; the typed add of compiled game code; the native interface that
// platform code fills maps and lists through; and the map callbacks a
// native library is handed, used from a real shared library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Extension/External_Call.h"
#include "Function/Function_DS.h"
#include "Function/Function_DS_Map.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Native.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/ConsoleGuard.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// One argument or expected result: a number, an int32, a text, or
// undefined.
struct SVal {
    // REAL and INT32 both keep their number in real, TEXT borrows the pointer in text without
    // copying it, and UNDEF uses neither field.
    enum EKind { UNDEF, REAL, INT32, TEXT } kind = UNDEF;
    double real = 0.0;
    const char* text = nullptr;

    SVal() = default;
    // The constructors are implicit so that the tables and argument lists below can mix bare
    // numbers and literals. Zero has to be written 0.0, because a literal 0 fits both the double
    // and the pointer constructor and would be ambiguous.
    SVal(double r) : kind(REAL), real(r) {}
    SVal(const char* t) : kind(TEXT), text(t) {}
    // A separate function is needed because a plain int already turns into a REAL through the
    // double constructor. Every int32 fits a double exactly, so keeping it in real loses nothing.
    static SVal Int(int32_t i)
    {
        SVal v;
        v.kind = INT32;
        v.real = i;
        return v;
    }

    ScriptValue Make() const
    {
        // UNDEF passes none of the three tests below, so it returns the value just as it was
        // default-constructed.
        ScriptValue value;
        if (kind == REAL) value = ScriptValue::FromReal(real);
        if (kind == INT32) value = ScriptValue::FromInt32(int32_t(real));
        if (kind == TEXT) ScriptValue_SetString(&value, text);
        return value;
    }
};

std::vector<ScriptValue> Args(const std::vector<SVal>& values)
{
    std::vector<ScriptValue> args;
    for (const SVal& value : values) args.push_back(value.Make());
    return args;
}

// Whether a result is exactly the expected value: the whole kind word is
// compared, so a mark leaking to game code fails.
testing::AssertionResult Is(const ScriptValue& got, const SVal& want)
{
    // Numbers are compared exactly, with no tolerance, so 2.7 must come back as the very double
    // that went in. The kinds are strict too: an INT32 2 does not satisfy an expected REAL 2.0.
    bool same = false;
    switch (want.kind) {
    case SVal::UNDEF: same = got.kind == KIND_UNDEFINED; break;
    case SVal::REAL: same = got.kind == KIND_NUMBER && got.real == want.real; break;
    case SVal::INT32: same = got.kind == KIND_INT32 && got.i32 == int32_t(want.real); break;
    case SVal::TEXT: {
        // The null test has to come before the comparison, since a std::string cannot be built
        // from a null pointer.
        const char* text = ScriptValue_GetText(&got);
        same = got.kind == KIND_STRING && text != nullptr && std::string(text) == want.text;
        break;
    }
    }
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "kind word 0x" << std::hex << got.kind << std::dec << ", real " << got.real;
}

// The maps and lists every case starts with (the tables are reset, so the
// indices are fixed): map 0 holds "a" -> 1, map 1 is empty, map 2 was
// destroyed (its slot is inside the table and empty); lists 0 to 2 are
// alive and empty.
constexpr double kM = 0, kEmpty = 1, kDead = 2, kOutside = 99;

class DSMapBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        // The runner's error display is switched off first, since many cases here provoke errors
        // on purpose and check them through the log instead.
        Runner_ShowErrors = false;
        DS_Reset();
        // The process-wide table is parked and an empty one put in its place, so that registration
        // starts at entry 0 and TearDown can hand the earlier table back untouched.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        DS_InitFunctions();
        // The returned indices are asserted, not assumed, because every constant such as kM and
        // each index in the tests below depends on them.
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(DS_MapCreate(), i);
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(DS_CreateList(), i);
        // Map 2 is destroyed only after all three exist. That leaves a free slot inside the table,
        // which the next created map takes, so several tests below expect index 2 for a new map.
        ASSERT_TRUE(DS_DestroyMap(int32_t(kDead)));
        ASSERT_TRUE(Is(Call("ds_map_add", {kM, "a", 1.0}), 1.0));
    }
    void TearDown() override
    {
        // The table is freed while it is still the one SetUp filled. Restoring m_table first would
        // free the parked table instead. The callbacks are put back as well, because registering
        // the map functions fills them in.
        DS_Reset();
        Code_Function_Free();
        Code_Function_Table = m_table;
        External_Callbacks = m_callbacks;
    }

    ScriptValue Call(const char* name, const std::vector<SVal>& args)
    {
        // The log only grows, so its length before the call marks where this call's messages will
        // begin. NewMessages must be read before the next Call, which moves the mark.
        m_logged = m_errors.Logged().size();
        return Builtin_Call(name, Args(args));
    }
    // What the error console received since the last Call.
    std::string NewMessages() const { return m_errors.Logged().substr(m_logged); }

    // One log serves the whole test, even when a table-driven test rebuilds the fixture many
    // times, so messages are told apart by position and not by clearing.
    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
    // This is captured when the fixture is constructed, before SetUp registers anything, so it
    // holds the callbacks as they were before the test.
    SExternalCallbacks m_callbacks = External_Callbacks;
    size_t m_logged = 0;
};

// These are searched for inside the logged text, so a report may carry more words around them.
constexpr const char* kMissing = "Data structure with index does not exist.";
constexpr const char* kBadList = "Invalid list index for value";
constexpr const char* kBadMap = "Invalid map index for value";
constexpr const char* kSameMap = "Unable to use same map for replace";

// --------------------------------------------------------- registration

TEST_F(DSMapBuiltins, RegistersTheMapNamesInOrderWithTheirCountsLeavingOutTheSecureOnes)
{
    // SetUp has already registered everything that DS_InitFunctions covers. The table is emptied
    // so that the map built-ins alone are counted and start at entry 0.
    Code_Function_Free();
    DS_RegisterMapFunctions();
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"ds_map_create", 0},       {"ds_map_destroy", 1},       {"ds_map_clear", 1},
        {"ds_map_copy", 2},         {"ds_map_size", 1},          {"ds_map_empty", 1},
        {"ds_map_add", 3},          {"ds_map_set", 3},           {"ds_map_set_pre", 3},
        {"ds_map_set_post", 3},     {"ds_map_add_list", 3},      {"ds_map_add_map", 3},
        {"ds_map_replace", 3},      {"ds_map_replace_list", 3},  {"ds_map_replace_map", 3},
        {"ds_map_delete", 2},       {"ds_map_exists", 2},        {"ds_map_find_value", 2},
        {"ds_map_find_previous", 2}, {"ds_map_find_next", 2},    {"ds_map_find_first", 1},
        {"ds_map_find_last", 1},    {"ds_map_write", 1},         {"ds_map_read", 2},
    };
    // This must stop the test on a mismatch: the loop runs to the table's count, and a longer
    // table would index past the end of expected.
    ASSERT_EQ(Code_Function_Table.count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const char* name = nullptr;
        int32_t count = 0, flag = 0;
        // The second output is passed as null because only name, count and flag are compared here.
        // Entry i must match row i, which is what checks the order.
        Code_Function_GetInfo(i, &name, nullptr, &count, &flag);
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(count, expected[i].count) << name;
        EXPECT_EQ(flag, 1) << name;
    }
    // Native libraries are handed the real map and event functions.
    EXPECT_EQ(External_Callbacks.mapCreate, &DS_MapCreateFromPairs);
    // Function addresses are compared, so a wrapper or an empty placeholder in the callback set
    // would fail.
    EXPECT_EQ(External_Callbacks.mapAddReal, &DS_MapAddReal);
    EXPECT_EQ(External_Callbacks.mapAddString, &DS_MapAddString);
}

// ------------------------------------------- results, presets, messages

// One call each, on the maps of the fixture: its result, the message it
// gives (null: none), and a read-back that shows what it left behind.
TEST_F(DSMapBuiltins, ResultsPresetsAndMessages)
{
    struct SCase {
        const char* name;
        std::vector<SVal> args;
        SVal result;
        const char* message;
        // The read-back is a second built-in call made after the messages have been taken, so it
        // shows the state that was left without disturbing the message check.
        const char* check;  // null: no read-back
        std::vector<SVal> checkArgs;
        SVal checked;
    };
    // Serves both as the expected result of calls that answer undefined and as the filler for
    // checked in rows that have no read-back.
    const SVal undef;
    // Each row starts from a fresh fixture, so rows do not build on each other. For example,
    // ds_map_set_post on "a" answers the old value 1 and stores 5, while on the absent "n" it
    // answers the new value 5 and the size becomes 2. ds_map_replace stores in both cases, but
    // answers 1 for the existing "a" and 0 for the absent "z". A refused nested add leaves the
    // size at 1, the fixture's own entry.
    const SCase cases[] = {
        // Adding an existing key is refused quietly and keeps the value.
        {"ds_map_add", {kM, "a", 2.0}, 0.0, nullptr, "ds_map_find_value", {kM, "a"}, 1.0},
        {"ds_map_add", {kM, "b", 2.0}, 1.0, nullptr, "ds_map_find_value", {kM, "b"}, 2.0},
        {"ds_map_add", {kDead, "b", 2.0}, 0.0, kMissing, nullptr, {}, undef},
        {"ds_map_set", {kM, "a", 4.0}, undef, nullptr, "ds_map_find_value", {kM, "a"}, 4.0},
        {"ds_map_set_post", {kM, "a", 5.0}, 1.0, nullptr, "ds_map_find_value", {kM, "a"}, 5.0},
        {"ds_map_set_post", {kM, "n", 5.0}, 5.0, nullptr, "ds_map_size", {kM}, 2.0},
        {"ds_map_set_pre", {kM, "a", 7.0}, 7.0, nullptr, "ds_map_find_value", {kM, "a"}, 7.0},
        // The result is the value even when the index proves invalid.
        {"ds_map_set_pre", {kDead, "a", 7.0}, 7.0, kMissing, nullptr, {}, undef},
        {"ds_map_set_post", {kOutside, "a", 7.0}, undef, kMissing, nullptr, {}, undef},
        // Nested lists: a plain number names the list truncated; an int32
        // is refused by add but accepted by replace.
        {"ds_map_add_list", {kM, "l", 2.7}, 1.0, nullptr, "ds_map_find_value", {kM, "l"}, 2.7},
        {"ds_map_add_list", {kM, "l", SVal::Int(2)}, 0.0, kBadList, "ds_map_size", {kM}, 1.0},
        {"ds_map_add_list", {kM, "l", 3.0}, 0.0, kBadList, "ds_map_size", {kM}, 1.0},
        {"ds_map_add_list", {kM, "l", -1.0}, 0.0, kBadList, "ds_map_size", {kM}, 1.0},
        {"ds_map_add_list", {kM, "l", NAN}, 0.0, kBadList, "ds_map_size", {kM}, 1.0},
        {"ds_map_add_list", {kM, "a", 1.0}, 0.0, nullptr, "ds_map_find_value", {kM, "a"}, 1.0},
        {"ds_map_add_list", {kDead, "l", 1.0}, 0.0, kMissing, nullptr, {}, undef},
        {"ds_map_replace_list", {kM, "l", SVal::Int(2)}, 0.0, nullptr, "ds_map_find_value", {kM, "l"}, SVal::Int(2)},
        {"ds_map_replace_list", {kM, "a", 1.0}, 1.0, nullptr, "ds_map_find_value", {kM, "a"}, 1.0},
        {"ds_map_replace_list", {kM, "l", 7.0}, 0.0, kBadList, "ds_map_size", {kM}, 1.0},
        // Nested maps come back as the plain index.
        {"ds_map_add_map", {kM, "n", kEmpty}, 1.0, nullptr, "ds_map_find_value", {kM, "n"}, kEmpty},
        {"ds_map_add_map", {kM, "n", kDead}, 0.0, kBadMap, "ds_map_size", {kM}, 1.0},
        {"ds_map_replace_map", {kM, "k", kM}, 0.0, kSameMap, "ds_map_size", {kM}, 1.0},
        {"ds_map_replace_map", {kM, "k", kDead}, 0.0, kBadMap, "ds_map_size", {kM}, 1.0},
        {"ds_map_replace_map", {kM, "k", kEmpty}, 0.0, nullptr, "ds_map_find_value", {kM, "k"}, kEmpty},
        {"ds_map_replace_map", {kDead, "k", kEmpty}, 0.0, kMissing, nullptr, {}, undef},
        {"ds_map_replace", {kM, "a", 9.0}, 1.0, nullptr, "ds_map_find_value", {kM, "a"}, 9.0},
        {"ds_map_replace", {kM, "z", 9.0}, 0.0, nullptr, "ds_map_find_value", {kM, "z"}, 9.0},
        {"ds_map_delete", {kM, "a"}, undef, nullptr, "ds_map_size", {kM}, 0.0},
        {"ds_map_delete", {kM, "q"}, undef, nullptr, "ds_map_size", {kM}, 1.0},
        {"ds_map_exists", {kM, "a"}, 1.0, nullptr, nullptr, {}, undef},
        {"ds_map_exists", {kM, "q"}, 0.0, nullptr, nullptr, {}, undef},
        {"ds_map_size", {kEmpty}, 0.0, nullptr, nullptr, {}, undef},
        {"ds_map_empty", {kEmpty}, 1.0, nullptr, nullptr, {}, undef},
        {"ds_map_empty", {kM}, 0.0, nullptr, nullptr, {}, undef},
        // Finds that find nothing are quiet.
        {"ds_map_find_value", {kM, "q"}, undef, nullptr, nullptr, {}, undef},
        {"ds_map_find_first", {kM}, "a", nullptr, nullptr, {}, undef},
        {"ds_map_find_last", {kM}, "a", nullptr, nullptr, {}, undef},
        {"ds_map_find_first", {kEmpty}, undef, nullptr, nullptr, {}, undef},
        {"ds_map_find_last", {kEmpty}, undef, nullptr, nullptr, {}, undef},
        {"ds_map_find_next", {kM, "a"}, undef, nullptr, nullptr, {}, undef},
        {"ds_map_find_previous", {kM, "a"}, undef, nullptr, nullptr, {}, undef},
        // An empty slot inside the table is destroyed quietly; every other
        // use of it, and any index outside the table, is reported.
        {"ds_map_destroy", {kDead}, undef, nullptr, "ds_map_size", {kM}, 1.0},
        {"ds_map_destroy", {kOutside}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_destroy", {-1.0}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_size", {kDead}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_empty", {kOutside}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_clear", {kDead}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_clear", {kM}, undef, nullptr, "ds_map_size", {kM}, 0.0},
        {"ds_map_copy", {kM, kDead}, undef, kMissing, "ds_map_size", {kM}, 1.0},
        {"ds_map_copy", {kDead, kM}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_copy", {kEmpty, kM}, undef, nullptr, "ds_map_find_value", {kEmpty, "a"}, 1.0},
        {"ds_map_copy", {kM, kM}, undef, nullptr, "ds_map_find_value", {kM, "a"}, 1.0},
        {"ds_map_exists", {kDead, "a"}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_delete", {kDead, "a"}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_find_value", {kDead, "a"}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_find_first", {kDead}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_find_next", {kDead, "a"}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_write", {kDead}, undef, kMissing, nullptr, {}, undef},
        {"ds_map_read", {kDead, "x"}, undef, kMissing, nullptr, {}, undef},
        // A refused text empties the map (the reader clears first), silently.
        {"ds_map_read", {kM, "0z"}, undef, nullptr, "ds_map_size", {kM}, 0.0},
    };
    for (const SCase& c : cases) {
        // Many rows share a built-in's name, so the row's position in the array is added to tell a
        // failing one apart.
        SCOPED_TRACE(std::string(c.name) + " case " + std::to_string(&c - cases));
        // The framework has already run SetUp once and will run TearDown once more at the end, so
        // tearing down first and setting up second keeps the pairs balanced.
        TearDown();
        SetUp();
        EXPECT_TRUE(Is(Call(c.name, c.args), c.result));
        // Copied now because the read-back below goes through Call, which moves the mark past
        // these messages.
        const std::string messages = NewMessages();
        // A quiet row must log nothing at all, while a reporting row only has to contain the
        // expected text.
        if (c.message == nullptr)
            EXPECT_EQ(messages, "");
        else
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        if (c.check != nullptr) {
            EXPECT_TRUE(Is(Call(c.check, c.checkArgs), c.checked)) << c.check;
        }
    }
}

// ---------------------------------------------------- order and text form

TEST_F(DSMapBuiltins, OneBucketKeepsInsertionOrder)
{
    // A size of 1 is taken as given, while the negative size falls back to the default bucket
    // count. The maps land in slot 2 and then slot 3.
    for (const SVal& size : {SVal(1.0), SVal(-4.0)}) {
        const ScriptValue made = Call("ds_map_create", {size});
        ASSERT_EQ(made.kind, uint32_t(KIND_NUMBER));
        EXPECT_EQ(DS_FindMap(int32_t(made.real))->BucketCount(), size.real == 1.0 ? 1 : kDSMapDefaultBuckets);
    }
    const double one = 2;  // the first map made above: map 2's slot was free
    // Numbers and texts are mixed in an order that is not sorted, so a walk that sorted its keys
    // or grouped them by kind would fail. The repeated value 0.0 plays no part.
    const std::vector<SVal> keys = {"zeta", 3.0, "alpha", "m", 1.0, "beta"};
    for (const SVal& key : keys) Call("ds_map_add", {one, key, 0.0});
    // The walk starts at "zeta" and asks for the next key from each key it was given. After
    // "beta", the sixth, the answer is undefined, which is checked once the loop ends.
    ScriptValue key = Call("ds_map_find_first", {one});
    for (const SVal& expected : keys) {
        ASSERT_TRUE(Is(key, expected));
        // The key is passed back as the very ScriptValue that was returned, not rebuilt from the
        // expected list, so the map must accept its own answers as keys.
        std::vector<ScriptValue> args = {ScriptValue::FromReal(one), key};
        key = Builtin_Call("ds_map_find_next", args);
    }
    EXPECT_TRUE(Is(key, SVal()));
    EXPECT_TRUE(Is(Call("ds_map_find_last", {one}), "beta"));
    // The step backwards from the last key gives 1.0, the fifth key added, so both directions
    // agree on the order.
    EXPECT_TRUE(Is(Call("ds_map_find_previous", {one, "beta"}), 1.0));
}

TEST_F(DSMapBuiltins, WriteAndReadRoundTrip)
{
    // With the fixture's "a" this makes three entries, covering a number key with a text value, a
    // text key with a text value, and a text key with a number value.
    Call("ds_map_add", {kM, 2.5, "two and a half"});
    Call("ds_map_add", {kM, "text", "value"});
    const ScriptValue text = Call("ds_map_write", {kM});
    ASSERT_EQ(text.kind, uint32_t(KIND_STRING));
    // The index and text are read, and a legacy flag, then ignored.
    std::vector<ScriptValue> args = {ScriptValue::FromReal(kEmpty), text, ScriptValue::FromReal(1)};
    // This call bypasses Call and leaves the mark where ds_map_write set it, so the empty-message
    // check that follows covers both the write and the read.
    EXPECT_TRUE(Is(Builtin_Call("ds_map_read", args), SVal()));
    EXPECT_EQ(NewMessages(), "");
    EXPECT_TRUE(Is(Call("ds_map_size", {kEmpty}), 3.0));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {kEmpty, "a"}), 1.0));
    // The lookup uses the number 2.5, so the key must survive the text form as a number.
    EXPECT_TRUE(Is(Call("ds_map_find_value", {kEmpty, 2.5}), "two and a half"));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {kEmpty, "text"}), "value"));
}

// A nested structure lives as long as its owner; a replaced one outlives
// its entry.
TEST_F(DSMapBuiltins, OwnedStructuresGoWithTheirMap)
{
    // The index 1.5 is truncated, so the map comes to own list 1. The replaces below give "r"
    // first list 2 and then list 0, which ends the ownership of list 2.
    Call("ds_map_add_list", {kM, "l", 1.5});
    Call("ds_map_add_map", {kM, "n", kEmpty});
    Call("ds_map_replace_list", {kM, "r", 2.0});
    Call("ds_map_replace_list", {kM, "r", 0.0});
    // Destroying map 0 must take list 1, map 1 and list 0 with it. List 2 is the one structure
    // that was nested once and still has to be alive.
    Call("ds_map_destroy", {kM});
    EXPECT_EQ(DS_FindMap(int32_t(kM)), nullptr);
    EXPECT_EQ(DS_FindList(1), nullptr);
    EXPECT_EQ(DS_FindMap(int32_t(kEmpty)), nullptr);
    EXPECT_NE(DS_FindList(2), nullptr) << "replaced, so no longer owned";
    EXPECT_EQ(DS_FindList(0), nullptr);
}

// ------------------------------------------------------------ DS_MapAdd

TEST_F(DSMapBuiltins, TypedAddOfCompiledCode)
{
    const ScriptValue key = SVal("k").Make(), one = ScriptValue::FromReal(1), two = ScriptValue::FromReal(2);
    // The first add stores 1. The second finds the key taken, answers false and leaves that 1 in
    // place, as the lookup confirms.
    EXPECT_TRUE(DS_MapAdd(int32_t(kM), &key, &one));
    EXPECT_FALSE(DS_MapAdd(int32_t(kM), &key, &two));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {kM, "k"}), 1.0));
    // The test program's fatal errors return after the report.
    EXPECT_FALSE(DS_MapAdd(int32_t(kDead), &key, &one));
    // The typed add puts the index in its report, unlike the built-ins' message. The empty slot 2
    // and the outside index 99 are tried in turn, so the second check cannot pass on the first
    // report.
    EXPECT_STREQ(Error_GetLastError(), "Data structure with index 2, does not exist");
    EXPECT_FALSE(DS_MapAdd(int32_t(kOutside), &key, &one));
    EXPECT_STREQ(Error_GetLastError(), "Data structure with index 99, does not exist");
}

using DSMapBuiltinsDeathTest = DSMapBuiltins;

// EXPECT_EXIT runs its block in a child process, so the console and the fatal flag set there do
// not reach the other tests. The expected text is matched against the child's standard error
// output, which is why the block installs a console of its own before the add.
TEST_F(DSMapBuiltinsDeathTest, TypedAddOfAnEmptySlotEndsTheGame)
{
    const ScriptValue key = SVal("k").Make(), one = ScriptValue::FromReal(1);
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Error_FatalEndsProcess = true;
            DS_MapAdd(int32_t(kDead), &key, &one);
        },
        testing::ExitedWithCode(1), "Data structure with index 2, does not exist");
}

// ----------------------------------------------------- native interface

TEST_F(DSMapBuiltins, NativeMapAddsStoreEachCType)
{
    // The slot freed in SetUp is used again, so the index is 2 and not 3.
    const int32_t map = DSNative_MapCreate();
    ASSERT_EQ(map, int32_t(kDead));
    EXPECT_EQ(DS_FindMap(map)->BucketCount(), kDSMapDefaultBuckets);
    int marker = 0;
    const ScriptValue given = SVal("given").Make();
    DSNative_MapAddInt(map, "count", 3);
    DSNative_MapAddReal(map, "real", 0.5);
    // Both values check that 64 bits are kept. The first is too large for an int32. The second
    // needs 61 significant bits, more than the 53 of a double, so a detour through a real would
    // lose its final 1.
    DSNative_MapAddInt64(map, "id", (int64_t(1) << 40) + 1);
    DSNative_MapAddInt64(map, "big", (int64_t(1) << 60) + 1);
    DSNative_MapAddString(map, "text", "hello");
    // Only the address matters: it is compared further down and nothing reads through it.
    DSNative_MapAddPtr(map, "ptr", &marker);
    DSNative_MapAddValue(map, "value", &given);
    DSNative_MapAddInt(map, "count", 4);  // refused quietly: the key is there
    // The mark still stands at SetUp's ds_map_add, so this covers all the native adds above,
    // including the refused one.
    EXPECT_EQ(NewMessages(), "");

    // An int is stored as a plain number and not as an int32, since Is would reject any other
    // kind. The value is still 3, because the second add of "count" was refused.
    EXPECT_TRUE(Is(Call("ds_map_find_value", {double(map), "count"}), 3.0));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {double(map), "real"}), 0.5));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {double(map), "text"}), "hello"));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {double(map), "value"}), "given"));
    for (const auto& [key, expected] : {std::pair{"id", (int64_t(1) << 40) + 1}, {"big", (int64_t(1) << 60) + 1}}) {
        const ScriptValue id = Call("ds_map_find_value", {double(map), key});
        EXPECT_EQ(id.kind, uint32_t(KIND_INT64)) << key;
        EXPECT_EQ(id.i64, expected) << key;
    }
    const ScriptValue ptr = Call("ds_map_find_value", {double(map), "ptr"});
    EXPECT_EQ(ptr.kind, uint32_t(KIND_PTR));
    EXPECT_EQ(ptr.ptr, &marker);

    // Clearing empties the map but keeps it alive: the size call that follows still answers 0
    // where a destroyed map would give undefined.
    DSNative_MapClear(map);
    EXPECT_TRUE(Is(Call("ds_map_size", {double(map)}), 0.0));
    DSNative_MapAddInt(int32_t(kOutside), "count", 3);
    EXPECT_NE(m_errors.Logged().find(kMissing), std::string::npos);
}

TEST_F(DSMapBuiltins, NativeListAddsAppendEachCTypeAfterTheIndexCheck)
{
    // Lists 0 to 2 are all alive, so the new list gets the next index, 3.
    const int32_t list = DSNative_ListCreate();
    ASSERT_EQ(list, 3);
    DSNative_ListAddInt(list, 3);
    DSNative_ListAddInt64(list, int64_t(1) << 40);
    DSNative_ListAddReal(list, 0.25);
    DSNative_ListAddString(list, "s");
    // This pointer is used again at the end of the test, so the list must not be destroyed in
    // between.
    const CDS_List* made = DS_FindList(list);
    ASSERT_EQ(made->Size(), 4);
    // The items must stand in the order they were appended, with the int stored as a number and
    // the int64 keeping its own kind.
    EXPECT_TRUE(Is(*made->GetItem(0), 3.0));
    EXPECT_EQ(made->GetItem(1)->kind, uint32_t(KIND_INT64));
    EXPECT_EQ(made->GetItem(1)->i64, int64_t(1) << 40);
    EXPECT_TRUE(Is(*made->GetItem(2), 0.25));
    EXPECT_TRUE(Is(*made->GetItem(3), "s"));
    EXPECT_EQ(m_errors.Logged(), "");

    // A bad index is reported by each function and appends nothing.
    const int32_t bad[] = {-1, list + 1, 99};
    // The indices cover a negative one, index 4 just past the last list, and one far outside.
    for (int32_t index : bad) {
        // The plus sign turns each lambda into a plain function pointer. Without it each would
        // have its own type and they could not share one list.
        for (void (*append)(int32_t) : {+[](int32_t i) { DSNative_ListAddReal(i, 1.0); },
                                        +[](int32_t i) { DSNative_ListAddInt(i, 1); },
                                        +[](int32_t i) { DSNative_ListAddString(i, "x"); },
                                        +[](int32_t i) { DSNative_ListAddMap(i, 1); },
                                        +[](int32_t i) { DSNative_ListClear(i); }}) {
            // The append functions do not go through Call, so the mark has to be moved by hand, or
            // an earlier report would satisfy the check for a later function.
            m_logged = m_errors.Logged().size();
            append(index);
            EXPECT_NE(NewMessages().find(kMissing), std::string::npos) << index;
        }
    }
    // Unlike the indices above, 0 lies inside the table but its slot is now empty, and it has to
    // be reported in the same way.
    ASSERT_TRUE(DS_DestroyList(0));
    m_logged = m_errors.Logged().size();
    DSNative_ListAddReal(0, 1.0);
    EXPECT_NE(NewMessages().find(kMissing), std::string::npos) << "an emptied slot";
    // The loop starts at 1 because list 0 is gone. Lists 1 and 2 must still be empty and list 3
    // must still hold its four items.
    for (int32_t i = 1; i <= list; ++i) EXPECT_EQ(DS_FindList(i)->Size(), i == list ? 4 : 0);
    // Map 1 was the one offered to the bad lists. An answer of 0 rather than undefined shows that
    // it is still alive.
    EXPECT_TRUE(Is(Call("ds_map_size", {kEmpty}), 0.0));

    DSNative_ListClear(list);
    EXPECT_EQ(made->Size(), 0);
}

TEST_F(DSMapBuiltins, NativeNestingMakesTheOwnerDestroyTheNested)
{
    // A map owning a list.
    DSNative_MapAddList(int32_t(kM), "items", 1);
    EXPECT_TRUE(Is(Call("ds_map_find_value", {kM, "items"}), 1.0));
    // List 2 was never nested, so it must survive while list 1 goes with its owner.
    Call("ds_map_destroy", {kM});
    EXPECT_EQ(DS_FindList(1), nullptr);
    EXPECT_NE(DS_FindList(2), nullptr);

    // A list owning a map.
    DSNative_ListAddReal(2, 8.0);
    DSNative_ListAddMap(2, int32_t(kEmpty));
    // The number 8.0 takes position 0, so the map's index is found at position 1. The plain number
    // ahead of it also checks that only the nested entry is treated as a structure.
    EXPECT_TRUE(Is(Call("ds_list_find_value", {2.0, 1.0}), kEmpty));
    EXPECT_EQ(m_errors.Logged(), "");
    // This time the owner is a list, and destroying it must remove map 1 too.
    Call("ds_list_destroy", {2.0});
    EXPECT_EQ(DS_FindList(2), nullptr);
    EXPECT_EQ(DS_FindMap(int32_t(kEmpty)), nullptr);

    // A bad list index leaves the map alone and unowned.
    const int32_t map = DSNative_MapCreate();
    // No list has index 7, so nothing takes the map over and it must still be there afterwards.
    DSNative_ListAddMap(7, map);
    EXPECT_NE(DS_FindMap(map), nullptr);
}

// ---------------------------------------------- native library callbacks

// A native library, loaded as a game's extension is, is handed the map
// callbacks through its "RegisterCallbacks" and builds a map in C that game
// code then reads.
TEST_F(DSMapBuiltins, ANativeLibraryBuildsAMapThatGameCodeReads)
{
    // The library is copied into a temporary folder set as the game's directory, so it can be
    // defined by its bare file name.
    CTempDir game;
    ASSERT_TRUE(Platform_SetGameDirectory(game.Path().c_str()));
    std::filesystem::copy_file(TEST_EXTENSION_LIBRARY, game.File("ext.so"));
    // This comes before the map is built, because the library needs the callbacks by then. The
    // test only defines the function and makes no call to it itself.
    ASSERT_GE(External_Define("ext.so", "RegisterCallbacks", 0, 4, nullptr, false), 0);
    const int32_t makeMap = External_Define("ext.so", "callback_make_map", 0, 0, nullptr, false);
    ASSERT_GE(makeMap, 0);
    ScriptValue made;
    External_Call(makeMap, 0, nullptr, &made);
    // The library is shut down before the map is read, so the checks below also show that the
    // entries outlast it.
    External_Shutdown();
    Platform_MarkFoldersStale();

    ASSERT_EQ(made.real, kDead) << "the first free slot";
    // The returned index is a plain number, so it converts to an argument that every lookup below
    // can reuse.
    const SVal map = made.real;
    EXPECT_TRUE(Is(Call("ds_map_size", {map}), 4.0));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {map, "id"}), 7.0));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {map, "status"}), "done"));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {map, "extra"}), 2.5));
    EXPECT_TRUE(Is(Call("ds_map_find_value", {map, "note"}), "hi"));
}

}  // namespace
