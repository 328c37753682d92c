#include "Room/Room.h"

#include "Base/Instance.h"

namespace {

bool RoomList_Unlink(SRoomInstanceList& list, CInstance* instance)
{
    for (CInstance* p = list.first; p != nullptr; p = p->listNext) {
        if (p != instance) continue;
        (p->listPrev != nullptr ? p->listPrev->listNext : list.first) = p->listNext;
        (p->listNext != nullptr ? p->listNext->listPrev : list.last) = p->listPrev;
        p->listNext = p->listPrev = nullptr;
        --list.count;
        return true;
    }
    return false;
}

} // namespace

void CRoom::InsertInstanceByDepth(CInstance* instance)
{
    SRoomInstanceList& list = activeInstances;
    CInstance* after = list.last;
    while (after != nullptr && !(after->listDepth <= instance->depth)) after = after->listPrev;
    instance->listPrev = after;
    instance->listNext = after != nullptr ? after->listNext : list.first;
    (instance->listNext != nullptr ? instance->listNext->listPrev : list.last) = instance;
    (after != nullptr ? after->listNext : list.first) = instance;
    instance->listDepth = instance->depth;
    ++list.count;
}

void CRoom::UnlinkInstance(CInstance* instance)
{
    if (!RoomList_Unlink(deactivatedInstances, instance)) RoomList_Unlink(activeInstances, instance);
}

void Room_Init() {}

bool Room_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Room_Prepare() { return true; }
