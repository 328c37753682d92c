#include "Support/CRC32.h"

#include <cstring>
#include <mutex>

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr uint32_t kStart = 0xFFFFFFFFu;

uint32_t s_table[256];
// The ready flag: set once the table is full, and the only way in to
// filling it, so two threads never write the table at the same time.
std::once_flag s_tableReady;

void FillTable()
{
    for (uint32_t index = 0; index < 256; ++index) {
        uint32_t entry = index;
        for (int bit = 0; bit < 8; ++bit) entry = (entry >> 1) ^ ((entry & 1u) != 0 ? kPolynomial : 0u);
        s_table[index] = entry;
    }
}

}  // namespace

void CRC32_BuildTable() { std::call_once(s_tableReady, FillTable); }

uint32_t CRC32_Update(const void* bytes, int64_t n, uint32_t crc)
{
    if (n <= 0 || bytes == nullptr) return crc;
    CRC32_BuildTable();
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    const uint8_t* end = at + n;
    for (; at != end; ++at) crc = s_table[(crc ^ *at) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t CRC32_ComputeBuffer(const void* bytes, int64_t n) { return CRC32_Update(bytes, n, kStart); }

uint32_t CRC32_ComputeString(const char* text)
{
    if (text == nullptr) return kStart;
    return CRC32_Update(text, int64_t(strlen(text)), kStart);
}
