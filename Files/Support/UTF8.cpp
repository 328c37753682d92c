#include "Support/UTF8.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

int32_t SequenceLength(uint8_t lead) { return lead < 0x80 ? 1 : (lead & 0x20) != 0 ? 3 : 2; }

// The cursor moved past one character, never past the zero byte.
const char* NextChar(const char* text)
{
    const uint8_t* c = reinterpret_cast<const uint8_t*>(text);
    if (*c == 0) return text;
    const int32_t length = SequenceLength(*c);
    for (int32_t i = 0; i < length && *c != 0; ++i) ++c;
    return reinterpret_cast<const char*>(c);
}

// The "C" locale's lower case: A-Z only.
uint32_t FoldCase(uint32_t code) { return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code; }

// Walks both texts while neither has ended and their characters match by
// `same`; the difference of the characters at the stop, an ended text
// giving 0.
template <typename TSame>
int32_t CompareWith(const char* a, const char* b, TSame same)
{
    while (*a != '\0' && *b != '\0') {
        const uint32_t ca = UTF8_DecodeChar(&a);
        const uint32_t cb = UTF8_DecodeChar(&b);
        if (!same(ca, cb)) return int32_t(ca) - int32_t(cb);
    }
    return int32_t(UTF8_PeekChar(a)) - int32_t(UTF8_PeekChar(b));
}

// The first character position from the text's start where the needle
// begins, and its index, or null.
const char* Search(const char* text, const char* needle, int32_t* index)
{
    const int32_t m = UTF8_Length(needle);
    for (int32_t i = 0; *text != '\0'; ++i, text = NextChar(text)) {
        if (UTF8_CompareN(text, needle, m) == 0) {
            *index = i;
            return text;
        }
    }
    return nullptr;
}

} // namespace

int32_t UTF8_Length(const char* text)
{
    int32_t count = 0;
    for (; *text != '\0'; text = NextChar(text)) ++count;
    return count;
}

uint32_t UTF8_DecodeChar(const char** cursor)
{
    const uint8_t* c = reinterpret_cast<const uint8_t*>(*cursor);
    if (*c == 0) return 0;
    const int32_t length = SequenceLength(*c);
    // Payload bits of the lead byte by length: 7, 5 and 4.
    static const uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F};
    uint32_t code = *c++ & kLeadMask[length];
    for (int32_t i = 1; i < length && *c != 0; ++i) code = (code << 6) | (*c++ & 0x3F);
    *cursor = reinterpret_cast<const char*>(c);
    return code;
}

uint32_t UTF8_PeekChar(const char* text) { return UTF8_DecodeChar(&text); }

uint32_t UTF8_PeekCharSafe(const char* text) { return text != nullptr ? UTF8_PeekChar(text) : 0; }

void UTF8_EncodeChar(char** cursor, uint32_t code)
{
    code &= 0xFFFF;
    uint8_t* out = reinterpret_cast<uint8_t*>(*cursor);
    if (code < 0x80) {
        *out++ = uint8_t(code);
    } else if (code < 0x800) {
        *out++ = uint8_t(0xC0 | (code >> 6));
        *out++ = uint8_t(0x80 | (code & 0x3F));
    } else {
        *out++ = uint8_t(0xE0 | (code >> 12));
        *out++ = uint8_t(0x80 | ((code >> 6) & 0x3F));
        *out++ = uint8_t(0x80 | (code & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(out);
}

int32_t UTF8_EncodedLength(uint32_t code)
{
    code &= 0xFFFF;
    return code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
}

int32_t UTF8_Compare(const char* a, const char* b)
{
    return CompareWith(a, b, [](uint32_t ca, uint32_t cb) { return ca == cb; });
}

int32_t UTF8_CompareNoCase(const char* a, const char* b)
{
    return CompareWith(a, b, [](uint32_t ca, uint32_t cb) { return FoldCase(ca) == FoldCase(cb); });
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n)
{
    for (; n > 0; --n) {
        if (*a == '\0') return -int32_t(UTF8_PeekChar(b));
        if (*b == '\0') return int32_t(UTF8_PeekChar(a));
        const uint32_t ca = UTF8_DecodeChar(&a);
        const uint32_t cb = UTF8_DecodeChar(&b);
        if (ca != cb) return int32_t(ca) - int32_t(cb);
    }
    return 0;
}

const char* UTF8_FindSubstring(const char* text, const char* needle)
{
    int32_t index;
    return Search(text, needle, &index);
}

int32_t UTF8_IndexOf(const char* needle, const char* text)
{
    if (needle == nullptr || text == nullptr || *needle == '\0' || *text == '\0') return -1;
    int32_t index = -1;
    return Search(text, needle, &index) != nullptr ? index : -1;
}

// A forward walk: the characters are those the lead bytes decide from the
// text's start, which a walk backwards over continuation bytes could not
// tell apart in text that is not well-formed.
const char* UTF8_FindLastOfEither(const char* text, uint32_t c1, uint32_t c2)
{
    const char* last = nullptr;
    while (*text != '\0') {
        const char* at = text;
        const uint32_t code = UTF8_DecodeChar(&text);
        if (code == c1 || code == c2) last = at;
    }
    return last;
}

char* UTF8_ToAscii(const char* text)
{
    if (text == nullptr || *text == '\0') return nullptr;
    auto* ascii = static_cast<char*>(MemoryManager_Alloc(uint64_t(UTF8_Length(text)) + 1, __FILE__, __LINE__, false));
    if (ascii == nullptr) return nullptr;
    char* out = ascii;
    while (*text != '\0') {
        const uint32_t code = UTF8_DecodeChar(&text);
        if (code < 0x80) *out++ = char(code);
    }
    *out = '\0';
    return ascii;
}

void UTF8_Copy(char* destination, const char* source) { std::memcpy(destination, source, std::strlen(source) + 1); }
