// Comparison and conversion instructions: Cmp (DoSet) in its typed and
// object-runtime kinds, Conv in its typed and object-runtime forms, and
// the pre-decoded int32-to-variable conversion.
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Base/ScriptValue.h"
#include "Base/ValueOperators.h"
#include "Code/Code_Error.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Handlers.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Operators.h"
#include "Code/VM_Push.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Least.h"
#include "Javascript/JS_Object.h"

namespace {

uint32_t Type1(uint32_t word) { return (word >> 16) & 0xF; }
uint32_t Type2(uint32_t word) { return (word >> 20) & 0xF; }
uint32_t Mode(uint32_t word) { return (word >> 8) & 0xF; }

const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// ============================================================ typed Cmp ===

enum ECmpKind {
    CMP_NONE = 0,
    CMP_LT = 1,
    CMP_LE = 2,
    CMP_EQ = 3,
    CMP_NE = 4,
    CMP_GE = 5,
    CMP_GT = 6,
    CMP_OBJECT_LT = 7,
    CMP_OBJECT_GT = 8,
    CMP_OBJECT_LE = 9,
    CMP_OBJECT_GE = 10,
    CMP_OBJECT_IN = 11,
    CMP_OBJECT_EQ = 12,
    CMP_OBJECT_NE = 13,
    CMP_OBJECT_STRICT_EQ = 14,
    CMP_OBJECT_STRICT_NE = 15,
};

// Operand classes of the typed comparison: a raw element keeps its type;
// a variable is classed by its value's kind (arrays, pointers and objects
// compare their payloads as int64, by identity).
enum EClass { CLASS_DOUBLE, CLASS_FLOAT, CLASS_INT32, CLASS_INT64, CLASS_BOOL, CLASS_STRING, CLASS_UNDEFINED, CLASS_NONE };

struct SCompared {
    EClass cls = CLASS_NONE;
    int32_t bytes = 0;
    double d = 0;
    int64_t l = 0;
    ScriptValue held;  // a variable, or a string element's reference
};

EClass ClassOfVariable(SCompared* o, const char* malformed, SVMFrame* frame)
{
    const ScriptValue& v = o->held;
    o->l = v.i64;
    switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: o->d = v.real; return CLASS_DOUBLE;
    case KIND_INT32: o->l = v.i32; return CLASS_INT32;
    case KIND_INT64:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_OBJECT: return CLASS_INT64;
    case KIND_STRING: return CLASS_STRING;
    case KIND_UNDEFINED: return CLASS_UNDEFINED;
    default: VM_Error(frame, "%s", malformed); return CLASS_NONE;
    }
}

void ReadCompared(uint32_t type, const uint8_t* at, const char* malformed, SCompared* o, SVMFrame* frame)
{
    o->bytes = VM_OperandBytes(type);
    switch (type) {
    case VM_TYPE_DOUBLE: o->cls = CLASS_DOUBLE; o->d = VM_Load<double>(at); return;
    case VM_TYPE_FLOAT: o->cls = CLASS_FLOAT; return;
    case VM_TYPE_INT32: o->cls = CLASS_INT32; o->l = VM_Load<int32_t>(at); return;
    case VM_TYPE_INT64: o->cls = CLASS_INT64; o->l = VM_Load<int64_t>(at); return;
    case VM_TYPE_BOOL: o->cls = CLASS_BOOL; o->l = VM_Load<int32_t>(at); return;
    case VM_TYPE_STRING: o->cls = CLASS_STRING; VM_ReadObjectOperand(type, at, &o->held); return;
    case VM_TYPE_VARIABLE:
        VM_TakeValue(&o->held, at);
        o->cls = ClassOfVariable(o, malformed, frame);
        return;
    default: return;
    }
}

double AsDouble(const SCompared& o)
{
    return o.cls == CLASS_DOUBLE ? o.d : double(o.l);
}

bool IsNumeric(EClass c)
{
    return c == CLASS_DOUBLE || c == CLASS_INT32 || c == CLASS_INT64;
}

bool IsSmall(EClass c)
{
    return c == CLASS_INT32 || c == CLASS_BOOL;
}

// strcmp's sign, a null text reading as empty; a null text against a
// non-empty one differs by 1 whichever side is null.
int32_t TextDifference(const ScriptValue& l, const ScriptValue& r)
{
    const char* a = ScriptValue_GetText(&l);
    const char* b = ScriptValue_GetText(&r);
    if (a == nullptr || b == nullptr) return *TextOrEmpty(a) != 0 || *TextOrEmpty(b) != 0 ? 1 : 0;
    return strcmp(a, b);
}

int32_t Presence(const SCompared& string)
{
    return string.held.str != nullptr ? 1 : 0;
}

// The difference left - right by class pair; false for a pair without
// one. `exact`: a text difference, tested against 0 without the epsilon.
bool Difference(const SCompared& l, const SCompared& r, double* d, bool* exact)
{
    *exact = false;
    const EClass a = l.cls;
    const EClass b = r.cls;
    if (IsNumeric(a) && IsNumeric(b) && (a == CLASS_DOUBLE || b == CLASS_DOUBLE)) *d = AsDouble(l) - AsDouble(r);
    else if (IsSmall(a) && IsSmall(b)) *d = int32_t(uint32_t(l.l) - uint32_t(r.l));
    else if (IsNumeric(a) && IsNumeric(b)) *d = double(int64_t(uint64_t(l.l) - uint64_t(r.l)));
    else if ((a == CLASS_DOUBLE && b == CLASS_BOOL) || (a == CLASS_BOOL && b == CLASS_DOUBLE))
        *d = Real_TruncateToInt32(AsDouble(l) - AsDouble(r));
    else if (a == CLASS_BOOL && b == CLASS_STRING) *d = double(l.l - Presence(r));
    else if (a == CLASS_STRING && b == CLASS_BOOL) *d = double(Presence(l) - r.l);
    else if (a == CLASS_STRING && b == CLASS_STRING) {
        *d = TextDifference(l.held, r.held);
        *exact = true;
    } else if (a == CLASS_UNDEFINED && b == CLASS_UNDEFINED) *d = int32_t(uint32_t(l.l) - uint32_t(r.l));
    else return false;
    return true;
}

// Numbers meeting numbers, compared without the general reading; false
// when the operands are not both numbers.
bool FastCompare(uint32_t kind, uint32_t word, const uint8_t* stack, bool* result)
{
    double a;
    double b;
    int32_t x;
    int32_t y;
    const EVMFast right = VM_FastOperand(Type1(word), stack, &b, &y);
    if (right == VM_FAST_NONE) return false;
    const EVMFast left = VM_FastOperand(Type2(word), stack + VM_OperandBytes(Type1(word)), &a, &x);
    if (left == VM_FAST_NONE) return false;
    *result = VM_FastCompare(kind, left, a, x, right, b, y, Math_Epsilon);
    return true;
}

// Kind 0 names no test: it answers false and releases its operands.
uint8_t* TypedCompare(uint32_t kind, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const int32_t area = VM_OperandBytes(Type1(word)) + VM_OperandBytes(Type2(word));
    if (!VM_CanPop(frame, stack, area)) return VM_OperandUnderflow(frame, "DoSet", stack);
    bool fast = false;
    if (kind != CMP_NONE && FastCompare(kind, word, stack, &fast)) return VM_PutBool(stack + area, fast);
    SCompared right;
    SCompared left;
    ReadCompared(Type1(word), stack, "DoSet :1: Malformed variable", &right, frame);
    ReadCompared(Type2(word), stack + right.bytes, "DoSet :2: Malformed variable", &left, frame);
    double d = 0;
    bool exact = false;
    bool result = kind == CMP_NE;
    if (kind != CMP_NONE && Difference(left, right, &d, &exact)) result = VM_TestDifference(kind, d, exact ? 0 : Math_Epsilon);
    return VM_PutBool(stack + area, result);
}

// =================================================== object-runtime Cmp ===

// Texts of an unset operand, by kind from 7, left then right.
const char* const kUnsetTexts[9][2] = {
    {"could not find lhs variable on assignment", "could not find lhs variable on assignment"},
    {"could not find lhs variable on assignment", "could not find lhs variable on assignment"},
    {"could not find lhs variable on assignment", "could not find lhs variable on assignment"},
    {"could not find lhs variable on assignment", "could not find lhs variable on assignment"},
    {"could not find variable before 'in'", "could not find variable after 'in'"},
    {"could not find variable before comparison", "could not find variable after comparison"},
    {"could not find variable before comparison", "could not find variable after comparison"},
    {"could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"},
    {"could not find variable before '==='/'!=='", "could not find variable after '==='/'!=='"},
};

// The relational kinds: 7 and 10 ask left < right, 8 and 9 right < left,
// the left operand converted first in all four; 9 and 10 negate. A NaN
// makes all four false.
bool Relational(uint32_t kind, const ScriptValue& l, const ScriptValue& r)
{
    const bool swapped = kind == CMP_OBJECT_GT || kind == CMP_OBJECT_LE;
    ScriptValue less = ScriptValue::Unset();
    const int32_t status = swapped ? JS_LessThan(&less, &r, &l, false) : JS_LessThan(&less, &l, &r, true);
    if (status != 0 || less.Kind() == KIND_UNDEFINED) return false;
    const bool negated = kind == CMP_OBJECT_LE || kind == CMP_OBJECT_GE;
    return (less.real != 0) != negated;
}

bool HasProperty(const ScriptValue& l, const ScriptValue& r)
{
    if (r.Kind() != KIND_OBJECT || r.obj == nullptr) {
        JS_ThrowTypeError("right-hand side of in operator must be an object");
        return false;
    }
    ScriptValue name = ScriptValue::Unset();
    if (JS_ToString(&name, &l) != 0) {
        JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
        return false;
    }
    ScriptValue found = ScriptValue::Unset();
    JS_Object_GetProperty(r.obj, &found, TextOrEmpty(ScriptValue_GetText(&name)));
    return found.Kind() != KIND_UNSET;
}

bool ObjectTest(uint32_t kind, const ScriptValue& l, const ScriptValue& r)
{
    switch (kind) {
    case CMP_OBJECT_IN: return HasProperty(l, r);
    case CMP_OBJECT_EQ:
    case CMP_OBJECT_NE: {
        ScriptValue equal = ScriptValue::FromReal(0);
        if (JS_Equals(&equal, &l, &r) != 0) return false;
        return (equal.real != 0) == (kind == CMP_OBJECT_EQ);
    }
    case CMP_OBJECT_STRICT_EQ: return JS_StrictEquals(&l, &r);
    case CMP_OBJECT_STRICT_NE: return !JS_StrictEquals(&l, &r);
    default: return Relational(kind, l, r);
    }
}

// An exception (an unset operand, a failed conversion) leaves false.
uint8_t* ObjectCompare(uint32_t kind, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const int32_t area = VM_OperandBytes(Type1(word)) + VM_OperandBytes(Type2(word));
    if (!VM_CanPop(frame, stack, area)) return VM_OperandUnderflow(frame, "DoSet", stack);
    ScriptValue right;
    ScriptValue left;
    VM_ReadObjectOperand(Type2(word), stack + VM_ReadObjectOperand(Type1(word), stack, &right), &left);
    const char* const* unset = kUnsetTexts[kind - CMP_OBJECT_LT];
    bool result = false;
    if (left.Kind() == KIND_UNSET) JS_ThrowReferenceError(unset[0]);
    else if (right.Kind() == KIND_UNSET) JS_ThrowReferenceError(unset[1]);
    else result = ObjectTest(kind, left, right);
    return VM_PutBool(stack + area, result);
}

// ============================================================ typed Conv ===

// A number a conversion reads: its type as the conversions class it
// (double, float, int32, int64 or bool), the double of the first two and
// the integer of the others.
struct SNumber {
    uint32_t type = VM_TYPE_DOUBLE;
    double d = 0;
    int64_t l = 0;     // int32, int64, bool (0 or 1)
};

// A conversion's source, by the type it converts as: a raw element's own,
// a variable's by its value's kind (undefined and null as the bool false).
struct SSource : SNumber {
    ScriptValue held;  // a string's reference
};

// The report for a variable whose kind has no conversion; null for one
// that has.
const char* ClassifyVariable(SSource* s)
{
    const ScriptValue& v = s->held;
    switch (v.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: s->type = VM_TYPE_DOUBLE; s->d = v.real; return nullptr;
    case KIND_INT32: s->type = VM_TYPE_INT32; s->l = v.i32; return nullptr;
    case KIND_INT64: s->type = VM_TYPE_INT64; s->l = v.i64; return nullptr;
    case KIND_STRING: s->type = VM_TYPE_STRING; return nullptr;
    case KIND_UNDEFINED:
    case KIND_NULL: s->type = VM_TYPE_BOOL; s->l = 0; return nullptr;
    case KIND_ARRAY: return "DoConv :1: illegal array use";
    case KIND_PTR: return "DoConv :1: illegal pointer use";
    case KIND_UNSET: return "DoConv :1: Could not find variable";
    default: return "DoConv :1: Malformed variable";
    }
}

// A raw number element, or a variable holding a number, bool, int32 or
// int64, read in place as ReadSource and ClassifyVariable class it; false
// for any other source, which the general reading takes.
inline bool ReadNumber(uint32_t type, const uint8_t* at, SNumber* n)
{
    n->type = type;
    switch (type) {
    case VM_TYPE_DOUBLE: n->d = VM_Load<double>(at); return true;
    case VM_TYPE_FLOAT: n->d = VM_Load<float>(at); return true;
    case VM_TYPE_INT32: n->l = VM_Load<int32_t>(at); return true;
    case VM_TYPE_INT64: n->l = VM_Load<int64_t>(at); return true;
    case VM_TYPE_BOOL: n->l = VM_Load<int32_t>(at) != 0 ? 1 : 0; return true;
    case VM_TYPE_VARIABLE: break;
    default: return false;
    }
    switch (VM_Load<uint32_t>(at + 12) & kValueKindMask) {
    case KIND_NUMBER:
    case KIND_BOOL: n->type = VM_TYPE_DOUBLE; n->d = VM_Load<double>(at); return true;
    case KIND_INT32: n->type = VM_TYPE_INT32; n->l = VM_Load<int32_t>(at); return true;
    case KIND_INT64: n->type = VM_TYPE_INT64; n->l = VM_Load<int64_t>(at); return true;
    default: return false;
    }
}

void ReadSource(uint32_t type, const uint8_t* at, SSource* s)
{
    if (type != VM_TYPE_VARIABLE && ReadNumber(type, at, s)) return;
    s->type = type;
    VM_ReadObjectOperand(type, at, &s->held);
}

const char* SourceText(const SSource& s)
{
    return TextOrEmpty(ScriptValue_GetText(&s.held));
}

bool IsWhole(uint32_t type)
{
    return type == VM_TYPE_INT32 || type == VM_TYPE_INT64 || type == VM_TYPE_BOOL;
}

// A float becomes a double through an integer: 2.7 gives 2.0.
double NumberToDouble(const SNumber& n)
{
    if (n.type == VM_TYPE_FLOAT) return double(Real_TruncateToInt64(n.d));
    return IsWhole(n.type) ? double(n.l) : n.d;
}

double ToDouble(const SSource& s)
{
    return s.type == VM_TYPE_STRING ? strtod(SourceText(s), nullptr) : NumberToDouble(s);
}

// Rounded to the nearest float; beyond the floats' range, an infinity.
float ToFloat(const SSource& s)
{
    const double d = s.type == VM_TYPE_STRING ? strtod(SourceText(s), nullptr) : IsWhole(s.type) ? double(s.l) : s.d;
    // Half a unit above the largest float rounds to infinity.
    if (std::fabs(d) >= double(FLT_MAX) + 0x1p103) return d > 0 ? HUGE_VALF : -HUGE_VALF;
    return float(d);
}

// An int64 keeps its low 32 bits.
int64_t NumberToInteger(const SNumber& n, bool narrow)
{
    if (!IsWhole(n.type)) return narrow ? Real_TruncateToInt32(n.d) : Real_TruncateToInt64(n.d);
    return narrow ? int32_t(n.l) : n.l;
}

int64_t ToInteger(const SSource& s, bool narrow)
{
    if (s.type != VM_TYPE_STRING) return NumberToInteger(s, narrow);
    const int64_t value = strtoll(SourceText(s), nullptr, 10);
    return narrow ? int32_t(value) : value;
}

// A double above 0.5 (NaN too), a float above 0.5, an integer above 0,
// the text "true".
bool NumberToBool(const SNumber& n)
{
    switch (n.type) {
    case VM_TYPE_DOUBLE: return !(n.d <= 0.5);
    case VM_TYPE_FLOAT: return n.d > 0.5;
    default: return n.l > 0;
    }
}

bool ToBool(const SSource& s)
{
    return s.type == VM_TYPE_STRING ? strcmp(SourceText(s), "true") == 0 : NumberToBool(s);
}

// A new string of the source's text form ("%g", "%d", "%lld", "true");
// a string source gives its own reference.
RefCountedString* ToText(SSource* s)
{
    if (s->type == VM_TYPE_STRING) {
        RefCountedString* record = s->held.str;
        s->held.kind = KIND_UNDEFINED;
        return record;
    }
    char text[64];
    switch (s->type) {
    case VM_TYPE_INT32: snprintf(text, sizeof text, "%d", int32_t(s->l)); break;
    case VM_TYPE_INT64: snprintf(text, sizeof text, "%" PRId64, s->l); break;
    case VM_TYPE_BOOL: snprintf(text, sizeof text, "%s", s->l != 0 ? "true" : "false"); break;
    default: snprintf(text, sizeof text, "%g", s->d); break;
    }
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    RefCountedString* record = value.str;
    value.kind = KIND_UNDEFINED;
    return record;
}

ScriptValue ToValue(SSource* s)
{
    switch (s->type) {
    case VM_TYPE_INT32: return ScriptValue::FromReal(double(s->l));
    case VM_TYPE_INT64: return ScriptValue::FromInt64(s->l);
    case VM_TYPE_BOOL: return ScriptValue::FromBool(s->l != 0);
    case VM_TYPE_STRING: {
        ScriptValue moved;
        memcpy(static_cast<void*>(&moved), &s->held, sizeof moved);
        s->held.kind = KIND_UNDEFINED;
        return moved;
    }
    default: return ScriptValue::FromReal(s->d);
    }
}

// The int32 on top as a number value whose last 4 bytes overlay it.
uint8_t* IntToVariable(uint8_t* stack)
{
    const double value = VM_Load<int32_t>(stack);
    uint8_t* cell = stack + 4 - kVMValueBytes;
    VM_Store(cell, value);
    VM_Store<uint64_t>(cell + 8, uint64_t(KIND_NUMBER) << 32);
    return cell;
}

// Writes the converted source as a `target` element ending at `end`.
uint8_t* WriteTarget(uint8_t* end, uint32_t target, SSource* s)
{
    uint8_t* at = end - VM_OperandBytes(target);
    switch (target) {
    case VM_TYPE_DOUBLE: VM_Store(at, ToDouble(*s)); break;
    case VM_TYPE_FLOAT: VM_Store(at, ToFloat(*s)); break;
    case VM_TYPE_INT32: VM_Store(at, int32_t(ToInteger(*s, true))); break;
    case VM_TYPE_INT64: VM_Store(at, ToInteger(*s, false)); break;
    case VM_TYPE_BOOL: VM_PutBool(end, ToBool(*s)); break;
    case VM_TYPE_STRING: VM_Store(at, ToText(s)); break;
    default: {
        ScriptValue value = ToValue(s);
        return VM_PutResult(end, &value);
    }
    }
    return at;
}

// A number converted to a number, as WriteTarget converts it, without the
// general reading's held value; null for any other source or target.
inline uint8_t* ConvertNumber(uint32_t source, uint32_t target, uint8_t* stack)
{
    SNumber n;
    if (target == VM_TYPE_FLOAT || target > VM_TYPE_BOOL || !ReadNumber(source, stack, &n)) return nullptr;
    uint8_t* end = stack + VM_OperandBytes(source);
    switch (target) {
    case VM_TYPE_DOUBLE: VM_Store(end - 8, NumberToDouble(n)); return end - 8;
    case VM_TYPE_INT32: VM_Store(end - 4, int32_t(NumberToInteger(n, true))); return end - 4;
    case VM_TYPE_INT64: VM_Store(end - 8, NumberToInteger(n, false)); return end - 8;
    default: return VM_PutBool(end, NumberToBool(n));
    }
}

// A variable without a conversion is reported; the element stays as it
// was when the target is a variable, else a zero (a null string) takes
// its place.
uint8_t* Unconvertible(const char* report, uint32_t target, uint8_t* end, SSource* s, SVMFrame* frame)
{
    VM_Error(frame, "%s", report);
    if (target == VM_TYPE_VARIABLE) {
        VM_PutValue(end - kVMValueBytes, &s->held);
        return end - kVMValueBytes;
    }
    uint8_t* at = end - VM_OperandBytes(target);
    memset(at, 0, size_t(VM_OperandBytes(target)));
    return at;
}

// The result ends where the source ended.
uint8_t* TypedConv(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t source = Type1(word);
    const uint32_t target = Type2(word);
    if (source > VM_TYPE_STRING || target > VM_TYPE_STRING) {
        VM_Error(frame, "DoConv :: Execution Error");
        return stack;
    }
    const int32_t bytes = VM_OperandBytes(source);
    if (!VM_CanPop(frame, stack, bytes)) return VM_OperandUnderflow(frame, "DoConv", stack);
    if (source == VM_TYPE_INT32 && target == VM_TYPE_VARIABLE) return IntToVariable(stack);
    if (uint8_t* converted = ConvertNumber(source, target, stack)) return converted;
    SSource s;
    ReadSource(source, stack, &s);
    if (source == VM_TYPE_VARIABLE) {
        const char* report = ClassifyVariable(&s);
        if (report != nullptr) return Unconvertible(report, target, stack + bytes, &s, frame);
    }
    return WriteTarget(stack + bytes, target, &s);
}

// =================================================== object-runtime Conv ===

constexpr uint32_t kConvToBoolean = 1;
constexpr uint32_t kConvToNumber = 2;

// Mode bit 0: the truth as a bool element; else a number value. An
// exception leaves false or undefined.
uint8_t* ObjectConv(uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const int32_t bytes = VM_OperandBytes(Type1(word));
    if (!VM_CanPop(frame, stack, bytes)) return VM_OperandUnderflow(frame, "DoConv", stack);
    ScriptValue value;
    VM_ReadObjectOperand(Type1(word), stack, &value);
    const bool unset = value.Kind() == KIND_UNSET;
    if (unset) JS_ThrowReferenceError("could not find lhs variable on conv");
    if ((Mode(word) & kConvToBoolean) != 0) return VM_PutBool(stack + bytes, !unset && JS_ToBoolean(&value));
    ScriptValue number;
    if (!unset) {
        const int32_t status = JS_ToNumber(&number, &value);
        if (status == 1) JS_ThrowTypeError("DoConv - could not convert expr to a number");
        if (status != 0) number = ScriptValue();
    }
    return VM_PutResult(stack + bytes, &number);
}

}  // namespace

// ============================================================== handlers ===

uint8_t* DoSet(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    const uint32_t kind = Mode(word);
    if (kind >= CMP_OBJECT_LT) return ObjectCompare(kind, word, stack, frame);
    return TypedCompare(kind, word, stack, frame);
}

uint8_t* DoConv(uint32_t word, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if ((Mode(word) & (kConvToBoolean | kConvToNumber)) != 0) return ObjectConv(word, stack, frame);
    return TypedConv(word, stack, frame);
}

// Pre-decoding binds this to Conv words from int32 to variable, mode 0.
uint8_t* DoConvIntToVariable(uint32_t, uint8_t* stack, uint32_t*, SVMFrame* frame)
{
    if (!VM_CanPop(frame, stack, 4)) return VM_OperandUnderflow(frame, "DoConv", stack);
    return IntToVariable(stack);
}
