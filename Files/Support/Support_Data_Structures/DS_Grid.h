// The ds_grid: width x height cells, cell (x, y) at cells[x + y * width],
// with region, disk and grid-to-grid operations, queries, sorting and the
// text form.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Support/Support_Data_Structures/DS_Value.h"

// Most cells one grid may hold: 1 GiB of 16-byte cells (8192 x 8192). A
// size past it comes from a damaged file or a runaway computation, not a
// game's design, and would cost more memory than the runner can spare.
constexpr int64_t kGridMaxCells = int64_t(1) << 26;

// Cell operations of Grid_ApplyOp.
enum EGridOp : int32_t {
    GRID_OP_SET = 1,
    GRID_OP_ADD = 2,
    GRID_OP_MULTIPLY = 3,
};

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

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Every cell released; then width x height cells of the number 0, or
    // none (see the invariant). The sizes are stored as given.
    void Resize(int32_t gridWidth, int32_t gridHeight);
    // Resize keeping the cells both sizes share.
    void ResizeKeep(int32_t gridWidth, int32_t gridHeight);
    void Assign(const CDS_Grid* other);
    void Fill(const ScriptValue* value);
    // Every cell released, the storage freed, width 0.
    void FreeCells();

    // Cell (x, y), or null outside the grid.
    ScriptValue* Cell(int32_t x, int32_t y) const;

    // Out of bounds: "Grid %d, index out of bounds writing [%d,%d] - size is
    // [%d,%d]\n" on the error console, nothing changed. gridIndex is for the
    // line only.
    void ApplyCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const ScriptValue* value);
    void ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value);
    void ApplyDisk(int32_t op, const ScriptValue* value, double xm, double ym, double r);
    void ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         int32_t xpos, int32_t ypos);

    // Queries write their answer into result. `checks` is the runner's
    // checked mode: the max and min forms warn about mixed strings and
    // numbers only while it is on.
    void RegionSum(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void RegionMean(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void RegionMax(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool checks) const;
    void RegionMin(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool checks) const;
    void RegionValueExists(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           const ScriptValue* value) const;
    void RegionValueX(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) const;
    void RegionValueY(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value) const;
    void DiskSum(ScriptValue* result, double xm, double ym, double r) const;
    void DiskMean(ScriptValue* result, double xm, double ym, double r) const;
    void DiskMax(ScriptValue* result, double xm, double ym, double r, bool checks) const;
    void DiskMin(ScriptValue* result, double xm, double ym, double r, bool checks) const;
    void DiskValueExists(ScriptValue* result, double xm, double ym, double r, const ScriptValue* value) const;
    void DiskValueX(ScriptValue* result, double xm, double ym, double r, const ScriptValue* value) const;
    void DiskValueY(ScriptValue* result, double xm, double ym, double r, const ScriptValue* value) const;

    void Shuffle();
    // direction +1 ascending, -1 descending; a stable merge sort of the
    // rows by the column's cells.
    void SortByColumn(int32_t column, int32_t direction);

    // Record 602 (601 accepted): width, height, cells column by column.
    char* WriteToString();
    bool ReadFromString(const char* text, bool legacy);

    void GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const;

    ScriptValue* cells = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// The cell operation shared by the grid operations.
void Grid_ApplyOp(int32_t op, ScriptValue* cell, const ScriptValue* value);

// Cell (x, y) releases what it held and takes a copy of the value. A cell
// outside the grid is refused: false, nothing written.
bool Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const ScriptValue* value);
