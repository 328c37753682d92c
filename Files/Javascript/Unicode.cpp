/*
 * Finds a code point's record through two table stages; the case mappings read that record.
 */
#include "Javascript/Unicode.h"

const UnicodeProperty* Unicode_GetProperty(uint32_t codePoint)
{
    if (codePoint >= uint32_t(kUnicodeLimit)) return &Unicode_Records[0];
    // For 0x0141 the block is 1 and the entry within it 0x41.
    return &Unicode_Records[Unicode_Stage2[Unicode_Stage1[codePoint >> 8] + (codePoint & 0xFF)]];
}

uint32_t Unicode_ToLower(uint32_t codePoint)
{
    const int32_t lower = Unicode_GetProperty(codePoint)->lower;
    return lower < 0 ? codePoint : uint32_t(lower);
}

uint32_t Unicode_ToUpper(uint32_t codePoint)
{
    const int32_t upper = Unicode_GetProperty(codePoint)->upper;
    return upper < 0 ? codePoint : uint32_t(upper);
}
