// The type tests and the array built-ins as game code calls them, by name
// through the built-in table: kinds and kind names, lengths, reads and
// writes into the caller's own record with growth across rows, comparison,
// creation, ranges copied within and between arrays (against Python's list
// slicing), and the fatal texts of misuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Math.h"
#include "Runner/Loomcraft.h"
#include "Support/Support_Data_Structures/DS_Value.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Indices, counts and flags reach the built-ins as script numbers too, so the tests wrap those in
// Real as well as the stored values.
ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

// The text becomes a script string. A later test compares the str pointers of array elements with
// the one made here, so copies of the returned value are expected to share its string.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// A value of a kind that carries no payload to release.
ScriptValue OfKind(uint32_t kind)
{
    // Only the kind word is set; the payload stays as the default constructor leaves it. The word
    // may also carry a mark, such as KIND_NUMBER | DS_MARK_LIST, and it is stored unchanged.
    ScriptValue value;
    value.kind = kind;
    return value;
}

// One row of numbers.
ScriptValue Row(const std::vector<double>& values)
{
    // A count of 0 gives an array value with a record but no rows, so Row({}) is an empty array
    // and not one without a record. The name is looked up in the built-in table, so Row works only
    // after SetUp has filled it.
    ScriptValue array = Builtin_Call("array_create", {Real(0)});
    for (size_t i = 0; i < values.size(); ++i) {
        const ScriptValue element = Real(values[i]);
        // Each write goes one past the current end, so the array grows by one element a time. The
        // index is flat, and up to 32000 values it stays within row 0.
        Array_SetElement(&array, &element, int32_t(i));
    }
    return array;
}

// The numbers of one row; an element of another kind reads as -999.
std::vector<double> Numbers(const ScriptValue& array, int32_t row = 0)
{
    // An empty result stands for a value that is no array, an array without a record, a row past
    // the last one, or a row that exists with no elements. Tests that must tell these apart check
    // rowCount or the row's length themselves. The row number must not be negative, since only its
    // upper end is compared.
    std::vector<double> numbers;
    if (array.kind != KIND_ARRAY || array.arr == nullptr || row >= array.arr->rowCount) return numbers;
    const ArrayRow& r = array.arr->rows[row];
    for (int32_t c = 0; c < r.length; ++c)
        numbers.push_back(r.elements[c].kind == KIND_NUMBER ? r.elements[c].real : -999.0);
    return numbers;
}

// Fixture for calling array built-ins by name. The two guard members are constructed before SetUp
// runs and destroyed after the test body, so registration and every error a test causes fall
// within their lifetime.
class ArrayBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        // Registers the names that Call and Row look up, among them math_set_epsilon, which the
        // comparison test uses to change the tolerance.
        Math_InitFunctions();
    }

    // Each call starts as the first of a run, so its fatal report is kept.
    static ScriptValue Call(const char* name, std::vector<ScriptValue> args)
    {
        // Because both are reset at each Call, Fatal() speaks for the latest Call alone: check it
        // before making the next one. Arguments are evaluated before Call is entered, and Row goes
        // to Builtin_Call directly, so building a Row afterwards does not reset the text.
        Error_Quitting = false;
        Error_ClearLastError();
        return Builtin_Call(name, std::move(args));
    }
    static std::string Fatal() { return Error_GetLastError(); }

    // Members are destroyed in reverse order of declaration, so the table scope ends first and the
    // error guard last.
    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

// =========================================================== type tests

TEST_F(ArrayBuiltins, TypeTestsAndTypeofNameEachKind)
{
    // The 17 values below are each given to all 11 type tests, 187 calls, so a test that answers 1
    // for a foreign kind is found as well as one that misses its own.
    ScriptValue object, method;
    ScriptValue_CreateObject(&object);
    ScriptValue_CreateMethodObject(&method);
    // Each of the eleven tests is named by exactly one row. The six rows with a null test are
    // kinds that all eleven must answer with 0, while typeof still has a name for them.
    const struct {
        ScriptValue value;
        const char* test;  // the one type test answering 1, or null
        const char* name;
    } cases[] = {
        {Real(1.5), "is_real", "number"},
        {Text("1"), "is_string", "string"},
        {Row({1}), "is_array", "array"},
        {OfKind(KIND_PTR), "is_ptr", "ptr"},
        {OfKind(KIND_VEC3), "is_vec3", "vec3"},
        {ScriptValue(), "is_undefined", "undefined"},
        {ScriptValue::FromInt32(1), "is_int32", "int32"},
        {OfKind(KIND_VEC4), "is_vec4", "vec4"},
        {OfKind(KIND_VEC44), "is_matrix", "vec44"},
        {ScriptValue::FromInt64(1), "is_int64", "int64"},
        {ScriptValue::FromBool(true), "is_bool", "bool"},
        {object, nullptr, "object"},
        {method, nullptr, "method"},
        {OfKind(KIND_NULL), nullptr, "null"},
        {ScriptValue::Unset(), nullptr, "unknown"},
        // A ds_list element marked as a nested list: no kind to the tests,
        // its plain kind to typeof.
        {OfKind(KIND_NUMBER | DS_MARK_LIST), nullptr, "number"},
        {OfKind(KIND_NUMBER | DS_MARK_MAP), nullptr, "number"},
    };
    // A type test added to the built-ins belongs in this list and in one row above; the loop calls
    // only what is listed here.
    const char* const tests[] = {"is_bool",  "is_real", "is_string", "is_array", "is_undefined", "is_int32",
                                 "is_int64", "is_ptr",  "is_vec3",   "is_vec4",  "is_matrix"};
    for (const auto& c : cases) {
        for (const char* test : tests) {
            const ScriptValue answer = Call(test, {c.value});
            // The type tests answer a plain number 1 or 0, unlike array_equals, whose answer has
            // the kind bool.
            EXPECT_EQ(answer.kind, KIND_NUMBER);
            // The null check has to come first, since building a std::string from a null pointer
            // is undefined behaviour.
            const bool expected = c.test != nullptr && std::string(c.test) == test;
            EXPECT_EQ(answer.real, expected ? 1.0 : 0.0) << test << " of a " << c.name;
        }
        const ScriptValue name = Call("typeof", {c.value});
        EXPECT_STREQ(ScriptValue_GetText(&name), c.name);
    }
    // The copies in cases refer to the same two objects, so they are freed by hand only here,
    // after the last call that reads them.
    ZQObjectBase::Free(object.obj);
    ZQObjectBase::Free(method.obj);
}

// ============================================================== lengths

TEST_F(ArrayBuiltins, LengthsAndHeightCountRowsAndColumns)
{
    ScriptValue grid = Row({1, 2, 3});
    // Row 0 keeps its 3 elements, row 1 comes into being empty, and writing column 4 of row 2
    // makes that row 5 long. The height is therefore 3. The call gets a copy of grid, but the copy
    // shares the record, so grid itself shows the change.
    Call("array_set_2D", {grid, Real(2), Real(4), Real(9)});
    const ScriptValue none = Real(3);
    // A row outside 0 to 2 and a value that is no array both answer 0 rather than failing.
    // array_height_2d also answers 0 when it is given a second argument, even with a real array.
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        double expected;
    } cases[] = {
        {"array_length_1d", {grid}, 3},        {"array_length_1d", {none}, 0},
        {"array_length_1d", {Row({})}, 0},     {"array_length_2d", {grid, Real(0)}, 3},
        {"array_length_2d", {grid, Real(1)}, 0}, {"array_length_2d", {grid, Real(2)}, 5},
        {"array_length_2d", {grid, Real(-1)}, 0}, {"array_length_2d", {grid, Real(3)}, 0},
        {"array_length_2d", {none, Real(0)}, 0}, {"array_height_2d", {grid}, 3},
        {"array_height_2d", {none}, 0},        {"array_height_2d", {grid, Real(0)}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.name, c.args).real, c.expected) << c.name;
}

// ============================================================ get and set

TEST_F(ArrayBuiltins, WritesChangeTheCallersRecordAndGrowAcrossRows)
{
    ScriptValue a = Row({});
    const ScriptValue b = a;  // shares the record
    EXPECT_EQ(Call("array_set", {a, Real(0), Real(5)}).kind, KIND_UNDEFINED);
    // Read through b, so the 5 must have been written into the shared record and not into a copy
    // made for the call.
    EXPECT_EQ(Numbers(b), std::vector<double>{5});

    // Index 40000 is row 1, column 8000.
    ScriptValue wide = Row({});
    Call("array_set", {wide, Real(40000), Real(1)});
    // The flat index is row * 32000 + column: 40000 = 1 * 32000 + 8000. The assertion stops the
    // test here if row 1 is missing, because the lines below read the rows directly.
    ASSERT_EQ(wide.arr->rowCount, 2);
    EXPECT_EQ(wide.arr->rows[0].length, 0);
    const std::vector<double> row1 = Numbers(wide, 1);
    ASSERT_EQ(row1.size(), 8001u);
    // Columns 0 to 7999 were never written and must be the number 0, with the stored 1 after them.
    // Numbers turns other kinds into -999, so unfilled elements of another kind would lower this
    // count.
    EXPECT_EQ(std::count(row1.begin(), row1.end(), 0.0), 8000);
    EXPECT_EQ(row1.back(), 1.0);

    // A negative index stores nothing and is not fatal.
    Call("array_set", {a, Real(-1), Real(1)});
    EXPECT_EQ(Fatal(), "");
    EXPECT_EQ(Numbers(a), std::vector<double>{5});
    EXPECT_EQ(Call("array_get", {a, Real(0)}).real, 5.0);
    EXPECT_TRUE(Array_Validate(wide.arr));
}

// The post forms answer what the element held before the write, the pre forms what was just
// stored. A post write to an element that did not exist yet answers 0.
TEST_F(ArrayBuiltins, PreAndPostFormsAnswerTheNewOrTheOldValue)
{
    ScriptValue a = Row({3});
    // The rows share one array and run in order, each starting from what the earlier ones left.
    // Element 0 goes 3, 7, 8, so the first post form answers 3 and the pre form 8. Row 1, column 2
    // is flat index 32002; it is missing at first, answers 0 while 6 is stored, then answers 6
    // while 4 is stored. Reordering the rows changes the expected answers.
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        double answer;
        double stored;     // the element afterwards
        int32_t index;     // flat index of that element
    } cases[] = {
        {"array_set_post", {a, Real(0), Real(7)}, 3, 7, 0},
        {"array_set_pre", {a, Real(0), Real(8)}, 8, 8, 0},
        {"array_set_post", {a, Real(4), Real(1)}, 0, 1, 4},
        {"array_set_2D_post", {a, Real(1), Real(2), Real(6)}, 0, 6, 32002},
        {"array_set_2D_post", {a, Real(1), Real(2), Real(4)}, 6, 4, 32002},
        {"array_set_2D_pre", {a, Real(0), Real(1), Real(2)}, 2, 2, 1},
    };
    for (const auto& c : cases) {
        const ScriptValue answer = Call(c.name, c.args);
        EXPECT_EQ(answer.kind, KIND_NUMBER) << c.name;
        EXPECT_EQ(answer.real, c.answer) << c.name;
        // The element is looked up by flat index even for the 2D forms, which checks that row and
        // column were combined as row * 32000 + column.
        const ScriptValue* element = Array_ElementOrNull(&a, c.index);
        ASSERT_NE(element, nullptr) << c.name;
        EXPECT_EQ(element->real, c.stored) << c.name;
    }
    EXPECT_EQ(Fatal(), "");
    // The 2D reads: a missing element is the number 0 without a report.
    EXPECT_EQ(Call("array_get_2D", {a, Real(1), Real(2)}).real, 4.0);
    const ScriptValue missing = Call("array_get_2D", {a, Real(5), Real(5)});
    EXPECT_TRUE(missing.kind == KIND_NUMBER && missing.real == 0.0);
    // Row 70000 would start at flat index 70000 * 32000 = 2240000000, above the int32 maximum of
    // 2147483647. The answer is still the 0 of a missing element.
    EXPECT_EQ(Call("array_get_2D", {a, Real(70000), Real(0)}).real, 0.0) << "beyond every flat index";
    // A first argument that is no array, or a missing column argument, gives undefined instead of
    // the number 0, again without a report.
    EXPECT_EQ(Call("array_get_2D", {Real(1), Real(0), Real(0)}).kind, KIND_UNDEFINED);
    EXPECT_EQ(Call("array_get_2D", {a, Real(0)}).kind, KIND_UNDEFINED);
    EXPECT_EQ(Fatal(), "");
}

TEST_F(ArrayBuiltins, GetOfTheWholeArrayIndexAnswersTheArray)
{
    ScriptValue a = Row({1, 2});
    // The least int32 value stands for the array as a whole. It is not treated as an ordinary
    // negative index: -1 is a fatal error, as the misuse test shows.
    const ScriptValue whole = Call("array_get", {a, Real(-2147483648.0)});
    EXPECT_EQ(whole.kind, KIND_ARRAY);
    // The same record comes back, not a copy, so a write through the answer would reach a.
    EXPECT_EQ(whole.arr, a.arr);
    EXPECT_EQ(Call("array_get", {Real(4), Real(0)}).kind, KIND_UNDEFINED);
    EXPECT_EQ(Fatal(), "");
}

// Each misuse is fatal with its text, and the arrays are as they were.
TEST_F(ArrayBuiltins, MisuseIsFatalAndStoresNothing)
{
    ScriptValue a = Row({1, 2, 3});
    ScriptValue b = Row({1, 2, 3});
    // A value of the array kind for which no record was made. The set forms report it with their
    // argument count text, not with the text for something that is no array.
    ScriptValue recordless = OfKind(KIND_ARRAY);
    // The range text reads [row,column] against [row count,length of that row]. Index 5 is row 0,
    // column 5 of 1 row with 3 elements. Index 32001 is row 1, column 1, and because row 1 does
    // not exist its length is given as -1. Index -1 is reported as column -1 of row 0.
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        const char* text;
        int32_t answerKind;  // -1: not checked
    } cases[] = {
        {"array_get", {a, Real(5)}, "array_get :: Index [0,5] out of range [1,3]", KIND_NUMBER},
        {"array_get", {a, Real(32001)}, "array_get :: Index [1,1] out of range [1,-1]", KIND_NUMBER},
        {"array_get", {a, Real(-1)}, "array_get :: Index [0,-1] out of range [1,3]", KIND_NUMBER},
        {"array_set", {Real(1), Real(0), Real(9)}, "array_set :: argument 0 is not an array", KIND_UNDEFINED},
        {"array_set", {recordless, Real(0), Real(9)}, "array_set :: takes 3 arguments", KIND_UNDEFINED},
        {"array_set", {a, Real(0)}, "array_set :: takes 3 arguments", KIND_UNDEFINED},
        {"array_set_pre", {Text("x"), Real(0), Real(9)}, "array_set :: argument 0 is not an array", KIND_UNDEFINED},
        {"array_set_post", {Real(1), Real(0), Real(9)}, "trying to index a variable which is not an array",
         KIND_UNDEFINED},
        {"array_set_2D", {Real(1), Real(0), Real(0), Real(9)}, "array_set_2d :: argument 0 is not an array",
         KIND_UNDEFINED},
        {"array_set_2D_pre", {a, Real(0), Real(0)}, "array_set_2d :: takes 4 arguments", KIND_UNDEFINED},
        {"array_set_2D_post", {recordless, Real(0), Real(0), Real(9)}, "array_set_2d :: takes 4 arguments",
         KIND_UNDEFINED},
        {"array_equals", {a}, "array_equals :: takes 2 arguments", KIND_BOOL},
        {"array_equals", {Real(1), a}, "array_equals :: argument 0 is not an array", KIND_BOOL},
        {"array_equals", {a, Real(1)}, "array_equals :: argument 1 is not an array", KIND_BOOL},
        {"array_copy", {a, Real(0), b, Real(0)}, "array_copy :: takes 5 arguments", KIND_UNDEFINED},
        {"array_copy", {Real(1), Real(0), b, Real(0), Real(3)}, "array_copy :: argument 0 is not an array",
         KIND_UNDEFINED},
        {"array_copy", {a, Real(0), Real(1), Real(0), Real(3)}, "array_copy :: argument 2 is not an array",
         KIND_UNDEFINED},
    };
    for (const auto& c : cases) {
        const ScriptValue answer = Call(c.name, c.args);
        EXPECT_EQ(Fatal(), c.text) << c.name;
        EXPECT_EQ(int32_t(answer.kind), c.answerKind) << c.name;
        // An undefined answer has no number to compare; the number and bool answers must be 0.
        if (answer.kind != KIND_UNDEFINED) {
            EXPECT_EQ(answer.real, 0.0) << c.name;
        }
        // a and b start out equal and are both compared after every row, so a write that happened
        // before the misuse was noticed would show in whichever array it hit.
        EXPECT_EQ(Numbers(a), (std::vector<double>{1, 2, 3})) << c.name;
        EXPECT_EQ(Numbers(b), (std::vector<double>{1, 2, 3})) << c.name;
    }
}

using ArrayBuiltinsDeathTest = ArrayBuiltins;

// Outside a test, the fatal report ends the process with its text.
TEST_F(ArrayBuiltinsDeathTest, GetOutOfRangeEndsTheProcess)
{
    // EXPECT_EXIT runs the block in a child process, so the console and the ending flag set there
    // do not reach the other tests. The local console outlives its use, because the process ends
    // inside Call. The last argument is a regular expression matched against standard error, hence
    // the escaped brackets.
    EXPECT_EXIT(
        {
            CStandardErrorConsole console;
            ErrorConsole = &console;
            Error_FatalEndsProcess = true;
            Call("array_get", {Row({1, 2, 3}), Real(5)});
        },
        testing::ExitedWithCode(kErrorFatalExitStatus), "array_get :: Index \\[0,5\\] out of range \\[1,3\\]");
}

// ============================================================ comparison

TEST_F(ArrayBuiltins, EqualsComparesRowsWithinTheTolerance)
{
    // nested is put into two outer arrays, which then hold the same record. holdsCopy gets a
    // separate array with the same number. Only the first pair counts as equal, so an inner array
    // is compared by its record and not by its contents.
    ScriptValue nested = Row({1});
    ScriptValue withText = Row({1});
    ScriptValue withText2 = Row({1});
    // The two strings come from separate Text calls, so equality has to rest on their characters.
    Call("array_set", {withText, Real(1), Text("ab")});
    Call("array_set", {withText2, Real(1), Text("ab")});
    ScriptValue holdsNested = Row({}), holdsNested2 = Row({}), holdsCopy = Row({});
    Call("array_set", {holdsNested, Real(0), nested});
    Call("array_set", {holdsNested2, Real(0), nested});
    Call("array_set", {holdsCopy, Real(0), Row({1})});
    ScriptValue twoRows = Row({1}), twoRows2 = Row({1});
    Call("array_set_2D", {twoRows, Real(1), Real(0), Real(2)});
    // The second row differs by 1e-11, so this pair is equal only if the tolerance is applied in
    // rows after the first.
    Call("array_set_2D", {twoRows2, Real(1), Real(0), Real(2.00000000001)});
    const struct {
        ScriptValue a, b;
        bool equal;
    } cases[] = {
        {Row({1}), Row({1.00000000001}), true},
        {Row({1}), Row({1.001}), false},
        {Row({1, 2}), Row({1}), false},
        {Row({}), Row({}), true},
        {withText, withText2, true},
        {holdsNested, holdsNested2, true},
        {holdsNested, holdsCopy, false},
        {twoRows, twoRows2, true},
        {twoRows, Row({1}), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ScriptValue answer = Call("array_equals", {cases[i].a, cases[i].b});
        EXPECT_EQ(answer.kind, KIND_BOOL) << "case " << i;
        EXPECT_EQ(answer.real, cases[i].equal ? 1.0 : 0.0) << "case " << i;
    }
    // The tolerance is the one math_set_epsilon sets.
    Call("math_set_epsilon", {Real(1e-12)});
    // The difference of 1e-11 that passed in the first case now exceeds the tolerance of 1e-12.
    // The change comes last because the cases above depend on the tolerance that was in force
    // before it.
    EXPECT_EQ(Call("array_equals", {Row({1}), Row({1.00000000001})}).real, 0.0);
}

// ============================================================== creation

TEST_F(ArrayBuiltins, CreateFillsFromTheTopAndSpreadsOverRows)
{
    EXPECT_EQ(Numbers(Call("array_create", {Real(3)})), (std::vector<double>{0, 0, 0}));
    // Zero and negative counts both give an array with a record and no rows. Row relies on this
    // for its starting array.
    for (double n : {0.0, -2.0}) {
        const ScriptValue empty = Call("array_create", {Real(n)});
        ASSERT_EQ(empty.kind, KIND_ARRAY);
        ASSERT_NE(empty.arr, nullptr);
        EXPECT_EQ(empty.arr->rowCount, 0);
    }
    const ScriptValue text = Text("s");
    const ScriptValue three = Call("array_create", {Real(3), text});
    ASSERT_EQ(three.arr->rowCount, 1);
    ASSERT_EQ(three.arr->rows[0].length, 3);
    // All three elements point to the string of the argument itself; the text is not duplicated
    // for each element.
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(three.arr->rows[0].elements[c].str, text.str) << "a reference";

    // Past one row: without a value only the last row is filled.
    const ScriptValue bare = Call("array_create", {Real(32001)});
    // 32001 elements are one full row of 32000 and one more. Without a value row 0 exists but is
    // empty; with the value 4 below, both rows are filled, 32000 + 1.
    ASSERT_EQ(bare.arr->rowCount, 2);
    EXPECT_EQ(bare.arr->rows[0].length, 0);
    EXPECT_EQ(bare.arr->rows[1].length, 1);
    const ScriptValue filled = Call("array_create", {Real(32001), Real(4)});
    ASSERT_EQ(filled.arr->rowCount, 2);
    EXPECT_EQ(filled.arr->rows[0].length, 32000);
    EXPECT_EQ(filled.arr->rows[1].length, 1);
    EXPECT_TRUE(Array_Validate(filled.arr));
}

// ================================================================= copy

// Python's list slicing as the model: the source range that exists is
// taken whole, the destination padded with zeros up to where it goes, and
// the piece assigned over it.
constexpr const char* kSliceModel = R"(
import sys
for line in open(sys.argv[1]):
    dest, src, di, si, n = line.split(';')
    dest = [float(x) for x in dest.split()]
    src = dest if src == 'same' else [float(x) for x in src.split()]
    di, si, n = int(di), int(si), int(n)
    piece = src[si:si + n]
    if di + len(piece) > len(dest):
        dest += [0.0] * (di + len(piece) - len(dest))
    dest[di:di + len(piece)] = piece
    print(' '.join(repr(x) for x in dest))
)";

// All cases go to Python in a single run, one line each, and the answers are read back in the same
// order and compared with what array_copy leaves in the destination.
TEST_F(ArrayBuiltins, CopyEqualsPythonSlicingInBothDirections)
{
    // With same set the array is its own source and the ranges may overlap. Copying 3 from 0 to 1
    // in 1 2 3 4 must give 1 1 2 3; a plain ascending loop would give 1 1 1 1. Copying 10 from 0
    // to 3 in 1 2 3 4 5 takes the five that exist and gives 1 2 3 1 2 3 4 5. The length -3 fits
    // the model because its source has two elements, where Python's [0:-3] is empty; with four it
    // would take one.
    const std::vector<double> four = {1, 2, 3, 4}, eight = {1, 2, 3, 4, 5, 6, 7, 8}, five = {1, 2, 3, 4, 5};
    const struct {
        std::vector<double> dest;
        bool same;
        std::vector<double> source;
        int32_t di, si, length;
    } cases[] = {
        {four, true, {}, 1, 0, 3},  {four, true, {}, 0, 1, 3},  {eight, true, {}, 2, 4, 4},
        {eight, true, {}, 5, 2, 5}, {eight, true, {}, 0, 3, 5}, {five, true, {}, 3, 0, 10},
        {five, true, {}, 0, 3, 10}, {{1, 2, 3}, true, {}, 6, 0, 3}, {eight, true, {}, 4, 4, 4},
        {{1, 2, 3}, false, {7, 8, 9, 10}, 1, 2, 5}, {{}, false, {1, 2}, 2, 0, 2},
        {four, false, {5, 6}, 0, 0, 0}, {four, false, {5, 6}, 0, 0, -3},
    };
    std::string input;
    for (const auto& c : cases) {
        std::ostringstream line;
        for (double v : c.dest) line << v << ' ';
        line << ';';
        // The model compares the whole field with the word, so a case with same set must leave its
        // source list empty.
        if (c.same) line << "same";
        for (double v : c.source) line << v << ' ';
        line << ';' << c.di << ';' << c.si << ';' << c.length << '\n';
        input += line.str();
    }
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kSliceModel, input, &out)) << out;
    std::istringstream lines(out);
    for (const auto& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::vector<double> expected;
        std::istringstream words(line);
        for (double v; words >> v;) expected.push_back(v);

        ScriptValue dest = Row(c.dest);
        // Assigning dest makes both arguments share one record, which is what makes the copy an
        // overlapping one inside a single array.
        ScriptValue source = c.same ? dest : Row(c.source);
        EXPECT_EQ(Call("array_copy", {dest, Real(c.di), source, Real(c.si), Real(c.length)}).kind, KIND_UNDEFINED);
        EXPECT_EQ(Fatal(), "");
        EXPECT_EQ(Numbers(dest), expected) << "copy to " << c.di << " from " << c.si << " of " << c.length;
    }
}

TEST_F(ArrayBuiltins, CopyAcrossRowsAndOfNestedSourcesIsSafe)
{
    // Toward lower indices across the row boundary of one array.
    ScriptValue a = Row({});
    for (int32_t i = 0; i < 4; ++i) Call("array_set", {a, Real(32000 + i), Real(10 + i)});
    // Flat indices 32000 to 32003 hold 10 to 13 and move down by two. 10 and 11 land in columns
    // 31998 and 31999 of row 0, 12 and 13 in columns 0 and 1 of row 1, whose columns 2 and 3 keep
    // their old 12 and 13.
    Call("array_copy", {a, Real(31998), a, Real(32000), Real(4)});
    EXPECT_EQ(a.arr->rows[0].length, 32000) << "row 0 grew from empty to its last two columns";
    EXPECT_EQ(Numbers(a, 1), (std::vector<double>{12, 13, 12, 13}));
    EXPECT_EQ(Call("array_get", {a, Real(31999)}).real, 11.0);
    EXPECT_EQ(Call("array_get", {a, Real(31998)}).real, 10.0);

    // The source held only by an element of the destination that the copy
    // overwrites before its last read, passed as the interpreter passes
    // arguments: shallow copies that take no reference.
    ScriptValue outer = Row({0});
    Call("array_set", {outer, Real(1), Row({5, 6, 7})});
    ScriptValue args[5] = {ScriptValue(), Real(0), ScriptValue(), Real(0), Real(3)};
    args[0].kind = args[2].kind = KIND_ARRAY;
    args[0].arr = outer.arr;
    // Only element 1 of outer holds this source record. The copy writes 6 over that element before
    // it has read the 7, so it must keep the source alive by itself until the last read.
    args[2].arr = Array_ElementOrNull(&outer, 1)->arr;
    ScriptValue result;
    // Called directly, because Call would pass ScriptValue copies in place of the bare pointers
    // set up above.
    F_ArrayCopy(&result, nullptr, nullptr, 5, args);
    // These two took no reference, so their kind is cleared before they are destroyed. Otherwise
    // their destruction could give back references that outer still counts on.
    args[0].kind = args[2].kind = KIND_UNDEFINED;
    EXPECT_EQ(Numbers(outer), (std::vector<double>{5, 6, 7}));

    // Indices near the end of the flat range neither wrap nor overflow.
    ScriptValue b = Row({1, 2});
    // The destination range would end at 2147483648, one above the int32 maximum. In the next call
    // the source starts far past the end and start plus length exceeds that maximum too. Row 0
    // must keep its two values through both.
    Call("array_copy", {b, Real(2147483646.0), b, Real(0), Real(2)});
    Call("array_copy", {b, Real(0), b, Real(2147483646.0), Real(100)});
    EXPECT_EQ(Numbers(b), (std::vector<double>{1, 2}));
    EXPECT_EQ(Fatal(), "");
}

}  // namespace
