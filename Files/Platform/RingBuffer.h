// A byte ring that carries recorded samples from the capture thread to the
// game thread. One byte always stays free, so equal indices mean empty:
//   readable = (capacity + writeIndex - readIndex) mod capacity
//   writable = (capacity + readIndex - writeIndex - 1) mod capacity
// Each call holds the lock from sampling the indices to the end of its
// copy. Bytes that do not fit are dropped by Write, never overwrite unread
// ones.
#pragma once

#include <cstdint>

#include "Platform/Mutex.h"

class RingBuffer {
public:
    // A ring of `capacity` bytes, zero-filled; it holds capacity - 1 bytes.
    // A capacity below 2 (or one the memory manager cannot supply) holds
    // nothing.
    explicit RingBuffer(int32_t capacity);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    // Copies min(n, writable) bytes in and answers how many.
    int32_t Write(const void* source, int32_t n);
    // Copies min(n, readable) bytes out and answers how many.
    int32_t Read(void* destination, int32_t n);
    int32_t ReadAvailable();
    int32_t WriteAvailable();
    int32_t Capacity() const { return capacity; }

private:
    int32_t Readable() const;
    int32_t Writable() const;

    Mutex lock{"ZQRingBufferMutex"};
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
};
