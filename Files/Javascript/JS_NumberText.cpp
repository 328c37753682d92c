// The text grammar of the object runtime's number conversion.
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Javascript/JS_Convert.h"
#include "Javascript/Unicode.h"
#include "Support/UTF8.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Categories above 0xA0 that count as white space: Mc, and Zs to Co.
bool IsBlankCategory(int16_t category)
{
    return category == UNICODE_MC || (category >= UNICODE_ZS && category <= UNICODE_CO);
}

const char* SkipWhiteSpace(const char* text)
{
    for (;;) {
        // ASCII needs no decoding and no table.
        const auto b = uint8_t(*text);
        if (b < 0x80) {
            if (b != 32 && (b < 9 || b > 13)) return text;
            ++text;
            continue;
        }
        const char* next = text;
        const uint32_t c = UTF8_DecodeChar(&next);
        if (c == 0 || !JS_IsWhiteSpace(c)) return text;
        text = next;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A byte that no white space begins: printable ASCII.
bool IsPlainStart(char c)
{
    return c > ' ' && c < 0x7F;
}

int HexDigit(char c)
{
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHexPrefix(const char* text)
{
    return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// The run of hexadecimal digits after "0x", accumulated with 32-bit
// wrap-around (computed unsigned) and read back signed.
double HexNumber(const char** cursor)
{
    const char* p = *cursor + 2;
    if (HexDigit(*p) < 0) return kNaN;
    uint32_t value = 0;
    for (; HexDigit(*p) >= 0; ++p) value = value * 16 + uint32_t(HexDigit(*p));
    *cursor = p;
    return double(int32_t(value));
}

// The C library's reading in the "C" locale, whatever locale the program
// runs in.
double LibraryNumber(const char** cursor)
{
    static const locale_t kLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const double value = strtod_l(*cursor, &end, kLocale);
    *cursor = end;
    return value;
}

// A number starting with a sign, "." or a digit, in a text ending at end.
// Plain decimal text is read correctly rounded and locale-free; what only
// the C library accepts (inf, nan, hexadecimal after a sign) and what
// leaves the double range are its.
double SignedNumber(const char** cursor, const char* end)
{
    const char* p = *cursor;
    const bool negative = *p == '-';
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    if ((!IsDigit(*digits) && *digits != '.') || (digits != p && IsHexPrefix(digits))) return LibraryNumber(cursor);
    // from_chars ends a decimal number where strtod does.
    double value = 0;
    const std::from_chars_result read = std::from_chars(digits, end, value);
    if (read.ec == std::errc::invalid_argument) return kNaN;
    if (read.ec != std::errc()) return LibraryNumber(cursor);
    *cursor = read.ptr;
    return negative ? -value : value;
}

struct SWord {
    const char* text;
    size_t length;
    double value;
};

constexpr SWord kInfinities[] = {
    {"+Infinity", 9, HUGE_VAL}, {"-Infinity", 9, -HUGE_VAL}, {"Infinity", 8, HUGE_VAL}};

}  // namespace

bool JS_IsWhiteSpace(uint32_t c)
{
    if (c <= 0xA0) return (c >= 9 && c <= 13) || c == 32 || c == 0xA0;
    return c == 0x2028 || IsBlankCategory(Unicode_GetProperty(c)->category);
}

double JS_TextToNumber(const char* text)
{
    return text != nullptr ? JS_TextToNumber(text, strlen(text)) : 0;
}

double JS_TextToNumber(const char* text, size_t length)
{
    if (text == nullptr) return 0;
    // Most texts are a bare number: neither end needs the white-space walk.
    const char* p = IsPlainStart(*text) ? text : SkipWhiteSpace(text);
    if (*p == '\0') return 0;
    double value = kNaN;
    bool word = false;
    const bool maybeWord = *p == 'I' || ((*p == '+' || *p == '-') && p[1] == 'I');
    for (const SWord& w : kInfinities) {
        if (!maybeWord) break;
        if (strncmp(p, w.text, w.length) != 0) continue;
        value = w.value;
        p += w.length;
        word = true;
        break;
    }
    if (!word && IsHexPrefix(p)) value = HexNumber(&p);
    else if (!word && (*p == '+' || *p == '-' || *p == '.' || IsDigit(*p))) value = SignedNumber(&p, text + length);
    return *p == '\0' || *SkipWhiteSpace(p) == '\0' ? value : kNaN;
}
