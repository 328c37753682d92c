// Sources of the OpenAL subset: generation and recycling, parameters,
// playback states and buffer queues.
//
// A deleted source waits on the context's free list and comes back, with
// its old id, from the next alGenSources (the most recently deleted first).
// It waits stopped, with no buffer and an empty queue, and returns with the
// creation values, so nothing of its old life (or a buffer freed since)
// reaches its next user.
#include <algorithm>
#include <climits>
#include <cmath>

#include "Sound/ZQOpenAL/ALc_Internal.h"

std::atomic<int64_t> AudioTickTime{0};

ALsource* AL_FindSource(ALCcontext* context, ALuint id)
{
    return id < context->sourcesByIdCapacity ? context->sourcesById[id] : nullptr;
}

void AL_SetSourceState(ALCcontext* context, ALsource* source, ALint state)
{
    source->state = state;
    context->stateSerial.fetch_add(1, std::memory_order_release);
}

namespace {

bool QueueHolds(const ALsource* source, const ALbuffer* buffer)
{
    for (const ALbuffer* b = source->queueHead; b != nullptr; b = b->queueNext)
        if (b == buffer) return true;
    return false;
}

// A buffer stands in at most one queue: its links could not say which.
bool IsQueued(const ALCcontext* context, const ALbuffer* buffer)
{
    for (const ALsource* s = context->sourceHead; s != nullptr; s = s->next)
        if (QueueHolds(s, buffer)) return true;
    return false;
}

// Stops the source (when it was playing or paused) and lets go of its
// current buffer and every queued one.
void DetachAll(ALCcontext* context, ALsource* source)
{
    for (ALbuffer* b = source->queueHead; b != nullptr;) {
        ALbuffer* next = b->queueNext;
        b->queueNext = nullptr;
        b->queuePrevious = nullptr;
        b = next;
    }
    source->queueHead = nullptr;
    source->queueTail = nullptr;
    source->buffersQueued = 0;
    source->buffersProcessed = 0;
    source->buffer = nullptr;
    source->sampleOffset = 0;
    source->fraction = 0;
    if (source->state == AL_PLAYING || source->state == AL_PAUSED) AL_SetSourceState(context, source, AL_STOPPED);
}

void AppendSource(ALCcontext* context, ALsource* source)
{
    source->next = nullptr;
    source->previous = context->sourceTail;
    (context->sourceTail != nullptr ? context->sourceTail->next : context->sourceHead) = source;
    context->sourceTail = source;
}

void UnlinkSource(ALCcontext* context, ALsource* source)
{
    (source->previous != nullptr ? source->previous->next : context->sourceHead) = source->next;
    (source->next != nullptr ? source->next->previous : context->sourceTail) = source->previous;
}

// Room in the id table for the next new id; doubles, so ids cost amortised
// constant time. False when the memory runs out.
bool GrowSourceTable(ALCcontext* context)
{
    if (context->nextSourceId < context->sourcesByIdCapacity) return true;
    const ALuint capacity = std::max<ALuint>(16, 2 * context->sourcesByIdCapacity);
    void* grown = MemoryManager_Realloc(context->sourcesById, uint64_t(capacity) * sizeof(ALsource*), __FILE__,
                                        __LINE__);
    if (grown == nullptr) return false;
    context->sourcesById = static_cast<ALsource**>(grown);
    context->sourcesByIdCapacity = capacity;
    return true;
}

// The most recently deleted source, or a new one with the next id; null
// when there is no memory for a new one.
ALsource* TakeSource(ALCcontext* context)
{
    ALsource* s = context->freeSources;
    if (s != nullptr) {
        context->freeSources = s->next;
        return s;
    }
    if (!GrowSourceTable(context)) return nullptr;
    s = AL_NewRecord<ALsource>();
    if (s != nullptr) s->id = context->nextSourceId++;
    return s;
}

// Float to integer for the integer getters: truncated toward zero and held
// inside the 32-bit range (the largest float distance does not fit).
ALint TruncateToInt(double value)
{
    if (std::isnan(value)) return 0;
    return ALint(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// The runs of one anchor in the anchored list, which is kept by anchor.
void MakeAnchorRuns(ALCcontext* context)
{
    std::stable_sort(context->anchored.begin(), context->anchored.end(),
                     [](const ALsource* a, const ALsource* b) { return a->anchor < b->anchor; });
    context->anchorRuns.clear();
    const uint32_t count = uint32_t(context->anchored.size());
    for (uint32_t i = 0; i < count; ++i) {
        const ALint anchor = context->anchored[i]->anchor;
        if (context->anchorRuns.empty() || context->anchorRuns.back().anchor != anchor)
            context->anchorRuns.push_back({anchor, i, i});
        context->anchorRuns.back().end = i + 1;
    }
}

}  // namespace

void AL_DetachBufferFromSources(ALCcontext* context, const ALbuffer* buffer)
{
    for (ALsource* s = context->sourceHead; s != nullptr; s = s->next)
        if (s->buffer == buffer || QueueHolds(s, buffer)) DetachAll(context, s);
}

// ============================================================ generation

void alGenSources(ALsizei n, ALuint* ids)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr || n <= 0) return;
    if (ids == nullptr) return AL_SetError(context, AL_INVALID_VALUE);
    for (ALsizei i = 0; i < n; ++i) {
        ALsource* s = TakeSource(context);
        if (s == nullptr) {
            std::fill(ids + i, ids + n, 0u);
            return AL_SetError(context, AL_OUT_OF_MEMORY);
        }
        AppendSource(context, s);
        context->sourcesById[s->id] = s;
        ids[i] = s->id;
    }
}

void alDeleteSources(ALsizei n, const ALuint* ids)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr || n <= 0 || ids == nullptr) return;
    for (ALsizei i = 0; i < n; ++i) {
        ALsource* s = AL_FindSource(context, ids[i]);
        if (s == nullptr) continue;
        DetachAll(context, s);
        if (s->anchor >= 0) {
            std::erase(context->anchored, s);
            MakeAnchorRuns(context);
        }
        UnlinkSource(context, s);
        context->sourcesById[s->id] = nullptr;
        const ALuint id = s->id;
        *s = ALsource();
        context->stateSerial.fetch_add(1, std::memory_order_release);
        s->id = id;
        s->next = context->freeSources;
        context->freeSources = s;
    }
}

// ============================================================ parameters

namespace {

// The float parameters kept in a field: the accepted range, the smallest
// value stored (pitch never reaches 0), the field written and the field
// read back (the gain answers what the mixer last used), and whether the
// integer getter answers it too.
struct SFloatParam {
    ALenum param;
    float low, high, floor;
    float ALsource::*written;
    float ALsource::*read;
    bool asInteger;
};

constexpr float kAny = INFINITY;

constexpr SFloatParam kFloatParams[] = {
    {AL_CONE_INNER_ANGLE, 0, 360, 0, &ALsource::coneInnerAngle, &ALsource::coneInnerAngle, true},
    {AL_CONE_OUTER_ANGLE, 0, 360, 0, &ALsource::coneOuterAngle, &ALsource::coneOuterAngle, true},
    {AL_PITCH, 0, kAny, 0.001f, &ALsource::pitch, &ALsource::pitch, false},
    {AL_GAIN, 0, kAny, 0, &ALsource::targetGain, &ALsource::currentGain, false},
    {AL_MIN_GAIN, 0, 1, 0, &ALsource::minGain, &ALsource::minGain, false},
    {AL_MAX_GAIN, 0, 1, 0, &ALsource::maxGain, &ALsource::maxGain, false},
    {AL_CONE_OUTER_GAIN, 0, 1, 0, &ALsource::coneOuterGain, &ALsource::coneOuterGain, false},
    {AL_REFERENCE_DISTANCE, 0, kAny, 0, &ALsource::referenceDistance, &ALsource::referenceDistance, true},
    {AL_ROLLOFF_FACTOR, 0, kAny, 0, &ALsource::rolloffFactor, &ALsource::rolloffFactor, true},
    {AL_MAX_DISTANCE, 0, kAny, 0, &ALsource::maxDistance, &ALsource::maxDistance, true},
    {AL_SOURCE_DOPPLER_FACTOR, 0, 1, 0, &ALsource::dopplerFactor, &ALsource::dopplerFactor, true},
};

const SFloatParam* FindFloatParam(ALenum param)
{
    for (const SFloatParam& p : kFloatParams)
        if (p.param == param) return &p;
    return nullptr;
}

// A new frame position. One at or past the end of the current buffer is
// refused: the mixer would read beyond its samples.
ALenum SetOffsetFrames(ALsource* source, double frames)
{
    if (source->buffer != nullptr && frames >= double(source->buffer->frameCount)) return AL_INVALID_VALUE;
    source->sampleOffset = int64_t(std::min(frames, double(INT32_MAX)));
    return AL_NO_ERROR;
}

ALenum SetOffset(ALsource* source, ALenum param, float value)
{
    if (!(value >= 0.0f)) return AL_INVALID_VALUE;
    switch (param) {
    case AL_SEC_OFFSET:
        if (source->buffer == nullptr) return AL_NO_ERROR;
        return SetOffsetFrames(source, std::trunc(double(source->buffer->frequency) * double(value)));
    case AL_SAMPLE_OFFSET: return SetOffsetFrames(source, std::trunc(double(value)));
    default: return AL_NO_ERROR;  // AL_BYTE_OFFSET: accepted, no effect
    }
}

ALenum SetFloat(ALsource* source, ALenum param, float value)
{
    if (param == AL_SEC_OFFSET || param == AL_SAMPLE_OFFSET || param == AL_BYTE_OFFSET)
        return SetOffset(source, param, value);
    const SFloatParam* p = FindFloatParam(param);
    if (p == nullptr) return AL_INVALID_ENUM;
    if (!(value >= p->low && value <= p->high)) return AL_INVALID_VALUE;
    source->*(p->written) = std::max(value, p->floor);
    return AL_NO_ERROR;
}

// The position answered while playing or paused; 0 in any other state.
double OffsetAnswer(const ALsource* source, ALenum param)
{
    if (source->state != AL_PLAYING && source->state != AL_PAUSED) return 0;
    if (param == AL_SAMPLE_OFFSET) return double(source->sampleOffset);
    if (param == AL_SEC_OFFSET && source->buffer != nullptr)
        return double(source->sampleOffset) / double(source->buffer->frequency);
    return 0;
}

ALenum SetInteger(ALsource* source, ALenum param, ALint value)
{
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        if (value != 0 && value != 1) return AL_INVALID_VALUE;
        (param == AL_LOOPING ? source->looping : source->relative) = value != 0;
        return AL_NO_ERROR;
    case AL_DISTANCE_MODEL: source->distanceModel = value; return AL_NO_ERROR;
    case AL_SOURCE_FLAT: source->flat = value != 0; return AL_NO_ERROR;
    default: return AL_INVALID_ENUM;
    }
}

// AL_BUFFER: only a source that is not playing or paused takes a buffer;
// the queue is left as it is.
ALenum SetBuffer(ALCcontext* context, ALsource* source, ALint value)
{
    if (source->state != AL_INITIAL && source->state != AL_STOPPED) return AL_INVALID_VALUE;
    source->buffer = value != 0 ? AL_FindBuffer(context, ALuint(value)) : nullptr;
    if (source->buffer == nullptr) source->buffersProcessed = 0;
    source->sampleOffset = source->buffer != nullptr ? source->buffer->loopStart : 0;
    return AL_NO_ERROR;
}

// The integer answers; false for a parameter the integer getter lacks.
bool IntegerAnswer(const ALsource* s, ALenum param, ALint* out)
{
    switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->relative; return true;
    case AL_LOOPING: *out = s->looping; return true;
    case AL_SOURCE_STATE: *out = s->state; return true;
    case AL_BUFFERS_QUEUED: *out = s->buffersQueued; return true;
    case AL_BUFFERS_PROCESSED: *out = s->buffersProcessed; return true;
    case AL_SOURCE_TYPE: *out = s->sourceType; return true;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; return true;
    case AL_BUFFER: *out = s->buffer != nullptr ? 1 : 0; return true;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET: *out = TruncateToInt(OffsetAnswer(s, param)); return true;
    default: break;
    }
    const SFloatParam* p = FindFloatParam(param);
    if (p == nullptr || !p->asInteger) return false;
    *out = TruncateToInt(double(s->*(p->read)));
    return true;
}

bool FloatAnswer(const ALsource* s, ALenum param, float* out)
{
    if (param == AL_SEC_OFFSET || param == AL_SAMPLE_OFFSET || param == AL_BYTE_OFFSET) {
        *out = float(OffsetAnswer(s, param));
        return true;
    }
    const SFloatParam* p = FindFloatParam(param);
    if (p == nullptr) return false;
    *out = s->*(p->read);
    return true;
}

// Runs a getter's answer under the lock with the shared checks: a null out
// or an unknown id is refused, a missing parameter is AL_INVALID_ENUM, and
// nothing is written on error.
template <typename T, typename F>
void GetSourceValue(ALuint id, ALenum param, T* out, F answer)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    if (out == nullptr) return AL_SetError(context, AL_INVALID_VALUE);
    const ALsource* s = AL_FindSource(context, id);
    if (s == nullptr) return AL_SetError(context, AL_INVALID_NAME);
    T value{};
    if (!answer(s, param, &value)) return AL_SetError(context, AL_INVALID_ENUM);
    *out = value;
}

// Runs a setter on a known source under the lock; an unknown id does
// nothing and reports nothing.
template <typename F>
void WithSource(ALuint id, F apply)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    ALsource* s = AL_FindSource(context, id);
    if (s == nullptr) return;
    const ALenum error = apply(context, s);
    if (error != AL_NO_ERROR) AL_SetError(context, error);
}

}  // namespace

void alSourcef(ALuint id, ALenum param, ALfloat value)
{
    WithSource(id, [&](ALCcontext*, ALsource* s) { return SetFloat(s, param, value); });
}

void alSource3f(ALuint id, ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    WithSource(id, [&](ALCcontext*, ALsource* s) {
        float* to = param == AL_POSITION ? s->position
                    : param == AL_VELOCITY ? s->velocity
                    : param == AL_DIRECTION ? s->direction
                                            : nullptr;
        if (to == nullptr) return AL_INVALID_ENUM;
        to[0] = x;
        to[1] = y;
        to[2] = z;
        return AL_NO_ERROR;
    });
}

void alGetSourcesState(ALsizei n, const ALuint* ids, ALint* states)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (n <= 0 || ids == nullptr || states == nullptr) return;
    for (ALsizei i = 0; i < n; ++i) {
        const ALsource* s = context != nullptr ? AL_FindSource(context, ids[i]) : nullptr;
        states[i] = s != nullptr ? s->state : AL_INITIAL;
    }
}

void alSources3f(ALsizei n, const ALuint* ids, ALenum param, ALfloat x, ALfloat y, ALfloat z)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr || n <= 0 || ids == nullptr) return;
    if (param != AL_POSITION && param != AL_VELOCITY && param != AL_DIRECTION)
        return AL_SetError(context, AL_INVALID_ENUM);
    for (ALsizei i = 0; i < n; ++i) {
        ALsource* s = AL_FindSource(context, ids[i]);
        if (s == nullptr) continue;
        float* to = param == AL_POSITION ? s->position : param == AL_VELOCITY ? s->velocity : s->direction;
        to[0] = x;
        to[1] = y;
        to[2] = z;
    }
}

namespace {

// One anchor's values into the sources of its run that sound (or follow
// in any state).
template <uint8_t Place>
ALsizei PlaceRun(ALsource* const* run, uint32_t count, const ALfloat* p, const ALfloat* v)
{
    // Read once: a source's fields could be where the values lie, for all
    // the compiler knows.
    const ALfloat px = p[0], py = p[1], pz = p[2], vx = v[0], vy = v[1], vz = v[2];
    ALsizei placed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ALsource* s = run[i];
        if (!s->anchorAnyState && s->state != AL_PLAYING && s->state != AL_PAUSED) continue;
        if constexpr ((Place & AL_PLACE_POSITION) != 0) s->position[0] = px, s->position[1] = py, s->position[2] = pz;
        if constexpr ((Place & AL_PLACE_VELOCITY) != 0) s->velocity[0] = vx, s->velocity[1] = vy, s->velocity[2] = vz;
        ++placed;
    }
    return placed;
}

}  // namespace

void alAnchorSources(ALsizei n, const ALsourceAnchor* links)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr) return;
    for (ALsource* s : context->anchored) s->anchor = -1;
    context->anchored.clear();
    for (ALsizei i = 0; i < n && links != nullptr; ++i) {
        ALsource* s = AL_FindSource(context, links[i].id);
        if (s == nullptr || links[i].anchor < 0 || s->anchor >= 0) continue;
        s->anchor = links[i].anchor;
        s->anchorAnyState = links[i].anyState;
        context->anchored.push_back(s);
    }
    MakeAnchorRuns(context);
}

ALsizei alPlaceAnchors(ALsizei n, const ALanchorPlacement* anchors)
{
    CALLock locked;
    ALCcontext* context = locked.Context();
    if (context == nullptr || n <= 0 || anchors == nullptr) return 0;
    ALsource* const* list = context->anchored.data();
    ALsizei placed = 0;
    for (const ALCcontext::AnchorRun& run : context->anchorRuns) {
        if (run.anchor >= n) break;
        const ALanchorPlacement& at = anchors[run.anchor];
        ALsource* const* first = list + run.begin;
        const uint32_t count = run.end - run.begin;
        switch (at.place & (AL_PLACE_POSITION | AL_PLACE_VELOCITY)) {
        case AL_PLACE_POSITION: placed += PlaceRun<AL_PLACE_POSITION>(first, count, at.position, at.velocity); break;
        case AL_PLACE_VELOCITY: placed += PlaceRun<AL_PLACE_VELOCITY>(first, count, at.position, at.velocity); break;
        case AL_PLACE_POSITION | AL_PLACE_VELOCITY:
            placed += PlaceRun<AL_PLACE_POSITION | AL_PLACE_VELOCITY>(first, count, at.position, at.velocity);
            break;
        default: break;
        }
    }
    return placed;
}

ALuint alSourceStateSerial()
{
    const ALCcontext* context = CurrentALContext.load();
    return context != nullptr ? context->stateSerial.load(std::memory_order_acquire) : 0;
}

void alSourcei(ALuint id, ALenum param, ALint value)
{
    WithSource(id, [&](ALCcontext* context, ALsource* s) {
        return param == AL_BUFFER ? SetBuffer(context, s, value) : SetInteger(s, param, value);
    });
}

void alGetSourcei(ALuint id, ALenum param, ALint* value) { GetSourceValue(id, param, value, IntegerAnswer); }

void alGetSourcef(ALuint id, ALenum param, ALfloat* value) { GetSourceValue(id, param, value, FloatAnswer); }

void alSourceSetMask(ALuint id, ALint mask)
{
    WithSource(id, [&](ALCcontext*, ALsource* s) {
        s->listenerMask = mask;
        return AL_NO_ERROR;
    });
}

void alSetPlayMask(ALint mask)
{
    CALLock locked;
    if (ALCcontext* context = locked.Context()) context->playMask = mask;
}

// ============================================================ states

namespace {

// A paused source resumes where it stood; any other starts from the top.
ALenum Play(ALCcontext* context, ALsource* s)
{
    if (s->state != AL_PAUSED) {
        s->sampleOffset = 0;
        s->fraction = 0;
    }
    AL_SetSourceState(context, s, AL_PLAYING);
    s->listenerMask = context->playMask;
    s->playTime = AudioTickTime.load();
    s->firstMix = true;
    s->lateStartFrames = 0;
    return AL_NO_ERROR;
}

}  // namespace

void alSourcePlay(ALuint id) { WithSource(id, Play); }

void alSourcePlayv(ALsizei n, const ALuint* ids)
{
    CALLock locked;
    if (locked.Context() == nullptr || ids == nullptr) return;
    for (ALsizei i = 0; i < n; ++i) alSourcePlay(ids[i]);
}

void alSourcePause(ALuint id)
{
    WithSource(id, [](ALCcontext* context, ALsource* s) {
        AL_SetSourceState(context, s, AL_PAUSED);
        return AL_NO_ERROR;
    });
}

void alSourceStop(ALuint id)
{
    WithSource(id, [](ALCcontext* context, ALsource* s) {
        AL_SetSourceState(context, s, AL_STOPPED);
        s->buffersProcessed = s->buffersQueued;
        return AL_NO_ERROR;
    });
}

// ============================================================ queues

namespace {

// Appends the known, not yet queued buffers; one already standing in a
// queue is refused.
ALenum QueueBuffers(ALCcontext* context, ALsource* s, ALsizei n, const ALuint* ids)
{
    if (n > 0 && ids == nullptr) return AL_INVALID_VALUE;
    ALenum error = AL_NO_ERROR;
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer* b = AL_FindBuffer(context, ids[i]);
        if (b == nullptr) continue;
        if (IsQueued(context, b)) {
            error = AL_INVALID_VALUE;
            continue;
        }
        b->queuePrevious = s->queueTail;
        (s->queueTail != nullptr ? s->queueTail->queueNext : s->queueHead) = b;
        s->queueTail = b;
        ++s->buffersQueued;
    }
    if (s->buffer == nullptr && s->queueHead != nullptr) {
        s->buffer = s->queueHead;
        s->sampleOffset = s->buffer->loopStart;
        s->fraction = 0;
    }
    return error;
}

ALenum UnqueueBuffers(ALsource* s, ALsizei n, ALuint* ids)
{
    if (n <= 0) return AL_NO_ERROR;
    if (ids == nullptr || s->buffersProcessed < n) return AL_INVALID_VALUE;
    for (ALsizei i = 0; i < n; ++i) {
        ALbuffer* b = s->queueHead;
        s->queueHead = b->queueNext;
        (s->queueHead != nullptr ? s->queueHead->queuePrevious : s->queueTail) = nullptr;
        b->queueNext = nullptr;
        if (s->buffer == b) s->buffer = nullptr;
        ids[i] = b->id;
        --s->buffersQueued;
        --s->buffersProcessed;
    }
    return AL_NO_ERROR;
}

}  // namespace

void alSourceQueueBuffers(ALuint id, ALsizei n, const ALuint* ids)
{
    WithSource(id, [&](ALCcontext* context, ALsource* s) { return QueueBuffers(context, s, n, ids); });
}

void alSourceUnqueueBuffers(ALuint id, ALsizei n, ALuint* ids)
{
    WithSource(id, [&](ALCcontext*, ALsource* s) { return UnqueueBuffers(s, n, ids); });
}
