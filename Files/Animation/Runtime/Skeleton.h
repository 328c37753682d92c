// One posable instance of shared skeleton data: its bones, slots, draw
// order, constraints and skin, and the update cache that poses them.
//
// The update cache is the flat, ordered list of steps that
// Skeleton_UpdateWorldTransform runs: every bone and constraint comes after
// everything it reads, and a bone below a constrained bone runs again after
// the constraint, so one bone may appear several times.
#pragma once

#include <cstdint>

struct Attachment;
struct Bone;
struct BoneData;
struct IkConstraint;
struct PathConstraint;
struct SkeletonData;
struct Skin;
struct Slot;
struct TransformConstraint;

enum UpdateCacheKind : int32_t {
    UPDATE_CACHE_BONE = 0,
    UPDATE_CACHE_IK_CONSTRAINT = 1,
    UPDATE_CACHE_PATH_CONSTRAINT = 2,
    UPDATE_CACHE_TRANSFORM_CONSTRAINT = 3,
};

struct UpdateCacheEntry {
    int32_t kind;  // UpdateCacheKind
    void* object;  // the bone or constraint
};

struct Skeleton {
    SkeletonData* data;  // shared, outlives the skeleton
    int32_t bonesCount;
    Bone** bones;  // index = bone definition index
    Bone* root;    // the first bone; none without bones
    int32_t slotsCount;
    Slot** slots;  // index = slot definition index
    Slot** drawOrder;
    int32_t ikConstraintsCount;
    IkConstraint** ikConstraints;
    IkConstraint** ikConstraintsSorted;  // by hierarchy level, made by the cache
    int32_t transformConstraintsCount;
    TransformConstraint** transformConstraints;
    int32_t pathConstraintsCount;
    PathConstraint** pathConstraints;
    Skin* skin;  // borrowed from the data; none for none
    float r, g, b, a;
    float time;  // advanced by Skeleton_Update; attachment ages are measured against it
    int32_t flipX, flipY;
    float x, y;  // added to world vertices by the attachments
    int32_t updateCacheCount;
    int32_t updateCacheCapacity;
    UpdateCacheEntry* updateCache;
};

// In the setup pose with its update cache built; world transforms come with
// the first Skeleton_UpdateWorldTransform. None when memory runs out.
Skeleton* Skeleton_Create(SkeletonData* data);
void Skeleton_Dispose(Skeleton* self);

void Skeleton_UpdateCache(Skeleton* self);
void Skeleton_UpdateWorldTransform(Skeleton* self);

void Skeleton_SetToSetupPose(Skeleton* self);
// Bones to their setup pose, constraints to their definitions' mixes.
void Skeleton_SetBonesToSetupPose(Skeleton* self);
// The draw order back to slot order and every slot to its setup pose.
void Skeleton_SetSlotsToSetupPose(Skeleton* self);

// The first of the name, by byte comparison; none or -1 when there is none.
Bone* Skeleton_FindBone(const Skeleton* self, const char* boneName);
int32_t Skeleton_FindBoneIndex(const Skeleton* self, const char* boneName);
Slot* Skeleton_FindSlot(const Skeleton* self, const char* slotName);
int32_t Skeleton_FindSlotIndex(const Skeleton* self, const char* slotName);
IkConstraint* Skeleton_FindIkConstraint(const Skeleton* self, const char* constraintName);
TransformConstraint* Skeleton_FindTransformConstraint(const Skeleton* self, const char* constraintName);
PathConstraint* Skeleton_FindPathConstraint(const Skeleton* self, const char* constraintName);
// A new table of the bones named as the definitions (none entries for names
// the skeleton lacks), as constraints find theirs; none for no definitions.
Bone** Skeleton_FindBones(const Skeleton* self, BoneData* const* definitions, int32_t count);

// A new skin takes over the slots that show the old skin's attachments;
// without an old skin, slots get the new skin's setup attachments. None
// clears the skin and leaves every attachment.
void Skeleton_SetSkin(Skeleton* self, Skin* skin);
// 0, changing nothing, for a name that names no skin; none clears the skin.
int32_t Skeleton_SetSkinByName(Skeleton* self, const char* skinName);

// The attachment of the current skin, else of the default skin; none for
// slot -1 or when neither has it.
Attachment* Skeleton_GetAttachmentForSlotName(const Skeleton* self, const char* slotName,
                                              const char* attachmentName);
Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* self, int32_t slotIndex, const char* attachmentName);
// Shows the named attachment (none for nothing) on the first slot of the
// name; 0, changing nothing, when the slot or the attachment is not found.
int32_t Skeleton_SetAttachment(Skeleton* self, const char* slotName, const char* attachmentName);

void Skeleton_Update(Skeleton* self, float delta);
