/*
 * Converts between UTF-8 text and UTF-16 units. One decoder does the reading of UTF-8, both for
 * the size of a character and for the constructor, which runs it twice: once to count units, once
 * to fill a buffer of that size. The way back is a loop that joins surrogate pairs and an encoder
 * for single code points.
 */
#include "Javascript/JS_UTF16String.h"

#include "Platform/MemoryManager.h"

namespace {

// Bytes and value bits of a lead byte: {length, mask}. Length 0 marks a
// byte that cannot begin a sequence.
struct SLead {
    int32_t length;
    uint8_t mask;
};

// The tests run upward, so each needs only its upper bound: 0xE2 fails the 0xE0 test, passes the
// 0xF0 one and gives three bytes with four value bits.
SLead LeadOf(uint8_t b)
{
    if (b < 0x80) return {1, 0x7F};
    if (b < 0xC0) return {0, 0};
    if (b < 0xE0) return {2, 0x1F};
    if (b < 0xF0) return {3, 0x0F};
    if (b < 0xF8) return {4, 0x07};
    return {0, 0};
}

bool IsContinuation(uint8_t b)
{
    return (b & 0xC0) == 0x80;
}

bool IsHigh(uint16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(uint16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

uint32_t UTF16String_DecodeChar(const char** cursor)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    if (p[0] == 0) return 0;
    const SLead lead = LeadOf(p[0]);
    if (lead.length == 0) {
        *cursor += 1;
        return kUTF16Replacement;
    }
    uint32_t code = p[0] & lead.mask;
    int32_t i = 1;
    // The terminator is not a continuation byte, so a cut sequence stops
    // in front of it.
    for (; i < lead.length && IsContinuation(p[i]); ++i) code = code << 6 | (p[i] & 0x3F);
    // Only the bytes that matched are consumed: E2 82 41 gives one U+FFFD, moves the cursor by 2
    // and leaves 0x41 to decode next.
    if (i < lead.length) code = kUTF16Replacement;
    // Bytes C0 80 end up here; the cursor stays, so another call answers 0 again.
    if (code == 0) return 0;
    *cursor += i;
    return code;
}

int32_t UTF16String_CharBytes(const char* text, int32_t offset)
{
    const char* cursor = text + offset;
    if (UTF16String_DecodeChar(&cursor) == 0) return 1;
    return int32_t(cursor - (text + offset));
}

void UTF16String_AppendChar(std::string* out, uint32_t cp)
{
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | cp >> 6));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | cp >> 12));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | ((cp >> 18) & 0x07)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

bool UTF16String_AppendUnits(std::string* out, const uint16_t* units, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        const uint16_t unit = units[i];
        if (unit == 0) return false;
        // The end test comes first because the next branch reads units[i + 1]. A high surrogate
        // before a unit that is not low matches neither branch, and that next unit gets its own
        // turn.
        if (!IsHigh(unit) || i + 1 == count) {
            UTF16String_AppendChar(out, unit);
        } else if (IsLow(units[i + 1])) {
            // D83D DE00 gives 0xF400 + 0x10000 + 0x200 = U+1F600.
            UTF16String_AppendChar(out, (uint32_t(unit - 0xD800) << 10) + 0x10000 + (units[i + 1] - 0xDC00));
            ++i;
        }
    }
    return true;
}

C_UTF16String::C_UTF16String(const char* text)
{
    if (text == nullptr) return;
    int32_t n = 0;
    // This count must follow the same rule as the filling loop below, or that loop would overrun
    // the buffer.
    for (const char* p = text; uint32_t c = UTF16String_DecodeChar(&p);) n += c > 0xFFFF ? 2 : 1;
    if (n == 0) return;
    units = static_cast<uint16_t*>(MemoryManager_Alloc(uint64_t(n) * sizeof(uint16_t), __FILE__, __LINE__, true));
    if (units == nullptr) return;
    // Set only once the allocation has succeeded, so a failure leaves null units with count 0.
    count = n;
    int32_t i = 0;
    for (const char* p = text; uint32_t c = UTF16String_DecodeChar(&p);) {
        if (c <= 0xFFFF) {
            units[i++] = uint16_t(c);
            continue;
        }
        // U+1F600 gives D83D, then DE00. The mask keeps this unit a high surrogate even for the
        // larger values a four-byte sequence can hold.
        units[i++] = uint16_t(0xD800 | (((c - 0x10000) >> 10) & 0x3FF));
        units[i++] = uint16_t(0xDC00 | (c & 0x3FF));
    }
}

C_UTF16String::~C_UTF16String()
{
    MemoryManager_Free(units);
}

void* C_UTF16String::operator new(size_t bytes) noexcept
{
    // Being noexcept, a null from here makes the new expression yield null without running the
    // constructor.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void C_UTF16String::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}
