#include "Function/Function_Instance.h"

#include <cfloat>
#include <cstdint>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/GarbageCollector.h"
#include "Function/Function_Collision.h"
#include "Function/Function_Game.h"
#include "Function/Variable_Global.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/InstanceGeometry.h"
#include "Room/InstanceIterator.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"
#include "Run/Run_Command.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Sprite/Sprite_Main.h"
#include "Support/RunSwitches.h"

namespace {

// Result of a creation for an object that does not exist.
constexpr int32_t kCreationFailed = -1;
// First capacity of the visiting buffer; it doubles when full.
constexpr int32_t kVisitingStart = 32;

bool IsLive(const CInstance* instance)
{
    return instance != nullptr && !instance->marked && !instance->deactivated;
}

bool IsLiveDeactivated(const CInstance* instance)
{
    return !instance->marked && instance->deactivated;
}

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// An instance found or made: its id (`none` without one), or under the
// object-model flag the instance itself (a null object without one).
void SetInstanceResult(ScriptValue* result, CInstance* instance, int32_t none)
{
    if (!GC_Enabled) {
        SetReal(result, instance != nullptr ? instance->id : none);
        return;
    }
    *result = ScriptValue();
    result->obj = instance;
    result->kind = KIND_OBJECT;
}

// ============================================================== queries ===

// The n-th live instance of the target in walk order (n from 0).
CInstance* FindNth(CInstance* self, CInstance* other, int32_t target, int32_t n)
{
    if (n < 0) return nullptr;
    for (SInstanceIterator it(target, self, other); CInstance* instance = it.Current(); it.Next())
        if (IsLive(instance) && n-- == 0) return instance;
    return nullptr;
}

// The list a distance search walks: the room's active list for all, the
// object's all-instances list (ending at its first empty node) for an
// object index; nothing for any other target.
template <typename TVisit>
void ForEachCandidate(int32_t target, const TVisit& visit)
{
    if (target == kInstanceTargetAll) {
        if (Run_CurrentRoom == nullptr) return;
        for (CInstance* i = Run_CurrentRoom->activeInstances.first; i != nullptr; i = i->listNext) visit(i);
        return;
    }
    const CObject* object = target >= 0 && target < kInstanceTargetFirstId ? Object_Get(target) : nullptr;
    if (object == nullptr) return;
    for (const SObjectInstanceNode* n = object->allInstances.first; n != nullptr && n->instance != nullptr; n = n->next)
        visit(n->instance);
}

// Squared distances in single precision; the first instance strictly
// nearer (or further) than every one before it wins ties.
CInstance* FindExtreme(float x, float y, int32_t target, bool furthest)
{
    CInstance* best = nullptr;
    float bestDistance = furthest ? -1.0f : FLT_MAX;
    ForEachCandidate(target, [&](CInstance* instance) {
        if (!IsLive(instance)) return;
        const float dx = instance->x - x;
        const float dy = instance->y - y;
        const float distance = dx * dx + dy * dy;
        if (furthest ? distance > bestDistance : distance < bestDistance) {
            best = instance;
            bestDistance = distance;
        }
    });
    return best;
}

void F_InstanceFind(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    SetInstanceResult(result, FindNth(self, other, ZQGetInt32(args, 0), ZQGetInt32(args, 1)), kInstanceTargetNoone);
}

void F_InstanceExists(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_InstanceExists(self, other, ZQGetInt32(args, 0)) ? 1.0 : 0.0);
}

void F_InstanceNumber(ScriptValue* result, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    SetReal(result, Fast_InstanceNumber(self, other, ZQGetInt32(args, 0)));
}

template <bool Furthest>
void F_InstanceExtreme(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const CInstance* found = FindExtreme(ZQGetFloat(args, 0), ZQGetFloat(args, 1), ZQGetInt32(args, 2), Furthest);
    SetReal(result, found != nullptr ? found->id : kInstanceTargetNoone);
}

void F_InstanceIdGet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    Variable_GetInstanceId(nullptr, ZQGetInt32(args, 0), result);
}

// ============================================================= creation ===

void F_InstanceCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    const int32_t object = ZQGetInt32(args, 2);
    if (ZQArgumentsRejectedFatally()) return;
    SetInstanceResult(result, Command_CreateInstance(object, x, y), kCreationFailed);
}

void F_InstanceCreateDepth(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    const int32_t depth = ZQGetInt32(args, 2), object = ZQGetInt32(args, 3);
    if (ZQArgumentsRejectedFatally()) return;
    SetInstanceResult(result, Command_CreateInstanceAtDepth(object, depth, x, y), kCreationFailed);
}

// A string names the layer; anything else is its id.
void F_InstanceCreateLayer(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    const int32_t object = ZQGetInt32(args, 3);
    const bool byName = args[2].Kind() == KIND_STRING;
    const char* name = byName ? ZQGetString(args, 2) : nullptr;
    const int32_t layer = byName ? 0 : ZQGetInt32(args, 2);
    if (ZQArgumentsRejectedFatally()) return;
    CInstance* made = byName ? Command_CreateInstanceOnNamedLayer(object, name, x, y)
                             : Command_CreateInstanceOnLayer(object, layer, x, y);
    SetInstanceResult(result, made, kInstanceTargetNoone);
}

// The copy keeps its own new id; its depth may differ from its object's,
// so it is sorted in again after the stage.
void F_InstanceCopy(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const bool performEvents = ZQGetBool(args, 0);
    SetReal(result, kInstanceTargetNoone);
    if (self == nullptr || Run_CurrentRoom == nullptr || ZQArgumentsRejectedFatally()) return;
    CInstance* copy = Run_CurrentRoom->CreateInstance(self->object_index, self->x, self->y);
    if (copy == nullptr) return;
    copy->AssignFrom(self, true);
    Run_QueueInstance(&Run_PendingDepthChanges, copy);
    if (performEvents) {
        Event_Perform(copy, copy, EVENT_PRE_CREATE, 0);
        Event_Perform(copy, copy, EVENT_CREATE, 0);
    }
    SetReal(result, copy->id);
}

// ====================================================== destroy, change ===

// Without events only Clean Up runs. Like a destroy with events it counts
// as begun first, so that neither a later destroy nor one from inside the
// Clean Up event runs Destroy or Clean Up again.
void DestroyWithoutEvents(CInstance* instance)
{
    if (instance->destroyEventsDone) return;
    instance->destroyEventsDone = true;
    Event_Perform(instance, instance, EVENT_CLEAN_UP, 0);
    instance->marked = true;
    ++Room_DestroyedThisStage;
}

void F_InstanceDestroy(ScriptValue*, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
{
    const int32_t target = argc > 0 ? ZQGetInt32(args, 0) : kInstanceTargetSelf;
    const bool events = argc > 1 ? ZQGetBool(args, 1) : true;
    if (ZQArgumentsRejectedFatally()) return;
    Instance_DestroyTarget(self, other, target, events);
}

void F_InstanceChange(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t object = ZQGetInt32(args, 0);
    const bool performEvents = ZQGetBool(args, 1);
    if (ZQArgumentsRejectedFatally()) return;
    Command_ChangeInstance(self, object, performEvents);
}

void F_InstanceSprite(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t sprite = ZQGetInt32(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    Command_SetSprite(self, sprite);
}

void F_PositionDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    if (ZQArgumentsRejectedFatally()) return;
    Command_DestroyAtPosition(x, y);
}

void F_PositionChange(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    const int32_t object = ZQGetInt32(args, 2);
    const bool performEvents = ZQGetBool(args, 3);
    if (ZQArgumentsRejectedFatally()) return;
    Command_ChangeAtPosition(object, performEvents, x, y);
}

// ============================================================ activation ===
// Every change appends the instance to the frame step's activation queue
// and sets its flag; the room moves it between its lists after the stage.
// No event runs here, so the visiting buffer is never in use twice.

struct SVisiting {
    CInstance** items;
    int32_t count;
    int32_t capacity;
};

SVisiting s_visiting = {nullptr, 0, 0};

void Visiting_Add(CInstance* instance)
{
    if (s_visiting.count == s_visiting.capacity) {
        const int32_t capacity = s_visiting.capacity == 0 ? kVisitingStart : s_visiting.capacity * 2;
        const uint64_t bytes = uint64_t(capacity) * sizeof(CInstance*);
        void* items = MemoryManager_Realloc(s_visiting.items, bytes, __FILE__, __LINE__);
        if (items == nullptr) return;
        s_visiting.items = static_cast<CInstance**>(items);
        s_visiting.capacity = capacity;
    }
    s_visiting.items[s_visiting.count++] = instance;
}

void ChangeActivation(CInstance* instance, bool deactivate)
{
    Run_QueueInstance(&Run_PendingActivations, instance);
    instance->SetDeactivated(deactivate);
}

// The room's active list, then its deactivated list, in list order; the
// next instance is read before the visit, which may change the current one.
template <typename TVisit>
void ForEachRoomInstance(const TVisit& visit)
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    for (const SRoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances})
        for (CInstance* instance = list->first; instance != nullptr;) {
            CInstance* next = instance->listNext;
            visit(instance);
            instance = next;
        }
}

// Collects every instance that qualifies before any changes, then changes
// each that still does.
template <typename TTest>
void CollectAndChange(const TTest& qualifies, bool deactivate)
{
    s_visiting.count = 0;
    ForEachRoomInstance([&](CInstance* instance) {
        if (qualifies(instance)) Visiting_Add(instance);
    });
    for (int32_t k = 0; k < s_visiting.count; ++k)
        if (qualifies(s_visiting.items[k])) ChangeActivation(s_visiting.items[k], deactivate);
}

// notme: the caller is activated again after a deactivation, when it is
// not destroyed (and, unless `always`, only when it was deactivated).
void KeepCaller(CInstance* self, bool notme, bool always)
{
    if (self == nullptr || !notme || self->marked) return;
    if (always || self->deactivated) ChangeActivation(self, false);
}

// A region of the room, edges included, and which side of it changes.
struct SRegion {
    float left;
    float top;
    float right;
    float bottom;
    bool inside;
};

SRegion RegionArguments(ScriptValue* args)
{
    const float left = ZQGetFloat(args, 0), top = ZQGetFloat(args, 1);
    return SRegion{left, top, left + ZQGetFloat(args, 2), top + ZQGetFloat(args, 3), ZQGetBool(args, 4)};
}

// By the bounding box: an instance touching the region, edges included, is
// inside; it changes when its side is the one asked for.
bool BoxQualifies(CInstance* instance, const SRegion& region)
{
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
    const bool overlaps = region.top <= float(instance->bbox_bottom) && float(instance->bbox_top) <= region.bottom &&
                          region.left <= float(instance->bbox_right) && float(instance->bbox_left) <= region.right;
    return overlaps == region.inside;
}

// An instance without sprite or mask is tested by its position.
bool ActivationQualifies(CInstance* instance, const SRegion& region)
{
    if (Sprite_Exists(instance->sprite_index) || Sprite_Exists(instance->mask_index))
        return BoxQualifies(instance, region);
    const bool inside = region.left <= instance->x && instance->x <= region.right && region.top <= instance->y &&
                        instance->y <= region.bottom;
    return inside == region.inside;
}

void F_InstanceDeactivateAll(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const bool notme = ZQGetBool(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    CollectAndChange(IsLive, true);
    KeepCaller(self, notme, true);
}

// Each instance is deactivated as the walk meets it; they join the
// activation queue together afterwards, in the order met.
void F_InstanceDeactivateObject(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    const int32_t target = ZQGetInt32(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    s_visiting.count = 0;
    for (SInstanceIterator it(target, self, other); CInstance* instance = it.Current(); it.Next())
        if (IsLive(instance)) {
            instance->SetDeactivated(true);
            Visiting_Add(instance);
        }
    for (int32_t k = 0; k < s_visiting.count; ++k) Run_QueueInstance(&Run_PendingActivations, s_visiting.items[k]);
}

void F_InstanceDeactivateRegion(ScriptValue*, CInstance* self, CInstance*, int32_t, ScriptValue* args)
{
    const SRegion region = RegionArguments(args);
    const bool notme = ZQGetBool(args, 5);
    if (ZQArgumentsRejectedFatally()) return;
    ForEachRoomInstance([&](CInstance* instance) {
        if (IsLive(instance) && BoxQualifies(instance, region)) ChangeActivation(instance, true);
    });
    KeepCaller(self, notme, false);
}

void F_InstanceActivateAll(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    CollectAndChange(IsLiveDeactivated, false);
}

void ActivateIfUnmarked(CInstance* instance)
{
    if (instance != nullptr && !instance->marked) ChangeActivation(instance, false);
}

void F_InstanceActivateObject(ScriptValue*, CInstance* self, CInstance* other, int32_t, ScriptValue* args)
{
    const int32_t target = ZQGetInt32(args, 0);
    if (ZQArgumentsRejectedFatally()) return;
    if (target == kInstanceTargetAll) return CollectAndChange(IsLiveDeactivated, false);
    if (target == kInstanceTargetSelf) return ActivateIfUnmarked(self);
    if (target == kInstanceTargetOther) return ActivateIfUnmarked(other);
    if (target >= kInstanceTargetFirstId) {
        CInstance* instance = InstanceIdMap.Find(target);
        if (instance != nullptr && IsLiveDeactivated(instance)) ChangeActivation(instance, false);
        return;
    }
    if (target < 0) return;
    const auto ofTarget = [target](const CInstance* instance) {
        const CObject* object = instance->objectDef;
        return instance->object_index == target || (object != nullptr && object->HasAncestor(target));
    };
    CollectAndChange([&](const CInstance* instance) { return IsLiveDeactivated(instance) && ofTarget(instance); },
                     false);
}

void F_InstanceActivateRegion(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const SRegion region = RegionArguments(args);
    if (ZQArgumentsRejectedFatally()) return;
    ForEachRoomInstance([&](CInstance* instance) {
        if (IsLiveDeactivated(instance) && ActivationQualifies(instance, region)) ChangeActivation(instance, false);
    });
}

// ---------------------------------------------- the special region form

// The elements of an array argument's first row; none when the argument
// was not passed or is no array.
struct SNames {
    const ScriptValue* elements;
    int32_t count;
};

SNames NamesArgument(int32_t argc, const ScriptValue* args, int32_t index)
{
    if (index >= argc || args[index].Kind() != KIND_ARRAY) return SNames{nullptr, 0};
    const RefCountedArray* array = args[index].arr;
    if (array == nullptr || array->rowCount < 1) return SNames{nullptr, 0};
    return SNames{array->rows[0].elements, array->rows[0].length};
}

// The numeric kinds; any other element names nothing.
bool NumberOf(const ScriptValue& value, double* out)
{
    switch (value.Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: *out = value.real; return true;
    case KIND_INT32: *out = value.i32; return true;
    case KIND_INT64: *out = double(value.i64); return true;
    default: return false;
    }
}

// An element names an instance by its object index, its id, or an object
// index that is an ancestor of its object.
bool Names(const SNames& names, const CInstance* instance)
{
    for (int32_t k = 0; k < names.count; ++k) {
        double value = 0.0;
        if (!NumberOf(names.elements[k], &value)) continue;
        if (value == instance->object_index || value == instance->id) return true;
        const bool objectIndex = value >= 0.0 && value < kInstanceTargetFirstId && value == double(int32_t(value));
        if (objectIndex && instance->objectDef != nullptr && instance->objectDef->HasAncestor(int32_t(value)))
            return true;
    }
    return false;
}

// Deactivated instances named by keep come back; active ones named by
// always go, those named by keep stay, and the rest go by the region.
void F_InstanceDeactivateRegionSpecial(ScriptValue*, CInstance* self, CInstance*, int32_t argc, ScriptValue* args)
{
    const SRegion region = RegionArguments(args);
    const bool notme = argc > 5 && ZQGetBool(args, 5);
    const SNames keep = NamesArgument(argc, args, 6);
    const SNames always = NamesArgument(argc, args, 7);
    if (ZQArgumentsRejectedFatally()) return;
    ForEachRoomInstance([&](CInstance* instance) {
        if (instance->marked) return;
        if (instance->deactivated) {
            if (Names(keep, instance)) ChangeActivation(instance, false);
        } else if (Names(always, instance) || (!Names(keep, instance) && BoxQualifies(instance, region))) {
            ChangeActivation(instance, true);
        }
    });
    KeepCaller(self, notme, false);
}

// ========================================================== registration ===

struct SRegistration {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
    bool olderFormatOnly;
};

// Built-ins that read as many arguments as they are registered with; the
// others give both counts.
#define INSTANCE(name, body, count) {name, ZQBuiltin<body, count>, count, false}

// Finding, making and changing instances with the position queries, then
// activation, in the module's order.
constexpr SRegistration kInstanceBuiltins[] = {
    INSTANCE("instance_find", F_InstanceFind, 2),
    INSTANCE("instance_exists", F_InstanceExists, 1),
    INSTANCE("instance_number", F_InstanceNumber, 1),
    INSTANCE("instance_position", F_InstancePosition, 3),
    {"instance_position_list", ZQBuiltin<F_InstancePositionList, 5>, 4, false},
    INSTANCE("instance_nearest", F_InstanceExtreme<false>, 3),
    INSTANCE("instance_furthest", F_InstanceExtreme<true>, 3),
    INSTANCE("instance_place", F_InstancePlace, 3),
    INSTANCE("instance_place_list", F_InstancePlaceList, 5),
    {"instance_create", ZQBuiltin<F_InstanceCreate, 3>, 3, true},
    INSTANCE("instance_create_depth", F_InstanceCreateDepth, 4),
    INSTANCE("instance_create_layer", F_InstanceCreateLayer, 4),
    INSTANCE("instance_copy", F_InstanceCopy, 1),
    INSTANCE("instance_change", F_InstanceChange, 2),
    {"instance_destroy", ZQBuiltin<F_InstanceDestroy, 0>, kArgCountAny, false},
    INSTANCE("instance_sprite", F_InstanceSprite, 1),
    INSTANCE("position_empty", F_PositionEmpty, 2),
    INSTANCE("position_meeting", F_PositionMeeting, 3),
    INSTANCE("position_destroy", F_PositionDestroy, 2),
    INSTANCE("position_change", F_PositionChange, 4),
    INSTANCE("instance_id_get", F_InstanceIdGet, 1),
    INSTANCE("instance_deactivate_all", F_InstanceDeactivateAll, 1),
    INSTANCE("instance_deactivate_object", F_InstanceDeactivateObject, 1),
    INSTANCE("instance_deactivate_region", F_InstanceDeactivateRegion, 6),
    INSTANCE("instance_activate_all", F_InstanceActivateAll, 0),
    INSTANCE("instance_activate_object", F_InstanceActivateObject, 1),
    INSTANCE("instance_activate_region", F_InstanceActivateRegion, 5),
    // Reads notme, keep and always when they are passed.
    INSTANCE("instance_deactivate_region_special", F_InstanceDeactivateRegionSpecial, 5),
};
constexpr auto kInstanceRows = Code_Function_RowsOf(kInstanceBuiltins, false);

#undef INSTANCE

}  // namespace

// ============================================================== exported ===

int32_t Instance_CountActive(int32_t target)
{
    return Fast_InstanceNumber(nullptr, nullptr, target);
}

// Instances made by the events that run here are not destroyed in the same
// call: the walk takes a stage serial of its own and passes over anything
// newer, so a Destroy event that makes another instance of the target
// cannot keep the walk going for ever.
void Instance_DestroyTarget(CInstance* self, CInstance* other, int32_t target, bool executeEvent)
{
    const int64_t serial = Run_StageSerial++;
    for (SInstanceIterator it(target, self, other); CInstance* instance = it.Current(); it.Next()) {
        if (!IsLive(instance) || instance->createdAtSerial > serial) continue;
        if (executeEvent)
            Command_DestroyInstance(instance);
        else
            DestroyWithoutEvents(instance);
    }
}

bool Fast_InstanceExists(CInstance* self, CInstance* other, int32_t target)
{
    return FindNth(ZQGetInstance(self), ZQGetInstance(other), target, 0) != nullptr;
}

// What the instance walk finds, so that the count agrees with
// instance_find and instance_exists.
int32_t Fast_InstanceNumber(CInstance* self, CInstance* other, int32_t target)
{
    int32_t count = 0;
    CInstance* const caller = ZQGetInstance(self);
    for (SInstanceIterator it(target, caller, ZQGetInstance(other)); CInstance* i = it.Current(); it.Next())
        if (IsLive(i)) ++count;
    return count;
}

int32_t Fast_InstanceCreate(int32_t object, float x, float y)
{
    const CInstance* made = Command_CreateInstance(object, x, y);
    return made != nullptr ? made->id : kCreationFailed;
}

void Fast_InstanceDestroy(CInstance* self, CInstance* other, int32_t argc, ScriptValue** args)
{
    const int32_t target = argc > 0 ? ScriptValue_ToInt32(args[0]) : kInstanceTargetSelf;
    const bool events = argc > 1 ? ScriptValue_ToBool(args[1]) : true;
    Instance_DestroyTarget(ZQGetInstance(self), ZQGetInstance(other), target, events);
}

void Fast_RoomGotoNext()
{
    Command_GotoNextRoom();
}

void Fast_GameRestart()
{
    Command_RestartGame();
}

void Game_RegisterInstanceFunctions()
{
    Code_Function_AddRowsExcept(kInstanceRows, kInstanceBuiltins,
                                [](const SRegistration& entry) { return entry.olderFormatOnly && Run_NewFormat; });
}
