// The skeleton built-ins: the animation, skin, attachment, bone and bounds
// operations act on the calling instance's skeleton; the drawing built-ins
// draw a skeleton sprite or an instance's skeleton; the list built-ins copy
// a skeleton sprite's names into data structures. Without a skeleton each
// answers its fixed neutral result, without a message.
#include "Function/Function_ResGroups.h"

#include "Function/Function_GraphicGroups.h"

#include <cstdio>
#include <vector>

#include "Animation/SkeletonAnimation_Class.h"
#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Function/Function_Texture.h"
#include "Platform/Console.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// The calling instance's skeleton, made on first use; null without one.
CSkeletonInstance* SkeletonOf(CInstance* self)
{
    // A call without a calling instance takes the same path as an instance without a skeleton, so
    // the built-ins below test one pointer for both cases.
    return self != nullptr ? self->GetSkeletonInstance() : nullptr;
}

// The result `present` with a skeleton (after the work), `absent` without.
template <bool (*Work)(CInstance*, CSkeletonInstance*, ScriptValue*), int32_t Absent>
void F_Skeleton(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    // Work reads the arguments itself, so without a skeleton this wrapper reads none of them.
    CSkeletonInstance* skeleton = SkeletonOf(self);
    // Three outcomes are possible: 1 when Work answers true, 0 when it answers false, and Absent
    // without a skeleton. With Absent at -1 a script can tell a bone operation that answered false
    // (0) from a missing skeleton (-1).
    Resource_SetReal(result, skeleton != nullptr ? (Work(self, skeleton, args) ? 1 : 0) : Absent);
}

bool AnimationSet(CInstance* self, CSkeletonInstance* s, ScriptValue* args)
{
    s->SetAnimation(ZQGetString(args, 0));
    // Without this, image_index would keep the value it had reached under the old animation.
    self->image_index = 0.0f;
    return true;
}

// The track is read before the name.
bool AnimationSetExt(CInstance* self, CSkeletonInstance* s, ScriptValue* args)
{
    // A separate statement fixes the order: C++ leaves open in which order the arguments of one
    // call are evaluated, so reading both inside the call could take the name first.
    const int32_t track = ZQGetInt32(args, 1);
    s->SetAnimationOnTrack(ZQGetString(args, 0), track);
    // A change on another track, such as 1, leaves the instance's frame position as it was; track
    // 0 gets the same rewind as in AnimationSet.
    if (track == 0) self->image_index = 0.0f;
    return true;
}

bool AnimationMix(CInstance*, CSkeletonInstance* s, ScriptValue* args)
{
    s->SetMix(ZQGetString(args, 0), ZQGetString(args, 1), ZQGetFloat(args, 2));
    return true;
}

bool SkinSet(CInstance*, CSkeletonInstance* s, ScriptValue* args)
{
    s->SetSkin(ZQGetString(args, 0));
    // The result says only that a skeleton was there: 1 comes back whatever SetSkin made of the
    // name.
    return true;
}

bool CollisionDrawSet(CInstance*, CSkeletonInstance* s, ScriptValue* args)
{
    s->drawCollision = ZQGetBool(args, 0);
    return true;
}

// A sprite as the attachment's source: its name, made once per slot from
// its frame 0 at its origin; a missing sprite names nothing, which empties
// the slot.
bool AttachmentSet(CInstance*, CSkeletonInstance* s, ScriptValue* args)
{
    const char* slot = ZQGetString(args, 0);
    const char* name = nullptr;
    // A string is taken as the name of an attachment and nothing is created for it; a value of
    // another kind is read as a sprite index.
    if (args[1].Kind() == KIND_STRING) {
        name = ZQGetString(args, 1);
    } else if (const CSprite* sprite = Sprite_Get(ZQGetInt32(args, 1))) {
        name = sprite->name;
        // The sprite's name is the key: a second call with the same slot and sprite finds the
        // attachment and skips the creation. Creating has to come before SetAttachment, which is
        // given only the name.
        if (!s->FindAttachment(slot, name))
            s->CreateAttachmentFromSprite(name, sprite, 0, float(sprite->xorigin), float(sprite->yorigin), 1, 1, 0);
    }
    s->SetAttachment(slot, name, false);
    return true;
}

// The member function is a template argument, so each instantiation is a plain function that fits
// F_Skeleton's Work, and its bool decides between 1 and 0 in the result.
template <bool (CSkeletonInstance::*Bone)(const char*, int32_t)>
bool BoneAccess(CInstance*, CSkeletonInstance* s, ScriptValue* args)
{
    return (s->*Bone)(ZQGetString(args, 0), ZQGetInt32(args, 1));
}

// The const readers seen as the writers' type.
bool GetBoneData(CSkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneData(bone, map); }
bool GetBoneState(CSkeletonInstance* s, const char* bone, int32_t map) { return s->GetBoneState(bone, map); }

// A pointer to a const member function does not convert to the non-const type BoneAccess takes, so
// the readers come in through the two free functions above.
template <bool (*Read)(CSkeletonInstance*, const char*, int32_t)>
bool BoneRead(CInstance*, CSkeletonInstance* s, ScriptValue* args)
{
    return Read(s, ZQGetString(args, 0), ZQGetInt32(args, 1));
}

// 1 with a skeleton, the sprite existing and a frame of 0 or more; else -1.
void F_AttachmentCreate(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    const int32_t sprite = ZQGetInt32(args, 1);
    const int32_t frame = ZQGetInt32(args, 2);
    // Sprite_Exists has to pass before the result of Sprite_Get is handed on below. Only negative
    // frames are turned away here; a frame past the sprite's last one goes to the skeleton as
    // given.
    if (skeleton == nullptr || !Sprite_Exists(sprite) || frame < 0) {
        Resource_SetReal(result, -1);
        return;
    }
    // Arguments 3 and 4 fill the places where AttachmentSet passes the sprite's origin, 5 and 6
    // those of its two ones, and 7 that of its closing zero. There is no FindAttachment test here,
    // so a repeated name is handed on again.
    skeleton->CreateAttachmentFromSprite(ZQGetString(args, 0), Sprite_Get(sprite), frame, ZQGetFloat(args, 3),
                                         ZQGetFloat(args, 4), ZQGetFloat(args, 5), ZQGetFloat(args, 6),
                                         ZQGetFloat(args, 7));
    Resource_SetReal(result, 1);
}

// ================================================================ queries

void F_AnimationGet(ScriptValue* result, CInstance* self, CInstance*, int32_t argc, ScriptValue* args)
{
    // One body serves two rows: skeleton_animation_get is called without an argument and means
    // track 0, skeleton_animation_get_ext names the track. Testing argc keeps the first from
    // reading an argument that is not there.
    const int32_t track = argc == 1 ? ZQGetInt32(args, 0) : 0;
    const CSkeletonInstance* skeleton = SkeletonOf(self);
    Resource_SetString(result, skeleton != nullptr ? skeleton->GetAnimationName(track) : "");
}

void F_AnimationGetDuration(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const CSkeletonInstance* skeleton = SkeletonOf(self);
    Resource_SetReal(result, skeleton != nullptr ? double(skeleton->GetAnimationDuration(ZQGetString(args, 0))) : 0);
}

void F_AnimationGetFrames(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const CSkeletonInstance* skeleton = SkeletonOf(self);
    Resource_SetReal(result, skeleton != nullptr ? skeleton->GetAnimationFrameCount(ZQGetString(args, 0)) : 0);
}

void F_AnimationClear(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    if (CSkeletonInstance* skeleton = SkeletonOf(self)) skeleton->ClearTrack(ZQGetInt32(args, 0));
    // The answer is 0 whether a track was cleared or no skeleton was found.
    Resource_SetReal(result, 0);
}

void F_AnimationGetFrame(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const CSkeletonInstance* skeleton = SkeletonOf(self);
    // A missing skeleton gives -1, which keeps it apart from frame 0.
    Resource_SetReal(result, skeleton != nullptr ? double(skeleton->GetFrame(ZQGetInt32(args, 0))) : -1.0);
}

void F_AnimationSetFrame(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    // The frame is read as a float, so a position between two frames can be given.
    if (CSkeletonInstance* skeleton = SkeletonOf(self)) skeleton->SetFrame(ZQGetInt32(args, 0), ZQGetFloat(args, 1));
    Resource_SetReal(result, 0);
}

void F_AttachmentGet(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const CSkeletonInstance* skeleton = SkeletonOf(self);
    Resource_SetString(result, skeleton != nullptr ? skeleton->GetAttachmentName(ZQGetString(args, 0)) : "");
}

void F_SkinGet(ScriptValue* result, CInstance* self, ScriptValue*)
{
    const CSkeletonInstance* skeleton = SkeletonOf(self);
    Resource_SetString(result, skeleton != nullptr ? skeleton->GetSkinName() : "");
}

void F_GetMinMax(ScriptValue* result, CInstance* self, ScriptValue*)
{
    float box[4] = {};
    CSkeletonInstance* skeleton = SkeletonOf(self);
    // GetMinMax writes straight into box, so the corners are cleared again on failure: nothing it
    // wrote before answering false reaches the script, which gets four numbers in either case.
    if (skeleton == nullptr || !skeleton->GetMinMax(&box[0], &box[1], &box[2], &box[3]))
        box[0] = box[1] = box[2] = box[3] = 0.0f;
    const double values[4] = {box[0], box[1], box[2], box[3]};
    Graphics_ResultArrayOfReals(result, 4, values);
}

void F_GetNumBounds(ScriptValue* result, CInstance* self, ScriptValue*)
{
    CSkeletonInstance* skeleton = SkeletonOf(self);
    Resource_SetReal(result, skeleton != nullptr ? skeleton->GetNumBounds() : 0);
}

// [n, name, x1, y1, ..., xn, yn]; [0, ""] for a bad index or no skeleton.
void F_GetBounds(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    CSkeletonInstance* skeleton = SkeletonOf(self);
    const char* name = nullptr;
    int32_t count = 0;
    std::vector<float> points;
    // The first call passes no buffer and only learns the name and the point count; the second
    // fills a buffer of that size. An entry without points is treated like a bad index.
    if (skeleton != nullptr && skeleton->GetBounds(index, &name, &count, nullptr) && count > 0) {
        // Two floats to a point, so 3 points need 6.
        points.resize(size_t(count) * 2);
        skeleton->GetBounds(index, &name, &count, points.data());
    } else {
        // A failed query may have left something in count and name, so both are put back before
        // the elements are built.
        count = 0;
        name = "";
    }
    // An element with a text pointer is a string, one with null is a number. A triangle (0, 0),
    // (10, 0), (0, 5) named "hit" gives eight elements: 3, "hit", 0, 0, 10, 0, 0, 5.
    std::vector<SRealOrString> elements = {{double(count), nullptr}, {0, name != nullptr ? name : ""}};
    for (float value : points) elements.push_back({double(value), nullptr});
    Graphics_ResultArrayOfRealsOrStrings(result, int32_t(elements.size()), elements.data());
}

// ================================================================ drawing

CSkeletonSprite* SkeletonSprite(int32_t index)
{
    const CSprite* sprite = Sprite_Get(index);
    // The kind is tested before the skeleton pointer is used, so a missing sprite, an ordinary
    // sprite and a skeleton sprite without data all come back as null.
    return sprite != nullptr && sprite->kind == kSpriteKindSkeleton ? sprite->skeleton : nullptr;
}

void F_DrawSkeleton(ScriptValue* result, CInstance* self, ScriptValue* args)
{
    // Set first, so the answer is -1 whether or not anything is drawn; a sprite that is no
    // skeleton sprite is passed over silently.
    Resource_SetReal(result, -1);
    if (CSkeletonSprite* sprite = SkeletonSprite(ZQGetInt32(args, 0)))
        sprite->DrawFrame(ZQGetString(args, 1), ZQGetString(args, 2), ZQGetInt32(args, 3),
                          uint32_t(ZQGetInt32(args, 9)), self, ZQGetFloat(args, 4), ZQGetFloat(args, 5),
                          ZQGetFloat(args, 6), ZQGetFloat(args, 7), ZQGetFloat(args, 8), ZQGetFloat(args, 10));
}

void F_DrawSkeletonTime(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, -1);
    // Argument 3 is read as a float here, where F_DrawSkeleton reads a whole frame number.
    if (CSkeletonSprite* sprite = SkeletonSprite(ZQGetInt32(args, 0)))
        sprite->DrawTime(ZQGetString(args, 1), ZQGetString(args, 2), ZQGetFloat(args, 3),
                         uint32_t(ZQGetInt32(args, 9)), ZQGetFloat(args, 4), ZQGetFloat(args, 5), ZQGetFloat(args, 6),
                         ZQGetFloat(args, 7), ZQGetFloat(args, 8), ZQGetFloat(args, 10));
}

void F_DrawSkeletonInstance(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, -1);
    const int32_t id = ZQGetInt32(args, 0);
    // A negative id skips the lookup and gets the same message as an id no instance has.
    CInstance* instance = id >= 0 ? InstanceIdMap.Find(id) : nullptr;
    if (instance == nullptr) {
        DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* skeleton = instance->GetSkeletonInstance();
    if (skeleton == nullptr) {
        DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
        return;
    }
    // The pose comes from the instance's skeleton, but the drawing is done by the sprite the
    // instance has now; if that is no skeleton sprite, nothing is drawn and no message appears.
    if (CSkeletonSprite* sprite = SkeletonSprite(instance->sprite_index))
        sprite->DrawInstance(skeleton, ZQGetString(args, 1), ZQGetString(args, 2), ZQGetInt32(args, 3),
                             uint32_t(ZQGetInt32(args, 9)), ZQGetFloat(args, 4), ZQGetFloat(args, 5),
                             ZQGetFloat(args, 6), ZQGetFloat(args, 7), ZQGetFloat(args, 8), ZQGetFloat(args, 10));
}

void F_DrawSkeletonCollision(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, -1);
    if (CSkeletonSprite* sprite = SkeletonSprite(ZQGetInt32(args, 0)))
        sprite->DrawCollisionFrame(ZQGetString(args, 1), ZQGetInt32(args, 2), ZQGetFloat(args, 3),
                                   ZQGetFloat(args, 4), ZQGetFloat(args, 5), ZQGetFloat(args, 6), ZQGetFloat(args, 7));
}

// ================================================================== lists

// The skeleton sprite and ds_list of (sprite, list), or false after the
// message that names the built-in.
bool ListTargets(ScriptValue* args, const char* builtin, CSkeletonSprite** sprite, CDS_List** list)
{
    *sprite = SkeletonSprite(ZQGetInt32(args, 0));
    // The sprite is checked first, so a call with both arguments wrong reports only the sprite.
    if (*sprite == nullptr) {
        char message[96];
        snprintf(message, sizeof message, "%s: Sprite is not a Skeleton", builtin);
        Error_ShowRuntime(message, false);
        return false;
    }
    *list = DS_FindList(ZQGetInt32(args, 1));
    // The sprite pointer is already filled when this fails, so callers go by the returned bool and
    // not by the pointers.
    if (*list == nullptr) Error_ShowRuntime(kDSMissingMessage, false);
    return *list != nullptr;
}

void AppendText(CDS_List* list, const char* text)
{
    // The value lives only until this function returns, so Add has to be done with the pointer by
    // then.
    ScriptValue value;
    Resource_SetString(&value, text);
    list->Add(&value);
}

void F_AnimationList(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, -1);
    CSkeletonSprite* sprite = nullptr;
    CDS_List* list = nullptr;
    if (!ListTargets(args, "skeleton_animation_list", &sprite, &list)) return;
    // Names go after whatever the list already holds, as it is not cleared. In a list that was
    // empty, position i holds the name of animation i.
    for (int32_t i = 0; i < sprite->GetAnimationCount(); ++i) AppendText(list, sprite->GetAnimationName(i));
}

void F_SkinList(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, -1);
    CSkeletonSprite* sprite = nullptr;
    CDS_List* list = nullptr;
    if (!ListTargets(args, "skeleton_skin_list", &sprite, &list)) return;
    for (int32_t i = 0; i < sprite->GetSkinCount(); ++i) AppendText(list, sprite->GetSkinName(i));
}

// One new ds_map per slot, {"name", "bone", "attachment"}, its index
// appended.
void F_SlotData(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, -1);
    CSkeletonSprite* sprite = nullptr;
    CDS_List* list = nullptr;
    if (!ListTargets(args, "skeleton_slot_map", &sprite, &list)) return;
    const char* name = nullptr;
    const char* bone = nullptr;
    const char* attachment = nullptr;
    // GetSlot itself ends the loop by answering false; a skeleton without slots leaves the list
    // unchanged.
    for (int32_t i = 0; sprite->GetSlot(i, &name, &bone, &attachment); ++i) {
        // Nothing here destroys these maps, so that is left to the script that reads the list.
        // Three slots leave three maps, and a second call makes three more.
        const int32_t mapIndex = DS_MapCreate();
        if (CDS_Map* map = DS_FindMap(mapIndex)) {
            map->AddByName("name", name != nullptr ? name : "", 0);
            map->AddByName("bone", bone != nullptr ? bone : "", 0);
            // A slot with nothing attached shows "(none)" rather than the empty string used for a
            // missing name or bone.
            map->AddByName("attachment", attachment != nullptr ? attachment : "(none)", 0);
        }
        const ScriptValue value = ScriptValue::FromReal(mapIndex);
        list->Add(&value);
    }
}

// The count serves twice, as the number ZQBuiltin is instantiated with and as the row's registered
// count; RESOURCE_ROW_MIN takes two numbers instead. Bodies with a comma in their template
// arguments stand in parentheses, or the preprocessor would split them.
#define RESOURCE_ROW(name, body, count) {name, ZQBuiltin<body, count>, count, false}

const SBuiltinRow kSkeletonBuiltins[] = {
    RESOURCE_ROW("skeleton_animation_set", (F_Skeleton<AnimationSet, 0>), 1),
    RESOURCE_ROW_MIN("skeleton_animation_get", F_AnimationGet, 0, 0),
    RESOURCE_ROW("skeleton_animation_mix", (F_Skeleton<AnimationMix, -1>), 3),
    RESOURCE_ROW("skeleton_animation_set_ext", (F_Skeleton<AnimationSetExt, -1>), 2),
    RESOURCE_ROW_MIN("skeleton_animation_get_ext", F_AnimationGet, 0, 1),
    RESOURCE_ROW("skeleton_animation_get_duration", F_AnimationGetDuration, 1),
    RESOURCE_ROW("skeleton_animation_get_frames", F_AnimationGetFrames, 1),
    RESOURCE_ROW("skeleton_animation_clear", F_AnimationClear, 1),
    RESOURCE_ROW("skeleton_skin_set", (F_Skeleton<SkinSet, -1>), 2),
    RESOURCE_ROW_MIN("skeleton_skin_get", F_SkinGet, 0, 2),
    RESOURCE_ROW("skeleton_attachment_set", (F_Skeleton<AttachmentSet, -1>), 2),
    RESOURCE_ROW("skeleton_attachment_get", F_AttachmentGet, 2),
    RESOURCE_ROW("skeleton_attachment_create", F_AttachmentCreate, 8),
    RESOURCE_ROW("skeleton_collision_draw_set", (F_Skeleton<CollisionDrawSet, -1>), 1),
    RESOURCE_ROW("skeleton_bone_data_get", (F_Skeleton<BoneRead<GetBoneData>, -1>), 2),
    RESOURCE_ROW("skeleton_bone_data_set", (F_Skeleton<BoneAccess<&CSkeletonInstance::SetBoneData>, -1>), 2),
    RESOURCE_ROW("skeleton_bone_state_get", (F_Skeleton<BoneRead<GetBoneState>, -1>), 2),
    RESOURCE_ROW("skeleton_bone_state_set", (F_Skeleton<BoneAccess<&CSkeletonInstance::SetBoneState>, -1>), 2),
    RESOURCE_ROW("draw_skeleton", F_DrawSkeleton, 11),
    RESOURCE_ROW("draw_skeleton_time", F_DrawSkeletonTime, 11),
    RESOURCE_ROW("draw_skeleton_instance", F_DrawSkeletonInstance, 11),
    RESOURCE_ROW("draw_skeleton_collision", F_DrawSkeletonCollision, 9),
    RESOURCE_ROW("skeleton_animation_list", F_AnimationList, 2),
    RESOURCE_ROW("skeleton_skin_list", F_SkinList, 2),
    RESOURCE_ROW("skeleton_slot_data", F_SlotData, 2),
    RESOURCE_ROW("skeleton_animation_get_frame", F_AnimationGetFrame, 1),
    RESOURCE_ROW("skeleton_animation_set_frame", F_AnimationSetFrame, 2),
    RESOURCE_ROW_MIN("skeleton_get_minmax", F_GetMinMax, 0, 0),
    RESOURCE_ROW_MIN("skeleton_get_num_bounds", F_GetNumBounds, 0, 0),
    RESOURCE_ROW("skeleton_get_bounds", F_GetBounds, 1),
};


}  // namespace

// Passes the whole table on in row order.
void Graphic_RegisterSkeletonFunctions()
{
    Code_Function_AddRows(kSkeletonBuiltins);
}
