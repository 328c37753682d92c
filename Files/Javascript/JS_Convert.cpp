/*
 * Turns script values into primitives, numbers, strings, truth values and objects, and builds
 * loose equality and less-than on those conversions. Primitives convert directly; an object first
 * goes through F_JS_ToPrimitive and JS_Object_DefaultValue, which run its own script methods, and
 * the primitive that comes back is converted like any other. Because script can run there, a
 * status travels back through the callers: a failed one lets them try another way or raise a
 * TypeError, a pending one is handed up as it is. A change to a primitive conversion therefore
 * also changes how == and < behave.
 */
#include "Javascript/JS_Convert.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_StandardObjects.h"
#include "Javascript/Number_Format.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsNumberKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64;
}

bool IsPrimitiveKind(uint32_t kind)
{
    return IsNumberKind(kind) || kind == KIND_STRING || kind == KIND_UNDEFINED || kind == KIND_NULL ||
           kind == KIND_BOOL;
}

// out (released first) = the number, as ScriptValue::FromReal makes it; a
// plain value is written over in place.
void SetNumber(ScriptValue* out, double number)
{
    // Once real is overwritten the old pointer is lost, so an owned string or reference has to be
    // released before the store.
    if (out->HoldsOwningKind()) ScriptValue_Free(out);
    out->real = number;
    out->flags = 0;
    out->kind = KIND_NUMBER;
}

// The numeric value of a number or bool.
double NumericValue(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_INT32: return value->i32;
    // Rounds beyond 2^53: 9007199254740993 reads as 9007199254740992.
    case KIND_INT64: return double(value->i64);
    // A bool is read through real just as a number is. Callers pass numbers and bools only, since
    // any other kind would have its payload misread as a double.
    default: return value->real;
    }
}

// A null text reads as the empty one.
const char* TextOf(const ScriptValue* value)
{
    const char* text = ScriptValue_GetText(value);
    return text != nullptr ? text : "";
}

// The number of a string value: the record knows its text's length.
double TextNumber(const ScriptValue* value)
{
    const char* text = ScriptValue_GetText(value);
    // The length is read only once the text proved non-null; a null text counts as empty and gives
    // 0.
    return text != nullptr ? JS_TextToNumber(text, size_t(value->str->length)) : 0;
}

// The number of a primitive; false for the kinds that have none.
bool PrimitiveNumber(const ScriptValue* value, double* out)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL:
    case KIND_INT32:
    case KIND_INT64: *out = NumericValue(value); return true;
    case KIND_NULL: *out = 0; return true;
    case KIND_UNDEFINED: *out = kNaN; return true;
    case KIND_STRING: *out = TextNumber(value); return true;
    // out is left as it was, so a caller that presets NaN, as JS_LessThan does, keeps the NaN.
    default: return false;
    }
}

// Whether the hint asks for the string conversion first.
bool StringFirst(const ZQObjectBase* object, int32_t hint)
{
    if (hint == kJSHintNumber || hint == KIND_INT32 || hint == KIND_INT64) return false;
    if (hint == kJSHintString) return true;
    // Reached only without a usable hint. An object with no class name takes the number order, and
    // the null test must come before strcmp.
    return object->className != nullptr && strcmp(object->className, "Date") == 0;
}

// One method of the default value: 0 with out the primitive it answered,
// 1 when it is not callable or answered an object, 2 when it threw.
int32_t TryMethod(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    ScriptValue method = ScriptValue::Unset();
    JS_Object_Get(object, &method, name);
    // method.obj is cast to a CScriptRef below, so nothing but a callable may get past this test.
    if (!JS_IsCallable(&method)) return kJSStatusFailed;
    ScriptValue answer;
    if (JS_Function_Call(object, &answer, static_cast<CScriptRef*>(method.obj), 0, nullptr) != 0)
        return kJSStatusPending;
    // An object as the answer is no error here: the failed status sends JS_Object_DefaultValue on
    // to the other method.
    if (!IsPrimitiveKind(answer.Kind())) return kJSStatusFailed;
    // out is written only on success, so the second method still finds the caller's out untouched.
    out->Assign(answer);
    return kJSStatusDone;
}

void NumberText(ScriptValue* out, double value)
{
    if (std::isnan(value)) return ScriptValue_SetString(out, "NaN");
    if (std::isinf(value)) return ScriptValue_SetString(out, value > 0 ? "Infinity" : "-Infinity");
    // -0 compares equal to 0, so negative zero is caught here too and loses its sign.
    if (value == 0) return ScriptValue_SetString(out, "0");
    char text[256];
    const char* end = Number_FormatShortest(text, &value, 0, sizeof text);
    // A null end means the formatter gave no text. 17 significant digits are enough to read any
    // double back unchanged.
    if (end == nullptr) end = text + snprintf(text, sizeof text, "%.17g", value);
    ScriptValue_SetStringBytes(out, text, size_t(end - text));
}

// Integers print exactly, also past the 53 bits of a double.
void IntegerText(ScriptValue* out, int64_t value)
{
    // The longest text, -9223372036854775808, takes 20 characters and a terminator.
    char text[32];
    snprintf(text, sizeof text, "%" PRId64, value);
    ScriptValue_SetString(out, text);
}

constexpr double kTwo32 = 4294967296.0;

// Folds the truncated value into 0 to 2^32 - 1, then reads those 32 bits as signed. 4294967295
// stays as it is and gives -1; -5 becomes 4294967291 and gives -5 again. Folding while still a
// double keeps large values within the range of the int64_t cast, which would be undefined outside
// it.
double Int32Value(double x)
{
    if (!std::isfinite(x) || x == 0) return 0;
    const double n = std::fmod(std::trunc(x), kTwo32);
    return double(int32_t(uint32_t(int64_t(n < 0 ? n + kTwo32 : n))));
}

// Real_TruncateToInt64 answers INT64_MIN, whose low half is 0, for
// magnitudes of 2^63 and more.
double Uint32Value(double x)
{
    if (!std::isfinite(x) || x == 0) return 0;
    // -1 truncates to 64 one bits, whose low half is 4294967295; 4294967301, which is 2^32 + 5,
    // gives 5.
    return double(uint32_t(uint64_t(Real_TruncateToInt64(x))));
}

// Shared body of JS_ToInt32 and JS_ToUint32: JS_ToNumber supplies the double and convert narrows
// it. out is written only when the status is done, so a failed or pending conversion leaves the
// caller's value in place.
int32_t IntegerConversion(ScriptValue* out, const ScriptValue* value, double (*convert)(double))
{
    ScriptValue number = ScriptValue::Unset();
    const int32_t status = JS_ToNumber(&number, value);
    if (status == kJSStatusDone) SetNumber(out, convert(number.real));
    return status;
}

// A Number object made as the plain-object recipe makes it (the object
// conversion's own form).
void PlainNumberObject(ScriptValue* out, double number)
{
    ScriptValue made;
    JS_NewPlainObject(&made, nullptr, nullptr, 0, nullptr);
    // When the recipe made no object there is nothing to dress up as a Number, and out receives
    // made as it came.
    if (made.Kind() == KIND_OBJECT) {
        made.obj->className = "Number";
        made.obj->prototype = JS_NumberPrototype;
        made.obj->AddRealProperty("[[PrimitiveValue]]", number, 0);
    }
    out->Assign(made);
}

using TWrapper = void (*)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*);

// Runs a construct hook as a call with one argument and neither self nor other. The argument is a
// copy and the new object lands in a local first, so out may be the same ScriptValue as value.
void Wrap(ScriptValue* out, const ScriptValue* value, TWrapper wrapper)
{
    ScriptValue argument;
    argument.CopyConstruct(*value);
    ScriptValue made;
    wrapper(&made, nullptr, nullptr, 1, &argument);
    out->Assign(made);
}

// The conversions shared by F_JS_ToObject and JS_ToObjectValue; false for
// the kinds neither converts.
bool ToObject(ScriptValue* out, const ScriptValue* value, bool numberHook, int32_t* status)
{
    *status = kJSStatusDone;
    switch (value->Kind()) {
    case KIND_OBJECT: out->Assign(*value); return true;
    case KIND_UNDEFINED:
    // True together with a failed status: the kind is known but has no object form, so the caller
    // gets status 1 and no fatal error is reported.
    case KIND_NULL: *status = kJSStatusFailed; return true;
    case KIND_STRING: Wrap(out, value, JS_NewStringObject); return true;
    case KIND_BOOL: Wrap(out, value, JS_NewBooleanObject); return true;
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
        // Apart from the error text, this is the one point where the two public conversions
        // differ. In the plain form an int32 or int64 is stored as a double.
        if (numberHook) Wrap(out, value, JS_NewNumberObject);
        else PlainNumberObject(out, NumericValue(value));
        return true;
    default: *status = kJSStatusFailed; return false;
    }
}

}  // namespace

// ============================================================ primitives ===

int32_t F_JS_ToPrimitive(ScriptValue* out, const ScriptValue* value, int32_t hint)
{
    const uint32_t kind = value->Kind();
    if (IsPrimitiveKind(kind)) {
        out->Assign(*value);
        return kJSStatusDone;
    }
    if (kind == KIND_OBJECT && value->obj != nullptr) return JS_Object_DefaultValue(value->obj, out, hint);
    // An object value with a null pointer skips this report and just answers failed.
    if (kind != KIND_OBJECT) Error_Fatal("unhandled type for F_JS_ToPrimitive (%d)", int(kind));
    return kJSStatusFailed;
}

int32_t JS_Object_DefaultValue(ZQObjectBase* object, ScriptValue* out, int32_t hint)
{
    const bool stringFirst = StringFirst(object, hint);
    const char* const order[2] = {stringFirst ? "toString" : "valueOf", stringFirst ? "valueOf" : "toString"};
    for (const char* name : order) {
        const int32_t status = TryMethod(object, out, name);
        // Only a plain failure moves on to the second method. A pending exception has to end the
        // loop, or more script would run while it waits to be handled.
        if (status != kJSStatusFailed) return status;
    }
    return kJSStatusFailed;
}

// =============================================================== numbers ===

int32_t JS_ToNumber(ScriptValue* out, const ScriptValue* value)
{
    double number = 0;
    if (PrimitiveNumber(value, &number)) {
        SetNumber(out, number);
        return kJSStatusDone;
    }
    // The status is done although nothing was written, so a caller must have initialised out
    // beforehand.
    if (value->Kind() != KIND_OBJECT) return kJSStatusDone;
    ScriptValue primitive = ScriptValue::Unset();
    const int32_t status = F_JS_ToPrimitive(&primitive, value, kJSHintNumber);
    // The status is tested first, so primitive is read only after the conversion filled it.
    if (status != kJSStatusDone || !PrimitiveNumber(&primitive, &number)) number = kNaN;
    SetNumber(out, number);
    return status;
}

int32_t JS_ToInt32(ScriptValue* out, const ScriptValue* value)
{
    return IntegerConversion(out, value, Int32Value);
}

int32_t JS_ToUint32(ScriptValue* out, const ScriptValue* value)
{
    return IntegerConversion(out, value, Uint32Value);
}

bool JS_IsNaNOrInfinity(double value)
{
    // Copying the bits allows a test of the exponent alone: the mask drops sign and fraction, so
    // 1.0 (0x3FF0000000000000) fails and -Infinity (0xFFF0000000000000) passes.
    uint64_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// ================================================================= texts ===

int32_t JS_ToString(ScriptValue* out, const ScriptValue* value)
{
    // A number's text replaces what out held itself, so that a short text
    // out owns alone takes the new digits in place.
    if (value->Kind() == KIND_NUMBER) {
        NumberText(out, value->real);
        return kJSStatusDone;
    }
    // From here on out is emptied before value is read, so unless value is a double the two must
    // be different ScriptValues.
    ScriptValue_Free(out);
    *out = ScriptValue::Unset();
    switch (value->Kind()) {
    case KIND_INT32: IntegerText(out, value->i32); break;
    case KIND_INT64: IntegerText(out, value->i64); break;
    case KIND_STRING: out->CopyConstruct(*value); break;
    case KIND_UNDEFINED: ScriptValue_SetString(out, "undefined"); break;
    case KIND_NULL: ScriptValue_SetString(out, "null"); break;
    case KIND_BOOL: ScriptValue_SetString(out, value->real == 0.0 ? "false" : "true"); break;
    case KIND_OBJECT: {
        ScriptValue primitive = ScriptValue::Unset();
        const int32_t status = F_JS_ToPrimitive(&primitive, value, kJSHintString);
        // The recursion goes one level deep at most: after a done status primitive holds a
        // primitive kind, which cannot reach the object case again.
        return status != kJSStatusDone ? status : JS_ToString(out, &primitive);
    }
    default: ScriptValue_SetString(out, "[[unknown]]"); break;
    }
    return kJSStatusDone;
}

// ======================================================== truth, objects ===

bool JS_ToBoolean(const ScriptValue* value)
{
    switch (value->Kind()) {
    // NaN compares unequal to 0, so without the second test it would count as true.
    case KIND_NUMBER: return value->real != 0 && !std::isnan(value->real);
    case KIND_INT32: return value->i32 != 0;
    case KIND_INT64: return value->i64 != 0;
    case KIND_BOOL: return value->real != 0;
    // Only emptiness counts, not the meaning of the text: "0" and "false" are both true.
    case KIND_STRING: return TextOf(value)[0] != 0;
    case KIND_OBJECT: return true;
    case KIND_UNDEFINED:
    case KIND_NULL: return false;
    default: Error_Fatal("unhandled type (%d) for JS_ToBoolean", int(value->Kind())); return false;
    }
}

int32_t F_JS_ToObject(ScriptValue* out, const ScriptValue* value)
{
    int32_t status = kJSStatusDone;
    if (!ToObject(out, value, false, &status)) Error_Fatal("unhandled type (%d) for F_JS_ToObject", int(value->Kind()));
    return status;
}

int32_t JS_ToObjectValue(ScriptValue* out, const ScriptValue* value)
{
    int32_t status = kJSStatusDone;
    if (!ToObject(out, value, true, &status)) Error_Fatal("Calling ToObject on an unhandled type %d", int(value->Kind()));
    return status;
}

// ============================================================ equality ===

namespace {

// Two values of one kind, other than numbers.
bool SameKindEquals(const ScriptValue* x, const ScriptValue* y)
{
    switch (x->Kind()) {
    case KIND_UNDEFINED:
    // Each of these kinds has a single value, so equal kinds already mean equal values.
    case KIND_NULL: return true;
    case KIND_STRING: return strcmp(TextOf(x), TextOf(y)) == 0;
    case KIND_OBJECT: return x->obj == y->obj;
    case KIND_BOOL: return x->real == y->real;
    // The number kinds would end up here as unequal, so callers must send them to NumbersEqual
    // first.
    default: return false;
    }
}

bool IsIntegerKind(uint32_t kind)
{
    return kind == KIND_INT32 || kind == KIND_INT64;
}

// Numbers and bools by value (NaN equals nothing, +0 equals -0); two
// integers exactly, beyond a double's 53 bits.
bool NumbersEqual(const ScriptValue* x, const ScriptValue* y)
{
    // An int32 is widened to 64 bits, so mixed widths compare exactly too. 9007199254740993 and
    // 9007199254740992 differ here but would be equal as doubles.
    if (IsIntegerKind(x->Kind()) && IsIntegerKind(y->Kind()))
        return (x->Kind() == KIND_INT32 ? x->i32 : x->i64) == (y->Kind() == KIND_INT32 ? y->i32 : y->i64);
    return NumericValue(x) == NumericValue(y);
}

// The first two values end the loop in JS_Equals; the other two name the side that
// ConvertForEquals rewrites before the next round.
enum EEqualsStep { EQUALS_TRUE, EQUALS_FALSE, EQUALS_CONVERT_LEFT, EQUALS_CONVERT_RIGHT };

// What the loose comparison does with the two values as they are now:
// answer, or convert one side and look again.
EEqualsStep EqualsStep(const ScriptValue* x, const ScriptValue* y)
{
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    const bool nullishX = kx == KIND_UNDEFINED || kx == KIND_NULL;
    const bool nullishY = ky == KIND_UNDEFINED || ky == KIND_NULL;
    // Has to come before the test for equal kinds, so that an int32 5 and a double 5 meet by
    // value.
    if (IsNumberKind(kx) && IsNumberKind(ky)) return NumbersEqual(x, y) ? EQUALS_TRUE : EQUALS_FALSE;
    if (kx == ky) return SameKindEquals(x, y) ? EQUALS_TRUE : EQUALS_FALSE;
    if (nullishX && nullishY) return EQUALS_TRUE;
    // Bool is left out on purpose of these flags' use: an object facing a bool waits until the
    // bool has become a number, and is converted in the round after.
    const bool plainX = IsNumberKind(kx) || kx == KIND_STRING;
    const bool plainY = IsNumberKind(ky) || ky == KIND_STRING;
    // The left side is looked at first. For true == "1" the left becomes 1, the next round turns
    // the right into 1, and the third answers true.
    if (kx == KIND_BOOL || (kx == KIND_STRING && IsNumberKind(ky)) || (kx == KIND_OBJECT && plainY))
        return EQUALS_CONVERT_LEFT;
    if (ky == KIND_BOOL || (ky == KIND_STRING && IsNumberKind(kx)) || (ky == KIND_OBJECT && plainX))
        return EQUALS_CONVERT_RIGHT;
    // Undefined or null against a number, string or object ends here unconverted, so null == 0 is
    // false although null converts to 0 elsewhere.
    return EQUALS_FALSE;
}

// One side of a loose comparison taken to a number (a bool or string) or
// to its primitive (an object: on the left a failed conversion is tried
// once more); a failure raises the side's TypeError.
int32_t ConvertForEquals(ScriptValue* side, bool left)
{
    ScriptValue converted = ScriptValue::Unset();
    const bool object = side->Kind() == KIND_OBJECT;
    int32_t status = object ? F_JS_ToPrimitive(&converted, side, kJSHintNumber) : JS_ToNumber(&converted, side);
    if (status == kJSStatusFailed && object && left) status = F_JS_ToPrimitive(&converted, side, kJSHintNumber);
    if (status == kJSStatusFailed) {
        // Indexed by two bools: whether the side was an object, then whether it was the left one.
        static const char* const kTexts[2][2] = {
            {"Failed to convert right-hand-side of == to a number.", "Failed to convert left-hand-side of == to a number."},
            {"Failed to convert right-hand-side of == to a primitive.",
             "Failed to convert left-hand-side of == to a primitive."}};
        // The status stays failed after the throw, and JS_Equals returns it without writing out.
        JS_ThrowTypeError(kTexts[object][left]);
    }
    // side is one of JS_Equals's own locals, so the operand passed in by its caller is not
    // replaced.
    if (status == kJSStatusDone) side->Assign(converted);
    return status;
}

}  // namespace

bool JS_StrictEquals(const ScriptValue* x, const ScriptValue* y)
{
    const bool xNumeric = IsNumberKind(x->Kind()) || x->Kind() == KIND_BOOL;
    const bool yNumeric = IsNumberKind(y->Kind()) || y->Kind() == KIND_BOOL;
    // With just one numeric side the answer is false at once: 1 === "1" is never converted.
    if (xNumeric || yNumeric) return xNumeric && yNumeric && NumbersEqual(x, y);
    return x->Kind() == y->Kind() && SameKindEquals(x, y);
}

int32_t JS_Equals(ScriptValue* out, const ScriptValue* x, const ScriptValue* y)
{
    ScriptValue left;
    ScriptValue right;
    // The rounds below overwrite left and right, so they work on these and not on the const
    // operands.
    ScriptValue_Hold(&left, x);
    ScriptValue_Hold(&right, y);
    // Every conversion moves one side towards a number, so a few rounds
    // decide.
    for (;;) {
        const EEqualsStep step = EqualsStep(&left, &right);
        if (step == EQUALS_TRUE || step == EQUALS_FALSE) {
            out->real = step == EQUALS_TRUE ? 1.0 : 0.0;
            return kJSStatusDone;
        }
        const bool convertLeft = step == EQUALS_CONVERT_LEFT;
        const int32_t status = ConvertForEquals(convertLeft ? &left : &right, convertLeft);
        if (status != kJSStatusDone) return status;
    }
}

// =============================================================== order ===

int32_t JS_LessThan(ScriptValue* out, const ScriptValue* x, const ScriptValue* y, bool leftFirst)
{
    *out = ScriptValue::FromReal(0);
    ScriptValue px = ScriptValue::Unset();
    ScriptValue py = ScriptValue::Unset();
    // px belongs to x and py to y whichever goes first; only the order of conversion changes. It
    // can be observed, because converting an object may run script. A caller can work out a > b as
    // b < a and still convert a first by passing false.
    ScriptValue* first = leftFirst ? &px : &py;
    ScriptValue* second = leftFirst ? &py : &px;
    int32_t status = F_JS_ToPrimitive(first, leftFirst ? x : y, kJSHintNumber);
    if (status == kJSStatusDone) status = F_JS_ToPrimitive(second, leftFirst ? y : x, kJSHintNumber);
    if (status == kJSStatusFailed) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    // A failed or pending comparison leaves out as the number 0 set at the top.
    if (status != kJSStatusDone) return status;
    // UTF-8 keeps the order of code points byte by byte, a prefix first.
    if (px.Kind() == KIND_STRING && py.Kind() == KIND_STRING) {
        // Two strings are not read as numbers: "10" comes before "9" because the byte of "1" is
        // smaller.
        out->real = strcmp(TextOf(&px), TextOf(&py)) < 0 ? 1.0 : 0.0;
        return kJSStatusDone;
    }
    double nx = kNaN;
    double ny = kNaN;
    PrimitiveNumber(&px, &nx);
    PrimitiveNumber(&py, &ny);
    // out is already a number, so changing the kind is enough. undefined < 1 takes this way, since
    // undefined reads as NaN.
    if (std::isnan(nx) || std::isnan(ny)) out->kind = KIND_UNDEFINED;
    else out->real = nx < ny ? 1.0 : 0.0;
    return kJSStatusDone;
}
