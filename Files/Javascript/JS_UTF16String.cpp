#include "Javascript/JS_UTF16String.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// Bytes and value bits of a lead byte: {length, mask}.
struct SLead {
    int32_t length;
    uint8_t mask;
};

SLead LeadOf(uint8_t b)
{
    if (b < 0xC0) return {1, 0xFF};
    if (b < 0xE0) return {2, 0x1F};
    if (b < 0xF0) return {3, 0x0F};
    if (b < 0xF8) return {4, 0x07};
    return {1, 0xFF};
}

}  // namespace

uint32_t UTF16String_DecodeChar(const char** cursor)
{
    const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
    const SLead lead = LeadOf(p[0]);
    uint32_t code = p[0] & lead.mask;
    int32_t i = 1;
    // A character cut short by the terminator ends there.
    for (; i < lead.length && p[i] != 0; ++i) code = code << 6 | (p[i] & 0x3F);
    if (code == 0) return 0;
    *cursor += i;
    return code;
}

C_UTF16String::C_UTF16String(const char* text)
{
    if (text == nullptr) return;
    int32_t n = 0;
    for (const char* p = text; uint32_t c = UTF16String_DecodeChar(&p);) n += c > 0xFFFF ? 2 : 1;
    if (n == 0) return;
    units = static_cast<uint16_t*>(MemoryManager_Alloc(uint64_t(n) * sizeof(uint16_t), __FILE__, __LINE__, true));
    if (units == nullptr) return;
    count = n;
    int32_t i = 0;
    for (const char* p = text; uint32_t c = UTF16String_DecodeChar(&p);) {
        if (c <= 0xFFFF) {
            units[i++] = uint16_t(c);
            continue;
        }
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
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void C_UTF16String::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}
