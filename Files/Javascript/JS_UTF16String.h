// The UTF-16 view of a UTF-8 text, which the String objects of the object
// runtime count their characters in, and the conversions between the two.
//
// Decoding: lead bytes 0xC0-0xDF, 0xE0-0xEF and 0xF0-0xF7 start characters
// of two, three and four bytes. Texts come from files, the network and
// JSON, so nothing is trusted: a lead byte whose sequence is cut by the
// terminator or by a byte that is not a continuation byte, a lone
// continuation byte and the bytes 0xF8-0xFF each decode as U+FFFD, and no
// read goes past the terminator. A decoded code point of 0 (an overlong
// zero) ends the text. A code point above U+FFFF is the surrogate pair of
// two units.
#pragma once

#include <cstdint>
#include <string>

#include "Base/ZQObjectBase.h"

class C_UTF16String : public COwnedObject {
public:
    // The view of the text; a null text gives no units.
    explicit C_UTF16String(const char* text);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    uint16_t* units = nullptr;  // count units from the memory manager; not terminated
    int32_t count = 0;
};

constexpr uint32_t kUTF16Replacement = 0xFFFD;

// The code point at *cursor by the rules above, advancing the cursor; 0 at
// the end (the cursor stays).
uint32_t UTF16String_DecodeChar(const char** cursor);

// Bytes of the character at the text's offset as the decoder steps over
// it: 1 at the terminator, at an ASCII byte and at a byte that decodes as
// U+FFFD on its own.
int32_t UTF16String_CharBytes(const char* text, int32_t offset);

// Appends the code point as standard UTF-8: 1 to 3 bytes up to U+FFFF
// (lone surrogates included), 4 above.
void UTF16String_AppendChar(std::string* out, uint32_t codePoint);

// Appends a run of units as UTF-8: a high surrogate followed by a low one
// is their code point; a high surrogate followed by any other unit is
// dropped; any other unit (a lone low surrogate, a high one ending the
// run) is a code point of its own. A unit 0 ends the text: false then.
bool UTF16String_AppendUnits(std::string* out, const uint16_t* units, int32_t count);
