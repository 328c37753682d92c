/*
 * Stores cross-fade durations in a two-level linked list: one node for each animation faded from,
 * each holding a list of the animations faded to. Setting a mix finds or adds the node at both
 * levels, and looking one up walks the same path and falls back to the default. Animations are
 * matched by pointer, and a pair has a direction: a mix from A to B says nothing about B to A.
 */
#include "Animation/Runtime/AnimationStateData.h"

#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/extension.h"

namespace {
constexpr const char* kSkeletalModule = "Files/Animation/Runtime/AnimationStateData";
}  // namespace

ToEntry* ToEntry_Create(Animation* to, float duration)
{
    ToEntry* self = SKELETAL_NEW(ToEntry);
    if (self == nullptr) return nullptr;
    self->animation = to;
    self->duration = duration;
    return self;
}

void ToEntry_Dispose(ToEntry* self) { Skeletal_Free(self); }

FromEntry* FromEntry_Create(Animation* from)
{
    FromEntry* self = SKELETAL_NEW(FromEntry);
    if (self != nullptr) self->animation = from;
    return self;
}

void FromEntry_Dispose(FromEntry* self) { Skeletal_Free(self); }

AnimationStateData* AnimationStateData_Create(SkeletonData* skeletonData)
{
    AnimationStateData* self = SKELETAL_NEW(AnimationStateData);
    // `defaultMix` and `entries` are not set here and rely on zeroed memory, so a new table has no
    // pairs.
    if (self != nullptr) self->skeletonData = skeletonData;
    return self;
}

void AnimationStateData_Dispose(AnimationStateData* self)
{
    if (self == nullptr) return;
    for (FromEntry* from = self->entries; from != nullptr;) {
        for (ToEntry* to = from->toEntries; to != nullptr;) {
            // Both loops read the next link before freeing the node that holds it.
            ToEntry* next = to->next;
            ToEntry_Dispose(to);
            to = next;
        }
        FromEntry* next = from->next;
        FromEntry_Dispose(from);
        from = next;
    }
    Skeletal_Free(self);
}

// Running out of memory leaves the pair unset without telling the caller. A from node added just
// before such a failure stays with an empty list, which lookups pass over.
void AnimationStateData_SetMix(AnimationStateData* self, Animation* from, Animation* to, float duration)
{
    FromEntry* fromEntry = self->entries;
    while (fromEntry != nullptr && fromEntry->animation != from) fromEntry = fromEntry->next;
    if (fromEntry == nullptr) {
        fromEntry = FromEntry_Create(from);
        if (fromEntry == nullptr) return;
        fromEntry->next = self->entries;
        self->entries = fromEntry;
    }
    ToEntry* toEntry = fromEntry->toEntries;
    while (toEntry != nullptr && toEntry->animation != to) toEntry = toEntry->next;
    if (toEntry != nullptr) {
        // Overwriting in place keeps one node per pair, so a lookup cannot meet an outdated
        // duration.
        toEntry->duration = duration;
        return;
    }
    toEntry = ToEntry_Create(to, duration);
    if (toEntry == nullptr) return;
    toEntry->next = fromEntry->toEntries;
    fromEntry->toEntries = toEntry;
}

void AnimationStateData_SetMixByName(AnimationStateData* self, const char* fromName, const char* toName,
                                     float duration)
{
    if (fromName == nullptr || toName == nullptr) return;
    Animation* from = SkeletonData_FindAnimation(self->skeletonData, fromName);
    Animation* to = SkeletonData_FindAnimation(self->skeletonData, toName);
    if (from != nullptr && to != nullptr) AnimationStateData_SetMix(self, from, to, duration);
}

// A stored 0 counts as a match and beats the default: with a default of 0.2 and a stored 0 the
// result is 0, and the animation state then switches without a fade.
float AnimationStateData_GetMix(const AnimationStateData* self, const Animation* from, const Animation* to)
{
    for (const FromEntry* fromEntry = self->entries; fromEntry != nullptr; fromEntry = fromEntry->next) {
        if (fromEntry->animation != from) continue;
        for (const ToEntry* toEntry = fromEntry->toEntries; toEntry != nullptr; toEntry = toEntry->next)
            if (toEntry->animation == to) return toEntry->duration;
    }
    return self->defaultMix;
}
