/*
 * Exercises the shared, reference-counted arrays that a ScriptValue can hold, through reads,
 * writes, whole-array assignment and number conversion. One int32_t index addresses a cell:
 * dividing by the row stride gives the row and the remainder gives the column. Copying a value
 * shares its record, and a write through a holder that is not the record's owner first detaches
 * that holder onto its own copy. Most tests therefore check the record pointer, refCount and owner
 * besides the contents. Failed accesses report through the last error text or the global
 * ArrayAccessError, which tests clear before the call they check.
 */
#include "Base/Array.h"

#include <string>

#include <gtest/gtest.h>

#include "Code/Code_Error.h"
#include "ValueTestSupport.h"

namespace {

ScriptValue Num(double d)
{
    return ScriptValue::FromReal(d);
}

// Element i read through Array_GetElement, as a number.
double ElementOf(ScriptValue* array, int32_t index)
{
    // A failed read still leaves the number 0 in out, so after the expectation fails the
    // conversion has a defined value to return.
    ScriptValue out;
    EXPECT_TRUE(Array_GetElement(&out, array, index)) << index;
    return ScriptValue_ToReal(&out);
}

// The source dies when this returns, so what the tests read afterwards is what the array itself
// kept.
void Store(ScriptValue* target, double d, int32_t index)
{
    ScriptValue source = Num(d);
    Array_AssignElement(target, &source, index);
}

TEST(ArrayTest, WritingToAnUndefinedVariableMakesAnArray)
{
    // Writing column 5 gives the row length 6, and the skipped columns 0 to 4 become real zeros
    // with no flags.
    ScriptValue a;
    Store(&a, 1, 5);
    ASSERT_EQ(a.kind, uint32_t(KIND_ARRAY));
    ASSERT_EQ(a.arr->rowCount, 1);
    ASSERT_EQ(a.arr->rows[0].length, 6);
    for (int32_t c = 0; c < 5; ++c) {
        EXPECT_EQ(a.arr->rows[0].elements[c].kind, uint32_t(KIND_NUMBER));
        EXPECT_EQ(a.arr->rows[0].elements[c].real, 0.0);
        EXPECT_EQ(a.arr->rows[0].elements[c].flags, 0u);
    }
    EXPECT_EQ(a.arr->rows[0].elements[5].real, 1.0);
    EXPECT_EQ(a.arr->owner, &a);
    EXPECT_TRUE(Array_Validate(a.arr));

    ScriptValue b;
    // An index equal to the stride is row 1, column 0. Row 0 then exists with length 0 and a null
    // elements pointer, so code that walks rows has to check the length first.
    Store(&b, 1, kArrayRowLength);
    ASSERT_EQ(b.arr->rowCount, 2);
    EXPECT_EQ(b.arr->rows[0].length, 0);
    EXPECT_EQ(b.arr->rows[0].elements, nullptr);
    EXPECT_EQ(b.arr->rows[1].length, 1);
    EXPECT_EQ(ElementOf(&b, kArrayRowLength), 1.0);
    EXPECT_TRUE(Array_Validate(b.arr));

    // A string variable is released and becomes an array.
    ScriptValue s = MakeString("gone");
    // The flag is set so that the check below can show that turning into an array clears it.
    s.flags = VALUE_FLAG_WRITABLE;
    Store(&s, 2, 0);
    EXPECT_EQ(s.kind, uint32_t(KIND_ARRAY));
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(TextOf(s), "{ { 2 },  }");
}

TEST(ArrayTest, CopyOnWriteAndTheOwnersWrites)
{
    ScriptValue a = MakeArray({{Num(1), Num(2)}});
    ScriptValue b;
    ScriptValue c;
    // Assignment adds a reference but does not move ownership: three holders, with a still the
    // owner.
    b = a;
    c = a;
    ASSERT_EQ(b.arr, a.arr);
    EXPECT_EQ(a.arr->refCount, 3);
    EXPECT_EQ(a.arr->owner, &a);

    // Since b is not the owner, this write gives it a record of its own with count 1, and the
    // shared count falls from 3 to 2.
    Store(&b, 9, 0);
    EXPECT_NE(b.arr, a.arr);
    EXPECT_EQ(b.arr->owner, &b);
    EXPECT_EQ(b.arr->refCount, 1);
    EXPECT_EQ(a.arr->refCount, 2);
    EXPECT_EQ(ElementOf(&a, 0), 1.0);
    EXPECT_EQ(TextOf(b), "{ { 9,2 },  }");

    // The owner writes in place: the sharer sees it until it writes itself.
    Store(&a, 7, 0);
    EXPECT_EQ(c.arr, a.arr);
    EXPECT_EQ(ElementOf(&c, 0), 7.0);
    // c detaches only now, after a wrote 7 in place, so its copy starts as 7,2 and becomes 7,8.
    Store(&c, 8, 1);
    EXPECT_NE(c.arr, a.arr);
    EXPECT_EQ(TextOf(a), "{ { 7,2 },  }");
    EXPECT_EQ(TextOf(c), "{ { 7,8 },  }");

    // Array_GetElementForWrite follows the same rule.
    ScriptValue d = a;
    // The detach happens in this call, before anything is stored, so the returned slot already
    // lies in d's own record.
    ScriptValue* slot = Array_GetElementForWrite(&d, 1);
    ASSERT_NE(slot, nullptr);
    *slot = Num(5);
    EXPECT_NE(d.arr, a.arr);
    EXPECT_EQ(TextOf(a), "{ { 7,2 },  }");
    EXPECT_EQ(TextOf(d), "{ { 7,5 },  }");
}

TEST(ArrayTest, ReleasingTheOwnerLeavesTheRecordToItsSharer)
{
    ScriptValue a = MakeArray({{Num(1)}});
    ScriptValue b = a;
    // This raw pointer adds no reference; it stays valid below because b still holds the record.
    RefCountedArray* record = a.arr;
    // The owner has to be cleared here, or the record would go on naming a variable that no longer
    // holds it.
    a = ScriptValue();
    EXPECT_EQ(record->owner, nullptr);
    EXPECT_EQ(record->refCount, 1);
    // The only holder writes in place and becomes the owner.
    Store(&b, 3, 0);
    EXPECT_EQ(b.arr, record);
    EXPECT_EQ(record->owner, &b);
}

TEST(ArrayTest, ReleasingTheLastReferenceReleasesTheElements)
{
    ScriptValue text = MakeString("held");
    ScriptValue nested = MakeArray({{Num(1)}});
    {
        // Each store adds one reference to the string and to the nested array. Leaving the scope
        // destroys a, which must give both back.
        ScriptValue a;
        Array_AssignElement(&a, &text, 0);
        Array_AssignElement(&a, &nested, 1);
        EXPECT_EQ(text.str->refCount, 2);
        EXPECT_EQ(nested.arr->refCount, 2);
    }
    EXPECT_EQ(text.str->refCount, 1);
    EXPECT_EQ(nested.arr->refCount, 1);
    EXPECT_STREQ(ScriptValue_GetText(&text), "held");
}

TEST(ArrayTest, CopyIsOneLevelDeep)
{
    ScriptValue inner = MakeArray({{Num(1)}});
    ScriptValue a = MakeArray({{inner, MakeString("s")}});
    ScriptValue b = a;
    // Column 2 is new, and b is not the owner, so the outer record is copied. The copied elements
    // still point at the same string and inner array, whose count is 3: inner, a's element and b's
    // element.
    Store(&b, 5, 2);
    ASSERT_NE(b.arr, a.arr);
    ScriptValue* innerOfA = Array_ElementOrNull(&a, 0);
    ScriptValue* innerOfB = Array_ElementOrNull(&b, 0);
    EXPECT_EQ(innerOfA->arr, innerOfB->arr);
    EXPECT_EQ(inner.arr->refCount, 3);
    EXPECT_EQ(Array_ElementOrNull(&a, 1)->str, Array_ElementOrNull(&b, 1)->str);
    EXPECT_EQ(Array_ElementOrNull(&a, 1)->str->refCount, 2);
    EXPECT_TRUE(Array_Validate(b.arr));
}

TEST(ArrayTest, OutOfBoundsReadsOfGameCode)
{
    ScriptValue a = MakeArray({{Num(1), Num(2), Num(3)}});
    // The division truncates toward zero: -1 is row 0, column -1, while -32000 is row -1, column
    // 0. The row is checked before the column. kArrayNoIndex gets no special treatment on this
    // path and is split like any other number.
    struct {
        int32_t index;
        const char* error;
    } cases[] = {
        {2, ""},
        {3, "second index out of bounds request 0,3 maximum size is 3"},
        {-1, "second index out of bounds request 0,-1 maximum size is 3"},
        {64000, "first index out of bounds request 2 maximum size is 1"},
        {-32000, "first index out of bounds request -1 maximum size is 1"},
        {kArrayNoIndex, "first index out of bounds request -67108 maximum size is 1"},
    };
    for (const auto& c : cases) {
        Error_ClearLastError();
        ScriptValue* element = a.ArrayElementForRead(c.index);
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(Error_GetLastError(), c.error) << c.index;
        EXPECT_EQ(ScriptValue_ToReal(element), c.error[0] == '\0' ? 3.0 : 0.0) << c.index;
    }
    // What is written through a failed read does not last.
    ScriptValue* sink = a.ArrayElementForRead(99);
    *sink = MakeString("dropped");
    EXPECT_EQ(a.ArrayElementForRead(98)->kind, uint32_t(KIND_NUMBER));
    EXPECT_EQ(TextOf(a), "{ { 1,2,3 },  }");

    ScriptValue notArray = Num(4);
    Error_ClearLastError();
    // Indexing a non-array hands back the variable itself, with only the error text to tell it
    // from a successful read.
    EXPECT_EQ(notArray.ArrayElementForRead(0), &notArray);
    EXPECT_STREQ(Error_GetLastError(), "trying to index variable that is not an array");
}

TEST(ArrayTest, GetElementFillsTheAccessError)
{
    ScriptValue a = MakeArray({{Num(1), Num(2), Num(3)}, {Num(4)}});
    // An array kind without a record must read as an array of zero rows.
    ScriptValue noRecord;
    noRecord.kind = KIND_ARRAY;
    // The expected values are flag, row, column, rowCount and rowLength. A rowLength of -1 means
    // that the row does not exist, so no length could be taken.
    struct {
        ScriptValue* array;
        int32_t index;
        SArrayAccessError error;
    } cases[] = {
        {&a, -1, {1, 0, -1, 2, 3}},
        {&a, 3, {1, 0, 3, 2, 3}},
        {&a, kArrayRowLength + 1, {1, 1, 1, 2, 1}},
        {&a, 2 * kArrayRowLength, {1, 2, 0, 2, -1}},
        {&a, -32000, {1, -1, 0, 2, -1}},
        {&noRecord, 0, {1, 0, 0, 0, -1}},
    };
    for (const auto& c : cases) {
        ArrayAccessError = SArrayAccessError{};
        // Starting from a string shows that a failed read overwrites the output with the number 0
        // instead of leaving it alone.
        ScriptValue out = MakeString("replaced");
        EXPECT_FALSE(Array_GetElement(&out, c.array, c.index)) << c.index;
        EXPECT_EQ(out.kind, uint32_t(KIND_NUMBER));
        EXPECT_EQ(out.real, 0.0);
        EXPECT_EQ(ArrayAccessError.flag, c.error.flag) << c.index;
        EXPECT_EQ(ArrayAccessError.row, c.error.row) << c.index;
        EXPECT_EQ(ArrayAccessError.column, c.error.column) << c.index;
        EXPECT_EQ(ArrayAccessError.rowCount, c.error.rowCount) << c.index;
        EXPECT_EQ(ArrayAccessError.rowLength, c.error.rowLength) << c.index;
    }

    ScriptValue whole;
    // Here kArrayNoIndex asks for the whole array, which is shared, not copied: the count rises to
    // 2.
    EXPECT_TRUE(Array_GetElement(&whole, &a, kArrayNoIndex));
    EXPECT_EQ(whole.arr, a.arr);
    EXPECT_EQ(a.arr->refCount, 2);

    ScriptValue text = MakeString("plain");
    ScriptValue out;
    Error_ClearLastError();
    // A non-array source is copied out whole and the call returns true even though it sets the
    // error text, so the result alone does not reveal the mistake.
    EXPECT_TRUE(Array_GetElement(&out, &text, 0));
    EXPECT_STREQ(Error_GetLastError(), "trying to index a variable which is not an array");
    EXPECT_STREQ(ScriptValue_GetText(&out), "plain");
}

TEST(ArrayTest, NegativeAndHugeIndicesStayInsideTheArray)
{
    ScriptValue a = MakeArray({{Num(1)}});
    for (int32_t index : {-1, -31999, -32000, -2000000000, kArrayNoIndex}) {
        EXPECT_EQ(Array_GetElementForWrite(&a, index), nullptr) << index;
        ArrayAccessError = SArrayAccessError{};
        // Assigning with kArrayNoIndex would replace the whole variable, so an ordinary negative
        // index takes its place.
        Store(&a, 9, index == kArrayNoIndex ? -5 : index);
        EXPECT_EQ(ArrayAccessError.flag, 1) << index;
    }
    EXPECT_EQ(TextOf(a), "{ { 1 },  }");
    EXPECT_TRUE(Array_Validate(a.arr));

    // The largest index: row 67108, column 27647.
    Store(&a, 6, INT32_MAX);
    // 67108 * 32000 + 27647 is 2147483647, so the row count becomes 67109 and the last row's
    // length 27648.
    ASSERT_EQ(a.arr->rowCount, 67109);
    EXPECT_EQ(a.arr->rows[67108].length, 27648);
    EXPECT_EQ(ElementOf(&a, INT32_MAX), 6.0);
    EXPECT_TRUE(Array_Validate(a.arr));
}

TEST(ArrayTest, StoreAtANegativeColumnStillAddsTheMissingRow)
{
    ScriptValue a = MakeArray({});
    ASSERT_EQ(a.arr->rowCount, 0);
    ScriptValue seven = Num(7);
    ArrayAccessError = SArrayAccessError{};
    // Index -3 is row 0, column -3. The row is added before the column is refused, so the error
    // reports a rowCount of 1 and a rowLength of 0.
    Array_SetElement(&a, &seven, -3);
    EXPECT_EQ(a.arr->rowCount, 1);
    EXPECT_EQ(a.arr->rows[0].length, 0);
    EXPECT_EQ(ArrayAccessError.flag, 1);
    EXPECT_EQ(ArrayAccessError.row, 0);
    EXPECT_EQ(ArrayAccessError.column, -3);
    EXPECT_EQ(ArrayAccessError.rowCount, 1);
    EXPECT_EQ(ArrayAccessError.rowLength, 0);
}

TEST(ArrayTest, StoringAnElementOfTheSameArrayWhileItGrows)
{
    ScriptValue a = MakeArray({{MakeString("first")}});
    // The source points into the very row that must grow from 1 to 5001 elements, so its value has
    // to survive that storage moving.
    Array_AssignElement(&a, a.ArrayElementForRead(0), 5000);
    EXPECT_STREQ(ScriptValue_GetText(Array_ElementOrNull(&a, 5000)), "first");
    EXPECT_EQ(Array_ElementOrNull(&a, 0)->str->refCount, 2);

    ScriptValue b = a;
    // Here the source lies in the record that b is about to leave, as b is not its owner.
    Array_AssignElement(&b, b.ArrayElementForRead(0), 1);
    EXPECT_NE(b.arr, a.arr);
    EXPECT_STREQ(ScriptValue_GetText(Array_ElementOrNull(&b, 1)), "first");
}

TEST(ArrayTest, NestedOwnerFollowsItsSlotWhenTheRowMoves)
{
    ScriptValue a;
    ScriptValue* slot = Array_GetElementForWrite(&a, 0);
    ASSERT_NE(Array_GetElementForWrite(slot, 0), nullptr);
    RefCountedArray* nested = slot->arr;
    EXPECT_EQ(nested->owner, slot);
    // Growing the row may move its elements, which leaves slot unusable. The nested record itself
    // stays put, but its owner must be updated to the new element address, so the check looks
    // element 0 up again.
    ASSERT_NE(Array_GetElementForWrite(&a, 20000), nullptr);
    EXPECT_EQ(nested->owner, Array_ElementOrNull(&a, 0));
}

TEST(ArrayTest, AssignWithoutIndexMakesAnOwnerlessSourceItsOwner)
{
    ScriptValue a = MakeArray({{Num(1)}});
    ScriptValue b = a;
    a = ScriptValue();
    ASSERT_EQ(b.arr->owner, nullptr);
    ScriptValue target = MakeArray({{Num(2)}});
    // Without an index the target drops its own record and shares the source's. Ownership goes to
    // the source b, not to the target.
    Array_AssignElement(&target, &b, kArrayNoIndex);
    EXPECT_EQ(target.arr, b.arr);
    EXPECT_EQ(b.arr->owner, &b);
    EXPECT_EQ(b.arr->refCount, 2);

    ScriptValue number;
    Array_AssignElement(&number, &target, kArrayNoIndex);
    EXPECT_EQ(number.arr, b.arr);
}

TEST(ArrayTest, ConversionsReadElementZeroAsForWriting)
{
    ScriptValue empty = MakeArray({});
    Error_ClearLastError();
    // Conversion fetches element 0 through the write path, so an empty array gains a row with one
    // zero and no error is raised.
    EXPECT_EQ(ScriptValue_ToReal(&empty), 0.0);
    EXPECT_STREQ(Error_GetLastError(), "");
    ASSERT_EQ(empty.arr->rowCount, 1);
    ASSERT_EQ(empty.arr->rows[0].length, 1);
    EXPECT_EQ(empty.arr->rows[0].elements[0].kind, uint32_t(KIND_NUMBER));

    ScriptValue a = MakeArray({{Num(4.5)}});
    ScriptValue shared = a;
    // The same write path makes a non-owner detach, even though the caller only wants to read a
    // number.
    EXPECT_EQ(ScriptValue_ToReal(&shared), 4.5);
    EXPECT_NE(shared.arr, a.arr);

    // An array that holds itself as element 0 converts to 0, and stays as
    // it was: no copy of it is left behind.
    ScriptValue self = MakeArray({{Num(1)}});
    // The record now counts two references, the variable and its own element 0.
    Array_AssignElement(&self, &self, 0);
    EXPECT_EQ(ScriptValue_ToReal(&self), 0.0);
    EXPECT_EQ(self.arr->rows[0].elements[0].arr, self.arr);
    EXPECT_EQ(self.arr->refCount, 2);
    ScriptValue zero = Num(0);
    // Overwriting element 0 breaks the cycle; otherwise the record's reference to itself would
    // keep its count above zero after self is gone.
    Array_AssignElement(&self, &zero, 0);
}

TEST(ArrayTest, ElementOrNull)
{
    ScriptValue a = MakeArray({{Num(1)}});
    ScriptValue number = Num(1);
    ScriptValue unset = ScriptValue::Unset();
    EXPECT_EQ(Array_ElementOrNull(&a, 0), &a.arr->rows[0].elements[0]);
    Error_ClearLastError();
    // Bad indices and non-arrays give null without touching the error text; only the unset value
    // below reports an error.
    for (int32_t index : {1, -1, kArrayRowLength, kArrayNoIndex}) EXPECT_EQ(Array_ElementOrNull(&a, index), nullptr);
    EXPECT_EQ(Array_ElementOrNull(&number, 0), nullptr);
    EXPECT_STREQ(Error_GetLastError(), "");
    EXPECT_EQ(Array_ElementOrNull(&unset, 0), nullptr);
    EXPECT_STREQ(Error_GetLastError(), "ARRAY argument is unset");
}

TEST(ArrayTest, CopyOfNullAndRelease)
{
    EXPECT_EQ(Array_Copy(nullptr, nullptr), nullptr);
    ScriptValue holder;
    RefCountedArray* record = Array_Create(&holder);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->refCount, 1);
    EXPECT_EQ(record->rowCount, 0);
    EXPECT_EQ(record->owner, &holder);
    // The new record starts with one reference, so this release gives up the last one.
    EXPECT_TRUE(Array_Release(record, &holder));
}

}  // namespace
