// The mix durations of an animation state: for a pair of animations, how
// long the cross-fade from the first to the second takes, else a default.
#pragma once

#include <cstdint>

struct Animation;
struct SkeletonData;

struct ToEntry {
    Animation* animation;  // borrowed
    float duration;        // seconds
    ToEntry* next;
};

struct FromEntry {
    Animation* animation;  // borrowed
    ToEntry* toEntries;    // newest first
    FromEntry* next;
};

struct AnimationStateData {
    SkeletonData* skeletonData;  // borrowed
    float defaultMix;            // seconds, 0 at creation
    FromEntry* entries;          // newest first
};

AnimationStateData* AnimationStateData_Create(SkeletonData* skeletonData);
// Frees every entry, not the animations.
void AnimationStateData_Dispose(AnimationStateData* self);
void AnimationStateData_SetMix(AnimationStateData* self, Animation* from, Animation* to, float duration);
// Changes nothing when either name names no animation of the skeleton data.
void AnimationStateData_SetMixByName(AnimationStateData* self, const char* fromName, const char* toName,
                                     float duration);
// The duration stored for the pair, else the default.
float AnimationStateData_GetMix(const AnimationStateData* self, const Animation* from, const Animation* to);

ToEntry* ToEntry_Create(Animation* to, float duration);
void ToEntry_Dispose(ToEntry* self);
FromEntry* FromEntry_Create(Animation* from);
void FromEntry_Dispose(FromEntry* self);
