#include "Room/Room_Layers.h"

#include "Room/Room.h"
#include "Run/Run_Room.h"

void Room_UpdateLayers(CRoom*) {}

void Layer_BuildRoomLayers(CRoom*) {}

void Layer_UnbuildRoomLayers(CRoom*) {}

void CRoom::ScrollBackgrounds()
{
    for (CRoomBackground& background : backgrounds) {
        background.x += background.hspeed;
        background.y += background.vspeed;
    }
}

CLayer* Layer_FindById(CRoom*, int32_t)
{
    return nullptr;
}

CLayer* Layer_FindByName(CRoom*, const char*)
{
    return nullptr;
}

CRoom* Layer_GetTargetRoom()
{
    return Run_CurrentRoom;
}

// No element is ever kept by a layer yet, so one record serves every
// request.
CLayerElement* Layer_NewParticleSystemElement()
{
    static CLayerElement element;
    element = CLayerElement{};
    element.kind = kLayerElementParticleSystem;
    return &element;
}

int32_t Layer_AddElement(CRoom*, CLayer*, CLayerElement*, bool)
{
    return -1;
}

int32_t Layer_AddElementAtDepth(CRoom*, int32_t, CLayerElement*, bool, bool)
{
    return -1;
}

void Layer_RemoveElement(CRoom*, int32_t, bool, int32_t) {}
