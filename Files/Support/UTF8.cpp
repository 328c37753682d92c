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
