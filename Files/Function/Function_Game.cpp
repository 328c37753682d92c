#include "Function/Function_Game.h"

#include "Function/Function_Collision.h"
#include "Function/Function_Motion.h"

void InitGameFunctions()
{
    InitCollisionFunctions();
    InitMotionFunctions();
}
