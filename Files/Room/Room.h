// A running room and its two instance lists.
//
// So far only what instances use: the lists with their depth ordering and
// the room's physics world, and the steps of the game's load (the ROOM
// chunk is accepted and ignored) and preparation. The room table,
// creating, copying, drawing and freeing rooms come with the rooms.
#pragma once

#include <cstdint>

class CInstance;
class CPhysicsWorld;

// Doubly linked through CInstance::listNext and listPrev.
struct SRoomInstanceList {
    CInstance* first;
    CInstance* last;
    int32_t count;
};

class CRoom {
public:
    // Puts the instance into the active list after every instance whose
    // list depth is at or below its depth (so behind instances of equal
    // depth), at the head when there is none or its depth is not a number;
    // its list depth becomes its depth.
    void InsertInstanceByDepth(CInstance* instance);
    // Takes the instance out of whichever list holds it, without deleting
    // it.
    void UnlinkInstance(CInstance* instance);

    // Ascending list depth from first to last.
    SRoomInstanceList activeInstances = {nullptr, nullptr, 0};
    // In the order the instances were deactivated.
    SRoomInstanceList deactivatedInstances = {nullptr, nullptr, 0};
    CPhysicsWorld* physicsWorld = nullptr;  // null when the room has none
    bool persistent = false;                // kept as it is when left
};

// Empties the room table and the room order and sets the room module's
// defaults (start of every chunk walk); nothing is kept yet.
void Room_Init();

// "ROOM" (chunk data, size, start of file). True.
bool Room_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Prepares the loaded rooms' creation code; true.
bool Room_Prepare();
