// The type tests and the array built-ins. The array built-ins work on the
// record their first argument holds, which is the caller's own: an argument
// is a shallow copy of the caller's value, so a store here changes the array
// the caller's variable holds, without the copy on write of assignment.
//
// The type tests and the plain reads and writes compare the whole kind word,
// so a ds_list or ds_map element marked as a nested structure is no kind at
// all to them; typeof, array_equals and array_copy look at the low 24 bits.
#include "Function/Function_Math.h"

#include <algorithm>
#include <cstdint>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Support/Support_Data_Structures/DS_Value.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

void SetIsKind(ScriptValue* result, const ScriptValue* args, uint32_t kind)
{
    SetReal(result, args[0].kind == kind ? 1.0 : 0.0);
}

// ============================================================ records

// The record of a value whose whole kind word is array; null for any other
// value and for an array value without one.
const RefCountedArray* RecordOf(const ScriptValue& value)
{
    return value.kind == KIND_ARRAY ? value.arr : nullptr;
}

int32_t RowCountOf(const RefCountedArray* record)
{
    return record != nullptr ? record->rowCount : 0;
}

// -1 for a row the record does not have.
int32_t RowLengthOf(const RefCountedArray* record, int32_t row)
{
    return row >= 0 && row < RowCountOf(record) ? record->rows[row].length : -1;
}

// The flat index of (i, j); false when it lies outside the 32-bit range
// that flat indices live in, where no element can be.
bool FlatIndex2D(int32_t i, int32_t j, int32_t* flat)
{
    const int64_t index = int64_t(i) * kArrayRowLength + j;
    if (index < INT32_MIN || index > INT32_MAX) return false;
    *flat = int32_t(index);
    return true;
}

// A copy of the element, or the number 0 when there is none.
void CopyElementOrZero(ScriptValue* result, ScriptValue* array, int32_t index)
{
    const ScriptValue* element = Array_ElementOrNull(array, index);
    if (element != nullptr)
        result->Assign(*element);
    else
        SetReal(result, 0.0);
}

// ============================================================= writes

struct SWriter {
    const char* name;
    int32_t argumentCount;
};

constexpr SWriter kSet1D{"array_set", 3};
constexpr SWriter kSet2D{"array_set_2d", 4};

// The argument checks of the writing built-ins; each failure is fatal and
// nothing is read or stored after it.
bool CheckWritable(const ScriptValue* args, int32_t argc, const SWriter& writer)
{
    if (argc >= 1 && args[0].kind != KIND_ARRAY) {
        Error_Fatal("%s :: argument 0 is not an array", writer.name);
        return false;
    }
    if (argc != writer.argumentCount || args[0].arr == nullptr) {
        Error_Fatal("%s :: takes %d arguments", writer.name, writer.argumentCount);
        return false;
    }
    return true;
}

// What a writing built-in answers besides its store.
enum EWriteResult { WRITE_RESULT_NONE, WRITE_RESULT_STORED, WRITE_RESULT_OLD };

void Set1D(ScriptValue* result, int32_t argc, ScriptValue* args, EWriteResult answer)
{
    if (!CheckWritable(args, argc, kSet1D)) return;
    if (answer == WRITE_RESULT_STORED) result->Assign(args[2]);
    Array_SetElement(&args[0], &args[2], ZQGetInt32(args, 1));
}

void Set2D(ScriptValue* result, int32_t argc, ScriptValue* args, EWriteResult answer)
{
    if (!CheckWritable(args, argc, kSet2D)) return;
    const int32_t i = ZQGetInt32(args, 1);
    const int32_t j = ZQGetInt32(args, 2);
    int32_t flat = 0;
    const bool addressable = FlatIndex2D(i, j, &flat);
    if (answer == WRITE_RESULT_OLD) {
        if (addressable)
            CopyElementOrZero(result, &args[0], flat);
        else
            SetReal(result, 0.0);
    }
    if (answer == WRITE_RESULT_STORED) result->Assign(args[3]);
    if (addressable) Array_SetElement(&args[0], &args[3], flat);
}

// ============================================================ compare

bool SameContents(const RefCountedArray* a, const RefCountedArray* b)
{
    if (RowCountOf(a) != RowCountOf(b)) return false;
    for (int32_t r = 0; r < RowCountOf(a); ++r) {
        const ArrayRow& rowA = a->rows[r];
        const ArrayRow& rowB = b->rows[r];
        if (rowA.length != rowB.length) return false;
        for (int32_t c = 0; c < rowA.length; ++c)
            if (DS_CompareValues(&rowB.elements[c], &rowA.elements[c], Math_Epsilon) != 0) return false;
    }
    return true;
}

// =============================================================== copy

// Copies the source elements that exist at sourceIndex + k, for k from 0 to
// length - 1, to destIndex + k. Within one array a copy toward lower
// indices runs upward and any other runs downward, so that each source
// element is read before a store can overwrite it; a store that grows a
// row only adds elements below the one it stores, which no later read in
// that order reaches unless it existed already. The result is the copy of
// the source range as it was before the first store.
void CopyRange(ScriptValue* dest, int32_t destIndex, ScriptValue* source, int32_t sourceIndex, int32_t length)
{
    // Only flat indices from 0 to the end of the last row, within the 32-bit
    // range, can hold an element.
    const int64_t end = std::min(int64_t(RowCountOf(source->arr)) * kArrayRowLength, int64_t(INT32_MAX) + 1);
    const int64_t first = std::max<int64_t>(0, -int64_t(sourceIndex));
    const int64_t last = std::min<int64_t>(length, end - sourceIndex);
    const bool upward = dest->arr == source->arr && destIndex < sourceIndex;
    for (int64_t step = 0; step < last - first; ++step) {
        const int64_t k = upward ? first + step : last - 1 - step;
        const int64_t to = destIndex + k;
        const ScriptValue* element = Array_ElementOrNull(source, int32_t(sourceIndex + k));
        if (element != nullptr && to <= INT32_MAX) Array_SetElement(dest, element, int32_t(to));
    }
}

}  // namespace

// ========================================================= type tests

void F_IsBool(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_BOOL);
}

void F_IsReal(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_NUMBER);
}

void F_IsString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_STRING);
}

void F_IsArray(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_ARRAY);
}

void F_IsUndefined(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_UNDEFINED);
}

void F_IsInt32(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_INT32);
}

void F_IsInt64(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_INT64);
}

void F_IsPtr(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_PTR);
}

void F_IsVec3(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_VEC3);
}

void F_IsVec4(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_VEC4);
}

void F_IsMatrix(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetIsKind(result, args, KIND_VEC44);
}

void F_Typeof(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The argument's payload under its plain kind. The probe never owns
    // what the payload refers to, so it is cleared before it goes.
    ScriptValue probe;
    probe.i64 = args[0].i64;
    probe.kind = args[0].Kind();
    const char* name = ScriptValue_KindName(&probe);
    probe.kind = KIND_UNDEFINED;
    ScriptValue_SetString(result, name);
}

// ============================================================= arrays

void F_ArrayLength1d(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::max(RowLengthOf(RecordOf(args[0]), 0), 0));
}

void F_ArrayLength2d(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, std::max(RowLengthOf(RecordOf(args[0]), ZQGetInt32(args, 1)), 0));
}

void F_ArrayHeight2d(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, argc == 1 ? RowCountOf(RecordOf(args[0])) : 0);
}

void F_ArrayGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 2 || args[0].kind != KIND_ARRAY) return;
    const int32_t index = ZQGetInt32(args, 1);
    if (index == kArrayNoIndex) {
        result->Assign(args[0]);
        return;
    }
    if (const ScriptValue* element = Array_ElementOrNull(&args[0], index)) {
        result->Assign(*element);
        return;
    }
    const int32_t row = index / kArrayRowLength;
    Error_Fatal("array_get :: Index [%d,%d] out of range [%d,%d]", row, index % kArrayRowLength,
                RowCountOf(args[0].arr), RowLengthOf(args[0].arr, row));
    SetReal(result, 0.0);
}

void F_ArraySet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    Set1D(result, argc, args, WRITE_RESULT_NONE);
}

void F_ArraySetPre(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    Set1D(result, argc, args, WRITE_RESULT_STORED);
}

// Reads before it checks as array_set does: the element is read from any
// array, and only then a missing record or a wrong count stops the store.
void F_ArraySetPost(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc < 3) return;
    if (args[0].kind != KIND_ARRAY) {
        Error_Fatal("trying to index a variable which is not an array");
        return;
    }
    const int32_t index = ZQGetInt32(args, 1);
    CopyElementOrZero(result, &args[0], index);
    if (CheckWritable(args, argc, kSet1D)) Array_SetElement(&args[0], &args[2], index);
}

void F_ArrayGet2D(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc != 3 || args[0].kind != KIND_ARRAY) return;
    const int32_t i = ZQGetInt32(args, 1);
    const int32_t j = ZQGetInt32(args, 2);
    int32_t flat = 0;
    if (FlatIndex2D(i, j, &flat))
        CopyElementOrZero(result, &args[0], flat);
    else
        SetReal(result, 0.0);
}

void F_ArraySet2D(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    Set2D(result, argc, args, WRITE_RESULT_NONE);
}

void F_ArraySet2DPre(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    Set2D(result, argc, args, WRITE_RESULT_STORED);
}

void F_ArraySet2DPost(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    Set2D(result, argc, args, WRITE_RESULT_OLD);
}

void F_ArrayEquals(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    *result = ScriptValue::FromBool(false);
    if (argc != 2) {
        Error_Fatal("array_equals :: takes 2 arguments");
        return;
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (args[i].Kind() != KIND_ARRAY) {
            Error_Fatal("array_equals :: argument %d is not an array", i);
            return;
        }
    }
    *result = ScriptValue::FromBool(SameContents(args[0].arr, args[1].arr));
}

// Filled from the highest index down, so each row is sized once. Without a
// value only the last index is stored: growth makes the elements before it
// in that row the number 0, and earlier rows stay empty.
void F_ArrayCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    const int32_t count = argc >= 1 ? ZQGetInt32(args, 0) : 0;
    *result = ScriptValue();
    RefCountedArray* record = Array_Create(result);
    if (record == nullptr) return;
    result->kind = KIND_ARRAY;
    result->arr = record;
    if (count <= 0) return;
    if (argc < 2) {
        const ScriptValue zero = ScriptValue::FromReal(0.0);
        Array_SetElement(result, &zero, count - 1);
        return;
    }
    for (int32_t i = count - 1; i >= 0; --i) Array_SetElement(result, &args[1], i);
}

void F_ArrayCopy(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (argc != 5) {
        Error_Fatal("array_copy :: takes 5 arguments");
        return;
    }
    const int32_t arrays[] = {0, 2};
    for (int32_t i : arrays) {
        if (args[i].Kind() != KIND_ARRAY) {
            Error_Fatal("array_copy :: argument %d is not an array", i);
            return;
        }
    }
    const int32_t destIndex = ZQGetInt32(args, 1);
    const int32_t sourceIndex = ZQGetInt32(args, 3);
    const int32_t length = ZQGetInt32(args, 4);
    if (length <= 0) return;
    // The argument is a copy that holds no reference, and the source may be
    // held only by an element of the destination that the copy overwrites.
    ScriptValue source;
    ScriptValue_Hold(&source, &args[2]);
    CopyRange(&args[0], destIndex, &source, sourceIndex, length);
}
