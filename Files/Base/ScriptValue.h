// The script value: the one value type of the engine. Game code, built-in
// arguments and results, variables, array elements, object properties, the
// interpreter's stack and the data structures all hold ScriptValues.
//
// Layout, 16 bytes:
//   offset 0   8 bytes  payload: a double (number, bool), an int32 in the low
//                       4 bytes, an int64, or a pointer, by kind
//   offset 8   u32      flags (VALUE_FLAG_*)
//   offset 12  u32      kind word: the low 24 bits a ScriptValueKind, the
//                       upper 8 bits zero
//
// Ownership. Kinds 1 to 4 are the owning kinds: before a value is
// overwritten or destroyed, the test ((kind - 1) & 0xFFFFFF) < 4 is made and,
// when it holds, ScriptValue_Free releases the payload. A string or array
// value owns one reference of its record; a ptr value with
// VALUE_FLAG_OWNED_POINTER owns the pointed object. Vec3 passes the test and
// releases nothing. Objects are not counted: the collector reclaims them.
//
// Misuse (wrong kind, unset value) goes through Error_Fatal with a fixed
// text; when the report returns, the operation yields 0, false or no text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class CInstance;
class ZQObjectBase;
struct RefCountedArray;

enum ScriptValueKind : uint32_t {
    KIND_NUMBER = 0,
    KIND_STRING = 1,
    KIND_ARRAY = 2,
    KIND_PTR = 3,
    KIND_VEC3 = 4,
    KIND_UNDEFINED = 5,
    KIND_OBJECT = 6,
    KIND_INT32 = 7,
    KIND_VEC4 = 8,
    KIND_VEC44 = 9,
    KIND_INT64 = 10,
    KIND_ACCESSOR = 11,
    KIND_NULL = 12,
    KIND_BOOL = 13,
    KIND_ITERATOR = 14,
    KIND_UNSET = 0x00FFFFFF,
};

constexpr uint32_t kValueKindMask = 0x00FFFFFF;

// Flags word. The first three are property attributes set by the object
// runtime; the owned-pointer bit has meaning for kind ptr only.
constexpr uint32_t VALUE_FLAG_ENUMERABLE = 1;
constexpr uint32_t VALUE_FLAG_CONFIGURABLE = 2;
constexpr uint32_t VALUE_FLAG_WRITABLE = 4;
constexpr uint32_t VALUE_FLAG_OWNED_POINTER = 8;

// An immutable text shared by reference. The record comes from the system
// allocator, the text from the memory manager. length is the text's length
// in bytes when the record was made. A record's count only falls to 0
// through Release, which deletes it.
struct RefCountedString {
    char* text;        // zero-terminated memory-manager block, or null
    int32_t refCount;
    int32_t length;

    // Drops one reference; at zero frees the text and deletes the record.
    // Null is ignored.
    static void Release(RefCountedString* record);

    // Records are engine blocks, small enough for the memory manager's
    // cells; a failed allocation makes `new` answer null.
    static void* operator new(size_t bytes) noexcept;
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;
};

// Bracket every reference-count change of strings and arrays. Values belong
// to the thread that runs game code, so they do nothing.
inline void RefCount_Lock() {}
inline void RefCount_Unlock() {}

// Lets go of one reference to a text that another value still holds and
// answers true; false, changing nothing, when this is the last reference
// (the caller then releases the text).
inline bool RefCount_DropShared(RefCountedString* text)
{
    RefCount_Lock();
    const bool shared = text->refCount > 1;
    if (shared) --text->refCount;
    RefCount_Unlock();
    return shared;
}

struct ScriptValue {
    union {
        double real;             // number, bool
        int32_t i32;             // int32 (low half)
        int64_t i64;             // int64, iterator bytes
        void* ptr;               // ptr
        RefCountedString* str;   // string
        RefCountedArray* arr;    // array
        ZQObjectBase* obj;       // object, accessor
    };
    uint32_t flags;
    uint32_t kind;

    // Undefined with a null payload and no flags.
    constexpr ScriptValue() : i64(0), flags(0), kind(KIND_UNDEFINED) {}
    // A plain source (see IsPlainKindWord) is copied bit for bit here; any
    // other goes through CopyConstruct.
    ScriptValue(const ScriptValue& source) : i64(source.i64), flags(source.flags), kind(source.kind)
    {
        if (!IsPlainKindWord(source.kind)) {
            i64 = 0;
            flags = 0;
            kind = KIND_UNDEFINED;
            CopyConstruct(source);
        }
    }
    ScriptValue& operator=(const ScriptValue& source)
    {
        if (IsPlainKindWord(source.kind) && !HoldsOwningKind()) {
            i64 = source.i64;
            flags = source.flags;
            kind = source.kind;
        } else {
            Assign(source);
        }
        return *this;
    }
    // Releases an owning kind; the other kinds end here without a call.
    ~ScriptValue()
    {
        if (HoldsOwningKind()) ReleaseOwned();
    }

    // Kind words (the whole word) whose values are copied bit for bit and
    // hold nothing to release or to tell the collector about: number,
    // undefined, int32, int64, bool and null.
    static constexpr bool IsPlainKindWord(uint32_t kindWord)
    {
        constexpr uint32_t kPlain = 1u << KIND_NUMBER | 1u << KIND_UNDEFINED | 1u << KIND_INT32 |
                                    1u << KIND_INT64 | 1u << KIND_BOOL | 1u << KIND_NULL;
        return kindWord < 32 && ((kPlain >> kindWord) & 1) != 0;
    }

    static ScriptValue FromReal(double value) { return ScriptValue(KIND_NUMBER, value); }
    static ScriptValue FromBool(bool value) { return ScriptValue(KIND_BOOL, value ? 1.0 : 0.0); }
    static ScriptValue FromInt32(int32_t value);
    static ScriptValue FromInt64(int64_t value);
    static ScriptValue Unset();

    uint32_t Kind() const { return kind & kValueKindMask; }
    bool HoldsOwningKind() const { return ((kind - 1) & kValueKindMask) < 4; }

    // For storage that holds no value yet: copies kind, flags and payload;
    // a string or array gains a reference and an ownerless array takes this
    // value as its owner. A copy never owns a pointed object: the owned-
    // pointer flag stays with the value that made it, so the object is
    // deleted once.
    void CopyConstruct(const ScriptValue& source)
    {
        // A string's copy is its bits and a reference, made here.
        if (source.kind == KIND_STRING) {
            i64 = source.i64;
            flags = source.flags;
            kind = KIND_STRING;
            RefCount_Lock();
            if (str != nullptr) ++str->refCount;
            RefCount_Unlock();
        } else {
            CopyConstructOther(source);
        }
    }
    // Releases this value and copies the source in. Assigning a value to
    // itself changes nothing; the source's record is kept alive across the
    // release even when this value held its only other reference.
    void Assign(const ScriptValue& source);
    // Game code's assignment of a string literal: a new string record.
    void AssignCString(const char* text);

    // Element i of game code's read a[i], for reading in place (Array.cpp).
    ScriptValue* ArrayElementForRead(int32_t index);

    // In-place arithmetic of game code (ValueOperators.cpp). The left kind
    // decides the result; a combination without one is reported and leaves
    // the value unchanged.
    void AddAssign(ScriptValue* right);
    void AddAssignReal(double right);
    void AddAssignInt(int32_t right);
    void AddAssignCString(const char* text);
    void SubAssign(ScriptValue* right);
    void MulAssign(ScriptValue* right);
    void DivAssign(ScriptValue* right);
    void Increment();
    void Decrement();
    // out (holding no value yet) = a copy of value, then value++ / value--.
    static void PostIncrement(ScriptValue* out, ScriptValue* value);
    static void PostDecrement(ScriptValue* out, ScriptValue* value);
    // True when the kind word is exactly number, int32, int64 or bool and the
    // value lies within Math_Epsilon of n.
    bool EqualsInt(int32_t n);

private:
    ScriptValue(uint32_t valueKind, double value) : real(value), flags(0), kind(valueKind) {}
    // ScriptValue_Free of this value, for the destructor.
    void ReleaseOwned();
    // CopyConstruct out of line, for any source (the inline copy sends it
    // every kind word but KIND_STRING's).
    void CopyConstructOther(const ScriptValue& source);
};

static_assert(sizeof(ScriptValue) == 16, "ScriptValue is a 16-byte cell");

// The built-in signature (the built-in function table, Code/Code_Function.h,
// and the native functions of script function objects). The caller has set
// result to undefined; the arguments are a contiguous array that the
// built-in reads through the argument getters and never takes ownership of.
typedef void (*TBuiltinFunction)(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                                 ScriptValue* arguments);

// ------------------------------------------------------ copy and release ---

// Releases the payload by kind (see the ownership rule above). The kind is
// left as it was; callers set the new kind themselves.
void ScriptValue_Free(ScriptValue* value);

// For storage that holds no value yet: a copy of the source that keeps its
// string or array record alive without becoming the array's owner or the
// owner of a pointed object. Copies that must survive changes to where the
// source lives (the source may be an element of the array being written)
// take one.
void ScriptValue_Hold(ScriptValue* held, const ScriptValue* source);

// ---------------------------------------------------------------- strings ---

// A new memory-manager copy of a zero-terminated text; null for null.
char* String_Duplicate(const char* text);
// A new block holding a followed by b; a copy of the one given when only one
// is; null when neither is.
char* String_Concat(const char* a, const char* b);

// For storage that holds no value yet: a new record (refCount 1) holding a
// copy of the text (null for null); kind string; the flags are not touched.
void ScriptValue_CreateString(ScriptValue* value, const char* text);
// Releases an owning kind, clears the flags, then as ScriptValue_CreateString.
void ScriptValue_SetString(ScriptValue* value, const char* text);
// As ScriptValue_SetString for the length bytes at bytes (a terminator is
// added), which need no terminator of their own.
void ScriptValue_SetStringBytes(ScriptValue* value, const char* bytes, size_t length);
// Releases an owning kind, clears the flags; the value gets a new record
// with its own copy of the given record's text, so the given record stays
// the engine's alone.
void ScriptValue_ShareString(ScriptValue* value, const RefCountedString* record);
// The value's text, or null when it is not a string or has none.
const char* ScriptValue_GetText(const ScriptValue* value);

// ---------------------------------------------------------------- objects ---

// Kind object holding a new plain script object / a new function object.
void ScriptValue_CreateObject(ScriptValue* value);
void ScriptValue_CreateMethodObject(ScriptValue* value);

// ------------------------------------------------------------ conversions ---
// By kind: number and bool give the double (integers truncated toward zero);
// strings their leading number (hexadecimal for ToPtr); arrays element 0,
// which is made (a shared array copied first) when missing; undefined 0;
// int32 and int64 their integer. An unset value or a kind without a
// conversion is reported ("REAL argument is unset", "I32 argument incorrect
// type %d", ...) and gives 0 or false.
//
// Doubles that do not fit the integer width (NaN and infinities included)
// truncate to the smallest integer of that width.

double ScriptValue_ToReal(ScriptValue* value);
int32_t ScriptValue_ToInt32(ScriptValue* value);
int64_t ScriptValue_ToInt64(ScriptValue* value);
bool ScriptValue_ToBool(ScriptValue* value);
int64_t ScriptValue_ToPtr(ScriptValue* value);

// The same conversions telling whether they succeeded: false, with *out
// 0, after an error was reported.
bool ScriptValue_ConvertReal(ScriptValue* value, double* out);
bool ScriptValue_ConvertInt32(ScriptValue* value, int32_t* out);
bool ScriptValue_ConvertInt64(ScriptValue* value, int64_t* out);

// Truncation toward zero of a double to an integer width, defined for every
// double: NaN and values outside the width give the width's smallest value.
int32_t Real_TruncateToInt32(double value);
int64_t Real_TruncateToInt64(double value);

// Hash of a value for the data structures: number the double truncated to
// int32; string the CRC-32 register of its text (0 without a record);
// array the low 32 bits of its row-table address; undefined 0; any other
// kind the low 32 bits of the payload (an unset value is also reported).
uint32_t ScriptValue_GetHash(const ScriptValue* value);

// "number", "string", ... as typeof and error texts show; "method" for a
// function object; "unknown" for unset and any kind outside the table.
const char* ScriptValue_KindName(const ScriptValue* value);

// -------------------------------------------------------------- text form ---

// Appends the text form of a value to a growing memory-manager block given
// by its start, a write cursor inside it and its capacity; all three are
// updated when the block grows. The text stays zero-terminated at the
// cursor. Numbers read "3" or "3.50", arrays "{ { 1,2,3 },  }".
void Code_ValueToString(char** cursor, char** start, int32_t* capacity, const ScriptValue* value);

// A growing text that game code builds strings in. chars is a memory-manager
// block of capacity bytes (null while capacity is 0); length does not count
// the terminator.
struct TextBuffer {
    char* chars;
    int32_t capacity;
    int32_t length;
};

// Appends the value's text form, terminator included.
void TextBuffer_AppendValue(TextBuffer* buffer, const ScriptValue* value);
// Makes room for n more characters and answers chars + length; null, with the
// buffer unchanged, when no memory is left.
char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n);
// Frees the block and empties the buffer.
void TextBuffer_Free(TextBuffer* buffer);

// ---------------------------------------------------------- serialisation ---
// The form saved instances and global variables are written in is the
// buffers' (Buffer/ScriptValue_Serialise.h); the nesting limit is shared
// with the data structures' text form.

constexpr int32_t kSerialiseMaxDepth = 64;
