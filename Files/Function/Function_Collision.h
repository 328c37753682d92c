// The collision query built-ins: collision_point, _rectangle, _ellipse,
// _circle and _line with their _list forms, instance_position,
// instance_place with their _list forms, position_meeting and
// position_empty.
#pragma once
