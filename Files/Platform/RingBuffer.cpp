/*
 * Passes bytes through a fixed block, with a read and a write index that wrap at its capacity. The
 * public calls take the lock and then use Readable and Writable, which take none themselves and so
 * need it already held.
 */
#include "Platform/RingBuffer.h"

#include <algorithm>
#include <cstring>

#include "Platform/MemoryManager.h"

RingBuffer::RingBuffer(int32_t size)
{
    if (size < 2) return;
    data = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, true));
    // Set only once the block exists, so capacity 0 means no storage and the helpers answer 0
    // before their modulo.
    if (data != nullptr) capacity = size;
}

RingBuffer::~RingBuffer() { MemoryManager_Free(data); }

int32_t RingBuffer::Readable() const
{
    return capacity == 0 ? 0 : int32_t((int64_t(capacity) + writeIndex - readIndex) % capacity);
}

int32_t RingBuffer::Writable() const
{
    // With capacity 8, writeIndex 2 and readIndex 6, 4 bytes are readable and (8 + 6 - 2 - 1) % 8
    // = 3 writable.
    return capacity == 0 ? 0 : int32_t((int64_t(capacity) + readIndex - writeIndex - 1) % capacity);
}

// The copies wrap in at most two pieces: up to the end of data, then from
// its start.
int32_t RingBuffer::Write(const void* source, int32_t n)
{
    MutexScope scope(lock);
    // A negative n becomes 0.
    const int32_t count = std::clamp(n, 0, Writable());
    const int32_t first = std::min(count, capacity - writeIndex);
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (count > 0) {
        memcpy(data + writeIndex, bytes, size_t(first));
        // Capacity 8, writeIndex 6 and count 5 put 2 bytes at the end, 3 at the start.
        memcpy(data, bytes + first, size_t(count - first));
        writeIndex = int32_t((int64_t(writeIndex) + count) % capacity);
    }
    return count;
}

int32_t RingBuffer::Read(void* destination, int32_t n)
{
    MutexScope scope(lock);
    const int32_t count = std::clamp(n, 0, Readable());
    const int32_t first = std::min(count, capacity - readIndex);
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    if (count > 0) {
        memcpy(bytes, data + readIndex, size_t(first));
        memcpy(bytes + first, data, size_t(count - first));
        readIndex = int32_t((int64_t(readIndex) + count) % capacity);
    }
    return count;
}

int32_t RingBuffer::ReadAvailable()
{
    MutexScope scope(lock);
    return Readable();
}

int32_t RingBuffer::WriteAvailable()
{
    MutexScope scope(lock);
    return Writable();
}
