// What the object layer's files share: the lock every call holds and the
// lookups by id. Internal to the layer (ALc*.cpp, ALu.cpp).
#pragma once

#include <new>

#include "Platform/MemoryManager.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"

// Contexts, sources and buffers are memory-manager records; null when the
// system has no memory left.
template <typename T, typename... Args>
T* AL_NewRecord(Args... args)
{
    void* block = MemoryManager_Alloc(sizeof(T), __FILE__, __LINE__, true);
    return block != nullptr ? new (block) T(args...) : nullptr;
}

template <typename T>
void AL_FreeRecord(T* record)
{
    record->~T();
    MemoryManager_Free(record);
}

// Holds the current context's "ALC" lock for a scope; Context() is null
// when there is no current context, and the caller then does nothing.
class CALLock {
public:
    CALLock();
    ~CALLock();
    CALLock(const CALLock&) = delete;
    CALLock& operator=(const CALLock&) = delete;

    ALCcontext* Context() const { return m_context; }

private:
    ALCcontext* m_context;
};

// A failing call stores its code over any earlier one.
void AL_SetError(ALCcontext* context, ALenum error);

// The buffer or source of the context's list with that id; null for 0 or an
// unknown id. Sources are found through the id table in one step.
ALbuffer* AL_FindBuffer(ALCcontext* context, ALuint id);
ALsource* AL_FindSource(ALCcontext* context, ALuint id);
// Every change of a source's state goes through here: it moves the
// context's state serial on.
void AL_SetSourceState(ALCcontext* context, ALsource* source, ALint state);

// Stops every listed source that has the buffer as its current buffer or in
// its queue, and drops its buffer and whole queue.
void AL_DetachBufferFromSources(ALCcontext* context, const ALbuffer* buffer);
