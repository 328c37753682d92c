#include "Platform/StringBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int64_t FreeRoom(const StringBuffer* builder) { return int64_t(builder->capacity) - builder->length - 1; }

// New capacity: half as much again as the old one (or as `base` for an
// empty builder), and at least half as much again as `minimum`. The old
// characters move with the block; the text stays terminated at its length.
bool Grow(StringBuffer* builder, uint64_t base, uint64_t minimum)
{
    uint64_t capacity = (builder->capacity != 0 ? builder->capacity : base) * 3 / 2;
    if (capacity < minimum) capacity = minimum * 3 / 2;
    if (capacity > UINT32_MAX) return false;
    char* grown = static_cast<char*>(realloc(builder->text, size_t(capacity)));
    if (grown == nullptr) return false;
    builder->text = grown;
    builder->capacity = uint32_t(capacity);
    builder->text[builder->length] = '\0';
    return true;
}

int FormatInto(StringBuffer* builder, const char* format, va_list values)
{
    va_list copy;
    va_copy(copy, values);
    const int written = vsnprintf(builder->text + builder->length, size_t(FreeRoom(builder)), format, copy);
    va_end(copy);
    return written;
}

}  // namespace

StringBuffer::~StringBuffer() { free(text); }

bool StringBuffer_AppendFormat(StringBuffer* builder, const char* format, ...)
{
    if (format == nullptr) return false;
    const uint64_t formatLength = strlen(format);
    const uint64_t atLeast = formatLength > 16 ? formatLength : 16;
    if (FreeRoom(builder) < int64_t(atLeast) && !Grow(builder, atLeast, atLeast + builder->length)) return false;

    va_list values;
    va_start(values, format);
    int written = FormatInto(builder, format, values);
    // The text fits only when its terminator does too. A retry grows past
    // the known length, so one retry is always enough.
    if (written >= 0 && written >= FreeRoom(builder)) {
        const uint64_t extra = (formatLength > 32 ? formatLength : 32) * 3 / 2;
        const uint64_t needed = uint64_t(builder->length) + uint64_t(written) + 2;
        uint64_t minimum = builder->capacity + extra + builder->length;
        if (minimum < needed) minimum = needed;
        written = Grow(builder, extra, minimum) ? FormatInto(builder, format, values) : -1;
    }
    va_end(values);
    if (written < 0 || written >= FreeRoom(builder)) {
        builder->text[builder->length] = '\0';
        return false;
    }
    builder->length += uint32_t(written);
    return true;
}
