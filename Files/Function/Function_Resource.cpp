#include "Function/Function_Resource.h"

#include "Base/Instance.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Main.h"

namespace {

void RefreshList(const SRoomInstanceList& list, int32_t sprite)
{
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->listNext)
        if (instance->sprite_index == sprite) {
            instance->bboxDirty = true;
            Collision_MarkMoved(instance);
        }
}

}  // namespace

void InitResourceFunctions() { Sprite_SetChangedHook(Sprite_RefreshInstanceBoxes); }

void Sprite_RefreshInstanceBoxes(int32_t sprite)
{
    if (Run_CurrentRoom == nullptr) return;
    RefreshList(Run_CurrentRoom->activeInstances, sprite);
    RefreshList(Run_CurrentRoom->deactivatedInstances, sprite);
}
