#include "Javascript/JS_Number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Object.h"
#include "Javascript/Number_Format.h"
#include "Variable/Variable.h"

namespace {

constexpr const char* kPrimitiveName = "[[PrimitiveValue]]";

// Room for printf's forms: the largest double has 309 digits before the
// point, and a precision text may be printed again with up to 19 decimals.
constexpr size_t kFormatBufferSize = 400;

ZQObjectBase* ThisObject(CInstance* self)
{
    return reinterpret_cast<ZQObjectBase*>(self);
}

// A count argument (digits or radix) as the formats read it: NaN counts as
// 0, finite values are truncated toward zero and infinities kept, so that
// anything outside the 32-bit range fails the range check rather than
// wrapping. False when the argument gives no number: TypeError raised, or
// an exception pending.
bool ReadCount(const ScriptValue* argument, double* count)
{
    // A number argument, the usual case, needs no conversion.
    const bool isNumber = argument->Kind() == KIND_NUMBER;
    ScriptValue number = ScriptValue::FromReal(isNumber ? argument->real : 0);
    const int32_t status = isNumber ? kJSStatusDone : JS_ToNumber(&number, argument);
    if (status == kJSStatusFailed) JS_ThrowTypeError("NoMessage");
    if (status != kJSStatusDone) return false;
    *count = std::isnan(number.real) ? 0 : std::trunc(number.real);
    return true;
}

// Argument 0 as a count, or `absent` when it is missing or (when
// undefinedIsAbsent) undefined.
bool ReadCountArgument(int32_t argumentCount, const ScriptValue* arguments, double absent, bool undefinedIsAbsent,
                       double* count)
{
    *count = absent;
    if (argumentCount < 1 || (undefinedIsAbsent && arguments[0].Kind() == KIND_UNDEFINED)) return true;
    return ReadCount(&arguments[0], count);
}

// The formats' value: the this object's primitive; TypeError "NoMessage"
// for a this without one.
bool ReadThisNumber(CInstance* self, double* value)
{
    const ScriptValue* primitive = JS_PrimitiveValueOf(self);
    if (primitive == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    *value = primitive->real;
    return true;
}

// The shortest round-trip text of the value, as every number converts.
void SetShortestText(ScriptValue* result, double value)
{
    const ScriptValue number = ScriptValue::FromReal(value);
    JS_ToString(result, &number);
}

// printf's "%.*f", "%.*e" or "%.*g" text of the value: the exact binary
// value correctly rounded, ties to even, as glibc prints it.
size_t PrintfText(char* buffer, double value, std::chars_format format, int32_t precision)
{
    const char* end = Number_FormatPrintf(buffer, kFormatBufferSize - 1, value, format, precision);
    const size_t length = end != nullptr ? size_t(end - buffer) : 0;
    buffer[length] = '\0';
    return length;
}

bool InRange(double count, double low, double high)
{
    return count >= low && count <= high;
}

// The key of "[[PrimitiveValue]]" on a wrapper (never the global object,
// which keys its names apart). The instance slot found last is kept and
// used again while the name table still holds the name there: a new game
// or a reset of the table makes it look again.
int32_t PrimitiveKey(ZQObjectBase* object)
{
    static int32_t kept = -1;
    if (object == GlobalObject) return Code_Variable_FindSlot(object, kPrimitiveName);
    if (kept >= 0) {
        const char* name = Code_Variable_NameAt(kVariableScopeInstance, kept);
        if (name != nullptr && std::strcmp(name, kPrimitiveName) == 0) return kept;
    }
    kept = Code_Variable_FindSlot(object, kPrimitiveName);
    return kept;
}

}  // namespace

// ============================================================== helpers ===

const ScriptValue* JS_PrimitiveValueOf(CInstance* self)
{
    ZQObjectBase* object = ThisObject(self);
    if (object == nullptr) return nullptr;
    const int32_t key = PrimitiveKey(object);
    if (key < 0) return nullptr;
    const ScriptValue* cell = JS_PeekKey(object, key);
    return cell != nullptr && cell->Kind() != KIND_UNSET ? cell : nullptr;
}

bool JS_HasClass(CInstance* self, const char* className)
{
    const ZQObjectBase* object = ThisObject(self);
    return object != nullptr && object->className != nullptr && std::strcmp(object->className, className) == 0;
}

void JS_SetResultText(ScriptValue* result, const char* text)
{
    ScriptValue_SetString(result, text);
}

void JS_SetResultBytes(ScriptValue* result, const char* bytes, size_t length)
{
    ScriptValue_SetStringBytes(result, bytes, length);
}

void JS_SetResultNumber(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

void JS_SetResultObject(ScriptValue* result, ZQObjectBase* object)
{
    ScriptValue_Free(result);
    *result = ScriptValue();
    if (object == nullptr) return;
    result->kind = KIND_OBJECT;
    result->obj = object;
}

char* JS_FormatRadix(char* buffer, double value, int32_t radix)
{
    char* at = buffer;
    if (value < 0) {
        *at++ = '-';
        value = -value;
    }
    double integer = 0;
    double fraction = std::modf(value, &integer);
    char* first = at;
    do {
        *at++ = kJSRadixDigits[int32_t(std::fmod(integer, radix))];
        integer = std::floor(integer / radix);
    } while (integer > 0);
    std::reverse(first, at);
    if (fraction == 0) {
        *at = '\0';
        return at;
    }
    // A power of two multiplies exactly, so its digits end by themselves.
    const bool exact = (radix & (radix - 1)) == 0;
    int32_t left = int32_t(52.0 / std::log2(double(radix))) + 1;
    if (*first != '0') left -= int32_t(at - first);
    *at++ = '.';
    bool significant = *first != '0';
    while (fraction > 0 && (exact || left > 0)) {
        fraction *= radix;
        const int32_t digit = int32_t(fraction);
        fraction -= digit;
        *at++ = kJSRadixDigits[digit];
        significant = significant || digit != 0;
        if (significant) --left;
    }
    *at = '\0';
    return at;
}

// ============================================================ built-ins ===

void JS_Number_Call(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    if (argumentCount < 1) return JS_SetResultNumber(result, 0);
    ScriptValue number = ScriptValue::FromReal(0);
    const int32_t status = JS_ToNumber(&number, &arguments[0]);
    if (status == kJSStatusFailed) return JS_ThrowTypeError("Could not convert to a number");
    if (status == kJSStatusDone) JS_SetResultNumber(result, number.real);
}

void JS_Number_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                        ScriptValue* arguments)
{
    if (!JS_HasClass(self, "Number"))
        return JS_ThrowTypeError("Cannot use Number.prototype.toString on an object which is not of type Number.");
    double value = 0;
    if (!ReadThisNumber(self, &value)) return;
    // Two or more arguments ignore the radix.
    double radix = 10;
    if (argumentCount == 1 && !ReadCountArgument(argumentCount, arguments, 10, true, &radix)) return;
    if (radix == 10) return SetShortestText(result, value);
    if (!InRange(radix, 2, 36))
        return JS_ThrowRangeError("Number.prototype.toString radix must be between 2 and 36 inclusive.");
    if (!std::isfinite(value)) return SetShortestText(result, value);
    char text[kJSRadixBufferSize];
    JS_FormatRadix(text, value, int32_t(radix));
    JS_SetResultText(result, text);
}

void JS_Number_ToLocaleString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    double value = 0;
    if (!JS_HasClass(self, "Number")) return JS_ThrowTypeError("NoMessage");
    if (ReadThisNumber(self, &value)) SetShortestText(result, value);
}

void JS_Number_ValueOf(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    double value = 0;
    if (!JS_HasClass(self, "Number")) return JS_ThrowTypeError("NoMessage");
    if (ReadThisNumber(self, &value)) JS_SetResultNumber(result, value);
}

void JS_Number_ToFixed(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                       ScriptValue* arguments)
{
    double value = 0;
    double digits = 0;
    if (!ReadThisNumber(self, &value) || !ReadCountArgument(argumentCount, arguments, 0, false, &digits)) return;
    if (!InRange(digits, 0, 20))
        return JS_ThrowRangeError("Number.prototype.toFixed fraction digits should be >= 1 and <= 20");
    if (std::isnan(value)) return JS_SetResultText(result, "NaN");
    if (std::fabs(value) >= 1e21) return SetShortestText(result, value);
    char text[kFormatBufferSize];
    JS_SetResultBytes(result, text, PrintfText(text, value, std::chars_format::fixed, int32_t(digits)));
}

void JS_Number_ToExponential(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                             ScriptValue* arguments)
{
    double value = 0;
    double digits = 0;
    if (!ReadThisNumber(self, &value) || !ReadCountArgument(argumentCount, arguments, 5, true, &digits)) return;
    if (!InRange(digits, 0, 20))
        return JS_ThrowRangeError("Number.prototype.toExponential fraction digits should be >= 1 and <= 20");
    if (std::isnan(value)) return JS_SetResultText(result, "NaN");
    char text[kFormatBufferSize];
    JS_SetResultBytes(result, text, PrintfText(text, value, std::chars_format::scientific, int32_t(digits)));
}

void JS_Number_ToPrecision(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                           ScriptValue* arguments)
{
    double value = 0;
    // NaN stands for no precision: a given one never reads as NaN.
    double precision = 0;
    const double absent = std::nan("");
    if (!ReadThisNumber(self, &value) || !ReadCountArgument(argumentCount, arguments, absent, true, &precision)) return;
    if (!std::isnan(precision) && !InRange(precision, 1, 20))
        return JS_ThrowRangeError("Number.prototype.toPrecision fraction digits should be > 1 and <= 20");
    if (std::isnan(value)) return JS_SetResultText(result, "NaN");
    if (std::isnan(precision)) return SetShortestText(result, value);
    // A text shorter than the precision, sign included, and without a point
    // is printed again with the missing digits as decimals: 123 to five
    // digits is 123.00.
    char text[kFormatBufferSize];
    const int32_t p = int32_t(precision);
    size_t length = PrintfText(text, value, std::chars_format::general, p);
    if (int32_t(length) < p && std::strchr(text, '.') == nullptr)
        length = PrintfText(text, value, std::chars_format::fixed, p - int32_t(length));
    JS_SetResultBytes(result, text, length);
}
