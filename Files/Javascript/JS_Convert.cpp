#include "Javascript/JS_Convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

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

}  // namespace

void JS_ToNumber(ScriptValue* out, const ScriptValue* value)
{
    *out = ScriptValue::FromReal(ToNumber(value));
}
