/*
 * Creates, frees and searches the record that holds a skeleton's definitions. The lookups are
 * linear scans through one pair of templates, over a table and its count, so they see just the
 * entries counted so far; the JSON reader relies on that while it is still filling the tables.
 * Disposal walks the same counts, which lets half-read data be freed like finished data, provided
 * a count is raised only after its entry is stored.
 */
#include "Animation/Runtime/SkeletonData.h"

#include <cstring>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/SkeletonData";

// Every definition kind has a `name`; the first equal one wins.
template <typename T>
int32_t IndexOfName(T* const* table, int32_t count, const char* name)
{
    // An empty slot in the table is skipped, but `name` itself goes straight to strcmp and must
    // not be null.
    for (int32_t i = 0; i < count; ++i)
        if (table[i] != nullptr && strcmp(table[i]->name, name) == 0) return i;
    return -1;
}

template <typename T>
T* FindByName(T* const* table, int32_t count, const char* name)
{
    const int32_t index = IndexOfName(table, count, name);
    return index < 0 ? nullptr : table[index];
}

template <typename T>
void DisposeTable(T** table, int32_t count, void (*dispose)(T*))
{
    // Entries first, then the array that holds their pointers.
    for (int32_t i = 0; i < count; ++i) dispose(table[i]);
    Skeletal_Free(table);
}

}  // namespace

// Sets no field itself, so the empty tables and zero counts rest on what SKELETAL_NEW hands out.
SkeletonData* SkeletonData_Create() { return SKELETAL_NEW(SkeletonData); }

void SkeletonData_Dispose(SkeletonData* self)
{
    // A read that ran out of memory before it had any data ends here with null.
    if (self == nullptr) return;
    DisposeTable(self->bones, self->bonesCount, BoneData_Dispose);
    DisposeTable(self->slots, self->slotsCount, SlotData_Dispose);
    // `defaultSkin` is not freed by itself because it also stands in `skins`; a second dispose
    // would free it twice.
    DisposeTable(self->skins, self->skinsCount, Skin_Dispose);
    DisposeTable(self->events, self->eventsCount, EventData_Dispose);
    DisposeTable(self->animations, self->animationsCount, Animation_Dispose);
    DisposeTable(self->ikConstraints, self->ikConstraintsCount, IkConstraintData_Dispose);
    DisposeTable(self->transformConstraints, self->transformConstraintsCount, TransformConstraintData_Dispose);
    DisposeTable(self->pathConstraints, self->pathConstraintsCount, PathConstraintData_Dispose);
    Skeletal_Free(self->hash);
    Skeletal_Free(self->version);
    Skeletal_Free(self);
}

BoneData* SkeletonData_FindBone(const SkeletonData* self, const char* boneName)
{
    return FindByName(self->bones, self->bonesCount, boneName);
}

int32_t SkeletonData_FindBoneIndex(const SkeletonData* self, const char* boneName)
{
    return IndexOfName(self->bones, self->bonesCount, boneName);
}

SlotData* SkeletonData_FindSlot(const SkeletonData* self, const char* slotName)
{
    return FindByName(self->slots, self->slotsCount, slotName);
}

// The -1 for an unknown slot is also used as a key: the JSON reader files the attachments of such
// a slot under it.
int32_t SkeletonData_FindSlotIndex(const SkeletonData* self, const char* slotName)
{
    return IndexOfName(self->slots, self->slotsCount, slotName);
}

Skin* SkeletonData_FindSkin(const SkeletonData* self, const char* skinName)
{
    return FindByName(self->skins, self->skinsCount, skinName);
}

EventData* SkeletonData_FindEvent(const SkeletonData* self, const char* eventName)
{
    return FindByName(self->events, self->eventsCount, eventName);
}

Animation* SkeletonData_FindAnimation(const SkeletonData* self, const char* animationName)
{
    return FindByName(self->animations, self->animationsCount, animationName);
}

IkConstraintData* SkeletonData_FindIkConstraint(const SkeletonData* self, const char* constraintName)
{
    return FindByName(self->ikConstraints, self->ikConstraintsCount, constraintName);
}

TransformConstraintData* SkeletonData_FindTransformConstraint(const SkeletonData* self, const char* constraintName)
{
    return FindByName(self->transformConstraints, self->transformConstraintsCount, constraintName);
}

PathConstraintData* SkeletonData_FindPathConstraint(const SkeletonData* self, const char* constraintName)
{
    return FindByName(self->pathConstraints, self->pathConstraintsCount, constraintName);
}
