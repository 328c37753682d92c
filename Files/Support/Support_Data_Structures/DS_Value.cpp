#include "Support/Support_Data_Structures/DS_Value.h"

#include <cmath>
#include <cstring>

#include "Base/Array.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"

double DSPrecision = kDSPrecisionDefault;

double DS_SetPrecision(double p)
{
    DSPrecision = std::fabs(p);
    return DSPrecision;
}

// ============================================================ comparison ===

namespace {

template <typename T>
int32_t Sign(T d)
{
    return d < 0 ? -1 : d > 0 ? 1 : 0;
}

// Integer differences wrap as the 32- and 64-bit subtractions of the
// machine do, so INT64_MIN comes after 1.
int32_t CompareInt64(int64_t a, int64_t b) { return Sign(int64_t(uint64_t(a) - uint64_t(b))); }
int32_t CompareInt32(int32_t a, int32_t b) { return Sign(int32_t(uint32_t(a) - uint32_t(b))); }

// A difference within the tolerance is equality; a NaN difference is too,
// since it is never above the tolerance.
int32_t CompareReals(double a, double b, double tolerance)
{
    const double d = a - b;
    return std::fabs(d) > tolerance ? (d < 0 ? -1 : 1) : 0;
}

// Mixed int32 and real comparisons run in single precision, so they lose
// the integer's bits beyond 24.
int32_t CompareSingles(float a, float b, double tolerance)
{
    const float d = a - b;
    return double(std::fabs(d)) > tolerance ? (d < 0 ? -1 : 1) : 0;
}

// An absent text equals another absent text or an empty one.
int32_t CompareStrings(const ScriptValue* a, const ScriptValue* b)
{
    if (a->str == nullptr || b->str == nullptr) return 1;
    const char* ta = a->str->text;
    const char* tb = b->str->text;
    if (ta != nullptr && tb != nullptr) return Sign(std::strcmp(ta, tb));
    const char* present = ta != nullptr ? ta : tb;
    return present == nullptr || *present == '\0' ? 0 : 1;
}

bool IsReal(uint32_t kind) { return kind == KIND_NUMBER || kind == KIND_BOOL; }

// The integer of an int32, int64 or real operand, for the integer rows.
int64_t AsInt64(const ScriptValue* v, uint32_t kind)
{
    if (kind == KIND_INT64) return v->i64;
    if (kind == KIND_INT32) return v->i32;
    return Real_TruncateToInt64(v->real);
}

} // namespace

int32_t DS_CompareValues(const ScriptValue* a, const ScriptValue* b, double tolerance)
{
    const uint32_t ka = a->Kind();
    const uint32_t kb = b->Kind();
    if (IsReal(ka) && IsReal(kb)) return CompareReals(a->real, b->real, tolerance);
    if ((ka == KIND_NUMBER && kb == KIND_INT32) || (ka == KIND_INT32 && kb == KIND_NUMBER)) {
        const float fa = ka == KIND_INT32 ? float(a->i32) : float(a->real);
        const float fb = kb == KIND_INT32 ? float(b->i32) : float(b->real);
        return CompareSingles(fa, fb, tolerance);
    }
    if ((ka == KIND_INT64 && (kb == KIND_INT64 || kb == KIND_INT32 || IsReal(kb))) ||
        (kb == KIND_INT64 && (ka == KIND_INT32 || IsReal(ka))))
        return CompareInt64(AsInt64(a, ka), AsInt64(b, kb));
    if ((ka == KIND_INT32 || ka == KIND_BOOL) && (kb == KIND_INT32 || kb == KIND_BOOL)) {
        const int32_t ia = ka == KIND_INT32 ? a->i32 : Real_TruncateToInt32(a->real);
        const int32_t ib = kb == KIND_INT32 ? b->i32 : Real_TruncateToInt32(b->real);
        return CompareInt32(ia, ib);
    }
    if (ka == kb) {
        switch (ka) {
        case KIND_STRING: return CompareStrings(a, b);
        case KIND_ARRAY: return a->arr != nullptr && a->arr == b->arr ? 0 : 1;
        case KIND_PTR: {
            const uintptr_t pa = uintptr_t(a->ptr);
            const uintptr_t pb = uintptr_t(b->ptr);
            return pa == pb ? 0 : pa < pb ? -1 : 1;
        }
        case KIND_UNDEFINED: return 0;
        default: break;
        }
    }
    return ka == KIND_NUMBER ? -1 : 1;
}

// ======================================================= slot copy rule ===

namespace {

// The payload a copy carries, by kind: kinds without one of their own
// (vec3, undefined, vec4, vec44, accessor, null) carry zero, and an int32
// only its low half.
int64_t CopiedPayload(const ScriptValue* v)
{
    switch (v->Kind()) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_OBJECT:
    case KIND_INT64:
    case KIND_BOOL:
    case KIND_ITERATOR: return v->i64;
    case KIND_INT32: return int64_t(uint32_t(v->i32));
    default: return 0;
    }
}

} // namespace

void DS_CopyIntoSlot(ScriptValue* slot, const ScriptValue* value)
{
    // The references are taken before the slot is released: the value may
    // be the slot itself, or live inside the array the slot holds.
    const uint32_t kind = value->kind;
    uint32_t flags = value->flags;
    const int64_t payload = CopiedPayload(value);
    RefCount_Lock();
    if (value->Kind() == KIND_STRING && value->str != nullptr) ++value->str->refCount;
    if (value->Kind() == KIND_ARRAY && value->arr != nullptr) ++value->arr->refCount;
    RefCount_Unlock();
    // A pointed object is owned by the value that made it, never by a copy.
    if (value->Kind() == KIND_PTR) flags &= ~VALUE_FLAG_OWNED_POINTER;
    if (slot->HoldsOwningKind()) ScriptValue_Free(slot);
    slot->kind = kind;
    slot->flags = flags;
    slot->i64 = payload;
}

void DS_ReleaseSlot(ScriptValue* slot)
{
    if (slot->HoldsOwningKind()) ScriptValue_Free(slot);
    slot->flags = 0;
    slot->kind = KIND_UNDEFINED;
    slot->i64 = 0;
}

void DS_CopyOut(ScriptValue* result, const ScriptValue* value)
{
    DS_CopyIntoSlot(result, value);
    result->kind &= kValueKindMask;
}

// ============================================================ text form ===
//
// One walker serves both the readers and the check that runs before them:
// given no value it consumes exactly what reading would and makes nothing,
// so a text that passes the check reads without surprises.

namespace {

// Arrays nested this deep are neither written nor read: an array that holds
// itself would otherwise recurse without end.
constexpr int32_t kDSMaxArrayDepth = kSerialiseMaxDepth;

int64_t BytesLeft(const CStream* stream)
{
    const int64_t position = stream->GetPosition();
    const int64_t size = stream->GetSize();
    return position >= 0 && position < size ? size - position : 0;
}

void LogUnsupported(const char* verb, uint32_t word)
{
    DebugConsole->Output("Attempting to %s for unsupported type %d\n", verb, int32_t(word));
}

// The stored text at the position: a new zero-terminated copy into *text
// (when asked for), or null for length 0. A length word cut short reads as
// 0. A negative length, or one beyond the bytes left, is a record cut short
// or corrupt: it reads as length 0 and nothing after it is trusted (the
// position moves to the end).
void TakeString(CStream* stream, char** text)
{
    if (text != nullptr) *text = nullptr;
    if (BytesLeft(stream) < 4) return;
    const int32_t length = stream->ReadInteger();
    if (length < 0 || length > BytesLeft(stream)) {
        stream->SetPosition(stream->GetSize());
        return;
    }
    if (length > 0 && text != nullptr) {
        *text = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
        if (*text != nullptr) {
            std::memcpy(*text, static_cast<const uint8_t*>(stream->GetMemory()) + stream->GetPosition(),
                        size_t(length));
            (*text)[length] = '\0';
        }
    }
    stream->SetPosition(int64_t(stream->GetPosition()) + length);
}

// An absent or empty stored text makes the empty string.
void ReadString(ScriptValue* v, CStream* stream)
{
    char* text = nullptr;
    TakeString(stream, v != nullptr ? &text : nullptr);
    if (v == nullptr) return;
    ScriptValue_CreateString(v, text != nullptr ? text : "");
    MemoryManager_Free(text);
}

bool Walk(ScriptValue* v, CStream* stream, DSValueFormat format, int32_t depth);

// Row count, then each row's length and elements. Counts are checked
// against the bytes left before anything is sized from them. A top-level
// array has no owner, since the value read into may be a slot that moves;
// nested ones are owned by their element. On a refused count the rows made
// so far stay, and the rest are empty.
bool WalkArray(ScriptValue* v, CStream* stream, DSValueFormat format, int32_t depth)
{
    const int32_t rowCount = stream->ReadInteger();
    if (depth >= kDSMaxArrayDepth || !DS_CountFits(stream, rowCount)) return false;
    RefCountedArray* record = nullptr;
    if (v != nullptr) {
        record = Array_Create(depth == 0 ? nullptr : v);
        if (record == nullptr) return false;
        v->kind = KIND_ARRAY;
        v->arr = record;
        if (rowCount > 0) {
            record->rows = static_cast<ArrayRow*>(
                MemoryManager_Alloc(uint64_t(rowCount) * sizeof(ArrayRow), __FILE__, __LINE__, true));
            if (record->rows == nullptr) return false;
            record->rowCount = rowCount;
        }
    }
    for (int32_t r = 0; r < rowCount; ++r) {
        const int32_t length = stream->ReadInteger();
        if (!DS_CountFits(stream, length)) return false;
        ScriptValue* elements = nullptr;
        if (record != nullptr && length > 0) {
            // Zero-filled elements are the number 0, which holds nothing.
            elements = static_cast<ScriptValue*>(
                MemoryManager_Alloc(uint64_t(length) * sizeof(ScriptValue), __FILE__, __LINE__, true));
            if (elements == nullptr) return false;
            record->rows[r] = ArrayRow{length, elements};
        }
        for (int32_t c = 0; c < length; ++c) {
            if (!Walk(elements != nullptr ? &elements[c] : nullptr, stream, format, depth + 1)) return false;
        }
    }
    return true;
}

// The payload of a kind word in the current format. Marked words and kinds
// without an encoding consume nothing and leave v undefined.
bool WalkCurrent(ScriptValue* v, CStream* stream, uint32_t word, int32_t depth)
{
    ScriptValue scratch;
    ScriptValue* out = v != nullptr ? v : &scratch;
    switch (word) {
    case KIND_NUMBER:
    case KIND_BOOL: out->real = stream->ReadReal(); break;
    case KIND_STRING: ReadString(v, stream); return true;
    case KIND_ARRAY: return WalkArray(v, stream, DS_FORMAT_CURRENT, depth);
    case KIND_PTR:
    case KIND_INT64: out->i64 = stream->ReadInt64(); break;
    case KIND_UNDEFINED: return true;
    case KIND_INT32: out->i32 = stream->ReadInteger(); break;
    default:
        if (v != nullptr) LogUnsupported("ReadValue", word);
        return true;
    }
    out->kind = word;
    return true;
}

// The previous format encodes numbers, strings and arrays; ptr, undefined,
// int32, int64 and bool keep their kind with a zero payload and consume
// nothing. Everything else (marked words included) reads as undefined, so
// no text can make a value that claims to own a list or map.
bool WalkPrevious(ScriptValue* v, CStream* stream, uint32_t word, int32_t depth)
{
    switch (word) {
    case KIND_NUMBER: {
        const double real = stream->ReadReal();
        if (v != nullptr) {
            v->real = real;
            v->kind = word;
        }
        return true;
    }
    case KIND_STRING: ReadString(v, stream); return true;
    case KIND_ARRAY: return WalkArray(v, stream, DS_FORMAT_PREVIOUS, depth);
    case KIND_PTR:
    case KIND_UNDEFINED:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL:
        if (v != nullptr) v->kind = word;
        return true;
    default: return true;
    }
}

// The legacy format stores a double and a string with every kind word, and
// both are always consumed. A string kind takes the string; number and bool
// take the double, int32, int64 and ptr the double truncated. There are no
// arrays in this format; other kinds read as undefined.
bool WalkLegacy(ScriptValue* v, CStream* stream, uint32_t word)
{
    const double real = stream->ReadReal();
    if (word == KIND_STRING) {
        ReadString(v, stream);
        return true;
    }
    TakeString(stream, nullptr);
    if (v == nullptr) return true;
    switch (word) {
    case KIND_NUMBER:
    case KIND_BOOL: v->real = real; break;
    case KIND_INT32: v->i32 = Real_TruncateToInt32(real); break;
    case KIND_INT64:
    case KIND_PTR: v->i64 = Real_TruncateToInt64(real); break;
    default: return true;
    }
    v->kind = word;
    return true;
}

// Decodes one value into v (which holds nothing owning) or, with no value,
// only consumes it. False for a stored count that cannot be right; v then
// holds what was read before it.
bool Walk(ScriptValue* v, CStream* stream, DSValueFormat format, int32_t depth)
{
    if (v != nullptr) {
        v->flags = 0;
        v->kind = KIND_UNDEFINED;
        v->i64 = 0;
    }
    const uint32_t word = uint32_t(stream->ReadInteger());
    switch (format) {
    case DS_FORMAT_LEGACY: return WalkLegacy(v, stream, word);
    case DS_FORMAT_PREVIOUS: return WalkPrevious(v, stream, word, depth);
    default: return WalkCurrent(v, stream, word, depth);
    }
}

// The arrays on the path from the value being written down to the current
// one: meeting one again means an array holds itself.
struct SWritePath {
    const RefCountedArray* records[kDSMaxArrayDepth];
    int32_t depth;
};

bool OnPath(const SWritePath& path, const RefCountedArray* record)
{
    for (int32_t i = 0; i < path.depth; ++i)
        if (path.records[i] == record) return true;
    return false;
}

void WriteValue(CStream* stream, const ScriptValue* value, SWritePath* path)
{
    const uint32_t word = value->kind;
    const RefCountedArray* record = word == KIND_ARRAY ? value->arr : nullptr;
    if (record != nullptr && (path->depth >= kDSMaxArrayDepth || OnPath(*path, record))) {
        // Written as undefined, which reads back as itself.
        DebugConsole->Output("Attempting to WriteValue for an array that holds itself or is nested deeper than %d\n",
                             kDSMaxArrayDepth);
        stream->WriteInteger(KIND_UNDEFINED);
        return;
    }
    stream->WriteInteger(int32_t(word));
    switch (word) {
    case KIND_NUMBER:
    case KIND_BOOL: stream->WriteReal(value->real); break;
    case KIND_PTR:
    case KIND_INT64: stream->WriteInt64(value->i64); break;
    case KIND_STRING: stream->WriteString(ScriptValue_GetText(value)); break;
    case KIND_ARRAY:
        if (record == nullptr) {
            stream->WriteInteger(0);
            break;
        }
        path->records[path->depth++] = record;
        stream->WriteInteger(record->rowCount);
        for (int32_t r = 0; r < record->rowCount; ++r) {
            const ArrayRow& row = record->rows[r];
            stream->WriteInteger(row.length);
            for (int32_t c = 0; c < row.length; ++c) WriteValue(stream, &row.elements[c], path);
        }
        --path->depth;
        break;
    case KIND_UNDEFINED: break;
    case KIND_INT32: stream->WriteInteger(value->i32); break;
    default: LogUnsupported("WriteValue", word); break;
    }
}

} // namespace

void DS_WriteValue(CStream* stream, const ScriptValue* value)
{
    SWritePath path;
    path.depth = 0;
    WriteValue(stream, value, &path);
}

void DS_ReadValue(ScriptValue* v, CStream* stream, DSValueFormat format)
{
    DS_ReleaseSlot(v);
    if (!Walk(v, stream, format, 0)) DS_ReleaseSlot(v);
}

bool DS_CountFits(const CStream* stream, int64_t count)
{
    return count >= 0 && count <= BytesLeft(stream) / 4;
}

bool DS_CheckValues(CStream* stream, int64_t count, DSValueFormat format)
{
    if (!DS_CountFits(stream, count)) return false;
    const int64_t start = stream->GetPosition();
    bool fits = true;
    for (int64_t i = 0; i < count && fits; ++i) fits = Walk(nullptr, stream, format, 0);
    stream->SetPosition(start);
    return fits;
}

char* DS_StreamToText(CStream* stream)
{
    char* text = nullptr;
    stream->ConvertToHex(&text);
    if (text != nullptr) return text;
    text = static_cast<char*>(MemoryManager_Alloc(1, __FILE__, __LINE__, false));
    if (text != nullptr) *text = '\0';
    return text;
}

bool DS_OpenRecord(const char* text, CStream* stream, int32_t current, bool legacy, DSValueFormat* format)
{
    if (text == nullptr || *text == '\0' || !stream->ConvertFromHex(text)) return false;
    const int32_t header = stream->ReadInteger();
    if (header != current && header != current - 1) return false;
    *format = legacy ? DS_FORMAT_LEGACY : header == current ? DS_FORMAT_CURRENT : DS_FORMAT_PREVIOUS;
    return true;
}

bool DS_OpenCountedRecord(const char* text, CStream* stream, int32_t current, bool legacy, int32_t valuesPerItem,
                          DSValueFormat* format, int32_t* count, const DSValueFormat* checkFormat)
{
    if (!DS_OpenRecord(text, stream, current, legacy, format)) return false;
    const int32_t stored = stream->ReadInteger();
    const int64_t values = int64_t(stored) * valuesPerItem;
    if (stored < 0 || !DS_CountFits(stream, values) ||
        !DS_CheckValues(stream, values, checkFormat != nullptr ? *checkFormat : *format))
        return false;
    *count = stored;
    return true;
}

char* DS_WriteValuesRecord(int32_t header, const ScriptValue* values, int32_t count)
{
    CStream stream;
    stream.WriteInteger(header);
    stream.WriteInteger(count);
    for (int32_t i = 0; i < count; ++i) DS_WriteValue(&stream, &values[i]);
    return DS_StreamToText(&stream);
}
