// The global built-in variables (room, score, argument0, view_xview,
// keyboard_string ...): windows onto the state of the game as a whole,
// registered after the per-instance ones. Their getters and setters ignore
// the object they are given.
//
// Integer fields take a written value rounded to the nearest integer, ties
// to even; single-precision fields take it as a float. The families of
// eight (room backgrounds, views) address element n of the running room for
// an array index n of 0 to 7 and element 0 for any other index, no index
// included. Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;
class ZQObjectBase;

// Empties the built-in variable table, then registers the per-instance
// variables followed by the global ones. The runner's module
// initialisation calls it once.
void Variable_BuiltIn_Init();

// Registers the global variables in id order, ending with the
// operating-system ones (Services_RegisterVariables); Variable_BuiltIn_Init
// calls it after the per-instance registration.
void Variable_BuiltIn_RegisterGlobals();
// Registers the room background and view families (ids 131 to 168); the
// global registration calls it after room_persistent.
void Variable_BuiltIn_RegisterRoomFamilies();

// The slot of a family of eight that an array index addresses.
inline int32_t Variable_FamilySlot(int32_t arrayIndex)
{
    return uint32_t(arrayIndex) < 8u ? arrayIndex : 0;
}

// ------------------------------------------- variables other modules call ---

// instance_id[n]: the id of instance n of the running room's active list,
// -4 (noone) for n outside it.
bool Variable_GetInstanceId(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
// mouse_x, mouse_y: the room position of the mouse.
bool Variable_GetMouseX(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_GetMouseY(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
// The view rows that drawing and the window mapping read and write.
bool Variable_GetViewVisible(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetViewVisible(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
bool Variable_GetViewXPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetViewXPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
bool Variable_GetViewYPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetViewYPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
bool Variable_GetViewWPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetViewWPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
bool Variable_GetViewHPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetViewHPort(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
bool Variable_GetViewSurfaceId(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetViewSurfaceId(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
bool Variable_GetViewCamera(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
bool Variable_SetViewCamera(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
