/*
 * Turns bytes into Base64 text and back, and percent-escapes text for a URL. Encoder and decoder
 * share one alphabet: the decode table is computed from it at compile time, so the two directions
 * cannot drift apart. The length query stops at the same characters as the decoder, so a buffer
 * can be sized before decoding.
 */
#include "Support/TextEncoding.h"

#include <array>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Platform/StringBuffer.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of each character, -1 for a character that ends decoding.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int value = 0; value < 64; ++value) table[uint8_t(kAlphabet[value])] = int8_t(value);
    return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// Writes one byte while the write position is inside the limit; bytes past
// it are dropped.
void PutByte(uint8_t* out, int64_t* at, int64_t limit, uint32_t value)
{
    if (*at < limit) out[*at] = uint8_t(value);
    ++*at;
}

bool IsKeptInURL(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

void Base64_Encode(const uint8_t* bytes, int32_t length, char* out)
{
    int64_t i = 0;
    // The 64-bit index keeps `i + 3` from overflowing when length is near the int32_t maximum.
    for (; i + 3 <= length; i += 3) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int k = 0; k < 4; ++k) *out++ = kAlphabet[(group >> (18 - 6 * k)) & 63u];
    }
    const int64_t left = length > i ? length - i : 0;
    if (left > 0) {
        const uint32_t group = uint32_t(bytes[i]) << 16 | (left == 2 ? uint32_t(bytes[i + 1]) << 8 : 0u);
        // One byte left gives two characters and two "=", two bytes left give three and one: the
        // single byte 0x4D becomes "TQ==".
        for (int k = 0; k < 4; ++k) *out++ = k <= left ? kAlphabet[(group >> (18 - 6 * k)) & 63u] : '=';
    }
    *out = '\0';
}

void Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate)
{
    // Positions are counted, not formed as pointers, so that a write limit
    // below the start never makes an address before `out`.
    const int64_t limit = int64_t(capacity) - 1;
    int64_t at = 0;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    for (;;) {
        uint32_t group = 0;
        int count = 0;
        // The terminator is not in the alphabet, so its entry is -1 and the text's end needs no
        // separate test.
        while (count < 4 && kDecode[*in] >= 0) {
            group = group << 6 | uint32_t(kDecode[*in]);
            ++in;
            ++count;
        }
        // Moves a short group to the top of the 24 bits, where the byte shifts expect it: "TQ" is
        // 19 and 16, and after a shift by 12 the top byte is 0x4D.
        group <<= 6 * (4 - count);
        for (int k = 0; k < count - 1; ++k) PutByte(out, &at, limit, group >> (16 - 8 * k));
        if (count < 4) break;
    }
    // Dropped bytes advanced `at` too, so a full buffer gets no terminator.
    if (terminate && at < limit) out[at] = 0;
}

int64_t Base64_DecodedLength(const char* text)
{
    int64_t characters = 0;
    if (text != nullptr)
        while (kDecode[static_cast<unsigned char>(text[characters])] >= 0) ++characters;
    // Six characters are one whole group and two over: 3 + 1 = 4 bytes.
    const int64_t partial = characters % 4;
    return characters / 4 * 3 + (partial > 1 ? partial - 1 : 0);
}

char* URL_Escape(const char* text)
{
    if (text == nullptr || text[0] == '\0') return nullptr;
    StringBuffer builder;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
        const bool appended = IsKeptInURL(*c) ? StringBuffer_AppendFormat(&builder, "%c", *c)
                                              : StringBuffer_AppendFormat(&builder, "%%%02X", unsigned(*c));
        if (!appended) return nullptr;
    }
    char* escaped = static_cast<char*>(MemoryManager_Alloc(uint64_t(builder.length) + 1, __FILE__, __LINE__, false));
    if (escaped != nullptr) memcpy(escaped, builder.Text(), size_t(builder.length) + 1);
    return escaped;
}
