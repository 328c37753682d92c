// 3D mode, the 2D drawing depth and the hand-set projection switch.
//
// So far the switches that 2D drawing reads; the 3D mode operations, the
// camera setters and the world-transform stack come with the 3D work.
#pragma once

// On between the game's start and end of 3D drawing: depth testing may be
// on and sprites are not culled against the view.
extern bool Graphics3DModeFlag;
// The z that 2D drawing writes into every vertex (the depth the draw-depth
// setter stores); 0 at start.
extern float CurrentDrawDepth;
// On while the game has set the projection by hand: the view rectangle no
// longer says what is visible, so nothing is culled against it.
extern bool HandSetProjectionFlag;

// Back to the start values (tests, and a game restart).
void Graphics3D_Reset();
