#include "Support/TextHelpers.h"

#include "Support/UTF8.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"

#include <cstring>

namespace {

// "#" and the backslash are ASCII, and in UTF-8 an ASCII byte is always a
// character of its own, so the rewrite works on bytes: a "#" right after a
// character of four bytes is still found, and every other byte is kept as
// it is. The result is never longer than the text, so the writer stays at
// or behind the reader.
void RewriteHashes(char* text)
{
    const char* in = text;
    char* out = text;
    while (*in != 0) {
        if (in[0] == '#') {
            *out++ = '\r';
            ++in;
        } else if (in[0] == '\\' && in[1] == '#') {
            *out++ = '#';
            in += 2;
        } else {
            *out++ = *in++;
        }
    }
    *out = 0;
}

} // namespace

int32_t String_ConvertHashNewlines(char* text)
{
    if (text == nullptr) return 0;
    if (!Run_NewFormat) RewriteHashes(text);
    return UTF8_Length(text);
}

char* Common_IntToString(int32_t value, char* buffer, int32_t base)
{
    if (buffer == nullptr) return nullptr;
    buffer[0] = 0;
    if (base < 2 || base > 36) return buffer;

    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Digits come out lowest first. A negative value is divided as it
    // stands, its remainders negated, so the most negative value never
    // needs a positive counterpart.
    char reversed[kIntToStringBufferSize];
    int32_t count = 0;
    int32_t rest = value;
    do {
        int32_t remainder = rest % base;
        reversed[count++] = kDigits[remainder < 0 ? -remainder : remainder];
        rest /= base;
    } while (rest != 0);

    char* out = buffer;
    if (value < 0) *out++ = '-';
    while (count > 0) *out++ = reversed[--count];
    *out = 0;
    return buffer;
}

int32_t String_LengthN(const void* bytes, int32_t n)
{
    if (bytes == nullptr || n <= 0) return 0;
    const void* zero = memchr(bytes, 0, size_t(n));
    return zero == nullptr ? n : int32_t(static_cast<const char*>(zero) - static_cast<const char*>(bytes));
}

void Code_FreeBlock(void* block) { MemoryManager_Free(block); }
