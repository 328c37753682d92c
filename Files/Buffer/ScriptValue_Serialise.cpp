#include "Buffer/ScriptValue_Serialise.h"

#include <cstring>
#include <new>

#include "Base/Array.h"
#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// Numbers travel as their bits, as the buffer's typed write and read lay
// them out (an s32, a u64 of the int64, an f64 of the real).
bool WriteS32(IBuffer* buffer, int32_t n)
{
    return buffer->WriteBits(uint32_t(n), 4) == 0;
}

bool WriteF64(IBuffer* buffer, double d)
{
    uint64_t bits;
    memcpy(&bits, &d, 8);
    return buffer->WriteBits(bits, 8) == 0;
}

bool SerialiseValue(const ScriptValue* value, IBuffer* buffer, int32_t depth);

// An array nested deeper than the reader accepts (one that holds itself)
// is written as undefined, and the answer is false.
bool SerialiseArray(const RefCountedArray* record, IBuffer* buffer, int32_t depth)
{
    if (depth >= kSerialiseMaxDepth) {
        WriteS32(buffer, KIND_UNDEFINED);
        return false;
    }
    bool ok = WriteS32(buffer, KIND_ARRAY);
    ok = WriteS32(buffer, record != nullptr ? record->rowCount : 0) && ok;
    for (int32_t r = 0; record != nullptr && r < record->rowCount; ++r) {
        const ArrayRow& row = record->rows[r];
        ok = WriteS32(buffer, row.length) && ok;
        for (int32_t c = 0; c < row.length; ++c) ok = SerialiseValue(&row.elements[c], buffer, depth + 1) && ok;
    }
    return ok;
}

// A string's kind word and text laid out in place, as the general writer
// below writes them. The text's record bounds the search for its end: its
// block holds a terminator at the length, so a record whose text ends
// earlier (an embedded zero byte) is written up to that byte all the same.
bool SerialiseTextInPlace(const RefCountedString* record, IBuffer* buffer)
{
    const bool hasText = record != nullptr && record->text != nullptr;
    const char* text = hasText ? record->text : "";
    const int32_t limit = hasText ? record->length + 1 : 1;
    uint8_t* out = limit > 0 ? buffer->InPlaceRoom(int64_t(limit) + 4) : nullptr;
    if (out == nullptr) return false;
    const int32_t copied = Buffer_CopyTextBounded(out + 4, text, limit);
    if (copied == 0) return false;
    Buffer_StoreBits(out, KIND_STRING, 4);
    buffer->CommitInPlace(4 + copied);
    return true;
}

// Any value but an array laid out in place when the buffer has room for it
// (IBuffer::InPlaceRoom): saved games are mostly numbers and short texts,
// and a buffer write a field costs more than the field. False, with
// nothing written, when the general writer must do it.
bool SerialiseInPlace(const ScriptValue* value, IBuffer* buffer)
{
    const uint32_t kind = value->kind;
    if (kind == KIND_STRING) return SerialiseTextInPlace(value->str, buffer);
    if (kind == KIND_ARRAY) return false;
    uint8_t* out = buffer->InPlaceRoom(12);
    if (out == nullptr) return false;
    out = Buffer_StoreBits(out, kind, 4);
    int32_t bytes = 4;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_PTR:
    case KIND_INT64:
        Buffer_StoreBits(out, uint64_t(value->i64), 8);
        bytes = 12;
        break;
    case KIND_INT32:
        Buffer_StoreBits(out, uint32_t(value->i32), 4);
        bytes = 8;
        break;
    default:
        break;
    }
    buffer->CommitInPlace(bytes);
    return true;
}

bool SerialiseValue(const ScriptValue* value, IBuffer* buffer, int32_t depth)
{
    if (SerialiseInPlace(value, buffer)) return true;
    if (value->kind == KIND_ARRAY) return SerialiseArray(value->arr, buffer, depth);
    bool ok = WriteS32(buffer, int32_t(value->kind));
    switch (value->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        return WriteF64(buffer, value->real) && ok;
    case KIND_PTR:
    case KIND_INT64:
        return buffer->WriteBits(uint64_t(value->i64), 8) == 0 && ok;
    case KIND_INT32:
        return WriteS32(buffer, value->i32) && ok;
    case KIND_STRING: {
        // A string without text is written as the empty text, which reads
        // back as itself.
        const char* text = ScriptValue_GetText(value);
        return buffer->WriteString(text != nullptr ? text : "") == 0 && ok;
    }
    default:
        return ok;
    }
}

// False past the end.
bool ReadS32(IBuffer* buffer, int32_t* n)
{
    uint64_t bits;
    if (buffer->ReadBits(&bits, 4) != 0) return false;
    *n = int32_t(uint32_t(bits));
    return true;
}

// A record taking over a memory-manager text, so that a text read from a
// buffer is not copied once more; the text is freed when no record can be
// had, which leaves a string without text as a failed copy would.
RefCountedString* AdoptStringRecord(char* text, int32_t length)
{
    auto* record = new (std::nothrow) RefCountedString{text, 1, length};
    if (record == nullptr) MemoryManager_Free(text);
    return record;
}

// A count of items that each take at least 4 bytes, checked against the
// bytes left in the buffer.
bool ReadCount(IBuffer* buffer, int32_t* n)
{
    return ReadS32(buffer, n) && *n >= 0 && *n <= (buffer->usedSize - buffer->position) / 4;
}

// A buffer_string into a new record. In an unaligned buffer whose position
// lies inside it the text is copied once, straight into a record holding
// it, by the buffer's own rule (up to the next zero byte or the end of the
// used part, the position moving past the terminator); any other buffer
// reads it as buffer_read does.
bool ReadStringPayload(ScriptValue* value, IBuffer* buffer)
{
    const int32_t at = buffer->position;
    if (buffer->alignment != 1 || at < 0 || at >= buffer->size) {
        int32_t length = 0;
        char* text = buffer->ReadString(&length);
        if (text == nullptr) return false;
        // The value holds nothing to release here (DeserialiseValue).
        value->flags = 0;
        value->kind = KIND_STRING;
        value->str = AdoptStringRecord(text, length);
        return true;
    }
    int32_t end = at;
    if (end < buffer->usedSize) {
        const void* zero = memchr(buffer->data + end, 0, size_t(buffer->usedSize - end));
        end = zero != nullptr ? int32_t(static_cast<const uint8_t*>(zero) - buffer->data) : buffer->usedSize;
    }
    const char* text = reinterpret_cast<const char*>(buffer->data + at);
    ScriptValue_SetStringBytes(value, text, size_t(end - at));
    if (value->str == nullptr) return false;
    buffer->position = end < INT32_MAX ? end + 1 : end;
    return true;
}

bool DeserialiseValue(ScriptValue* value, IBuffer* buffer, int32_t depth);

bool DeserialiseArray(ScriptValue* value, IBuffer* buffer, int32_t depth)
{
    int32_t rowCount;
    if (depth >= kSerialiseMaxDepth || !ReadCount(buffer, &rowCount)) return false;
    RefCountedArray* record = Array_Create(value);
    if (record == nullptr) return false;
    value->kind = KIND_ARRAY;
    value->arr = record;
    if (rowCount == 0) return true;
    record->rows = static_cast<ArrayRow*>(
        MemoryManager_Alloc(uint64_t(rowCount) * sizeof(ArrayRow), __FILE__, __LINE__, true));
    if (record->rows == nullptr) return false;
    record->rowCount = rowCount;
    for (int32_t r = 0; r < rowCount; ++r) {
        int32_t length;
        if (!ReadCount(buffer, &length)) return false;
        if (length == 0) continue;
        auto* elements = static_cast<ScriptValue*>(
            MemoryManager_Alloc(uint64_t(length) * sizeof(ScriptValue), __FILE__, __LINE__, true));
        if (elements == nullptr) return false;
        record->rows[r] = ArrayRow{length, elements};
        for (int32_t c = 0; c < length; ++c) {
            if (!DeserialiseValue(&elements[c], buffer, depth + 1)) return false;
        }
    }
    return true;
}

// Reads the payload of a kind word. Kinds that cannot be restored (pointers,
// objects and the other kinds the writer produces) become undefined with
// their flags cleared; a word outside the kind table is refused.
bool ReadPayload(ScriptValue* value, IBuffer* buffer, uint32_t kind, int32_t depth)
{
    uint64_t bits;
    switch (kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        if (buffer->ReadBits(&bits, 8) != 0) return false;
        memcpy(&value->real, &bits, 8);
        break;
    case KIND_INT64:
        if (buffer->ReadBits(&bits, 8) != 0) return false;
        value->i64 = int64_t(bits);
        break;
    case KIND_INT32:
        if (!ReadS32(buffer, &value->i32)) return false;
        break;
    case KIND_STRING:
        return ReadStringPayload(value, buffer);
    case KIND_ARRAY:
        return DeserialiseArray(value, buffer, depth);
    case KIND_PTR:
        if (buffer->ReadBits(&bits, 8) != 0) return false;
        value->flags = 0;
        return true;
    case KIND_UNDEFINED:
        return true;
    case KIND_OBJECT:
    case KIND_VEC3:
    case KIND_VEC4:
    case KIND_VEC44:
    case KIND_ACCESSOR:
    case KIND_NULL:
    case KIND_ITERATOR:
    case KIND_UNSET:
        value->flags = 0;
        return true;
    default:
        return false;
    }
    value->kind = kind;
    return true;
}

bool DeserialiseValue(ScriptValue* value, IBuffer* buffer, int32_t depth)
{
    if (value->HoldsOwningKind()) ScriptValue_Free(value);
    value->kind = KIND_UNDEFINED;
    value->i64 = 0;
    int32_t word;
    return ReadS32(buffer, &word) && ReadPayload(value, buffer, uint32_t(word), depth);
}

}  // namespace

bool ScriptValue_Serialise(const ScriptValue* value, IBuffer* buffer)
{
    return SerialiseValue(value, buffer, 0);
}

bool ScriptValue_Deserialise(ScriptValue* value, IBuffer* buffer)
{
    if (DeserialiseValue(value, buffer, 0)) return true;
    if (value->HoldsOwningKind()) ScriptValue_Free(value);
    value->kind = KIND_UNDEFINED;
    value->i64 = 0;
    value->flags = 0;
    return false;
}
