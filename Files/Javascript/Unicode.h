// The Unicode property table of the object runtime: each code point's
// general category and simple case mappings, behind the runtime's white
// space and its upper and lower case. The table is generated at build time
// from the Unicode character database (tools/unicode/make_unicode_table.py).
//
// Layout: Unicode_Stage1[cp >> 8] is the start of that block's 256 entries
// in Unicode_Stage2, whose entry for (cp & 0xFF) is the record index.
// Record 0 is the record of unassigned code points and of every code point
// above 0x10FFFF.
#pragma once

#include <cstdint>

// General category numbers of the records.
enum EUnicodeCategory : int16_t {
    UNICODE_CN, UNICODE_LU, UNICODE_LL, UNICODE_LT, UNICODE_LM, UNICODE_LO, UNICODE_MN, UNICODE_MC,
    UNICODE_ME, UNICODE_ND, UNICODE_NL, UNICODE_NO, UNICODE_PC, UNICODE_PD, UNICODE_PS, UNICODE_PE,
    UNICODE_PI, UNICODE_PF, UNICODE_PO, UNICODE_SM, UNICODE_SC, UNICODE_SK, UNICODE_SO, UNICODE_ZS,
    UNICODE_ZL, UNICODE_ZP, UNICODE_CC, UNICODE_CF, UNICODE_CS, UNICODE_CO,
};

// One record. A mapping of -1 maps the code point to itself. The
// decomposition is {count, code points...} or null; the database file
// gives no case folding or composition indexes, which stay null and -1.
struct UnicodeProperty {
    int16_t category;
    int16_t combiningClass;
    int16_t bidiClass;
    int16_t decompositionType;  // 0 none, 1 canonical, then the <tag> forms
    const int32_t* decomposition;
    const int32_t* caseFolding;
    int32_t upper;
    int32_t lower;
    int32_t title;
    int32_t firstComposition;
    int32_t secondComposition;
    uint32_t flags;
};

constexpr int32_t kUnicodeLimit = 0x110000;

extern const uint16_t Unicode_Stage1[kUnicodeLimit >> 8];
extern const uint16_t Unicode_Stage2[];
extern const UnicodeProperty Unicode_Records[];
extern const int32_t Unicode_RecordCount;
extern const int32_t Unicode_Stage2BlockCount;

// The record of the code point; record 0 above 0x10FFFF.
const UnicodeProperty* Unicode_GetProperty(uint32_t codePoint);
// The simple mappings, or the code point itself when it has none.
uint32_t Unicode_ToLower(uint32_t codePoint);
uint32_t Unicode_ToUpper(uint32_t codePoint);
