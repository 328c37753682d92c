// The object and room built-ins: object definitions (sprite, mask, depth,
// parent, flags, events) and room definitions (size, caption, persistence,
// creation code, backgrounds, views, cameras, and the instances and legacy
// tiles a room places when it starts).
#include "Function/Function_ResGroups.h"

#include <cmath>

#include "Background/Background_Main.h"
#include "Code/Code_Error.h"
#include "Code/Event.h"
#include "Function/Function_Texture.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_Main.h"
#include "Support/RunSwitches.h"

namespace {

// ================================================================ objects

CObject* ArgObject(ScriptValue* args, int32_t index = 0)
{
    // Argument 0 unless told otherwise. Null means the index names no object, and every caller
    // tests for it.
    return Object_Get(ZQGetInt32(args, index));
}

void F_ObjectExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, Object_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

void F_ObjectName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, Object_GetName(ZQGetInt32(args, 0)));
}

// An integer field: -1 for a missing object.
template <int32_t CObject::*Field>
void F_ObjectField(ScriptValue* result, ScriptValue* args)
{
    // The member pointer is a template argument, so one body serves sprite, depth, mask and
    // parent. A result of -1 is ambiguous for the parent: it stands for a missing object and also
    // for an object without a parent.
    const CObject* object = ArgObject(args);
    Resource_SetReal(result, object != nullptr ? object->*Field : -1);
}

template <int32_t CObject::*Field>
void F_ObjectSetField(ScriptValue*, ScriptValue* args)
{
    // A plain store into the definition: the value is not checked and a missing object is ignored.
    // The parent must not be set this way, since its link and the event lists would no longer
    // agree with the index.
    if (CObject* object = ArgObject(args)) object->*Field = ZQGetInt32(args, 1);
}

// A bit of the flags word: 0 for a missing object.
template <uint32_t Bit>
void F_ObjectFlag(ScriptValue* result, ScriptValue* args)
{
    const CObject* object = ArgObject(args);
    Resource_SetReal(result, object != nullptr && (object->flags & Bit) != 0 ? 1 : 0);
}

template <uint32_t Bit>
void F_ObjectSetFlag(ScriptValue*, ScriptValue* args)
{
    CObject* object = ArgObject(args);
    if (object == nullptr) return;
    // Only the chosen bit changes. With flags 5 and Bit 4, true leaves 5 and false gives 1.
    if (ZQGetBool(args, 1))
        object->flags |= Bit;
    else
        object->flags &= ~Bit;
}

void F_ObjectGetPhysics(ScriptValue* result, ScriptValue* args)
{
    const CObject* object = ArgObject(args);
    // Physics use is a field of its own, not a bit of the flags word, so F_ObjectFlag cannot serve
    // it.
    Resource_SetReal(result, object != nullptr && object->usesPhysics ? 1 : 0);
}

// Walks parent indices; an object is not its own ancestor, and the walk
// stops at an index that names no object (or after as many steps as there
// are objects, should indices loop).
void F_ObjectIsAncestor(ScriptValue* result, ScriptValue* args)
{
    const CObject* object = ArgObject(args);
    const int32_t ancestor = ZQGetInt32(args, 1);
    bool found = false;
    // An upper bound on the walk: a chain without a loop cannot be longer than the number of
    // objects, so reaching the limit means the answer is no.
    int32_t steps = Object_WalkLimit();
    // Starts at the parent, not at the object. If 1 has parent 2 and 2 has parent 3, asking
    // whether 3 is an ancestor of 1 tests index 2, then 3, and stops with true.
    for (int32_t index = object != nullptr ? object->parent : -1; !found && steps-- > 0;) {
        const CObject* parent = Object_Get(index);
        if (parent == nullptr) break;
        // Compared only after the lookup succeeded, so an index that names no object, such as -1,
        // is never reported as an ancestor.
        found = index == ancestor;
        index = parent->parent;
    }
    Resource_SetReal(result, found ? 1 : 0);
}

// A negative parent clears both the index and the link; either change is
// followed by rebuilt event lists, so inheritance follows from the next
// event dispatch on.
void F_ObjectSetParent(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const int32_t parent = ZQGetInt32(args, 1);
    CObject* object = Object_Get(index);
    // Making an object its own parent is dropped silently here, before SetParent could report it
    // as a cycle. A missing object is ignored as well.
    if (index == parent || object == nullptr) return;
    // Every negative parent is turned into -1, so -1 and -7 both mean no parent.
    switch (object->SetParent(parent < 0 ? -1 : parent)) {
    case OBJECT_PARENT_MISSING: Error_ShowRuntime("Setting a non-existing parent.", false); return;
    case OBJECT_PARENT_CYCLE: Error_ShowRuntime("Creating a cycle in the parent relation.", false); return;
    // Only an accepted change gets here; both error cases return first and leave the event lists
    // alone. The rebuild is needed because inherited events depend on the parent chain.
    default: Object_BuildEventLists();
    }
}

void F_ObjectAdd(ScriptValue* result, ScriptValue*)
{
    Resource_SetReal(result, Object_Add());
}

void F_ObjectDelete(ScriptValue* result, ScriptValue* args)
{
    const bool deleted = Object_Delete(ZQGetInt32(args, 0));
    // A failed delete is reported and still answers 0, so the script can go on and test the
    // result.
    if (!deleted) Error_ShowRuntime("Trying to delete non-existing object.", false);
    Resource_SetReal(result, deleted ? 1 : 0);
}

// Clearing keeps the handler's code on this platform; the lists are
// rebuilt all the same.
void F_ObjectEventClear(ScriptValue*, ScriptValue* args)
{
    CObject* object = ArgObject(args);
    if (object == nullptr) return;
    // Arguments 1 and 2 together select the event. When the object has no such event the call
    // returns without rebuilding anything.
    CEvent* event = object->GetEvent(ZQGetInt32(args, 1), ZQGetInt32(args, 2));
    if (event == nullptr) return;
    Event_ClearHook(event);
    Object_BuildEventLists();
}

void F_ObjectEventAdd(ScriptValue*, ScriptValue*)
{
    // Prints its line and reads none of its arguments, which is why its row asks for a minimum of
    // 0 although four are registered.
    DebugConsole->Output("object_event_add :: deprecated function\n");
}

// The object rows are split into three tables so that the depth pair can be entered between head
// and tail without disturbing the order of the others.
const SBuiltinRow kObjectHeadBuiltins[] = {
    RESOURCE_ROW("object_name", F_ObjectName, 1),
    RESOURCE_ROW("object_exists", F_ObjectExists, 1),
    RESOURCE_ROW("object_get_name", F_ObjectName, 1),
    RESOURCE_ROW("object_get_sprite", F_ObjectField<&CObject::sprite>, 1),
    RESOURCE_ROW("object_get_solid", F_ObjectFlag<kObjectFlagSolid>, 1),
    RESOURCE_ROW("object_get_visible", F_ObjectFlag<kObjectFlagVisible>, 1),
};

// Registered with the older data format only.
const SBuiltinRow kObjectDepthBuiltins[] = {
    RESOURCE_ROW("object_get_depth", F_ObjectField<&CObject::depth>, 1),
    RESOURCE_ROW("object_set_depth", F_ObjectSetField<&CObject::depth>, 2),
};

// Getters and setters share the templates above, differing only in the member or flag they name.
// object_set_parent has its own function because it must also maintain the link and the event
// lists.
const SBuiltinRow kObjectTailBuiltins[] = {
    RESOURCE_ROW("object_get_persistent", F_ObjectFlag<kObjectFlagPersistent>, 1),
    RESOURCE_ROW("object_get_mask", F_ObjectField<&CObject::mask>, 1),
    RESOURCE_ROW("object_get_parent", F_ObjectField<&CObject::parent>, 1),
    RESOURCE_ROW("object_get_physics", F_ObjectGetPhysics, 1),
    RESOURCE_ROW("object_is_ancestor", F_ObjectIsAncestor, 2),
    RESOURCE_ROW("object_set_sprite", F_ObjectSetField<&CObject::sprite>, 2),
    RESOURCE_ROW("object_set_solid", F_ObjectSetFlag<kObjectFlagSolid>, 2),
    RESOURCE_ROW("object_set_visible", F_ObjectSetFlag<kObjectFlagVisible>, 2),
    RESOURCE_ROW("object_set_persistent", F_ObjectSetFlag<kObjectFlagPersistent>, 2),
    RESOURCE_ROW("object_set_mask", F_ObjectSetField<&CObject::mask>, 2),
    RESOURCE_ROW("object_set_parent", F_ObjectSetParent, 2),
    RESOURCE_ROW("object_set_collisions", F_ObjectSetFlag<kObjectFlagCollisionTree>, 2),
    RESOURCE_ROW("object_add", F_ObjectAdd, 0),
    RESOURCE_ROW("object_delete", F_ObjectDelete, 1),
    RESOURCE_ROW("object_event_clear", F_ObjectEventClear, 3),
    RESOURCE_ROW_MIN("object_event_add", F_ObjectEventAdd, 0, 4),
};

// ================================================================== rooms

// The viewport array's entries: visible, port x, y, width, height.
constexpr int32_t kViewportEntries = 5;
// The colour part of a tile's colour word: all 24 low bits set. TileColour adds the alpha above
// it.
constexpr uint32_t kTileColourWhite = 0xFFFFFF;
// Equal to what TileColour gives for an alpha of 1: 255 in the top byte over white. The short tile
// form uses it directly.
constexpr uint32_t kOpaqueTile = 0xFFFFFFFF;

CRoom* ArgRoom(ScriptValue* args)
{
    return Room_Get(ZQGetInt32(args, 0));
}

// The slot at argument 1 of a room at argument 0, or null.
template <typename TSlot, int32_t Count, TSlot (CRoom::*Slots)[Count]>
TSlot* ArgSlot(ScriptValue* args)
{
    // The array member and its length are template arguments. Count is part of the member's type,
    // so a length that does not match the array fails to compile.
    CRoom* room = ArgRoom(args);
    const int32_t slot = ZQGetInt32(args, 1);
    // Valid slots run from 0 to Count - 1. A missing room and a slot out of range both give null,
    // so callers cannot tell them apart and treat both as nothing to do.
    if (room == nullptr || slot < 0 || slot >= Count) return nullptr;
    return &(room->*Slots)[slot];
}

CRoomView* ArgView(ScriptValue* args)
{
    return ArgSlot<CRoomView, kRoomViewSlots, &CRoom::views>(args);
}

void F_RoomExists(ScriptValue* result, ScriptValue* args)
{
    Resource_SetReal(result, Room_Exists(ZQGetInt32(args, 0)) ? 1 : 0);
}

void F_RoomName(ScriptValue* result, ScriptValue* args)
{
    Resource_SetString(result, Room_GetName(ZQGetInt32(args, 0)));
}

template <int32_t CRoom::*Field>
void F_RoomSetInteger(ScriptValue*, ScriptValue* args)
{
    // Changes the room's definition only; the value is stored unchecked and a missing room is
    // ignored.
    if (CRoom* room = ArgRoom(args)) room->*Field = ZQGetInt32(args, 1);
}

template <bool CRoom::*Field>
void F_RoomSetFlag(ScriptValue*, ScriptValue* args)
{
    if (CRoom* room = ArgRoom(args)) room->*Field = ZQGetBool(args, 1);
}

template <char* CRoom::*Field>
void F_RoomSetText(ScriptValue*, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    if (room == nullptr) return;
    // The room owns this text, so the old copy is freed before the pointer is overwritten, and the
    // script's string is duplicated because it must not be shared with the room.
    MemoryManager_Free(room->*Field);
    room->*Field = String_Duplicate(ZQGetString(args, 1));
}

void F_RoomSetBackgroundColour(ScriptValue*, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    if (room == nullptr) return;
    // The colour is read as a signed integer and stored unsigned, which keeps the same 32 bits.
    // Argument 2 decides separately whether it is shown.
    room->colour = uint32_t(ZQGetInt32(args, 1));
    room->showColour = ZQGetBool(args, 2);
}

void F_RoomSetBackground(ScriptValue*, ScriptValue* args)
{
    // Arguments 0 and 1 pick the slot, and arguments 2 to 11 replace its settings. The background
    // index is stored without checking that it exists.
    CRoomBackground* slot = ArgSlot<CRoomBackground, kRoomBackgroundSlots, &CRoom::backgrounds>(args);
    if (slot == nullptr) return;
    slot->visible = ZQGetBool(args, 2);
    slot->foreground = ZQGetBool(args, 3);
    slot->index = ZQGetInt32(args, 4);
    slot->x = ZQGetFloat(args, 5);
    slot->y = ZQGetFloat(args, 6);
    slot->htiled = ZQGetBool(args, 7);
    slot->vtiled = ZQGetBool(args, 8);
    slot->hspeed = ZQGetFloat(args, 9);
    slot->vspeed = ZQGetFloat(args, 10);
    slot->alpha = ZQGetFloat(args, 11);
    // The built-in has no scale arguments, so any scale the slot had before is reset to normal
    // size.
    slot->xscale = slot->yscale = 1.0f;
}

void SetPort(CRoomView* view, ScriptValue* args, int32_t at)
{
    // Reads four arguments in a row starting at `at`: 7 for room_set_view and 3 for
    // room_set_viewport.
    view->portX = ZQGetInt32(args, at);
    view->portY = ZQGetInt32(args, at + 1);
    view->portW = ZQGetInt32(args, at + 2);
    view->portH = ZQGetInt32(args, at + 3);
}

void F_RoomSetView(ScriptValue*, ScriptValue* args)
{
    CRoomView* view = ArgView(args);
    if (view == nullptr) return;
    // Sets everything about the view except its camera, which stays as it was. The view rectangle
    // is read as fractions, while the port, borders, speeds and followed index are whole numbers.
    view->visible = ZQGetBool(args, 2);
    view->viewX = ZQGetFloat(args, 3);
    view->viewY = ZQGetFloat(args, 4);
    view->viewW = ZQGetFloat(args, 5);
    view->viewH = ZQGetFloat(args, 6);
    SetPort(view, args, 7);
    view->hborder = ZQGetInt32(args, 11);
    view->vborder = ZQGetInt32(args, 12);
    view->hspeed = ZQGetInt32(args, 13);
    view->vspeed = ZQGetInt32(args, 14);
    view->follow = ZQGetInt32(args, 15);
}

void F_RoomSetViewport(ScriptValue*, ScriptValue* args)
{
    CRoomView* view = ArgView(args);
    if (view == nullptr) return;
    // Only visibility and the port are changed; the view rectangle, borders, speeds and follow
    // setting keep their values.
    view->visible = ZQGetBool(args, 2);
    SetPort(view, args, 3);
}

void F_RoomGetViewport(ScriptValue* result, ScriptValue* args)
{
    // Starts as zeros, so a missing room or slot still answers with a five-entry array. A visible
    // 640 by 480 port at the origin gives 1, 0, 0, 640, 480.
    double values[kViewportEntries] = {};
    if (const CRoomView* view = ArgView(args)) {
        const double port[kViewportEntries] = {view->visible ? 1.0 : 0.0, double(view->portX), double(view->portY),
                                               double(view->portW), double(view->portH)};
        for (int32_t i = 0; i < kViewportEntries; ++i) values[i] = port[i];
    }
    Graphics_ResultArrayOfReals(result, kViewportEntries, values);
}

void F_RoomGetCamera(ScriptValue* result, ScriptValue* args)
{
    const CRoomView* view = ArgView(args);
    // -1 when the room or the view slot does not exist; otherwise the stored camera index, which
    // is not checked.
    Resource_SetReal(result, view != nullptr ? view->camera : -1);
}

void F_RoomSetCamera(ScriptValue*, ScriptValue* args)
{
    if (CRoomView* view = ArgView(args)) view->camera = ZQGetInt32(args, 2);
}

void F_RoomAdd(ScriptValue* result, ScriptValue*)
{
    Resource_SetReal(result, Room_Add());
}

void F_RoomDuplicate(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    // A missing room gives -1 without an error message, unlike background_duplicate.
    Resource_SetReal(result, Room_Exists(index) ? Room_Duplicate(index) : -1);
}

void F_RoomAssign(ScriptValue*, ScriptValue* args)
{
    if (!Room_Assign(ZQGetInt32(args, 0), ZQGetInt32(args, 1))) Error_ShowRuntime("Error assigning a room.", false);
}

void F_RoomInstanceAdd(ScriptValue* result, ScriptValue* args)
{
    CRoom* room = ArgRoom(args);
    // The script passes room, x, y, object, while the record takes the object first, so the
    // arguments are reordered here. A missing room answers -1.
    Resource_SetReal(result, room != nullptr ? room->AddInstanceRecord(ZQGetInt32(args, 3), ZQGetFloat(args, 1),
                                                                       ZQGetFloat(args, 2))
                                             : -1);
}

void F_RoomInstanceClear(ScriptValue*, ScriptValue*) {}

// (alpha clamped to 0..1, NaN as 0) x 255, truncated, in the top byte.
uint32_t TileColour(float alpha)
{
    // NaN needs its own test: comparisons with it are false, so it would slip through both clamps,
    // and converting it to an integer is undefined.
    if (std::isnan(alpha) || alpha < 0.0f) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    // Example: 0.5 x 255 is 127.5, cut to 127, which gives 0x7FFFFFFF. The clamp keeps the product
    // within 0 to 255, so it fits the top byte.
    return (uint32_t(alpha * 255.0f) << 24) | kTileColourWhite;
}

// (room, background, left, top, width, height, x, y, depth) and, for the
// extended form, (x scale, y scale, alpha). The background is checked
// before the room.
template <bool Extended>
void F_RoomTileAdd(ScriptValue* result, ScriptValue* args)
{
    // Set first so that both early returns below leave -1. Only a record that was really added
    // replaces it.
    Resource_SetReal(result, -1);
    const int32_t background = ZQGetInt32(args, 1);
    if (!Background_Exists(background)) {
        Error_ShowRuntime("Background does not exist.", false);
        return;
    }
    CRoom* room = ArgRoom(args);
    // A missing room is silent, while a missing background raised an error above; with both
    // missing, only the background is reported.
    if (room == nullptr) return;
    // Arguments 9 to 11 exist only in the extended form, so the short form must not read them and
    // uses a scale of 1 and full opacity.
    const float xscale = Extended ? ZQGetFloat(args, 9) : 1.0f;
    const float yscale = Extended ? ZQGetFloat(args, 10) : 1.0f;
    const uint32_t colour = Extended ? TileColour(ZQGetFloat(args, 11)) : kOpaqueTile;
    Resource_SetReal(result, room->AddTileRecord(background, ZQGetInt32(args, 2), ZQGetInt32(args, 3),
                                                 ZQGetInt32(args, 4), ZQGetInt32(args, 5), ZQGetFloat(args, 6),
                                                 ZQGetFloat(args, 7), ZQGetInt32(args, 8), xscale, yscale, colour));
}

void F_RoomTileClear(ScriptValue*, ScriptValue* args)
{
    if (CRoom* room = ArgRoom(args)) room->ClearTileRecords();
}

const SBuiltinRow kRoomHeadBuiltins[] = {
    RESOURCE_ROW("room_name", F_RoomName, 1),
    RESOURCE_ROW("room_exists", F_RoomExists, 1),
    RESOURCE_ROW("room_get_name", F_RoomName, 1),
    RESOURCE_ROW("room_set_width", F_RoomSetInteger<&CRoom::width>, 2),
    RESOURCE_ROW("room_set_height", F_RoomSetInteger<&CRoom::height>, 2),
    RESOURCE_ROW("room_set_caption", F_RoomSetText<&CRoom::caption>, 2),
    RESOURCE_ROW("room_set_persistent", F_RoomSetFlag<&CRoom::persistent>, 2),
    RESOURCE_ROW("room_set_code", F_RoomSetText<&CRoom::codeText>, 2),
    RESOURCE_ROW("room_set_background_color", F_RoomSetBackgroundColour, 3),
    RESOURCE_ROW("room_set_background_colour", F_RoomSetBackgroundColour, 3),
    RESOURCE_ROW("room_set_background", F_RoomSetBackground, 12),
};

// Registered for the older format only. It sets the view rectangle and port in one call; the newer
// format gets the viewport pair below in its place.
const SBuiltinRow kRoomOlderViewBuiltins[] = {
    RESOURCE_ROW("room_set_view", F_RoomSetView, 16),
};

const SBuiltinRow kRoomNewerViewBuiltins[] = {
    RESOURCE_ROW("room_set_viewport", F_RoomSetViewport, 7),
    RESOURCE_ROW("room_get_viewport", F_RoomGetViewport, 2),
};

// Common to both formats, entered after whichever view table was chosen.
const SBuiltinRow kRoomTailBuiltins[] = {
    RESOURCE_ROW("room_set_view_enabled", F_RoomSetFlag<&CRoom::viewsEnabled>, 2),
    RESOURCE_ROW("room_add", F_RoomAdd, 0),
    RESOURCE_ROW("room_duplicate", F_RoomDuplicate, 1),
    RESOURCE_ROW("room_assign", F_RoomAssign, 2),
    RESOURCE_ROW("room_instance_add", F_RoomInstanceAdd, 4),
    RESOURCE_ROW_MIN("room_instance_clear", F_RoomInstanceClear, 0, 1),
    RESOURCE_ROW("room_tile_add", F_RoomTileAdd<false>, 9),
    RESOURCE_ROW("room_tile_add_ext", F_RoomTileAdd<true>, 12),
    RESOURCE_ROW("room_tile_clear", F_RoomTileClear, 1),
};

// Registered with the newer format only. Both work on the camera index held in a view slot.
const SBuiltinRow kRoomCameraBuiltins[] = {
    RESOURCE_ROW("room_get_camera", F_RoomGetCamera, 2),
    RESOURCE_ROW("room_set_camera", F_RoomSetCamera, 3),
};

}  // namespace

void Resource_RegisterObjectFunctions()
{
    Code_Function_AddRows(kObjectHeadBuiltins);
    // Run_NewFormat has to be settled before this runs, because the choice is made once, at
    // registration. With the newer format the depth names are simply not entered.
    if (!Run_NewFormat) Code_Function_AddRows(kObjectDepthBuiltins);
    Code_Function_AddRows(kObjectTailBuiltins);
}

void Resource_RegisterRoomFunctions()
{
    Code_Function_AddRows(kRoomHeadBuiltins);
    // Exactly one of the two view tables is entered, between head and tail. The order of these
    // calls is the order in which the names are added, so new rows should not be slipped in
    // casually.
    if (Run_NewFormat)
        Code_Function_AddRows(kRoomNewerViewBuiltins);
    else
        Code_Function_AddRows(kRoomOlderViewBuiltins);
    Code_Function_AddRows(kRoomTailBuiltins);
    if (Run_NewFormat) Code_Function_AddRows(kRoomCameraBuiltins);
}
