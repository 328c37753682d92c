#include "Room/Layer_Instance.h"

#include "Base/Instance.h"

void Layer_UpdateInstanceActivation(CRoom*, CInstance*)
{
}

void Layer_AddInstance(CRoom*, CInstance*) {}

void Layer_RemoveInstance(CRoom*, CInstance* instance)
{
    instance->layerId = -1;
    instance->onLayer = false;
}

void Layer_AddInstanceToLayer(CRoom*, CLayer*, CInstance*) {}

void Layer_UpdateInstanceDepth(CRoom*, CInstance*) {}
