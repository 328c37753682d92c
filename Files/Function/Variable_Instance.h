// The per-instance built-in variables (x, speed, sprite_index, alarm,
// phy_mass ...), the first ids of the built-in table.
//
// Each getter and setter works on the instance it is given and refuses
// (false) any object that is not an instance. Fields and the setters that
// keep derived state in step (speed and direction, the bounding box, the
// path position) belong to CInstance; a variable only fixes what it reads,
// how a written value is converted and which operation it goes through.
// Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;
class ZQObjectBase;

// Registers the per-instance variables, in id order (ids 0 to 84);
// Variable_BuiltIn_Init calls it first.
void Variable_BuiltIn_RegisterInstance();

// ------------------------------------------- variables other modules call ---

// async_load: the ds_map of the asynchronous event being processed, -1
// outside one.
bool Variable_GetAsyncLoad(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
// layer: the instance's layer id when it is on a layer the room made
// explicitly (not a dynamic one), else -1.
bool Variable_GetLayer(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* out);
// Takes the instance off its layer, stores the id (truncated) and puts it
// on the layer with that id when the running room has one.
bool Variable_SetLayer(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
// A new depth (single) is stored, re-seated on a layer for it and queued
// once for the frame step's re-sort; an unchanged depth does nothing.
bool Variable_SetDepth(ZQObjectBase* object, int32_t arrayIndex, ScriptValue* in);
