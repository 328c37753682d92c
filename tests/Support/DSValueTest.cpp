// The values of the data structures: the kind-pair comparison, the slot
// copy rule, and the text form of a value, whose bytes are checked against
// records laid out with Python's struct from the format's tables.
#include "Support/Support_Data_Structures/DS_Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

ScriptValue Real(double d) { return ScriptValue::FromReal(d); }
ScriptValue Int32(int32_t n) { return ScriptValue::FromInt32(n); }
ScriptValue Int64(int64_t n) { return ScriptValue::FromInt64(n); }

// Passing nullptr yields a string value whose text is absent, which the tests set apart from the
// empty string.
ScriptValue Text(const char* text)
{
    ScriptValue v;
    ScriptValue_SetString(&v, text);
    return v;
}

// Sets kind and ptr by hand and leaves the flags at their default, so the made-up address is only
// a number to compare, copy or write.
ScriptValue Pointer(uintptr_t address)
{
    ScriptValue v;
    v.kind = KIND_PTR;
    v.ptr = reinterpret_cast<void*>(address);
    return v;
}

// Starts from a number, which holds no reference, so replacing the kind word loses nothing. That
// allows mark bits, kinds that get no helper here, and words that name no kind. The double stays
// behind as payload, to show whether a copy or a write picks it up.
ScriptValue WithKindWord(uint32_t word, double real = 0)
{
    ScriptValue v = Real(real);
    v.kind = word;
    return v;
}

// An array value built element by element at flat indices (row r starts at
// r x 32000).
ScriptValue ArrayOf(const std::vector<std::pair<int32_t, ScriptValue>>& elements)
{
    ScriptValue array;
    // The value starts undefined and the first write turns it into an array. Index 1 is row 0,
    // column 1; index 64000 is row 2, column 0, which leaves row 1 empty if nothing else is
    // written.
    for (const auto& [index, value] : elements) *Array_GetElementForWrite(&array, index) = value;
    return array;
}

// Writes the values back to back into one stream with no count in front, so the result compares
// directly with a record from Fixture.
std::string Encoded(const std::vector<ScriptValue>& values)
{
    CStream stream;
    for (const ScriptValue& v : values) DS_WriteValue(&stream, &v);
    char* text = DS_StreamToText(&stream);
    // The text is copied before its buffer is freed, since the caller owns what DS_StreamToText
    // returns. Building a std::string from a null pointer is undefined, so a null result becomes a
    // marker that matches no record.
    const std::string hex = text != nullptr ? text : "(no text)";
    MemoryManager_Free(text);
    return hex;
}

// The record the struct layout gives for "kind value" lines (i int32,
// q int64, d double in float.hex form, s text bytes in hexadecimal).
std::string Fixture(const std::string& lines)
{
    std::string out;
    // A failed run comes back as ordinary text, so the caller's comparison fails and prints what
    // Python said.
    if (!Oracle_RunPython(ReadWholeFile(TEST_SOURCE_DIR "/Support/oracles/stream_struct.py"), lines, &out))
        return "python failed: " + out;
    // Only the first line is the record. Without a newline, find gives npos and substr keeps the
    // whole output.
    return out.substr(0, out.find('\n'));
}

std::string D(double d)
{
    char text[64];
    // %a prints the exact bits in hexadecimal, so no decimal rounding can creep in between this
    // test and the Python side.
    snprintf(text, sizeof text, "d %a\n", d);
    return text;
}

// A stream holding the record of a hexadecimal text, at position 0.
struct SRecord {
    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    explicit SRecord(const std::string& hex) { EXPECT_TRUE(stream.ConvertFromHex(hex.c_str())) << hex; }
    CStream stream;
};

// Reads the values one after another from a single stream. A value that takes too many or too few
// bytes shifts those after it, so the later values also check the size of the earlier ones.
std::vector<ScriptValue> Decoded(const std::string& hex, size_t count, DSValueFormat format)
{
    SRecord record(hex);
    std::vector<ScriptValue> values(count);
    for (ScriptValue& v : values) DS_ReadValue(&v, &record.stream, format);
    return values;
}

class DSValueTest : public testing::Test {
protected:
    // DSPrecision is global and a test may change it; without this reset the tolerance would leak
    // into the next test.
    void TearDown() override { DS_SetPrecision(kDSPrecisionDefault); }
};

} // namespace

// ============================================================ comparison ===

TEST_F(DSValueTest, ComparesByKindPair)
{
    // The sign is dropped: -0.5 goes in, and 0.5 is both returned and stored.
    EXPECT_EQ(DS_SetPrecision(-0.5), 0.5);
    EXPECT_EQ(DSPrecision, 0.5);
    const ScriptValue a12 = Real(1.2), a16 = Real(1.6);
    // 1.2 and 1.6 differ by 0.4, which is inside 0.5, so they count as equal.
    EXPECT_EQ(DS_CompareValues(&a12, &a16, DSPrecision), 0) << "within the tolerance 0.5";
    DS_SetPrecision(kDSPrecisionDefault);

    // The kind says string but no string record was ever attached. This differs from absentText,
    // which went through ScriptValue_SetString with a null text, and the two compare differently
    // below.
    ScriptValue noRecord;
    noRecord.kind = KIND_STRING;
    ScriptValue absentText = Text(nullptr);
    const ScriptValue array = ArrayOf({{0, Real(1)}});
    // Copying the value shares one array record, while otherArray gets a record of its own with
    // equal contents. Arrays compare by identity, so the first pair gives 0 and the second 1.
    const ScriptValue sameArray = array;
    const ScriptValue otherArray = ArrayOf({{0, Real(1)}});
    ScriptValue emptyArray;
    emptyArray.kind = KIND_ARRAY;
    ScriptValue object = WithKindWord(KIND_OBJECT);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct SCase {
        const char* what;
        ScriptValue a;
        ScriptValue b;
        int32_t expected;
    };
    // A result of 1 can mean "greater" or just "not equal": an absent text against "x" gives 1 in
    // both orders. 0.1 + 0.2 misses 0.3 by about 5.6e-17, which the tolerance absorbs. 16777217 is
    // 2^24 + 1, which a float cannot hold, so it rounds to 16777216 and compares equal. INT32_MIN
    // - 1 wraps to INT32_MAX, which is positive, hence 1 where true order would give -1. The
    // address ~0 would be -1 if compared as signed, so those cases pin the unsigned order.
    const SCase cases[] = {
        {"0.1 + 0.2 and 0.3", Real(0.1 + 0.2), Real(0.3), 0},
        {"1 before 2", Real(1), Real(2), -1},
        {"bool true and 1", ScriptValue::FromBool(true), Real(1), 0},
        {"NaN and 1", Real(nan), Real(1), 0},
        {"int32 16777217 and 16777216.0 in single precision", Int32(16777217), Real(16777216.0), 0},
        {"16777216.0 and int32 16777218", Real(16777216.0), Int32(16777218), -1},
        {"int32 and bool true", Int32(1), ScriptValue::FromBool(true), 0},
        {"bool 0 and int32 -1", ScriptValue::FromBool(false), Int32(-1), 1},
        {"int32 wraps: INT32_MIN and 1", Int32(INT32_MIN), Int32(1), 1},
        {"int64 3 and 3.9 truncated", Int64(3), Real(3.9), 0},
        {"-3.9 truncated and int64 -3", Real(-3.9), Int64(-3), 0},
        {"int64 3 and -3.9", Int64(3), Real(-3.9), 1},
        {"bool and int64", ScriptValue::FromBool(true), Int64(2), -1},
        {"int64 wraps: INT64_MIN and 1", Int64(INT64_MIN), Int64(1), 1},
        {"int32 sign-extended and int64", Int32(-1), Int64(0), -1},
        {"int64 and int32", Int64(5), Int32(5), 0},
        {"strings in strcmp order", Text("a"), Text("b"), -1},
        {"equal strings", Text("x"), Text("x"), 0},
        {"string without record", noRecord, noRecord, 1},
        {"absent text and empty text", absentText, Text(""), 0},
        {"absent texts", absentText, absentText, 0},
        {"absent text and a text", absentText, Text("x"), 1},
        {"a text and an absent text", Text("x"), absentText, 1},
        {"the same array", array, sameArray, 0},
        {"equal arrays are not the same", array, otherArray, 1},
        {"arrays without records", emptyArray, emptyArray, 1},
        {"pointers unsigned", Pointer(1), Pointer(~uintptr_t(0)), -1},
        {"pointers equal", Pointer(16), Pointer(16), 0},
        {"pointers above", Pointer(~uintptr_t(0)), Pointer(1), 1},
        {"undefined", ScriptValue(), ScriptValue(), 0},
        {"number before string", Real(5), Text("a"), -1},
        {"string after number", Text("a"), Real(5), 1},
        {"number before undefined", Real(5), ScriptValue(), -1},
        {"bool after string", ScriptValue::FromBool(true), Text("a"), 1},
        {"the same object", object, object, 1},
        {"marks ignored", WithKindWord(DS_MARK_LIST | KIND_NUMBER, 3), Real(3), 0},
    };
    for (const SCase& c : cases) EXPECT_EQ(DS_CompareValues(&c.a, &c.b, DSPrecision), c.expected) << c.what;
}

// ======================================================= slot copy rule ===

TEST_F(DSValueTest, SlotCopyRule)
{
    ScriptValue text = Text("held");
    ScriptValue slot = Real(1);
    DS_CopyIntoSlot(&slot, &text);
    // One reference for text and one for slot: the copy shares the string record instead of
    // duplicating it.
    EXPECT_EQ(text.str->refCount, 2);
    // A slot copied into itself keeps its only reference alive.
    DS_CopyIntoSlot(&slot, &slot);
    EXPECT_STREQ(ScriptValue_GetText(&slot), "held");
    EXPECT_EQ(text.str->refCount, 2);
    DS_ReleaseSlot(&slot);
    EXPECT_EQ(text.str->refCount, 1);
    // Releasing gives back the reference and also clears the slot to undefined with a zero
    // payload, so the slot can be reused at once, as the steps below do.
    EXPECT_EQ(slot.kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(slot.i64, 0);

    // A slot never becomes an array's owner.
    ScriptValue ownerless;
    ownerless.kind = KIND_ARRAY;
    // Created with a null owner and one reference, held by ownerless. The copy below must raise
    // the count to 2 and leave the owner null.
    ownerless.arr = Array_Create(nullptr);
    DS_CopyIntoSlot(&slot, &ownerless);
    EXPECT_EQ(ownerless.arr->owner, nullptr);
    EXPECT_EQ(ownerless.arr->refCount, 2);
    DS_ReleaseSlot(&slot);

    // The kind word is copied whole; the payload by kind.
    ScriptValue marked = WithKindWord(DS_MARK_MAP | KIND_NUMBER, 4);
    DS_CopyIntoSlot(&slot, &marked);
    EXPECT_EQ(slot.kind, DS_MARK_MAP | KIND_NUMBER);
    EXPECT_EQ(slot.real, 4.0);
    ScriptValue out;
    // The way out differs from the way in: DS_CopyIntoSlot kept the mark bit, and DS_CopyOut
    // strips it while keeping the payload.
    DS_CopyOut(&out, &slot);
    EXPECT_EQ(out.kind, uint32_t(KIND_NUMBER)) << "marks never reach game code";
    EXPECT_EQ(out.real, 4.0);

    ScriptValue int32 = Int32(-2);
    // Puts stray bits in the upper half of the payload. The copy must take only the low 32 bits
    // and zero the rest, so -2 arrives as 0xFFFFFFFE, or 4294967294 when read as 64 bits, neither
    // sign-extended nor carrying 0x7777.
    int32.i64 |= int64_t(0x7777) << 32;
    DS_CopyIntoSlot(&slot, &int32);
    EXPECT_EQ(slot.i64, int64_t(uint32_t(-2)));
    // The payload of a KIND_VEC3 value is not carried over: the source holds the bits of 9.0 and
    // the slot ends with 0.
    ScriptValue vector = WithKindWord(KIND_VEC3, 9);
    DS_CopyIntoSlot(&slot, &vector);
    EXPECT_EQ(slot.i64, 0);
    ScriptValue owned = Pointer(0x1000);
    owned.flags = VALUE_FLAG_OWNED_POINTER | VALUE_FLAG_WRITABLE;
    DS_CopyIntoSlot(&slot, &owned);
    EXPECT_EQ(slot.flags, VALUE_FLAG_WRITABLE) << "a copy never owns the pointed object";
    // Cleared before the value goes out of scope, so the made-up address 0x1000 is no longer
    // marked as an owned pointer when the value is destroyed.
    owned.flags = 0;
}

// ============================================================ text form ===

TEST_F(DSValueTest, EveryKindEncodesAsTheTableAndReadsBack)
{
    // Row 0 holds 1 and an inner array, row 1 is empty, and row 2 (64000 / 32000) holds -7. The
    // record expected below is kind 2, 3 rows, then each row as its length and its elements:
    // length 2 with the number and the inner array, length 0, and length 1 with int32 -7.
    const ScriptValue nested = ArrayOf({{0, Real(1)}, {1, ArrayOf({{0, Text("x")}})}, {64000, Int32(-7)}});
    struct SCase {
        const char* what;
        ScriptValue value;
        std::string lines;
    };
    // Each record opens with the kind as an int32, and the payload depends on it: a bool is stored
    // as a double, a ptr as an int64 (0x123456789 is 4886718345), and undefined has no payload.
    const SCase cases[] = {
        {"number", Real(1.5), "i 0\n" + D(1.5)},
        {"bool", ScriptValue::FromBool(true), "i 13\n" + D(1.0)},
        {"string", Text("h\xC3\xA9"), "i 1\ns 68c3a9\n"},
        {"absent text", Text(nullptr), "i 1\ns -\n"},
        {"ptr", Pointer(0x123456789), "i 3\nq 4886718345\n"},
        {"int32", Int32(-7), "i 7\ni -7\n"},
        {"int64", Int64(-9000000000), "i 10\nq -9000000000\n"},
        {"undefined", ScriptValue(), "i 5\n"},
        {"nested array with an empty row",
         nested,
         "i 2\ni 3\n"
         "i 2\ni 0\n" + D(1) + "i 2\ni 1\ni 1\ni 1\ns 78\n"
         "i 0\n"
         "i 1\ni 7\ni -7\n"},
    };
    for (const SCase& c : cases) {
        const std::string hex = Encoded({c.value});
        EXPECT_EQ(hex, Fixture(c.lines)) << c.what;
        const std::vector<ScriptValue> back = Decoded(hex, 1, DS_FORMAT_CURRENT);
        EXPECT_EQ(back[0].kind, c.value.kind) << c.what;
        // Encoding the value read back and comparing the bytes covers nested contents too, which
        // DS_CompareValues would not, as it tells arrays apart by identity.
        EXPECT_EQ(Encoded(back), hex) << c.what << " reads back to an equal value";
        if (back[0].kind == KIND_ARRAY) {
            EXPECT_TRUE(Array_Validate(back[0].arr));
            EXPECT_EQ(back[0].arr->owner, nullptr) << "the value read into may be a slot";
        }
    }
}

TEST_F(DSValueTest, MarkedValueWritesItsKindWordAloneAndReadsUndefined)
{
    // DebugConsole is a global that is about to point at a console on this stack, so the guard is
    // taken before it changes.
    CConsoleStateGuard guard;
    CRecordingConsole log;
    DebugConsole = &log;
    // The word is -2147483648 as an int32, the top bit alone, since KIND_NUMBER is 0. Its payload
    // 3 is not written, so the marked value takes 4 bytes and the number 7 follows directly.
    const std::string hex = Encoded({WithKindWord(DS_MARK_MAP | KIND_NUMBER, 3), Real(7)});
    EXPECT_EQ(hex, Fixture("i -2147483648\ni 0\n" + D(7)));
    EXPECT_TRUE(log.Holds("Attempting to WriteValue for unsupported type -2147483648\n")) << log.text;

    // Drops the message from writing, so the exact comparison below sees only what reading logged.
    log.text.clear();
    const std::vector<ScriptValue> back = Decoded(hex, 2, DS_FORMAT_CURRENT);
    EXPECT_EQ(back[0].kind, uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(back[1].real, 7.0) << "the next value stays aligned";
    EXPECT_EQ(log.text, "Attempting to ReadValue for unsupported type -2147483648\n");
}

// In every format a text can only make number, string, array, ptr,
// undefined, int32, int64 and bool: any other kind word, and every marked
// one, reads as undefined with its marks gone, so that no text makes a null
// object or a value claiming to own a list or map.
TEST_F(DSValueTest, KindsWithoutADecodingReadUndefinedInEveryFormat)
{
    CConsoleStateGuard guard;
    DummyConsole quiet;
    DebugConsole = &quiet;
    // Besides kinds that have no decoding there is 99, and a marked KIND_INT32, which would decode
    // if the mark were simply masked off.
    const uint32_t words[] = {KIND_VEC3, KIND_OBJECT, KIND_VEC4, KIND_VEC44, KIND_ACCESSOR, KIND_NULL,
                              KIND_ITERATOR, KIND_UNSET, 99, DS_MARK_LIST, DS_MARK_MAP | KIND_INT32,
                              DS_MARK_LIST | DS_MARK_MAP};
    for (uint32_t word : words) {
        char lines[64];
        snprintf(lines, sizeof lines, "i %d\n", int32_t(word));
        // The double and the string are there for the legacy format, which consumes both after the
        // kind word. The other two formats leave them unread.
        const std::string hex = Fixture(lines + D(2.0) + "s -\n");
        for (DSValueFormat format : {DS_FORMAT_CURRENT, DS_FORMAT_PREVIOUS, DS_FORMAT_LEGACY}) {
            SRecord record(hex);
            // The target starts with a string and a flag, so the checks below show that the read
            // replaces the old kind, flags and payload and does not just leave a fresh value
            // undefined.
            ScriptValue v = Text("old");
            v.flags = VALUE_FLAG_WRITABLE;
            DS_ReadValue(&v, &record.stream, format);
            EXPECT_EQ(v.kind, uint32_t(KIND_UNDEFINED)) << "format " << format << " word " << word;
            EXPECT_EQ(v.flags, 0u);
            EXPECT_EQ(v.i64, 0);
        }
    }
}

TEST_F(DSValueTest, PreviousAndLegacyFormats)
{
    // Previous: int32 keeps its kind with 0 and takes no payload bytes.
    std::vector<ScriptValue> back = Decoded(Fixture("i 7\ni 0\n" + D(2.5) + "i 1\ns 6869\ni 13\ni 5\n"), 4,
                                            DS_FORMAT_PREVIOUS);
    // The word after kind 7 is already the next value's kind 0. Had the int32 taken a payload,
    // back[1] could not read as 2.5.
    EXPECT_EQ(back[0].kind, uint32_t(KIND_INT32));
    EXPECT_EQ(back[0].i32, 0);
    EXPECT_EQ(back[1].real, 2.5);
    EXPECT_STREQ(ScriptValue_GetText(&back[2]), "hi");
    // The bool takes no payload either and reads as 0. The closing "i 5" lies beyond the four
    // values asked for.
    EXPECT_EQ(back[3].kind, uint32_t(KIND_BOOL));
    EXPECT_EQ(back[3].real, 0.0);

    // Legacy: kind word, double and string are all consumed for each value.
    back = Decoded(Fixture("i 1\n" + D(9) + "s 6869\ni 0\n" + D(2.5) + "s 787878\ni 7\n" + D(-3.7) + "s -\n"), 3,
                   DS_FORMAT_LEGACY);
    // The kind decides which field counts: the string drops its 9, and the number drops "787878".
    // The int32 comes from the double, truncated toward zero, so -3.7 gives -3.
    EXPECT_STREQ(ScriptValue_GetText(&back[0]), "hi");
    EXPECT_EQ(back[1].kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(back[1].real, 2.5);
    EXPECT_EQ(back[2].kind, uint32_t(KIND_INT32));
    EXPECT_EQ(back[2].i32, -3);
}

TEST_F(DSValueTest, CutShortRecordsReadAsZeros)
{
    // A string longer than the bytes left reads as the empty string and
    // nothing after it is trusted; values past the end read as 0.
    const std::vector<ScriptValue> back = Decoded(Fixture("i 1\ni 50\ni 0\n" + D(1)), 3, DS_FORMAT_CURRENT);
    // The length claims 50 bytes but only 12 remain, a kind word and a double. Those 12 are not
    // decoded as the next value, which is why back[1] is 0 and not 1.
    EXPECT_STREQ(ScriptValue_GetText(&back[0]), "");
    EXPECT_EQ(back[1].kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(back[1].real, 0.0);
    EXPECT_EQ(back[2].real, 0.0);
}

// Counts of rows and row lengths that the bytes left cannot hold refuse the
// text before anything is sized from them (a 2^31 - 1 row table would stop
// the sanitizer build).
TEST_F(DSValueTest, BadArrayCountsAreRefused)
{
    std::string deep;
    // Each pass adds an array of one row with one element, the next level down. The <= makes one
    // level more than kSerialiseMaxDepth, the first depth that must be refused.
    for (int i = 0; i <= kSerialiseMaxDepth; ++i) deep += "i 2\ni 1\ni 1\n";
    deep += "i 5\n";
    struct SCase {
        const char* what;
        std::string lines;
        bool fits;
    };
    // Each row needs at least its own 4-byte length. With 8 bytes after the count, 2 rows is the
    // largest count that fits, and two empty rows use it up exactly. In the last case the string's
    // bytes would be -1 if misread as a count.
    const SCase cases[] = {
        {"negative row count", "i 2\ni -1\n", false},
        {"row count beyond the bytes", "i 2\ni 2147483647\ni 0\n", false},
        {"row count of the bytes left", "i 2\ni 2\ni 0\ni 0\n", true},
        {"negative row length", "i 2\ni 1\ni -5\n", false},
        {"row length beyond the bytes", "i 2\ni 1\ni 2147483647\ni 5\n", false},
        {"nested too deep", deep, false},
        {"a bad count inside a string's bytes is not one", "i 1\ns ffffffff\n", true},
    };
    for (const SCase& c : cases) {
        SRecord record(Fixture(c.lines));
        EXPECT_EQ(DS_CheckValues(&record.stream, 1, DS_FORMAT_CURRENT), c.fits) << c.what;
        // None of these records holds an int32 or a bool value, whose payloads differ between the
        // two formats, so both must give the same answer.
        EXPECT_EQ(DS_CheckValues(&record.stream, 1, DS_FORMAT_PREVIOUS), c.fits) << c.what;
        EXPECT_EQ(record.stream.GetPosition(), 0) << "the check restores the position";
        ScriptValue v;
        // Reads even after a failed check: the reader must itself end with undefined, not a
        // half-built array. It relies on the check having put the position back to 0.
        DS_ReadValue(&v, &record.stream, DS_FORMAT_CURRENT);
        if (!c.fits) {
            EXPECT_EQ(v.kind, uint32_t(KIND_UNDEFINED)) << c.what;
        }
    }

    // Four bytes are left and the smallest value is a bare kind word, so one value fits and two
    // would need 8 bytes.
    SRecord four(Fixture("i 5\n"));
    EXPECT_TRUE(DS_CountFits(&four.stream, 1));
    EXPECT_FALSE(DS_CountFits(&four.stream, 2));
    EXPECT_FALSE(DS_CountFits(&four.stream, -1));
    EXPECT_FALSE(DS_CheckValues(&four.stream, 2, DS_FORMAT_CURRENT)) << "the count itself must fit";
    // At the end of the stream a count of zero still fits.
    four.stream.SetPosition(4);
    EXPECT_TRUE(DS_CountFits(&four.stream, 0));
    EXPECT_FALSE(DS_CountFits(&four.stream, 1));
}

TEST_F(DSValueTest, ArrayHoldingItselfIsWrittenAsUndefined)
{
    CConsoleStateGuard guard;
    CRecordingConsole log;
    DebugConsole = &log;
    ScriptValue array = ArrayOf({{0, Real(1)}, {1, Real(2)}});
    // Element 1 now refers to the array's own record, a cycle that a plain recursive write would
    // follow without end. The writer puts undefined ("i 5") in its place and logs it.
    Array_SetElement(&array, &array, 1);
    EXPECT_EQ(Encoded({array}), Fixture("i 2\ni 1\ni 2\ni 0\n" + D(1) + "i 5\n"));
    EXPECT_TRUE(log.Holds("holds itself")) << log.text;
    // Breaks the cycle by hand. Otherwise the array would keep a reference to itself, its count
    // would not reach zero, and it would leak.
    DS_ReleaseSlot(Array_ElementOrNull(&array, 1));
}

TEST_F(DSValueTest, RecordTexts)
{
    struct SCase {
        const char* text;
        bool legacy;
        bool opens;
        DSValueFormat format;
    };
    // The first four bytes are the version, low byte first: 66000000 is 102, the version passed to
    // DS_OpenRecord. 101 opens as previous, or as legacy when that flag is set, while 100 and 103
    // are refused. So are an odd number of digits, non-hexadecimal characters, and empty or null
    // text.
    const SCase cases[] = {
        {"66000000", false, true, DS_FORMAT_CURRENT},
        {"65000000", false, true, DS_FORMAT_PREVIOUS},
        {"65000000", true, true, DS_FORMAT_LEGACY},
        {"6600000005000000", false, true, DS_FORMAT_CURRENT},
        {"64000000", false, false, DS_FORMAT_CURRENT},
        {"67000000", false, false, DS_FORMAT_CURRENT},
        {"", false, false, DS_FORMAT_CURRENT},
        {nullptr, false, false, DS_FORMAT_CURRENT},
        {"6600000", false, false, DS_FORMAT_CURRENT},
        {"66000000ZZ", false, false, DS_FORMAT_CURRENT},
        {"hello", true, false, DS_FORMAT_CURRENT},
    };
    for (const SCase& c : cases) {
        CStream stream;
        DSValueFormat format = DS_FORMAT_CURRENT;
        EXPECT_EQ(DS_OpenRecord(c.text, &stream, 102, c.legacy, &format), c.opens) << (c.text ? c.text : "null");
        if (c.opens) {
            EXPECT_EQ(format, c.format) << c.text;
            // The stream is left just past the version word, ready for the first value.
            EXPECT_EQ(stream.GetPosition(), 4);
        }
    }

    CStream empty;
    char* text = DS_StreamToText(&empty);
    // A stream with no bytes gives an allocated empty string, not null, and the caller still has
    // to free it.
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    MemoryManager_Free(text);
}
