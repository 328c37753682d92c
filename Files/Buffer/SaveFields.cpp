/*
 * Writes and reads save texts and counts, checking each read against the bytes left.
 */
#include "Buffer/SaveFields.h"

#include <cstring>

bool Run_WriteText(IBuffer* buffer, const char* text)
{
    return buffer->WriteString(text != nullptr ? text : "") == 0;
}

bool Run_ReadText(IBuffer* buffer, char** out)
{
    const int64_t left = Run_SaveBytesLeft(buffer);
    const uint8_t* start = buffer->data + buffer->position;
    // Refused before ReadString is called, so the position has not moved.
    if (left <= 0 || memchr(start, 0, size_t(left)) == nullptr) return false;
    char* text = buffer->ReadString();
    if (text == nullptr) return false;
    *out = text;
    return true;
}

bool Run_ReadCount(IBuffer* buffer, int32_t minBytes, int32_t* out)
{
    int32_t count;
    if (!Run_ReadS32(buffer, &count) || count < 0) return false;
    // In 64 bits the product cannot overflow; 20 bytes left and minBytes 5 allow a count of 4.
    if (int64_t(count) * minBytes > Run_SaveBytesLeft(buffer)) return false;
    *out = count;
    return true;
}
