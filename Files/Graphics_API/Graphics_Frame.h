// The renderer's frame bracket.
//
// So far only what the main loop and the start-up sequence call; drawing
// into the bracketed frame comes with the rendering back end.
#pragma once

// Whether the frame just drawn is to be presented: Start_Frame clears it,
// End_Frame sets it when asked to present. The shell's view reads it.
extern bool Graphics_PresentFlag;

// Opens a frame.
void Start_Frame();
// Closes the frame; `present` says whether it is to be shown.
void End_Frame(bool present);
