// Motion-planning grids.
//
// So far only what the shutdown calls; the grids come with the motion
// planning module.
#pragma once

// Destroys every grid.
void MPGrid_FreeAll();
