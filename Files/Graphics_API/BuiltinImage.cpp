/*
 * Finds images by number in one table of little-endian words and blobs, and hands out pointers
 * into it or textures made from it. The lookups index the compiled-in table when no Init came
 * first, and a later Init switches the shared state to another table.
 */
#include "Graphics_API/BuiltinImage.h"

#include "Graphics_API/CommonOpenGL/TexturesM.h"

namespace {

// The indexed table; until the first Init the compiled-in one is indexed
// on first use.
bool s_indexed = false;
const uint8_t* s_table = nullptr;
int32_t s_count = 0;
// The sum of the entry lengths: the span that BuiltinImage_Contains owns.
uint64_t s_totalLength = 0;

int32_t ReadI32(const uint8_t* at)
{
    uint32_t value = 0;
    // Going byte by byte keeps the result independent of the host's byte order and of alignment:
    // 00 01 00 00 gives 256.
    for (int32_t i = 0; i < 4; ++i) value |= uint32_t(at[i]) << (8 * i);
    return int32_t(value);
}

void EnsureIndexed()
{
    if (!s_indexed) BuiltinImage_Init();
}

bool Valid(int32_t n)
{
    EnsureIndexed();
    return n >= 0 && n < s_count;
}

}  // namespace

void BuiltinImage_Init(const uint8_t* table)
{
    s_indexed = true;
    s_table = table;
    s_count = table != nullptr ? ReadI32(table) : 0;
    if (s_count < 0) s_count = 0;
    s_totalLength = 0;
    for (int32_t n = 0; n < s_count; ++n) s_totalLength += uint32_t(ReadI32(table + 4 + 8 * n));
}

void BuiltinImage_Init() { BuiltinImage_Init(BuiltinImage_CompiledTable); }

const uint8_t* BuiltinImage_GetData(int32_t n)
{
    if (!Valid(n)) return nullptr;
    return s_table + ReadI32(s_table + 8 + 8 * n);
}

int32_t BuiltinImage_GetLength(int32_t n)
{
    if (!Valid(n)) return 0;
    return ReadI32(s_table + 4 + 8 * n);
}

GLTexture* BuiltinImage_CreateTexture(int32_t n, STextureInfo* info)
{
    const uint8_t* data = BuiltinImage_GetData(n);
    if (data == nullptr) return nullptr;
    return GLTexture_CreateFromData(data, uint32_t(BuiltinImage_GetLength(n)), info, 0, true);
}

bool BuiltinImage_Contains(const void* address)
{
    EnsureIndexed();
    if (s_table == nullptr) return false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    const auto start = reinterpret_cast<uintptr_t>(s_table);
    // The first test keeps the subtraction from wrapping; comparing the distance also avoids
    // forming an end address that could overflow.
    return at >= start && at - start < s_totalLength;
}
