/*
 * Implements number tests and text-to-number parsing as native functions, plus one function that
 * raises for members without an implementation. The two tests convert argument 0 to a number and
 * classify it. The two parsers store NaN in the result first, turn argument 0 into a text and then
 * overwrite only the number, so each early return leaves NaN behind. No state is shared between
 * calls except the locale that ParseFloat makes once.
 */
#include "Javascript/JS_Global.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The number of argument 0 (undefined when absent); the status is not
// looked at.
double ArgumentNumber(int32_t argumentCount, const ScriptValue* arguments)
{
    const ScriptValue undefined;
    // Starts as NaN, so a conversion that writes nothing still reads as "not a number" to both
    // tests.
    ScriptValue number = ScriptValue::FromReal(kNaN);
    JS_ToNumber(&number, argumentCount > 0 ? &arguments[0] : &undefined);
    return number.real;
}

// Argument 0 as a text: false, with the TypeError raised (status 1) or an
// exception pending (status 2), when there is none.
bool ArgumentText(ScriptValue* text, const ScriptValue* arguments, const char* failure)
{
    const int32_t status = JS_ToString(text, &arguments[0]);
    // Only status 1 raises here; with status 2 an exception is already pending and must not be
    // replaced.
    if (status == kJSStatusFailed) JS_ThrowTypeError(failure);
    return status == kJSStatusDone && ScriptValue_GetText(text) != nullptr;
}

// The blanks both parse functions skip: not the vertical tab.
const char* SkipBlanks(const char* p)
{
    while (*p == 9 || *p == 10 || *p == 12 || *p == 13 || *p == 32) ++p;
    return p;
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above the largest radix, 36, so the terminating zero and every other non-digit end the
    // digit loop in ParseInt.
    return 99;
}

// The radix argument as ToInt32 gives it; absent counts as undefined (0).
int32_t RadixOf(int32_t argumentCount, const ScriptValue* arguments)
{
    const ScriptValue undefined;
    ScriptValue radix = ScriptValue::FromReal(0);
    JS_ToInt32(&radix, argumentCount > 1 ? &arguments[1] : &undefined);
    return int32_t(radix.real);
}

double ParseInt(const char* p, int32_t radix)
{
    p = SkipBlanks(p);
    const int32_t sign = *p == '-' ? -1 : 1;
    if (*p == '+' || *p == '-') ++p;
    if (radix != 0 && (radix < 2 || radix > 36)) return kNaN;
    if (radix == 0 || radix == 16) {
        // p[1] is read only after p[0] proved to be '0', so an empty text is not read past its
        // end.
        const bool prefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
        if (prefix) p += 2;
        // "0x1F" with radix 0 becomes radix 16 and gives 1 * 16 + 15 = 31; "12" with radix 0
        // becomes radix 10.
        radix = prefix ? 16 : (radix == 0 ? 10 : radix);
    }
    if (DigitValue(*p) >= radix) return kNaN;
    uint32_t value = 0;
    for (; DigitValue(*p) < radix; ++p) value = value * uint32_t(radix) + uint32_t(DigitValue(*p));
    // The sign is applied in unsigned arithmetic, where wrapping is defined. "-5" gives 5 *
    // 0xFFFFFFFF = 0xFFFFFFFB, which reads as -5; "4294967295" gives -1.
    return double(int32_t(value * uint32_t(sign)));
}

double ParseFloat(const char* p)
{
    // Made once and kept: the "C" locale fixes the point as decimal separator whatever locale the
    // process has set.
    static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    p = SkipBlanks(p);
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(p, &end, kLocale);
    // ERANGE is also set on underflow, so the infinity test keeps tiny results. errno has to be
    // cleared before the call because strtod_l does not reset it on success.
    if (errno == ERANGE && std::isinf(value)) return kNaN;
    return end != p ? value : kNaN;
}

}  // namespace

void JS_Global_IsNaN(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    *result = ScriptValue::FromBool(std::isnan(ArgumentNumber(argumentCount, arguments)));
}

void JS_Global_IsFinite(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    *result = ScriptValue::FromBool(std::isfinite(ArgumentNumber(argumentCount, arguments)));
}

void JS_Global_ParseInt(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    *result = ScriptValue::FromReal(kNaN);
    if (argumentCount < 1) return;
    ScriptValue text = ScriptValue::Unset();
    if (!ArgumentText(&text, arguments, "parseInt expects a string as the first argument")) return;
    // Only the number is replaced; the kind is already that of a number from the NaN stored above.
    result->real = ParseInt(ScriptValue_GetText(&text), RadixOf(argumentCount, arguments));
}

void JS_Global_ParseFloat(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    *result = ScriptValue::FromReal(kNaN);
    if (argumentCount < 1) return;
    ScriptValue text = ScriptValue::Unset();
    if (!ArgumentText(&text, arguments, "parseFloat expects a string as the first argument")) return;
    result->real = ParseFloat(ScriptValue_GetText(&text));
}

void JS_Unimplemented(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    JS_ThrowReferenceError("unimplemented function");
}
