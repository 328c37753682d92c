#include "Support/UTF8.h"

int32_t UTF8_Length(const char* text)
{
    const uint8_t* c = reinterpret_cast<const uint8_t*>(text);
    int32_t count = 0;
    while (*c != 0) {
        int32_t length = *c < 0x80 ? 1 : (*c & 0x20) != 0 ? 3 : 2;
        for (int32_t i = 0; i < length && *c != 0; ++i) ++c;
        ++count;
    }
    return count;
}

uint32_t UTF8_DecodeChar(const char** cursor)
{
    const uint8_t* c = reinterpret_cast<const uint8_t*>(*cursor);
    if (*c == 0) return 0;
    const int32_t length = *c < 0x80 ? 1 : (*c & 0x20) != 0 ? 3 : 2;
    // Payload bits of the lead byte by length: 7, 5 and 4.
    static const uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F};
    uint32_t code = *c++ & kLeadMask[length];
    for (int32_t i = 1; i < length && *c != 0; ++i) code = (code << 6) | (*c++ & 0x3F);
    *cursor = reinterpret_cast<const char*>(c);
    return code;
}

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
