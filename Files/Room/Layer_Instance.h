// Instances on layers.
//
// So far only the activation hook that instances call; layers and their
// elements come with the rooms.
#pragma once

class CInstance;
class CRoom;

// Moves the instance's layer element between the active and deactivated
// parts of its layer after (de)activation. Nothing while rooms have no
// layers.
void Layer_UpdateInstanceActivation(CRoom* room, CInstance* instance);
