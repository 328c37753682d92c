// The room, game and geometry built-ins: room changes and the room order's
// neighbours, ending, restarting, saving and loading the game, the
// transitions this runner does not have, sleep, and the point and
// rectangle containment tests. Game_RegisterRoomFunctions
// (Function/Function_Game.h) enters them.
#pragma once

// Whether the point lies in the triangle (x1, y1), (x2, y2), (x3, y3), by
// its barycentric factors along the edges from the first corner, in single
// precision: the edges through the first corner count as inside, the edge
// opposite it as outside; a triangle whose factors divide by zero holds no
// point.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
