/*
 * Turns script arguments into C++ values for built-ins. The numeric getters go through ReadInteger
 * or ReadReal, which pick the conversion by the value's kind; a kind with no conversion goes to
 * Reject and the getter answers its fallback. ZQGetString may have to make a new text, which
 * NewText builds and KeepScratch records on a stack shared by nested calls. A caller therefore
 * notes the count before a call and hands it to Code_Args_FreeScratch afterwards, so that inner
 * calls release their own texts and leave the outer ones alone.
 */
#include "Code/Code_Args.h"

#include <cmath>
#include <string>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Javascript/JS_Convert.h"
#include "Platform/MemoryManager.h"

// Doubles as the next free index of s_scratchTexts, so a mark is simply an earlier value of this
// count.
int32_t Code_Args_ScratchCount = 0;
CArgumentWatch Code_Args_CallWatch;

namespace {

// A new text of this size grows as the text form needs.
constexpr int32_t kNewTextSize = 16;

// The texts ZQGetString made, oldest first: Code_Args_ScratchCount of them
// in a block of s_scratchCapacity.
char** s_scratchTexts = nullptr;
int32_t s_scratchCapacity = 0;

// Reports a rejected kind with the getter's text.
void Reject(const char* format, const ScriptValue& value, int32_t index)
{
    Error_Fatal(format, Code_Function_CurrentName(), index + 1, ScriptValue_KindName(&value));
}

// The value as a double for the kinds that have one; strings and objects
// only when text is accepted, through the object runtime's ToNumber.
bool ReadReal(const ScriptValue& value, bool acceptText, double* out)
{
    switch (value.Kind()) {
    case KIND_NUMBER:
    // A bool keeps its truth value in the real field, so it shares the number's read.
    case KIND_BOOL: *out = value.real; return true;
    case KIND_INT32: *out = value.i32; return true;
    // A double holds integers exactly only up to 2^53, so larger values may be rounded here;
    // ReadInteger handles int64 itself for that reason.
    case KIND_INT64: *out = double(value.i64); return true;
    case KIND_STRING:
    case KIND_OBJECT:
        if (!acceptText) return false;
        {
            ScriptValue number;
            JS_ToNumber(&number, &value);
            *out = number.real;
        }
        return true;
    default: return false;
    }
}

// The value as a 64-bit integer: integers exactly, every other number-like
// kind truncated toward zero.
bool ReadInteger(const ScriptValue& value, int64_t* out)
{
    // Integers leave before the detour through a double: the int64 9007199254740993 would
    // otherwise come back as 9007199254740992.
    if (value.Kind() == KIND_INT32) {
        *out = value.i32;
        return true;
    }
    if (value.Kind() == KIND_INT64) {
        *out = value.i64;
        return true;
    }
    double real;
    // Text counts as a number here: "12.7" is read as 12.7 and then truncated to 12.
    if (!ReadReal(value, true, &real)) return false;
    *out = Real_TruncateToInt64(real);
    return true;
}

// Takes ownership of the text only when it answers true; after false the caller still has to free
// it.
bool KeepScratch(char* text)
{
    if (Code_Args_ScratchCount == s_scratchCapacity) {
        // Doubling (16, 32, 64 and so on) keeps reallocations rare however many texts one call
        // makes.
        int32_t capacity = s_scratchCapacity != 0 ? s_scratchCapacity * 2 : 16;
        // The result goes into a local first: if the reallocation fails, s_scratchTexts still
        // points at the old block and the texts recorded in it can still be released.
        void* texts = MemoryManager_Realloc(s_scratchTexts, uint64_t(capacity) * sizeof(char*), __FILE__, __LINE__);
        if (texts == nullptr) return false;
        s_scratchTexts = static_cast<char**>(texts);
        s_scratchCapacity = capacity;
    }
    s_scratchTexts[Code_Args_ScratchCount++] = text;
    return true;
}

// A new scratch text of the value's text form; null when no memory is left.
const char* NewText(const ScriptValue& value)
{
    int32_t capacity = kNewTextSize;
    char* start = static_cast<char*>(MemoryManager_Alloc(uint64_t(capacity), __FILE__, __LINE__, false));
    if (start == nullptr) return nullptr;
    start[0] = '\0';
    char* cursor = start;
    // Start and capacity are passed by address because the text may outgrow its block and move;
    // only the updated start may be used afterwards.
    Code_ValueToString(&cursor, &start, &capacity, &value);
    if (KeepScratch(start)) return start;
    MemoryManager_Free(start);
    return nullptr;
}

}  // namespace

int32_t ZQGetInt32(const ScriptValue* args, int32_t index)
{
    int64_t value;
    // The unsigned steps keep the low 32 bits: 4294967297 gives 1 and 2147483648 gives
    // -2147483648. A text that is no number becomes NaN, then INT64_MIN, whose low half is 0.
    if (ReadInteger(args[index], &value)) return int32_t(uint32_t(uint64_t(value)));
    Reject("%s argument %d incorrect type (%s) expecting a Number (ZQGI32)", args[index], index);
    return 0;
}

uint32_t ZQGetUint32(const ScriptValue* args, int32_t index)
{
    int64_t value;
    if (ReadInteger(args[index], &value)) return uint32_t(uint64_t(value));
    Reject("%s argument %d incorrect type (%s) expecting a Number (ZQGU32)", args[index], index);
    return 0;
}

int64_t ZQGetInt64(const ScriptValue* args, int32_t index)
{
    int64_t value;
    if (ReadInteger(args[index], &value)) return value;
    Reject("%s argument %d incorrect type (%s) expecting a Number", args[index], index);
    return 0;
}

double ZQGetReal(const ScriptValue* args, int32_t index)
{
    double value;
    if (ReadReal(args[index], true, &value)) return value;
    Reject("%s argument %d incorrect type (%s) expecting a Number (ZQGR)", args[index], index);
    return 0.0;
}

float ZQGetFloat(const ScriptValue* args, int32_t index)
{
    double value;
    // False turns strings and objects away, unlike ZQGetReal, which converts them.
    if (ReadReal(args[index], false, &value)) return float(value);
    Reject("%s argument %d incorrect type (%s) expecting a Number (ZQGF)", args[index], index);
    return 0.0f;
}

bool ZQGetBool(const ScriptValue* args, int32_t index)
{
    const ScriptValue& value = args[index];
    switch (value.Kind()) {
    // Written as a negated comparison because NaN fails every ordering test and so comes out true;
    // exactly 0.5 is false.
    case KIND_NUMBER: return !(value.real <= 0.5);
    case KIND_BOOL: return value.real != 0.0 && !std::isnan(value.real);
    case KIND_INT32: return value.i32 > 0;
    case KIND_INT64: return value.i64 > 0;
    default: break;
    }
    Reject("%s argument %d incorrect type (%s) expecting a Number (ZQGB)", value, index);
    return false;
}

const char* ZQGetString(const ScriptValue* args, int32_t index)
{
    const ScriptValue& value = args[index];
    switch (value.Kind()) {
    case KIND_STRING: return ScriptValue_GetText(&value);
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_INT64:
    // Null can also mean that no memory was left for the text, and in that case nothing is
    // reported.
    case KIND_OBJECT: return NewText(value);
    default: break;
    }
    Reject("%s argument %d incorrect type (%s) expecting a String (ZQGS)", value, index);
    return nullptr;
}

intptr_t ZQGetPtrOrInt(const ScriptValue* args, int32_t index)
{
    const ScriptValue& value = args[index];
    switch (value.Kind()) {
    case KIND_NUMBER: return intptr_t(Real_TruncateToInt64(value.real));
    case KIND_INT32: return value.i32;
    case KIND_INT64: return intptr_t(value.i64);
    case KIND_PTR: return reinterpret_cast<intptr_t>(value.ptr);
    default: break;
    }
    Reject("%s argument %d incorrect type (%s) expecting a Number or Pointer", value, index);
    // A valid argument can also be -1, so the result alone does not show a rejection;
    // ZQArgumentsRejected does.
    return -1;
}

void* ZQGetPtr(const ScriptValue* args, int32_t index)
{
    if (args[index].Kind() == KIND_PTR) return args[index].ptr;
    Reject("%s argument %d incorrect type (%s) expecting a Pointer", args[index], index);
    return nullptr;
}

// Frees from the newest text down to the mark: with five texts and mark 3, indexes 4 and 3 go. The
// pointer block itself stays for later calls.
void Code_Args_FreeScratch(int32_t mark)
{
    if (mark < 0) mark = 0;
    while (Code_Args_ScratchCount > mark) MemoryManager_Free(s_scratchTexts[--Code_Args_ScratchCount]);
}

// ========================================================= self and other

// ZQObjectBase is CInstance's first and only base, so both views share the
// address; the pointer is only carried until ZQGetInstance checks it.
CInstance* Code_Args_ObjectAsSelf(ZQObjectBase* object)
{
    return reinterpret_cast<CInstance*>(object);
}

CInstance* ZQGetInstance(CInstance* selfOrOther)
{
    auto* object = reinterpret_cast<ZQObjectBase*>(selfOrOther);
    // The kind is read through the base class, which any script object has; null has to be tested
    // first.
    if (object == nullptr || object->classKind != OBJECT_KIND_INSTANCE) return nullptr;
    return static_cast<CInstance*>(object);
}

// ========================================================= argument count

bool ZQArgumentsGiven(int32_t given, int32_t needed)
{
    // Surplus arguments are accepted; only a shortage is refused.
    if (given >= needed) return true;
    const std::string message = std::string(Code_Function_CurrentName()) + "() - wrong number of arguments";
    Error_ShowRuntime(message.c_str(), false);
    return false;
}
