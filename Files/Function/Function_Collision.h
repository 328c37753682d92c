// The collision query built-ins: collision_point, _rectangle, _ellipse,
// _circle and _line with their _list forms, instance_position,
// instance_place with their _list forms, position_meeting and
// position_empty. The collision names are registered here; the position
// built-ins below join the instance group (Function_Instance.cpp), which
// registers them in its order.
#pragma once

#include <cstdint>

class CInstance;
struct ScriptValue;

// Bodies with the built-in signature; self and other are read only as
// ZQGetInstance answers them (the registration wraps them so).
void F_InstancePosition(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstancePositionList(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstancePlace(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_InstancePlaceList(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_PositionEmpty(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
void F_PositionMeeting(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);
