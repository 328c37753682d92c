// Instances on layers.
//
// So far only the hooks that instances and room changes call; layers and their
// elements come with the rooms.
#pragma once

class CInstance;
class CLayer;
class CRoom;

// Moves the instance's layer element between the active and deactivated
// parts of its layer after (de)activation. Nothing while rooms have no
// layers.
void Layer_UpdateInstanceActivation(CRoom* room, CInstance* instance);
// Puts the instance on its layer (its layer id when set, else a layer at
// its depth); nothing while rooms have no layers.
void Layer_AddInstance(CRoom* room, CInstance* instance);
// Takes the instance off its layer: its layer id becomes -1 and it is on no
// layer.
void Layer_RemoveInstance(CRoom* room, CInstance* instance);
// Adds an instance element for the instance to the layer; nothing while
// rooms have no layers.
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
// After a depth change: an instance on a layer of another depth moves to a
// layer for its new depth; nothing while rooms have no layers.
void Layer_UpdateInstanceDepth(CRoom* room, CInstance* instance);
