// The graphics built-ins: the display, the window, frame timing, the mouse
// in window and room coordinates, saving the screen as a PNG file, and the
// text state, measuring and drawing.
#pragma once

#include <cstdint>

// Adds the group's built-ins to the built-in table, in their fixed order.
void InitGraphicFunctions();

// What draw_set_font, draw_set_halign and draw_set_valign do, for compiled
// code that calls them directly with the argument already an integer.
void Fast_DrawSetFont(int32_t font);
void Fast_DrawSetHAlign(int32_t alignment);
void Fast_DrawSetVAlign(int32_t alignment);
