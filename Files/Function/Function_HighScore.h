// The high-score built-ins (highscore_*, draw_highscore).
//
// So far only the registration that the dialog block calls; the built-ins
// come with the high-score table.
#pragma once

// Adds the group's built-ins to the built-in table; none yet.
void InitHighScoreFunctions();
