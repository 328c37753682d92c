/*
 * Registers every game built-in by calling the groups' registration functions in turn.
 */
#include "Function/Function_Game.h"

void InitGameFunctions()
{
    Game_RegisterMotionFunctions();
    Game_RegisterPlanningFunctions();
    Game_RegisterCollisionFunctions();
    Game_RegisterInstanceFunctions();
    Game_RegisterRoomFunctions();
}
