// The ds_grid: a width x height array of script values, and the table that
// names every grid by an integer index: creation, cell storage and
// destruction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"

// Most cells one grid may hold: 1 GiB of 16-byte cells (8192 x 8192). A
// size past it comes from a damaged file or a runaway computation, not a
// game's design, and would cost more memory than the runner can spare.
constexpr int64_t kGridMaxCells = int64_t(1) << 26;

// Cell (x, y) is cells[x + y * width].
// Invariant: cells is set only when width > 0 and height > 0 and the
// width x height cells exist; a grid whose sizes are negative, whose cell
// count passes kGridMaxCells, or whose cells could not be had is an empty
// grid (no cells) that still reports the sizes it was given.
class CDS_Grid {
public:
    CDS_Grid(int32_t gridWidth, int32_t gridHeight);
    ~CDS_Grid() { FreeCells(); }
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Grids are engine records: they live in memory-manager blocks. A
    // failed allocation makes `new CDS_Grid` answer null.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Every current cell is released; with both sizes above 0 the grid gets
    // width x height cells holding the number 0, otherwise no cells. More
    // than kGridMaxCells cells are refused with a line on the error console
    // and leave the grid without cells. The sizes are stored as given.
    void Resize(int32_t gridWidth, int32_t gridHeight);

    // Every cell released, the storage freed, width 0.
    void FreeCells();

    ScriptValue* cells;
    int32_t width;
    int32_t height;
};

// Cell (x, y) releases what it held and takes a copy of the value. A cell
// outside the grid is refused: false, nothing written.
bool Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const ScriptValue& value);

// A new grid in the first empty slot of the grid table (the table grows by
// 16 slots when full); answers its index, or -1 when no memory is left.
int32_t DS_CreateGrid(int32_t width, int32_t height);

// Every grid destroyed with its cells; the table starts again empty.
void DS_DestroyAllGrids();
// The grid table's slots, null for an empty one, and its length. The array
// moves when the table grows.
CDS_Grid** DS_GetGridTable(int32_t* length);
