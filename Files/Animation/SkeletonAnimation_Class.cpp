// Skeleton instances: life, copying, posing for an image frame, the
// animation tracks and the animation events that reach game code.
#include "Animation/SkeletonAnimation_Class.h"

#include <cmath>
#include <cstring>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/AnimationState.h"
#include "Animation/Runtime/AnimationStateData.h"
#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/Event.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/RegionAttachment.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonBounds.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Skin.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/SkeletonHooks.h"
#include "Base/ScriptValue.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/FrameClock.h"
#include "Support/RoomSpeed.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

// Gives an instance its own skeleton, plays looping animations on its tracks and poses it for an
// image frame and placement. Init builds the parts from the shared skeleton data. UpdateForFrame
// turns the distance between the stored frame and the new one into an animation step, writes the
// placement to the root bone, then refreshes world transforms and bounds. SetFrame raises dirty so
// that the next pose applies the new time even at an unchanged frame and place. Animation events
// go from the animation state through the listener to DispatchEvent, and on through
// Skeleton_EventHandler to the instance drawing itself.
constexpr int32_t kOtherAnimationUpdate = 58;
constexpr int32_t kOtherAnimationEvent = 59;
constexpr int32_t kNoRoomFrameRate = 30;

// A comparison with a NaN counts as equal.
bool Differs(float a, float b) { return a < b || a > b; }

// The value wrapped into [0, span) for a positive span.
float WrapValue(float value, float span)
{
    // A zero, negative or NaN span cannot be wrapped into, so the value comes back unchanged and
    // nothing is divided by zero.
    if (!(span > 0.0f)) return value;
    const float turns = value / span;
    // Rounding down rather than towards zero brings negative values into range too: -5 in a span
    // of 30 is -0.167 turns, floor gives -1, and the result is 25. A value of 35 gives 5.
    return (turns - std::floor(turns)) * span;
}

void ReportMissingAnimation(const char* name)
{
    DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
}

// The entry of a track, or null for a bad or empty track.
TrackEntry* EntryOf(const AnimationState* state, int32_t track)
{
    // The range check comes before the array read, so callers may pass a script's track number, or
    // the null state of an empty instance, unchecked.
    if (state == nullptr || track < 0 || track >= state->tracksCount) return nullptr;
    TrackEntry* entry = state->tracks[track];
    return entry != nullptr && entry->animation != nullptr ? entry : nullptr;
}

void PerformOn(CInstance* instance, int32_t subtype)
{
    Skeleton_EventHandler.perform(instance, subtype);
}

// Other event 59 on the instance drawing itself, with event_data a map of
// the event for its duration.
void DispatchEvent(int32_t track, const Event* event)
{
    // An event raised while no instance draws itself has no receiver and is dropped here, before a
    // map is made.
    CInstance* self = Skeleton_EventHandler.drawInstance();
    if (self == nullptr || event == nullptr || event->data == nullptr) return;
    const EventData* data = event->data;
    const char* text = event->stringValue != nullptr ? event->stringValue
                       : data->stringValue != nullptr ? data->stringValue
                                                      : "";
    // Each of the five entries is a key, a number and a string. The numeric entries pass a null
    // string, the text entries pass 0.0 as their number.
    const int32_t map = DS_MapCreateFromPairs(5, "name", 0.0, data->name != nullptr ? data->name : "", "track",
                                              double(track), nullptr, "integer", double(event->intValue), nullptr,
                                              "float", double(event->floatValue), nullptr, "string", 0.0, text);
    // Set before the event is performed, because the handler finds the map through this variable.
    // Afterwards the map is destroyed and the variable goes back to -1, so game code must copy
    // what it wants to keep.
    Variable_EventDataMap = map;
    PerformOn(self, kOtherAnimationEvent);
    if (map >= 0) DS_MapDestroy(map);
    Variable_EventDataMap = -1;
}

// The skeletons without the rooms: nothing drawn, no event, no room.
CInstance* NoDrawInstance() { return nullptr; }
void NoEvent(CInstance*, int32_t) {}

constexpr SSkeletonEventHandler kNoRooms{NoDrawInstance, NoEvent};

}  // namespace

SSkeletonEventHandler Skeleton_EventHandler = kNoRooms;

void Skeleton_SetEventHandler(const SSkeletonEventHandler& handler)
{
    // A null member is replaced by its do-nothing counterpart, so both pointers can be called
    // without a check. Passing two nulls restores the start state.
    Skeleton_EventHandler.drawInstance = handler.drawInstance != nullptr ? handler.drawInstance : kNoRooms.drawInstance;
    Skeleton_EventHandler.perform = handler.perform != nullptr ? handler.perform : kNoRooms.perform;
}

// ============================================================ module

void SkeletonAnimation_Init()
{
    SkeletonHooks_Install();
    SkeletonSprite_InstallHooks();
    Bone_SetYDown(1);
}

// Read again for each conversion and not cached, so the frame count of an animation follows a
// change of game or room speed.
int32_t SkeletonAnimation_FrameRate()
{
    if (Run_NewFormat) return Real_TruncateToInt32(Run_GameTimingSource.GetFrameRate());
    int32_t speed = 0;
    return FrameClock_RoomSpeed(&speed) ? speed : kNoRoomFrameRate;
}

void SkeletonAnimation_StateListener(AnimationState*, int32_t track, int32_t type, Event* event, int32_t)
{
    if (type == ANIMATION_EVENT) DispatchEvent(track, event);
}

// ============================================================== life

void* CSkeletonInstance::operator new(size_t bytes) noexcept
{
    // Being noexcept, a null result makes the new expression yield null without running the
    // constructor, so callers can test the pointer.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CSkeletonInstance::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CSkeletonInstance::CSkeletonInstance(CSkeletonSprite* sprite)
{
    // Without skeleton data the members keep their null defaults, and methods such as
    // UpdateForFrame return early on that.
    if (sprite != nullptr && sprite->Data() != nullptr) Init(sprite->Data());
}

CSkeletonInstance::~CSkeletonInstance()
{
    Release();
}

// All or nothing: when a part cannot be made, the instance stays empty, so
// a skeleton always comes with its state, mix data and bounds. A new
// skeleton has never been posed, so its first pose counts as a change even
// at frame 0, the origin, scale 1 and angle 0.
void CSkeletonInstance::Init(SkeletonData* data)
{
    Release();
    skeletonData = data;
    // Each part is made only if the one before it exists, so a null bounds at the end stands for a
    // failure anywhere in the chain, and Release then frees whatever was made.
    skeleton = Skeleton_Create(data);
    stateData = skeleton != nullptr ? AnimationStateData_Create(data) : nullptr;
    state = stateData != nullptr ? AnimationState_Create(stateData) : nullptr;
    bounds = state != nullptr ? SkeletonBounds_Create() : nullptr;
    if (bounds == nullptr) {
        Release();
        return;
    }
    // Read before the first pose, because UpdateForFrame overwrites the root's scale with this
    // base times the placement's scale. Taken later, the base would already contain a placement.
    baseScaleX = skeleton->root != nullptr ? skeleton->root->scaleX : 1.0f;
    baseScaleY = skeleton->root != nullptr ? skeleton->root->scaleY : 1.0f;
    state->rendererObject = this;
    state->listener = SkeletonAnimation_StateListener;
    if (data->animationsCount > 0) SetTrackAnimation(0, data->animations[0]);
    // The skin is in place before the slots return to their setup pose, so that their attachments
    // are looked up with it.
    if (data->defaultSkin != nullptr) Skeleton_SetSkinByName(skeleton, data->defaultSkin->name);
    Skeleton_SetSlotsToSetupPose(skeleton);
    dirty = true;
}

// Also runs on empty and half-built instances, since Init calls it first and again on failure, so
// the dispose calls here must accept null. The skeleton goes before the run-time attachments its
// slots may show. The skeleton data is only forgotten: it belongs to the sprite and is shared with
// other instances.
void CSkeletonInstance::Release()
{
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(stateData);
    SkeletonBounds_Dispose(bounds);
    Skeleton_Dispose(skeleton);
    for (int32_t i = 0; i < createdCount; ++i) {
        Atlas_Dispose(createdAtlases[i]);
        Attachment_Dispose(createdAttachments[i]);
    }
    MemoryManager_Free(createdAttachments);
    MemoryManager_Free(createdAtlases);
    createdCount = 0;
    createdAttachments = nullptr;
    createdAtlases = nullptr;
    state = nullptr;
    stateData = nullptr;
    bounds = nullptr;
    skeleton = nullptr;
    skeletonData = nullptr;
    currentAnimation = nullptr;
}

void CSkeletonInstance::CopyFrom(const CSkeletonInstance* source)
{
    // Emptied before the source is looked at, so the source must be a different instance; copying
    // from itself would leave nothing. A null or empty source leaves this one empty.
    Release();
    if (source == nullptr || source->skeleton == nullptr) return;
    Init(source->skeletonData);
    if (skeleton == nullptr) return;
    for (int32_t track = 0; track < source->state->tracksCount; ++track)
        if (const TrackEntry* entry = EntryOf(source->state, track))
            SetTrackAnimation(track, SkeletonData_FindAnimation(skeletonData, entry->animation->name));
    if (source->skeleton->skin != nullptr) Skeleton_SetSkinByName(skeleton, source->skeleton->skin->name);
    Skeleton_SetSlotsToSetupPose(skeleton);
    // Run-time attachments are built anew from the source's values, because Release disposes those
    // it lists and two instances must not own the same one. This comes before the slot loop, whose
    // SetAttachment finds them by name.
    for (int32_t i = 0; i < source->createdCount; ++i) {
        const RegionAttachment* made = source->createdAttachments[i];
        const AtlasRegion* region = made->rendererObject;
        CreateAttachment(made->name, region->page->name, region->page->rendererObject, region->width, region->height,
                         region->u, region->v, region->u2, region->v2, made->x, made->y, made->scaleX, made->scaleY,
                         made->rotation);
    }
    for (int32_t i = 0; i < source->skeleton->slotsCount; ++i) {
        const Slot* slot = source->skeleton->slots[i];
        if (slot->attachment != nullptr) SetAttachment(slot->data->name, slot->attachment->name, false);
    }
    // Both instances use the same skeleton data, so the animation pointers in the source's mix
    // entries are valid here as well.
    stateData->defaultMix = source->stateData->defaultMix;
    for (const FromEntry* from = source->stateData->entries; from != nullptr; from = from->next)
        for (const ToEntry* to = from->toEntries; to != nullptr; to = to->next)
            AnimationStateData_SetMix(stateData, from->animation, to->animation, to->duration);
    drawCollision = source->drawCollision;
    const Bone* root = source->skeleton->root;
    skeleton->x = -source->skeleton->x;
    // Init has left dirty set, so this counts as a change. Playing an animation on track 0 put
    // frame at 0, so a source at frame 12 of 30 moves the copy by 12/30 of the duration. No
    // instance is passed, so no update event is performed.
    UpdateForFrame(source->frame, nullptr, source->skeleton->x, source->skeleton->y, root != nullptr ? root->scaleX : 1,
                   root != nullptr ? root->scaleY : 1, root != nullptr ? root->rotation : 0);
    dirty = false;
}

// ============================================================ posing

// The animation moves by the frames between the last pose and this one;
// the step from the last frame to the first counts as one forward, any
// other move by its difference, backwards when negative.
void CSkeletonInstance::UpdateForFrame(int32_t newFrame, CInstance* instance, float x, float y, float xscale,
                                       float yscale, float angle)
{
    if (skeleton == nullptr) return;
    Bone* root = skeleton->root;
    // Only the size goes to the root bone; the sign goes to flipX and flipY below. A base of 0.5
    // with xscale -2 gives a root scale of 1 and a flip.
    const float sx = std::fabs(baseScaleX * xscale), sy = std::fabs(baseScaleY * yscale);
    const bool changed = dirty || newFrame != frame || Differs(x, skeleton->x) || Differs(y, skeleton->y) ||
                         (root != nullptr && (Differs(sx, root->scaleX) || Differs(sy, root->scaleY) ||
                                              Differs(angle, root->rotation)));
    // An unchanged pose keeps its transforms and bounds, which makes repeated collision tests at
    // one place cheap. With an instance the work goes on, because its event must be performed and
    // may move bones.
    if (!changed && instance == nullptr) return;
    if (changed) {
        const TrackEntry* entry = EntryOf(state, 0);
        const int32_t m = entry != nullptr ? FramesOf(entry->animation) : 0;
        // With no animation on track 0, or one shorter than half a frame, the state is neither
        // updated nor applied, which holds the other tracks still too. The placement below is
        // written all the same.
        if (m > 0) {
            const int32_t a = newFrame % m, b = frame % m;
            // With 10 frames, going from 9 to 0 gives b - a = 9, so the step is 0 - 9 + 10 = 1.
            // Going from 5 to 3 gives -2.
            const int32_t step = b - a >= m - 1 ? a - b + m : a - b;
            const Animation* timed = currentAnimation != nullptr ? currentAnimation : entry->animation;
            AnimationState_Update(state, float(step) / float(m) * timed->duration);
            AnimationState_Apply(state, skeleton);
        }
        // Stored in unwrapped form; the remainder is taken at the next pose, when another
        // animation with a different length may be playing.
        frame = newFrame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->flipX = !(xscale * baseScaleX >= 0.0f);
        skeleton->flipY = !(yscale * baseScaleY >= 0.0f);
        // Written after the animation was applied, so the placement wins over values the animation
        // gave the root bone.
        if (root != nullptr) {
            root->scaleX = sx;
            root->scaleY = sy;
            root->rotation = angle;
        }
        dirty = false;
    }
    // Performed ahead of the two updates so that bones moved by the event's code show up in both
    // the world transforms and the bounds.
    if (instance != nullptr) PerformOn(instance, kOtherAnimationUpdate);
    Skeleton_UpdateWorldTransform(skeleton);
    SkeletonBounds_Update(bounds, skeleton, 1);
}

void CSkeletonInstance::UpdateForTime(float seconds, float x, float y, float xscale, float yscale, float angle)
{
    const TrackEntry* entry = EntryOf(state, 0);
    const int32_t m = entry != nullptr ? FramesOf(entry->animation) : 0;
    // Stays 0 when nothing is playing or the duration is 0, which also avoids a division by zero.
    // Otherwise 1 second into a 2 second animation of 60 frames gives 30.5, truncated to 30.
    int32_t at = 0;
    if (currentAnimation != nullptr && currentAnimation->duration > 0.0f)
        at = Real_TruncateToInt32(seconds / currentAnimation->duration * float(m) + 0.5f);
    UpdateForFrame(at, nullptr, x, y, xscale, yscale, angle);
}

// ========================================================= animation

int32_t CSkeletonInstance::FramesOf(const Animation* animation) const
{
    // Adding 0.5 before truncating rounds to the nearest frame: 1.21 seconds at 30 frames a second
    // is 36.3, plus 0.5 is 36.8, giving 36.
    return Real_TruncateToInt32(float(SkeletonAnimation_FrameRate()) * animation->duration + 0.5f);
}

void CSkeletonInstance::SetTrackAnimation(int32_t track, Animation* animation)
{
    // An animation that was not found arrives as null and leaves the track playing what it had.
    // The final 1 makes it loop.
    if (animation == nullptr || AnimationState_SetAnimation(state, track, animation, 1) == nullptr) return;
    // UpdateForFrame counts its steps on track 0 alone, so only that track resets frame and
    // currentAnimation.
    if (track != 0) return;
    frame = 0;
    currentAnimation = animation;
}

void CSkeletonInstance::SetAnimation(const char* name)
{
    SetAnimationOnTrack(name, 0);
}

// No name means the first animation, and only on track 0.
void CSkeletonInstance::SetAnimationOnTrack(const char* name, int32_t track)
{
    // Init makes all parts or none, so this one check also covers the state and the skeleton data.
    if (skeleton == nullptr || track < 0) return;
    if (name != nullptr)
        SetTrackAnimation(track, SkeletonData_FindAnimation(skeletonData, name));
    else if (track == 0 && skeletonData->animationsCount > 0)
        SetTrackAnimation(0, skeletonData->animations[0]);
}

const char* CSkeletonInstance::GetAnimationName(int32_t track) const
{
    const TrackEntry* entry = EntryOf(state, track);
    return entry != nullptr ? entry->animation->name : "";
}

const Animation* CSkeletonInstance::FindAnimation(const char* name) const
{
    // A null name, an empty instance and an unknown name all end in the same warning and a null
    // result.
    const Animation* animation =
        skeletonData != nullptr && name != nullptr ? SkeletonData_FindAnimation(skeletonData, name) : nullptr;
    if (animation == nullptr) ReportMissingAnimation(name);
    return animation;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const
{
    const Animation* animation = FindAnimation(name);
    return animation != nullptr ? animation->duration : 0.0f;
}

int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const
{
    const Animation* animation = FindAnimation(name);
    return animation != nullptr ? FramesOf(animation) : 0;
}

int32_t CSkeletonInstance::GetAnimationFrames(int32_t track) const
{
    const TrackEntry* entry = EntryOf(state, track);
    return entry != nullptr ? FramesOf(entry->animation) : 0;
}

void CSkeletonInstance::ClearTrack(int32_t track)
{
    // Leaves frame and currentAnimation as they are. After track 0 is cleared, UpdateForFrame only
    // places the skeleton until that track gets an animation again.
    if (state != nullptr && track >= 0 && track < state->tracksCount) AnimationState_ClearTrack(state, track);
}

float CSkeletonInstance::GetFrame(int32_t track) const
{
    const TrackEntry* entry = EntryOf(state, track);
    const float rate = float(SkeletonAnimation_FrameRate());
    if (entry == nullptr || !(rate > 0.0f)) return 0.0f;
    // The length used here is not rounded to whole frames, unlike FramesOf. At 30 frames a second,
    // 2.5 seconds into a 2 second animation is 75 wrapped into 60, so 15.
    return WrapValue(entry->time * rate, rate * entry->animation->duration);
}

void CSkeletonInstance::SetFrame(int32_t track, float value)
{
    TrackEntry* entry = EntryOf(state, track);
    const float rate = float(SkeletonAnimation_FrameRate());
    if (entry == nullptr || !(rate > 0.0f)) return;
    // Wrapped in frames, then turned back into seconds: 75 in a 60 frame animation becomes 15,
    // stored as 0.5 at 30 frames a second.
    entry->time = WrapValue(value, entry->animation->duration * rate) / rate;
    // The image frame is not changed, so without this flag the next pose could look unchanged and
    // skip applying the new time.
    dirty = true;
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration)
{
    if (stateData != nullptr && from != nullptr && to != nullptr)
        AnimationStateData_SetMixByName(stateData, from, to, duration);
}
