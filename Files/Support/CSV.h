// Loading a comma-separated text file into a new ds_grid of strings
// (load_csv).
//
// Lines end at CR LF, CR or LF, wherever they stand, quoted or not; the
// text after the last line end, when there is any, is one more line. An
// empty line holds one field, the empty text. A field that begins with a
// quote is quoted up to a quote that stands before a comma or the line's
// end; elsewhere two quotes give one, a single quote is dropped and the
// quote still owed is carried into the line's next field.
#pragma once

#include <cstdint>

// Reads the named file whole (the save area first, else the game's
// read-only folder), makes a grid as wide as the first line has fields and
// as high as the file has lines, and stores every field as a string in cell
// (field, line), dropping fields past the width; cells of shorter lines
// keep the number 0. Answers the grid's index; -1 when the file is missing,
// unreadable or empty, when the grid would have more cells than the file
// has bytes and lines together (said on the error console), or when no
// grid could be made.
int32_t CSV_Load(const char* name);

// Splits each of `count` zero-terminated lines into fields and stores them
// in the grid named by `gridIndex`. False when that index names no grid or
// the grid has no cells (it could not be allocated).
bool CSV_FillGrid(char** lines, int32_t count, int32_t gridIndex);
