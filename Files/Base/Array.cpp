/*
 * Splits flat indices into row and column, reads and writes elements of shared arrays, and decides
 * when a write needs its own copy. Writes that must respect sharing pass through WritableRecord,
 * which settles which record may change, and then GrowToSlot, which extends the row table and the
 * row. Reads use the same split with a range check, and a miss is noted in ArrayAccessError,
 * reported through Error_Fatal or answered with null. Array_SetElement skips the copy step, so a
 * caller that needs it runs WritableRecord first, as Array_AssignElement does.
 */
#include "Base/Array.h"

#include <new>

#include "Base/Errors.h"
#include "Platform/MemoryManager.h"

SArrayAccessError ArrayAccessError;

namespace {

struct SIndex {
    int32_t row;
    int32_t column;
};

// Index 64005 gives row 2, column 5. Index -5 gives row 0, column -5, and -32001 gives row -1,
// column -1, so both parts need a sign test.
SIndex SplitIndex(int32_t index)
{
    return SIndex{index / kArrayRowLength, index % kArrayRowLength};
}

int32_t RowLength(const RefCountedArray* record, int32_t row)
{
    if (record == nullptr || row < 0 || row >= record->rowCount) return -1;
    return record->rows[row].length;
}

bool InRange(const RefCountedArray* record, SIndex at)
{
    // A missing row has length -1, so no column from 0 up passes for it.
    return at.column >= 0 && at.column < RowLength(record, at.row);
}

// Notes the miss without reporting it. With one row of 3 elements, index 5 records row 0, column 5
// and rowLength 3, while index 32000 records row 1, column 0 and rowLength -1.
void RecordAccessError(const RefCountedArray* record, SIndex at)
{
    ArrayAccessError.flag = 1;
    ArrayAccessError.row = at.row;
    ArrayAccessError.column = at.column;
    ArrayAccessError.rowCount = record != nullptr ? record->rowCount : 0;
    ArrayAccessError.rowLength = RowLength(record, at.row);
}

void SetNumberZero(ScriptValue* elements, int32_t from, int32_t to)
{
    for (int32_t k = from; k < to; ++k) {
        elements[k].i64 = 0;
        elements[k].flags = 0;
        elements[k].kind = KIND_NUMBER;
    }
}

// Nested arrays owned by the slots of a row that moved are owned by the
// slots' new places, so that no later value at an old address passes for
// their owner.
void MoveOwners(ScriptValue* elements, int32_t n, uintptr_t oldBase)
{
    for (int32_t k = 0; k < n; ++k) {
        RefCountedArray* nested = elements[k].Kind() == KIND_ARRAY ? elements[k].arr : nullptr;
        // The old block may be gone, so its address is only compared as a number. Any other owner
        // is not this slot and stays as it is.
        if (nested != nullptr && reinterpret_cast<uintptr_t>(nested->owner) == oldBase + k * sizeof(ScriptValue)) {
            nested->owner = &elements[k];
        }
    }
}

// Grows the row table so that `row` exists; new rows are empty. False when
// no memory is left.
bool EnsureRow(RefCountedArray* record, int32_t row)
{
    // A negative row would pass this test too, so callers check the sign first.
    if (row < record->rowCount) return true;
    auto* rows = static_cast<ArrayRow*>(
        MemoryManager_Realloc(record->rows, uint64_t(row + 1) * sizeof(ArrayRow), __FILE__, __LINE__));
    if (rows == nullptr) return false;
    // Going from 1 row to row 3 fills entries 1 to 3. The count rises only afterwards, so
    // FreeRecord never walks an unset entry.
    for (int32_t r = record->rowCount; r <= row; ++r) rows[r] = ArrayRow{0, nullptr};
    record->rows = rows;
    record->rowCount = row + 1;
    return true;
}

// Grows a row so that `column` exists; new elements are the number 0.
bool EnsureColumn(ArrayRow* row, int32_t column)
{
    if (column < row->length) return true;
    auto oldBase = reinterpret_cast<uintptr_t>(row->elements);
    auto* elements = static_cast<ScriptValue*>(
        MemoryManager_Realloc(row->elements, uint64_t(column + 1) * sizeof(ScriptValue), __FILE__, __LINE__));
    if (elements == nullptr) return false;
    if (reinterpret_cast<uintptr_t>(elements) != oldBase) MoveOwners(elements, row->length, oldBase);
    // Writing column 9 of a row with 3 elements zeroes 3 to 9 and makes the length 10, exactly
    // what was asked for.
    SetNumberZero(elements, row->length, column + 1);
    row->elements = elements;
    row->length = column + 1;
    return true;
}

// The slot is good only until the row next grows or is freed, since growth may move the elements.
ScriptValue* GrowToSlot(RefCountedArray* record, SIndex at)
{
    if (at.row < 0 || at.column < 0) return nullptr;
    if (!EnsureRow(record, at.row) || !EnsureColumn(&record->rows[at.row], at.column)) return nullptr;
    return &record->rows[at.row].elements[at.column];
}

// Releases the elements before the blocks that hold them. A nested array goes back through
// Array_Release, so a nested record with other holders survives. Array_Copy also uses this on a
// half-built copy, whose unfilled rows have length 0.
void FreeRecord(RefCountedArray* record)
{
    for (int32_t r = 0; r < record->rowCount; ++r) {
        ArrayRow& row = record->rows[r];
        for (int32_t c = 0; c < row.length; ++c) {
            ScriptValue& element = row.elements[c];
            if (element.HoldsOwningKind()) ScriptValue_Free(&element);
            element.kind = KIND_UNDEFINED;
            element.flags = 0;
        }
        MemoryManager_Free(row.elements);
    }
    MemoryManager_Free(record->rows);
    MemoryManager_Free(record);
}

// The record `value` may write in place: a value that is not an array (or has
// no record) becomes a new empty array; a shared record it does not own is
// replaced by a copy; an ownerless record takes it as owner. Null when no
// memory is left.
RefCountedArray* WritableRecord(ScriptValue* value)
{
    if (value->kind != KIND_ARRAY || value->arr == nullptr) {
        if (value->HoldsOwningKind()) ScriptValue_Free(value);
        value->flags = 0;
        value->kind = KIND_ARRAY;
        value->arr = Array_Create(value);
        return value->arr;
    }
    RefCountedArray* record = value->arr;
    // With refCount 2 and owner A, a write through B copies, while a write through A goes in
    // place. With refCount 1 no other value shares the record, so no copy is made even if the
    // owner is another value.
    if (record->owner != value && record->refCount != 1) {
        RefCountedArray* copy = Array_Copy(record, value);
        // Array_Copy has already given up the reference to the old record, so the pointer is just
        // replaced. On failure the value keeps the old record.
        if (copy != nullptr) value->arr = copy;
        return copy;
    }
    if (record->owner == nullptr) record->owner = value;
    return record;
}

// Where a failed read of game code points: the number 0, renewed on every
// use so that nothing stored through it lasts. Never destroyed, like every
// value that may hold a memory-manager block until exit.
ScriptValue* ReadSink()
{
    alignas(ScriptValue) static unsigned char storage[sizeof(ScriptValue)];
    static ScriptValue* sink = new (storage) ScriptValue();
    *sink = ScriptValue::FromReal(0.0);
    return sink;
}

}  // namespace

RefCountedArray* Array_Create(ScriptValue* owner)
{
    auto* record =
        static_cast<RefCountedArray*>(MemoryManager_Alloc(sizeof(RefCountedArray), __FILE__, __LINE__, true));
    if (record == nullptr) return nullptr;
    record->refCount = 1;
    record->owner = owner;
    return record;
}

RefCountedArray* Array_Copy(RefCountedArray* record, ScriptValue* writer)
{
    if (record == nullptr) return nullptr;
    RefCountedArray* copy = Array_Create(writer);
    if (copy == nullptr) return nullptr;
    if (record->rowCount > 0) {
        copy->rows = static_cast<ArrayRow*>(
            MemoryManager_Alloc(uint64_t(record->rowCount) * sizeof(ArrayRow), __FILE__, __LINE__, true));
        if (copy->rows == nullptr) {
            FreeRecord(copy);
            return nullptr;
        }
        copy->rowCount = record->rowCount;
    }
    for (int32_t r = 0; r < record->rowCount; ++r) {
        const ArrayRow& from = record->rows[r];
        if (from.length == 0) continue;
        auto* elements = static_cast<ScriptValue*>(
            MemoryManager_Alloc(uint64_t(from.length) * sizeof(ScriptValue), __FILE__, __LINE__, true));
        if (elements == nullptr) {
            FreeRecord(copy);
            return nullptr;
        }
        for (int32_t c = 0; c < from.length; ++c) elements[c].CopyConstruct(from.elements[c]);
        copy->rows[r] = ArrayRow{from.length, elements};
    }
    // Released last, because the elements are read until here and a failed copy must leave the
    // writer's reference in place.
    Array_Release(record, writer);
    return copy;
}

bool Array_Release(RefCountedArray* record, const ScriptValue* holder)
{
    RefCount_Lock();
    bool last = --record->refCount <= 0;
    if (record->owner == holder) record->owner = nullptr;
    RefCount_Unlock();
    // Freed outside the lock, because releasing a nested array comes back into this function and
    // takes the lock again.
    if (last) FreeRecord(record);
    return last;
}

ScriptValue* Array_GetElementForWrite(ScriptValue* value, int32_t index)
{
    // This runs before the index is examined, so a negative index still turns a non-array into an
    // empty array before null is returned.
    RefCountedArray* record = WritableRecord(value);
    return record != nullptr ? GrowToSlot(record, SplitIndex(index)) : nullptr;
}

void Array_SetElement(ScriptValue* arrayValue, const ScriptValue* source, int32_t index)
{
    RefCountedArray* record = arrayValue->kind == KIND_ARRAY ? arrayValue->arr : nullptr;
    if (record == nullptr) return;
    MemoryManager_PushContext("Array Set Value");
    ScriptValue held;
    // The source may be an element of this same record, which growth can move, so it is held
    // before anything grows.
    ScriptValue_Hold(&held, source);
    SIndex at = SplitIndex(index);
    bool rowReady = at.row >= 0 && EnsureRow(record, at.row);
    // Index -5 adds row 0 if it is missing and is then recorded; index -32001 is recorded without
    // any growth. When memory runs out, nothing is recorded or stored.
    if (at.row < 0 || (rowReady && at.column < 0)) RecordAccessError(record, at);
    if (ScriptValue* slot = rowReady ? GrowToSlot(record, at) : nullptr) {
        slot->Assign(held);
    }
    MemoryManager_PopContext();
}

void Array_AssignElement(ScriptValue* target, const ScriptValue* source, int32_t index)
{
    if (index == kArrayNoIndex) {
        if (target->kind == KIND_ARRAY && source->kind == KIND_ARRAY && source->arr != nullptr &&
            source->arr->owner == nullptr) {
            source->arr->owner = source;
        }
        target->Assign(*source);
        return;
    }
    // WritableRecord may release what target held, and source may lie inside that, so source is
    // held first.
    ScriptValue held;
    ScriptValue_Hold(&held, source);
    if (WritableRecord(target) != nullptr) Array_SetElement(target, &held, index);
}

bool Array_GetElement(ScriptValue* result, ScriptValue* arrayValue, int32_t index)
{
    if (index == kArrayNoIndex) {
        result->Assign(*arrayValue);
        return true;
    }
    if (arrayValue->kind != KIND_ARRAY) {
        Error_Fatal("trying to index a variable which is not an array");
        result->Assign(*arrayValue);
        return true;
    }
    RefCountedArray* record = arrayValue->arr;
    if (record != nullptr && record->owner == nullptr) record->owner = arrayValue;
    SIndex at = SplitIndex(index);
    if (!InRange(record, at)) {
        RecordAccessError(record, at);
        *result = ScriptValue::FromReal(0.0);
        return false;
    }
    result->Assign(record->rows[at.row].elements[at.column]);
    return true;
}

// Error_Fatal returns when its handler does, so callers still get a usable pointer: the value
// itself when it is no array, or the number 0 from ReadSink for a bad index.
ScriptValue* ScriptValue::ArrayElementForRead(int32_t index)
{
    if (kind != KIND_ARRAY || arr == nullptr) {
        Error_Fatal("trying to index variable that is not an array");
        return this;
    }
    if (arr->owner == nullptr) arr->owner = this;
    SIndex at = SplitIndex(index);
    if (at.row < 0 || at.row >= arr->rowCount) {
        Error_Fatal("first index out of bounds request %d maximum size is %d", at.row, arr->rowCount);
        return ReadSink();
    }
    const ArrayRow& row = arr->rows[at.row];
    if (at.column < 0 || at.column >= row.length) {
        Error_Fatal("second index out of bounds request %d,%d maximum size is %d", at.row, at.column, row.length);
        return ReadSink();
    }
    return &row.elements[at.column];
}

// Leaves ArrayAccessError and the record's owner untouched, unlike Array_GetElement.
ScriptValue* Array_ElementOrNull(ScriptValue* value, int32_t index)
{
    if (value->kind == KIND_UNSET) {
        Error_Fatal("ARRAY argument is unset");
        return nullptr;
    }
    RefCountedArray* record = value->kind == KIND_ARRAY ? value->arr : nullptr;
    SIndex at = SplitIndex(index);
    return InRange(record, at) ? &record->rows[at.row].elements[at.column] : nullptr;
}

bool Array_Validate(const RefCountedArray* record)
{
    if (record->refCount < 1 || record->rowCount < 0) return false;
    if ((record->rows != nullptr) != (record->rowCount > 0)) return false;
    for (int32_t r = 0; r < record->rowCount; ++r) {
        const ArrayRow& row = record->rows[r];
        if (row.length < 0 || (row.elements != nullptr) != (row.length > 0)) return false;
        for (int32_t c = 0; c < row.length; ++c) {
            uint32_t k = row.elements[c].kind;
            if (k > KIND_ITERATOR && k != KIND_UNSET) return false;
        }
    }
    return true;
}
