#include "Base/ScriptValue.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Base/Array.h"
#include "Base/Errors.h"
#include "Base/GC_Mutator.h"
#include "Base/ScriptValue_Join.h"
#include "Base/ScriptValue_Text.h"
#include "Base/ZQObjectBase.h"
#include "Platform/CRC32.h"
#include "Platform/MemoryManager.h"

// ======================================================== value basics ===

ScriptValue ScriptValue::FromInt32(int32_t value)
{
    ScriptValue v;
    v.kind = KIND_INT32;
    v.i32 = value;
    return v;
}

ScriptValue ScriptValue::FromInt64(int64_t value)
{
    ScriptValue v;
    v.kind = KIND_INT64;
    v.i64 = value;
    return v;
}

ScriptValue ScriptValue::Unset()
{
    ScriptValue v;
    v.kind = KIND_UNSET;
    return v;
}

namespace {

// ScriptValue_Free out of line, so that ReleaseOwned's test costs no more
// than itself.
[[gnu::noinline]] void FreeValue(ScriptValue* value)
{
    ScriptValue_Free(value);
}

}  // namespace

// A string that another value still holds only loses this reference: the
// common case (a copy of a constant name) takes no call.
void ScriptValue::ReleaseOwned()
{
    if (Kind() == KIND_STRING && str != nullptr && RefCount_DropShared(str)) return;
    FreeValue(this);
}

namespace {

// A record made here keeps its text in its own block, one byte past the
// record: memory-manager blocks start on 8-byte boundaries, so no text
// allocated on its own can sit there, and Release frees a text only when
// it lies elsewhere.
constexpr size_t kInlineTextOffset = sizeof(RefCountedString) + 1;

char* RefCountedString_InlineText(RefCountedString* record)
{
    return reinterpret_cast<char*>(record) + kInlineTextOffset;
}

}  // namespace

void RefCountedString::Release(RefCountedString* record)
{
    if (record == nullptr) return;
    RefCount_Lock();
    bool last = --record->refCount <= 0;
    RefCount_Unlock();
    if (!last) return;
    if (record->text != RefCountedString_InlineText(record)) MemoryManager_Free(record->text);
    record->text = nullptr;
    record->length = 0;
    delete record;
}

void ScriptValue_Free(ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_STRING:
        RefCountedString::Release(value->str);
        value->str = nullptr;
        break;
    case KIND_ARRAY:
        if (value->arr != nullptr && Array_Release(value->arr, value)) value->arr = nullptr;
        break;
    case KIND_PTR:
        // The flag goes with the object, so a second release deletes nothing.
        if ((value->flags & VALUE_FLAG_OWNED_POINTER) != 0) {
            delete static_cast<COwnedObject*>(value->ptr);
            value->ptr = nullptr;
            value->flags &= ~VALUE_FLAG_OWNED_POINTER;
        }
        break;
    default:
        break;
    }
}

void ScriptValue_Hold(ScriptValue* held, const ScriptValue* source)
{
    held->kind = source->kind;
    held->flags = source->flags;
    held->i64 = source->i64;
    RefCount_Lock();
    if (held->Kind() == KIND_STRING && held->str != nullptr) ++held->str->refCount;
    if (held->Kind() == KIND_ARRAY && held->arr != nullptr) ++held->arr->refCount;
    RefCount_Unlock();
    if (held->Kind() == KIND_PTR) held->flags &= ~VALUE_FLAG_OWNED_POINTER;
}

void ScriptValue::CopyConstructOther(const ScriptValue& source)
{
    ScriptValue_Hold(this, &source);
    if (Kind() == KIND_ARRAY && arr != nullptr && arr->owner == nullptr) arr->owner = this;
    GC_NoteCopiedValue(*this);
}

void ScriptValue::Assign(const ScriptValue& source)
{
    if (this == &source) return;
    // The source may live inside what this value holds.
    ScriptValue held;
    ScriptValue_Hold(&held, &source);
    if (HoldsOwningKind()) ScriptValue_Free(this);
    // The general copy, whatever the kind: the inline string copy would only
    // lengthen this path.
    CopyConstructOther(held);
}

void ScriptValue::AssignCString(const char* text)
{
    ScriptValue_SetString(this, text);
}

// ============================================================= strings ===

char* String_Duplicate(const char* text)
{
    if (text == nullptr) return nullptr;
    MemoryManager_PushContext("string copy");
    size_t n = strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    if (copy != nullptr) memcpy(copy, text, n);
    MemoryManager_PopContext();
    return copy;
}

char* String_Concat(const char* a, const char* b)
{
    if (a == nullptr) return String_Duplicate(b);
    if (b == nullptr) return String_Duplicate(a);
    size_t na = strlen(a);
    size_t nb = strlen(b) + 1;
    auto* joined = static_cast<char*>(MemoryManager_Alloc(na + nb, __FILE__, __LINE__, false));
    if (joined == nullptr) return nullptr;
    memcpy(joined, a, na);
    memcpy(joined + na, b, nb);
    return joined;
}

void* RefCountedString::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void* RefCountedString::operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, false);
}

void RefCountedString::operator delete(void* block) noexcept { MemoryManager_Free(block); }

namespace {

// A new record holding its own copy of the length bytes at text (null
// for none) and a terminator, in the record's own block; null when no
// memory is left.
RefCountedString* NewStringRecordBytes(const char* text, size_t length)
{
    if (text == nullptr) return new (std::nothrow) RefCountedString{nullptr, 1, 0};
    MemoryManager_PushContext("string copy");
    void* block = MemoryManager_Alloc(kInlineTextOffset + length + 1, __FILE__, __LINE__, false);
    MemoryManager_PopContext();
    if (block == nullptr) return nullptr;
    auto* record = static_cast<RefCountedString*>(block);
    record->text = RefCountedString_InlineText(record);
    record->refCount = 1;
    record->length = int32_t(length);
    memcpy(record->text, text, length);
    record->text[length] = 0;
    return record;
}

RefCountedString* NewStringRecord(const char* text, int32_t length)
{
    return NewStringRecordBytes(text, size_t(length));
}

// Blocks up to this size come from the memory manager's small cells.
constexpr size_t kSmallBlockBytes = 256;

// memcpy, with the few bytes of a short text copied in line.
inline void CopyText(char* to, const char* from, size_t n)
{
    switch (n) {
    case 0: return;
    case 1: memcpy(to, from, 1); return;
    case 2: memcpy(to, from, 2); return;
    case 3: memcpy(to, from, 3); return;
    case 4: memcpy(to, from, 4); return;
    case 5: memcpy(to, from, 5); return;
    case 6: memcpy(to, from, 6); return;
    case 7: memcpy(to, from, 7); return;
    case 8: memcpy(to, from, 8); return;
    default: memcpy(to, from, n); return;
    }
}

}  // namespace

RefCountedString* RefCountedString_Join(const char* a, size_t na, const char* b, size_t nb)
{
    const size_t length = na + nb;
    RefCountedString* record = nullptr;
    char* text = nullptr;
    MemoryManager_PushContext("string copy");
    if (kInlineTextOffset + length + 1 <= kSmallBlockBytes) {
        record = static_cast<RefCountedString*>(
            MemoryManager_Alloc(kInlineTextOffset + length + 1, __FILE__, __LINE__, false));
        if (record != nullptr) text = RefCountedString_InlineText(record);
    } else {
        text = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
        record = text != nullptr ? new (std::nothrow) RefCountedString : nullptr;
        if (record == nullptr) MemoryManager_Free(text);
    }
    MemoryManager_PopContext();
    if (record == nullptr) return nullptr;
    record->text = text;
    record->refCount = 1;
    record->length = int32_t(length);
    CopyText(text, a, na);
    CopyText(text + na, b, nb);
    text[length] = 0;
    return record;
}

RefCountedString* RefCountedString_JoinInPlace(RefCountedString* record, const char* a, size_t na, size_t kept,
                                              const char* b, size_t nb)
{
    const size_t length = na + kept + nb;
    if (record->refCount != 1 || record->text != RefCountedString_InlineText(record) ||
        kInlineTextOffset + length + 1 > kSmallBlockBytes)
        return nullptr;
    // The same block when its cell has room, else a larger cell holding
    // the record and its text as they were.
    MemoryManager_PushContext("string copy");
    auto* grown = static_cast<RefCountedString*>(
        MemoryManager_Realloc(record, kInlineTextOffset + length + 1, __FILE__, __LINE__));
    MemoryManager_PopContext();
    if (grown == nullptr) return nullptr;
    char* text = RefCountedString_InlineText(grown);
    grown->text = text;
    grown->length = int32_t(length);
    if (na > 0) memmove(text + na, text, kept);
    memcpy(text, a, na);
    memcpy(text + na + kept, b, nb);
    text[length] = 0;
    return grown;
}

namespace {

int32_t TextLength(const char* text)
{
    return text != nullptr ? int32_t(strlen(text)) : 0;
}

// Installs a record made before the value is released, so a text taken from
// the value itself is copied while it still exists.
void ReplaceWithString(ScriptValue* value, RefCountedString* record)
{
    if (value->HoldsOwningKind()) ScriptValue_Free(value);
    value->flags = 0;
    value->kind = KIND_STRING;
    value->str = record;
}

}  // namespace

void ScriptValue_CreateString(ScriptValue* value, const char* text)
{
    value->kind = KIND_STRING;
    value->str = NewStringRecord(text, TextLength(text));
}

namespace {

// Texts this short live in small memory-manager cells, so keeping the cell
// for a new short text wastes nothing.
constexpr int32_t kReusedTextLimit = 256;

// Whether a short text may be written over the value's own short, unshared
// text, in that text's block: not when it is a part of that text.
bool MayOverwriteOwnText(const ScriptValue* value, const char* text)
{
    const RefCountedString* own = value->Kind() == KIND_STRING && value->HoldsOwningKind() ? value->str : nullptr;
    if (own == nullptr || own->refCount != 1 || own->text == nullptr || text == nullptr) return false;
    return own->length < kReusedTextLimit && (text < own->text || text > own->text + own->length);
}

// Writes the length bytes at text and a terminator into the value's own
// block, for a value MayOverwriteOwnText allows; true when done.
bool OverwriteOwnText(ScriptValue* value, const char* text, size_t length)
{
    if (length >= size_t(kReusedTextLimit)) return false;
    RefCountedString* own = value->str;
    // The block holds at least the old text, so a text no longer fits as is.
    // A text kept in the record's own block moves to a block of its own.
    const bool inlineText = own->text == RefCountedString_InlineText(own);
    void* block = length <= size_t(own->length) ? own->text
                  : inlineText ? MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false)
                               : MemoryManager_Realloc(own->text, length + 1, __FILE__, __LINE__);
    if (block == nullptr) return false;
    memcpy(block, text, length);
    static_cast<char*>(block)[length] = 0;
    own->text = static_cast<char*>(block);
    own->length = int32_t(length);
    value->flags = 0;
    return true;
}

}  // namespace

void ScriptValue_SetString(ScriptValue* value, const char* text)
{
    if (MayOverwriteOwnText(value, text) && OverwriteOwnText(value, text, strnlen(text, kReusedTextLimit))) return;
    ReplaceWithString(value, NewStringRecord(text, TextLength(text)));
}

void ScriptValue_SetStringBytes(ScriptValue* value, const char* bytes, size_t length)
{
    if (MayOverwriteOwnText(value, bytes) && OverwriteOwnText(value, bytes, length)) return;
    ReplaceWithString(value, NewStringRecordBytes(bytes != nullptr ? bytes : "", length));
}

void ScriptValue_ShareString(ScriptValue* value, const RefCountedString* record)
{
    RefCountedString* own =
        record != nullptr ? NewStringRecord(record->text, record->length) : NewStringRecord(nullptr, 0);
    ReplaceWithString(value, own);
}

const char* ScriptValue_GetText(const ScriptValue* value)
{
    if (value->Kind() != KIND_STRING || value->str == nullptr) return nullptr;
    return value->str->text;
}

// ============================================================= objects ===

void ScriptValue_CreateObject(ScriptValue* value)
{
    value->kind = KIND_OBJECT;
    value->obj = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
}

void ScriptValue_CreateMethodObject(ScriptValue* value)
{
    value->kind = KIND_OBJECT;
    value->obj = new (std::nothrow) CScriptRef(kObjectStandardSlotCount, KIND_UNSET);
}

// ========================================================= conversions ===

int32_t Real_TruncateToInt32(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return int32_t(value);
}

int64_t Real_TruncateToInt64(double value)
{
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(value);
}

namespace {

// One conversion: how each kind becomes a T. fromPtr null makes a ptr an
// error; only the pointer conversion reads an object's payload.
template <typename T>
struct SConversion {
    const char* name;
    T (*fromReal)(double);
    T (*fromText)(const char*);
    T (*fromInteger)(int64_t);
    T (*fromPtr)(int64_t);
    bool objectIsPointer;
};

// Element 0 of arrays that hold arrays is followed this far; beyond it the
// conversion gives 0.
constexpr int kConvertMaxDepth = 64;

// The array records passed on the way down from the converted value.
struct SConvertPath {
    const RefCountedArray* record;
    const SConvertPath* outer;
};

template <typename T>
bool Convert(const SConversion<T>& c, ScriptValue* value, T* out, int depth, const SConvertPath* path = nullptr)
{
    *out = T(0);
    switch (value->kind) {
    case KIND_NUMBER:
    case KIND_BOOL:
        *out = c.fromReal(value->real);
        return true;
    case KIND_STRING:
        *out = c.fromText(ScriptValue_GetText(value));
        return true;
    case KIND_ARRAY: {
        if (depth >= kConvertMaxDepth) return true;
        // An array that holds itself through element 0 gives 0 before any
        // copy on write: a copy of a record of the cycle would form a new
        // cycle that no value refers to, never to be freed.
        for (const SConvertPath* p = path; p != nullptr; p = p->outer)
            if (value->arr != nullptr && p->record == value->arr) return true;
        const SConvertPath here = {value->arr, path};
        ScriptValue* first = Array_GetElementForWrite(value, 0);
        return first == nullptr || Convert(c, first, out, depth + 1, &here);
    }
    case KIND_PTR:
        if (c.fromPtr == nullptr) break;
        *out = c.fromPtr(value->i64);
        return true;
    case KIND_UNDEFINED:
        return true;
    case KIND_OBJECT:
        if (!c.objectIsPointer) break;
        *out = T(reinterpret_cast<intptr_t>(value->obj));
        return true;
    case KIND_INT32:
        *out = c.fromInteger(value->i32);
        return true;
    case KIND_INT64:
        *out = c.fromInteger(value->i64);
        return true;
    case KIND_UNSET:
        Error_Fatal("%s argument is unset", c.name);
        return false;
    default:
        break;
    }
    Error_Fatal("%s argument incorrect type %d", c.name, int(value->kind));
    return false;
}

double RealFromText(const char* text)
{
    return text != nullptr ? strtod(text, nullptr) : 0.0;
}

int64_t DecimalFromText(const char* text)
{
    return text != nullptr ? int64_t(strtoll(text, nullptr, 10)) : 0;
}

int64_t HexFromText(const char* text)
{
    return text != nullptr ? int64_t(strtoull(text, nullptr, 16)) : 0;
}

// The low 32 bits of an integer, as a signed integer.
int32_t Low32(int64_t value)
{
    return int32_t(uint32_t(uint64_t(value)));
}

const SConversion<double> kToReal = {
    "REAL", [](double d) { return d; }, RealFromText, [](int64_t i) { return double(i); }, nullptr, false};

const SConversion<int32_t> kToInt32 = {
    "I32", Real_TruncateToInt32, [](const char* t) { return Low32(DecimalFromText(t)); }, Low32, Low32, false};

const SConversion<int64_t> kToInt64 = {
    "I64", Real_TruncateToInt64, DecimalFromText, [](int64_t i) { return i; }, [](int64_t i) { return i; }, false};

const SConversion<bool> kToBool = {"bool",
                                   [](double d) { return !(d <= 0.5); },
                                   [](const char* t) { return RealFromText(t) > 0.5; },
                                   [](int64_t i) { return i > 0; },
                                   [](int64_t p) { return Low32(p) > 0; },
                                   false};

const SConversion<int64_t> kToPtr = {
    "PTR", Real_TruncateToInt64, HexFromText, [](int64_t i) { return i; }, [](int64_t p) { return p; }, true};

}  // namespace

bool ScriptValue_ConvertReal(ScriptValue* value, double* out)
{
    return Convert(kToReal, value, out, 0);
}

bool ScriptValue_ConvertInt32(ScriptValue* value, int32_t* out)
{
    return Convert(kToInt32, value, out, 0);
}

bool ScriptValue_ConvertInt64(ScriptValue* value, int64_t* out)
{
    return Convert(kToInt64, value, out, 0);
}

double ScriptValue_ToReal(ScriptValue* value)
{
    double out;
    ScriptValue_ConvertReal(value, &out);
    return out;
}

int32_t ScriptValue_ToInt32(ScriptValue* value)
{
    int32_t out;
    ScriptValue_ConvertInt32(value, &out);
    return out;
}

int64_t ScriptValue_ToInt64(ScriptValue* value)
{
    int64_t out;
    ScriptValue_ConvertInt64(value, &out);
    return out;
}

bool ScriptValue_ToBool(ScriptValue* value)
{
    bool out;
    Convert(kToBool, value, &out, 0);
    return out;
}

int64_t ScriptValue_ToPtr(ScriptValue* value)
{
    int64_t out;
    Convert(kToPtr, value, &out, 0);
    return out;
}

// ===================================================== hash and names ===

uint32_t ScriptValue_GetHash(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
        return uint32_t(Real_TruncateToInt32(value->real));
    case KIND_STRING:
        return value->str != nullptr ? CRC32_ComputeString(value->str->text) : 0;
    case KIND_ARRAY:
        return value->arr != nullptr ? uint32_t(reinterpret_cast<uintptr_t>(value->arr->rows)) : 0;
    case KIND_UNDEFINED:
        return 0;
    case KIND_UNSET:
        Error_Fatal("HASH argument is unset");
        break;
    default:
        break;
    }
    return uint32_t(uint64_t(value->i64));
}

namespace {

const char* const kKindNames[] = {"number", "string", "array",  "ptr",  "vec3", "undefined", "object",  "int32",
                                  "vec4",   "vec44",  "int64",  "accessor", "null", "bool", "iterator"};

}  // namespace

const char* ScriptValue_KindName(const ScriptValue* value)
{
    uint32_t k = value->kind;
    if (k >= sizeof kKindNames / sizeof kKindNames[0]) return "unknown";
    if (k == KIND_OBJECT && value->obj != nullptr && value->obj->classKind == OBJECT_KIND_FUNCTION) return "method";
    return kKindNames[k];
}

// =========================================================== text form ===

namespace {

// Visit marks of the text form: the counter rises on every call, nested
// calls included; the outermost call sets the base mark, and every ","
// inside an array row moves it up to the counter. A record or object whose
// mark is not below the base has been visited. Counter and marks compare as
// unsigned so that the counter may wrap without overflow.
uint32_t g_textCounter = 0;
uint32_t g_textBaseMark = 0;
int32_t g_textDepth = 0;

// The arrays and objects being written, outermost last. The marks alone do
// not stop a record that holds itself when a "," lies on the way back to
// it; one found on this path is written as visited.
struct SVisitPath {
    const void* item;
    const SVisitPath* outer;
};
const SVisitPath* g_textPath = nullptr;

struct STextOut {
    char** cursor;
    char** start;
    int32_t* capacity;
};

void Append(const STextOut& out, const char* text, size_t n)
{
    int64_t used = *out.cursor - *out.start;
    int64_t needed = used + 1 + int64_t(n);
    if (*out.capacity < needed) {
        int64_t grown = 2 * int64_t(*out.capacity) > needed + 1 ? 2 * int64_t(*out.capacity) : needed + 1;
        if (grown > INT32_MAX) return;
        auto* block = static_cast<char*>(MemoryManager_Realloc(*out.start, uint64_t(grown), __FILE__, __LINE__));
        if (block == nullptr) return;
        *out.start = block;
        *out.cursor = block + used;
        *out.capacity = int32_t(grown);
    }
    memcpy(*out.cursor, text, n);
    *out.cursor += n;
    **out.cursor = '\0';
}

void Append(const STextOut& out, const char* text)
{
    Append(out, text, strlen(text));
}

// Claims an array record's or object's mark for this call; false when it
// has been visited.
bool ClaimVisit(int32_t* mark, const void* item)
{
    if (uint32_t(*mark) >= g_textBaseMark) return false;
    for (const SVisitPath* p = g_textPath; p != nullptr; p = p->outer) {
        if (p->item == item) return false;
    }
    *mark = int32_t(g_textCounter);
    return true;
}

// A double that equals its truncation to a 64-bit integer reads as that
// integer, any other in fixed notation with two places (as "%.2f" prints
// it in the C locale: exactly rounded, "inf" and "-inf" for the
// infinities). A NaN reads as the most negative 64-bit integer. Written by
// the standard conversions, which need no format parsing.
char* NumberText(double d, char* out, char* end)
{
    if (d != d) return std::to_chars(out, end, INT64_MIN).ptr;
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == double(int64_t(d)))
        return std::to_chars(out, end, int64_t(d)).ptr;
    return std::to_chars(out, end, d, std::chars_format::fixed, 2).ptr;
}

void AppendNumber(const STextOut& out, double d)
{
    char text[kScriptValueNumberTextSize];
    Append(out, text, size_t(NumberText(d, text, text + sizeof text) - text));
}

void AppendArray(const STextOut& out, RefCountedArray* record)
{
    Append(out, "{ ");
    if (record != nullptr && ClaimVisit(&record->visitMark, record)) {
        SVisitPath step{record, g_textPath};
        g_textPath = &step;
        for (int32_t r = 0; r < record->rowCount; ++r) {
            Append(out, "{ ");
            const ArrayRow& row = record->rows[r];
            for (int32_t c = 0; c < row.length; ++c) {
                if (c > 0) {
                    Append(out, ",");
                    g_textBaseMark = g_textCounter;
                }
                Code_ValueToString(out.cursor, out.start, out.capacity, &row.elements[c]);
            }
            Append(out, " }, ");
        }
        g_textPath = step.outer;
    }
    Append(out, " }");
}

// An object reads as what its callable "toString" answers, when that is a
// string.
void AppendObject(const STextOut& out, ZQObjectBase* object)
{
    if (object == nullptr) {
        Append(out, "null");
        return;
    }
    if (!ClaimVisit(&object->visitMark, object)) return;
    SVisitPath step{object, g_textPath};
    g_textPath = &step;
    ScriptValue method = ScriptValue::Unset();
    ObjectHooks.getProperty(object, &method, "toString");
    if (ObjectHooks.isCallable(&method)) {
        ScriptValue result = ScriptValue::Unset();
        ObjectHooks.call(object, &result, &method, 0, nullptr);
        const char* text = ScriptValue_GetText(&result);
        if (text != nullptr) Append(out, text);
    }
    g_textPath = step.outer;
}

void AppendValue(const STextOut& out, const ScriptValue* value)
{
    char text[32];
    switch (value->kind) {
    case KIND_NUMBER:
        AppendNumber(out, value->real);
        break;
    case KIND_INT32:
        Append(out, text, size_t(std::to_chars(text, text + sizeof text, value->i32).ptr - text));
        break;
    case KIND_INT64:
        Append(out, text, size_t(std::to_chars(text, text + sizeof text, value->i64).ptr - text));
        break;
    case KIND_PTR:
        snprintf(text, sizeof text, "%p", value->ptr);
        Append(out, text);
        break;
    case KIND_BOOL:
        Append(out, value->real == 0.0 || value->real != value->real ? "0" : "1");
        break;
    case KIND_UNDEFINED:
        Append(out, "undefined");
        break;
    case KIND_STRING:
        if (const char* s = ScriptValue_GetText(value)) Append(out, s);
        break;
    case KIND_OBJECT:
        AppendObject(out, value->obj);
        break;
    case KIND_ARRAY:
        AppendArray(out, value->arr);
        break;
    case KIND_UNSET:
        Error_Fatal("STRING argument is unset");
        break;
    default:
        break;
    }
}

}  // namespace

void Code_ValueToString(char** cursor, char** start, int32_t* capacity, const ScriptValue* value)
{
    ++g_textCounter;
    if (g_textDepth == 0) g_textBaseMark = g_textCounter;
    ++g_textDepth;
    AppendValue(STextOut{cursor, start, capacity}, value);
    --g_textDepth;
}

int32_t ScriptValue_NumberText(const ScriptValue* value, char* out)
{
    char* const end = out + kScriptValueNumberTextSize - 1;
    char* last = nullptr;
    switch (value->kind) {
    case KIND_NUMBER: last = NumberText(value->real, out, end); break;
    case KIND_INT32: last = std::to_chars(out, end, value->i32).ptr; break;
    case KIND_INT64: last = std::to_chars(out, end, value->i64).ptr; break;
    case KIND_BOOL:
        *out = value->real == 0.0 || value->real != value->real ? '0' : '1';
        last = out + 1;
        break;
    default: return -1;
    }
    *last = '\0';
    return int32_t(last - out);
}

// ========================================================= text buffer ===

char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n)
{
    if (n < 0) n = 0;
    if (int64_t(buffer->capacity) - 1 - buffer->length < n) {
        int64_t grown = int64_t(buffer->capacity != 0 ? buffer->capacity : n) * 3 / 2;
        if (grown - 1 - buffer->length < n) grown = (int64_t(buffer->length) + n) * 3 / 2;
        if (grown < int64_t(buffer->length) + n) grown = int64_t(buffer->length) + n;
        if (grown > INT32_MAX) return nullptr;
        auto* block = static_cast<char*>(MemoryManager_Alloc(uint64_t(grown), __FILE__, __LINE__, false));
        if (block == nullptr) return nullptr;
        if (buffer->chars != nullptr) memcpy(block, buffer->chars, size_t(buffer->capacity));
        MemoryManager_Free(buffer->chars);
        buffer->chars = block;
        buffer->capacity = int32_t(grown);
    }
    return buffer->chars + buffer->length;
}

void TextBuffer_AppendValue(TextBuffer* buffer, const ScriptValue* value)
{
    constexpr int32_t kScratchSize = 256;
    int32_t capacity = kScratchSize;
    char* start = static_cast<char*>(MemoryManager_Alloc(kScratchSize, __FILE__, __LINE__, false));
    if (start == nullptr) return;
    start[0] = '\0';
    char* cursor = start;
    Code_ValueToString(&cursor, &start, &capacity, value);
    int32_t length = int32_t(cursor - start);
    if (char* end = TextBuffer_Reserve(buffer, length + 1)) {
        memcpy(end, start, size_t(length) + 1);
        buffer->length += length;
    }
    MemoryManager_Free(start);
}

void TextBuffer_Free(TextBuffer* buffer)
{
    MemoryManager_Free(buffer->chars);
    *buffer = TextBuffer{nullptr, 0, 0};
}
