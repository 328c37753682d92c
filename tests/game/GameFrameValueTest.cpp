// The frame's element and assignment paths: the in-place ones a unit takes
// for an array it owns and for plain values must leave every value as the
// array module's and the value's own operations would.
#include <gtest/gtest.h>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "game/GameFrame.h"

namespace {

double At(ScriptValue& array, int32_t index)
{
    return Game_Real(*Game_Element(&array, index));
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    value.AssignCString(text);
    return value;
}

} // namespace

// The owner writes in place and its sharers see it; a sharer that writes
// gets its own copy first; writing past the end grows the row with zeros.
TEST(GameFrameValues, ElementWritesKeepCopyOnWrite)
{
    ScriptValue owner;
    Game_Assign(Game_ElementForWrite(&owner, 2), 9.0);
    ASSERT_EQ(owner.Kind(), uint32_t(KIND_ARRAY));
    EXPECT_EQ(owner.arr->owner, &owner);
    EXPECT_EQ(At(owner, 0), 0.0);
    EXPECT_EQ(At(owner, 2), 9.0);

    ScriptValue sharer(owner);
    Game_Assign(Game_ElementForWrite(&owner, 1), 7.0);
    EXPECT_EQ(sharer.arr, owner.arr);
    EXPECT_EQ(At(sharer, 1), 7.0) << "the owner writes in place";

    Game_Assign(Game_ElementForWrite(&sharer, 0), 5.0);
    EXPECT_NE(sharer.arr, owner.arr) << "a sharer writes into its own copy";
    EXPECT_EQ(At(sharer, 0), 5.0);
    EXPECT_EQ(At(owner, 0), 0.0);
    EXPECT_EQ(owner.arr->refCount, 1);

    Game_Assign(Game_ElementForWrite(&owner, 5), 3.0);
    EXPECT_EQ(owner.arr->rows[0].length, 6);
    EXPECT_EQ(At(owner, 4), 0.0);
    EXPECT_EQ(At(owner, 5), 3.0);
    EXPECT_EQ(Game_ElementForWrite(&owner, -1), nullptr) << "a negative index gives no slot";
}

// A read through a value whose record has no owner makes it the owner, as
// the general read does.
TEST(GameFrameValues, AReadAdoptsAnOwnerlessRecord)
{
    ScriptValue array;
    Game_Assign(Game_ElementForWrite(&array, 0), 4.0);
    array.arr->owner = nullptr;
    EXPECT_EQ(At(array, 0), 4.0);
    EXPECT_EQ(array.arr->owner, &array);
}

// Plain values are copied with their flags; a cell holding a text releases
// it; texts and arrays are shared by reference; a value assigned to itself
// stays.
TEST(GameFrameValues, AssignmentCopiesPlainValuesAndSharesRecords)
{
    ScriptValue flagged = ScriptValue::FromInt32(12);
    flagged.flags = VALUE_FLAG_ENUMERABLE;
    ScriptValue cell = ScriptValue::FromReal(1);
    Game_Assign(&cell, flagged);
    EXPECT_EQ(cell.Kind(), uint32_t(KIND_INT32));
    EXPECT_EQ(cell.i32, 12);
    EXPECT_EQ(cell.flags, VALUE_FLAG_ENUMERABLE);

    ScriptValue text = Text("pad");
    Game_Assign(&cell, text);
    EXPECT_EQ(cell.str, text.str);
    EXPECT_EQ(text.str->refCount, 2);
    Game_Assign(&cell, ScriptValue());
    EXPECT_EQ(cell.Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(text.str->refCount, 1) << "the cell let its text go";

    Game_Assign(&text, text);
    EXPECT_STREQ(ScriptValue_GetText(&text), "pad");
    EXPECT_EQ(text.str->refCount, 1);

    ScriptValue array;
    Game_Assign(Game_ElementForWrite(&array, 0), 2.0);
    Game_Assign(&cell, array);
    EXPECT_EQ(cell.arr, array.arr);
    EXPECT_EQ(array.arr->refCount, 2);
    Game_Assign(&cell, 0.0);
    EXPECT_EQ(array.arr->refCount, 1);
}
