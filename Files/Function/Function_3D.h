// The 3D group of built-ins: its registration, which depends on the data
// file (the classic d3d_ interface without the version-2 flag; the matrix
// stack, the GPU-state built-ins and the draw_light_ names with it; the
// matrix, frustum and flush built-ins for both), and the two flush
// built-ins.
#pragma once

// Registers the group once at start-up, after the data file's general chunk
// set the format switch. With the version-2 flag it also makes the draw
// colour opaque white and the matrix stack's base the identity.
void Init3DFunctions();

// The frustum planes before the first frustum_build: (a, b, c) each
// -99999 with d 0, which passes the origin and rejects points beyond it.
// Runs before main.
void Functions3D_StaticInit();

// The matrix stack emptied to zeros and the frustum planes as at program
// start (tests).
void Functions3D_Reset();
