// The graphics built-ins: the display, the window, frame timing, the mouse
// in window and room coordinates and saving the screen as a PNG file.
#pragma once

// Adds the group's built-ins to the built-in table, in their fixed order.
void InitGraphicFunctions();
