/*
 * Exercises the 16-byte tagged script value from construction to release: its conversions and
 * text, shared string and array records, assignment, hashing, error reports and binary form. Small
 * builders make values that the factories do not give, such as a kind with a zero payload, and
 * tables then run them through the functions and compare results with literals or with bytes and
 * checksums computed by Python. The last-error text, the error handler, the error console and the
 * object hooks are global, so tests clear the text before they provoke an error and set hooks and
 * handler again after changing them. Arrays made to hold themselves have the cycle broken before
 * they go out of scope, since a record counts its own reference.
 */
#include "Base/ScriptValue.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/Array.h"
#include "Base/Errors.h"
#include "Base/ZQObjectBase.h"
#include "Buffer/IBuffer.h"
#include "Buffer/ScriptValue_Serialise.h"
#include "Code/Code_Error.h"
#include "Javascript/JS_ObjectHooks.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"
#include "ValueTestSupport.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Kind and payload are written directly, so the bits need not be an address. The flags stay 0,
// which means the value does not own what it points to and releasing it deletes nothing.
ScriptValue Ptr(int64_t bits)
{
    ScriptValue value;
    value.kind = KIND_PTR;
    value.i64 = bits;
    return value;
}

// The payload stays zero, so a string, array or object kind made this way has a null record. Code
// that follows the record has to cope with that.
ScriptValue OfKind(uint32_t kind)
{
    ScriptValue value;
    value.kind = kind;
    return value;
}

// A string created from a null text. It must behave as an empty string: it converts to 0, its text
// form is "", and it serialises as the string kind followed by one zero byte.
ScriptValue NoText()
{
    ScriptValue value;
    ScriptValue_CreateString(&value, nullptr);
    return value;
}

// Tests here write kind, flags and payload by hand and rely on a fresh value being undefined with
// payload and flags zero. A builder that sets just the kind would otherwise pass on stale bits.
TEST(ScriptValueTest, LayoutIsPayloadFlagsKind)
{
    EXPECT_EQ(sizeof(ScriptValue), 16u);
    EXPECT_EQ(offsetof(ScriptValue, flags), 8u);
    EXPECT_EQ(offsetof(ScriptValue, kind), 12u);
    ScriptValue fresh;
    EXPECT_EQ(fresh.kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(fresh.i64, 0);
    EXPECT_EQ(fresh.flags, 0u);
}

// ------------------------------------------------ conversions and text ---

// Which conversions report an error, and the tail of their text after
// "<NAME> argument ".
enum : int { E_REAL = 1, E_I32 = 2, E_I64 = 4, E_BOOL = 8, E_PTR = 16, E_ALL = 31 };

struct SConversionCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas in the table convert to. A case can
    // thus build a new value for every conversion it is run through.
    ScriptValue (*make)();
    const char* text;
    // Holds the whole message expected from the text form, unlike errorTail, which is just the
    // part after the conversion's name.
    const char* textError;
    double real;
    int32_t i32;
    int64_t i64;
    bool b;
    int64_t ptr;
    // A mask of the E_ bits. A pointer sets E_REAL alone, while a null object sets the four low
    // bits, 15, because its conversion to a pointer reports nothing.
    int errors;
    const char* errorTail;
};

// Bool turns true above 0.5, so 0.5 is false and 0.5000001 true, yet NaN is true as well. Reals
// outside the integer range give the minimum, as 3e9 does for int32. Wider integers keep their low
// 32 bits instead: int64 max becomes -1, and the string 99999999999 becomes 99999999999 - 23 *
// 2^32 = 1215752191. Strings convert to pointers as hexadecimal, so "12.9" gives 0x12. A pointer's
// bool follows its low half as a signed number: 0x180000000 is nonzero but false.
const SConversionCase kConversionCases[] = {
    {"3.0", [] { return ScriptValue::FromReal(3.0); }, "3", "", 3.0, 3, 3, true, 3, 0, ""},
    {"3.5", [] { return ScriptValue::FromReal(3.5); }, "3.50", "", 3.5, 3, 3, true, 3, 0, ""},
    {"-0.25", [] { return ScriptValue::FromReal(-0.25); }, "-0.25", "", -0.25, 0, 0, false, 0, 0, ""},
    {"-3.7", [] { return ScriptValue::FromReal(-3.7); }, "-3.70", "", -3.7, -3, -3, false, -3, 0, ""},
    {"0.5", [] { return ScriptValue::FromReal(0.5); }, "0.50", "", 0.5, 0, 0, false, 0, 0, ""},
    {"0.5000001", [] { return ScriptValue::FromReal(0.5000001); }, "0.50", "", 0.5000001, 0, 0, true, 0, 0, ""},
    {"NaN", [] { return ScriptValue::FromReal(kNaN); }, "-9223372036854775808", "", kNaN, INT32_MIN, INT64_MIN,
     true, INT64_MIN, 0, ""},
    {"+inf", [] { return ScriptValue::FromReal(kInf); }, "inf", "", kInf, INT32_MIN, INT64_MIN, true, INT64_MIN,
     0, ""},
    {"-inf", [] { return ScriptValue::FromReal(-kInf); }, "-inf", "", -kInf, INT32_MIN, INT64_MIN, false,
     INT64_MIN, 0, ""},
    {"3e9", [] { return ScriptValue::FromReal(3e9); }, "3000000000", "", 3e9, INT32_MIN, 3000000000, true,
     3000000000, 0, ""},
    {"1e19", [] { return ScriptValue::FromReal(1e19); }, "10000000000000000000.00", "", 1e19, INT32_MIN,
     INT64_MIN, true, INT64_MIN, 0, ""},
    {"2^63", [] { return ScriptValue::FromReal(9223372036854775808.0); }, "9223372036854775808.00", "",
     9223372036854775808.0, INT32_MIN, INT64_MIN, true, INT64_MIN, 0, ""},
    {"-2^63", [] { return ScriptValue::FromReal(-9223372036854775808.0); }, "-9223372036854775808", "",
     -9223372036854775808.0, INT32_MIN, INT64_MIN, false, INT64_MIN, 0, ""},
    {"-2^31-1", [] { return ScriptValue::FromReal(-2147483649.0); }, "-2147483649", "", -2147483649.0, INT32_MIN,
     -2147483649, false, -2147483649, 0, ""},
    {"2^31", [] { return ScriptValue::FromReal(2147483648.0); }, "2147483648", "", 2147483648.0, INT32_MIN,
     2147483648, true, 2147483648, 0, ""},
    {"-0.0", [] { return ScriptValue::FromReal(-0.0); }, "0", "", -0.0, 0, 0, false, 0, 0, ""},
    {"string 12abc", [] { return MakeString("12abc"); }, "12abc", "", 12.0, 12, 12, true, 0x12abc, 0, ""},
    {"string ff", [] { return MakeString("ff"); }, "ff", "", 0.0, 0, 0, false, 255, 0, ""},
    {"string 12.9", [] { return MakeString("12.9"); }, "12.9", "", 12.9, 12, 12, true, 0x12, 0, ""},
    {"string 0.7", [] { return MakeString("0.7"); }, "0.7", "", 0.7, 0, 0, true, 0, 0, ""},
    {"string hex", [] { return MakeString(" 0x1A"); }, " 0x1A", "", 26.0, 0, 0, true, 26, 0, ""},
    {"string 99999999999", [] { return MakeString("99999999999"); }, "99999999999", "", 99999999999.0,
     1215752191, 99999999999, true, 0x99999999999, 0, ""},
    {"string -1", [] { return MakeString("-1"); }, "-1", "", -1.0, -1, -1, false, -1, 0, ""},
    {"string nan", [] { return MakeString("nan"); }, "nan", "", kNaN, 0, 0, false, 0, 0, ""},
    {"string empty", [] { return MakeString(""); }, "", "", 0.0, 0, 0, false, 0, 0, ""},
    {"string without text", NoText, "", "", 0.0, 0, 0, false, 0, 0, ""},
    {"int32 -7", [] { return ScriptValue::FromInt32(-7); }, "-7", "", -7.0, -7, -7, false, -7, 0, ""},
    {"int32 min", [] { return ScriptValue::FromInt32(INT32_MIN); }, "-2147483648", "", -2147483648.0, INT32_MIN,
     INT32_MIN, false, INT32_MIN, 0, ""},
    {"int64 max", [] { return ScriptValue::FromInt64(INT64_MAX); }, "9223372036854775807", "",
     9223372036854775807.0, -1, INT64_MAX, true, INT64_MAX, 0, ""},
    {"int64 min", [] { return ScriptValue::FromInt64(INT64_MIN); }, "-9223372036854775808", "",
     -9223372036854775808.0, 0, INT64_MIN, false, INT64_MIN, 0, ""},
    {"int64 -1", [] { return ScriptValue::FromInt64(-1); }, "-1", "", -1.0, -1, -1, false, -1, 0, ""},
    {"int64 2^32+1", [] { return ScriptValue::FromInt64(0x100000001); }, "4294967297", "", 4294967297.0, 1,
     0x100000001, true, 0x100000001, 0, ""},
    {"bool true", [] { return ScriptValue::FromBool(true); }, "1", "", 1.0, 1, 1, true, 1, 0, ""},
    {"bool false", [] { return ScriptValue::FromBool(false); }, "0", "", 0.0, 0, 0, false, 0, 0, ""},
    {"undefined", [] { return ScriptValue(); }, "undefined", "", 0.0, 0, 0, false, 0, 0, ""},
    {"ptr", [] { return Ptr(0x1234); }, "0x1234", "", 0.0, 0x1234, 0x1234, true, 0x1234, E_REAL,
     "incorrect type 3"},
    {"ptr 1", [] { return Ptr(1); }, "0x1", "", 0.0, 1, 1, true, 1, E_REAL, "incorrect type 3"},
    {"ptr low half negative", [] { return Ptr(0x180000000); }, "0x180000000", "", 0.0, INT32_MIN, 0x180000000,
     false, 0x180000000, E_REAL, "incorrect type 3"},
    {"null object", [] { return OfKind(KIND_OBJECT); }, "null", "", 0.0, 0, 0, false, 0, E_REAL | E_I32 | E_I64 | E_BOOL,
     "incorrect type 6"},
    {"unset", ScriptValue::Unset, "", "STRING argument is unset", 0.0, 0, 0, false, 0, E_ALL, "is unset"},
    {"null kind", [] { return OfKind(KIND_NULL); }, "", "", 0.0, 0, 0, false, 0, E_ALL, "incorrect type 12"},
    {"vec3", [] { return OfKind(KIND_VEC3); }, "", "", 0.0, 0, 0, false, 0, E_ALL, "incorrect type 4"},
    {"accessor", [] { return OfKind(KIND_ACCESSOR); }, "", "", 0.0, 0, 0, false, 0, E_ALL, "incorrect type 11"},
    {"iterator", [] { return OfKind(KIND_ITERATOR); }, "", "", 0.0, 0, 0, false, 0, E_ALL, "incorrect type 14"},
    {"kind 15", [] { return OfKind(15); }, "", "", 0.0, 0, 0, false, 0, E_ALL, "incorrect type 15"},
    {"array", [] { return MakeArray({{ScriptValue::FromReal(2.75), ScriptValue::FromInt32(5)}}); },
     "{ { 2.75,5 },  }", "", 2.75, 2, 2, true, 2, 0, ""},
    {"array of a string", [] { return MakeArray({{MakeString("0x10")}}); }, "{ { 0x10 },  }", "", 16.0, 0, 0, true,
     16, 0, ""},
};

// Plain == would reject NaN against NaN and accept 0.0 where -0.0 is expected. Two NaNs match
// here, and two zeros must also agree in sign.
bool SameReal(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b)) || (a == b && a != 0);
}

// Runs one conversion on a fresh value and checks the error it reports.
template <typename T>
T Converted(const SConversionCase& c, T (*convert)(ScriptValue*), int bit, const char* name)
{
    ScriptValue value = c.make();
    // The last-error text is global and stays until replaced, so it is cleared to make sure that
    // the message read below comes from this conversion.
    Error_ClearLastError();
    T result = convert(&value);
    // For the pointer case and E_REAL this builds "REAL argument incorrect type 3". Without the
    // bit the expected text is empty, so an unexpected error fails the case too.
    std::string expected = (c.errors & bit) != 0 ? std::string(name) + " argument " + c.errorTail : "";
    EXPECT_EQ(Error_GetLastError(), expected) << c.name << " " << name;
    return result;
}

TEST(ScriptValueTest, ConversionsAndTextFormOverEveryKind)
{
    for (const SConversionCase& c : kConversionCases) {
        ScriptValue value = c.make();
        Error_ClearLastError();
        EXPECT_EQ(TextOf(value), c.text) << c.name;
        EXPECT_EQ(Error_GetLastError(), std::string(c.textError)) << c.name;

        // The name passed along is the prefix that the conversion puts in its message, so its
        // spelling matters, including the lower-case "bool".
        double real = Converted(c, ScriptValue_ToReal, E_REAL, "REAL");
        EXPECT_TRUE(SameReal(real, c.real)) << c.name << ": " << real;
        EXPECT_EQ(Converted(c, ScriptValue_ToInt32, E_I32, "I32"), c.i32) << c.name;
        EXPECT_EQ(Converted(c, ScriptValue_ToInt64, E_I64, "I64"), c.i64) << c.name;
        EXPECT_EQ(Converted(c, ScriptValue_ToBool, E_BOOL, "bool"), c.b) << c.name;
        EXPECT_EQ(Converted(c, ScriptValue_ToPtr, E_PTR, "PTR"), c.ptr) << c.name;
    }
}

// An array converts as its element 0, followed through at most 64 arrays;
// one nested deeper converts as 0 by every conversion.
TEST(ScriptValueTest, ConversionsFollowElementZeroThroughSixtyFourArrays)
{
    // The two depths sit on either side of the limit: with 64 arrays the 7 is still reached, with
    // 65 the result is 0.
    for (int32_t arrays : {64, 65}) {
        ScriptValue value = ScriptValue::FromInt32(7);
        // Each pass wraps the previous value in one more array, so the number ends up under
        // exactly that many levels.
        for (int32_t i = 0; i < arrays; ++i) value = MakeArray({{value}});
        const int64_t expected = arrays <= 64 ? 7 : 0;
        EXPECT_EQ(ScriptValue_ToReal(&value), double(expected)) << arrays;
        EXPECT_EQ(ScriptValue_ToInt32(&value), expected) << arrays;
        EXPECT_EQ(ScriptValue_ToInt64(&value), expected) << arrays;
        EXPECT_EQ(ScriptValue_ToBool(&value), expected != 0) << arrays;
        EXPECT_EQ(ScriptValue_ToPtr(&value), expected) << arrays;
    }
}

TEST(ScriptValueTest, TextFormOfPointersAndBoolsFollowsTheirPayload)
{
    // A null pointer has its own text; it is not written as "0x0".
    EXPECT_EQ(TextOf(Ptr(0)), "(nil)");
    ScriptValue nanBool = ScriptValue::FromBool(true);
    // A bool keeps its state in the real payload, and its text is derived from that rather than
    // printed from it: NaN reads as "0" and 2.0 as "1".
    nanBool.real = kNaN;
    EXPECT_EQ(TextOf(nanBool), "0");
    nanBool.real = 2.0;
    EXPECT_EQ(TextOf(nanBool), "1");
    ScriptValue object;
    ScriptValue_CreateObject(&object);
    // An object that exists but has no "toString" gives an empty text, whereas an object value
    // with a null pointer reads "null".
    EXPECT_EQ(TextOf(object), "");
    // An object with a callable "toString" reads as the text it answers.
    auto* method = new CScriptRef(0, KIND_UNSET);
    method->builtin = [](ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*) {
        ScriptValue_SetString(result, "described");
    };
    ScriptValue methodValue;
    methodValue.kind = KIND_OBJECT;
    methodValue.obj = method;
    object.obj->AddValueProperty("toString", &methodValue, 0);
    EXPECT_EQ(TextOf(object), "described");
    // The value layer finds and calls "toString" through the object
    // runtime's hooks: without them nothing is found.
    ObjectHeap_SetHooks(SObjectHooks{});
    EXPECT_EQ(TextOf(object), "");
    JS_InstallObjectHooks();
    EXPECT_EQ(TextOf(object), "described");
    // The objects are deleted by hand, so the values that still point to them must not be read
    // after this.
    delete object.obj;
    delete method;
}

TEST(ScriptValueTest, ArrayTextFormsAndVisitMarks)
{
    ScriptValue two = MakeArray({{ScriptValue::FromReal(1), ScriptValue::FromReal(2)}, {ScriptValue::FromReal(3)}});
    // Elements are joined by "," without a space. A row is followed by ", " even when it is the
    // last, and one more space comes before the closing brace, which gives the two blanks at the
    // end.
    EXPECT_EQ(TextOf(two), "{ { 1,2 }, { 3 },  }");

    ScriptValue empty = MakeArray({});
    EXPECT_EQ(TextOf(empty), "{  }");
    ScriptValue noRecord = OfKind(KIND_ARRAY);
    // An array value with a null record reads the same as an array without rows.
    EXPECT_EQ(TextOf(noRecord), "{  }");

    // Row 0 empty, row 1 holding one element.
    ScriptValue gap = MakeArray({{}, {MakeString("x")}});
    // An empty row is kept in the text, so the row number of "x" can still be told from it.
    EXPECT_EQ(TextOf(gap), "{ {  }, { x },  }");

    ScriptValue inner = MakeArray({{ScriptValue::FromReal(5)}});
    ScriptValue nested = MakeArray({{ScriptValue::FromReal(1), inner}});
    // A nested array is written in full in its element's place, with its own outer braces and
    // trailing comma.
    EXPECT_EQ(TextOf(nested), "{ { 1,{ { 5 },  } },  }");

    // The same record twice in a row: the "," moves the base mark past the
    // first visit, so it is written again.
    ScriptValue twice = MakeArray({{inner, inner}});
    EXPECT_EQ(TextOf(twice), "{ { { { 5 },  },{ { 5 },  } },  }");

    // A record of one empty row seen right after its own visit counts as
    // visited: nothing was converted in between.
    ScriptValue emptyRow = MakeArray({});
    ScriptValue zero = ScriptValue::FromReal(0);
    // Index -1 leaves the array with one row and no element in it, as the text on the next line
    // shows. The zero passed along is not stored.
    Array_SetElement(&emptyRow, &zero, -1);
    EXPECT_EQ(TextOf(emptyRow), "{ {  },  }");
    ScriptValue pair = MakeArray({{emptyRow, emptyRow}});
    // The first copy is written in full as "{ {  },  }"; the second is cut to "{  }", the form
    // that an already visited record takes.
    EXPECT_EQ(TextOf(pair), "{ { { {  },  },{  } },  }");
}

TEST(ScriptValueTest, ArrayHoldingItselfIsWrittenOnce)
{
    ScriptValue self = MakeArray({{ScriptValue::FromReal(1)}});
    Array_AssignElement(&self, &self, 1);
    // The inner occurrence of the record is recognised as visited and written as "{  }", which is
    // what ends the recursion.
    EXPECT_EQ(TextOf(self), "{ { 1,{  } },  }");
    // Break the cycle so the record can go.
    ScriptValue zero = ScriptValue::FromReal(0);
    Array_AssignElement(&self, &zero, 1);
    // Overwriting element 1 gave back the reference that the record held on itself, so the
    // variable's own is the one left. With a count of 2 the record would outlive the variable.
    EXPECT_EQ(self.arr->refCount, 1);
}

TEST(ScriptValueTest, ValueToStringGrowsTheBlock)
{
    int32_t capacity = 4;
    // Four bytes are too few for the first text, so that call has to replace the block. Start,
    // cursor and capacity are passed by address because all three can change when it does.
    char* start = static_cast<char*>(MemoryManager_Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
    char* cursor = start;
    ScriptValue text = MakeString("abcdefghij");
    Code_ValueToString(&cursor, &start, &capacity, &text);
    EXPECT_STREQ(start, "abcdefghij");
    // The cursor is left on the terminating zero, not behind it, so the next call appends there
    // and overwrites the zero.
    EXPECT_EQ(cursor - start, 10);
    EXPECT_EQ(capacity, 12);  // max(2 * 4, 10 + 1 + 1)
    ScriptValue number = ScriptValue::FromReal(1.5);
    Code_ValueToString(&cursor, &start, &capacity, &number);
    EXPECT_STREQ(start, "abcdefghij1.50");
    // The text now needs 14 characters plus 2, which is 16. Twice the old capacity of 12 is more,
    // so 24 is taken.
    EXPECT_EQ(capacity, 24);
    // The largest double in "%.2f" form.
    ScriptValue big = ScriptValue::FromReal(std::numeric_limits<double>::max());
    Code_ValueToString(&cursor, &start, &capacity, &big);
    // 14 characters were there already, the largest double has 309 digits before the point, and
    // ".00" adds 3. Neither the block growth nor the number formatting may assume a short result.
    EXPECT_EQ(strlen(start), 14u + 309u + 3u);
    MemoryManager_Free(start);
}

TEST(ScriptValueTest, TextBufferReserveGrowsByHalf)
{
    TextBuffer buffer{nullptr, 0, 0};
    ASSERT_NE(TextBuffer_Reserve(&buffer, 10), nullptr);
    // From an empty buffer the request is rounded up by half: 10 becomes 15.
    EXPECT_EQ(buffer.capacity, 15);
    buffer.length = 14;
    char* end = TextBuffer_Reserve(&buffer, 5);
    // The returned pointer is the end of the present text, where the caller writes, and not the
    // start of the block. Reserving does not change the length.
    EXPECT_EQ(end, buffer.chars + 14);
    // 14 + 5 = 19 no longer fits in 15, but half as much again does: 15 * 3 / 2 = 22.
    EXPECT_EQ(buffer.capacity, 22);
    TextBuffer_Reserve(&buffer, 100);
    // 22 grown by half is 33, short of the 14 + 100 = 114 needed, so the capacity comes from the
    // need itself: 114 * 3 / 2 = 171.
    EXPECT_EQ(buffer.capacity, 171);
    // Half as much again is still short of the text and the request: the
    // block grows to half as much again as both.
    buffer.length = 170;
    TextBuffer_Reserve(&buffer, 100);
    // 171 grown by half is 256, which would hold the 100 requested but not the 170 already there
    // as well. The need of 270 gives 270 * 3 / 2 = 405.
    EXPECT_EQ(buffer.capacity, 405);
    TextBuffer_Free(&buffer);

    ScriptValue real = ScriptValue::FromReal(3.5);
    ScriptValue text = MakeString("abc");
    // The same buffer is used again right after being freed, so freeing must reset pointer, length
    // and capacity. A length left at 170 would put the text at the wrong place.
    TextBuffer_AppendValue(&buffer, &real);
    TextBuffer_AppendValue(&buffer, &text);
    EXPECT_STREQ(buffer.chars, "3.50abc");
    EXPECT_EQ(buffer.length, 7);
    TextBuffer_Free(&buffer);
}

// ------------------------------------------------------------- strings ---

TEST(ScriptValueTest, StringHelpers)
{
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);
    EXPECT_EQ(String_Concat(nullptr, nullptr), nullptr);
    // One null operand counts as empty, while two nulls give null above. Two empty strings still
    // give an allocated empty string.
    const char* cases[][3] = {{"ab", "cd", "abcd"}, {"ab", nullptr, "ab"}, {nullptr, "cd", "cd"}, {"", "", ""}};
    for (const auto& c : cases) {
        char* joined = String_Concat(c[0], c[1]);
        EXPECT_STREQ(joined, c[2]);
        // The joined text is a new block that belongs to the caller.
        MemoryManager_Free(joined);
    }
}

TEST(ScriptValueTest, SharedStringRecordsCountTheirReferences)
{
    ScriptValue first = MakeString("shared");
    // Copying shares the record and raises its count; the text itself is not duplicated.
    ScriptValue second(first);
    ASSERT_EQ(first.str, second.str);
    EXPECT_EQ(first.str->refCount, 2);
    EXPECT_EQ(first.str->length, 6);
    // Overwriting one holder drops one reference. The record must survive for the other, whose
    // text is read next.
    first = ScriptValue();
    EXPECT_STREQ(ScriptValue_GetText(&second), "shared");
    EXPECT_EQ(second.str->refCount, 1);

    // The engine's record stays its own.
    RefCountedString engineRecord{String_Duplicate("Score: "), 1, 7};
    ScriptValue caption;
    caption.flags = VALUE_FLAG_WRITABLE;
    // The record given here is a local variable, so the value must build one of its own. Had it
    // kept this one, releasing the value would try to free stack memory.
    ScriptValue_ShareString(&caption, &engineRecord);
    EXPECT_NE(caption.str, &engineRecord);
    EXPECT_EQ(caption.flags, 0u);
    EXPECT_EQ(caption.str->length, 7);
    caption = ScriptValue();
    EXPECT_STREQ(engineRecord.text, "Score: ");
    EXPECT_EQ(engineRecord.refCount, 1);
    MemoryManager_Free(engineRecord.text);

    // CreateString leaves the flags; SetString clears them.
    ScriptValue flagged;
    flagged.flags = VALUE_FLAG_ENUMERABLE;
    ScriptValue_CreateString(&flagged, "x");
    EXPECT_EQ(flagged.flags, uint32_t(VALUE_FLAG_ENUMERABLE));
    ScriptValue_SetString(&flagged, "y");
    EXPECT_EQ(flagged.flags, 0u);
}

TEST(ScriptValueTest, AssigningTheValuesOwnTextIsSafe)
{
    ScriptValue value = MakeString("same");
    // The argument points into the very text being replaced. The new text must be copied before
    // the old one is released or overwritten.
    value.AssignCString(ScriptValue_GetText(&value));
    EXPECT_STREQ(ScriptValue_GetText(&value), "same");
    ScriptValue_SetString(&value, ScriptValue_GetText(&value));
    EXPECT_STREQ(ScriptValue_GetText(&value), "same");
    // The same overlap, this time with the value's own record as the source. The count of 1 below
    // shows that no extra reference is left behind.
    ScriptValue_ShareString(&value, value.str);
    EXPECT_STREQ(ScriptValue_GetText(&value), "same");
    EXPECT_EQ(value.str->refCount, 1);
}

// A text rewritten in place may grow out of the block it was made in and
// shrink back; each step reads as written and the record frees cleanly.
TEST(ScriptValueTest, RewrittenTextsGrowAndShrink)
{
    const std::string longest(300, 'z');
    const std::string steps[] = {"ab", "a text longer than the first one", "short", "", longest, "again"};
    ScriptValue value;
    for (const std::string& text : steps) {
        ScriptValue_SetString(&value, text.c_str());
        EXPECT_EQ(ScriptValue_GetText(&value), text);
        EXPECT_EQ(value.str->length, int32_t(text.size()));
    }
    // Takes exactly the given number of bytes and adds the terminating zero itself, so the source
    // needs no zero at that point.
    ScriptValue_SetStringBytes(&value, "xyz", 2);
    EXPECT_STREQ(ScriptValue_GetText(&value), "xy");
    ScriptValue_SetStringBytes(&value, longest.data(), 40);
    EXPECT_EQ(ScriptValue_GetText(&value), longest.substr(0, 40));
}

// ---------------------------------------------------------- assignment ---

TEST(ScriptValueTest, AssignmentKeepsTheSourceAlive)
{
    ScriptValue value = MakeString("me");
    ScriptValue* self = &value;
    // Source and target are the same object and hold the single reference. Releasing the target
    // before taking a new reference would destroy the text being assigned.
    value = *self;
    EXPECT_STREQ(ScriptValue_GetText(&value), "me");
    EXPECT_EQ(value.str->refCount, 1);

    // The array of the only element of v becomes v itself.
    ScriptValue inner = MakeArray({{ScriptValue::FromReal(4), MakeString("kept")}});
    ScriptValue outer = MakeArray({{inner}});
    // Drops the outside reference, so the nested record is now kept alive by the element of outer
    // alone.
    inner = ScriptValue();
    // The source lies inside the record that this assignment releases. The nested record has to
    // gain its new reference before the old one goes, or it would be destroyed along with it.
    outer.Assign(*outer.ArrayElementForRead(0));
    EXPECT_EQ(TextOf(outer), "{ { 4,kept },  }");
    EXPECT_EQ(outer.arr->refCount, 1);
    // The record names the value that holds it by address, so taking over an array has to leave
    // outer as its owner.
    EXPECT_EQ(outer.arr->owner, &outer);

    ScriptValue strings = MakeArray({{MakeString("only")}});
    strings = *strings.ArrayElementForRead(0);
    EXPECT_STREQ(ScriptValue_GetText(&strings), "only");
}

// Counts destructor runs through a pointer to the test's own counter, so the counter must outlive
// the object.
class CCountedObject : public COwnedObject {
public:
    explicit CCountedObject(int* deletions) : m_deletions(deletions) {}
    ~CCountedObject() override { ++*m_deletions; }

private:
    int* m_deletions;
};

TEST(ScriptValueTest, OwnedPointerIsDeletedOnce)
{
    int deletions = 0;
    {
        ScriptValue owner = Ptr(0);
        owner.ptr = new CCountedObject(&deletions);
        owner.flags = VALUE_FLAG_OWNED_POINTER | VALUE_FLAG_WRITABLE;
        ScriptValue copy(owner);
        EXPECT_EQ(copy.ptr, owner.ptr);
        // Copying passes on the pointer and the other flags but strips ownership. Three values
        // share the pointer at the end of the scope, and just one of them may delete it.
        EXPECT_EQ(copy.flags, uint32_t(VALUE_FLAG_WRITABLE));
        ScriptValue assigned;
        assigned = owner;
        EXPECT_EQ(assigned.flags, uint32_t(VALUE_FLAG_WRITABLE));
    }
    EXPECT_EQ(deletions, 1);

    ScriptValue released = Ptr(0);
    released.ptr = new CCountedObject(&deletions);
    released.flags = VALUE_FLAG_OWNED_POINTER;
    ScriptValue_Free(&released);
    EXPECT_EQ(released.ptr, nullptr) << "a released value keeps no pointer to the deleted object";
    // Freeing a second time must do nothing, because the first call cleared the pointer. The count
    // goes from 1 to 2, not to 3.
    ScriptValue_Free(&released);
    EXPECT_EQ(deletions, 2);
}

// ----------------------------------------------------- hash, kind names ---

TEST(ScriptValueTest, HashByKind)
{
    std::string zlib;
    // The crc32 of zlib inverts its result at the end. The XOR undoes that, because the hash is
    // the checksum without the final inversion.
    ASSERT_TRUE(Oracle_RunPython("import zlib\nprint(zlib.crc32(b'abc') ^ 0xFFFFFFFF)", "", &zlib)) << zlib;
    ScriptValue abc = MakeString("abc");
    EXPECT_EQ(ScriptValue_GetHash(&abc), uint32_t(std::stoul(zlib)));
    EXPECT_EQ(ScriptValue_GetHash(&abc), CRC32_ComputeString("abc"));

    ScriptValue noRecord = OfKind(KIND_STRING);
    ScriptValue noArray = OfKind(KIND_ARRAY);
    ScriptValue array = MakeArray({{ScriptValue::FromReal(1)}});
    // Reals are cut towards zero before hashing, so -3.7 hashes as -3 in unsigned form. 64-bit
    // payloads give their low 32 bits: 0x100000002 hashes to 2.
    struct {
        ScriptValue value;
        uint32_t hash;
    } cases[] = {
        {ScriptValue::FromReal(3.7), 3u},
        {ScriptValue::FromReal(-3.7), uint32_t(-3)},
        {ScriptValue::FromInt32(-1), 0xFFFFFFFFu},
        {ScriptValue::FromInt64(0x100000002), 2u},
        {ScriptValue(), 0u},
        {Ptr(0x1122334455667788), 0x55667788u},
    };
    for (auto& c : cases) EXPECT_EQ(ScriptValue_GetHash(&c.value), c.hash) << TextOf(c.value);
    EXPECT_EQ(ScriptValue_GetHash(&noRecord), 0u);
    EXPECT_EQ(ScriptValue_GetHash(&noArray), 0u);
    // An array hashes by the address of its row block, not by its contents.
    EXPECT_EQ(ScriptValue_GetHash(&array), uint32_t(reinterpret_cast<uintptr_t>(array.arr->rows)));

    Error_ClearLastError();
    ScriptValue unset = ScriptValue::Unset();
    // An unset value reports an error but still returns the low half of its payload, here 7.
    unset.i64 = 0x500000007;
    EXPECT_EQ(ScriptValue_GetHash(&unset), 7u);
    EXPECT_STREQ(Error_GetLastError(), "HASH argument is unset");
}

TEST(ScriptValueTest, KindNames)
{
    // The position in this list is the kind's number, so the order is fixed. 15 is the first
    // number without a name of its own.
    const char* names[] = {"number", "string", "array", "ptr",   "vec3", "undefined", "object",  "int32",
                           "vec4",   "vec44",  "int64", "accessor", "null", "bool",   "iterator", "unknown"};
    for (uint32_t k = 0; k < 16; ++k) {
        ScriptValue value = OfKind(k);
        EXPECT_STREQ(ScriptValue_KindName(&value), names[k]) << k;
    }
    ScriptValue unset = ScriptValue::Unset();
    EXPECT_STREQ(ScriptValue_KindName(&unset), "unknown");

    ScriptValue object;
    ScriptValue method;
    ScriptValue_CreateObject(&object);
    ScriptValue_CreateMethodObject(&method);
    ASSERT_NE(object.obj, nullptr);
    ASSERT_NE(method.obj, nullptr);
    // The null object in the loop above has the same name, so an object value must be checked for
    // null before its object is asked whether it is a method.
    EXPECT_STREQ(ScriptValue_KindName(&object), "object");
    EXPECT_STREQ(ScriptValue_KindName(&method), "method");
    EXPECT_EQ(object.obj->classKind, OBJECT_KIND_PLAIN);
    EXPECT_EQ(object.obj->defaultKind, uint32_t(KIND_UNSET));
    EXPECT_EQ(object.obj->slots, nullptr);
    EXPECT_EQ(object.obj->visitMark, 0);
    delete object.obj;
    delete method.obj;
}

TEST(ScriptValueTest, FatalTextIsCutToItsBuffer)
{
    std::string longText(3000, 'x');
    Error_Fatal("%s", longText.c_str());
    // 1023 characters and the terminating zero make a buffer of 1024 bytes, so the formatter has
    // to be bounded by that size.
    EXPECT_EQ(strlen(Error_GetLastError()), 1023u);
    Error_ClearLastError();
    EXPECT_STREQ(Error_GetLastError(), "");
}

// The value layer's fatal errors reach the handler the interpreter's report
// installs; without one they are only logged.
TEST(ScriptValueTest, FatalErrorsGoToTheInstalledHandlerOrTheErrorConsole)
{
    CConsoleStateGuard guard;
    CRecordingConsole console;
    ErrorConsole = &console;
    Errors_SetHandler(nullptr);
    Error_ClearLastError();
    Error_Fatal("unset %d", 1);
    EXPECT_EQ(console.text, "ERROR!!! :: unset 1\n");
    // Without a handler the message goes to the console and leaves the last-error text empty. Code
    // that checks that text sees nothing.
    EXPECT_STREQ(Error_GetLastError(), "");
    // Static, so that the captureless lambda below can name it.
    static std::string handled;
    Errors_SetHandler([](const char* message) { handled = message; });
    Error_Fatal("unset %d", 2);
    EXPECT_EQ(handled, "unset 2");
    // The console text is unchanged: an installed handler replaces the console output instead of
    // adding to it.
    EXPECT_EQ(console.text, "ERROR!!! :: unset 1\n");
    // The handler is global, so the lambda above must not remain installed for the tests that
    // follow.
    Error_Init();
}

// ------------------------------------------------------- serialisation ---

std::string BufferBytes(const IBuffer& buffer)
{
    // Takes the bytes from the start up to the current position, so it has to be called after
    // writing and before any seek.
    return std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.position));
}

std::string Hex(const std::string& bytes)
{
    std::string hex;
    char pair[3];
    // The bytes are read as unsigned. A negative char would be widened with its sign and print as
    // "ffffff80" instead of "80".
    for (unsigned char b : bytes) {
        snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    return hex;
}

TEST(ScriptValueTest, SerialisedBytesMatchStructPacking)
{
    ScriptValue value = MakeArray({{ScriptValue::FromReal(1.5), MakeString("ab")},
                                   {ScriptValue::FromInt32(7), ScriptValue::FromInt64(-2), ScriptValue::FromBool(true),
                                    ScriptValue(), NoText()}});
    // One byte of space makes the writer grow the buffer as it goes, and alignment 1 means no
    // padding between fields.
    IBuffer buffer(1, BUFFER_GROW, 1);
    ASSERT_TRUE(ScriptValue_Serialise(&value, &buffer));
    // A value is its kind as a 32-bit number followed by its payload. An array has its row count,
    // then a length before each row's elements; a string has its text and a zero. A bool is stored
    // as a double, so true takes the same 8 bytes as 1.0, and undefined has no payload.
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython("import struct\n"
                                 "i = lambda n: struct.pack('<i', n)\n"
                                 "b = i(2) + i(2) + i(2) + i(0) + struct.pack('<d', 1.5) + i(1) + b'ab\\0'\n"
                                 "b += i(5) + i(7) + i(7) + i(10) + struct.pack('<q', -2)\n"
                                 "b += i(13) + struct.pack('<d', 1.0) + i(5) + i(1) + b'\\0'\n"
                                 "print(b.hex())\n",
                                 "", &expected))
        << expected;
    // The newline is added because Python's print ends its output with one.
    EXPECT_EQ(Hex(BufferBytes(buffer)) + "\n", expected);
}

TEST(ScriptValueTest, SerialisationRoundTrips)
{
    ScriptValue nested = MakeArray({{ScriptValue::FromReal(2)}, {}, {MakeString("deep")}});
    ScriptValue original[] = {
        ScriptValue::FromReal(-2.5), ScriptValue::FromBool(true), ScriptValue::FromInt32(INT32_MIN),
        ScriptValue::FromInt64(INT64_MIN), MakeString("h\xc3\xa9llo"), ScriptValue(),
        MakeArray({{ScriptValue::FromReal(1), MakeString("a")}, {}, {nested, ScriptValue::FromInt64(9)}}),
        MakeArray({}), NoText()};
    IBuffer buffer(4, BUFFER_GROW, 1);
    // The values are written back to back. Reading one byte too few or too many for one of them
    // would spoil those after it.
    for (const ScriptValue& v : original) ASSERT_TRUE(ScriptValue_Serialise(&v, &buffer));
    int32_t written = buffer.position;
    buffer.Seek(BUFFER_SEEK_START, 0);
    for (const ScriptValue& v : original) {
        // The target already holds a string, so reading also has to release what was there.
        ScriptValue back = MakeString("previous content is released");
        ASSERT_TRUE(ScriptValue_Deserialise(&back, &buffer)) << TextOf(v);
        EXPECT_EQ(back.kind, v.kind);
        EXPECT_EQ(TextOf(back), TextOf(v));
        // The payload of a string or array is the address of its record, which differs after
        // reading. Those two kinds are compared by text and by row structure instead.
        if (v.kind != KIND_STRING && v.kind != KIND_ARRAY) {
            EXPECT_EQ(back.i64, v.i64);
        }
        if (back.kind == KIND_ARRAY) {
            EXPECT_TRUE(Array_Validate(back.arr));
            EXPECT_EQ(back.arr->owner, &back);
            EXPECT_EQ(back.arr->rowCount, v.arr->rowCount);
            for (int32_t r = 0; r < v.arr->rowCount; ++r) EXPECT_EQ(back.arr->rows[r].length, v.arr->rows[r].length);
        }
    }
    EXPECT_EQ(buffer.position, written);
}

// A buffer holding the given s32 words, positioned at its start.
struct SWords {
    IBuffer buffer{4, BUFFER_GROW, 1};
    explicit SWords(const std::vector<int32_t>& words)
    {
        for (int32_t w : words) {
            ScriptValue n = ScriptValue::FromInt32(w);
            buffer.Write(BUFFER_S32, &n);
        }
        buffer.Seek(BUFFER_SEEK_START, 0);
    }
};

TEST(ScriptValueTest, DeserialiseRefusesBadInput)
{
    // The word 0x01000000 has zero low bits, and 0 is the number kind, so the kind must be checked
    // as a whole word. The sizes claim far more than the bytes that follow. In "bad element" row 0
    // and half of row 1 are read before kind 77 fails, so a partly built array has to be given up.
    struct {
        const char* name;
        std::vector<int32_t> words;
    } cases[] = {
        {"kind outside the table", {99}},
        {"upper kind bits", {0x01000000}},
        {"negative kind", {-1}},
        {"empty buffer", {}},
        {"number cut short", {KIND_NUMBER, 1}},
        {"int32 missing", {KIND_INT32}},
        {"rows beyond the bytes", {KIND_ARRAY, 1000}},
        {"negative rows", {KIND_ARRAY, -1}},
        {"row length beyond the bytes", {KIND_ARRAY, 1, 1000}},
        {"negative row length", {KIND_ARRAY, 1, -5}},
        {"bad element", {KIND_ARRAY, 2, 1, KIND_INT32, 4, 2, KIND_UNDEFINED, 77}},
    };
    for (const auto& c : cases) {
        SWords input(c.words);
        ScriptValue value = MakeString("old");
        value.flags = VALUE_FLAG_WRITABLE;
        EXPECT_FALSE(ScriptValue_Deserialise(&value, &input.buffer)) << c.name;
        // A failed read leaves neither the old string nor half of the new value: the target is
        // undefined with its flags cleared.
        EXPECT_EQ(value.kind, uint32_t(KIND_UNDEFINED)) << c.name;
        EXPECT_EQ(value.flags, 0u) << c.name;
    }
}

TEST(ScriptValueTest, DeserialiseRefusesNestingBeyondTheLimit)
{
    for (int32_t depth : {kSerialiseMaxDepth, kSerialiseMaxDepth + 1}) {
        IBuffer buffer(4, BUFFER_GROW, 1);
        ScriptValue word;
        for (int32_t level = 0; level < depth; ++level) {
            // One level is three words: the array kind, one row, and one element in that row. That
            // element is the next level's array, or the final undefined value.
            for (int32_t w : {int32_t(KIND_ARRAY), 1, 1}) {
                word = ScriptValue::FromInt32(w);
                buffer.Write(BUFFER_S32, &word);
            }
        }
        word = ScriptValue::FromInt32(KIND_UNDEFINED);
        buffer.Write(BUFFER_S32, &word);
        buffer.Seek(BUFFER_SEEK_START, 0);
        ScriptValue value;
        EXPECT_EQ(ScriptValue_Deserialise(&value, &buffer), depth <= kSerialiseMaxDepth) << depth;
    }
}

TEST(ScriptValueTest, PointersAndObjectsComeBackUndefined)
{
    ScriptValue stored[] = {Ptr(0x1234), OfKind(KIND_OBJECT), OfKind(KIND_NULL), OfKind(KIND_VEC3),
                            ScriptValue::Unset(), ScriptValue::FromReal(8)};
    IBuffer buffer(4, BUFFER_GROW, 1);
    // Kinds that cannot be restored still serialise with success, so the result does not tell the
    // caller that their content is lost.
    for (const ScriptValue& v : stored) ASSERT_TRUE(ScriptValue_Serialise(&v, &buffer));
    buffer.Seek(BUFFER_SEEK_START, 0);
    for (size_t i = 0; i + 1 < std::size(stored); ++i) {
        ScriptValue back;
        // Stale flags are set on purpose. If the ownership flag survived the read, the value would
        // claim to own a pointer it no longer has.
        back.flags = VALUE_FLAG_OWNED_POINTER | VALUE_FLAG_WRITABLE;
        ASSERT_TRUE(ScriptValue_Deserialise(&back, &buffer)) << i;
        EXPECT_EQ(back.kind, uint32_t(KIND_UNDEFINED)) << i;
        EXPECT_EQ(back.i64, 0) << i;
        EXPECT_EQ(back.flags, 0u) << i;
    }
    // The ptr's payload was consumed: the last value reads back whole.
    ScriptValue last;
    ASSERT_TRUE(ScriptValue_Deserialise(&last, &buffer));
    EXPECT_EQ(last.real, 8.0);
}

// A string whose record's length is not its text's: the text is written up
// to its first zero byte either way.
ScriptValue StringWithLength(const char* text, int32_t length)
{
    const size_t bytes = strlen(text) + 1;
    // The text comes from the memory manager because the value's record will release it there. The
    // record starts with one reference, which belongs to the returned value.
    auto* copy = static_cast<char*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    memcpy(copy, text, bytes);
    ScriptValue value;
    value.kind = KIND_STRING;
    value.str = new RefCountedString{copy, 1, length};
    return value;
}

ScriptValue EmbeddedZero()
{
    ScriptValue value;
    // The count is given because the text has a zero at index 2; measured as a C string it would
    // be 2 bytes long, not 5.
    ScriptValue_SetStringBytes(&value, "ab\0cd", 5);
    return value;
}

// A roomy unaligned buffer lays values out in place; one without room for
// them writes field by field and grows. The bytes agree, and the in-place
// writer touches nothing past them.
TEST(ScriptValueTest, InPlaceAndFieldByFieldWritesAgree)
{
    // Texts of 7, 8 and 9 characters lie around an 8-byte step, where copying in larger pieces
    // could go wrong. The checks after the loop pick entries 14 and 15 by index, so new values
    // must be added behind those.
    const ScriptValue values[] = {
        ScriptValue::FromReal(-2.5), ScriptValue::FromBool(true), ScriptValue::FromInt32(INT32_MIN),
        ScriptValue::FromInt64(INT64_MIN), Ptr(0x0102030405060708), ScriptValue(), ScriptValue::Unset(),
        OfKind(KIND_NULL), MakeString(""), MakeString("seven77"), MakeString("eight888"), MakeString("nine99999"),
        MakeString(std::string(300, 'x').c_str()), NoText(), EmbeddedZero(), StringWithLength("abc", 1),
        StringWithLength("abcdefghij", 3), MakeArray({{MakeString("in"), ScriptValue::FromReal(1)}})};
    for (const ScriptValue& value : values) {
        IBuffer roomy(1024, BUFFER_FIXED, 1);
        // The filler makes a stray write visible: the byte just after the value must still be
        // 0xAA.
        memset(roomy.data, 0xAA, 1024);
        IBuffer tight(1, BUFFER_GROW, 1);
        ASSERT_TRUE(ScriptValue_Serialise(&value, &roomy));
        ASSERT_TRUE(ScriptValue_Serialise(&value, &tight));
        EXPECT_EQ(Hex(BufferBytes(roomy)), Hex(BufferBytes(tight))) << value.kind;
        EXPECT_EQ(roomy.data[roomy.position], 0xAA) << value.kind;
        EXPECT_EQ(roomy.usedSize, 1024);
    }
    IBuffer embedded(64, BUFFER_FIXED, 1);
    ASSERT_TRUE(ScriptValue_Serialise(&values[14], &embedded));
    // Four bytes of kind, then "ab" and a zero. The record's length is 5, but the text ends at its
    // first zero.
    EXPECT_EQ(Hex(BufferBytes(embedded)), "01000000616200");
    IBuffer longer(64, BUFFER_FIXED, 1);
    ASSERT_TRUE(ScriptValue_Serialise(&values[15], &longer));
    // The record claims a length of 1, yet the whole "abc" is written.
    EXPECT_EQ(Hex(BufferBytes(longer)), "0100000061626300");
}

// Where a value would reach the end of a wrap buffer the field writes wrap
// the position; laying it out in place must not happen there, nor in an
// aligned buffer, which pads the fields.
TEST(ScriptValueTest, ValuesAtAWrapEndOrAlignedAreWrittenFieldByField)
{
    // The kind takes 4 bytes and the double 8, so the value fills the buffer exactly and the
    // position must come round to 0 instead of resting at 12.
    IBuffer wrap(12, BUFFER_WRAP, 1);
    const ScriptValue number = ScriptValue::FromReal(1.5);
    ASSERT_TRUE(ScriptValue_Serialise(&number, &wrap));
    EXPECT_EQ(wrap.position, 0);
    // Again an exact fit, now with a text: 4 bytes of kind, 3 characters and the zero.
    IBuffer text(8, BUFFER_WRAP, 1);
    const ScriptValue three = MakeString("abc");
    ASSERT_TRUE(ScriptValue_Serialise(&three, &text));
    EXPECT_EQ(text.position, 0);

    IBuffer aligned(64, BUFFER_FIXED, 8);
    IBuffer fields(64, BUFFER_FIXED, 8);
    ASSERT_TRUE(ScriptValue_Serialise(&number, &aligned));
    // Writing the two fields directly yields the padded bytes to compare with. The kind can be
    // passed as a real because the write converts it to the 32-bit type asked for.
    ScriptValue kind = ScriptValue::FromReal(KIND_NUMBER);
    ScriptValue real = number;
    ASSERT_EQ(fields.Write(BUFFER_S32, &kind), 0);
    ASSERT_EQ(fields.Write(BUFFER_F64, &real), 0);
    EXPECT_EQ(aligned.position, fields.position);
    EXPECT_EQ(Hex(BufferBytes(aligned)), Hex(BufferBytes(fields)));
}

TEST(ScriptValueTest, SerialiseStopsAtAnArrayHoldingItself)
{
    ScriptValue self = MakeArray({{ScriptValue::FromReal(1)}});
    Array_AssignElement(&self, &self, 1);
    IBuffer buffer(4, BUFFER_GROW, 1);
    // The result is false, but the bytes written so far still form a readable array, as the lines
    // below check. A caller must go by the result and not by whether the data can be read back.
    EXPECT_FALSE(ScriptValue_Serialise(&self, &buffer));
    buffer.Seek(BUFFER_SEEK_START, 0);
    ScriptValue back;
    EXPECT_TRUE(ScriptValue_Deserialise(&back, &buffer));
    EXPECT_EQ(back.kind, uint32_t(KIND_ARRAY));
    ScriptValue zero = ScriptValue::FromReal(0);
    // The record still holds a reference to itself; replacing that element lets it be released
    // when the variable goes.
    Array_AssignElement(&self, &zero, 1);
}

TEST(ScriptValueTest, SerialiseReportsAFullFixedBuffer)
{
    // Six bytes hold the 4-byte kind but not the 8-byte number after it, so the failure comes from
    // the second field and has to be passed up.
    IBuffer buffer(6, BUFFER_FIXED, 1);
    ScriptValue number = ScriptValue::FromReal(1);
    EXPECT_FALSE(ScriptValue_Serialise(&number, &buffer));
}

}  // namespace
