// The game module's built-ins: motion, motion planning, collision,
// instances, activation, rooms, the game and geometry.
#pragma once

// Every group below in the module's registration order.
void InitGameFunctions();

// The groups, each entering its names in their fixed order.
void Game_RegisterMotionFunctions();
void Game_RegisterPlanningFunctions();
void Game_RegisterCollisionFunctions();
// Instances, positions and activation.
void Game_RegisterInstanceFunctions();
// Rooms, the game, sleep and geometry.
void Game_RegisterRoomFunctions();
