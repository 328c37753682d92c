// The resource built-ins (sprites, backgrounds, fonts and the like).
//
// So far only what the start-up sequence calls and what the sprite table
// tells the instances; the registrations come with the graphics module.
#pragma once

#include <cstdint>

// Adds the group's built-ins to the built-in table (none yet) and installs
// Sprite_RefreshInstanceBoxes as the sprite table's change hook.
void InitResourceFunctions();

// Every instance of the current room, active or deactivated, whose
// sprite_index is the sprite gets its bounding box marked for recomputation
// and is queued for the collision tree.
void Sprite_RefreshInstanceBoxes(int32_t sprite);
