// Layers of the newer format and the per-frame advance of a room's
// backgrounds.
//
// So far only what the frame step, the room changes, the run commands and
// the layer variables call: rooms have no layers yet, so every look-up finds
// none. Layers and their elements come with the rooms' layers.
#pragma once

#include <cstdint>

class CRoom;

// One layer of a room; so far only what instance variables read.
class CLayer {
public:
    int32_t id = -1;      // unique among the layers of one room
    int32_t depth = 0;    // larger depths are further back
    bool dynamic = false; // made by the runtime to hold instances at a depth
};

// The room's layer with that id, null when none (always, while rooms have
// no layers).
CLayer* Layer_FindById(CRoom* room, int32_t id);
// The room's layer with that name, compared without regard to case; null
// when none (always, while rooms have no layers).
CLayer* Layer_FindByName(CRoom* room, const char* name);

// The per-frame layer update (layer scrolling and element animation);
// nothing while rooms have no layers.
void Room_UpdateLayers(CRoom* room);
// Room start: the room's layers and their elements set up; room end: every
// element released and the layers' shared instance deleted. Nothing while
// rooms have no layers.
void Layer_BuildRoomLayers(CRoom* room);
void Layer_UnbuildRoomLayers(CRoom* room);
