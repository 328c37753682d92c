// The data-structure tables (lists, maps, grids, stacks, queues, priority
// queues) as a whole.
//
// So far only what the start-up sequence and the shutdown call; the tables
// come with the data-structure module.
#pragma once

// Destroys every grid and list; the next of each kind created takes index
// 0 again.
void DS_FreeAll();
// Points ds_grid_set and ds_grid_get at their bounds-checking (true) or
// unchecked implementations (lcl_release_mode).
void DS_SetGridChecks(bool checked);
