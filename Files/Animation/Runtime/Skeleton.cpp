/*
 * Builds a posable skeleton from shared definitions and keeps the ordered step list that poses it.
 * Creation makes bones, then slots, then constraints, since the later kinds refer to the earlier
 * ones, and ends by building the update cache. The cache builder takes IK, path and transform
 * constraints in that order, uses the sorted flag on bones to tell which are already queued, and
 * sweeps up the remaining bones last. Posing then replays the list, so a change of pose needs no
 * rebuild. Lookups, skins and attachments work on the same tables and leave the cache alone.
 */
#include "Animation/Runtime/Skeleton.h"

#include <cstring>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/IkConstraint.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/PathConstraint.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/TransformConstraint.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "Animation/Runtime/VertexAttachment.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Skeleton";

// ---------------------------------------------------------------- creation

// Bones in definition order, then every bone's children table, exactly as
// long as its count of children, filled in bone order.
bool CreateBones(Skeleton* self)
{
    const SkeletonData* data = self->data;
    const int32_t count = data->bonesCount;
    self->bones = SKELETAL_TABLE(Bone*, count);
    // The counters are incremented below without being set first, so the table has to come zeroed.
    // For four bones with parents none, 0, 0 and 1 the counts end as 2, 1, 0, 0.
    int32_t* childCounts = SKELETAL_TABLE(int32_t, count);
    // Failures travel through this flag instead of early returns, so that the temporary counts are
    // freed on either outcome. With no bones, null tables are not a failure.
    bool made = count <= 0 || (self->bones != nullptr && childCounts != nullptr);
    // Set before the bones exist, so that after a failure part way Skeleton_Dispose still walks
    // the whole table.
    if (made && count > 0) self->bonesCount = count;
    for (int32_t i = 0; made && i < self->bonesCount; ++i) {
        const BoneData* parentData = data->bones[i]->parent;
        // A parent stands before its children; anything else is no parent.
        const bool hasParent = parentData != nullptr && parentData->index >= 0 && parentData->index < i;
        self->bones[i] = Bone_Create(data->bones[i], self, hasParent ? self->bones[parentData->index] : nullptr);
        made = self->bones[i] != nullptr;
        if (made && hasParent) ++childCounts[parentData->index];
    }
    // The children tables wait until the counts are final, because a child may stand anywhere
    // after its parent. A leaf may keep a null table.
    for (int32_t i = 0; made && i < self->bonesCount; ++i) {
        self->bones[i]->children = SKELETAL_TABLE(Bone*, childCounts[i]);
        made = childCounts[i] == 0 || self->bones[i]->children != nullptr;
    }
    for (int32_t i = 0; made && i < self->bonesCount; ++i) {
        Bone* parent = self->bones[i]->parent;
        // childrenCount doubles as the write position, so it has to start at zero, and it ends at
        // the counted length. In the example above, bone 0 receives bones 1 and 2 in that order.
        if (parent != nullptr) parent->children[parent->childrenCount++] = self->bones[i];
    }
    Skeletal_Free(childCounts);
    // The root is simply the first bone. Later bones can also lack a parent, so it need not be an
    // ancestor of all the others.
    self->root = self->bonesCount > 0 ? self->bones[0] : nullptr;
    return made;
}

// Slots in definition order, each in its setup pose; no skin is set yet, so
// setup attachments come from the default skin only.
bool CreateSlots(Skeleton* self)
{
    const SkeletonData* data = self->data;
    const int32_t count = data->slotsCount;
    self->slots = SKELETAL_TABLE(Slot*, count);
    self->drawOrder = SKELETAL_TABLE(Slot*, count);
    // Without slots the tables may be null and that is success, so this test has to come before
    // the null check.
    if (count <= 0) return true;
    if (self->slots == nullptr || self->drawOrder == nullptr) return false;
    self->slotsCount = count;
    for (int32_t i = 0; i < count; ++i) {
        // The index is checked against the bones this skeleton really has, which is why
        // CreateBones must have run first.
        const int32_t boneIndex = data->slots[i]->boneData->index;
        if (boneIndex < 0 || boneIndex >= self->bonesCount) return false;
        self->slots[i] = Slot_Create(data->slots[i], self->bones[boneIndex]);
        if (self->slots[i] == nullptr) return false;
    }
    // The draw order holds the same Slot pointers as the slots table; it owns the table but not
    // the slots.
    memcpy(self->drawOrder, self->slots, sizeof(Slot*) * size_t(count));
    return true;
}

// One constraint per definition, in definition order.
template <typename Constraint, typename Definition>
bool CreateConstraints(Skeleton* self, Constraint*** table, int32_t* count, Definition* const* definitions,
                       int32_t definitionsCount, Constraint* (*create)(Definition*, const Skeleton*))
{
    *table = SKELETAL_TABLE(Constraint*, definitionsCount);
    if (definitionsCount <= 0) return true;
    // The count is still untouched here, so a missing table is not walked when the skeleton is
    // disposed of.
    if (*table == nullptr) return false;
    *count = definitionsCount;
    for (int32_t i = 0; i < definitionsCount; ++i) {
        (*table)[i] = create(definitions[i], self);
        // The count already has its full value at this point, so the entries not reached are
        // passed to the dispose function as well.
        if ((*table)[i] == nullptr) return false;
    }
    return true;
}

// Needs the bones and slots in place, because the create functions receive the skeleton to find
// their parts in. The sorted IK table is allocated here but filled by SortIkConstraintsByLevel
// during the cache build. The chained calls stop at the first failure and leave the later tables
// unmade.
bool CreateAllConstraints(Skeleton* self)
{
    const SkeletonData* data = self->data;
    self->ikConstraintsSorted = SKELETAL_TABLE(IkConstraint*, data->ikConstraintsCount);
    if (data->ikConstraintsCount > 0 && self->ikConstraintsSorted == nullptr) return false;
    return CreateConstraints(self, &self->ikConstraints, &self->ikConstraintsCount, data->ikConstraints,
                             data->ikConstraintsCount, IkConstraint_Create) &&
           CreateConstraints(self, &self->transformConstraints, &self->transformConstraintsCount,
                             data->transformConstraints, data->transformConstraintsCount,
                             TransformConstraint_Create) &&
           CreateConstraints(self, &self->pathConstraints, &self->pathConstraintsCount, data->pathConstraints,
                             data->pathConstraintsCount, PathConstraint_Create);
}

// Frees an owning table: first the objects in it, then the table itself. After a failed creation
// some entries may be null, so the dispose function passed in has to accept null.
template <typename T>
void DisposeTable(T** table, int32_t count, void (*dispose)(T*))
{
    for (int32_t i = 0; i < count; ++i) dispose(table[i]);
    Skeletal_Free(table);
}

// Every instance kind reaches its name through its definition; the first
// equal one wins.
template <typename T>
int32_t IndexOfName(T* const* table, int32_t count, const char* name)
{
    // strcmp needs real strings, so neither the name sought nor the name in a definition may be
    // null.
    for (int32_t i = 0; i < count; ++i)
        if (strcmp(table[i]->data->name, name) == 0) return i;
    return -1;
}

// Goes through IndexOfName, so that a search for an object and a search for its index pick the
// same one of several equal names. An index of -1 becomes null.
template <typename T>
T* FindByName(T* const* table, int32_t count, const char* name)
{
    const int32_t index = IndexOfName(table, count, name);
    return index < 0 ? nullptr : table[index];
}

// ------------------------------------------------------------ update cache

// The state of one build of the update cache: a work stack with room for
// every bone, so that deep hierarchies are walked without recursion.
struct SCacheBuild {
    Skeleton* skeleton;
    // One place per bone is enough: a bone has a single parent, so one descent in SortReset pushes
    // it at most once. Null when its allocation failed.
    Bone** stack;
};

// A full cache doubles, through the runtime's hooks; a step that finds no
// memory is dropped.
void AppendStep(Skeleton* self, UpdateCacheKind kind, void* object)
{
    if (self->updateCacheCount == self->updateCacheCapacity) {
        // The first reservation has room for one step per bone and constraint, and bones that run
        // again can exceed it. A full cache of 6 grows to 12; one without any room starts at 4.
        const int32_t capacity = self->updateCacheCapacity > 0 ? self->updateCacheCapacity * 2 : 4;
        UpdateCacheEntry* grown = SKELETAL_TABLE(UpdateCacheEntry, capacity);
        // Returning before anything is replaced keeps the old steps and their count usable.
        if (grown == nullptr) return;
        // With no steps yet the old table may be null, so there is nothing to copy. The copy has
        // to precede the free.
        if (self->updateCacheCount > 0)
            memcpy(grown, self->updateCache, sizeof(UpdateCacheEntry) * size_t(self->updateCacheCount));
        Skeletal_Free(self->updateCache);
        self->updateCache = grown;
        self->updateCacheCapacity = capacity;
    }
    self->updateCache[self->updateCacheCount++] = {kind, object};
}

// The bone after every unsorted ancestor, topmost first. The chain is
// appended from the bone upwards and then turned round in place.
void SortBone(Skeleton* self, Bone* bone)
{
    // Remembers where this chain begins, so that the reversal leaves earlier steps in place.
    const int32_t first = self->updateCacheCount;
    // The climb stops at the first ancestor already sorted. With a root that is sorted and a chain
    // root, a, b, the call for b appends b, a and the swap makes that a, b. A null bone appends
    // nothing, so callers can pass a missing target straight in.
    for (; bone != nullptr && !bone->sorted; bone = bone->parent) {
        bone->sorted = 1;
        AppendStep(self, UPDATE_CACHE_BONE, bone);
    }
    for (int32_t i = first, j = self->updateCacheCount - 1; i < j; ++i, --j) {
        const UpdateCacheEntry swap = self->updateCache[i];
        self->updateCache[i] = self->updateCache[j];
        self->updateCache[j] = swap;
    }
}

// Each bone of the table, and below it every child of a bone that was
// sorted, becomes unsorted, so that bones under a constraint run again after
// it.
void SortReset(SCacheBuild* build, Bone* const* bones, int32_t count)
{
    // Without a stack the flags stay as they are, and sorted bones below a constraint are not
    // queued a second time.
    if (build->stack == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        if (bones[i] == nullptr) continue;
        int32_t top = 0;
        build->stack[top++] = bones[i];
        while (top > 0) {
            Bone* bone = build->stack[--top];
            // The flag is read before it is cleared. A bone that is already unsorted ends the
            // descent, and its children are not visited through it.
            if (bone->sorted)
                for (int32_t c = 0; c < bone->childrenCount; ++c) build->stack[top++] = bone->children[c];
            bone->sorted = 0;
        }
    }
}

// Sets the flag without appending a step, so that bones a constraint has just handled are not
// queued again by a later SortBone. Null entries, left by names that were not found, are skipped.
void MarkSorted(Bone* const* bones, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (bones[i] != nullptr) bones[i]->sorted = 1;
}

// The depth of a bone: 0 for one without a parent, 1 for its children, and 0 for null as well.
int32_t AncestorCount(const Bone* bone)
{
    int32_t level = 0;
    for (; bone != nullptr && bone->parent != nullptr; bone = bone->parent) ++level;
    return level;
}

// By level, moving each constraint left past every one of the same or a
// higher level, so that constraints of one level end in reverse order.
void SortIkConstraintsByLevel(Skeleton* self)
{
    IkConstraint** sorted = self->ikConstraintsSorted;
    for (int32_t i = 0; i < self->ikConstraintsCount; ++i) {
        IkConstraint* constraint = self->ikConstraints[i];
        // The level is stored before the shifting loop, because later rounds compare against the
        // levels of constraints already placed.
        constraint->level = AncestorCount(constraint->bonesCount > 0 ? constraint->bones[0] : nullptr);
        int32_t j = i - 1;
        // An insertion sort. For A, B, C with levels 2, 0, 2 the table goes A, then B A, then B C
        // A: C passes A, which has the same level, and stops at B.
        for (; j >= 0 && sorted[j]->level >= constraint->level; --j) sorted[j + 1] = sorted[j];
        sorted[j + 1] = constraint;
    }
}

// Queues the IK steps from the top of the hierarchy down, so that a constraint higher up has run
// before one that hangs below it. For each, the target and the first bone with their ancestors
// come before the step, and the bones under the first one are released to run after it.
void SortIkConstraints(SCacheBuild* build)
{
    Skeleton* self = build->skeleton;
    SortIkConstraintsByLevel(self);
    for (int32_t i = 0; i < self->ikConstraintsCount; ++i) {
        IkConstraint* constraint = self->ikConstraintsSorted[i];
        SortBone(self, constraint->target);
        Bone* parent = constraint->bonesCount > 0 ? constraint->bones[0] : nullptr;
        SortBone(self, parent);
        AppendStep(self, UPDATE_CACHE_IK_CONSTRAINT, constraint);
        // The first bone itself keeps its flag; just the bones beneath it are released.
        if (parent != nullptr) SortReset(build, parent->children, parent->childrenCount);
        // The last bone of the chain was released by the reset when there are two, so it is marked
        // again. With bones upper and lower and a hand below, lower gets no further bone step from
        // this reset, while hand is queued after the constraint.
        if (constraint->bonesCount > 0) MarkSorted(&constraint->bones[constraint->bonesCount - 1], 1);
    }
}

// The bones a path attachment's vertices hang on: the slot's bone for a
// plain one, each listed bone for a weighted one.
void SortPathAttachmentBones(Skeleton* self, const Attachment* attachment, Bone* slotBone)
{
    if (attachment == nullptr || attachment->type != ATTACHMENT_PATH) return;
    const VertexAttachment* path = static_cast<const VertexAttachment*>(attachment);
    if (path->bones == nullptr) {
        SortBone(self, slotBone);
        return;
    }
    // The list is runs of a length followed by that many bone indices, and bonesCount is the
    // length of the whole list. For 2, 0, 3, 1, 5 the first run ends at 3 and gives bones 0 and 3,
    // the second ends at 5 and gives bone 5. A run that claims more than the list holds stops at
    // its end.
    for (int32_t i = 0; i < path->bonesCount;) {
        const int32_t end = i + 1 + path->bones[i];
        for (++i; i < end && i < path->bonesCount; ++i) {
            const int32_t index = path->bones[i];
            if (index >= 0 && index < self->bonesCount) SortBone(self, self->bones[index]);
        }
    }
}

// Walks the skin's linked entries and takes those of one slot. Entries that are not paths fall out
// in SortPathAttachmentBones.
void SortPathSkinBones(Skeleton* self, const Skin* skin, int32_t slotIndex, Bone* slotBone)
{
    for (const SkinEntry* entry = skin->entries; entry != nullptr; entry = entry->next)
        if (entry->slotIndex == slotIndex) SortPathAttachmentBones(self, entry->attachment, slotBone);
}

// Everything a path may hang on comes first: the path bones of the target
// slot in the current skin, the default skin, every skin, and the attachment
// the slot shows.
void SortPathConstraintTarget(Skeleton* self, const Slot* slot)
{
    const SkeletonData* data = self->data;
    const int32_t slotIndex = slot->data->index;
    // The same skin can turn up again in the loop over all skins. That adds no steps, because
    // SortBone ignores bones already sorted. Covering every skin of the data lets a switch between
    // them do without a new cache.
    if (self->skin != nullptr) SortPathSkinBones(self, self->skin, slotIndex, slot->bone);
    if (data->defaultSkin != nullptr && data->defaultSkin != self->skin)
        SortPathSkinBones(self, data->defaultSkin, slotIndex, slot->bone);
    for (int32_t i = 0; i < data->skinsCount; ++i) SortPathSkinBones(self, data->skins[i], slotIndex, slot->bone);
    SortPathAttachmentBones(self, slot->attachment, slot->bone);
}

// The constrained bones, the step, then the bones below them again.
void SortConstrainedBones(SCacheBuild* build, Bone* const* bones, int32_t count, UpdateCacheKind kind,
                          void* constraint)
{
    Skeleton* self = build->skeleton;
    // All constrained bones are queued before the step, since one step handles them together.
    for (int32_t i = 0; i < count; ++i) SortBone(self, bones[i]);
    AppendStep(self, kind, constraint);
    for (int32_t i = 0; i < count; ++i)
        if (bones[i] != nullptr) SortReset(build, bones[i]->children, bones[i]->childrenCount);
    // Has to follow all the resets: when one constrained bone is the child of another, the
    // parent's reset clears the child's flag, and this sets it again.
    MarkSorted(bones, count);
}

// Runs after the IK constraints are queued and before the transform constraints. The target is a
// slot, read through by SortPathConstraintTarget, so a missing one has to be skipped here.
void SortPathConstraints(SCacheBuild* build)
{
    Skeleton* self = build->skeleton;
    for (int32_t i = 0; i < self->pathConstraintsCount; ++i) {
        PathConstraint* constraint = self->pathConstraints[i];
        if (constraint->target != nullptr) SortPathConstraintTarget(self, constraint->target);
        SortConstrainedBones(build, constraint->bones, constraint->bonesCount, UPDATE_CACHE_PATH_CONSTRAINT,
                             constraint);
    }
}

// The target is a bone here, and SortBone takes null, so no check is needed. With root, its
// children t and a, b below a, and one constraint moving a towards t, the whole cache becomes
// root, t, a, constraint, b.
void SortTransformConstraints(SCacheBuild* build)
{
    Skeleton* self = build->skeleton;
    for (int32_t i = 0; i < self->transformConstraintsCount; ++i) {
        TransformConstraint* constraint = self->transformConstraints[i];
        SortBone(self, constraint->target);
        SortConstrainedBones(build, constraint->bones, constraint->bonesCount, UPDATE_CACHE_TRANSFORM_CONSTRAINT,
                             constraint);
    }
}

}  // namespace

// ------------------------------------------------------------------ public

Skeleton* Skeleton_Create(SkeletonData* data)
{
    Skeleton* self = SKELETAL_NEW(Skeleton);
    if (self == nullptr) return nullptr;
    self->data = data;
    // The order matters: slots look up bones, and constraints look up both. On failure
    // Skeleton_Dispose takes the half-built skeleton, relying on counts and pointers that start at
    // zero.
    if (!CreateBones(self) || !CreateSlots(self) || !CreateAllConstraints(self)) {
        Skeleton_Dispose(self);
        return nullptr;
    }
    self->r = 1;
    self->g = 1;
    self->b = 1;
    self->a = 1;
    // Comes last because the sort reads the finished bones, slots and constraints.
    Skeleton_UpdateCache(self);
    return self;
}

// Accepts null. Bones, slots and constraints belong to the skeleton and go with it; the data and
// the skin are borrowed and stay. The sorted IK table and the draw order repeat pointers owned by
// other tables, so they are freed without disposing of their entries.
void Skeleton_Dispose(Skeleton* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->updateCache);
    DisposeTable(self->bones, self->bonesCount, Bone_Dispose);
    DisposeTable(self->slots, self->slotsCount, Slot_Dispose);
    DisposeTable(self->ikConstraints, self->ikConstraintsCount, IkConstraint_Dispose);
    Skeletal_Free(self->ikConstraintsSorted);
    DisposeTable(self->transformConstraints, self->transformConstraintsCount, TransformConstraint_Dispose);
    DisposeTable(self->pathConstraints, self->pathConstraintsCount, PathConstraint_Dispose);
    Skeletal_Free(self->drawOrder);
    Skeletal_Free(self);
}

// Rebuilds the step list from scratch and can be called again at any time after creation. It reads
// the hierarchy, the constraints, the skins and the attachments shown, and changes no pose values.
void Skeleton_UpdateCache(Skeleton* self)
{
    Skeletal_Free(self->updateCache);
    self->updateCacheCapacity = self->bonesCount + self->ikConstraintsCount + self->transformConstraintsCount +
                                self->pathConstraintsCount;
    self->updateCache = SKELETAL_TABLE(UpdateCacheEntry, self->updateCacheCapacity);
    // A capacity of zero makes AppendStep try a small table of its own instead of writing through
    // null.
    if (self->updateCache == nullptr) self->updateCacheCapacity = 0;
    self->updateCacheCount = 0;
    // The flags are left over from the previous build, and a bone still marked would get no step.
    for (int32_t i = 0; i < self->bonesCount; ++i) self->bones[i]->sorted = 0;
    SCacheBuild build = {self, SKELETAL_TABLE(Bone*, self->bonesCount)};
    SortIkConstraints(&build);
    SortPathConstraints(&build);
    SortTransformConstraints(&build);
    // Catches the bones no constraint asked for and those released by a reset, which thereby run
    // after the constraint that released them.
    for (int32_t i = 0; i < self->bonesCount; ++i) SortBone(self, self->bones[i]);
    Skeletal_Free(build.stack);
}

// Replays the cache in order, which is what gives a bone its parent's finished transform. The
// steps are not changed, so this can run once per frame on the same cache. The kind decides the
// cast, so it must match the object stored with it.
void Skeleton_UpdateWorldTransform(Skeleton* self)
{
    for (int32_t i = 0; i < self->updateCacheCount; ++i) {
        const UpdateCacheEntry& step = self->updateCache[i];
        switch (step.kind) {
        case UPDATE_CACHE_BONE: Bone_UpdateWorldTransform(static_cast<Bone*>(step.object)); break;
        case UPDATE_CACHE_IK_CONSTRAINT: IkConstraint_Apply(static_cast<IkConstraint*>(step.object)); break;
        case UPDATE_CACHE_PATH_CONSTRAINT: PathConstraint_Apply(static_cast<PathConstraint*>(step.object)); break;
        default: TransformConstraint_Apply(static_cast<TransformConstraint*>(step.object)); break;
        }
    }
}

void Skeleton_SetToSetupPose(Skeleton* self)
{
    Skeleton_SetBonesToSetupPose(self);
    Skeleton_SetSlotsToSetupPose(self);
}

// Constraint values are copied from the definitions by field, because animation may have changed
// the instance's own copies; targets and bone lists stay. For path constraints that covers
// position and spacing as well as the mixes.
void Skeleton_SetBonesToSetupPose(Skeleton* self)
{
    for (int32_t i = 0; i < self->bonesCount; ++i) Bone_SetToSetupPose(self->bones[i]);
    for (int32_t i = 0; i < self->ikConstraintsCount; ++i) {
        IkConstraint* constraint = self->ikConstraints[i];
        constraint->bendDirection = constraint->data->bendDirection;
        constraint->mix = constraint->data->mix;
    }
    for (int32_t i = 0; i < self->transformConstraintsCount; ++i) {
        TransformConstraint* constraint = self->transformConstraints[i];
        const TransformConstraintData* data = constraint->data;
        constraint->rotateMix = data->rotateMix;
        constraint->translateMix = data->translateMix;
        constraint->scaleMix = data->scaleMix;
        constraint->shearMix = data->shearMix;
    }
    for (int32_t i = 0; i < self->pathConstraintsCount; ++i) {
        PathConstraint* constraint = self->pathConstraints[i];
        const PathConstraintData* data = constraint->data;
        constraint->position = data->position;
        constraint->spacing = data->spacing;
        constraint->rotateMix = data->rotateMix;
        constraint->translateMix = data->translateMix;
    }
}

void Skeleton_SetSlotsToSetupPose(Skeleton* self)
{
    // The guard matters because both tables may be null when there are no slots.
    if (self->slotsCount > 0) memcpy(self->drawOrder, self->slots, sizeof(Slot*) * size_t(self->slotsCount));
    for (int32_t i = 0; i < self->slotsCount; ++i) Slot_SetToSetupPose(self->slots[i]);
}

Bone* Skeleton_FindBone(const Skeleton* self, const char* boneName)
{
    return FindByName(self->bones, self->bonesCount, boneName);
}

int32_t Skeleton_FindBoneIndex(const Skeleton* self, const char* boneName)
{
    return IndexOfName(self->bones, self->bonesCount, boneName);
}

Slot* Skeleton_FindSlot(const Skeleton* self, const char* slotName)
{
    return FindByName(self->slots, self->slotsCount, slotName);
}

int32_t Skeleton_FindSlotIndex(const Skeleton* self, const char* slotName)
{
    return IndexOfName(self->slots, self->slotsCount, slotName);
}

IkConstraint* Skeleton_FindIkConstraint(const Skeleton* self, const char* constraintName)
{
    return FindByName(self->ikConstraints, self->ikConstraintsCount, constraintName);
}

TransformConstraint* Skeleton_FindTransformConstraint(const Skeleton* self, const char* constraintName)
{
    return FindByName(self->transformConstraints, self->transformConstraintsCount, constraintName);
}

PathConstraint* Skeleton_FindPathConstraint(const Skeleton* self, const char* constraintName)
{
    return FindByName(self->pathConstraints, self->pathConstraintsCount, constraintName);
}

// The caller gets a table of its own to free, holding borrowed bones. Position i always answers
// definition i, with null where the definition is null or its name is unknown, so the table has to
// come zeroed. Null is also the result when memory runs out.
Bone** Skeleton_FindBones(const Skeleton* self, BoneData* const* definitions, int32_t count)
{
    Bone** bones = definitions != nullptr ? SKELETAL_TABLE(Bone*, count) : nullptr;
    for (int32_t i = 0; bones != nullptr && i < count; ++i)
        if (definitions[i] != nullptr) bones[i] = Skeleton_FindBone(self, definitions[i]->name);
    return bones;
}

void Skeleton_SetSkin(Skeleton* self, Skin* skin)
{
    if (skin != nullptr && self->skin != nullptr) {
        // The old skin is still needed to recognise its attachments, so it is passed along before
        // the field is overwritten.
        Skin_AttachAll(skin, self, self->skin);
    } else if (skin != nullptr) {
        // The loop index serves as the slot index in the skin. A slot without a setup name, or
        // whose name the skin lacks, keeps what it shows.
        for (int32_t i = 0; i < self->slotsCount; ++i) {
            Slot* slot = self->slots[i];
            const char* name = slot->data->attachmentName;
            if (name == nullptr) continue;
            Attachment* attachment = Skin_GetAttachment(skin, i, name);
            if (attachment != nullptr) Slot_SetAttachment(slot, attachment);
        }
    }
    self->skin = skin;
}

// Null is a request to clear the skin and counts as success, so it is handled before the lookup.
// An unknown name returns before anything is touched.
int32_t Skeleton_SetSkinByName(Skeleton* self, const char* skinName)
{
    if (skinName == nullptr) {
        Skeleton_SetSkin(self, nullptr);
        return 1;
    }
    Skin* skin = SkeletonData_FindSkin(self->data, skinName);
    if (skin == nullptr) return 0;
    Skeleton_SetSkin(self, skin);
    return 1;
}

Attachment* Skeleton_GetAttachmentForSlotName(const Skeleton* self, const char* slotName,
                                              const char* attachmentName)
{
    // The slot is looked up in the shared data, whose indices match the skeleton's slots. A result
    // of -1 passes through and comes back as null.
    return Skeleton_GetAttachmentForSlotIndex(self, SkeletonData_FindSlotIndex(self->data, slotName),
                                              attachmentName);
}

// The current skin overrides the default one name by name: an attachment it lacks is still found
// in the default skin.
Attachment* Skeleton_GetAttachmentForSlotIndex(const Skeleton* self, int32_t slotIndex, const char* attachmentName)
{
    if (slotIndex == -1) return nullptr;
    if (self->skin != nullptr) {
        Attachment* attachment = Skin_GetAttachment(self->skin, slotIndex, attachmentName);
        if (attachment != nullptr) return attachment;
    }
    const Skin* defaultSkin = self->data->defaultSkin;
    return defaultSkin != nullptr ? Skin_GetAttachment(defaultSkin, slotIndex, attachmentName) : nullptr;
}

int32_t Skeleton_SetAttachment(Skeleton* self, const char* slotName, const char* attachmentName)
{
    const int32_t index = Skeleton_FindSlotIndex(self, slotName);
    if (index < 0) return 0;
    // Both lookups finish before the slot is written, so a failure leaves it as it was. A null
    // name skips the second lookup, clears the slot and returns 1.
    Attachment* attachment = nullptr;
    if (attachmentName != nullptr) {
        attachment = Skeleton_GetAttachmentForSlotIndex(self, index, attachmentName);
        if (attachment == nullptr) return 0;
    }
    Slot_SetAttachment(self->slots[index], attachment);
    return 1;
}

// Advances the clock and nothing else; posing needs its own call to Skeleton_UpdateWorldTransform.
void Skeleton_Update(Skeleton* self, float delta) { self->time += delta; }
