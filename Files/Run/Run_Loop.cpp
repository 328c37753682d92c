#include "Run/Run_Loop.h"

int32_t Run_PendingRoom = kRoomChangeNone;
bool Run_ChainedGame = false;

void Fast_GameEnd()
{
    Run_PendingRoom = kRoomChangeEndGame;
}
