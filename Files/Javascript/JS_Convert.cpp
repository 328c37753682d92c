#include "Javascript/JS_Convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Code/Code_Error.h"
#include "Javascript/JS_Least.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters of a run of decimal digits starting at text.
size_t DigitRun(const char* text, size_t length)
{
    size_t n = 0;
    while (n < length && IsDigit(text[n])) ++n;
    return n;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits], the whole text.
bool IsDecimal(const char* text, size_t length)
{
    size_t i = (length > 0 && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    size_t whole = DigitRun(text + i, length - i);
    i += whole;
    size_t fraction = 0;
    if (i < length && text[i] == '.') {
        fraction = DigitRun(text + i + 1, length - i - 1);
        i += 1 + fraction;
    }
    if (whole + fraction == 0) return false;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponent = DigitRun(text + i, length - i);
        if (exponent == 0) return false;
        i += exponent;
    }
    return i == length;
}

double HexValue(const char* digits, size_t length)
{
    if (length == 0) return kNaN;
    double value = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = digits[i];
        int digit = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0) return kNaN;
        value = value * 16 + digit;
    }
    return value;
}

double StringToNumber(const char* text)
{
    if (text == nullptr) return 0;
    while (IsBlank(*text)) ++text;
    size_t length = strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) --length;
    if (length == 0) return 0;
    char sign = text[0] == '+' || text[0] == '-' ? text[0] : 0;
    const char* unsignedText = sign != 0 ? text + 1 : text;
    size_t unsignedLength = sign != 0 ? length - 1 : length;
    if (unsignedLength == 8 && memcmp(unsignedText, "Infinity", 8) == 0)
        return sign == '-' ? -HUGE_VAL : HUGE_VAL;
    if (sign == 0 && length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return HexValue(text + 2, length - 2);
    if (!IsDecimal(text, length)) return kNaN;
    // The trimmed text ends at a blank or the terminator, where strtod stops.
    return strtod(text, nullptr);
}

double ToNumber(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: return value->real;
    case KIND_INT32: return value->i32;
    case KIND_INT64: return double(value->i64);
    case KIND_NULL: return 0;
    case KIND_STRING: return StringToNumber(ScriptValue_GetText(value));
    default: return kNaN;
    }
}

bool IsNumberKind(uint32_t kind)
{
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64;
}

bool IsPrimitiveKind(uint32_t kind)
{
    return IsNumberKind(kind) || kind == KIND_STRING || kind == KIND_UNDEFINED || kind == KIND_NULL ||
           kind == KIND_BOOL;
}

// The numeric value of a number or bool.
double NumericValue(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_INT32: return value->i32;
    case KIND_INT64: return double(value->i64);
    default: return value->real;
    }
}

// A null text reads as the empty one.
const char* TextOf(const ScriptValue* value)
{
    const char* text = ScriptValue_GetText(value);
    return text != nullptr ? text : "";
}

constexpr double kTwo32 = 4294967296.0;

double Int32Value(double x)
{
    if (!std::isfinite(x) || x == 0) return 0;
    double n = std::fmod(std::trunc(x), kTwo32);
    if (n < 0) n += kTwo32;
    return n >= kTwo32 / 2 ? n - kTwo32 : n;
}

// Real_TruncateToInt64 answers INT64_MIN, whose low half is 0, for
// magnitudes of 2^63 and more.
double Uint32Value(double x)
{
    if (!std::isfinite(x) || x == 0) return 0;
    return double(uint32_t(uint64_t(Real_TruncateToInt64(x))));
}

int32_t IntegerConversion(ScriptValue* out, const ScriptValue* value, double (*convert)(double))
{
    ScriptValue number = ScriptValue::Unset();
    const int32_t status = JS_ToNumber(&number, value);
    if (status == 0) *out = ScriptValue::FromReal(convert(number.real));
    return status;
}

// Two values of one kind, other than numbers.
bool SameKindEquals(const ScriptValue* x, const ScriptValue* y)
{
    switch (x->Kind()) {
    case KIND_UNDEFINED:
    case KIND_NULL: return true;
    case KIND_STRING: return strcmp(TextOf(x), TextOf(y)) == 0;
    case KIND_OBJECT: return x->obj == y->obj;
    case KIND_BOOL: return x->real == y->real;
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
    if (IsIntegerKind(x->Kind()) && IsIntegerKind(y->Kind()))
        return (x->Kind() == KIND_INT32 ? x->i32 : x->i64) == (y->Kind() == KIND_INT32 ? y->i32 : y->i64);
    return NumericValue(x) == NumericValue(y);
}

}  // namespace

int32_t JS_ToNumber(ScriptValue* out, const ScriptValue* value)
{
    if (value->Kind() != KIND_OBJECT) {
        *out = ScriptValue::FromReal(ToNumber(value));
        return 0;
    }
    ScriptValue primitive = ScriptValue::Unset();
    const int32_t status = F_JS_ToPrimitive(&primitive, value, kJSHintNumber);
    *out = ScriptValue::FromReal(status == 0 ? ToNumber(&primitive) : kNaN);
    return status;
}

// ================================================ primitives and truth ===

// An object's default value runs its own "valueOf" and "toString", which
// come with the object runtime's calls; until then it cannot be had.
int32_t F_JS_ToPrimitive(ScriptValue* out, const ScriptValue* value, int32_t /*hint*/)
{
    const uint32_t kind = value->Kind();
    if (IsPrimitiveKind(kind)) {
        out->Assign(*value);
        return 0;
    }
    if (kind != KIND_OBJECT) Error_Fatal("unhandled type for F_JS_ToPrimitive (%d)", int(kind));
    return 1;
}

bool JS_ToBoolean(const ScriptValue* value)
{
    switch (value->Kind()) {
    case KIND_NUMBER: return value->real != 0 && !std::isnan(value->real);
    case KIND_INT32: return value->i32 != 0;
    case KIND_INT64: return value->i64 != 0;
    case KIND_BOOL: return value->real != 0;
    case KIND_STRING: return TextOf(value)[0] != 0;
    case KIND_OBJECT: return true;
    case KIND_UNDEFINED:
    case KIND_NULL: return false;
    default: Error_Fatal("unhandled type (%d) for JS_ToBoolean", int(value->Kind())); return false;
    }
}

int32_t JS_ToInt32(ScriptValue* out, const ScriptValue* value)
{
    return IntegerConversion(out, value, Int32Value);
}

int32_t JS_ToUint32(ScriptValue* out, const ScriptValue* value)
{
    return IntegerConversion(out, value, Uint32Value);
}

// ============================================================ equality ===

bool JS_StrictEquals(const ScriptValue* x, const ScriptValue* y)
{
    const bool xNumeric = IsNumberKind(x->Kind()) || x->Kind() == KIND_BOOL;
    const bool yNumeric = IsNumberKind(y->Kind()) || y->Kind() == KIND_BOOL;
    if (xNumeric || yNumeric) return xNumeric && yNumeric && NumbersEqual(x, y);
    return x->Kind() == y->Kind() && SameKindEquals(x, y);
}

namespace {

enum EEqualsStep { EQUALS_TRUE, EQUALS_FALSE, EQUALS_CONVERT_LEFT, EQUALS_CONVERT_RIGHT };

// What the loose comparison does with the two values as they are now:
// answer, or convert one side and look again.
EEqualsStep EqualsStep(const ScriptValue* x, const ScriptValue* y)
{
    const uint32_t kx = x->Kind();
    const uint32_t ky = y->Kind();
    const bool nullishX = kx == KIND_UNDEFINED || kx == KIND_NULL;
    const bool nullishY = ky == KIND_UNDEFINED || ky == KIND_NULL;
    if (IsNumberKind(kx) && IsNumberKind(ky)) return NumbersEqual(x, y) ? EQUALS_TRUE : EQUALS_FALSE;
    if (kx == ky) return SameKindEquals(x, y) ? EQUALS_TRUE : EQUALS_FALSE;
    if (nullishX && nullishY) return EQUALS_TRUE;
    const bool plainX = IsNumberKind(kx) || kx == KIND_STRING;
    const bool plainY = IsNumberKind(ky) || ky == KIND_STRING;
    if (kx == KIND_BOOL || (kx == KIND_STRING && IsNumberKind(ky)) || (kx == KIND_OBJECT && plainY))
        return EQUALS_CONVERT_LEFT;
    if (ky == KIND_BOOL || (ky == KIND_STRING && IsNumberKind(kx)) || (ky == KIND_OBJECT && plainX))
        return EQUALS_CONVERT_RIGHT;
    return EQUALS_FALSE;
}

// One side of a loose comparison taken to a number (a bool or string) or
// to its primitive (an object); a failure raises the side's TypeError.
int32_t ConvertForEquals(ScriptValue* side, bool left)
{
    ScriptValue converted = ScriptValue::Unset();
    const bool object = side->Kind() == KIND_OBJECT;
    const int32_t status =
        object ? F_JS_ToPrimitive(&converted, side, kJSHintNumber) : JS_ToNumber(&converted, side);
    if (status == 1) {
        static const char* const kTexts[2][2] = {
            {"Failed to convert right-hand-side of == to a number.", "Failed to convert left-hand-side of == to a number."},
            {"Failed to convert right-hand-side of == to a primitive.",
             "Failed to convert left-hand-side of == to a primitive."}};
        JS_ThrowTypeError(kTexts[object][left]);
    }
    if (status == 0) *side = converted;
    return status;
}

}  // namespace

int32_t JS_Equals(ScriptValue* out, const ScriptValue* x, const ScriptValue* y)
{
    ScriptValue left;
    ScriptValue right;
    ScriptValue_Hold(&left, x);
    ScriptValue_Hold(&right, y);
    // Every conversion moves one side towards a number, so a few rounds
    // decide.
    for (;;) {
        const EEqualsStep step = EqualsStep(&left, &right);
        if (step == EQUALS_TRUE || step == EQUALS_FALSE) {
            out->real = step == EQUALS_TRUE ? 1.0 : 0.0;
            return 0;
        }
        const bool convertLeft = step == EQUALS_CONVERT_LEFT;
        const int32_t status = ConvertForEquals(convertLeft ? &left : &right, convertLeft);
        if (status != 0) return status;
    }
}

// ============================================================== order ===

int32_t JS_LessThan(ScriptValue* out, const ScriptValue* x, const ScriptValue* y, bool leftFirst)
{
    *out = ScriptValue::FromReal(0);
    ScriptValue px = ScriptValue::Unset();
    ScriptValue py = ScriptValue::Unset();
    int32_t status = leftFirst ? F_JS_ToPrimitive(&px, x, kJSHintNumber) : F_JS_ToPrimitive(&py, y, kJSHintNumber);
    if (status == 0)
        status = leftFirst ? F_JS_ToPrimitive(&py, y, kJSHintNumber) : F_JS_ToPrimitive(&px, x, kJSHintNumber);
    if (status == 1) JS_ThrowTypeError("Comparison failed to convert left argument to primitive value.");
    if (status != 0) return status;
    // UTF-8 keeps the order of code points byte by byte, a prefix first.
    if (px.Kind() == KIND_STRING && py.Kind() == KIND_STRING) {
        out->real = strcmp(TextOf(&px), TextOf(&py)) < 0 ? 1.0 : 0.0;
        return 0;
    }
    ScriptValue nx = ScriptValue::Unset();
    ScriptValue ny = ScriptValue::Unset();
    JS_ToNumber(&nx, &px);
    JS_ToNumber(&ny, &py);
    if (std::isnan(nx.real) || std::isnan(ny.real)) out->kind = KIND_UNDEFINED;
    else out->real = nx.real < ny.real ? 1.0 : 0.0;
    return 0;
}
