// Grid cell access for compiled game code: the same cell reads and writes
// as ds_grid_set and ds_grid_get, with plain arguments.
#pragma once

#include <cstdint>

struct ScriptValue;

// Cell (x, y) of the grid releases what it held and takes a copy of the
// value. With checks on, a bad index is reported ("Data structure with
// index does not exist.") and a cell outside the grid gets the writing
// line; with checks off both are passed over silently.
void DS_GridSetDirect(int32_t gridIndex, int32_t x, int32_t y, const ScriptValue* value);

// The address of cell (x, y), for reading. With checks on, a bad index is
// reported and answers null, and a cell outside the grid gets the reading
// line and answers cell (0, 0). A cell that does not exist (checks off, or
// a grid without cells) answers a cell outside every grid that holds
// undefined; it is made undefined again on each such answer.
ScriptValue* DS_GridGetDirect(int32_t gridIndex, int32_t x, int32_t y);
