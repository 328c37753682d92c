// The string and value-conversion built-ins. Texts are walked with the
// character model's helpers; results are built in a TextBuffer and handed
// to a new string record, so an argument's record is never written.
#include "Function/Function_String.h"

#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>

#include "Base/ScriptValue.h"
#include "Base/ScriptValue_Text.h"
#include "Base/ScriptValue_Bytes.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/VM_Push.h"
#include "Font/Graphics_Text.h"
#include "Platform/MemoryManager.h"
#include "Support/UTF8.h"

namespace {

// ================================================== arguments and results

// Argument i as text; a string without text reads as the empty text, as
// does an argument the getter refused (it has reported that).
const char* TextArgument(const ScriptValue* args, int32_t index)
{
    const char* text = ZQGetString(args, index);
    return text != nullptr ? text : "";
}

void SetNumber(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// A result too big for a string or for memory: reported, not fatal, and
// the built-in answers the empty string.
void FailTooLarge(ScriptValue* result, const char* builtin)
{
    char message[96];
    snprintf(message, sizeof message, "%s : result too large", builtin);
    Error_ShowRuntime(message, false);
    ScriptValue_SetString(result, "");
}

// A result text built in pieces. A piece that takes the text past what a
// TextBuffer holds (INT32_MAX bytes with the terminator) or past memory
// spoils the build, and Finish then fails the built-in. The text stays
// zero-terminated after every piece.
class CResultText {
public:
    CResultText() = default;
    ~CResultText() { TextBuffer_Free(&m_text); }
    CResultText(const CResultText&) = delete;
    CResultText& operator=(const CResultText&) = delete;

    void Append(const char* bytes, int64_t count);
    void Append(const char* begin, const char* end) { Append(begin, end - begin); }
    void AppendText(const char* text) { Append(text, int64_t(strlen(text))); }
    void Finish(ScriptValue* result, const char* builtin);

private:
    TextBuffer m_text{nullptr, 0, 0};
    bool m_spoilt = false;
};

void CResultText::Append(const char* bytes, int64_t count)
{
    if (m_spoilt || count <= 0) return;
    // TextBuffer_Reserve's count includes the terminator.
    char* end = count < INT32_MAX ? TextBuffer_Reserve(&m_text, int32_t(count + 1)) : nullptr;
    if (end == nullptr) {
        m_spoilt = true;
        return;
    }
    memcpy(end, bytes, size_t(count));
    end[count] = '\0';
    m_text.length += int32_t(count);
}

void CResultText::Finish(ScriptValue* result, const char* builtin)
{
    if (m_spoilt) return FailTooLarge(result, builtin);
    ScriptValue_SetString(result, m_text.chars != nullptr ? m_text.chars : "");
}

// The text after its first n characters; its end when it has fewer.
const char* SkipCharacters(const char* text, int64_t n)
{
    for (; n > 0 && *text != '\0'; --n) UTF8_DecodeChar(&text);
    return text;
}

// The character at a 1-based position (1 or less: the first), or null past
// the last character.
const char* CharacterAt(const char* text, int32_t index)
{
    const char* at = SkipCharacters(text, std::max<int64_t>(int64_t(index) - 1, 0));
    return *at != '\0' ? at : nullptr;
}

}  // namespace

// ============================================================ conversions

void F_Real(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetNumber(result, ScriptValue_ToReal(&args[0]));
}

void F_Bool(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromBool(ScriptValue_ToBool(&args[0]));
}

bool F_StringFast(ScriptValue* result, const ScriptValue* args)
{
    // A small whole number, the commonest text a loop makes, takes the
    // record of its text that the run shares.
    if (RefCountedString* shared = VM_SharedNumberString(args[0])) {
        if (result->HoldsOwningKind()) ScriptValue_Free(result);
        result->str = shared;
        result->flags = 0;
        result->kind = KIND_STRING;
        return true;
    }
    // A number's text is made in place, without a block to fit it in.
    char number[kScriptValueNumberTextSize];
    const int32_t length = ScriptValue_NumberText(&args[0], number);
    if (length < 0) return false;
    ScriptValue_SetStringBytes(result, number, size_t(length));
    return true;
}

void F_String(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (F_StringFast(result, args)) return;
    char* text = Fast_StringFromValue(&args[0]);
    ScriptValue_SetString(result, text != nullptr ? text : "");
    MemoryManager_Free(text);
}

void F_Int64(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    *result = ScriptValue::FromInt64(ScriptValue_ToInt64(&args[0]));
}

void F_Ptr(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int64_t address = ScriptValue_ToPtr(&args[0]);
    *result = ScriptValue();
    result->i64 = address;
    result->kind = KIND_PTR;
}

char* Fast_StringFromValue(const ScriptValue* value)
{
    return Graphics_ValueToText(value, 256);
}

// ======================================================== string_format

namespace {

// Longest result of string_format, terminator excluded.
constexpr int64_t kFormatLimit = 255;
// A double's binary fraction ends within 1074 decimal places, so fixed
// notation rounds nothing from there on and only zeros follow: formatting
// with at most this many places and adding the missing zeros in the count
// gives the same first kFormatLimit characters as any larger precision.
constexpr int32_t kFormatExactPlaces = 1074;
// Sign, 309 whole digits of the largest double, point, places, terminator.
constexpr int32_t kFormatDigitsSize = 1 + 309 + 1 + kFormatExactPlaces + 1;

}  // namespace

void F_StringFormat(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (args[0].kind == KIND_STRING) {
        *result = args[0];
        return;
    }
    const double value = ZQGetReal(args, 0);
    const int64_t total = std::max(ZQGetInt32(args, 1), 0);
    const int64_t places = std::max(ZQGetInt32(args, 2), 0);
    const int32_t shown = int32_t(std::min<int64_t>(places, kFormatExactPlaces));
    char digits[kFormatDigitsSize];
    const int64_t length = std::clamp(snprintf(digits, sizeof digits, "%.*f", shown, value), 0,
                                      kFormatDigitsSize - 1);
    // The full text is length + places - shown characters long, with the
    // zeros past the shown places; spaces fill it to total + places.
    const int64_t padding = std::clamp(total + shown - length, int64_t(0), kFormatLimit);
    char text[kFormatLimit + 1];
    memset(text, ' ', size_t(padding));
    const int64_t kept = std::min(length, kFormatLimit - padding);
    memcpy(text + padding, digits, size_t(kept));
    text[padding + kept] = '\0';
    ScriptValue_SetString(result, text);
}

// ============================================================ characters

void F_Chr(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t code = ZQGetInt32(args, 0);
    char bytes[4] = {};
    char* cursor = bytes;
    if (code < 0x80) {
        bytes[0] = char(code & 0x7F);
    } else if (code < 0x800) {
        UTF8_EncodeChar(&cursor, uint32_t(code));
    } else {
        // Always three bytes, also for codes whose low 16 bits are small.
        bytes[0] = char(0xE0 | ((code >> 12) & 0x0F));
        bytes[1] = char(0x80 | ((code >> 6) & 0x3F));
        bytes[2] = char(0x80 | (code & 0x3F));
    }
    ScriptValue_SetString(result, bytes);
}

void F_AnsiChar(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char bytes[2] = {char(ZQGetInt32(args, 0) & 0xFF), '\0'};
    ScriptValue_SetString(result, bytes);
}

void F_Ord(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetNumber(result, UTF8_PeekChar(TextArgument(args, 0)));
}

void F_StringLength(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetNumber(result, UTF8_Length(TextArgument(args, 0)));
}

void F_StringCharAt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* at = CharacterAt(TextArgument(args, 0), ZQGetInt32(args, 1));
    char bytes[4] = {};
    char* cursor = bytes;
    if (at != nullptr) UTF8_EncodeChar(&cursor, UTF8_DecodeChar(&at));
    ScriptValue_SetString(result, bytes);
}

void F_StringOrdAt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* at = CharacterAt(TextArgument(args, 0), ZQGetInt32(args, 1));
    SetNumber(result, at != nullptr ? double(UTF8_PeekChar(at)) : -1.0);
}

// ================================================================ bytes

// A string's bytes are measured as Base/ScriptValue_Bytes.h measures them, the
// long string read last once.
void F_StringByteLength(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = TextArgument(args, 0);
    SetNumber(result, double(String_MeasuredLength(args[0], text)));
}

void F_StringByteAt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = String_PlainText(args[0]);
    if (text == nullptr) text = TextArgument(args, 0);
    int32_t given = 0;
    // The text is measured before a position that is no plain number is
    // read, which may report it.
    const int64_t length = String_MeasuredLength(args[0], text);
    if (!String_PlainPosition(args[1], &given)) given = ZQGetInt32(args, 1);
    const int64_t index = std::clamp<int64_t>(given, 1, std::max<int64_t>(length, 1));
    SetNumber(result, length > 0 ? double(uint8_t(text[index - 1])) : 0.0);
}

void F_StringSetByteAt(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = TextArgument(args, 0);
    const int64_t index = ZQGetInt32(args, 1);
    const char byte = char(ZQGetInt32(args, 2) & 0xFF);
    if (index < 1 || index > int64_t(strlen(text))) {
        Error_ShowRuntime("string_set_byte_at : index beyond end of string", false);
        ScriptValue_SetString(result, text);
        return;
    }
    CResultText out;
    out.Append(text, index - 1);
    out.Append(&byte, 1);
    out.AppendText(text + index);
    out.Finish(result, "string_set_byte_at");
}

// ======================================================== search and edit

void F_StringPos(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* substring = TextArgument(args, 0);
    SetNumber(result, UTF8_IndexOf(substring, TextArgument(args, 1)) + 1);
}

void F_StringCount(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* substring = TextArgument(args, 0);
    const char* at = TextArgument(args, 1);
    double count = 0;
    // Each search resumes one character after the last match's start, so
    // matches may overlap.
    while (*at != '\0' && (at = UTF8_FindSubstring(at, substring)) != nullptr) {
        ++count;
        UTF8_DecodeChar(&at);
    }
    SetNumber(result, count);
}

void F_StringCopy(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = TextArgument(args, 0);
    const int64_t index = ZQGetInt32(args, 1);
    const int64_t count = ZQGetInt32(args, 2);
    const char* from = SkipCharacters(text, std::max<int64_t>(index - 1, 0));
    CResultText out;
    out.Append(from, SkipCharacters(from, count));
    out.Finish(result, "string_copy");
}

void F_StringDelete(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = TextArgument(args, 0);
    const int32_t index = ZQGetInt32(args, 1);
    const int32_t count = ZQGetInt32(args, 2);
    if (count <= 0 || index <= 0 || index > UTF8_Length(text)) {
        // Nothing removed: a string argument is answered with its own record
        // (one more reference; a shared text is never changed in place), any
        // other kind with a string of its text.
        const ScriptValue& source = args[0];
        if (source.Kind() == KIND_STRING && source.str != nullptr && source.str->text == text) {
            *result = source;
            result->flags = 0;
        } else {
            ScriptValue_SetString(result, text);
        }
        return;
    }
    const char* from = SkipCharacters(text, index - 1);
    CResultText out;
    out.Append(text, from);
    out.AppendText(SkipCharacters(from, count));
    out.Finish(result, "string_delete");
}

void F_StringInsert(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* substring = TextArgument(args, 0);
    const char* text = TextArgument(args, 1);
    const char* at = SkipCharacters(text, std::max<int64_t>(int64_t(ZQGetInt32(args, 2)) - 1, 0));
    CResultText out;
    out.Append(text, at);
    out.AppendText(substring);
    out.AppendText(at);
    out.Finish(result, "string_insert");
}

namespace {

// The matches are found by characters (UTF8_FindSubstring), so the text
// after one is found by skipping the substring's character count.
void Replace(ScriptValue* result, ScriptValue* args, bool every, const char* builtin)
{
    const char* rest = TextArgument(args, 0);
    const char* substring = TextArgument(args, 1);
    const char* replacement = TextArgument(args, 2);
    const int32_t substringLength = UTF8_Length(substring);
    CResultText out;
    const char* at = nullptr;
    while (substringLength > 0 && (at = UTF8_FindSubstring(rest, substring)) != nullptr) {
        out.Append(rest, at);
        out.AppendText(replacement);
        rest = SkipCharacters(at, substringLength);
        if (!every) break;
    }
    out.AppendText(rest);
    out.Finish(result, builtin);
}

}  // namespace

void F_StringReplace(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Replace(result, args, false, "string_replace");
}

void F_StringReplaceAll(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Replace(result, args, true, "string_replace_all");
}

void F_StringRepeat(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = TextArgument(args, 0);
    const int64_t times = ZQGetInt32(args, 1);
    const int64_t length = int64_t(strlen(text));
    if (times <= 0 || length == 0) return ScriptValue_SetString(result, "");
    const int64_t size = times * length;
    char* block = size <= INT32_MAX ? static_cast<char*>(MemoryManager_Alloc(uint64_t(size) + 1, __FILE__,
                                                                             __LINE__, false))
                                    : nullptr;
    if (block == nullptr) return FailTooLarge(result, "string_repeat");
    // One copy, then the filled part doubles until the block is full.
    memcpy(block, text, size_t(length));
    for (int64_t filled = length; filled < size; filled *= 2)
        memcpy(block + filled, block, size_t(std::min(filled, size - filled)));
    block[size] = '\0';
    ScriptValue_SetString(result, block);
    MemoryManager_Free(block);
}

// ======================================================= case and filters

namespace {

// The character classes and case mappings of the environment's locale,
// made at the first case mapping after start-up or String_Reset: making a
// locale object reads its files, far too slow to repeat on every call. A
// locale the environment names but the system lacks gives "C", as
// setlocale would have. Null until made, or when no memory was left.
locale_t s_userLocale = locale_t(0);

locale_t UserLocale()
{
    if (s_userLocale == locale_t(0)) s_userLocale = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (s_userLocale == locale_t(0)) s_userLocale = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    return s_userLocale;
}

// The user's locale as this thread's locale for one scope. The process
// locale is left alone: other threads (audio, loading) and the case-blind
// comparisons keep "C".
class CUserLocaleScope {
public:
    CUserLocaleScope() : m_locale(UserLocale())
    {
        if (m_locale != locale_t(0)) m_previous = uselocale(m_locale);
    }
    ~CUserLocaleScope()
    {
        if (m_locale != locale_t(0)) uselocale(m_previous);
    }
    CUserLocaleScope(const CUserLocaleScope&) = delete;
    CUserLocaleScope& operator=(const CUserLocaleScope&) = delete;

private:
    locale_t m_locale;
    locale_t m_previous = locale_t(0);
};

using TCodeMap = uint32_t (*)(uint32_t code);

uint32_t LowerCase(uint32_t code)
{
    return iswupper(wint_t(code)) ? uint32_t(towlower(wint_t(code))) : code;
}

uint32_t UpperCase(uint32_t code)
{
    return iswlower(wint_t(code)) ? uint32_t(towupper(wint_t(code))) : code;
}

// A character in its standard encoding is mapped and, when the mapping
// changes it, encoded anew; every other character is copied as its bytes
// stand. The pieces the model makes of a 4-byte sequence, or of a stray
// continuation byte, never re-encode the same, so they pass unchanged
// instead of becoming other characters.
void MapCase(ScriptValue* result, const ScriptValue* args, TCodeMap map, const char* builtin)
{
    const char* text = TextArgument(args, 0);
    CUserLocaleScope locale;
    CResultText out;
    while (*text != '\0') {
        const char* start = text;
        const uint32_t code = UTF8_DecodeChar(&text);
        char encoded[3];
        char* end = encoded;
        UTF8_EncodeChar(&end, code);
        const bool standard = end - encoded == text - start && memcmp(encoded, start, size_t(end - encoded)) == 0;
        const uint32_t mapped = standard ? map(code) : code;
        if (mapped == code) {
            out.Append(start, text);
            continue;
        }
        end = encoded;
        UTF8_EncodeChar(&end, mapped);
        out.Append(encoded, end);
    }
    out.Finish(result, builtin);
}

using TCodeTest = bool (*)(uint32_t code);

bool IsAsciiLetter(uint32_t code)
{
    return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

bool IsAsciiDigit(uint32_t code)
{
    return code >= '0' && code <= '9';
}

bool IsAsciiLetterOrDigit(uint32_t code)
{
    return IsAsciiLetter(code) || IsAsciiDigit(code);
}

void Filter(ScriptValue* result, const ScriptValue* args, TCodeTest keep, const char* builtin)
{
    const char* text = TextArgument(args, 0);
    CResultText out;
    while (*text != '\0') {
        const uint32_t code = UTF8_DecodeChar(&text);
        const char byte = char(code);
        if (keep(code)) out.Append(&byte, 1);
    }
    out.Finish(result, builtin);
}

}  // namespace

void String_Reset()
{
    String_ForgetMeasured();
    if (s_userLocale != locale_t(0)) freelocale(s_userLocale);
    s_userLocale = locale_t(0);
}

void F_StringLower(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MapCase(result, args, LowerCase, "string_lower");
}

void F_StringUpper(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    MapCase(result, args, UpperCase, "string_upper");
}

void F_StringLetters(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Filter(result, args, IsAsciiLetter, "string_letters");
}

void F_StringDigits(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Filter(result, args, IsAsciiDigit, "string_digits");
}

void F_StringLettersdigits(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Filter(result, args, IsAsciiLetterOrDigit, "string_lettersdigits");
}

// ================================================================ '#'

void F_StringHashToNewline(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const bool isString = args[0].Kind() == KIND_STRING;
    char* formed = isString ? nullptr : Graphics_ValueToText(&args[0], 1024);
    const char* text = isString ? ScriptValue_GetText(&args[0]) : formed;
    if (text == nullptr) text = "";
    CResultText out;
    bool escaped = false;
    while (*text != '\0') {
        const char* start = text;
        const uint32_t code = UTF8_DecodeChar(&text);
        if (code == '#' && !escaped) out.AppendText("\r\n");
        else out.Append(start, text);
        escaped = code == '\\';
    }
    MemoryManager_Free(formed);
    out.Finish(result, "string_hash_to_newline");
}
