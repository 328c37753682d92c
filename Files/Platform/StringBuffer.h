// A growing zero-terminated text for the platform layer's machine report
// and for URL escaping. Its memory comes from the C library's allocator,
// not the memory manager; a text that must outlive the builder is copied
// out before the builder goes.
#pragma once

#include <cstdint>

struct StringBuffer {
    char* text = nullptr;   // null until the first append, then terminated
    uint32_t capacity = 0;  // bytes in the block, terminator included
    uint32_t length = 0;    // characters before the terminator

    StringBuffer() = default;
    ~StringBuffer();
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;

    // The text so far; the empty text before the first append.
    const char* Text() const { return text != nullptr ? text : ""; }
};

// Appends printf-style text, growing the block as needed so that nothing
// is cut off. False, with the text unchanged, when the format cannot be
// expanded, the text would pass 32 bits of length, or no memory is left.
bool StringBuffer_AppendFormat(StringBuffer* builder, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
