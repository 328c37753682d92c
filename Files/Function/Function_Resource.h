// The resource built-ins: the resource view of sprites, backgrounds,
// sounds, fonts, scripts, paths, timelines, objects and rooms, looking
// assets up by name, and keeping textures on the graphics card or
// dropping them. The groups live in Function_Res*.cpp.
#pragma once

#include <cstdint>

// Adds the module's built-ins to the built-in table in their fixed order
// (some names only for one data-file format, Run_NewFormat), installs
// Sprite_RefreshInstanceBoxes as the sprite table's change hook and empties
// the asset lookup's cache.
void InitResourceFunctions();

// Every instance of the current room, active or deactivated, whose
// sprite_index is the sprite gets its bounding box marked for recomputation
// and is queued for the collision tree.
void Sprite_RefreshInstanceBoxes(int32_t sprite);

// Forgets the names asset_get_index has looked up (each game's
// registration, and the tests' reset).
void Resource_ResetAssetCache();
