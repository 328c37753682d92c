// Layers of the newer format and the per-frame advance of a room's
// backgrounds.
//
// So far only what the frame step, the room changes, the run commands, the
// layer variables and the particle systems call: rooms have no layers yet,
// so every look-up finds none. Layers and their elements come with the
// rooms' layers.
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

// An element of a layer; so far only the particle-system kind.
struct CLayerElement {
    int32_t id = -1;
    int32_t kind = 0;
    int32_t systemIndex = -1; // particle-system elements: the system drawn
    CLayer* layer = nullptr;  // the layer holding it, null when on none
};
constexpr int32_t kLayerElementParticleSystem = 6;

// The room that the layer functions act on: the current room while no
// other target room can be set.
CRoom* Layer_GetTargetRoom();
// A particle-system element not on any layer yet.
CLayerElement* Layer_NewParticleSystemElement();
// Puts the element on the layer; its id, -1 when room, layer or element is
// missing (always, while rooms have no layers).
int32_t Layer_AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool build);
// Puts the element on the first layer of that depth (a dynamic one when
// dynamicOnly, made when none exists); its id, -1 when the room or element
// is missing, or while rooms have no layers.
int32_t Layer_AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool build, bool dynamicOnly);
// Takes the element with that id off its layer (an id the room does not
// have does nothing), with deleteEmptyDynamic also deleting a dynamic layer
// left empty. Nothing while rooms have no layers.
void Layer_RemoveElement(CRoom* room, int32_t elementId, bool deleteEmptyDynamic, int32_t reserved);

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
