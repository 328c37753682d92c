// The layer built-ins: layers (finding, creating, destroying, offsets,
// speeds, visibility, scripts and shaders, instances on layers) and
// background elements here; queries, sprite and tile elements, tilemaps
// and tile words in the files Function_Layer*.cpp beside it. They act on the room layer_set_target_room chose,
// else the current room; a wrong argument count is a non-fatal error
// naming the built-in, a missing layer or element a console line or
// nothing, and the result stays at its default.
#pragma once

// Adds the group's built-ins to the built-in table in their fixed order.
void InitLayerFunctions();
