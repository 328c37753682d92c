#include "Platform/CRC32.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr uint32_t kStart = 0xFFFFFFFFu;

// s_table[0] is the byte-at-a-time table; s_table[k][b] is the register
// change of byte b followed by k zero bytes, so eight bytes fold in one
// step (read as two little-endian words). Made by the compiler: nothing is
// filled at run time, so no thread ever waits on it or checks it.
struct SCrcTables {
    uint32_t rows[8][256];
};

constexpr SCrcTables MakeTables()
{
    SCrcTables t{};
    for (uint32_t index = 0; index < 256; ++index) {
        uint32_t entry = index;
        for (int bit = 0; bit < 8; ++bit) entry = (entry >> 1) ^ ((entry & 1u) != 0 ? kPolynomial : 0u);
        t.rows[0][index] = entry;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t index = 0; index < 256; ++index)
            t.rows[k][index] = (t.rows[k - 1][index] >> 8) ^ t.rows[0][t.rows[k - 1][index] & 0xFFu];
    return t;
}

constexpr SCrcTables kTables = MakeTables();
constexpr const uint32_t (&s_table)[8][256] = kTables.rows;

// The check value of "123456789" is 0xCBF43926, the complement of the
// register this form answers.
constexpr uint32_t CheckRegister()
{
    uint32_t crc = kStart;
    const char text[] = "123456789";
    for (int i = 0; i < 9; ++i) crc = kTables.rows[0][(crc ^ uint8_t(text[i])) & 0xFFu] ^ (crc >> 8);
    return crc;
}
static_assert(CheckRegister() == ~0xCBF43926u);

static_assert(std::endian::native == std::endian::little, "the eight-byte step reads little-endian words");

}  // namespace

// The table is made by the compiler: nothing to do.
void CRC32_BuildTable() {}

uint32_t CRC32_Update(const void* bytes, int64_t n, uint32_t crc)
{
    if (n <= 0 || bytes == nullptr) return crc;
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    const uint8_t* end = at + n;
    for (; end - at >= 8; at += 8) {
        uint32_t low, high;
        memcpy(&low, at, 4);
        memcpy(&high, at + 4, 4);
        low ^= crc;
        crc = s_table[7][low & 0xFFu] ^ s_table[6][(low >> 8) & 0xFFu] ^ s_table[5][(low >> 16) & 0xFFu] ^
              s_table[4][low >> 24] ^ s_table[3][high & 0xFFu] ^ s_table[2][(high >> 8) & 0xFFu] ^
              s_table[1][(high >> 16) & 0xFFu] ^ s_table[0][high >> 24];
    }
    for (; at != end; ++at) crc = s_table[0][(crc ^ *at) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t CRC32_ComputeBuffer(const void* bytes, int64_t n) { return CRC32_Update(bytes, n, kStart); }

uint32_t CRC32_ComputeString(const char* text)
{
    if (text == nullptr) return kStart;
    return CRC32_Update(text, int64_t(strlen(text)), kStart);
}
