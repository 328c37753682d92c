// The animations half of the skeleton JSON reader: each animation's
// timelines, in the order slot, bone, IK, transform, path, deform, draw
// order and events, each group in the order of the text.
#include <cstring>
#include <type_traits>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/Event.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/Json.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/SkeletonJson.h"
#include "Animation/Runtime/SkeletonJsonRead.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "Animation/Runtime/VertexAttachment.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/SkeletonJson";

// The animation being read: its timelines are appended as they are made,
// so that a failure part way disposes them with it.
struct SAnimationRead {
    // State shared by the whole skeleton read: the data whose slots, bones, constraints, skins and
    // events are looked up by name, and the length scale.
    SSkeletonRead* read;
    // Already listed in the skeleton data while its timelines are being read, so the readers here
    // never dispose it themselves.
    Animation* animation;
    // The most timelines Append accepts, as counted by TimelineRoom beforehand; the table does not
    // grow.
    int32_t capacity;
};

// Hands back SkeletonRead_Fail's result, so that a reader can record the message and leave with
// one return statement.
bool OutOfMemory(SSkeletonRead* read) { return SkeletonRead_Fail(read, "Out of memory reading the skeleton", ""); }

// Takes the new timeline over; false (the timeline freed) when there is no
// room for it or it was not made.
bool Append(SAnimationRead* a, Timeline* timeline)
{
    // Once this answers true the animation owns the timeline. Callers keep using their pointer to
    // fill in frames, but must not free it, not even when a later frame fails.
    Animation* animation = a->animation;
    if (timeline == nullptr || animation->timelinesCount >= a->capacity) {
        Timeline_Dispose(timeline);
        return OutOfMemory(a->read);
    }
    // The entry is stored and counted together, so timelinesCount covers exactly the timelines
    // made so far whenever a read stops.
    animation->timelines[animation->timelinesCount++] = timeline;
    return true;
}

void ExtendDuration(SAnimationRead* a, float lastFrameTime)
{
    // Duration only ever grows: timelines ending at 0.5, 2 and 1.2 give at least 2, whatever order
    // they are read in.
    if (lastFrameTime > a->animation->duration) a->animation->duration = lastFrameTime;
}

// A frame's "curve" for the interval after it: "stepped", or four bezier
// numbers; anything else leaves the interval linear.
bool ReadCurve(SSkeletonRead* read, Json* frame, CurveTimeline* timeline, int32_t frameIndex)
{
    // No "curve" is the common case and no error. The same goes for a string other than "stepped"
    // or a plain number: neither branch below is taken and the answer is still true.
    const Json* curve = Json_GetItem(frame, "curve");
    if (curve == nullptr) return true;
    if (curve->type == JSON_STRING && strcmp(curve->valueString, "stepped") == 0) {
        CurveTimeline_SetStepped(timeline, frameIndex);
    } else if (curve->type == JSON_ARRAY) {
        // Four elements are needed before the three `next` steps below may be followed without
        // meeting the end of the list. Numbers past the fourth are ignored.
        if (curve->size < 4) return SkeletonRead_Fail(read, "Invalid member: ", "curve");
        const Json* c = curve->child;
        CurveTimeline_SetCurve(timeline, frameIndex, c->valueFloat, c->next->valueFloat, c->next->next->valueFloat,
                               c->next->next->next->valueFloat);
    }
    return true;
}

// Calls `frame` for every frame of the array with its index, and reads the
// curves of every frame but the last, which opens no interval.
template <typename T, typename Frame>
bool ForEachFrame(SSkeletonRead* read, Json* frames, T* timeline, Frame frame)
{
    // The index runs in step with the text's order. Callers create the timeline with frames->size
    // frames, so each index has its place in the tables.
    int32_t i = 0;
    for (Json* map = frames->child; map != nullptr; map = map->next, ++i) {
        if (!frame(map, i)) return false;
        // Decided at compile time: for a timeline type not derived from CurveTimeline the
        // ReadCurve call is not even compiled. For the others, three frames give curves for
        // intervals 0 and 1, each read after its frame's values.
        if constexpr (std::is_base_of_v<CurveTimeline, T>)
            if (map->next != nullptr && !ReadCurve(read, map, timeline, i)) return false;
    }
    return true;
}

// A bone, slot or constraint timeline: `values` reads a frame's values
// after its time into `out`.
template <typename Values>
bool ReadBaseTimeline(SAnimationRead* a, Json* frames, BaseTimeline* (*create)(int32_t), int32_t entries,
                      int32_t index, Values values)
{
    // An empty list adds no timeline. It must leave here, because the duration step below reads
    // the last frame and needs at least one.
    if (frames->size == 0) return true;
    BaseTimeline* timeline = create(frames->size);
    if (!Append(a, timeline)) return false;
    // The one index field serves all users of this function: it holds a slot index for colours and
    // a constraint's table position for IK, transform and path timelines.
    timeline->boneIndex = index;
    const bool read = ForEachFrame(a->read, frames, timeline, [&](Json* map, int32_t i) {
        // All frames lie in one float table, `entries` floats apiece with the time first. With 3
        // entries, frame 2 starts at float 6 and its values go to floats 7 and 8. A `values`
        // callback must therefore write no more than entries - 1 floats.
        float* frame = &timeline->frames[i * entries];
        frame[0] = Json_GetFloat(map, "time", 0);
        return values(map, frame + 1);
    });
    // framesCount counts floats here, not frames, so stepping back by `entries` lands on the last
    // frame's time. With 4 frames of 3 entries that is float 9. Only this last time is consulted,
    // which takes the frames to be in ascending order of time.
    ExtendDuration(a, timeline->frames[timeline->framesCount - entries]);
    return read;
}

// ------------------------------------------------------------ slots ---

bool ReadColorFrames(SAnimationRead* a, Json* frames, int32_t slotIndex)
{
    // The four colour values land directly behind the frame's time. A frame without "color" fails
    // the read instead of taking a default, unlike the numeric members of other timelines.
    return ReadBaseTimeline(a, frames, ColorTimeline_Create, kColorEntries, slotIndex, [&](Json* map, float* v) {
        Json* color = nullptr;
        if (!SkeletonRead_Required(a->read, map, "color", &color)) return false;
        SkeletonRead_Color(color->valueString, &v[0], &v[1], &v[2], &v[3]);
        return true;
    });
}

// A null "name" keys no attachment.
bool ReadAttachmentFrames(SAnimationRead* a, Json* frames, int32_t slotIndex)
{
    if (frames->size == 0) return true;
    // Not a BaseTimeline: it keeps names next to its times, so it is filled through its own
    // SetFrame and repeats the steps of ReadBaseTimeline, namely skip when empty, append, fill,
    // extend the duration.
    AttachmentTimeline* timeline = AttachmentTimeline_Create(frames->size);
    if (!Append(a, timeline)) return false;
    timeline->slotIndex = slotIndex;
    const bool read = ForEachFrame(a->read, frames, timeline, [&](Json* map, int32_t i) {
        const char* name = nullptr;
        Json* item = nullptr;
        // Two checks, because absent and null mean different things: the first demands that the
        // member is there, the second lets a null through and leaves `name` none.
        if (!SkeletonRead_Required(a->read, map, "name", &item) ||
            !SkeletonRead_OptionalText(a->read, map, "name", &name))
            return false;
        AttachmentTimeline_SetFrame(timeline, i, Json_GetFloat(map, "time", 0), name);
        return true;
    });
    // This timeline has one time per frame, so the last time sits at framesCount - 1, with no
    // stride to allow for.
    ExtendDuration(a, timeline->frames[timeline->framesCount - 1]);
    return read;
}

bool ReadSlotTimelines(SAnimationRead* a, Json* slots)
{
    if (!SkeletonRead_Object(a->read, slots, "slots")) return false;
    // An animation without "slots" arrives here as none and simply has nothing to loop over; the
    // other groups treat an absent member the same way.
    for (Json* slotMap = slots != nullptr ? slots->child : nullptr; slotMap != nullptr; slotMap = slotMap->next) {
        if (!SkeletonRead_Object(a->read, slotMap, slotMap->name)) return false;
        const int32_t slotIndex = SkeletonData_FindSlotIndex(a->read->data, slotMap->name);
        // Checked before any timeline of the slot is made, because the index is stored in each of
        // them.
        if (slotIndex == -1) return SkeletonRead_Fail(a->read, "Slot not found: ", slotMap->name);
        for (Json* frames = slotMap->child; frames != nullptr; frames = frames->next) {
            bool read = false;
            // Timeline names are compared exactly, and an unknown one fails the whole read instead
            // of being skipped.
            if (strcmp(frames->name, "color") == 0) read = ReadColorFrames(a, frames, slotIndex);
            else if (strcmp(frames->name, "attachment") == 0) read = ReadAttachmentFrames(a, frames, slotIndex);
            else return SkeletonRead_Fail(a->read, "Invalid timeline type for a slot: ", frames->name);
            if (!read) return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ bones ---

bool ReadBoneTimeline(SAnimationRead* a, Json* frames, int32_t boneIndex)
{
    // The three kinds that key an x, y pair. They share one frame layout and one reader, differing
    // in their constructor and in whether the pair is a length. A new pair kind needs only a row
    // here, provided its frames have kTranslateEntries floats.
    struct SKind {
        const char* name;
        BaseTimeline* (*create)(int32_t);
        bool scaled;
    };
    static const SKind kKinds[] = {{"translate", TranslateTimeline_Create, true},
                                   {"scale", ScaleTimeline_Create, false},
                                   {"shear", ShearTimeline_Create, false}};
    // Rotation holds a single value per frame and so has its own entry count, which keeps it out
    // of the table above.
    if (strcmp(frames->name, "rotate") == 0) {
        return ReadBaseTimeline(a, frames, RotateTimeline_Create, kRotateEntries, boneIndex, [](Json* map, float* v) {
            v[0] = Json_GetFloat(map, "angle", 0);
            return true;
        });
    }
    for (const SKind& kind : kKinds) {
        if (strcmp(frames->name, kind.name) != 0) continue;
        // Only translation is a length. With a reader scale of 0.5, a translate x of 10 is stored
        // as 5, while a scale x of 10 stays 10.
        const float scale = kind.scaled ? a->read->scale : 1;
        return ReadBaseTimeline(a, frames, kind.create, kTranslateEntries, boneIndex, [scale](Json* map, float* v) {
            // An absent "x" or "y" reads as 0 for all three kinds.
            v[0] = Json_GetFloat(map, "x", 0) * scale;
            v[1] = Json_GetFloat(map, "y", 0) * scale;
            return true;
        });
    }
    return SkeletonRead_Fail(a->read, "Invalid timeline type for a bone: ", frames->name);
}

bool ReadBoneTimelines(SAnimationRead* a, Json* bones)
{
    if (!SkeletonRead_Object(a->read, bones, "bones")) return false;
    for (Json* boneMap = bones != nullptr ? bones->child : nullptr; boneMap != nullptr; boneMap = boneMap->next) {
        if (!SkeletonRead_Object(a->read, boneMap, boneMap->name)) return false;
        const int32_t boneIndex = SkeletonData_FindBoneIndex(a->read->data, boneMap->name);
        // The bone must be known before its timelines are read, since the index goes into each of
        // them unchecked.
        if (boneIndex == -1) return SkeletonRead_Fail(a->read, "Bone not found: ", boneMap->name);
        for (Json* frames = boneMap->child; frames != nullptr; frames = frames->next)
            if (!ReadBoneTimeline(a, frames, boneIndex)) return false;
    }
    return true;
}

// ------------------------------------------------------ constraints ---

// The constraint's position in its table; 0 for a name that names none.
template <typename T>
int32_t ConstraintIndex(T* const* table, int32_t count, const char* name)
{
    // A linear search that answers the first match. The tables hold pointers, and `T` need only
    // have a `name`, which lets the IK, transform and path tables share it.
    for (int32_t i = 0; i < count; ++i)
        if (strcmp(table[i]->name, name) == 0) return i;
    return 0;
}

bool ReadIkTimelines(SAnimationRead* a, Json* ik)
{
    const SkeletonData* data = a->read->data;
    if (!SkeletonRead_Object(a->read, ik, "ik")) return false;
    // IK and transform timelines lie one level higher than those of slots and bones: each member
    // is itself the frame list, named after its constraint. TimelineRoom counts them accordingly.
    for (Json* frames = ik != nullptr ? ik->child : nullptr; frames != nullptr; frames = frames->next) {
        const int32_t index = ConstraintIndex(data->ikConstraints, data->ikConstraintsCount, frames->name);
        if (!ReadBaseTimeline(a, frames, IkConstraintTimeline_Create, kIkEntries, index, [](Json* map, float* v) {
                v[0] = Json_GetFloat(map, "mix", 1);
                // The flag is kept as a sign in the float table: absent or non-zero gives 1, zero
                // gives -1.
                v[1] = Json_GetInt(map, "bendPositive", 1) ? 1.0f : -1.0f;
                return true;
            }))
            return false;
    }
    return true;
}

bool ReadTransformTimelines(SAnimationRead* a, Json* transform)
{
    const SkeletonData* data = a->read->data;
    if (!SkeletonRead_Object(a->read, transform, "transform")) return false;
    for (Json* frames = transform != nullptr ? transform->child : nullptr; frames != nullptr; frames = frames->next) {
        const int32_t index = ConstraintIndex(data->transformConstraints, data->transformConstraintsCount, frames->name);
        if (!ReadBaseTimeline(a, frames, TransformConstraintTimeline_Create, kTransformEntries, index,
                              [](Json* map, float* v) {
                                  // All four mixes default to 1 when absent, so a frame that gives
                                  // only a time keys the constraint at full strength.
                                  v[0] = Json_GetFloat(map, "rotateMix", 1);
                                  v[1] = Json_GetFloat(map, "translateMix", 1);
                                  v[2] = Json_GetFloat(map, "scaleMix", 1);
                                  v[3] = Json_GetFloat(map, "shearMix", 1);
                                  return true;
                              }))
            return false;
    }
    return true;
}

// Position and spacing are lengths, scaled, in the modes that measure them
// in lengths; other timeline names are passed over.
bool ReadPathTimeline(SAnimationRead* a, Json* frames, const PathConstraintData* path, int32_t index)
{
    const bool position = strcmp(frames->name, "position") == 0, spacing = strcmp(frames->name, "spacing") == 0;
    if (position || spacing) {
        // The factor depends on the constraint's own mode, so the same number can be stored
        // differently: with a reader scale of 0.5, a position of 100 becomes 50 in the fixed mode
        // and stays 100 otherwise. The path constraints must therefore be in the data, modes
        // included, before animations are read.
        const bool lengths = position ? path->positionMode == POSITION_MODE_FIXED
                                      : path->spacingMode == SPACING_MODE_LENGTH || path->spacingMode == SPACING_MODE_FIXED;
        const float scale = lengths ? a->read->scale : 1;
        const char* key = position ? "position" : "spacing";
        // Position and spacing both store one value after the time, so one entry count and one
        // callback serve the two constructors.
        return ReadBaseTimeline(a, frames,
                                position ? PathConstraintPositionTimeline_Create : PathConstraintSpacingTimeline_Create,
                                kPathPositionEntries, index, [scale, key](Json* map, float* v) {
                                    v[0] = Json_GetFloat(map, key, 0) * scale;
                                    return true;
                                });
    }
    // Unlike slots and bones, an unknown name here is no error. TimelineRoom has counted it all
    // the same, which merely leaves a place unused.
    if (strcmp(frames->name, "mix") != 0) return true;
    return ReadBaseTimeline(a, frames, PathConstraintMixTimeline_Create, kPathMixEntries, index, [](Json* map, float* v) {
        v[0] = Json_GetFloat(map, "rotateMix", 1);
        v[1] = Json_GetFloat(map, "translateMix", 1);
        return true;
    });
}

bool ReadPathTimelines(SAnimationRead* a, Json* paths)
{
    const SkeletonData* data = a->read->data;
    if (!SkeletonRead_Object(a->read, paths, "paths")) return false;
    for (Json* pathMap = paths != nullptr ? paths->child : nullptr; pathMap != nullptr; pathMap = pathMap->next) {
        if (!SkeletonRead_Object(a->read, pathMap, pathMap->name)) return false;
        const PathConstraintData* path = SkeletonData_FindPathConstraint(data, pathMap->name);
        if (path == nullptr) return SkeletonRead_Fail(a->read, "Path constraint not found: ", pathMap->name);
        // The constraint was found just above, so a 0 here means the first entry of the table and
        // not a miss.
        const int32_t index = ConstraintIndex(data->pathConstraints, data->pathConstraintsCount, pathMap->name);
        for (Json* frames = pathMap->child; frames != nullptr; frames = frames->next)
            if (!ReadPathTimeline(a, frames, path, index)) return false;
    }
    return true;
}

// ----------------------------------------------------------- deform ---

// A frame's deform values into `values` (`count` floats): the keyed values
// from "offset" on, zeros elsewhere; a plain attachment's own vertices
// added, so that the values replace them.
bool ReadDeformFrame(SSkeletonRead* read, Json* map, const VertexAttachment* attachment, float* values, int32_t count)
{
    // The caller passes the same buffer for each frame. Without clearing it, values keyed by the
    // previous frame would show through where this one keys nothing.
    memset(values, 0, sizeof(float) * size_t(count));
    const Json* keyed = Json_GetItem(map, "vertices");
    if (keyed != nullptr) {
        const int32_t offset = Json_GetInt(map, "offset", 0);
        // The negative test comes first, so that the subtraction cannot overflow and the first
        // write cannot fall before the buffer. With 8 floats and an offset of 6, two values fit
        // and a third is refused before anything is written.
        if (offset < 0 || keyed->size > count - offset) return SkeletonRead_Fail(read, "Invalid member: ", "vertices");
        int32_t i = offset;
        for (const Json* value = keyed->child; value != nullptr; value = value->next) values[i++] = value->valueFloat * read->scale;
    }
    // A plain attachment's frame ends up holding whole positions: a vertex at 10 with a keyed 4
    // and a scale of 0.5 gives 12. A weighted one keeps the bare offsets. A frame without
    // "vertices" thus stores the attachment's own vertices when plain and zeros when weighted.
    if (attachment->bones == nullptr)
        for (int32_t i = 0; i < count; ++i) values[i] += attachment->vertices[i];
    return true;
}

bool ReadDeformTimeline(SAnimationRead* a, Json* frames, int32_t slotIndex, VertexAttachment* attachment)
{
    if (frames->size == 0) return true;
    // A weighted attachment is deformed per influence, a plain one per
    // vertex coordinate.
    const int32_t count = attachment->bones != nullptr ? attachment->verticesCount / 3 * 2 : attachment->verticesCount;
    DeformTimeline* timeline = DeformTimeline_Create(frames->size, count);
    if (!Append(a, timeline)) return false;
    timeline->slotIndex = slotIndex;
    // Borrowed from the skin, so the skin must outlive the animation.
    timeline->attachment = attachment;
    // At least one element is asked for, so that none can only mean a failed allocation. On that
    // failure the timeline already belongs to the animation and is left to it.
    float* values = SKELETAL_TABLE(float, count > 0 ? count : 1);
    if (values == nullptr) return OutOfMemory(a->read);
    const bool read = ForEachFrame(a->read, frames, timeline, [&](Json* map, int32_t i) {
        if (!ReadDeformFrame(a->read, map, attachment, values, count)) return false;
        // The buffer is overwritten by the next frame and freed after the last, so the timeline
        // must not hold on to this pointer.
        DeformTimeline_SetFrame(timeline, i, Json_GetFloat(map, "time", 0), values);
        return true;
    });
    // Reached on success and failure alike, since a failing frame only ends the loop. An early
    // return added between the allocation and here would leak the buffer.
    Skeletal_Free(values);
    ExtendDuration(a, timeline->frames[timeline->framesCount - 1]);
    return read;
}

bool IsVertexAttachment(const Attachment* attachment)
{
    // Guards the cast to VertexAttachment in ReadDeformTimelines. A type may be listed only if its
    // struct really derives from VertexAttachment.
    return attachment->type == ATTACHMENT_BOUNDING_BOX || attachment->type == ATTACHMENT_MESH ||
           attachment->type == ATTACHMENT_PATH;
}

bool ReadDeformTimelines(SAnimationRead* a, Json* deform)
{
    SSkeletonRead* read = a->read;
    if (!SkeletonRead_Object(read, deform, "deform")) return false;
    // Nested one level deeper than the other groups: skin, then slot, then attachment, whose value
    // is the frame list.
    for (Json* skinMap = deform != nullptr ? deform->child : nullptr; skinMap != nullptr; skinMap = skinMap->next) {
        if (!SkeletonRead_Object(read, skinMap, skinMap->name)) return false;
        // The skins must be complete in the data by now, because the attachments to deform are
        // taken from them.
        const Skin* skin = SkeletonData_FindSkin(read->data, skinMap->name);
        if (skin == nullptr) return SkeletonRead_Fail(read, "Skin not found: ", skinMap->name);
        for (Json* slotMap = skinMap->child; slotMap != nullptr; slotMap = slotMap->next) {
            if (!SkeletonRead_Object(read, slotMap, slotMap->name)) return false;
            const int32_t slotIndex = SkeletonData_FindSlotIndex(read->data, slotMap->name);
            for (Json* frames = slotMap->child; frames != nullptr; frames = frames->next) {
                Attachment* attachment = Skin_GetAttachment(skin, slotIndex, frames->name);
                if (attachment == nullptr) return SkeletonRead_Fail(read, "Attachment not found: ", frames->name);
                if (!IsVertexAttachment(attachment))
                    return SkeletonRead_Fail(read, "Attachment has no vertices to deform: ", frames->name);
                if (!ReadDeformTimeline(a, frames, slotIndex, static_cast<VertexAttachment*>(attachment))) return false;
            }
        }
    }
    return true;
}

// -------------------------------------------------------- draw order ---

// The order of one frame: each slot of "offsets" (in setup order) moved by
// its offset, the slots between them keeping their order in the places
// left. A slot placed outside the table or onto another is refused.
bool ReadDrawOrder(SSkeletonRead* read, const Json* offsets, int32_t* order, int32_t* unchanged)
{
    const int32_t slotsCount = read->data->slotsCount;
    // `order` maps a drawing place to a slot index, and -1 marks a place nobody has taken yet.
    // Both tables must have room for slotsCount entries.
    for (int32_t i = 0; i < slotsCount; ++i) order[i] = -1;
    int32_t original = 0, unchangedCount = 0;
    for (Json* offset = offsets->child; offset != nullptr; offset = offset->next) {
        const char* slotName = nullptr;
        if (!SkeletonRead_RequiredText(read, offset, "slot", &slotName)) return false;
        const int32_t slotIndex = SkeletonData_FindSlotIndex(read->data, slotName);
        if (slotIndex == -1) return SkeletonRead_Fail(read, "Slot not found: ", slotName);
        // Added in 64 bits, so that a huge offset from the text is caught by the range test below
        // instead of overflowing.
        const int64_t place = int64_t(slotIndex) + Json_GetInt(offset, "offset", 0);
        // `original` is the next slot not yet dealt with, so a smaller index means the entry is a
        // repeat or out of setup order. The range tests must stand before order[place] is read.
        if (slotIndex < original || place < 0 || place >= slotsCount || order[place] != -1)
            return SkeletonRead_Fail(read, "Invalid draw order offset for slot: ", slotName);
        while (original < slotIndex) unchanged[unchangedCount++] = original++;
        // The loop above has brought `original` up to slotIndex, so this stores the moved slot and
        // steps past it.
        order[place] = original++;
    }
    while (original < slotsCount) unchanged[unchangedCount++] = original++;
    // The free places are filled from the back, which keeps the unmoved slots in order. With 4
    // slots and slot 0 moved by 2, order[2] is 0 and slots 1, 2, 3 are unmoved, giving 1, 2, 0, 3.
    // Each moved slot took one distinct place, so the free places and the unmoved slots are equal
    // in number and the count ends at 0.
    for (int32_t i = slotsCount - 1; i >= 0; --i)
        if (order[i] == -1) order[i] = unchanged[--unchangedCount];
    return true;
}

bool ReadDrawOrderTimeline(SAnimationRead* a, Json* frames)
{
    if (frames == nullptr || frames->size == 0) return true;
    SSkeletonRead* read = a->read;
    const int32_t slotsCount = read->data->slotsCount;
    DrawOrderTimeline* timeline = DrawOrderTimeline_Create(frames->size, slotsCount);
    if (!Append(a, timeline)) return false;
    // One allocation holds both working tables, `order` in the first half and `unchanged` in the
    // second, and is reused for each frame.
    int32_t* tables = SKELETAL_TABLE(int32_t, slotsCount > 0 ? slotsCount * 2 : 1);
    if (tables == nullptr) return OutOfMemory(read);
    const bool done = ForEachFrame(read, frames, timeline, [&](Json* map, int32_t i) {
        const Json* offsets = Json_GetItem(map, "offsets");
        if (offsets != nullptr && !ReadDrawOrder(read, offsets, tables, tables + slotsCount)) return false;
        // No "offsets" passes none as the order, whereas an empty list passes the full table 0, 1,
        // 2 and so on.
        DrawOrderTimeline_SetFrame(timeline, i, Json_GetFloat(map, "time", 0), offsets != nullptr ? tables : nullptr);
        return true;
    });
    Skeletal_Free(tables);
    ExtendDuration(a, timeline->frames[timeline->framesCount - 1]);
    return done;
}

// ------------------------------------------------------------ events ---

bool ReadEventTimeline(SAnimationRead* a, Json* frames)
{
    if (frames == nullptr || frames->size == 0) return true;
    SSkeletonRead* read = a->read;
    EventTimeline* timeline = EventTimeline_Create(frames->size);
    if (!Append(a, timeline)) return false;
    const bool done = ForEachFrame(read, frames, timeline, [&](Json* map, int32_t i) {
        const char* name = nullptr;
        if (!SkeletonRead_RequiredText(read, map, "name", &name)) return false;
        // Events are looked up by name, so their definitions must be in the data before the
        // animations are read.
        EventData* data = SkeletonData_FindEvent(read->data, name);
        if (data == nullptr) return SkeletonRead_Fail(read, "Event not found: ", name);
        Event* event = Event_Create(data, Json_GetFloat(map, "time", 0));
        if (event == nullptr) return OutOfMemory(read);
        // Members the frame leaves out take the values of the event's definition, so a frame
        // overrides only what it names.
        event->intValue = Json_GetInt(map, "int", data->intValue);
        event->floatValue = Json_GetFloat(map, "float", data->floatValue);
        // Copied so that the event has a string of its own, whether the text came from the JSON
        // tree or from the definition.
        event->stringValue = SKELETAL_COPY(Json_GetString(map, "string", data->stringValue));
        // Nothing between creating the event and this call can return early, so the event is not
        // left without an owner. A new check that can fail belongs before Event_Create or must
        // dispose the event.
        EventTimeline_SetFrame(timeline, i, event);
        return true;
    });
    ExtendDuration(a, timeline->frames[timeline->framesCount - 1]);
    return done;
}

// ------------------------------------------------------------ counting ---

// Members of every member of the object.
int32_t GrandchildCount(const Json* object)
{
    // For "slots", "bones" and "paths" the grandchildren are the timelines: two slots with 2 and 1
    // timelines give 3. An absent object counts 0.
    int32_t count = 0;
    for (const Json* child = object != nullptr ? object->child : nullptr; child != nullptr; child = child->next)
        count += child->size;
    return count;
}

// Room for every timeline the animation can hold.
int32_t TimelineRoom(Json* map)
{
    // An upper bound, since empty frame lists and unknown path timeline names are counted but make
    // no timeline. It has to follow the nesting each reader walks: a new group read in
    // ReadAnimation but not counted here would make Append refuse its timelines as out of memory.
    const Json* ik = Json_GetItem(map, "ik");
    const Json* transform = Json_GetItem(map, "transform");
    int32_t count = GrandchildCount(Json_GetItem(map, "slots")) + GrandchildCount(Json_GetItem(map, "bones")) +
                    (ik != nullptr ? ik->size : 0) + (transform != nullptr ? transform->size : 0) +
                    GrandchildCount(Json_GetItem(map, "paths"));
    const Json* deform = Json_GetItem(map, "deform");
    // Each skin is an object of slots, so its grandchildren are the attachments' frame lists, one
    // timeline apiece.
    for (const Json* skin = deform != nullptr ? deform->child : nullptr; skin != nullptr; skin = skin->next)
        count += GrandchildCount(skin);
    if (Json_GetItem(map, "drawOrder") != nullptr) ++count;
    if (Json_GetItem(map, "events") != nullptr) ++count;
    return count;
}

bool ReadAnimation(SSkeletonRead* read, Json* map)
{
    const int32_t room = TimelineRoom(map);
    // Room for at least one, so that an animation without timelines still gets a table and the
    // null test below can only mean a failed allocation.
    Animation* animation = Animation_Create(map->name, room > 0 ? room : 1);
    if (animation == nullptr || animation->timelines == nullptr) {
        Animation_Dispose(animation);
        return OutOfMemory(read);
    }
    // The count passed at creation is room, not timelines present. It is set back to 0 before the
    // animation is listed, so that Append fills from the start and no unfilled entry counts as a
    // timeline.
    animation->timelinesCount = 0;
    SkeletonData* data = read->data;
    // Listed before anything is read into it. From here on a failure leaves the animation to
    // whoever disposes the skeleton data, and returning false is enough.
    data->animations[data->animationsCount++] = animation;
    SAnimationRead a = {read, animation, room};
    // The && chain fixes the order of the timelines in the table and stops at the first failure,
    // so no later group runs on a half-read animation or replaces the recorded message.
    return ReadSlotTimelines(&a, Json_GetItem(map, "slots")) && ReadBoneTimelines(&a, Json_GetItem(map, "bones")) &&
           ReadIkTimelines(&a, Json_GetItem(map, "ik")) && ReadTransformTimelines(&a, Json_GetItem(map, "transform")) &&
           ReadPathTimelines(&a, Json_GetItem(map, "paths")) && ReadDeformTimelines(&a, Json_GetItem(map, "deform")) &&
           ReadDrawOrderTimeline(&a, Json_GetItem(map, "drawOrder")) &&
           ReadEventTimeline(&a, Json_GetItem(map, "events"));
}

}  // namespace

// Has to come after slots, bones, constraints, skins and events are in the data, because the
// timelines refer to all of them by name. A skeleton without "animations" succeeds and gets no
// table.
bool SkeletonRead_Animations(SSkeletonRead* read, Json* animations)
{
    if (animations == nullptr) return true;
    SkeletonData* data = read->data;
    if (!SkeletonRead_Object(read, animations, "animations")) return false;
    // One place per member, and ReadAnimation lists at most one animation for each, which is why
    // it appends without a bounds check.
    data->animations = SKELETAL_TABLE(Animation*, animations->size > 0 ? animations->size : 1);
    if (data->animations == nullptr) return OutOfMemory(read);
    for (Json* map = animations->child; map != nullptr; map = map->next)
        if (!ReadAnimation(read, map)) return false;
    return true;
}
