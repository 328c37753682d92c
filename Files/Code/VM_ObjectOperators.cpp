// The object-runtime forms of the arithmetic, logical and shift
// instructions: operands converted as the object runtime converts them
// (ToPrimitive, ToNumber, ToInt32, ToUint32, ToBoolean), a 16-byte value
// left (a bool element for the logical not), and ReferenceError or
// TypeError raised on failure. Also the operand reading that the object-
// runtime comparisons and conversions share.
#include <bit>
#include <cmath>

#include "Base/ScriptValue.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Instruction.h"
#include "Code/VM_Operators.h"
#include "Code/VM_Push.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Least.h"

// ========================================================= shared helpers ===

int32_t VM_ReadObjectOperand(uint32_t type, const uint8_t* at, ScriptValue* out)
{
    // Numeric types all become reals, so an int64 beyond 2^53 is rounded. Some cases write the
    // fields of *out directly without releasing what was there, so *out must come in holding no
    // counted reference.
    switch (type) {
    case VM_TYPE_DOUBLE: *out = ScriptValue::FromReal(VM_Load<double>(at)); break;
    case VM_TYPE_FLOAT: *out = ScriptValue::FromReal(VM_Load<float>(at)); break;
    case VM_TYPE_INT32: *out = ScriptValue::FromReal(VM_Load<int32_t>(at)); break;
    case VM_TYPE_INT64: *out = ScriptValue::FromReal(double(VM_Load<int64_t>(at))); break;
    case VM_TYPE_BOOL: *out = ScriptValue::FromBool(VM_Load<int32_t>(at) != 0); break;
    case VM_TYPE_VARIABLE: VM_TakeValue(out, at); break;
    case VM_TYPE_STRING:
        // The pointer is taken over without adding a reference: the stack element's reference now
        // belongs to *out, and the caller must drop the element without releasing it again.
        out->str = VM_Load<RefCountedString*>(at);
        out->flags = 0;
        out->kind = KIND_STRING;
        break;
    // This type and the unknown ones take no bytes from the stack. They stay distinct for the
    // callers: undefined is an ordinary operand, while unset makes them raise ReferenceError.
    case VM_TYPE_UNDEFINED: *out = ScriptValue(); return 0;
    default: *out = ScriptValue::Unset(); return 0;
    }
    // The size tells the caller where the next operand down the stack begins.
    return VM_OperandBytes(type);
}

double VM_ObjectNaN()
{
    // One fixed bit pattern, sign clear and all mantissa bits set, so the NaN results made here do
    // not depend on the sign or payload of the operands.
    return std::bit_cast<double>(uint64_t(0x7FFFFFFFFFFFFFFF));
}

uint8_t* VM_PutResult(uint8_t* end, ScriptValue* value)
{
    // Flags picked up during the computation must not reach the stack. The value is placed by its
    // end, so it can reach below the operands: two int32 operands take 8 bytes, and the 16-byte
    // result then starts 8 bytes below the old top. The operands must have been read before this
    // call.
    value->flags = 0;
    VM_PutValue(end - kVMValueBytes, value);
    return end - kVMValueBytes;
}

namespace {

uint32_t Type1(uint32_t word) { return (word >> 16) & 0xF; }
uint32_t Type2(uint32_t word) { return (word >> 20) & 0xF; }

// Bit 15 of a Shr word: the shift is logical.
constexpr uint32_t kShrLogical = 0x8000;

enum ESide { SIDE_LEFT = 0, SIDE_RIGHT = 1 };

const char* TextOf(const ScriptValue& value)
{
    // A value with no text counts as the empty string, so callers always get a valid pointer.
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "";
}

// ======================================================== binary forms ===

struct SObjectForm;
// Answers 0 with *out filled, or nonzero once an exception has been raised; ObjectBinary then
// discards whatever *out holds.
typedef int32_t (*TObjectCompute)(const SObjectForm& form, const ScriptValue& l, const ScriptValue& r, uint32_t word,
                                  ScriptValue* out);
// Answers 0 on success, 1 for a failure the caller still has to raise, and any other value when
// the conversion has already raised its own exception.
typedef int32_t (*TConvert)(ScriptValue* out, const ScriptValue* value);

// An object-runtime form's texts, by side: unset operands (ReferenceError),
// failed conversions to a number or int32 (TypeError), and for Add's first
// mode failed conversions to a primitive.
struct SObjectForm {
    // Passed to the underflow report when the stack holds fewer bytes than the operands need.
    const char* name;
    const char* unset[2];
    const char* convert[2];
    // Read by AddPrimitives only; the other forms leave both entries null.
    const char* primitive[2];
    TObjectCompute compute;
    // The arithmetic applied to the two converted operands. Null marks the right shifts, which
    // IntegerForm computes itself.
    double (*number)(double, double);
};

int32_t ToPrimitive(ScriptValue* out, const ScriptValue* value)
{
    // No type is preferred, which is what the language asks for '+': the object's own default
    // decides between number and string.
    return F_JS_ToPrimitive(out, value, kJSHintNone);
}

// Converts the left operand, then the right; a conversion that fails
// raises the side's TypeError (one that raised its own exception passes).
bool ConvertBoth(TConvert left, TConvert right, const ScriptValue& l, const ScriptValue& r, const char* const texts[2],
                 ScriptValue* lo, ScriptValue* ro)
{
    const TConvert convert[2] = {left, right};
    const ScriptValue* in[2] = {&l, &r};
    ScriptValue* out[2] = {lo, ro};
    // The order matters because converting an object can run script code with side effects. A
    // failure on the left returns before the right is touched, so one exception at most is raised.
    for (int32_t side = SIDE_LEFT; side <= SIDE_RIGHT; ++side) {
        const int32_t status = convert[side](out[side], in[side]);
        // Only status 1 needs an exception here; raising for the others would replace the one the
        // conversion raised.
        if (status == 1) JS_ThrowTypeError(texts[side]);
        if (status != 0) return false;
    }
    return true;
}

int32_t NumberForm(const SObjectForm& form, const ScriptValue& l, const ScriptValue& r, uint32_t, ScriptValue* out)
{
    ScriptValue a = ScriptValue::Unset();
    ScriptValue b = ScriptValue::Unset();
    // On failure the exception is already raised, so *out is left as it was and only the status is
    // passed on.
    if (!ConvertBoth(JS_ToNumber, JS_ToNumber, l, r, form.convert, &a, &b)) return 1;
    *out = ScriptValue::FromReal(form.number(a.real, b.real));
    return 0;
}

// Either primitive a string: the texts joined, else the sum.
int32_t AddPrimitives(const SObjectForm& form, const ScriptValue& l, const ScriptValue& r, uint32_t word,
                      ScriptValue* out)
{
    ScriptValue a = ScriptValue::Unset();
    ScriptValue b = ScriptValue::Unset();
    // Both sides are made primitive before either is tested for being a string, since an object
    // may turn into one.
    if (!ConvertBoth(ToPrimitive, ToPrimitive, l, r, form.primitive, &a, &b)) return 1;
    // With 1 and "2" the texts are joined to "12"; with 1 and true the sum is 2. The primitives
    // are handed on, not l and r, so an object's conversion code does not run a second time.
    if (a.Kind() != KIND_STRING && b.Kind() != KIND_STRING) return NumberForm(form, a, b, word, out);
    ScriptValue left = ScriptValue::Unset();
    ScriptValue right = ScriptValue::Unset();
    JS_ToString(&left, &a);
    JS_ToString(&right, &b);
    RefCountedString* joined = VM_JoinTexts(TextOf(left), TextOf(right));
    // A null result is the length limit being hit, and it surfaces as a script TypeError like the
    // failed conversions.
    if (joined == nullptr) {
        JS_ThrowTypeError("string too long");
        return 1;
    }
    // The joined string moves into *out with no further reference taken, so it must not be
    // released here.
    out->str = joined;
    out->flags = 0;
    out->kind = KIND_STRING;
    return 0;
}

// Values ToInt32 and ToUint32 made: whole numbers within 32 bits.
int32_t AsInt32(double v) { return int32_t(uint32_t(int64_t(v))); }
// The step through int64 makes negatives wrap: -1 becomes 4294967295. Casting a negative double
// straight to an unsigned type is undefined in C++.
uint32_t AsUint32(double v) { return uint32_t(int64_t(v)); }

// The bitwise and shift forms: ToInt32 of both (Shr: ToUint32 of the
// count, and of the left for the logical shift).
int32_t IntegerForm(const SObjectForm& form, const ScriptValue& l, const ScriptValue& r, uint32_t word,
                    ScriptValue* out)
{
    // The shared function tells a right shift from the other integer forms by its missing
    // arithmetic function.
    const bool shr = form.number == nullptr;
    const bool logical = shr && (word & kShrLogical) != 0;
    ScriptValue a = ScriptValue::Unset();
    ScriptValue b = ScriptValue::Unset();
    // The left operand is unsigned only for the logical shift, whereas the count is unsigned for
    // both right shifts.
    if (!ConvertBoth(logical ? JS_ToUint32 : JS_ToInt32, shr ? JS_ToUint32 : JS_ToInt32, l, r, form.convert, &a, &b))
        return 1;
    // Only the low five bits count, so a shift by 33 shifts by 1; this also keeps the C++ shift
    // below the 32-bit width. The forms that are not right shifts do not use this value.
    const uint32_t count = AsUint32(b.real) & 31;
    double value;
    // For -8 shifted right by 1, the logical shift starts from 4294967288 and gives 2147483644,
    // while the arithmetic one keeps the sign and gives -4. Results are stored as reals, so
    // unsigned ones above the int32 range stay positive.
    if (!shr) value = form.number(a.real, b.real);
    else if (logical) value = double(AsUint32(a.real) >> count);
    else value = double(AsInt32(a.real) >> count);
    *out = ScriptValue::FromReal(value);
    return 0;
}

double Sum(double a, double b) { return a + b; }
double Difference(double a, double b) { return a - b; }
double Product(double a, double b) { return a * b; }
// Division by zero needs no check: floating-point rules give an infinity, or NaN for 0 / 0.
double Ratio(double a, double b) { return a / b; }

double ObjectMod(double a, double b)
{
    // The cases without a remainder are settled first and share the fixed NaN pattern.
    if (std::isnan(a) || std::isnan(b) || std::isinf(a) || b == 0) return VM_ObjectNaN();
    // An infinite divisor leaves the dividend unchanged, and a zero dividend is returned as it is,
    // so -0 keeps its sign.
    if (std::isinf(b) || a == 0) return a;
    // The result takes the sign of the dividend: -5 and 3 give -2, not 1.
    return std::fmod(a, b);
}

// These functions expect operands that IntegerForm has already converted, so the casts lose
// nothing.
double And32(double a, double b) { return double(AsInt32(a) & AsInt32(b)); }
double Or32(double a, double b) { return double(AsInt32(a) | AsInt32(b)); }
double Xor32(double a, double b) { return double(AsInt32(a) ^ AsInt32(b)); }
// The shift runs on unsigned bits and is read back as signed, so 1 shifted by 31 gives
// -2147483648. The count is masked here because IntegerForm passes b unmasked to this function.
double Shl32(double a, double b) { return double(int32_t(AsUint32(a) << (AsUint32(b) & 31))); }

// The adding form that can join strings: it alone has primitive texts, and its conversion texts
// serve the numeric path taken when neither primitive is a string.
const SObjectForm kAddPrimitives = {
    "DoAdd",
    {"could not find variable before '+' operator", "could not find variable after '+' operator"},
    {"Could not convert left-hand-side of add operator to a number",
     "Could not convert right-hand-side of add operator to a number"},
    {"Could not convert left-hand-side of add operator to a primitive",
     "Could not convert right-hand-side of add operator to a primitive"},
    AddPrimitives, Sum};
// Skips the primitive step and always adds numbers, so "2" and "3" give 5 here where the form
// above gives "23".
const SObjectForm kAddNumbers = {
    "DoAdd",
    {"could not find variable before '+'", "could not find variable after '+'"},
    {"Could not convert left-hand-side of add operator to a number # 2",
     "Could not convert right-hand-side of add operator to a number # 2"},
    {nullptr, nullptr}, NumberForm, Sum};
const SObjectForm kObjectSub = {
    "DoSub",
    {"could not find variable before '-'", "could not find variable after '-'"},
    {"Could not convert left-hand-side of subtraction operator to a number",
     "Could not convert right-hand-side of subtraction operator to a number"},
    {nullptr, nullptr}, NumberForm, Difference};
const SObjectForm kObjectMul = {
    "DoMul",
    {"could not find lhs variable on multiply", "could not find lhs variable on multiply"},
    {"Could not convert left-hand-side of '*' operator to a number",
     "Could not convert right-hand-side of '*' operator to a number"},
    {nullptr, nullptr}, NumberForm, Product};
const SObjectForm kObjectDiv = {
    "DoDiv",
    {"could not find lhs variable on div", "could not find lhs variable on div"},
    {"Could not convert left-hand-side of '*' operator to a number",
     "Could not convert right-hand-side of '*' operator to a number"},
    {nullptr, nullptr}, NumberForm, Ratio};
const SObjectForm kObjectMod = {
    "DoMod",
    {"could not find lhs variable on mod", "could not find lhs variable on mod"},
    {"Could not convert left-hand-side of '%' operator to a number",
     "Could not convert right-hand-side of '%' operator to a number"},
    {nullptr, nullptr}, NumberForm, ObjectMod};
const SObjectForm kObjectAnd = {
    "DoAnd",
    {"could not find variable before '&'", "could not find variable after '&'"},
    {"DoAdd - could not convert lhs expr to a number", "DoAdd - could not convert rhs expr to a number"},
    {nullptr, nullptr}, IntegerForm, And32};
const SObjectForm kObjectOr = {
    "DoOr",
    {"could not find variable before '|'", "could not find variable after '|'"},
    {"DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
    {nullptr, nullptr}, IntegerForm, Or32};
const SObjectForm kObjectXor = {
    "DoXor",
    {"could not find variable before '^'", "could not find variable after '^'"},
    {"DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"},
    {nullptr, nullptr}, IntegerForm, Xor32};
const SObjectForm kObjectShl = {
    "DoShl",
    {"could not find variable before '<<'", "could not find variable after '<<'"},
    {"DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"},
    {nullptr, nullptr}, IntegerForm, Shl32};
// Differs from the logical form below only in its texts. IntegerForm reads bit 15 of the word
// again to choose the shift, so the form picked must agree with that bit.
const SObjectForm kObjectShrArithmetic = {
    "DoShr",
    {"could not find variable before '>>'", "could not find variable after '>>'"},
    {"DoOr - could not convert lhs expr to a number #2", "DoOr - could not convert rhs expr to a number #2"},
    {nullptr, nullptr}, IntegerForm, nullptr};
const SObjectForm kObjectShrLogical = {
    "DoShr",
    {"could not find variable before '>>'", "could not find variable after '>>'"},
    {"DoOr - could not convert lhs expr to a number #1", "DoOr - could not convert rhs expr to a number #1"},
    {nullptr, nullptr}, IntegerForm, nullptr};

// Steps of every object-runtime binary instruction: read right then left,
// raise ReferenceError for an unset one, convert and compute. The result,
// undefined after an exception, is the 16-byte value ending where the
// operands' area ends; the operands' references go with the temporaries.
uint8_t* ObjectBinary(const SObjectForm& form, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    // Type 1 describes the topmost element, which is the right operand; the left one was pushed
    // first and lies at the higher address.
    const uint32_t t1 = Type1(word);
    const uint32_t t2 = Type2(word);
    const int32_t area = VM_OperandBytes(t1) + VM_OperandBytes(t2);
    // Checked for both operands together before anything is read, so an underflow leaves no
    // reference half taken.
    if (!VM_CanPop(frame, stack, area)) return VM_OperandUnderflow(frame, form.name, stack);
    ScriptValue right;
    ScriptValue left;
    // The inner call reads the right operand and its size gives the left one's address. With an
    // int32 on top of a double, the left is read at stack + 4 and the area ends at stack + 12.
    VM_ReadObjectOperand(t2, stack + VM_ReadObjectOperand(t1, stack, &right), &left);
    ScriptValue result;
    // When both are unset, only the left side's text is raised. The result then keeps its initial
    // undefined value.
    if (left.Kind() == KIND_UNSET) JS_ThrowReferenceError(form.unset[SIDE_LEFT]);
    else if (right.Kind() == KIND_UNSET) JS_ThrowReferenceError(form.unset[SIDE_RIGHT]);
    else if (form.compute(form, left, right, word, &result) != 0) result = ScriptValue();
    // A result is left even after an exception, so the stack has the same shape on either path.
    return VM_PutResult(stack + area, &result);
}

// ========================================================= unary forms ===

enum EUnaryForm { UNARY_NEGATE, UNARY_NUMBER, UNARY_LOGICAL_NOT, UNARY_COMPLEMENT };

struct SObjectUnary {
    const char* name;
    const char* unset;
    // Null for the logical not, which has no conversion that can fail with a TypeError.
    const char* convert;
    EUnaryForm form;
};

const SObjectUnary kObjectNeg = {"DoNeg", "could not find lhs variable in unary-",
                                 "Unary - could not convert expr to a number", UNARY_NEGATE};
const SObjectUnary kObjectPlus = {"DoNeg", "could not find lhs variable in unary - #2",
                                  "Unary - could not convert expr to a number", UNARY_NUMBER};
const SObjectUnary kObjectLogicalNot = {"DoNot", "could not find lhs variable in logical not", nullptr,
                                        UNARY_LOGICAL_NOT};
const SObjectUnary kObjectComplement = {"DoNot", "could not find lhs variable in binary not",
                                        "Unary ~ could not convert expr to a number", UNARY_COMPLEMENT};

// The number result of a unary form; undefined after an exception.
ScriptValue ObjectUnaryValue(const SObjectUnary& op, const ScriptValue& value)
{
    ScriptValue converted = ScriptValue::Unset();
    // Only the complement needs a 32-bit integer; negation and unary plus keep the full real,
    // fractions included.
    const int32_t status =
        op.form == UNARY_COMPLEMENT ? JS_ToInt32(&converted, &value) : JS_ToNumber(&converted, &value);
    if (status == 1) JS_ThrowTypeError(op.convert);
    if (status != 0) return ScriptValue();
    const double x = converted.real;
    switch (op.form) {
    // Plain negation would flip the sign bit of a NaN, so the fixed pattern is used instead. Zero
    // becomes -0.
    case UNARY_NEGATE: return ScriptValue::FromReal(std::isnan(x) ? VM_ObjectNaN() : -x);
    // Works on the signed 32-bit value: 5 gives -6.
    case UNARY_COMPLEMENT: return ScriptValue::FromReal(double(~AsInt32(x)));
    // Reached by unary plus, whose whole work is the conversion; the logical not has left
    // ObjectUnary before this function is called.
    default: return ScriptValue::FromReal(x);
    }
}

uint8_t* ObjectUnary(const SObjectUnary& op, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    const uint32_t t1 = Type1(word);
    const int32_t bytes = VM_OperandBytes(t1);
    if (!VM_CanPop(frame, stack, bytes)) return VM_OperandUnderflow(frame, op.name, stack);
    ScriptValue value;
    VM_ReadObjectOperand(t1, stack, &value);
    const bool unset = value.Kind() == KIND_UNSET;
    if (unset) JS_ThrowReferenceError(op.unset);
    // Leaves a bool element instead of a 16-byte value, so code after this instruction must expect
    // the smaller one. After the ReferenceError the element is false.
    if (op.form == UNARY_LOGICAL_NOT) return VM_PutBool(stack + bytes, !unset && !JS_ToBoolean(&value));
    // An unset operand must skip the conversion, because its exception is already raised.
    ScriptValue result = unset ? ScriptValue() : ObjectUnaryValue(op, value);
    return VM_PutResult(stack + bytes, &result);
}

}  // namespace

uint8_t* VM_ObjectOperator(EVMObjectForm form, uint32_t word, uint8_t* stack, SVMFrame* frame)
{
    // Each form ties an instruction to its texts and computation; the result is the new stack top
    // that the instruction handler can pass on.
    switch (form) {
    case VM_OBJECT_ADD: return ObjectBinary(kAddPrimitives, word, stack, frame);
    case VM_OBJECT_ADD_NUMBERS: return ObjectBinary(kAddNumbers, word, stack, frame);
    case VM_OBJECT_SUB: return ObjectBinary(kObjectSub, word, stack, frame);
    case VM_OBJECT_MUL: return ObjectBinary(kObjectMul, word, stack, frame);
    case VM_OBJECT_DIV: return ObjectBinary(kObjectDiv, word, stack, frame);
    case VM_OBJECT_MOD: return ObjectBinary(kObjectMod, word, stack, frame);
    case VM_OBJECT_AND: return ObjectBinary(kObjectAnd, word, stack, frame);
    case VM_OBJECT_OR: return ObjectBinary(kObjectOr, word, stack, frame);
    case VM_OBJECT_XOR: return ObjectBinary(kObjectXor, word, stack, frame);
    case VM_OBJECT_SHL: return ObjectBinary(kObjectShl, word, stack, frame);
    case VM_OBJECT_SHR:
        // Both shifts compute through IntegerForm; bit 15 is tested here so that a failed
        // conversion reports the text of the right variant.
        return ObjectBinary((word & kShrLogical) != 0 ? kObjectShrLogical : kObjectShrArithmetic, word, stack, frame);
    case VM_OBJECT_NEGATE: return ObjectUnary(kObjectNeg, word, stack, frame);
    case VM_OBJECT_PLUS: return ObjectUnary(kObjectPlus, word, stack, frame);
    case VM_OBJECT_LOGICAL_NOT: return ObjectUnary(kObjectLogicalNot, word, stack, frame);
    case VM_OBJECT_COMPLEMENT: return ObjectUnary(kObjectComplement, word, stack, frame);
    }
    // A form outside the enumeration pops and pushes nothing.
    return stack;
}
