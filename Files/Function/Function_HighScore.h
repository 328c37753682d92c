// The high-score built-ins (highscore_*, draw_highscore) over the table of
// IO/HighScore. None reports a runtime error of its own: a place outside
// 1 to 10 answers 0 or the empty text. The built-ins that would show the
// table's dialog keep their settings and clear input.
//
// Main thread only.
#pragma once

#include <cstdint>

// Adds the thirteen built-ins in their fixed order; the dialog block calls
// it between load_info and show_message_ext.
void InitHighScoreFunctions();

// Draws the table with the current font, colour and alignment: place i's
// name at (x1, y1 + (i - 1) x step) and its score ending at x2 on the same
// row, step being (y2 - y1) / 10 truncated. draw_highscore and
// action_highscore_show.
void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
