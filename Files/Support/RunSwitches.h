// Switches taken from the game data file that change behaviour across the
// runner.
#pragma once

// The game's general chunk has a major version above 1: the newer
// behaviour of timing, layers and cameras, drawing and text (a "#" in a
// message stays a "#").
extern bool Run_NewFormat;

// Back to the older behaviour, as before any data file was read.
void RunSwitches_Reset();
