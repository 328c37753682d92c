#include "Room/Room_Layers.h"

#include "Room/Room.h"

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
