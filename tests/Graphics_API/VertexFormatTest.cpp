// Vertex-format registry operations below the built-ins: byte-order
// swapping of vertex data laid out by a format.
#include "Graphics_API/VertexFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A 12-byte format: two floats (two words) and a colour (one word).
const VertexFormat* TwoFloatsAndColour()
{
    VertexFormat_Begin();
    VertexFormat_AddElement(VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION);
    VertexFormat_AddElement(VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR);
    return VertexFormat_Find(VertexFormat_End());
}

// Bytes 0, 1, 2, ... of a buffer.
std::vector<uint8_t> Counting(int32_t size)
{
    std::vector<uint8_t> bytes(size_t(size), 0);
    for (int32_t i = 0; i < size; ++i) bytes[size_t(i)] = uint8_t(i);
    return bytes;
}

TEST(VertexFormat, SwapBytesReversesEveryWordOfEveryVertex)
{
    const VertexFormat* format = TwoFloatsAndColour();
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->byteSize, 12);
    struct SCase {
        int32_t n, offset, size;
        bool wrap;
        std::vector<uint8_t> expected;
    } cases[] = {
        // Two vertices from byte 2 of a 28-byte buffer: six words swapped.
        {2, 2, 28, false, {0,  1,  5,  4,  3,  2,  9,  8,  7,  6,  13, 12, 11, 10,
                           17, 16, 15, 14, 21, 20, 19, 18, 25, 24, 23, 22, 26, 27}},
        // The second vertex runs past the end: its first word is swapped,
        // the word that reaches past the end stays as it was.
        {2, 6, 24, false, {0,  1,  2,  3,  4,  5,  9,  8,  7,  6,  13, 12, 11, 10,
                           17, 16, 15, 14, 21, 20, 19, 18, 22, 23}},
        // Wrapping: the vertex starting at 10 of a 12-byte buffer swaps
        // bytes 10, 11, 0, 1 as one word, then 2-5 and 6-9.
        {1, 10, 12, true, {11, 10, 5, 4, 3, 2, 9, 8, 7, 6, 1, 0}},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> bytes = Counting(c.size);
        VertexFormat_SwapBytes(format, bytes.data(), c.n, c.offset, c.size, c.wrap);
        EXPECT_EQ(bytes, c.expected) << "offset " << c.offset;
    }
    // Swapping twice restores the data; nothing happens without a format,
    // data or size.
    std::vector<uint8_t> bytes = Counting(24);
    VertexFormat_SwapBytes(format, bytes.data(), 2, 0, 24, false);
    VertexFormat_SwapBytes(format, bytes.data(), 2, 0, 24, false);
    VertexFormat_SwapBytes(nullptr, bytes.data(), 2, 0, 24, false);
    VertexFormat_SwapBytes(format, nullptr, 2, 0, 24, false);
    VertexFormat_SwapBytes(format, bytes.data(), 2, 0, 0, true);
    EXPECT_EQ(bytes, Counting(24));
}

}  // namespace
