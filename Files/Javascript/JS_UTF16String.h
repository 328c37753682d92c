// The UTF-16 view of a UTF-8 text, which the String objects of the object
// runtime count their characters in. Lead bytes 0xC0-0xDF, 0xE0-0xEF and
// 0xF0-0xF7 start characters of two, three and four bytes, whose
// continuation bytes are taken as they come (the text is not validated); a
// decoded code point of 0 ends the text. A code point above U+FFFF is the
// surrogate pair of two units.
#pragma once

#include <cstdint>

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

// The code point at *cursor by the lead-byte rule above, advancing the
// cursor; 0 at the end (the cursor stays).
uint32_t UTF16String_DecodeChar(const char** cursor);
