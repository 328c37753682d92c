// Plays animations on a skeleton on numbered tracks.
//
// Each track has a current entry (an animation with its own time, loop flag
// and time scale), a queue of entries behind it through `next`, and
// possibly the entry it is cross-fading from (`previous`, owned by it).
// Update advances the times and starts queued entries; apply poses the
// skeleton and tells the listeners of starts, ends, completions and keyed
// events. Listeners run inside update and apply and may change the state:
// apply notices when a track's entry was replaced and leaves that track.
#pragma once

#include <cstdint>

struct Animation;
struct AnimationState;
struct AnimationStateData;
struct Event;
struct Skeleton;

enum EventType : int32_t {
    ANIMATION_START = 0,
    ANIMATION_END = 1,
    ANIMATION_COMPLETE = 2,
    ANIMATION_EVENT = 3,
};

// (state, track index, EventType, the event for ANIMATION_EVENT else none,
// the loop count for ANIMATION_COMPLETE else 0)
using AnimationStateListener = void (*)(AnimationState* state, int32_t trackIndex, int32_t type, Event* event,
                                        int32_t loopCount);

struct TrackEntry {
    AnimationState* state;
    TrackEntry* next;      // queued after this one
    TrackEntry* previous;  // being mixed out; owned
    Animation* animation;
    int32_t loop;
    float delay;     // seconds after the entry before's last time at which this one starts
    float time;      // seconds
    float lastTime;  // the time of the last apply; -1 before the first
    float endTime;   // the animation's duration when the entry was made
    float timeScale;
    AnimationStateListener listener;  // none for none
    float mixTime, mixDuration;       // seconds mixed so far and in all, from `previous`
    float mix;                        // the entry's own weight
    void* rendererObject;             // left to users
};

// The fired-events table starts with this many entries and grows to hold
// every event one apply of an animation can fire.
constexpr int32_t kAnimationStateEvents = 64;

struct AnimationState {
    AnimationStateData* data;  // borrowed
    float timeScale;
    AnimationStateListener listener;  // none for none
    int32_t tracksCount;
    TrackEntry** tracks;  // owned; none entries for empty tracks
    void* rendererObject;  // left to users
    Event** events;        // owned table; the events belong to their timelines
    int32_t eventsCapacity;
    TrackEntry* (*createTrackEntry)(AnimationState* self);
    void (*disposeTrackEntry)(TrackEntry* entry);
};

AnimationState* AnimationState_Create(AnimationStateData* data);
// Every track's entries, the tables and the state; not the data.
void AnimationState_Dispose(AnimationState* self);

void AnimationState_Update(AnimationState* self, float delta);
void AnimationState_Apply(AnimationState* self, Skeleton* skeleton);

// Replaces the track's queue and makes a new looping or one-shot entry of
// the animation current, mixing from the entry it replaces. None, changing
// nothing, for no animation or a negative track; none too when a start
// listener has already replaced the entry.
TrackEntry* AnimationState_SetAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop);
// None, changing nothing, when the name names no animation.
TrackEntry* AnimationState_SetAnimationByName(AnimationState* self, int32_t trackIndex, const char* animationName,
                                              int32_t loop);
// Queues an entry after the track's last, starting `delay` seconds after the
// last one's start; a delay of 0 or less counts from the last one's end less
// their mix. On an empty track the entry becomes current at once, without
// notifications or mixing. None, changing nothing, for no animation or a
// negative track.
TrackEntry* AnimationState_AddAnimation(AnimationState* self, int32_t trackIndex, Animation* animation, int32_t loop,
                                        float delay);
TrackEntry* AnimationState_AddAnimationByName(AnimationState* self, int32_t trackIndex, const char* animationName,
                                              int32_t loop, float delay);
// None for a track outside the table; the table does not grow.
TrackEntry* AnimationState_GetCurrent(const AnimationState* self, int32_t trackIndex);
// Tells the listeners of the end, then empties the track and disposes its
// entries. A listener that puts another entry on the track keeps it there.
void AnimationState_ClearTrack(AnimationState* self, int32_t trackIndex);
// Every track, then no tracks; the table stays allocated.
void AnimationState_ClearTracks(AnimationState* self);
// The track's current entry; for a track beyond the table, the table grown
// to hold it and none.
TrackEntry* AnimationState_ExpandToIndex(AnimationState* self, int32_t trackIndex);
// The entry and every entry queued after it.
void AnimationState_DisposeAllEntries(AnimationState* self, TrackEntry* entry);

// Time scale 1, last time -1, mix 1.
TrackEntry* TrackEntry_Create(AnimationState* state);
// Its `previous` through the state's dispose hook, then the entry.
void TrackEntry_Dispose(TrackEntry* entry);
