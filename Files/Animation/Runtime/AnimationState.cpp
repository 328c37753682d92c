/*
 * Drives each track through a cycle in which update moves the clocks and apply poses the skeleton
 * and fires the listeners. Update judges queue starts and one-shot ends by `lastTime`, which apply
 * writes, so the two calls are meant to alternate. SetCurrent is the one path that puts an entry
 * on a track with a cross-fade and a start notice, whether the entry comes from
 * AnimationState_SetAnimation or from the queue. Listeners may replace entries in mid-call, so
 * Notify's result decides whether an entry may still be touched.
 */
#include "Animation/Runtime/AnimationState.h"

#include <cmath>
#include <cstring>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/AnimationStateData.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/AnimationState";

// Compares pointers without reading `entry`, so it can be asked about an entry that a listener has
// already had disposed.
bool HoldsEntry(const AnimationState* self, int32_t index, const TrackEntry* entry)
{
    return index < self->tracksCount && self->tracks[index] == entry;
}

// The entry's listener, then the state's; false as soon as one of them has
// taken the entry off its track.
bool Notify(AnimationState* self, int32_t index, TrackEntry* entry, int32_t type, Event* event, int32_t count)
{
    if (entry->listener != nullptr) {
        entry->listener(self, index, type, event, count);
        if (!HoldsEntry(self, index, entry)) return false;
    }
    if (self->listener != nullptr) {
        self->listener(self, index, type, event, count);
        if (!HoldsEntry(self, index, entry)) return false;
    }
    return true;
}

void DisposeEntry(AnimationState* self, TrackEntry* entry)
{
    if (entry != nullptr) self->disposeTrackEntry(entry);
}

// Made through the state's hook, so a custom creator can supply the memory. `endTime` is copied
// here, and a later change to the animation's duration does not reach the entry.
TrackEntry* NewEntry(AnimationState* self, Animation* animation, int32_t loop)
{
    TrackEntry* entry = self->createTrackEntry(self);
    if (entry == nullptr) return nullptr;
    entry->animation = animation;
    entry->loop = loop;
    entry->endTime = animation->duration;
    return entry;
}

// The entry becomes the track's current one, cross-fading from what the
// track held when the pair has a mix duration. A mix replaced before it was
// half done fades from the older entry, which has shown more of the pose.
// False, with the entry disposed, when the track table cannot grow.
bool SetCurrent(AnimationState* self, int32_t index, TrackEntry* entry)
{
    // A null result means either an empty track or a table that could not grow; the count check
    // below tells them apart.
    TrackEntry* current = AnimationState_ExpandToIndex(self, index);
    if (index >= self->tracksCount) {
        DisposeEntry(self, entry);
        return false;
    }
    if (current != nullptr) {
        TrackEntry* previous = current->previous;
        // Detached first, because disposing `current` would also dispose its `previous`, which may
        // be the entry chosen to fade from. It also keeps the chain at one level: an entry being
        // mixed out has no `previous` of its own.
        current->previous = nullptr;
        if (current->listener != nullptr) current->listener(self, index, ANIMATION_END, nullptr, 0);
        if (self->listener != nullptr) self->listener(self, index, ANIMATION_END, nullptr, 0);
        entry->mixDuration = AnimationStateData_GetMix(self->data, current->animation, entry->animation);
        if (entry->mixDuration > 0) {
            entry->mixTime = 0;
            // With 0.1 s of a 0.4 s mix done the ratio is 0.25, so the fade goes on from the older
            // entry and `current` is dropped; at 0.3 s it is 0.75 and `current` is kept.
            // `previous` is set only along with a positive `mixDuration`, so the division has a
            // nonzero divisor.
            const bool fromOlder = previous != nullptr && current->mixTime / current->mixDuration < 0.5f;
            entry->previous = fromOlder ? previous : current;
            // Swaps the roles so that the dispose below the branches frees whichever entry lost.
            if (fromOlder) previous = current;
        } else {
            DisposeEntry(self, current);
        }
        DisposeEntry(self, previous);
    }
    self->tracks[index] = entry;
    Notify(self, index, entry, ANIMATION_START, nullptr, 0);
    return true;
}

// The fired-events table, grown to hold every event frame of the
// animation; none, so that nothing fires, when it cannot grow.
Event** EventRoom(AnimationState* self, const Animation* animation)
{
    const int32_t needed = Animation_GetEventFramesCount(animation);
    if (needed <= self->eventsCapacity) return self->events;
    // Doubles at least: from 64, a need of 70 gives 128 and a need of 200 gives 200. The old
    // contents are not copied, since each apply fills the table from index 0.
    const int32_t capacity = needed > self->eventsCapacity * 2 ? needed : self->eventsCapacity * 2;
    Event** grown = SKELETAL_TABLE(Event*, capacity);
    if (grown == nullptr) return nullptr;
    Skeletal_Free(self->events);
    self->events = grown;
    self->eventsCapacity = capacity;
    return grown;
}

// A loop count from a time over a duration, held to the int32 range.
int32_t LoopCount(float loops)
{
    // Written as a negated comparison so that NaN also gives 0. The upper bound is 2^31 because
    // INT32_MAX has no exact float form, and converting an out-of-range float is undefined.
    if (!(loops >= 0)) return 0;
    return loops >= 2147483648.0f ? INT32_MAX : int32_t(loops);
}

// A loop completes when its position wraps: with an `endTime` of 1, going from 0.9 to 1.1 compares
// 0.9 with 0.1. The first apply of a loop reports nothing, as fmod of -1 is never above zero. A
// one-shot completes only on the apply that crosses the end, since `lastTime` is at or past it
// afterwards.
bool Completed(const TrackEntry* entry, float time)
{
    if (entry->loop) return std::fmod(entry->lastTime, entry->endTime) > std::fmod(time, entry->endTime);
    return entry->lastTime < entry->endTime && time >= entry->endTime;
}

// The previous entry at full weight at its own time, firing nothing, then
// the current one over it by its share of the mix.
void ApplyMixing(AnimationState* self, TrackEntry* current, Skeleton* skeleton, float time, Event** events,
                 int32_t* eventsCount)
{
    TrackEntry* previous = current->previous;
    // The fade's progress scaled by the entry's own weight: 0.1 s into a 0.4 s mix with `mix` 1
    // gives 0.25.
    float alpha = current->mixTime / current->mixDuration * current->mix;
    float previousTime = previous->time;
    if (!previous->loop && previousTime > previous->endTime) previousTime = previous->endTime;
    Animation_Apply(previous->animation, skeleton, previousTime, previousTime, previous->loop, nullptr, nullptr);
    if (alpha >= 1) {
        alpha = 1;
        DisposeEntry(self, previous);
        // Cleared so that the entry's own disposal does not free `previous` a second time.
        // ApplyTrack then takes the unmixed branches from the next apply on.
        current->previous = nullptr;
    }
    Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop, events, eventsCount, alpha);
}

// One track's apply; stops early when a listener replaces the entry.
void ApplyTrack(AnimationState* self, int32_t index, TrackEntry* current, Skeleton* skeleton)
{
    Event** events = EventRoom(self, current->animation);
    int32_t eventsCount = 0;
    float time = current->time;
    // Only the local copy is clamped; `current->time` runs on past the end, and that overshoot is
    // what a queued entry inherits.
    if (!current->loop && time > current->endTime) time = current->endTime;
    if (current->previous != nullptr)
        ApplyMixing(self, current, skeleton, time, events, &eventsCount);
    else if (current->mix == 1)
        Animation_Apply(current->animation, skeleton, current->lastTime, time, current->loop, events, &eventsCount);
    else
        Animation_Mix(current->animation, skeleton, current->lastTime, time, current->loop, events, &eventsCount,
                      current->mix);
    for (int32_t i = 0; i < eventsCount; ++i)
        if (!Notify(self, index, current, ANIMATION_EVENT, self->events[i], 0)) return;
    if (Completed(current, time) &&
        !Notify(self, index, current, ANIMATION_COMPLETE, nullptr, LoopCount(time / current->endTime)))
        return;
    // Reached only while the entry still holds its track, because the returns above leave before
    // touching one that may be freed. It stores the unclamped time, from which update works out
    // when the queue moves on.
    current->lastTime = current->time;
}

}  // namespace

// ----------------------------------------------------------------- state ---

AnimationState* AnimationState_Create(AnimationStateData* data)
{
    AnimationState* self = SKELETAL_NEW(AnimationState);
    if (self == nullptr) return nullptr;
    // The fields not set in this function, such as `tracks` and `tracksCount`, are relied on to
    // come zeroed from the allocation.
    self->events = SKELETAL_TABLE(Event*, kAnimationStateEvents);
    if (self->events == nullptr) {
        Skeletal_Free(self);
        return nullptr;
    }
    self->eventsCapacity = kAnimationStateEvents;
    self->data = data;
    self->timeScale = 1;
    self->createTrackEntry = TrackEntry_Create;
    self->disposeTrackEntry = TrackEntry_Dispose;
    return self;
}

// Sends no end notices, unlike AnimationState_ClearTracks. Each track's queue is walked, and an
// entry being mixed out goes with its owner.
void AnimationState_Dispose(AnimationState* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->events);
    for (int32_t i = 0; i < self->tracksCount; ++i) AnimationState_DisposeAllEntries(self, self->tracks[i]);
    Skeletal_Free(self->tracks);
    Skeletal_Free(self);
}

void AnimationState_Update(AnimationState* self, float delta)
{
    // The time scales multiply: a delta of 0.1 with a state scale of 2 and an entry scale of 0.5
    // advances the entry by 0.1.
    delta *= self->timeScale;
    // Listeners may add tracks: the count is read again every step.
    for (int32_t i = 0; i < self->tracksCount; ++i) {
        TrackEntry* current = self->tracks[i];
        if (current == nullptr) continue;
        current->time += delta * current->timeScale;
        if (current->previous != nullptr) {
            // The mix runs at the time scale of the entry mixed out.
            const float previousDelta = delta * current->previous->timeScale;
            current->previous->time += previousDelta;
            current->mixTime += previousDelta;
        }
        TrackEntry* next = current->next;
        if (next != nullptr) {
            // Recomputed on every update while the entry waits, and negative until it is due. With
            // a delay of 1 and a last time of 1.05 it starts at 0.05, so the overshoot is not
            // lost. Before the current entry's first apply, `lastTime` is -1, which holds back any
            // entry with a delay of 0 or more.
            next->time = current->lastTime - next->delay;
            if (next->time >= 0) SetCurrent(self, i, next);
        } else if (!current->loop && current->lastTime >= current->endTime) {
            // The end is judged on the last apply's time: a one-shot entry
            // ends on the first update after the apply that reached it.
            AnimationState_ClearTrack(self, i);
        }
    }
}

// Tracks are applied in rising index order, so a higher track works on the pose the lower ones
// left.
void AnimationState_Apply(AnimationState* self, Skeleton* skeleton)
{
    for (int32_t i = 0; i < self->tracksCount; ++i)
        if (self->tracks[i] != nullptr) ApplyTrack(self, i, self->tracks[i], skeleton);
}

TrackEntry* AnimationState_SetAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop)
{
    if (animation == nullptr || trackIndex < 0) return nullptr;
    // Made before the track is touched, so a failed allocation leaves the current entry and its
    // queue as they were.
    TrackEntry* entry = NewEntry(self, animation, loop);
    if (entry == nullptr) return nullptr;
    TrackEntry* current = AnimationState_ExpandToIndex(self, trackIndex);
    if (current != nullptr) {
        AnimationState_DisposeAllEntries(self, current->next);
        // `current` may live on as the entry being mixed out, so it must not keep a pointer to the
        // disposed queue.
        current->next = nullptr;
    }
    if (!SetCurrent(self, trackIndex, entry)) return nullptr;
    return HoldsEntry(self, trackIndex, entry) ? entry : nullptr;
}

TrackEntry* AnimationState_SetAnimationByName(AnimationState* self, int32_t trackIndex, const char* animationName,
                                              int32_t loop)
{
    if (animationName == nullptr) return nullptr;
    Animation* animation = SkeletonData_FindAnimation(self->data->skeletonData, animationName);
    return AnimationState_SetAnimation(self, trackIndex, animation, loop);
}

TrackEntry* AnimationState_AddAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop,
                                        float delay)
{
    if (animation == nullptr || trackIndex < 0) return nullptr;
    TrackEntry* entry = NewEntry(self, animation, loop);
    if (entry == nullptr) return nullptr;
    TrackEntry* last = AnimationState_ExpandToIndex(self, trackIndex);
    if (trackIndex >= self->tracksCount) {
        DisposeEntry(self, entry);
        return nullptr;
    }
    if (last != nullptr) {
        while (last->next != nullptr) last = last->next;
        last->next = entry;
    } else {
        self->tracks[trackIndex] = entry;
    }
    // With a last entry of 2 s and a mix of 0.3 s, a delay of 0 becomes 1.7 and a delay of -0.5
    // becomes 1.2. For a looping last entry `endTime` is one pass, so the new entry starts near
    // the end of the first loop.
    if (delay <= 0)
        delay = last != nullptr ? delay + last->endTime - AnimationStateData_GetMix(self->data, last->animation, animation)
                                : 0;
    entry->delay = delay;
    return entry;
}

TrackEntry* AnimationState_AddAnimationByName(AnimationState* self, int32_t trackIndex, const char* animationName,
                                              int32_t loop, float delay)
{
    if (animationName == nullptr) return nullptr;
    Animation* animation = SkeletonData_FindAnimation(self->data->skeletonData, animationName);
    return AnimationState_AddAnimation(self, trackIndex, animation, loop, delay);
}

TrackEntry* AnimationState_GetCurrent(const AnimationState* self, int32_t trackIndex)
{
    return trackIndex >= 0 && trackIndex < self->tracksCount ? self->tracks[trackIndex] : nullptr;
}

void AnimationState_ClearTrack(AnimationState* self, int32_t trackIndex)
{
    TrackEntry* current = AnimationState_GetCurrent(self, trackIndex);
    if (current == nullptr) return;
    // A listener that set another entry has already disposed or taken over
    // this one.
    if (!Notify(self, trackIndex, current, ANIMATION_END, nullptr, 0)) return;
    // Emptied before the disposal, so the dispose hook never runs while the track still points at
    // a freed entry.
    self->tracks[trackIndex] = nullptr;
    AnimationState_DisposeAllEntries(self, current);
}

void AnimationState_ClearTracks(AnimationState* self)
{
    for (int32_t i = 0; i < self->tracksCount; ++i) AnimationState_ClearTrack(self, i);
    // With the count at 0, the next AnimationState_ExpandToIndex allocates a fresh table and frees
    // this one, even for track 0.
    self->tracksCount = 0;
}

// The index must not be negative; the callers here check it first. With 2 tracks, asking for index
// 5 makes a table of 6: two slots copied and the rest relied on to be zeroed.
TrackEntry* AnimationState_ExpandToIndex(AnimationState* self, int32_t trackIndex)
{
    if (trackIndex < self->tracksCount) return self->tracks[trackIndex];
    TrackEntry** tracks = SKELETAL_TABLE(TrackEntry*, size_t(trackIndex) + 1);
    if (tracks == nullptr) return nullptr;
    if (self->tracksCount > 0) memcpy(tracks, self->tracks, sizeof(TrackEntry*) * size_t(self->tracksCount));
    Skeletal_Free(self->tracks);
    self->tracks = tracks;
    self->tracksCount = trackIndex + 1;
    return nullptr;
}

void AnimationState_DisposeAllEntries(AnimationState* self, TrackEntry* entry)
{
    while (entry != nullptr) {
        // Read before the entry is freed. The hook disposes one entry and its `previous`, never
        // its `next`.
        TrackEntry* next = entry->next;
        self->disposeTrackEntry(entry);
        entry = next;
    }
}

// ------------------------------------------------------------- entries ---

TrackEntry* TrackEntry_Create(AnimationState* state)
{
    TrackEntry* self = SKELETAL_NEW(TrackEntry);
    if (self == nullptr) return nullptr;
    self->state = state;
    self->timeScale = 1;
    // Lying before time 0, it lets even a one-shot of zero length complete on its first apply.
    self->lastTime = -1;
    self->mix = 1;
    return self;
}

// Reads the hook from `entry->state`, so the state must outlive its entries. The queue behind the
// entry is left alone; AnimationState_DisposeAllEntries walks that.
void TrackEntry_Dispose(TrackEntry* entry)
{
    if (entry->previous != nullptr) entry->state->disposeTrackEntry(entry->previous);
    Skeletal_Free(entry);
}
