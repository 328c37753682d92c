/*
 * Samples keyed timelines at a given time, blends the results into a skeleton, and builds and
 * frees the timelines. Creation stores a row of kOperations in each record, and applying and
 * disposing then go through that row. Animation_Mix wraps the times and runs the timelines in
 * table order; an apply function finds its target, searches for the frames around the time, eases
 * between them through the curve table and moves the current value towards the result by alpha.
 * Frame times have to ascend, because the search is binary. Blending starts from what the skeleton
 * already holds, so the order of application affects the result.
 */
#include "Animation/Runtime/Animation.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Event.h"
#include "Animation/Runtime/IkConstraint.h"
#include "Animation/Runtime/MeshAttachment.h"
#include "Animation/Runtime/PathConstraint.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/TransformConstraint.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/Animation";

// ------------------------------------------------------------- helpers ---

// The index of the first frame whose time is above the target, in a table
// of `framesCount` floats of `step` entries a frame. Callers hold at least
// two frames and a target from the first frame's time to below the last's;
// whatever the times, the answer names a frame from the second to the last.
int32_t SearchFrames(const float* frames, int32_t framesCount, float target, int32_t step)
{
    // low and high are interval numbers, and the last interval starts at the second to last frame.
    // With times 0, 1, 2, 3, a step of 3 and a target of 1.5, high starts at 2, the probe of time
    // 2 lowers it to 1, the probe of time 1 raises low to 1, and the answer is offset 6, the frame
    // at time 2.
    int32_t low = 0, high = framesCount / step - 2;
    // Two frames have only one interval, so the answer is the second frame. A single frame would
    // make high -1, which the loop cannot handle; callers deal with times before the first frame
    // and from the last frame on before they search.
    if (high == 0) return step;
    int32_t current = high >> 1;
    for (;;) {
        // A target equal to a frame's time moves past that frame, so an exact hit belongs to the
        // interval that starts there.
        if (frames[(current + 1) * step] <= target) low = current + 1;
        else high = current;
        if (low == high) return (low + 1) * step;
        current = (low + high) >> 1;
    }
}

// Into [-180, 180] by whole turns. Values far outside are reduced by fmodf
// first, which is exact and gives what the subtractions would, so no key
// value makes the loops spin.
float WrapDegrees(float degrees)
{
    // fmod keeps the sign, so 3700 becomes 100 and -3700 becomes -100, and the loops have at most
    // one turn left to take. An infinite value becomes NaN here, which fails both loop tests and
    // is returned.
    if (std::fabs(degrees) > 3600.0f) degrees = std::fmod(degrees, 360.0f);
    while (degrees > 180) degrees -= 360;
    while (degrees < -180) degrees += 360;
    return degrees;
}

// The eased percent of the interval that ends at frame `frame` (a search
// result) of a timeline with `step` entries a frame.
float IntervalPercent(const CurveTimeline* self, const float* frames, int32_t frame, int32_t step, float time)
{
    const float frameTime = frames[frame];
    // The share of the interval already passed, counted back from its end. For frames at 1 and 3
    // and a time of 1.5 this is (3 - 1.5) / (1 - 3) + 1 = 0.25.
    const float linear = (frameTime - time) / (frames[frame - step] - frameTime) + 1;
    // Curves are stored under the frame that starts the interval, while the search names the one
    // that ends it. Offset 6 with a step of 3 is frame 2, so curve 1 is used.
    return CurveTimeline_GetCurvePercent(self, frame / step - 1, linear);
}

// The values after the time of a frame (step - 1 of them) at `time`: the
// last frame's after the last frame, else eased between the frames around
// it. Callers have passed on times before the first frame.
template <int32_t Step>
void SampleFrames(const BaseTimeline* self, float time, float* values)
{
    const float* frames = self->frames;
    const int32_t last = self->framesCount - Step;
    // Takes the last values unchanged, and also serves timelines with a single frame, which have
    // no interval to search and no curve to read.
    if (time >= frames[last]) {
        for (int32_t i = 1; i < Step; ++i) values[i - 1] = frames[last + i];
        return;
    }
    const int32_t frame = SearchFrames(frames, self->framesCount, time, Step);
    const float percent = IntervalPercent(self, frames, frame, Step, time);
    for (int32_t i = 1; i < Step; ++i) {
        // Both offsets point at the same entry of neighbouring frames. With a Step of 3 and frame
        // 6, i = 1 reads entries 4 and 7.
        const float previous = frames[frame - Step + i];
        values[i - 1] = previous + (frames[frame + i] - previous) * percent;
    }
}

// The frame at or before `time` for the one-entry timelines; -1 before the
// first frame.
int32_t FrameAtOrBefore(const float* frames, int32_t framesCount, float time)
{
    if (time < frames[0]) return -1;
    if (time >= frames[framesCount - 1]) return framesCount - 1;
    // With one entry a frame the offset is the frame index, and the frame before the one found is
    // the one in force. For times 0, 1, 2 and a time of 1.5 the search gives 2 and the result is
    // 1.
    return SearchFrames(frames, framesCount, time, 1) - 1;
}

bool InTable(int32_t index, int32_t count) { return index >= 0 && index < count; }

// The target bone of a bone timeline, none before the first frame or for an
// index outside the skeleton.
Bone* TimelineBone(const BaseTimeline* self, const Skeleton* skeleton, float time)
{
    // Reading frames[0] needs no count check, since CreateTimeline refuses a timeline without
    // frames. Before the first frame the bone keeps what it holds instead of going back to its
    // setup pose.
    if (time < self->frames[0] || !InTable(self->boneIndex, skeleton->bonesCount)) return nullptr;
    return skeleton->bones[self->boneIndex];
}

// ---------------------------------------------------- bone timelines ---

void RotateApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float alpha)
{
    // Rotation does not use SampleFrames, because plain interpolation between two angles could
    // turn the long way round.
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    Bone* bone = TimelineBone(self, skeleton, time);
    if (bone == nullptr) return;
    const float* frames = self->frames;
    const float setup = bone->data->rotation;
    if (time >= frames[self->framesCount - kRotateEntries]) {
        // The last entry of the table is the last frame's angle, keyed relative to the setup
        // rotation. Wrapping the difference makes the blend take the shorter way: from -170
        // towards 170 the difference of 340 becomes -20, so an alpha of 0.5 ends at -180.
        const float amount = WrapDegrees(frames[self->framesCount - 1] + setup - bone->rotation);
        bone->rotation += amount * alpha;
        return;
    }
    const int32_t frame = SearchFrames(frames, self->framesCount, time, kRotateEntries);
    // Two entries a frame put the angle of the earlier frame right before the time of the later
    // one.
    const float previous = frames[frame - 1];
    const float percent = IntervalPercent(self, frames, frame, kRotateEntries, time);
    // The first wrap picks the shorter turn between the two keys: from 170 to -170 the difference
    // of -340 becomes 20, so half way is 180. The second wrap picks the shorter turn from the
    // bone's current rotation to that result, so both are needed.
    float amount = WrapDegrees(frames[frame + 1] - previous);
    amount = WrapDegrees(previous + amount * percent + setup - bone->rotation);
    bone->rotation += amount * alpha;
}

void TranslateApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    Bone* bone = TimelineBone(self, skeleton, time);
    if (bone == nullptr) return;
    float v[2];
    SampleFrames<kTranslateEntries>(self, time, v);
    // Keys are offsets from the setup position. With a setup x of 10, a key of 5 and a current x
    // of 12, an alpha of 0.5 adds (15 - 12) * 0.5 and gives 13.5; an alpha of 1 lands on 15.
    bone->x += (bone->data->x + v[0] - bone->x) * alpha;
    bone->y += (bone->data->y + v[1] - bone->y) * alpha;
}

// Frame values are factors of the setup scale.
void ScaleApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    Bone* bone = TimelineBone(self, skeleton, time);
    if (bone == nullptr) return;
    float v[2];
    SampleFrames<kTranslateEntries>(self, time, v);
    // With a setup scale of 2 and a key of 1.5 the target is 3, so a key of 1 means the setup
    // scale and not a scale of 1.
    bone->scaleX += (bone->data->scaleX * v[0] - bone->scaleX) * alpha;
    bone->scaleY += (bone->data->scaleY * v[1] - bone->scaleY) * alpha;
}

void ShearApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    Bone* bone = TimelineBone(self, skeleton, time);
    if (bone == nullptr) return;
    float v[2];
    SampleFrames<kTranslateEntries>(self, time, v);
    // Shear keys are offsets from the setup shear, as for translation. The difference is not
    // wrapped, so keys 350 degrees apart sweep through all 350, unlike rotation.
    bone->shearX += (bone->data->shearX + v[0] - bone->shearX) * alpha;
    bone->shearY += (bone->data->shearY + v[1] - bone->shearY) * alpha;
}

// ------------------------------------ slot and constraint timelines ---

void ColorApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    // The index is checked on every apply, because the same timeline can be applied to a skeleton
    // with fewer slots.
    if (time < self->frames[0] || !InTable(self->slotIndex, skeleton->slotsCount)) return;
    float v[4];
    SampleFrames<kColorEntries>(self, time, v);
    Slot* slot = skeleton->slots[self->slotIndex];
    float* colour[4] = {&slot->r, &slot->g, &slot->b, &slot->a};
    // Colour keys are absolute and not relative to the setup colour. Full alpha stores the key
    // itself, which avoids the rounding of adding a difference; below it a channel at 0.2 with a
    // key of 0.8 and an alpha of 0.25 becomes 0.35.
    for (int32_t i = 0; i < 4; ++i) *colour[i] = alpha >= 1 ? v[i] : *colour[i] + (v[i] - *colour[i]) * alpha;
}

// The bend direction is not blended: it is the one of the frame at or
// before the time.
void IkConstraintApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*,
                       float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    if (time < self->frames[0] || !InTable(self->ikConstraintIndex, skeleton->ikConstraintsCount)) return;
    IkConstraint* constraint = skeleton->ikConstraints[self->ikConstraintIndex];
    float v[2];
    SampleFrames<kIkEntries>(self, time, v);
    constraint->mix += (v[0] - constraint->mix) * alpha;
    const int32_t last = self->framesCount - kIkEntries;
    // The search names the frame after the time, so one frame is taken off to reach the one in
    // force. From the last frame on there is nothing to search.
    const int32_t frame =
        time >= self->frames[last] ? last : SearchFrames(self->frames, self->framesCount, time, kIkEntries) - kIkEntries;
    // Written in full whatever the alpha, so even a faint blend switches the bend. The setter
    // stored the integer as a float, and the cast turns it back.
    constraint->bendDirection = int32_t(self->frames[frame + 2]);
}

void TransformConstraintApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*,
                              float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    if (time < self->frames[0] || !InTable(self->transformConstraintIndex, skeleton->transformConstraintsCount))
        return;
    TransformConstraint* constraint = skeleton->transformConstraints[self->transformConstraintIndex];
    float v[4];
    SampleFrames<kTransformEntries>(self, time, v);
    // The order has to match the entries written by TransformConstraintTimeline_SetFrame: rotate,
    // translate, scale, shear.
    float* mixes[4] = {&constraint->rotateMix, &constraint->translateMix, &constraint->scaleMix,
                       &constraint->shearMix};
    for (int32_t i = 0; i < 4; ++i) *mixes[i] += (v[i] - *mixes[i]) * alpha;
}

// The shared entry check of the three path timelines, the counterpart of TimelineBone: a null
// result means that the apply leaves the skeleton as it is.
PathConstraint* TimelinePath(const BaseTimeline* self, const Skeleton* skeleton, float time)
{
    if (time < self->frames[0] || !InTable(self->pathConstraintIndex, skeleton->pathConstraintsCount)) return nullptr;
    return skeleton->pathConstraints[self->pathConstraintIndex];
}

void PathPositionApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*,
                       float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    PathConstraint* constraint = TimelinePath(self, skeleton, time);
    if (constraint == nullptr) return;
    float v;
    // A frame of two entries yields a single value, so the address of one float is a large enough
    // buffer.
    SampleFrames<kPathPositionEntries>(self, time, &v);
    constraint->position += (v - constraint->position) * alpha;
}

void PathSpacingApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*,
                      float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    PathConstraint* constraint = TimelinePath(self, skeleton, time);
    if (constraint == nullptr) return;
    float v;
    SampleFrames<kPathPositionEntries>(self, time, &v);
    constraint->spacing += (v - constraint->spacing) * alpha;
}

void PathMixApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float alpha)
{
    const BaseTimeline* self = static_cast<const BaseTimeline*>(timeline);
    PathConstraint* constraint = TimelinePath(self, skeleton, time);
    if (constraint == nullptr) return;
    float v[2];
    SampleFrames<kPathMixEntries>(self, time, v);
    // Path mixes are absolute keys, so an alpha of 1 replaces what an earlier timeline wrote to
    // the same constraint.
    constraint->rotateMix += (v[0] - constraint->rotateMix) * alpha;
    constraint->translateMix += (v[1] - constraint->translateMix) * alpha;
}

// ------------------------------------------- the one-entry timelines ---

// Alpha and the last time are not used: the frame at or before the time
// decides.
void AttachmentApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float)
{
    const AttachmentTimeline* self = static_cast<const AttachmentTimeline*>(timeline);
    if (!InTable(self->slotIndex, skeleton->slotsCount)) return;
    const int32_t frame = FrameAtOrBefore(self->frames, self->framesCount, time);
    if (frame < 0) return;
    const char* name = self->attachmentNames[frame];
    // A frame without a name clears the slot. A name is looked up again on each apply, so the
    // timeline holds no attachment pointer of its own.
    Slot_SetAttachment(skeleton->slots[self->slotIndex],
                       name == nullptr ? nullptr : Skeleton_GetAttachmentForSlotIndex(skeleton, self->slotIndex, name));
}

void DrawOrderApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float)
{
    const DrawOrderTimeline* self = static_cast<const DrawOrderTimeline*>(timeline);
    // A timeline made for more slots than this skeleton has would write past the end of its draw
    // order. One made for fewer is applied, and the positions beyond its count keep their slots.
    if (self->slotsCount > skeleton->slotsCount) return;
    const int32_t frame = FrameAtOrBefore(self->frames, self->framesCount, time);
    if (frame < 0) return;
    const int32_t* order = self->drawOrders[frame];
    if (order == nullptr) {
        // The slots table itself is in setup order, so copying its pointers restores that order.
        if (self->slotsCount > 0) memcpy(skeleton->drawOrder, skeleton->slots, sizeof(Slot*) * size_t(self->slotsCount));
        return;
    }
    // Each entry names the slot drawn at that position: an order of 2, 0, 1 puts slot 2 first. An
    // index outside the skeleton leaves the position with the slot it already held.
    for (int32_t i = 0; i < self->slotsCount; ++i)
        if (InTable(order[i], skeleton->slotsCount)) skeleton->drawOrder[i] = skeleton->slots[order[i]];
}

// The slot deforms the timeline's attachment, or a mesh that inherits the
// deform of its parent, the timeline's attachment.
bool DeformsAttachment(const Slot* slot, const VertexAttachment* attachment)
{
    if (slot->attachment == attachment) return true;
    // The type has to be tested before the cast below, since only a mesh attachment has the
    // inheritance fields.
    if (slot->attachment == nullptr || slot->attachment->type != ATTACHMENT_MESH) return false;
    const MeshAttachment* mesh = static_cast<const MeshAttachment*>(slot->attachment);
    return mesh->inheritDeform && mesh->parentMesh == attachment;
}

// The slot's deform table holds n values afterwards. A count that changes
// makes the new values replace the old ones whatever the alpha, since the
// old ones belong to other vertices.
float PrepareDeform(Slot* slot, int32_t n, float alpha)
{
    // The table is only reallocated when its capacity is too small. It can be freed before the new
    // one exists, because a changed count forces alpha to 1 below and the old values are not read
    // again.
    if (slot->attachmentVerticesCount < n && slot->attachmentVerticesCapacity < n) {
        Skeletal_Free(slot->attachmentVertices);
        slot->attachmentVertices = static_cast<float*>(Skeletal_Malloc(sizeof(float) * size_t(n), kSkeletalModule,
                                                                       __LINE__));
        // A failed allocation leaves both capacity and count at 0, which DeformApply recognises by
        // a count that differs from n.
        slot->attachmentVerticesCapacity = slot->attachmentVertices != nullptr ? n : 0;
    }
    // This has to be compared before the next line overwrites the count. Going from 8 to 12
    // values, or from 12 to 8, returns an alpha of 1; an unchanged count returns the alpha passed
    // in.
    if (slot->attachmentVerticesCount != n) alpha = 1;
    slot->attachmentVerticesCount = slot->attachmentVertices != nullptr ? n : 0;
    return alpha;
}

void DeformApply(const Timeline* timeline, Skeleton* skeleton, float, float time, Event**, int32_t*, float alpha)
{
    const DeformTimeline* self = static_cast<const DeformTimeline*>(timeline);
    if (!InTable(self->slotIndex, skeleton->slotsCount) || time < self->frames[0]) return;
    Slot* slot = skeleton->slots[self->slotIndex];
    if (!DeformsAttachment(slot, self->attachment)) return;
    // After the last frame its values alone, at percent 0.
    const int32_t last = self->framesCount - 1;
    // An index one past the last frame marks a time at or after the end, so that frame - 1 is the
    // frame to read in either case.
    const int32_t frame = time >= self->frames[last] ? last + 1 : SearchFrames(self->frames, self->framesCount, time, 1);
    const float* previous = self->frameVertices[frame - 1];
    const float* next = frame <= last ? self->frameVertices[frame] : previous;
    // A frame keyed without vertices leaves the slot's deform untouched, and so does the interval
    // on either side of it.
    if (previous == nullptr || next == nullptr) return;
    const float percent = frame <= last ? IntervalPercent(self, self->frames, frame, 1, time) : 0;
    const int32_t n = self->frameVerticesCount;
    // The returned alpha replaces the caller's. Blending with the old one after a change of count
    // would read values that were never written for these vertices.
    alpha = PrepareDeform(slot, n, alpha);
    if (slot->attachmentVerticesCount != n) return;
    float* vertices = slot->attachmentVertices;
    for (int32_t i = 0; i < n; ++i) {
        const float value = frame <= last ? previous[i] + (next[i] - previous[i]) * percent : previous[i];
        vertices[i] = alpha < 1 ? vertices[i] + (value - vertices[i]) * alpha : value;
    }
}

// Fires the frames after lastTime up to and including time. When the
// animation wrapped (lastTime above time) the frames up to the end fire
// first, then those from the start.
void EventApply(const Timeline* timeline, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                int32_t* eventsCount, float alpha)
{
    const EventTimeline* self = static_cast<const EventTimeline*>(timeline);
    // Without a place to put events there is nothing to do, as this timeline changes nothing in
    // the skeleton.
    if (firedEvents == nullptr || eventsCount == nullptr) return;
    const float* frames = self->frames;
    if (lastTime > time) {
        // The large time stands for the end of the animation, so this call does not wrap again.
        // With events at 0.5 and 1.8, a lastTime of 1.5 and a time of 0.6, it fires the one at 1.8
        // and the code below then fires the one at 0.5.
        EventApply(timeline, skeleton, lastTime, 2147483648.0f, firedEvents, eventsCount, alpha);
        // A frame at lastTime itself counts as already fired, so starting from 0 would skip an
        // event keyed at 0. Starting from -1 includes it.
        lastTime = -1;
    }
    // Also after a wrap, so that keys at negative times never send the
    // search below its two frames.
    if (lastTime >= frames[self->framesCount - 1] || time < frames[0]) return;
    int32_t frame = 0;
    if (lastTime >= frames[0]) {
        // Finds the first frame after lastTime. The checks above guarantee that lastTime lies
        // between the first and the last frame, as the search requires.
        frame = SearchFrames(frames, self->framesCount, lastTime, 1);
        const float frameTime = frames[frame];
        while (frame > 0 && frames[frame - 1] == frameTime) --frame;
    }
    // Events are appended after those of earlier timelines and stay owned by this one. The
    // buffer's size is not checked here; Animation_GetEventFramesCount tells how much room an
    // apply needs.
    for (; frame < self->framesCount && time >= frames[frame]; ++frame) firedEvents[(*eventsCount)++] = self->events[frame];
}

// ------------------------------------------------------------ disposal ---

void BaseDispose(Timeline* timeline)
{
    // Also runs on a record that CreateTimeline could only build in part, where curves or frames
    // may be null.
    BaseTimeline* self = static_cast<BaseTimeline*>(timeline);
    Skeletal_Free(self->curves);
    Skeletal_Free(self->frames);
    Skeletal_Free(self);
}

template <typename T>
void FreeEntries(T** table, int32_t count)
{
    // The table is null when creation failed before it was stored in the record, while framesCount
    // may already be set, so the count alone must not start the loop.
    if (table == nullptr) return;
    for (int32_t i = 0; i < count; ++i) Skeletal_Free(table[i]);
    Skeletal_Free(table);
}

void AttachmentDispose(Timeline* timeline)
{
    AttachmentTimeline* self = static_cast<AttachmentTimeline*>(timeline);
    FreeEntries(self->attachmentNames, self->framesCount);
    Skeletal_Free(self->frames);
    Skeletal_Free(self);
}

void EventDispose(Timeline* timeline)
{
    EventTimeline* self = static_cast<EventTimeline*>(timeline);
    // The null test on events is part of the loop condition for the same reason as in FreeEntries.
    // Events go through Event_Dispose instead of a plain free.
    for (int32_t i = 0; self->events != nullptr && i < self->framesCount; ++i) Event_Dispose(self->events[i]);
    Skeletal_Free(self->events);
    Skeletal_Free(self->frames);
    Skeletal_Free(self);
}

void DrawOrderDispose(Timeline* timeline)
{
    DrawOrderTimeline* self = static_cast<DrawOrderTimeline*>(timeline);
    FreeEntries(self->drawOrders, self->framesCount);
    Skeletal_Free(self->frames);
    Skeletal_Free(self);
}

void DeformDispose(Timeline* timeline)
{
    DeformTimeline* self = static_cast<DeformTimeline*>(timeline);
    FreeEntries(self->frameVertices, self->framesCount);
    // Deform is the only kind with a table of entries that also has curves, so it frees both.
    Skeletal_Free(self->curves);
    Skeletal_Free(self->frames);
    Skeletal_Free(self);
}

// ------------------------------------------------------------ creation ---

// Indexed by TimelineType.
const TimelineOperations kOperations[] = {
    {ScaleApply, BaseDispose},
    {RotateApply, BaseDispose},
    {TranslateApply, BaseDispose},
    {ShearApply, BaseDispose},
    {ColorApply, BaseDispose},
    {AttachmentApply, AttachmentDispose},
    {EventApply, EventDispose},
    {DrawOrderApply, DrawOrderDispose},
    {DeformApply, DeformDispose},
    {IkConstraintApply, BaseDispose},
    {TransformConstraintApply, BaseDispose},
    {PathPositionApply, BaseDispose},
    {PathSpacingApply, BaseDispose},
    {PathMixApply, BaseDispose},
};

// A zero-filled timeline of the kind with `framesCount` frames of `entries`
// floats and, for the curve kinds, the interval curves; none for no frames
// or no memory.
template <typename T>
T* CreateTimeline(TimelineType type, int32_t framesCount, int32_t entries)
{
    // The second test keeps framesCount * entries within int32_t: with 5 entries a frame the limit
    // is 429496729 frames.
    if (framesCount < 1 || framesCount > INT32_MAX / entries) return nullptr;
    T* self = SKELETAL_NEW(T);
    if (self == nullptr) return nullptr;
    self->type = type;
    // Set before the tables are allocated, because the failure path below disposes of the record
    // through it.
    self->operations = &kOperations[type];
    self->frames = SKELETAL_TABLE(float, framesCount * entries);
    bool made = self->frames != nullptr;
    // Decided at compile time, since the attachment, event and draw order records have no curves
    // member to name.
    if constexpr (std::is_base_of_v<CurveTimeline, T>) {
        self->curves = SKELETAL_TABLE(float, size_t(framesCount - 1) * kCurveEntries);
        // A single frame has no interval, so its curve table has size 0 and a null pointer for it
        // is no failure.
        made = made && (framesCount == 1 || self->curves != nullptr);
    }
    if (!made) {
        self->operations->dispose(self);
        return nullptr;
    }
    // Counts floats and not frames, so four colour frames give 20. For the kinds with one entry a
    // frame the two are the same.
    self->framesCount = framesCount * entries;
    return self;
}

// The one-entry kinds keep a table of frame data beside their times.
template <typename T, typename Entry>
T* CreateWithTable(TimelineType type, int32_t framesCount, Entry*** table)
{
    T* self = CreateTimeline<T>(type, framesCount, 1);
    if (self == nullptr) return nullptr;
    *table = SKELETAL_TABLE(Entry*, framesCount);
    if (*table == nullptr) {
        // The record's own table field is still null here, which the dispose functions of these
        // kinds handle.
        self->operations->dispose(self);
        return nullptr;
    }
    return self;
}

// Replaces an owned table entry with a copy of `count` values, or none.
template <typename Entry>
void SetCopy(Entry** slot, const Entry* values, int32_t count)
{
    // The old entry is freed before the copy is made, so values must not point into it. Clearing
    // the entry next means that null values or a failed allocation leave it empty instead of
    // dangling.
    Skeletal_Free(*slot);
    *slot = nullptr;
    if (values == nullptr) return;
    *slot = SKELETAL_TABLE(Entry, count);
    if (*slot != nullptr && count > 0) memcpy(*slot, values, sizeof(Entry) * size_t(count));
}

}  // namespace

// ------------------------------------------------------------- animation ---

Animation* Animation_Create(const char* name, int32_t timelinesCount)
{
    Animation* self = SKELETAL_NEW(Animation);
    if (self == nullptr) return nullptr;
    self->name = SKELETAL_COPY(name);
    self->timelines = SKELETAL_TABLE(Timeline*, timelinesCount);
    // The count stays 0 when the table could not be allocated, so the loops that apply and dispose
    // do not touch it. The caller then gets an animation without timelines and not null.
    if (self->timelines != nullptr) self->timelinesCount = timelinesCount;
    return self;
}

void Animation_Dispose(Animation* self)
{
    if (self == nullptr) return;
    // Entries that were never filled are null, which Timeline_Dispose accepts.
    for (int32_t i = 0; i < self->timelinesCount; ++i) Timeline_Dispose(self->timelines[i]);
    Skeletal_Free(self->timelines);
    Skeletal_Free(self->name);
    Skeletal_Free(self);
}

void Animation_Apply(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                     Event** firedEvents, int32_t* eventsCount)
{
    Animation_Mix(self, skeleton, lastTime, time, loop, firedEvents, eventsCount, 1);
}

void Animation_Mix(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                   Event** firedEvents, int32_t* eventsCount, float alpha)
{
    // A duration of 0 is left out because fmod by 0 gives NaN, which would spoil every comparison
    // with a frame time.
    if (loop && self->duration != 0) {
        // With a duration of 2, a step from 1.9 to 2.1 becomes 1.9 and 0.1. EventApply reads a
        // lastTime above the time as a wrap, so both values have to be reduced.
        time = std::fmod(time, self->duration);
        // A negative lastTime means that nothing has fired yet, and is kept. With a duration of
        // 0.5, fmod would turn -1 into -0, and an event at time 0 would count as already fired.
        if (lastTime > 0) lastTime = std::fmod(lastTime, self->duration);
    }
    // Table order matters: later timelines blend over earlier ones on the same property, and
    // DeformApply tests the attachment that the slot holds at that moment, so an attachment
    // timeline placed before it decides whether it applies.
    for (int32_t i = 0; i < self->timelinesCount; ++i) {
        const Timeline* timeline = self->timelines[i];
        if (timeline != nullptr)
            timeline->operations->apply(timeline, skeleton, lastTime, time, firedEvents, eventsCount, alpha);
    }
}

int32_t Animation_GetEventFramesCount(const Animation* self)
{
    int32_t count = 0;
    for (int32_t i = 0; i < self->timelinesCount; ++i) {
        const Timeline* timeline = self->timelines[i];
        // The type has to be tested before the cast. Event timelines have one entry a frame, so
        // framesCount is the number of events.
        if (timeline != nullptr && timeline->type == TIMELINE_EVENT)
            count += static_cast<const EventTimeline*>(timeline)->framesCount;
    }
    return count;
}

// ------------------------------------------------------------- timelines ---

void Timeline_Apply(const Timeline* self, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                    int32_t* eventsCount, float alpha)
{
    // The timeline must not be null here, unlike in Timeline_Dispose.
    self->operations->apply(self, skeleton, lastTime, time, firedEvents, eventsCount, alpha);
}

void Timeline_Dispose(Timeline* self)
{
    if (self != nullptr) self->operations->dispose(self);
}

void CurveTimeline_SetLinear(CurveTimeline* self, int32_t frameIndex)
{
    // Only the kind is changed. Points left from an earlier bezier stay in the table but are not
    // read. The index goes up to the second to last frame, since the last one starts no interval.
    self->curves[frameIndex * kCurveEntries] = float(CURVE_LINEAR);
}

void CurveTimeline_SetStepped(CurveTimeline* self, int32_t frameIndex)
{
    // A stepped interval always eases to 0, so the value of its first frame holds until the next
    // frame is reached.
    self->curves[frameIndex * kCurveEntries] = float(CURVE_STEPPED);
}

// Forward differences over ten subdivisions: the nine inner points of the
// curve, the tenth being (1, 1).
void CurveTimeline_SetCurve(CurveTimeline* self, int32_t frameIndex, float cx1, float cy1, float cx2, float cy2)
{
    // These are the combined square and cube coefficients of the curve, leaving out a factor of 3
    // for the square. For a step of 0.1 the factors 0.3, 0.03 and 0.001 give the first difference.
    // With cx1 = 0.25 and cx2 = 0.75, tmp1x is 0.25, tmp2x is -0.5 and dfx is 0.075 + 0.0075 -
    // 0.0005 = 0.082, the x of the first point.
    const float tmp1x = -2 * cx1 + cx2, tmp1y = -2 * cy1 + cy2;
    const float tmp2x = 3 * (cx1 - cx2) + 1, tmp2y = 3 * (cy1 - cy2) + 1;
    float dfx = cx1 * 0.3f + tmp1x * 0.03f + tmp2x * 0.001f, dfy = cy1 * 0.3f + tmp1y * 0.03f + tmp2y * 0.001f;
    float ddfx = tmp1x * 0.06f + tmp2x * 0.006f, ddfy = tmp1y * 0.06f + tmp2y * 0.006f;
    const float dddfx = tmp2x * 0.006f, dddfy = tmp2y * 0.006f;
    float* curve = &self->curves[frameIndex * kCurveEntries];
    curve[0] = float(CURVE_BEZIER);
    float x = dfx, y = dfy;
    for (int32_t i = 1; i < kCurveEntries; i += 2) {
        curve[i] = x;
        curve[i + 1] = y;
        // Each difference is added before it is advanced itself, and swapping these lines would
        // bend the curve. In the example above ddfx is 0.012, so dfx becomes 0.094 and the second
        // x is 0.176.
        dfx += ddfx;
        ddfx += dddfx;
        x += dfx;
        dfy += ddfy;
        ddfy += dddfy;
        y += dfy;
    }
}

float CurveTimeline_GetCurvePercent(const CurveTimeline* self, int32_t frameIndex, float percent)
{
    percent = percent < 0 ? 0 : (percent > 1 ? 1 : percent);
    const float* curve = &self->curves[frameIndex * kCurveEntries];
    // Comparing floats for equality is exact here, since the kinds are small whole numbers stored
    // as floats.
    const float kind = curve[0];
    if (kind == float(CURVE_LINEAR)) return percent;
    if (kind == float(CURVE_STEPPED)) return 0;
    // The start of the curve at (0, 0) is not stored in the table, so it serves as the point
    // before the first one.
    float previousX = 0, previousY = 0;
    for (int32_t i = 1; i < kCurveEntries; i += 2) {
        const float x = curve[i];
        // Interpolates between the two points around the percent. Between (0.082, 0.028) and
        // (0.176, 0.104), a percent of 0.129 lies half way and gives 0.066. The scan relies on
        // ascending x values, which control points with x from 0 to 1 provide.
        if (x >= percent) return previousY + (curve[i + 1] - previousY) * (percent - previousX) / (x - previousX);
        previousX = x;
        previousY = curve[i + 1];
    }
    // Past the ninth point the curve runs straight to its end at (1, 1), which is not stored
    // either.
    return previousY + (1 - previousY) * (percent - previousX) / (1 - previousX);
}

// These kinds share one record type, so a create function differs only in the type, which picks
// the operations, and in the entries a frame, which have to match what the kind's apply function
// and setter use.
#define SKELETAL_BASE_TIMELINE(Name, type, entries) \
    Name* Name##_Create(int32_t framesCount) { return CreateTimeline<BaseTimeline>(type, framesCount, entries); }
SKELETAL_BASE_TIMELINE(RotateTimeline, TIMELINE_ROTATE, kRotateEntries)
SKELETAL_BASE_TIMELINE(TranslateTimeline, TIMELINE_TRANSLATE, kTranslateEntries)
SKELETAL_BASE_TIMELINE(ScaleTimeline, TIMELINE_SCALE, kTranslateEntries)
SKELETAL_BASE_TIMELINE(ShearTimeline, TIMELINE_SHEAR, kTranslateEntries)
SKELETAL_BASE_TIMELINE(ColorTimeline, TIMELINE_COLOR, kColorEntries)
SKELETAL_BASE_TIMELINE(IkConstraintTimeline, TIMELINE_IK_CONSTRAINT, kIkEntries)
SKELETAL_BASE_TIMELINE(TransformConstraintTimeline, TIMELINE_TRANSFORM_CONSTRAINT, kTransformEntries)
SKELETAL_BASE_TIMELINE(PathConstraintPositionTimeline, TIMELINE_PATH_CONSTRAINT_POSITION, kPathPositionEntries)
SKELETAL_BASE_TIMELINE(PathConstraintSpacingTimeline, TIMELINE_PATH_CONSTRAINT_SPACING, kPathPositionEntries)
SKELETAL_BASE_TIMELINE(PathConstraintMixTimeline, TIMELINE_PATH_CONSTRAINT_MIX, kPathMixEntries)
#undef SKELETAL_BASE_TIMELINE

AttachmentTimeline* AttachmentTimeline_Create(int32_t framesCount)
{
    char** names = nullptr;
    AttachmentTimeline* self = CreateWithTable<AttachmentTimeline>(TIMELINE_ATTACHMENT, framesCount, &names);
    // The table is handed over only once creation has succeeded, and from then on
    // AttachmentDispose frees it.
    if (self != nullptr) self->attachmentNames = names;
    return self;
}

EventTimeline* EventTimeline_Create(int32_t framesCount)
{
    Event** events = nullptr;
    EventTimeline* self = CreateWithTable<EventTimeline>(TIMELINE_EVENT, framesCount, &events);
    if (self != nullptr) self->events = events;
    return self;
}

DrawOrderTimeline* DrawOrderTimeline_Create(int32_t framesCount, int32_t slotsCount)
{
    int32_t** orders = nullptr;
    DrawOrderTimeline* self = CreateWithTable<DrawOrderTimeline>(TIMELINE_DRAW_ORDER, framesCount, &orders);
    if (self == nullptr) return nullptr;
    self->drawOrders = orders;
    // This count has to be set before any frame, since DrawOrderTimeline_SetFrame copies that many
    // indices from its caller.
    self->slotsCount = slotsCount;
    return self;
}

DeformTimeline* DeformTimeline_Create(int32_t framesCount, int32_t frameVerticesCount)
{
    float** vertices = nullptr;
    DeformTimeline* self = CreateWithTable<DeformTimeline>(TIMELINE_DEFORM, framesCount, &vertices);
    if (self == nullptr) return nullptr;
    self->frameVertices = vertices;
    // Fixes the length of every frame's vertex table, which is also the count the slot's deform
    // gets. The slot index and the attachment are left for the caller to set.
    self->frameVerticesCount = frameVerticesCount;
    return self;
}

void RotateTimeline_SetFrame(RotateTimeline* self, int32_t frameIndex, float time, float angle)
{
    // As in the other setters, frameIndex is not checked and has to be below the frame count given
    // at creation. Frames may be filled in any order as long as their times ascend by the end.
    float* frame = &self->frames[frameIndex * kRotateEntries];
    frame[0] = time;
    frame[1] = angle;
}

void TranslateTimeline_SetFrame(TranslateTimeline* self, int32_t frameIndex, float time, float x, float y)
{
    float* frame = &self->frames[frameIndex * kTranslateEntries];
    frame[0] = time;
    frame[1] = x;
    frame[2] = y;
}

void ColorTimeline_SetFrame(ColorTimeline* self, int32_t frameIndex, float time, float r, float g, float b, float a)
{
    float* frame = &self->frames[frameIndex * kColorEntries];
    frame[0] = time;
    frame[1] = r;
    frame[2] = g;
    frame[3] = b;
    frame[4] = a;
}

void IkConstraintTimeline_SetFrame(IkConstraintTimeline* self, int32_t frameIndex, float time, float mix,
                                   int32_t bendDirection)
{
    float* frame = &self->frames[frameIndex * kIkEntries];
    frame[0] = time;
    frame[1] = mix;
    // Stored as a float to fit the flat table; IkConstraintApply casts it back.
    frame[2] = float(bendDirection);
}

void TransformConstraintTimeline_SetFrame(TransformConstraintTimeline* self, int32_t frameIndex, float time,
                                          float rotateMix, float translateMix, float scaleMix, float shearMix)
{
    float* frame = &self->frames[frameIndex * kTransformEntries];
    frame[0] = time;
    frame[1] = rotateMix;
    frame[2] = translateMix;
    frame[3] = scaleMix;
    frame[4] = shearMix;
}

void PathConstraintPositionTimeline_SetFrame(PathConstraintPositionTimeline* self, int32_t frameIndex, float time,
                                             float value)
{
    float* frame = &self->frames[frameIndex * kPathPositionEntries];
    frame[0] = time;
    frame[1] = value;
}

void PathConstraintMixTimeline_SetFrame(PathConstraintMixTimeline* self, int32_t frameIndex, float time,
                                        float rotateMix, float translateMix)
{
    float* frame = &self->frames[frameIndex * kPathMixEntries];
    frame[0] = time;
    frame[1] = rotateMix;
    frame[2] = translateMix;
}

void AttachmentTimeline_SetFrame(AttachmentTimeline* self, int32_t frameIndex, float time, const char* attachmentName)
{
    self->frames[frameIndex] = time;
    // The frame keeps its own text, which AttachmentDispose frees later.
    SKELETAL_SET_TEXT(&self->attachmentNames[frameIndex], attachmentName);
}

void EventTimeline_SetFrame(EventTimeline* self, int32_t frameIndex, Event* event)
{
    // The event must not be null, as its time is read here. It must not be the one this frame
    // already holds either, because that one is disposed of before the new pointer is stored.
    self->frames[frameIndex] = event->time;
    Event_Dispose(self->events[frameIndex]);
    self->events[frameIndex] = event;
}

void DrawOrderTimeline_SetFrame(DrawOrderTimeline* self, int32_t frameIndex, float time, const int32_t* drawOrder)
{
    self->frames[frameIndex] = time;
    // The caller's table has to hold slotsCount indices. They are not checked here; DrawOrderApply
    // skips those outside the skeleton.
    SetCopy(&self->drawOrders[frameIndex], drawOrder, self->slotsCount);
}

void DeformTimeline_SetFrame(DeformTimeline* self, int32_t frameIndex, float time, const float* vertices)
{
    self->frames[frameIndex] = time;
    // The caller's table has to hold frameVerticesCount floats. If the copy cannot be allocated,
    // the frame is left without vertices and DeformApply skips it.
    SetCopy(&self->frameVertices[frameIndex], vertices, self->frameVerticesCount);
}
