// The game group of built-ins: collision and motion.
#pragma once

// Registers the collision built-ins, then the motion built-ins.
void InitGameFunctions();
