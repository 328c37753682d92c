/*
 * Implements the String function, its prototype methods and the own-property lookup of String
 * objects. Texts are UTF-8, while script positions count UTF-16 units, so a method converts its
 * receiver and arguments first, then works on a unit view, a decoding walk or the plain bytes, and
 * stores a UTF-8 result. A conversion that throws or fails leaves an exception pending and the
 * method returns at once, without setting its result. The lookup hands out borrowed views of
 * cached one-unit texts, which are shared state that lasts until JS_String_Reset.
 */
#include "Javascript/JS_String.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Variable.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_UTF16String.h"
#include "Javascript/Unicode.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kNoMessage = "NoMessage";
constexpr int32_t kUnitPageBits = 8;
constexpr int32_t kUnitPageSize = 1 << kUnitPageBits;
// 0x10000 >> 8 is 256 pages of 256 cells, one cell for every possible unit.
constexpr int32_t kUnitPageCount = 0x10000 >> kUnitPageBits;

// Stands in for an absent argument, and for a one-unit text whose page could not be allocated.
const ScriptValue kUndefined;

// The one-unit texts the String lookup answers, made on first use. The
// lookup gives borrowed views, so each text must outlive the views taken
// of it: it is kept until JS_String_Reset.
ScriptValue* g_unitPages[kUnitPageCount];

const ScriptValue* UnitText(uint16_t unit)
{
    // The high byte picks the page and the low byte the cell: unit 0x20AC is cell 0xAC of page
    // 0x20. The reference lets a new page be stored straight into the table.
    ScriptValue*& page = g_unitPages[unit >> kUnitPageBits];
    if (page == nullptr) {
        page = static_cast<ScriptValue*>(
            MemoryManager_Alloc(kUnitPageSize * sizeof(ScriptValue), __FILE__, __LINE__, true));
        if (page == nullptr) return &kUndefined;
        // The block is raw memory, so each cell is constructed before its kind is read below or
        // its destructor runs in JS_String_Reset.
        for (int32_t i = 0; i < kUnitPageSize; ++i) new (&page[i]) ScriptValue();
    }
    ScriptValue* cell = &page[unit & (kUnitPageSize - 1)];
    // A cell that is not yet a string has not been asked for; once made, its text is never
    // replaced, since views of it may be in use.
    if (cell->Kind() != KIND_STRING) {
        std::string text;
        UTF16String_AppendUnits(&text, &unit, 1);
        ScriptValue_CreateString(cell, text.c_str());
    }
    return cell;
}

// The text of argument i (absent: "undefined"). False when it has none:
// an exception is pending, or the conversion is impossible and TypeError
// "NoMessage" has been raised.
bool ArgumentText(int32_t n, ScriptValue* args, int32_t i, ScriptValue* out)
{
    // Only the failed status raises an error here. A pending one already has its exception, and a
    // second throw would replace it.
    const int32_t status = JS_ToString(out, JS_Argument(n, args, i));
    if (status == kJSStatusFailed) JS_ThrowTypeError(kNoMessage);
    return status == kJSStatusDone;
}

const char* TextOf(const ScriptValue* value)
{
    // A value without a text reads as empty, so callers can decode, compare or append without a
    // null check.
    const char* text = ScriptValue_GetText(value);
    return text != nullptr ? text : "";
}

void SetNumber(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The UTF-16 unit at index i of a UTF-8 text, walking it without a view;
// 0 out of range.
uint16_t UnitAt(const char* text, int32_t i)
{
    if (i < 0) return 0;
    int32_t at = 0;
    // The walk ends at the decoded 0 of the terminator. It advances by code points while `at`
    // counts units, so a code point above 0xFFFF moves `at` by two.
    for (const char* p = text; uint32_t c = UTF16String_DecodeChar(&p);) {
        if (c <= 0xFFFF) {
            if (at++ == i) return uint16_t(c);
            continue;
        }
        // The index falls on the high or the low half of a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600, whose upper ten bits give 0xD83D; its low ten bits, 0x200, give 0xDE00. The low
        // half needs no subtraction, as 0x10000 has none of those bits.
        if (at == i) return uint16_t(0xD800 | (((c - 0x10000) >> 10) & 0x3FF));
        if (at + 1 == i) return uint16_t(0xDC00 | (c & 0x3FF));
        at += 2;
    }
    return 0;
}

// Position argument i (absent: undefined, so 0).
bool PositionArgument(int32_t n, ScriptValue* args, int32_t i, int32_t* position)
{
    bool pending = false;
    *position = JS_String_Position(JS_Argument(n, args, i), &pending);
    // False means only that the conversion threw; a value that is not a number is still a
    // position, 0.
    return !pending;
}

// The unit at the position argument 0 of the receiver's text.
bool ReceiverUnit(CInstance* self, int32_t n, ScriptValue* args, uint16_t* unit)
{
    ScriptValue text = ScriptValue::Unset();
    int32_t position = 0;
    // The receiver is converted before the argument, and the argument not at all when the receiver
    // fails, so at most one exception is raised.
    if (!JS_String_ReceiverText(self, &text) || !PositionArgument(n, args, 0, &position)) return false;
    *unit = UnitAt(TextOf(&text), position);
    return true;
}

void SetUnits(ScriptValue* result, const uint16_t* units, int32_t count)
{
    std::string text;
    // A negative count, as slice gives when its start lies past its end, makes an empty text.
    UTF16String_AppendUnits(&text, units, std::max(count, 0));
    JS_String_SetResult(result, text);
}

// A slice position: a negative one counts from the end.
int32_t FromEnd(int32_t position, int32_t count)
{
    // With 5 units, -2 gives 3, -9 gives 0 and 9 gives 5, so the result lies within 0 and count.
    return position < 0 ? std::max(count + position, 0) : std::min(position, count);
}

// {start, end} of slice and substring: end is the unit count when absent
// or undefined.
bool RangeArguments(int32_t n, ScriptValue* args, int32_t count, int32_t* start, int32_t* end)
{
    *end = count;
    if (!PositionArgument(n, args, 0, start)) return false;
    // An undefined end keeps the unit count stored above; any other kind is converted.
    return JS_Argument(n, args, 1)->Kind() == KIND_UNDEFINED || PositionArgument(n, args, 1, end);
}

bool Matches(const C_UTF16String& text, const C_UTF16String& search, int32_t at)
{
    // The caller makes sure that at + search.count does not pass the end of the text, as nothing
    // is checked here.
    return search.count == 0 || memcmp(text.units + at, search.units, size_t(search.count) * sizeof(uint16_t)) == 0;
}

// The receiver's text and the search text of argument 0, as views.
struct SSearch {
    ScriptValue text = ScriptValue::Unset();
    ScriptValue search = ScriptValue::Unset();
};

bool SearchArguments(CInstance* self, int32_t n, ScriptValue* args, SSearch* s)
{
    return JS_String_ReceiverText(self, &s->text) && ArgumentText(n, args, 0, &s->search);
}

bool IsTrimSpace(uint32_t c)
{
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

// The receiver's text with each code point mapped.
void MapCodePoints(ScriptValue* result, CInstance* self, uint32_t (*map)(uint32_t))
{
    ScriptValue text = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &text)) return;
    std::string out;
    // Each code point maps to exactly one, though its UTF-8 length may change, so the text is
    // built anew rather than altered in place. Values past 0x10FFFF bypass the map.
    for (const char* p = TextOf(&text); uint32_t c = UTF16String_DecodeChar(&p);)
        UTF16String_AppendChar(&out, c <= 0x10FFFF ? map(c) : c);
    JS_String_SetResult(result, out);
}

// A canonical decimal index (no sign, no leading zero) that fits an int32.
bool CanonicalIndex(const char* name, int32_t* index)
{
    const size_t length = strlen(name);
    // Ten digits are the most an int32 needs, and they cannot overflow the int64 below. "0"
    // passes, "07" does not, and "4294967295" gets through the loop but is refused by the range
    // check.
    if (length == 0 || length > 10 || (name[0] == '0' && length > 1)) return false;
    int64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        value = value * 10 + (name[i] - '0');
    }
    if (value > INT32_MAX) return false;
    *index = int32_t(value);
    return true;
}

int32_t UnitCountOf(ZQObjectBase* object)
{
    SJSView view;
    JS_DefaultGetOwnProperty(object, &view.value, "[[PrimitiveValue_UTF16]]");
    // Without the stored unit view the count is 0, which puts every index out of range for the
    // lookup.
    if (view.value.Kind() != KIND_PTR || view.value.ptr == nullptr) return 0;
    return static_cast<C_UTF16String*>(static_cast<COwnedObject*>(view.value.ptr))->count;
}

}  // namespace

// ============================================================== helpers ===

const ScriptValue* JS_Argument(int32_t argumentCount, const ScriptValue* arguments, int32_t i)
{
    // The shared undefined spares callers a check of the count; the pointer is for reading only.
    return i < argumentCount ? &arguments[i] : &kUndefined;
}

int32_t JS_String_Position(const ScriptValue* value, bool* pending)
{
    // Starts at 0, so that a conversion that stores nothing counts as position 0, as NaN does.
    ScriptValue number = ScriptValue::FromReal(0);
    *pending = JS_ToNumber(&number, value) == kJSStatusPending;
    if (*pending || std::isnan(number.real)) return 0;
    return Real_TruncateToInt32(number.real);
}

bool JS_String_ReceiverText(CInstance* self, ScriptValue* out)
{
    ScriptValue receiver;
    if (self != nullptr) {
        // The value only borrows self. Its kind goes back to undefined after the conversion, so
        // that its destructor finds no object to act on.
        receiver.kind = KIND_OBJECT;
        receiver.obj = reinterpret_cast<ZQObjectBase*>(self);
    }
    const int32_t status = self != nullptr ? JS_ToString(out, &receiver) : kJSStatusFailed;
    receiver.kind = KIND_UNDEFINED;
    if (status == kJSStatusFailed) JS_ThrowTypeError(kNoMessage);
    return status == kJSStatusDone;
}

void JS_String_AppendValueText(std::string* out, const ScriptValue* value)
{
    TextBuffer buffer{nullptr, 0, 0};
    TextBuffer_AppendValue(&buffer, value);
    // An append that wrote nothing leaves no block, and then the output stays as it was.
    if (buffer.chars != nullptr) out->append(buffer.chars, size_t(buffer.length));
    TextBuffer_Free(&buffer);
}

void JS_String_SetResult(ScriptValue* result, const std::string& text)
{
    ScriptValue_SetString(result, text.c_str());
}

void JS_String_Reset()
{
    for (ScriptValue*& page : g_unitPages) {
        if (page == nullptr) continue;
        // The cells were made by placement new, so their destructors are called by hand before the
        // block goes. Views taken from them must no longer be in use; a nulled page is made again
        // on demand.
        for (int32_t i = 0; i < kUnitPageSize; ++i) page[i].~ScriptValue();
        MemoryManager_Free(page);
        page = nullptr;
    }
}

// =============================================================== lookup ===

void JS_StringGetOwnProperty(ZQObjectBase* object, ScriptValue* out, const char* name)
{
    // A name without a slot cannot be a stored property, so the default lookup is skipped. A
    // stored value wins over an index; unset or undefined falls through to it.
    if (Code_Variable_FindInstanceSlot(name) >= 0) {
        JS_DefaultGetOwnProperty(object, out, name);
        if (out->Kind() != KIND_UNSET && out->Kind() != KIND_UNDEFINED) return;
    }
    int32_t index = 0;
    // out may hold the borrowed view read above: it is overwritten, never
    // released.
    out->kind = KIND_UNSET;
    out->flags = 0;
    // For a String object of "abc" with no such stored properties, "foo" stays unset, "7" becomes
    // undefined and "1" answers "b".
    if (!CanonicalIndex(name, &index)) return;
    if (index >= UnitCountOf(object)) {
        out->kind = KIND_UNDEFINED;
        return;
    }
    SJSView text;
    JS_DefaultGetOwnProperty(object, &text.value, "[[PrimitiveValue]]");
    // Copies the bits without taking a reference, which makes a borrowed view. The flags are set
    // afterwards because the copy brings the cell's own.
    memcpy(static_cast<void*>(out), UnitText(UnitAt(TextOf(&text.value), index)), sizeof *out);
    out->flags = VALUE_FLAG_ENUMERABLE;
}

// ============================================================ functions ===

void JS_String_Call(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    // No argument gives an empty text, while an explicit undefined is converted to "undefined".
    if (argumentCount < 1 || arguments[0].Kind() == KIND_UNSET) return ScriptValue_SetString(result, "");
    ScriptValue text = ScriptValue::Unset();
    if (ArgumentText(argumentCount, arguments, 0, &text)) result->Assign(text);
}

void JS_String_FromCharCode(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount,
                            ScriptValue* arguments)
{
    // Units are gathered before any is encoded, so the two halves of a surrogate pair given as
    // separate arguments reach the encoder together.
    std::vector<uint16_t> units;
    for (int32_t i = 0; i < argumentCount; ++i) {
        ScriptValue number = ScriptValue::FromReal(0);
        if (JS_ToNumber(&number, &arguments[i]) == kJSStatusPending) return;
        const double x = number.real;
        if (std::isnan(x) || std::isinf(x)) {
            units.push_back(0);
            continue;
        }
        // Wraps modulo 65536 before the cast, as a large double would not fit an int32: 65601
        // gives 65, and -1 gives 65535.
        const double wrapped = std::fmod(std::trunc(x), 65536.0);
        units.push_back(uint16_t(int32_t(wrapped < 0 ? wrapped + 65536.0 : wrapped)));
    }
    SetUnits(result, units.data(), int32_t(units.size()));
}

// ============================================================ prototype ===

void JS_String_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    // Unlike the methods that convert any receiver, this one accepts only String objects and reads
    // their stored primitive.
    if (object == nullptr || object->className == nullptr || strcmp(object->className, "String") != 0)
        return JS_ThrowTypeError(kNoMessage);
    SJSView view;
    JS_DefaultGetOwnProperty(object, &view.value, "[[PrimitiveValue]]");
    ScriptValue_SetString(result, TextOf(&view.value));
}

void JS_String_CharAt(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    uint16_t unit = 0;
    if (ReceiverUnit(self, argumentCount, arguments, &unit)) SetUnits(result, &unit, 1);
}

void JS_String_CharCodeAt(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                          ScriptValue* arguments)
{
    uint16_t unit = 0;
    // Halves of a surrogate pair are answered singly: for U+1F600, index 0 gives 55357 and index 1
    // gives 56832.
    if (ReceiverUnit(self, argumentCount, arguments, &unit)) SetNumber(result, unit);
}

void JS_String_Concat(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ScriptValue text = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &text)) return;
    // Joining needs no positions, so the UTF-8 bytes are appended directly, without unit views.
    std::string joined = TextOf(&text);
    for (int32_t i = 0; i < argumentCount; ++i) {
        ScriptValue piece = ScriptValue::Unset();
        if (!ArgumentText(argumentCount, arguments, i, &piece)) return;
        joined += TextOf(&piece);
    }
    JS_String_SetResult(result, joined);
}

void JS_String_IndexOf(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    SSearch s;
    int32_t start = 0;
    if (!SearchArguments(self, argumentCount, arguments, &s)) return;
    if (argumentCount >= 2 && !PositionArgument(argumentCount, arguments, 1, &start)) return;
    const C_UTF16String text(TextOf(&s.text));
    const C_UTF16String search(TextOf(&s.search));
    const int32_t from = std::max(start, 0);
    // An empty search is found at the start position, held to the text's end: in "abc" from 9 it
    // answers 3.
    if (search.count == 0) return SetNumber(result, std::min(from, text.count));
    // The 64-bit index keeps at + search.count from overflowing when the start is near the int32
    // limit.
    for (int64_t at = from; at + search.count <= text.count; ++at)
        if (Matches(text, search, int32_t(at))) return SetNumber(result, double(at));
    SetNumber(result, -1);
}

void JS_String_LastIndexOf(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                           ScriptValue* arguments)
{
    SSearch s;
    if (!SearchArguments(self, argumentCount, arguments, &s)) return;
    const C_UTF16String text(TextOf(&s.text));
    const C_UTF16String search(TextOf(&s.search));
    int32_t bound = text.count;
    if (argumentCount >= 2 && !PositionArgument(argumentCount, arguments, 1, &bound)) return;
    // The last place where the search still fits, or the given position if that is lower. "bc" in
    // "abcabc" starts at 4, and with position 3 is found at 1. A search longer than the text makes
    // this negative, so the loop never runs.
    const int32_t last = std::min(text.count - search.count, bound);
    for (int32_t at = last; at >= 0; --at)
        if (Matches(text, search, at)) return SetNumber(result, at);
    SetNumber(result, -1);
}

void JS_String_LocaleCompare(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                             ScriptValue* arguments)
{
    SSearch s;
    if (!SearchArguments(self, argumentCount, arguments, &s)) return;
    // Orders by UTF-8 bytes, with no locale rules: "Z" comes before "a". Only the sign of strcmp
    // is defined, so it is reduced to -1, 0 or 1.
    const int32_t order = strcmp(TextOf(&s.text), TextOf(&s.search));
    SetNumber(result, order < 0 ? -1 : order > 0 ? 1 : 0);
}

void JS_String_Slice(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ScriptValue text = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &text)) return;
    const C_UTF16String units(TextOf(&text));
    int32_t start = 0;
    int32_t end = 0;
    if (!RangeArguments(argumentCount, arguments, units.count, &start, &end)) return;
    // For "hello", slice(-3, -1) becomes 2 and 4 and gives "ll". Crossed ends are not swapped, and
    // SetUnits turns them into an empty text.
    start = FromEnd(start, units.count);
    end = FromEnd(end, units.count);
    SetUnits(result, units.units + start, end - start);
}

void JS_String_Substring(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount,
                         ScriptValue* arguments)
{
    ScriptValue text = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &text)) return;
    const C_UTF16String units(TextOf(&text));
    int32_t start = 0;
    int32_t end = 0;
    if (!RangeArguments(argumentCount, arguments, units.count, &start, &end)) return;
    // Negative positions become 0 here instead of counting from the end, and crossed ends are
    // swapped: "hello" with 4 and 1 gives "ell".
    start = std::clamp(start, 0, units.count);
    end = std::clamp(end, 0, units.count);
    SetUnits(result, units.units + std::min(start, end), std::abs(end - start));
}

void JS_String_ToLowerCase(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    MapCodePoints(result, self, Unicode_ToLower);
}

void JS_String_ToUpperCase(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    MapCodePoints(result, self, Unicode_ToUpper);
}

void JS_String_Trim(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ScriptValue text = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &text)) return;
    // Decoding only runs forward, so the code points are kept in order to trim from the back as
    // well. In a text of spaces alone, first meets last and the result is empty.
    std::vector<uint32_t> codes;
    for (const char* p = TextOf(&text); uint32_t c = UTF16String_DecodeChar(&p);) codes.push_back(c);
    size_t first = 0;
    size_t last = codes.size();
    while (first < last && IsTrimSpace(codes[first])) ++first;
    while (last > first && IsTrimSpace(codes[last - 1])) --last;
    std::string out;
    for (size_t i = first; i < last; ++i) UTF16String_AppendChar(&out, codes[i]);
    JS_String_SetResult(result, out);
}
