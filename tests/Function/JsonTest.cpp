// JSON conversion between ds_map trees and text: json_encode byte for byte
// against texts laid out by hand, every text read back by Python's json,
// json_decode's wrapping and nesting rules, the plain reader against
// json-c's reading, escapes and reals against their definitions, round
// trips over random trees, and structures that own themselves.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Json.h"
#include "Javascript/JS_JsonText.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// The text ends at its first zero byte, as a C string does, so a value made here can't hold an
// embedded zero. The byte tests start at byte 1 for that reason.
ScriptValue Str(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

ScriptValue Real(double number)
{
    return ScriptValue::FromReal(number);
}

// The index of a list or map, marked as owned by the container it goes in.
ScriptValue Owned(int32_t index, uint32_t mark)
{
    ScriptValue value = ScriptValue::FromReal(index);
    // The index stays an ordinary number in `real`; the mark in `kind` is what turns it into a
    // list or map. Without a mark the same value would be written as a plain real, so index 3
    // would come out as 3.000000 instead of the structure's contents.
    value.kind = KIND_NUMBER | mark;
    return value;
}

// A key the map refuses fails the test, so cases built with this must use distinct keys. A fatal
// assertion in a helper returns from the helper and not from the test, which goes on with the map
// as it stands.
void Put(int32_t map, const ScriptValue& key, const ScriptValue& value)
{
    ASSERT_TRUE(DS_FindMap(map)->Add(&key, &value));
}

void Append(int32_t list, const ScriptValue& value)
{
    ASSERT_TRUE(DS_FindList(list)->Add(&value));
}

std::string Encode(int32_t map)
{
    char* text = JSON_EncodeMapIndex(map);
    std::string copy = text != nullptr ? text : "<none>";
    MemoryManager_Free(text);
    return copy;
}

// Null stands both for an index that names no map and for a key that isn't there. Tests that
// dereference the result directly count on the member being present; those that check for absence
// compare with nullptr.
const ScriptValue* Member(int32_t map, const char* name)
{
    const CDS_Map* found = DS_FindMap(map);
    return found != nullptr ? found->FindValue(name) : nullptr;
}

// Gives each test empty structure tables and a builtin table holding just what JSON_InitFunctions
// registers, so slot numbers start afresh and the builtins are found by name. The table that was
// there before is kept in m_table and put back afterwards.
class JsonTest : public testing::Test {
protected:
    void SetUp() override
    {
        DS_Reset();
        // The old table must be saved before it is overwritten, and the empty one must be in place
        // before JSON_InitFunctions runs, or the JSON builtins would be added to the table shared
        // with other tests.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        JSON_InitFunctions();
    }

    void TearDown() override
    {
        // Freeing comes before restoring: Code_Function_Free works on the current table, so in the
        // other order it would free the saved one and leave this test's table behind.
        Code_Function_Free();
        Code_Function_Table = m_table;
        DS_Reset();
    }

    // Calls json_decode through the builtin table, as a script would. The result is a map index,
    // or -1 for a refused text; both are plain numbers without a mark, so the kind check holds
    // either way.
    static double Decode(ScriptValue argument)
    {
        const ScriptValue result = Builtin_Call("json_decode", {argument});
        EXPECT_EQ(result.Kind(), KIND_NUMBER);
        return result.real;
    }

private:
    SBuiltinTable m_table{};
};

// ---------------------------------------------------------------- encode ---

struct SEncodeCase {
    // `fill` gets a map that is new and empty, and `text` is what encoding that map must give,
    // blanks included. `name` is there for the failure message.
    const char* name;
    std::function<void(int32_t map)> fill;
    const char* text;
};

// Map order is bucket order: the register of the key's CRC-32 AND 255.
// Buckets used here: "b" 6, "a" 188, "2" 242; real 2.5 bucket 2, real 2 bucket 6
// (after "b" when added after it). Row 1 of the array case is empty.
const std::vector<SEncodeCase>& EncodeCases()
{
    // Built once and shared by the layout test and the Python test, so a case added here is
    // checked by both. The fill functions must therefore be repeatable: they make their structures
    // anew on each call and keep nothing between calls.
    static const std::vector<SEncodeCase> cases = {
        {"member_order", [](int32_t m) { Put(m, Str("a"), Real(1)); Put(m, Str("b"), Str("x")); },
         R"({ "b": "x", "a": 1.000000 })"},
        {"empty_map", [](int32_t) {}, "{ }"},
        {"reals_six_decimals",
         [](int32_t m) {
             const int32_t l = DS_CreateList();
             // Negative zero keeps its sign, and -2.25e-7 rounds to zero at six decimals but keeps
             // its sign too, so both come out as -0.000000. 1e20 is written out in full with no
             // exponent.
             for (double v : {1.5, -0.0, 1e20, -2.25e-7}) Append(l, Real(v));
             Put(m, Str("a"), Owned(l, DS_MARK_LIST));
         },
         R"({ "a": [ 1.500000, -0.000000, 100000000000000000000.000000, -0.000000 ] })"},
        {"integers_whole",
         [](int32_t m) {
             const int32_t l = DS_CreateList();
             Append(l, ScriptValue::FromInt32(1));
             Append(l, ScriptValue::FromInt32(-2));
             // Integers are written without decimals, unlike reals. 2 to the power 40 is
             // 1099511627776, beyond 32 bits, and INT64_MIN has no positive counterpart in 64
             // bits, so a writer that simply negated it would overflow.
             Append(l, ScriptValue::FromInt64(int64_t(1) << 40));
             Append(l, ScriptValue::FromInt64(INT64_MIN));
             Put(m, Str("a"), Owned(l, DS_MARK_LIST));
         },
         R"({ "a": [ 1, -2, 1099511627776, -9223372036854775808 ] })"},
        {"not_finite",
         [](int32_t m) {
             const int32_t l = DS_CreateList();
             // The sign of a NaN is dropped while that of an infinity is kept. Neither spelling is
             // standard JSON, but Python's json and this parser both read them.
             for (double v : {NAN, -NAN, INFINITY, -INFINITY}) Append(l, Real(v));
             Put(m, Str("a"), Owned(l, DS_MARK_LIST));
         },
         R"({ "a": [ NaN, NaN, Infinity, -Infinity ] })"},
        {"empty_list_and_nested_map",
         [](int32_t m) {
             const int32_t inner = DS_MapCreate();
             Put(inner, Str("a"), ScriptValue::FromBool(true));
             // The empty list is written as `[ ]`, with one blank between the brackets. "a" is
             // added before "b" yet comes after it in the text, since bucket 188 follows bucket 6.
             Put(m, Str("a"), Owned(DS_CreateList(), DS_MARK_LIST));
             Put(m, Str("b"), Owned(inner, DS_MARK_MAP));
         },
         R"({ "b": { "a": true }, "a": [ ] })"},
        {"escapes",
         [](int32_t m) { Put(m, Str("a"), Str("/ \" \\ \b\t\n\r \x1f\x01\x0c \x7f \xc3\xa9")); },
         R"({ "a": "\/ \" \\ \b\t\n\r \u001f\u0001\u000c )" "\x7f \xc3\xa9" R"(" })"},
        {"escaped_key", [](int32_t m) { Put(m, Str("a/\n"), Real(0)); }, R"({ "a\/\n": 0.000000 })"},
        {"real_key_truncated", [](int32_t m) { Put(m, Real(2.75), Str("x")); }, R"({ "2": "x" })"},
        {"equal_key_texts_later_wins_in_later_place",
         [](int32_t m) {
             // The walk meets 2.5 in bucket 2, then "b", then 2.0 behind "b" in bucket 6. Both
             // reals have the key text "2", so "low" is dropped when "high" comes up, and the
             // member stands at the later place, after "b".
             Put(m, Str("b"), Str("mid"));
             Put(m, Real(2.0), Str("high"));
             Put(m, Real(2.5), Str("low"));
         },
         R"({ "b": "mid", "2": "high" })"},
        {"string_and_real_key_same_text",
         [](int32_t m) {
             // Here the real key 2.0 is added before "b" and so comes ahead of it in bucket 6. The
             // string key "2" in bucket 242 has the same text and takes over, which moves the
             // member behind "b".
             Put(m, Real(2.0), Str("real"));
             Put(m, Str("b"), Str("mid"));
             Put(m, Str("2"), Str("string"));
         },
         R"({ "b": "mid", "2": "string" })"},
        {"keys_without_text_left_out",
         [](int32_t m) {
             // Neither a bool, an integer nor a string value with null text gives a key the writer
             // can spell. The three members are in the map, as Put checks, but the text is that of
             // an empty map.
             Put(m, ScriptValue::FromBool(true), Real(1));
             Put(m, ScriptValue::FromInt32(5), Real(1));
             ScriptValue noText;
             ScriptValue_CreateString(&noText, nullptr);
             Put(m, noText, Real(1));
         },
         "{ }"},
        // A script object is written with its members: a new one has none.
        {"undefined_missing_and_unknown",
         [](int32_t m) {
             const int32_t l = DS_CreateList();
             // An undefined value becomes null, and so does an index whose map or list doesn't
             // exist: the tables are reset before each case and nothing here comes near slot 99.
             Append(l, ScriptValue());
             Append(l, Owned(99, DS_MARK_MAP));
             Append(l, Owned(99, DS_MARK_LIST));
             Append(l, ScriptValue::FromBool(false));
             ScriptValue object;
             ScriptValue_CreateObject(&object);
             Append(l, object);
             Put(m, Str("a"), Owned(l, DS_MARK_LIST));
         },
         R"({ "a": [ null, null, null, false, { } ] })"},
        {"array_flat_row_after_row",
         [](int32_t m) {
             // Elements are written out of order to show that the text follows the index and not
             // the time of writing. The third lies at the start of row 2, and the gap that is row
             // 1 adds neither nulls nor a nested bracket.
             ScriptValue array;
             *Array_GetElementForWrite(&array, 1) = Real(2);
             *Array_GetElementForWrite(&array, 0) = Str("one");
             *Array_GetElementForWrite(&array, 2 * kArrayRowLength) = Real(3);
             Put(m, Str("a"), array);
         },
         R"({ "a": [ "one", 2.000000, 3.000000 ] })"},
    };
    return cases;
}

TEST_F(JsonTest, EncodeWritesTheLayoutByteForByte)
{
    for (const SEncodeCase& c : EncodeCases()) {
        // Resetting for each case keeps slot numbers low and the same from run to run, which the
        // case with the unknown index 99 depends on.
        DS_Reset();
        const int32_t map = DS_MapCreate();
        c.fill(map);
        EXPECT_EQ(Encode(map), c.text) << c.name;
    }
}

// Every text the cases write, NaN and infinities included, is JSON that
// Python reads; it answers each text's value in its own spelling.
TEST_F(JsonTest, PythonReadsEveryEncodedText)
{
    // One text per line works because the writer escapes newlines inside strings, so a raw newline
    // can't occur within a text. The script splits at newlines and drops the empty piece after the
    // last one.
    std::string texts;
    for (const SEncodeCase& c : EncodeCases()) {
        DS_Reset();
        const int32_t map = DS_MapCreate();
        c.fill(map);
        texts += Encode(map) + "\n";
    }
    const char* script = R"(
import json, sys
for line in open(sys.argv[1], 'rb').read().decode('utf-8').split('\n')[:-1]:
    print(json.dumps(json.loads(line), sort_keys=True))
)";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, texts, &out)) << out;
    EXPECT_NE(out.find(R"({"a": [1, -2, 1099511627776, -9223372036854775808]})"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"a": [NaN, NaN, Infinity, -Infinity]})"), std::string::npos) << out;
    EXPECT_NE(out.find(R"({"a": "/ \" \\ \b\t\n\r \u001f\u0001\f \u007f \u00e9"})"), std::string::npos) << out;
}

TEST_F(JsonTest, EncodeBuiltinGivesEmptyTextForAnIndexNamingNoMap)
{
    const int32_t map = DS_MapCreate();
    Put(map, Str("a"), Real(1));
    const ScriptValue text = Builtin_Call("json_encode", Builtin_Reals({double(map)}));
    EXPECT_STREQ(ScriptValue_GetText(&text), R"({ "a": 1.000000 })");
    DS_DestroyMap(map);
    // After the map is destroyed, 0 names an emptied slot, -1 lies below the table, 1 lies past
    // its end, and 1e12 doesn't fit a 32-bit index. Each must give a string of length zero, not an
    // undefined value or a number.
    for (double index : {0.0, -1.0, 1.0, 1e12}) {
        const ScriptValue result = Builtin_Call("json_encode", Builtin_Reals({index}));
        ASSERT_EQ(result.Kind(), KIND_STRING) << index;
        EXPECT_STREQ(ScriptValue_GetText(&result), "") << index;
    }
}

// Non-finite reals and whole 64-bit integers come back through the parser.
TEST_F(JsonTest, NonFiniteAndLargeIntegersReadBack)
{
    const int32_t map = DS_MapCreate();
    Put(map, Str("n"), Real(NAN));
    Put(map, Str("i"), Real(INFINITY));
    Put(map, Str("k"), Real(-INFINITY));
    Put(map, Str("a"), ScriptValue::FromInt64(int64_t(1) << 40));
    // An index of -1 asks for a new map, and the return value is its index. The temporary string
    // from Encode lives until the end of this statement, long enough for the parser to read it.
    const int32_t back = JSON_TextToMap(Encode(map).c_str(), -1);
    ASSERT_GE(back, 0);
    EXPECT_TRUE(std::isnan(Member(back, "n")->real));
    EXPECT_EQ(Member(back, "i")->real, INFINITY);
    EXPECT_EQ(Member(back, "k")->real, -INFINITY);
    // The integer comes back as a real. 2 to the power 40 is well below 2 to the power 53, so the
    // change of type loses nothing.
    EXPECT_EQ(Member(back, "a")->real, 1099511627776.0);
}

// ---------------------------------------------------------------- decode ---

TEST_F(JsonTest, DecodeWrapsAndReadsAsDocumented)
{
    // Text that starts with neither a brace nor a bracket is put in quotes and wrapped in an
    // object, so the result is still a map, with the text under "default".
    const double word = Decode(Str("hello there"));
    EXPECT_STREQ(ScriptValue_GetText(Member(int32_t(word), "default")), "hello there");

    // A number argument is first turned into text with two decimals. That text is then treated
    // like any other words, so the member is the string "3.00" and not the number 3.
    const double number = Decode(Real(3));
    EXPECT_STREQ(ScriptValue_GetText(Member(int32_t(number), "default")), "3.00");

    const double array = Decode(Str("  [1, \"two\", [3], {\"k\": 4}] "));
    const ScriptValue* list = Member(int32_t(array), "default");
    ASSERT_NE(list, nullptr);
    // The whole kind is compared, mark included, before `real` is taken as a list index. The
    // assertion stops the test here if the value is something else, since the lookups below would
    // then use a meaningless index.
    ASSERT_EQ(list->kind, KIND_NUMBER | DS_MARK_LIST);
    const CDS_List* items = DS_FindList(int32_t(list->real));
    ASSERT_EQ(items->Size(), 4);
    EXPECT_EQ(items->GetItem(0)->real, 1.0);
    EXPECT_STREQ(ScriptValue_GetText(items->GetItem(1)), "two");
    EXPECT_EQ(items->GetItem(2)->kind, KIND_NUMBER | DS_MARK_LIST);
    EXPECT_EQ(items->GetItem(3)->kind, KIND_NUMBER | DS_MARK_MAP);
    EXPECT_EQ(Member(int32_t(items->GetItem(3)->real), "k")->real, 4.0);

    // Null is treated differently by place: as an object's member it is left out of the map, while
    // in a list it is stored as the number 0, which keeps the items behind it at their positions.
    // True and false become 1 and 0.
    const double nulls = Decode(Str(R"({"a": null, "b": [null, 1], "t": true, "f": false})"));
    EXPECT_EQ(Member(int32_t(nulls), "a"), nullptr);
    const CDS_List* b = DS_FindList(int32_t(Member(int32_t(nulls), "b")->real));
    ASSERT_EQ(b->Size(), 2);
    EXPECT_EQ(b->GetItem(0)->kind, KIND_NUMBER);
    EXPECT_EQ(b->GetItem(0)->real, 0.0);
    EXPECT_EQ(Member(int32_t(nulls), "t")->real, 1.0);
    EXPECT_EQ(Member(int32_t(nulls), "f")->real, 0.0);

    // The later of two equal keys wins and the map holds one member, not two. This differs from
    // reading into an existing map, where a member already there is kept.
    const double twice = Decode(Str(R"({"a": 1, "a": 2})"));
    EXPECT_EQ(DS_FindMap(int32_t(twice))->Size(), 1);
    EXPECT_EQ(Member(int32_t(twice), "a")->real, 2.0);

    // Both numbers are beyond 32 bits, so a reading through a 32-bit integer would wrap or clamp
    // them. As reals they are exact.
    const double large = Decode(Str(R"({"n": 12345678901, "m": -98765432109})"));
    EXPECT_EQ(Member(int32_t(large), "n")->real, 12345678901.0);
    EXPECT_EQ(Member(int32_t(large), "m")->real, -98765432109.0);
}

TEST_F(JsonTest, DecodeRefusesWhatNeitherReadingParses)
{
    // Wrapping can't rescue these because of their quotes. The first becomes { "default" : ""abc"
    // }, where the string ends at once and stray letters follow. The last starts with a brace,
    // fails as an object, and then fails again in the wrapper for the same reason.
    for (const char* text : {"\"abc", "say \"hi", "{\"a\": }x\""}) {
        EXPECT_EQ(Decode(Str(text)), -1.0) << text;
    }
    // A table length of 0 shows that the refused texts took no slot at all, not merely that a map
    // was made and then removed.
    int32_t length = 0;
    DS_GetMapTable(&length);
    EXPECT_EQ(length, 0);
    // Text that is no JSON but holds no quote is read as a string.
    EXPECT_STREQ(ScriptValue_GetText(Member(int32_t(Decode(Str("{broken"))), "default")), "{broken");
}

// The parser takes 32 levels: with the wrapper object, 30 arrays nested in
// one another still parse and 31 do not.
TEST_F(JsonTest, DecodeNestingLimit)
{
    for (int32_t depth : {30, 31}) {
        const std::string text = std::string(size_t(depth), '[') + "7" + std::string(size_t(depth), ']');
        const double index = Decode(Str(text.c_str()));
        if (depth == 31) {
            EXPECT_EQ(index, -1.0);
            continue;
        }
        ASSERT_GE(index, 0.0);
        const ScriptValue* value = Member(int32_t(index), "default");
        // `value` starts at the outermost list and each step goes one list deeper. For depth 30
        // the loop takes 29 steps and ends at the thirtieth list, whose item 0 is the 7.
        for (int32_t level = 1; level < depth; ++level) value = DS_FindList(int32_t(value->real))->GetItem(0);
        EXPECT_EQ(DS_FindList(int32_t(value->real))->GetItem(0)->real, 7.0);
    }
}

// ------------------------------------------------------- text and maps ---

TEST_F(JsonTest, TextToMapAddsToAnExistingMap)
{
    const int32_t map = DS_MapCreate();
    Put(map, Str("keep"), Real(1));
    // When an existing map is given the return value is -1 even though the members were added, so
    // success has to be judged from the map. "keep" is already there and holds on to its value;
    // "new" is added.
    EXPECT_EQ(JSON_TextToMap(R"({"keep": {"gone": 1}, "new": [1, {"x": 2}]})", map), -1);
    EXPECT_EQ(Member(map, "keep")->real, 1.0);
    const ScriptValue* added = Member(map, "new");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->kind, KIND_NUMBER | DS_MARK_LIST);
    EXPECT_EQ(DS_FindList(int32_t(added->real))->Size(), 2);
    // The refused value's nested structure went with it: only the one map
    // inside "new" is there besides the map itself.
    int32_t maps = 0, length = 0;
    CDS_Map** table = DS_GetMapTable(&length);
    // A destroyed map leaves a null in its slot, so the table's length alone would count too many;
    // the filled slots are what is counted.
    for (int32_t i = 0; i < length; ++i) maps += table[i] != nullptr;
    EXPECT_EQ(maps, 2);

    // A broken text, valid JSON that is no object, and an empty text are all refused, with a map
    // given or without. The size check after the loop shows that none of them changed the existing
    // map.
    for (const char* bad : {"{", "[1]", "7", ""}) {
        EXPECT_EQ(JSON_TextToMap(bad, map), -1) << bad;
        EXPECT_EQ(JSON_TextToMap(bad, -1), -1) << bad;
    }
    EXPECT_EQ(JSON_TextToMap(nullptr, -1), -1);
    EXPECT_EQ(DS_FindMap(map)->Size(), 2);
    // The text is fine, but index 40 names no map. It is refused; no new map is made in its place.
    EXPECT_EQ(JSON_TextToMap(R"({"a": 1})", 40), -1);

    const int32_t made = JSON_TextToMap(R"({"a": "b"})", -1);
    ASSERT_GE(made, 0);
    EXPECT_STREQ(ScriptValue_GetText(Member(made, "a")), "b");
}

TEST_F(JsonTest, MapToTextReplacesTheSlotOnlyForAMap)
{
    const int32_t map = DS_MapCreate();
    Put(map, Str("a"), Str("b"));
    char* text = String_Duplicate("old");
    // The index after the map's own names no map, so the text already in the slot must stay
    // untouched.
    JSON_MapToText(map + 1, &text);
    EXPECT_STREQ(text, "old");
    JSON_MapToText(map, &text);
    EXPECT_STREQ(text, R"({ "a": "b" })");
    MemoryManager_Free(text);
    // A slot that holds null is accepted as well, and the text put there is the caller's to free,
    // just as for the slot that held a text before.
    char* empty = nullptr;
    JSON_MapToText(map, &empty);
    EXPECT_STREQ(empty, R"({ "a": "b" })");
    MemoryManager_Free(empty);
}

// ------------------------------------------------------------ round trip ---

// A random tree of maps and lists holding reals exact in six decimals and
// strings of every escape class.
class CRandomTree {
public:
    // The generator is seeded explicitly, so a seed that fails gives the same tree when the test
    // is run again with the same standard library.
    explicit CRandomTree(uint32_t seed) : m_rng(seed) {}

    int32_t Map(int32_t depth)
    {
        const int32_t map = DS_MapCreate();
        const int32_t count = Pick(0, 6);
        for (int32_t i = 0; i < count; ++i) {
            const ScriptValue key = Str(Text().c_str());
            const ScriptValue value = Value(depth);
            // Random keys can be empty or repeat, so Add may refuse one here. That is why its
            // result isn't asserted as Put does; the map simply ends up with fewer members than
            // `count`.
            DS_FindMap(map)->Add(&key, &value);
        }
        return map;
    }

private:
    ScriptValue Value(int32_t depth)
    {
        // At depth 0 the choice is limited to reals and strings, which ends the recursion. Nested
        // maps and lists both pass on depth - 1, so a tree started with Map(3) has at most three
        // structures nested below its root on any path.
        switch (Pick(0, depth > 0 ? 3 : 1)) {
        // Dividing by 64 gives at most six decimals, 1/64 being 0.015625, so the text holds the
        // value exactly and the round trip can be compared without a tolerance.
        case 0: return Real(Pick(-100000, 100000) / 64.0);
        case 1: return Str(Text().c_str());
        case 2: return Owned(Map(depth - 1), DS_MARK_MAP);
        default: {
            const int32_t list = DS_CreateList();
            const int32_t count = Pick(0, 5);
            for (int32_t i = 0; i < count; ++i) {
                const ScriptValue item = Value(depth - 1);
                DS_FindList(list)->Add(&item);
            }
            return Owned(list, DS_MARK_LIST);
        }
        }
    }

    std::string Text()
    {
        // Multi-byte characters are single pieces and so can't be cut in half, which keeps the
        // texts valid UTF-8 for Python to decode. The brace, bracket and colon check that such
        // characters inside a string aren't taken for structure.
        static const char* const kPieces[] = {"a", "Z", "/", "\"", "\\", "\b", "\t", "\n", "\r", "\x01", "\x1f",
                                              " ", "\xc3\xa9", "\xe2\x82\xac", "\x7f", "{", "]", ":"};
        std::string text;
        const int32_t count = Pick(0, 8);
        for (int32_t i = 0; i < count; ++i) text += kPieces[Pick(0, int32_t(std::size(kPieces)) - 1)];
        return text;
    }

    // Both bounds are included, which is why the piece index above goes up to the array's size
    // less one.
    int32_t Pick(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(m_rng); }

    std::mt19937 m_rng;
};

std::string Hex(const char* text)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Bytes are read as unsigned, since a plain char may be negative above 0x7f and would then
    // index outside the digits. The lower-case digits match Python's hex(): the two bytes of
    // "\xc3\xa9" give c3a9.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        hex += kDigits[*c >> 4];
        hex += kDigits[*c & 15];
    }
    return hex;
}

// A spelling of a value that Python can make of its own reading: reals
// with six decimals, strings and keys as hex of their bytes, members
// sorted by key bytes.
std::string Canonical(const ScriptValue* value)
{
    char number[64];
    // The kind must match exactly, mark and number together. Whatever is no list, map or string
    // falls through to the last lines and is printed from `real`, so this suits trees of reals and
    // strings, not integers.
    if (value->kind == (KIND_NUMBER | DS_MARK_LIST)) {
        const CDS_List* list = DS_FindList(int32_t(value->real));
        std::string text = "[";
        for (int32_t i = 0; i < list->Size(); ++i) text += (i ? "," : "") + Canonical(list->GetItem(i));
        return text + "]";
    }
    if (value->kind == (KIND_NUMBER | DS_MARK_MAP)) {
        std::vector<std::pair<std::string, std::string>> members;
        const CDS_Map* map = DS_FindMap(int32_t(value->real));
        for (const CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry))
            members.emplace_back(Hex(ScriptValue_GetText(&entry->key)), Canonical(&entry->value));
        // Hex digits in lower case sort in the same order as the bytes they stand for, so this
        // order equals the one the script gets from sorted(). A map with "b" as 1 and "a" as a
        // list of 2 gives {61:[2.000000],62:1.000000}.
        std::sort(members.begin(), members.end());
        std::string text = "{";
        for (size_t i = 0; i < members.size(); ++i)
            text += (i ? "," : "") + members[i].first + ":" + members[i].second;
        return text + "}";
    }
    if (value->kind == KIND_STRING) return "s" + Hex(ScriptValue_GetText(value));
    std::snprintf(number, sizeof number, "%.6f", value->real);
    return number;
}

std::string CanonicalMap(int32_t map)
{
    // A bare index carries no mark, so it is dressed up as an owned map to enter Canonical the
    // same way a nested one does.
    const ScriptValue owned = Owned(map, DS_MARK_MAP);
    return Canonical(&owned);
}

TEST_F(JsonTest, RandomTreesRoundTripAndPythonReadsTheSameValues)
{
    std::string texts;
    std::string expected;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        CRandomTree tree(seed);
        const int32_t map = tree.Map(3);
        const std::string text = Encode(map);
        const int32_t back = JSON_TextToMap(text.c_str(), -1);
        ASSERT_GE(back, 0) << text;
        // Two separate demands: the map read back must hold the same values, whatever the order,
        // and encoding it again must give the same bytes, which also covers the order of members.
        EXPECT_EQ(CanonicalMap(back), CanonicalMap(map)) << text;
        EXPECT_EQ(Encode(back), text);
        texts += text + "\n";
        expected += CanonicalMap(map) + "\n";
        // The original and the copy are destroyed in every round, together with what they own.
        // Their spellings must be taken before this point.
        DS_DestroyMap(map);
        DS_DestroyMap(back);
    }
    // The script's canon() is the counterpart of Canonical and must be changed along with it: same
    // brackets, same "s" before strings, same hex, same six decimals. Its print ends each line
    // with a newline, as `expected` does.
    const char* script = R"(
import json, sys
def canon(v):
    if isinstance(v, dict):
        items = sorted((k.encode('utf-8').hex(), canon(x)) for k, x in v.items())
        return '{' + ','.join(k + ':' + x for k, x in items) + '}'
    if isinstance(v, list):
        return '[' + ','.join(canon(x) for x in v) + ']'
    if isinstance(v, str):
        return 's' + v.encode('utf-8').hex()
    return '%.6f' % v
for line in open(sys.argv[1], 'rb').read().decode('utf-8').split('\n')[:-1]:
    print(canon(json.loads(line)))
)";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, texts, &out)) << out;
    EXPECT_EQ(out, expected);
}

// ---------------------------------------------------------- plain reader ---

std::string MembersSpelling(const CDS_Map* map, int32_t mapShift);

// A value spelled exactly: reals by their bits, strings in hex, nested
// structures by their slot (maps less `mapShift`) and contents, members in
// iteration order.
std::string Spelling(const ScriptValue* value, int32_t mapShift)
{
    char text[32];
    // The marks are tested before the string and number kinds because a list or map is also a
    // number; tested later, it would be spelled by its bits and its contents would go unseen.
    if ((value->kind & DS_MARK_LIST) != 0) {
        const CDS_List* list = DS_FindList(int32_t(value->real));
        // List slots are written as they are, without a shift: the root that is made first or last
        // takes a slot among the maps, so it moves the maps inside it but no lists.
        std::string spelled = "L" + std::to_string(int32_t(value->real)) + "[";
        for (int32_t i = 0; i < list->Size(); ++i) spelled += Spelling(list->GetItem(i), mapShift) + ",";
        return spelled + "]";
    }
    if ((value->kind & DS_MARK_MAP) != 0)
        return "M" + std::to_string(int32_t(value->real) - mapShift) +
               MembersSpelling(DS_FindMap(int32_t(value->real)), mapShift);
    if (value->kind == KIND_STRING) return "s" + Hex(ScriptValue_GetText(value));
    // The kind and all 64 bits are written, so 0.0 and -0.0 differ, as do a real and an integer of
    // the same value. Six printed decimals would hide both differences.
    std::snprintf(text, sizeof text, "k%u:%016llx", value->kind, static_cast<unsigned long long>(value->i64));
    return text;
}

std::string MembersSpelling(const CDS_Map* map, int32_t mapShift)
{
    // Members aren't sorted here, unlike in Canonical, so two maps with equal members in a
    // different order get different spellings.
    std::string spelled = "{";
    for (const CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry))
        spelled += Spelling(&entry->key, mapShift) + ":" + Spelling(&entry->value, mapShift) + ",";
    return spelled + "}";
}

// The root's own slot is left out: a new map takes its slot after those of
// the maps inside it.
std::string MapSpelling(int32_t map, int32_t mapShift) { return MembersSpelling(DS_FindMap(map), mapShift); }

// json-c's reading of a text into a map made first, in slot 0: its nested
// maps sit one slot later than those of a new map, which takes its slot
// after them.
std::string JsonCSpelling(const std::string& text)
{
    // The reset destroys whatever the caller had built, so a spelling or a count of the other
    // reading must be taken before this is called.
    DS_Reset();
    const int32_t map = DS_MapCreate();
    // The result is ignored because a successful reading into an existing map also returns -1.
    JSON_TextToMap(text.c_str(), map);
    return MapSpelling(map, 1);
}

bool JsonCReadsAnObject(const std::string& text)
{
    // This call stops at the end of the first value, so an object followed by stray characters
    // still counts as an object. It returns null for a broken text and for a JSON null; releasing
    // null does nothing.
    json_object* parsed = json_tokener_parse(text.c_str());
    const bool object = parsed != nullptr && json_object_is_type(parsed, json_type_object);
    json_object_put(parsed);
    return object;
}

int32_t LiveStructures()
{
    int32_t maps = 0;
    int32_t lists = 0;
    CDS_Map** mapTable = DS_GetMapTable(&maps);
    CDS_List** listTable = DS_GetListTable(&lists);
    return int32_t(std::count_if(mapTable, mapTable + maps, [](CDS_Map* m) { return m != nullptr; }) +
                   std::count_if(listTable, listTable + lists, [](CDS_List* l) { return l != nullptr; }));
}

struct SPlainCase {
    std::string text;
    bool plain;  // read by the plain reader, not left to json-c
};

// Gives an object whose member is wrapped in the stated number of arrays: Nested(2, "1") is
// {"a":[[1]]}.
std::string Nested(int32_t arrays, const char* inner)
{
    return "{\"a\":" + std::string(size_t(arrays), '[') + inner + std::string(size_t(arrays), ']') + "}";
}

std::vector<SPlainCase> PlainCases()
{
    // A false entry means that json-c is asked, not that the text is wrong: a repeated key is
    // valid JSON but is passed on. Several pairs mark an edge, such as an integer of 18 digits
    // against one of 19, and 29 nested arrays against 30. The strings of 8 and 9 characters lie on
    // either side of an eight-byte run.
    std::vector<SPlainCase> cases = {
        {"{}", true},
        {" \t\r\n{ } \n", true},
        {R"({"a":1,"b":-2.5,"c":"x","d":true,"e":false})", true},
        {R"({"a":null})", true},
        {R"({"a":null,"b":[null,1],"c":null})", true},
        {R"({"k":{"a":[1,[2,[3]],{"b":{}}],"c":[]},"z":[{"y":[]}],"m":{"n":{"o":[{}]}}})", true},
        {R"({"s":"\"\\\/\b\f\n\r\t\u00e9\u00E9\u20ac\ud83d\ude00\u0041\uDBFF\uDFFF"})", true},
        {"{\"s\":\"a\x01\x1f\n\xff\xc3\xa9\x7f\"}", true},
        {R"({"s":"0123456\"89abcdef\\ghijklm\u0001nopqrstu", "t":"01234567", "u":"012345678"})", true},
        {R"({"a\nb":1,"":2,"\u00e9":3})", true},
        {R"({"n":[0,-0,-0.0,1.5e3,1E+2,2e-2,0.1,123456789012345678,-123456789012345678,1e-310,4.9e-324]})",
         true},
        {R"({"n":[1.7976931348623157e308,2.2250738585072014e-308,12345678901,-98765432109,1e22,0.5E-3]})",
         true},
        {Nested(29, "1"), true},
        {R"({"a":1,})", false},
        {R"({"a":[1,]})", false},
        {R"({'a':1})", false},
        {R"({"a":'x'})", false},
        {R"({"a":TRUE})", false},
        {R"({"a":01})", false},
        {R"({"a":1.})", false},
        {R"({"a":.5})", false},
        {R"({"a":1e})", false},
        {R"({"a":+1})", false},
        {R"({"a":- 1})", false},
        {R"({"a":1234567890123456789})", false},
        {R"({"a":-9223372036854775809})", false},
        {R"({"a":12345678901234567890})", false},
        {R"({"a":1e400})", false},
        {R"({"a":NaN})", false},
        {R"({"a":-Infinity})", false},
        {R"({"a":"\u0000b"})", false},
        {R"({"a":"\ud800"})", false},
        {R"({"a":"\ude00x"})", false},
        {R"({"a":"\ud83d\u0041"})", false},
        {R"({"a":"\x"})", false},
        {R"({"a":"\u12"})", false},
        {R"({"a":1,"a":2})", false},
        {R"({"a":null,"b":1,"a":2})", false},
        {R"({"a":{},"b":[{}],"a":{"c":1}})", false},
        {R"({"a":[1,{"b":2}],"c":{}} x)", false},
        {R"({}})", false},
        {R"(/*c*/{"a":1})", false},
        {R"({"a":1/*c*/})", false},
        {"{\"a\":1 // c\n}", false},
        {R"({"a":tru})", false},
        {R"({"a":nulls})", false},
        {R"({"a":true1})", false},
        {R"({"a":})", false},
        {R"({"a":"x)", false},
        {R"({"a":[1,{"b":[2,{"c":3}]})", false},
        {"{\"a\":1\v}", false},
        {R"([1])", false},
        {"7", false},
        {R"("x")", false},
        {"", false},
        {Nested(30, "1"), false},
        {Nested(30, ""), false},
        {Nested(31, "1"), false},
    };
    // The number of members is three times kDSMapSmallEntries, so the map grows well beyond that
    // constant. Member 2 is "k2":[2,{}], which adds a list and a map per member to be compared by
    // slot.
    std::string many = "{";
    for (int32_t i = 0; i < 3 * kDSMapSmallEntries; ++i)
        many += (i != 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":[" + std::to_string(i) + ",{}]";
    cases.push_back({many + "}", true});
    // The repeated key comes last, after all the nested lists and maps have been made, so giving
    // up here means undoing the largest amount of work.
    cases.push_back({many + ",\"k0\":1}", false});
    return cases;
}

// What the reader makes is what json-c's reading makes, member for member,
// in the same order and the same slots. A text it leaves to json-c leaves
// nothing behind, even when it had made much of it, and is then read by
// json-c with the same slots as if the reader had never seen it.
TEST_F(JsonTest, PlainReaderMakesWhatJsonCMakesAndLeavesTheRestToIt)
{
    for (const SPlainCase& c : PlainCases()) {
        SCOPED_TRACE(c.text);
        DS_Reset();
        int32_t index = -1;
        const bool read = JSON_PlainTextToMap(c.text.c_str(), &index);
        EXPECT_EQ(read, c.plain);
        const std::string plain = read ? MapSpelling(index, 0) : "";
        // Capital M and L appear in a spelling just where a nested map or list starts, since hex
        // is lower case and kinds and strings begin with k and s. Adding one for the root gives
        // the expected total: {"a":[1,{}]} has an L, an M and the root, so 3. After a refusal it
        // must be 0.
        EXPECT_EQ(LiveStructures(), read ? int32_t(std::count(plain.begin(), plain.end(), 'M') +
                                                   std::count(plain.begin(), plain.end(), 'L')) + 1
                                         : 0);

        // The tables are cleared again so that this reading starts at the same slots as the first
        // one; otherwise the spellings couldn't be compared.
        DS_Reset();
        const int32_t made = JSON_TextToMap(c.text.c_str(), -1);
        // Success must agree with json-c whichever reader did the work. For a text that is no
        // object the test ends here, since there is nothing to spell.
        ASSERT_EQ(made >= 0, JsonCReadsAnObject(c.text));
        if (made < 0) continue;
        // Spelling and count are taken now because JsonCSpelling resets the tables. The last check
        // counts again after it has built its own map, so the two numbers come from two separate
        // readings.
        const std::string full = MapSpelling(made, 0);
        const int32_t live = LiveStructures();
        if (read) {
            EXPECT_EQ(full, plain);
        }
        EXPECT_EQ(full, JsonCSpelling(c.text));
        EXPECT_EQ(live, LiveStructures());
    }
}

// json_decode reads its wrapped texts through the same reader.
TEST_F(JsonTest, DecodeOfPlainTextsMatchesJsonC)
{
    for (const char* text : {R"({"a": [1, {"b": "c"}], "d": null})", "[1, [2], {\"x\": 3}]", "just words"}) {
        DS_Reset();
        const double index = Decode(Str(text));
        ASSERT_GE(index, 0.0) << text;
        const std::string decoded = MapSpelling(int32_t(index), 0);
        // Repeats by hand the wrapping json_decode does, chosen by the first character: an object
        // stays as it is, an array becomes the value of "default", and other text goes there in
        // quotes.
        const std::string wrapped = text[0] == '{'   ? std::string(text)
                                    : text[0] == '[' ? std::string("{ \"default\" : ") + text + " }"
                                                     : std::string("{ \"default\" : \"") + text + "\" }";
        EXPECT_EQ(decoded, JsonCSpelling(wrapped)) << text;
    }
}

// ------------------------------------------------------------ writer bytes ---

// The escape of one byte by the layout's table.
std::string Escaped(unsigned char c)
{
    static const std::map<unsigned char, std::string> kNamed = {
        {'\b', "\\b"}, {'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"}, {'"', "\\\""}, {'/', "\\/"}, {'\\', "\\\\"}};
    const auto named = kNamed.find(c);
    if (named != kNamed.end()) return named->second;
    char text[8];
    if (c < 0x20) {
        std::snprintf(text, sizeof text, "\\u%04x", c);
        return text;
    }
    return std::string(1, char(c));
}

// Strings are scanned a word at a time: every byte, at every place of a
// word and of the tail after the last whole word, is escaped as the table
// says.
TEST_F(JsonTest, EveryByteIsEscapedAtEveryPlace)
{
    const int32_t map = DS_MapCreate();
    const ScriptValue key = Str("a");
    for (int32_t byte = 1; byte < 256; ++byte) {
        // Length 1 is nothing but tail, 8 is one run of eight bytes with no tail, and 19 is two
        // such runs and a tail of three.
        for (size_t length : {size_t(1), size_t(8), size_t(19)}) {
            std::string text(length, 'x');
            std::string expected;
            for (size_t at = 0; at < length; ++at) {
                text[at] = char(byte);
                expected = R"({ "a": ")";
                for (unsigned char c : text) expected += Escaped(c);
                expected += R"(" })";
                const ScriptValue value = Str(text.c_str());
                // Set replaces the value under the key, so one map serves all the rounds; Put
                // would fail on the second round, when the key is already there.
                DS_FindMap(map)->Set(&key, &value, nullptr);
                ASSERT_EQ(Encode(map), expected) << "byte " << byte << " at " << at << " of " << length;
                // Puts the filler back so that the next round again has a single special byte, at
                // the next place.
                text[at] = 'x';
            }
        }
    }
}

// Reals exact in six decimals are written from their whole part and
// millionths, others by the general conversion; both as printf's "%f".
TEST_F(JsonTest, RealsAreWrittenAsPrintfWritesThem)
{
    // The list sits on the edges between the two ways of writing. 1/64 is exact in six decimals
    // while 3/128, 0.0234375, needs seven. The large values lie around 2 to the power 53,
    // 9007199254740992, from where neighbouring doubles are at least 2 apart.
    std::vector<double> values = {0.0,    -0.0,  0.5,     -0.25,  1.0 / 64, 3.0 / 128, 0.1,  1.0 / 3,
                                  5e-7,   -5e-7, 1.5e-6,  2.5e-6, 0.0000015, 1e15 + 0.25, 1e-300, 123.456,
                                  4503599627370495.5, 9007199254740991.0, 9007199254740992.0,
                                  9007199254740994.0, -9007199254740993.0, 1e300, DBL_MAX, DBL_MIN};
    std::mt19937_64 rng(7);
    for (int32_t i = 0; i < 2000; ++i) {
        // The first kind divides a whole number by a power of two up to 2048: divisors up to 64
        // are exact in six decimals, larger ones often aren't. The second scales a random 53-bit
        // number by a power from -100 to 19, which covers values that round to zero as well as
        // large ones.
        values.push_back(double(int64_t(rng() % 2000001) - 1000000) / double(1 << (rng() % 12)));
        values.push_back(std::ldexp(double(rng() >> 11), int32_t(rng() % 120) - 100));
    }
    const int32_t map = DS_MapCreate();
    const ScriptValue key = Str("a");
    for (double value : values) {
        const ScriptValue real = Real(value);
        DS_FindMap(map)->Set(&key, &real, nullptr);
        // The longest text is that of DBL_MAX, with 309 digits before the point; with the point,
        // six decimals and the closing zero it takes 317 characters, so 400 is enough.
        std::vector<char> printed(400);
        std::snprintf(printed.data(), printed.size(), "%f", value);
        ASSERT_EQ(Encode(map), std::string(R"({ "a": )") + printed.data() + " }") << value;
    }
}

// --------------------------------------------------------- self-ownership ---

TEST_F(JsonTest, StructuresOwningThemselvesEncodeAndDestroyOnce)
{
    const int32_t self = DS_MapCreate();
    Put(self, Str("a"), Owned(self, DS_MARK_MAP));
    // A structure met again while it is still being written becomes null, which ends the loop.
    EXPECT_EQ(Encode(self), R"({ "a": null })");

    const int32_t first = DS_MapCreate();
    const int32_t second = DS_MapCreate();
    const int32_t list = DS_CreateList();
    // Builds a ring: `first` owns `second`, which owns `list`, which owns `first` again and also
    // itself. Where the null falls depends on the start: from `first` both list items are null,
    // while from `second` the first item is still written as a map and the null sits inside it.
    Put(first, Str("a"), Owned(second, DS_MARK_MAP));
    Put(second, Str("a"), Owned(list, DS_MARK_LIST));
    Append(list, Owned(first, DS_MARK_MAP));
    Append(list, Owned(list, DS_MARK_LIST));
    EXPECT_EQ(Encode(first), R"({ "a": { "a": [ null, null ] } })");
    EXPECT_EQ(Encode(second), R"({ "a": [ { "a": null }, null ] })");

    // A structure met twice but not inside itself is written both times.
    const int32_t shared = DS_MapCreate();
    const int32_t twice = DS_MapCreate();
    Put(shared, Str("a"), Real(1));
    Put(twice, Str("a"), Owned(shared, DS_MARK_MAP));
    Put(twice, Str("b"), Owned(shared, DS_MARK_MAP));
    EXPECT_EQ(Encode(twice), R"({ "b": { "a": 1.000000 }, "a": { "a": 1.000000 } })");
    DS_DestroyMap(twice);

    EXPECT_TRUE(DS_DestroyMap(self));
    EXPECT_TRUE(DS_DestroyMap(first));
    // Destroying `first` takes the other members of the ring with it, although the way leads back
    // to `first` itself.
    EXPECT_EQ(DS_FindMap(second), nullptr);
    EXPECT_EQ(DS_FindList(list), nullptr);
}

}  // namespace

namespace {

// The writer keeps its own stack: a chain of lists far deeper than the
// thread's stack could recurse through is written whole.
TEST_F(JsonTest, DeepChainOfListsEncodesWithoutRecursion)
{
    constexpr int32_t kDepth = 20000;
    std::vector<int32_t> lists;
    for (int32_t i = 0; i < kDepth; ++i) lists.push_back(DS_CreateList());
    // Each list gets the next one as its single item, and the last stays empty. With a depth of 2
    // the text would be { "a": [ [ ] ] }, which is how the expected text is put together below.
    for (int32_t i = 0; i + 1 < kDepth; ++i) Append(lists[size_t(i)], Owned(lists[size_t(i) + 1], DS_MARK_LIST));
    const int32_t map = DS_MapCreate();
    Put(map, Str("a"), Owned(lists[0], DS_MARK_LIST));
    std::string expected = R"({ "a": )";
    for (int32_t i = 1; i < kDepth; ++i) expected += "[ ";
    expected += "[ ]";
    for (int32_t i = 1; i < kDepth; ++i) expected += " ]";
    EXPECT_EQ(Encode(map), expected + " }");
    // The links are replaced by plain numbers before the tables go (a
    // replaced slot destroys nothing), so no destructor walks the chain.
    const ScriptValue zero = Real(0);
    for (int32_t list : lists) DS_FindList(list)->Replace(0, &zero);
}

}  // namespace

namespace {

// A list holding the same sublist twice at each of 40 levels expands to
// 2^40 items: the writer stops at its size limit with a message instead of
// writing on, and json_encode gives the empty text.
TEST_F(JsonTest, SharedSublistsStopAtTheSizeLimit)
{
    constexpr int32_t kLevels = 40;
    std::vector<int32_t> lists;
    for (int32_t i = 0; i < kLevels; ++i) lists.push_back(DS_CreateList());
    for (int32_t i = 0; i + 1 < kLevels; ++i) {
        Append(lists[size_t(i)], Owned(lists[size_t(i) + 1], DS_MARK_LIST));
        Append(lists[size_t(i)], Owned(lists[size_t(i) + 1], DS_MARK_LIST));
    }
    const int32_t map = DS_MapCreate();
    Put(map, Str("a"), Owned(lists[0], DS_MARK_LIST));
    CConsoleStateGuard consoles;
    CRecordingConsole errors;
    // The message goes to a recorder local to this test, so the checks below can search its text.
    ErrorConsole = &errors;
    // A lower limit is reached the same way as the real one, without
    // writing 256 MiB twice.
    const size_t limit = JSON_SetTextLimit(size_t(1) << 20);
    const ScriptValue text = Builtin_Call("json_encode", Builtin_Reals({double(map)}));
    bool tooLarge = false;
    const ScriptValue value = Owned(lists[0], DS_MARK_LIST);
    // This entry point reports the same overrun to its caller by a null text and the flag, whereas
    // the builtin reports it by an empty string and a message.
    char* valueText = JSON_EncodeValueText(&value, &tooLarge);
    // The limit goes back before the first assertion: a fatal one leaves the test at once, and the
    // low limit would then carry over into the tests that follow.
    JSON_SetTextLimit(limit);
    EXPECT_EQ(limit, kJsonTextLimit);
    ASSERT_EQ(text.Kind(), KIND_STRING);
    EXPECT_STREQ(ScriptValue_GetText(&text), "");
    EXPECT_TRUE(errors.Holds("json_encode: the text of map")) << errors.text;
    EXPECT_TRUE(errors.Holds("would pass 1 MiB")) << errors.text;
    EXPECT_EQ(valueText, nullptr);
    EXPECT_TRUE(tooLarge);
    // Held twice, each list would be destroyed twice: the links are
    // replaced by plain numbers first (a replaced slot destroys nothing).
    const ScriptValue zero = Real(0);
    for (int32_t list : lists)
        for (int32_t i = 0; i < DS_FindList(list)->Size(); ++i) DS_FindList(list)->Replace(i, &zero);
}

}  // namespace
