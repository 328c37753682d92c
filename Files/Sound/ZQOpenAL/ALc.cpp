// The object layer of the OpenAL subset: the format functions, contexts,
// the error code, buffers and the listener (sources and their queues live
// in ALc_Source.cpp, the debug overlay in ALc_Debug.cpp).
//
// Every call locks the current context for its whole run (see
// ALc_Internal.h); without a current context a call does nothing.
#include <algorithm>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Platform/MemoryManager.h"
#include "Sound/ZQOpenAL/ALc_Internal.h"

// Keeps the records behind the ids the game holds. A context owns a doubly linked list of buffers,
// its sources and the listener's values, and a buffer id is resolved by walking that list under
// the context's lock. A failed check stores its code in the context, replacing an earlier one,
// until alGetError takes it. alBufferData keeps the caller's pointer rather than a copy, and the
// block is freed with the buffer only if alBufferMarkOwned was called for it.
std::atomic<ALCcontext_struct*> CurrentALContext{nullptr};

ALCcontext_struct::ALCcontext_struct(ALCdevice_struct* owner) : lock("ALC"), device(owner) {}

// ============================================================ formats

namespace {

// `bytes` is the size of one channel's sample, so a frame takes channels x bytes: 2 x 2 = 4 for
// AL_FORMAT_STEREO16.
struct SFormatInfo {
    ALenum format;
    ALint channels;
    ALint bytes;
};

constexpr SFormatInfo kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1},           {AL_FORMAT_MONO16, 1, 2},
    {AL_FORMAT_STEREO8, 2, 1},         {AL_FORMAT_STEREO16, 2, 2},
    {AL_FORMAT_QUAD8, 4, 1},           {AL_FORMAT_QUAD16, 4, 2},
    {AL_FORMAT_QUAD32, 4, 4},          {AL_FORMAT_QUAD8_LOKI, 4, 1},
    {AL_FORMAT_QUAD16_LOKI, 4, 2},     {AL_FORMAT_51CHN8, 6, 1},
    {AL_FORMAT_51CHN16, 6, 2},         {AL_FORMAT_51CHN32, 6, 4},
    {AL_FORMAT_61CHN8, 7, 1},          {AL_FORMAT_61CHN16, 7, 2},
    {AL_FORMAT_61CHN32, 7, 4},         {AL_FORMAT_71CHN8, 8, 1},
    {AL_FORMAT_71CHN16, 8, 2},         {AL_FORMAT_71CHN32, 8, 4},
    {AL_FORMAT_MONO_FLOAT32, 1, 4},    {AL_FORMAT_STEREO_FLOAT32, 2, 4},
    {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8}, {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8},
};

const SFormatInfo* FindFormat(ALenum format)
{
    for (const SFormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

// What a buffer shows until it is named; never freed.
const char kDefaultBufferName[] = "test";

}  // namespace

ALint AL_ChannelsFromFormat(ALenum format)
{
    const SFormatInfo* f = FindFormat(format);
    return f != nullptr ? f->channels : 0;
}

// An unlisted format gives 0, so a caller that divides by the result has to rule that out first.
ALint AL_BytesFromFormat(ALenum format)
{
    const SFormatInfo* f = FindFormat(format);
    return f != nullptr ? f->bytes : 0;
}

// ============================================================ shared helpers

CALLock::CALLock() : m_context(CurrentALContext.load())
{
    // The context is loaded once and remembered, so the destructor unlocks the one locked here
    // even if another becomes current in between.
    if (m_context != nullptr) m_context->lock.Lock();
}

CALLock::~CALLock()
{
    if (m_context != nullptr) m_context->lock.Unlock();
}

void AL_SetError(ALCcontext* context, ALenum error) { context->error = error; }

ALbuffer* AL_FindBuffer(ALCcontext* context, ALuint id)
{
    // Id 0 stands for no buffer. The caller must hold the context's lock, both for the walk and
    // for as long as it uses the record.
    if (id == 0) return nullptr;
    for (ALbuffer* b = context->bufferHead; b != nullptr; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

// ============================================================ contexts

namespace {

void FreeBuffer(ALbuffer* buffer)
{
    // The record is not unlinked here: the caller takes it off the list or is discarding the whole
    // list.
    if (buffer->ownsData) MemoryManager_Free(const_cast<void*>(buffer->data));
    // Compares addresses, not text: a buffer explicitly named "test" has a block of its own, which
    // is freed.
    if (buffer->name != kDefaultBufferName) MemoryManager_Free(const_cast<char*>(buffer->name));
    AL_FreeRecord(buffer);
}

void FreeSourceChain(ALsource* source)
{
    while (source != nullptr) {
        // The link is read before the record that holds it is freed.
        ALsource* next = source->next;
        AL_FreeRecord(source);
        source = next;
    }
}

}  // namespace

// The new context is not current until alcMakeContextCurrent. It holds a plain pointer to the
// device, which alcDestroyContext does not close.
ALCcontext* alcCreateContext(ALCdevice* device, const ALCint*) { return AL_NewRecord<ALCcontext_struct>(device); }

ALCboolean alcMakeContextCurrent(ALCcontext* context)
{
    // Just the pointer is swapped: the previous context stays alive and still has to be destroyed
    // by its owner. Null leaves no context current.
    CurrentALContext = context;
    return AL_TRUE;
}

ALCcontext* alcGetCurrentContext() { return CurrentALContext; }

ALCdevice* alcGetContextsDevice(ALCcontext* context) { return context != nullptr ? context->device : nullptr; }

// Whatever the owner left behind (sources, the free list, buffers and their
// owned blocks) goes with the context. A context that is still current
// stops being so first, and the lock is taken once so that a block being
// mixed with it finishes before the records go.
void alcDestroyContext(ALCcontext* context)
{
    if (context == nullptr) return;
    // A failed exchange overwrites its first argument, so it works on a copy. If another context
    // is current, that one stays current.
    ALCcontext* expected = context;
    CurrentALContext.compare_exchange_strong(expected, nullptr);
    context->lock.Lock();
    FreeSourceChain(context->sourceHead);
    FreeSourceChain(context->freeSources);
    MemoryManager_Free(context->sourcesById);
    for (ALbuffer* b = context->bufferHead; b != nullptr;) {
        ALbuffer* next = b->next;
        FreeBuffer(b);
        b = next;
    }
    // The lock is part of the record, so it is released before the record is freed.
    context->lock.Unlock();
    AL_FreeRecord(context);
}

// ============================================================ errors

ALenum alGetError()
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return AL_NO_ERROR;
    // Reading and clearing happen under one lock, so an error set by another thread cannot slip in
    // between and be wiped unread.
    const ALenum error = context->error;
    context->error = AL_NO_ERROR;
    return error;
}

// ============================================================ buffers

void alGenBuffers(ALsizei n, ALuint* ids)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr || n <= 0) return;
    if (ids == nullptr) return AL_SetError(context, AL_INVALID_VALUE);
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer* b = AL_NewRecord<ALbuffer>();
        if (b == nullptr) {
            // Buffers made before the failure stay valid, and the remaining ids become 0, which no
            // lookup matches. With n = 4 and a failure at i = 2, the caller gets two usable ids
            // and two zeros.
            std::fill(ids + i, ids + n, 0u);
            return AL_SetError(context, AL_OUT_OF_MEMORY);
        }
        // Ids come from a rising counter, so deleting a buffer does not hand its id to the next
        // one made.
        b->id = context->nextBufferId++;
        b->name = kDefaultBufferName;
        // Appends at the tail; when the list is empty the tail is null and the head is set
        // instead.
        b->previous = context->bufferTail;
        (context->bufferTail != nullptr ? context->bufferTail->next : context->bufferHead) = b;
        context->bufferTail = b;
        ids[i] = b->id;
    }
}

void alDeleteBuffers(ALsizei n, const ALuint* ids)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr || n <= 0 || ids == nullptr) return;
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer* b = AL_FindBuffer(context, ids[i]);
        // Unknown ids and 0 are skipped without an error. So is an id listed twice, since its
        // first occurrence already took the record off the list.
        if (b == nullptr) continue;
        // A source still holding the buffer would mix freed memory.
        AL_DetachBufferFromSources(context, b);
        (b->previous != nullptr ? b->previous->next : context->bufferHead) = b->next;
        (b->next != nullptr ? b->next->previous : context->bufferTail) = b->previous;
        FreeBuffer(b);
    }
}

ALboolean alIsBuffer(ALuint id)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    return context != nullptr && AL_FindBuffer(context, id) != nullptr ? AL_TRUE : AL_FALSE;
}

namespace {

// The first failure of alBufferData's checks, in their fixed order, or
// AL_NO_ERROR. Only mono and stereo formats are mixed.
ALenum CheckBufferData(ALCcontext* context, ALuint id, ALenum format, const ALvoid* data, ALsizei size,
                       ALsizei frequency)
{
    if (size < 1) return AL_INVALID_VALUE;
    if (AL_FindBuffer(context, id) == nullptr) return AL_INVALID_NAME;
    const ALint channels = AL_ChannelsFromFormat(format);
    // An unlisted format has 0 channels and stops here, which also keeps the remainder below from
    // dividing by zero.
    if (channels < 1 || channels > 2) return AL_INVALID_ENUM;
    // The data must be whole frames: 10 bytes of 16-bit stereo leave 2 over after two 4-byte
    // frames and are refused.
    if (size % (channels * AL_BytesFromFormat(format)) != 0) return AL_INVALID_VALUE;
    // A rate of 0 would divide by zero in every offset in seconds.
    if (frequency < 1 || data == nullptr) return AL_INVALID_VALUE;
    return AL_NO_ERROR;
}

}  // namespace

void alBufferData(ALuint id, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    const ALenum error = CheckBufferData(context, id, format, data, size, frequency);
    // All checks run before the first change, so a refused call leaves the buffer as it was.
    if (error != AL_NO_ERROR) return AL_SetError(context, error);
    ALbuffer* b = AL_FindBuffer(context, id);
    // An owned block that is replaced would otherwise be lost.
    if (b->ownsData && b->data != data) {
        MemoryManager_Free(const_cast<void*>(b->data));
        // The new block belongs to the caller until alBufferMarkOwned is called again. Passing the
        // same pointer skips this branch and keeps the ownership.
        b->ownsData = false;
    }
    // The samples are not copied, so the caller's block must stay valid while the buffer refers to
    // it.
    b->data = data;
    b->format = format;
    b->size = size;
    b->frequency = frequency;
    b->loopStart = 0;
    // Divides exactly, thanks to the frame check: 4000 bytes of 16-bit stereo are 1000 frames.
    b->frameCount = size / (AL_ChannelsFromFormat(format) * AL_BytesFromFormat(format));
}

void alGetBufferi(ALuint id, ALenum param, ALint* value)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    if (value == nullptr) return AL_SetError(context, AL_INVALID_VALUE);
    const ALbuffer* b = AL_FindBuffer(context, id);
    if (b == nullptr) return AL_SetError(context, AL_INVALID_NAME);
    switch (param) {
    case AL_FREQUENCY: *value = b->frequency; break;
    case AL_BITS: *value = 8 * AL_BytesFromFormat(b->format); break;
    case AL_CHANNELS: *value = AL_ChannelsFromFormat(b->format); break;
    case AL_SIZE: *value = b->size; break;
    // An unknown parameter leaves *value untouched.
    default: AL_SetError(context, AL_INVALID_ENUM); break;
    }
}

void alBufferMarkOwned(ALuint id)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    // From here on the block is released through MemoryManager_Free, so it must have come from
    // that allocator. An unknown id is ignored without an error.
    if (ALbuffer* b = AL_FindBuffer(context, id)) b->ownsData = true;
}

void alBufferSetName(ALuint id, const char* name)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr || name == nullptr) return;
    ALbuffer* b = AL_FindBuffer(context, id);
    if (b == nullptr) return;
    if (b->name != kDefaultBufferName) MemoryManager_Free(const_cast<char*>(b->name));
    b->name = String_Duplicate(name);
}

// ============================================================ listener

namespace {

void Store3(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }

}  // namespace

void alListenerf(ALenum param, ALfloat value)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    if (param != AL_GAIN) return AL_SetError(context, AL_INVALID_ENUM);
    // Written as a negation so that NaN, which fails every comparison, is refused along with
    // negative gains.
    if (!(value >= 0.0f)) return AL_SetError(context, AL_INVALID_VALUE);
    context->listenerGain = value;
}

void alListener3f(ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    const float values[3] = {x, y, z};
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    // Orientation is refused here because alListenerfv would read six floats from an array of
    // three.
    if (param != AL_POSITION && param != AL_VELOCITY) return AL_SetError(context, AL_INVALID_ENUM);
    // This locks the same context again on the same thread, so the context's lock has to be
    // recursive.
    alListenerfv(param, values);
}

void alListenerfv(ALenum param, const ALfloat* values)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    if (values == nullptr) return AL_SetError(context, AL_INVALID_VALUE);
    switch (param) {
    case AL_POSITION: Store3(context->listenerPosition, values); break;
    case AL_VELOCITY: Store3(context->listenerVelocity, values); break;
    // Goes through alListenerf so that the gain gets the same range check.
    case AL_GAIN: alListenerf(AL_GAIN, values[0]); break;
    // Needs six floats: the "at" vector, then the "up" vector.
    case AL_ORIENTATION:
        Store3(context->listenerAt, values);
        Store3(context->listenerUp, values + 3);
        break;
    default: AL_SetError(context, AL_INVALID_ENUM); break;
    }
}

void alDistanceModel(ALenum model)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    // The range test relies on the distance model constants being consecutive; AL_NONE lies
    // outside them and is tested by itself.
    const bool known = model == AL_NONE || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_CLAMPED);
    if (!known) return AL_SetError(context, AL_INVALID_VALUE);
    context->distanceModel = model;
}
