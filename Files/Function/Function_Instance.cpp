#include "Function/Function_Game.h"

void Game_RegisterInstanceFunctions() {}
