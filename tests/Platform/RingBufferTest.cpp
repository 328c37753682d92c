/*
 * These tests pin down how a byte ring accepts, keeps and hands back data. The single-threaded
 * ones write known byte runs and read them back through a helper that trims its buffer to the
 * count Read returned, so one vector comparison checks both amount and order. The last one lets a
 * writer and a reader thread share one ring without a lock around the calls, each retrying until
 * the full total has passed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "Platform/RingBuffer.h"

namespace {

std::vector<uint8_t> Bytes(int32_t count, uint8_t first)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

std::vector<uint8_t> ReadBytes(RingBuffer& ring, int32_t count)
{
    // The 0xEE fill makes a byte that Read counted but did not store stand out in most
    // comparisons. The resize needs a count of zero or more, as a negative one would become a huge
    // size_t.
    std::vector<uint8_t> bytes(static_cast<size_t>(count), 0xEE);
    bytes.resize(size_t(ring.Read(bytes.data(), count)));
    return bytes;
}

}  // namespace

TEST(RingBuffer, KeepsOneByteFreeAndDropsWhatDoesNotFit)
{
    RingBuffer ring(8);
    const std::vector<uint8_t> first = Bytes(10, 0);
    EXPECT_EQ(ring.Write(first.data(), 10), 7);
    EXPECT_EQ(ring.ReadAvailable(), 7);
    EXPECT_EQ(ring.WriteAvailable(), 0);
    EXPECT_EQ(ring.Write(first.data(), 1), 0);

    EXPECT_EQ(ReadBytes(ring, 3), Bytes(3, 0));
    // Four bytes (3 to 6) are still held, so only 3 of these 4 fit and 103 is dropped.
    const std::vector<uint8_t> second = Bytes(4, 100);
    EXPECT_EQ(ring.Write(second.data(), 4), 3);
    EXPECT_EQ(ring.ReadAvailable(), 7);

    std::vector<uint8_t> expected = Bytes(4, 3);
    expected.insert(expected.end(), {100, 101, 102});
    EXPECT_EQ(ReadBytes(ring, 20), expected);
    EXPECT_EQ(ring.ReadAvailable(), 0);
    EXPECT_EQ(ring.WriteAvailable(), 7);
}

// Every start position of a ring, with runs that stop short of the end,
// reach it exactly, and wrap past it.
TEST(RingBuffer, CopiesWrapAroundTheEnd)
{
    constexpr int32_t kCapacity = 11;
    for (int32_t start = 0; start < kCapacity; ++start) {
        // With start 8, length 1 stops short of the end, 3 reaches it and 4 wraps. With start 0,
        // the third length is 11, one more than the ring can hold, hence the cap in fits.
        for (int32_t length : {1, 4, kCapacity - start, kCapacity - 1}) {
            RingBuffer ring(kCapacity);
            const std::vector<uint8_t> filler = Bytes(start, 0);
            ASSERT_EQ(ring.Write(filler.data(), start), start);
            ASSERT_EQ(ReadBytes(ring, start).size(), size_t(start));

            const int32_t fits = std::min(length, kCapacity - 1);
            const std::vector<uint8_t> run = Bytes(length, uint8_t(40 + start));
            EXPECT_EQ(ring.Write(run.data(), length), fits) << "start " << start << " length " << length;
            EXPECT_EQ(ReadBytes(ring, length), Bytes(fits, uint8_t(40 + start)))
                << "start " << start << " length " << length;
        }
    }
}

TEST(RingBuffer, RingsTooSmallOrCountsBelowOneMoveNothing)
{
    const uint8_t byte = 7;
    uint8_t out = 0;
    for (int32_t capacity : {-5, 0, 1}) {
        RingBuffer ring(capacity);
        EXPECT_EQ(ring.Write(&byte, 1), 0) << capacity;
        EXPECT_EQ(ring.Read(&out, 1), 0) << capacity;
        EXPECT_EQ(ring.ReadAvailable(), 0) << capacity;
    }
    RingBuffer ring(4);
    EXPECT_EQ(ring.Write(&byte, -3), 0);
    EXPECT_EQ(ring.Write(&byte, 1), 1);
    EXPECT_EQ(ring.Read(&out, -1), 0);
    EXPECT_EQ(ring.Read(&out, 0), 0);
    EXPECT_EQ(ring.ReadAvailable(), 1);
}

// A writer and a reader on two threads, with chunk sizes that keep the
// indices wandering across the end: every byte arrives once, in order.
TEST(RingBuffer, WriterAndReaderThreadsKeepByteOrder)
{
    constexpr int32_t kTotal = 300000;
    RingBuffer ring(61);
    // Multiples of 7 alone would repeat every 256 bytes and hide a shift of that size. The slow
    // index / 251 term breaks this: index 0 gives 0, index 256 gives 1.
    auto valueAt = [](int32_t index) { return uint8_t((index * 7 + index / 251) & 0xFF); };

    std::thread writer([&] {
        uint8_t chunk[40];
        // Sizes cycle through 1 to 37, within the 40-byte chunk; the reader's cycle of 1 to 29
        // differs, so the two drift against each other.
        for (int32_t sent = 0, size = 1; sent < kTotal; size = size % 37 + 1) {
            const int32_t n = std::min(size, kTotal - sent);
            for (int32_t i = 0; i < n; ++i) chunk[i] = valueAt(sent + i);
            const int32_t written = ring.Write(chunk, n);
            // Bytes beyond what fitted were dropped: send them again.
            sent += written;
            if (written == 0) std::this_thread::yield();
        }
    });
    int32_t received = 0;
    int32_t wrong = 0;
    uint8_t chunk[29];
    for (int32_t size = 1; received < kTotal; size = size % 29 + 1) {
        const int32_t got = ring.Read(chunk, size);
        for (int32_t i = 0; i < got; ++i) wrong += chunk[i] != valueAt(received + i);
        received += got;
        if (got == 0) std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(received, kTotal);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ring.ReadAvailable(), 0);
}
