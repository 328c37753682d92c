// The shared, read-only description of a skeleton: bones with their setup
// pose, slots in setup draw order, skins, events, animations and
// constraints. It owns every definition; cross references between them are
// borrowed pointers into the same data.
#pragma once

#include <cstdint>

struct Animation;
struct BoneData;
struct EventData;
struct IkConstraintData;
struct PathConstraintData;
struct Skin;
struct SlotData;
struct TransformConstraintData;

struct SkeletonData {
    char* version;
    char* hash;
    float width, height;
    int32_t bonesCount;
    BoneData** bones;  // a parent always before its children
    int32_t slotsCount;
    SlotData** slots;
    int32_t skinsCount;
    Skin** skins;
    Skin* defaultSkin;  // the skin named "default", also in skins
    int32_t eventsCount;
    EventData** events;
    int32_t animationsCount;
    Animation** animations;
    int32_t ikConstraintsCount;
    IkConstraintData** ikConstraints;
    int32_t transformConstraintsCount;
    TransformConstraintData** transformConstraints;
    int32_t pathConstraintsCount;
    PathConstraintData** pathConstraints;
};

SkeletonData* SkeletonData_Create();
// Frees every definition and table; skeletons made from the data go first.
void SkeletonData_Dispose(SkeletonData* self);

// Lookups by exact, case-sensitive name: the first of the name in table
// order; none (or -1) when there is none.
BoneData* SkeletonData_FindBone(const SkeletonData* self, const char* boneName);
int32_t SkeletonData_FindBoneIndex(const SkeletonData* self, const char* boneName);
SlotData* SkeletonData_FindSlot(const SkeletonData* self, const char* slotName);
int32_t SkeletonData_FindSlotIndex(const SkeletonData* self, const char* slotName);
Skin* SkeletonData_FindSkin(const SkeletonData* self, const char* skinName);
EventData* SkeletonData_FindEvent(const SkeletonData* self, const char* eventName);
Animation* SkeletonData_FindAnimation(const SkeletonData* self, const char* animationName);
IkConstraintData* SkeletonData_FindIkConstraint(const SkeletonData* self, const char* constraintName);
TransformConstraintData* SkeletonData_FindTransformConstraint(const SkeletonData* self, const char* constraintName);
PathConstraintData* SkeletonData_FindPathConstraint(const SkeletonData* self, const char* constraintName);
