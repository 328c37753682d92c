// Motion-planning grids: a rectangle of equal cells laid over the room,
// cells marked forbidden by game code, and a breadth-first search over the
// free cells whose route is written into a path.
//
// Cells are column-major: cell (column i, row j) is element i × rows + j.
// Outside a search a cell holds kGridCellFree or kGridCellForbidden; during
// one, a reached cell holds its distance from the start cell in steps (the
// start cell 1), and every such value is set back to free before the
// search returns.
//
// A room point (x, y) lies in column floor((x - left) / cell width) and row
// floor((y - top) / cell height). Grids are named by their index in the
// grid table; a destroyed grid leaves its slot empty and the next new grid
// takes the lowest empty slot. Grids do not belong to a room.
//
// Every search shares one ring buffer of cell indices, made at the first
// search; it doubles whenever a push would fill it.
//
// Main thread only; searches do not nest.
#pragma once

#include <cstddef>
#include <cstdint>

class CInstance;
class CPath;

constexpr int32_t kGridCellFree = 0;
constexpr int32_t kGridCellForbidden = -1;
// Entries of the search queue when the first search makes it.
constexpr int32_t kGridQueueStartCapacity = 4096;
// The speed of every point of a route.
constexpr float kGridPathSpeed = 100.0f;

class CGrid {
public:
    // All cells free; a grid whose column or row count is not positive has
    // none. cells stays null when the memory for them cannot be had.
    CGrid(int32_t gridLeft, int32_t gridTop, int32_t columnCount, int32_t rowCount, int32_t width, int32_t height);
    virtual ~CGrid();
    CGrid(const CGrid&) = delete;
    CGrid& operator=(const CGrid&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // kGridCellForbidden for a cell outside the grid.
    int32_t GetCell(int32_t h, int32_t v) const;
    // Nothing for a cell outside the grid.
    void SetCell(int32_t h, int32_t v, int32_t value);
    void Fill(int32_t value);
    // Every cell the rectangle touches, also with only its last pixel;
    // corners in either order.
    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
    // Forbids the cells under the instance's bounding box; with precise,
    // only those whose rectangle meets the instance's shape.
    void AddInstance(CInstance* instance, bool precise);

    // The route from the start point to the goal point through the free
    // cells, four-connected or, with allowDiag, eight-connected without
    // passing a corner of a forbidden cell. When one is found the path
    // becomes it: straight, open, the start point, the centres of the cells
    // between, the goal point, all at speed 100. False, with the path
    // unchanged, when either point is outside the grid or on a forbidden
    // cell, or the goal cannot be reached.
    bool ComputePath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiag);

    // A filled rectangle per cell, red for forbidden and dark green for
    // free, in the draw alpha.
    void Draw() const;

    // Only free and forbidden cells; the cell count matches the sizes.
    bool Validate() const;

    int32_t left;
    int32_t top;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t columns;
    int32_t rows;
    int32_t* cells = nullptr;
    int32_t cellCount = 0;

private:
    // The cell holding the room point, or -1 outside the grid.
    int32_t CellAt(int32_t x, int32_t y) const;
    bool Flood(int32_t start, int32_t goal, bool allowDiag);
    void BuildPath(CPath* path, int32_t start, int32_t goal, bool allowDiag, int32_t xstart, int32_t ystart,
                   int32_t xgoal, int32_t ygoal) const;
    // The neighbour one step nearer the start, -1 when there is none.
    int32_t StepBack(int32_t cell, bool allowDiag) const;
};

// ------------------------------------------------------------ the table ---

// The grid of an id, or null for a negative id, one past the table or an
// empty slot.
CGrid* MPGrid_Get(int32_t id);
// Slots in the table, empty ones included.
int32_t MPGrid_Count();

// A new grid in the lowest empty slot; its id. A cell width or height below
// one pixel, more cells than 32 bits count, or no memory for them is
// reported (non-fatal) and gives -1.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
void MPGrid_Destroy(int32_t id);
void MPGrid_ClearAll(int32_t id);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
// The cell's value; -1 for a bad id or a cell outside the grid.
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Every live instance of the target (self and other as the instance
// iterator reads them) forbids the cells it covers.
void MPGrid_AddInstances(int32_t id, int32_t target, bool precise, CInstance* self, CInstance* other);
// CGrid::ComputePath of the grid; false for a bad id.
bool MPGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                 bool allowDiag);
void MPGrid_Draw(int32_t id);
// ds_grid cell (column, row) receives the grid cell as a real. A bad id on
// either side, or a ds_grid of other sizes, is reported (non-fatal) and
// nothing changes.
void MPGrid_ToDSGrid(int32_t source, int32_t destination);

// Doubles the search queue (makes it at its start capacity the first
// time), keeping its entries in queue order from index 0. False, with the
// queue unchanged, when no memory can be had.
bool MPGrid_GrowQueue();
// The search queue's capacity; 0 before the first search.
int64_t MPGrid_QueueCapacity();

// Destroys every grid and frees the table and the search queue: the state
// before the first grid was made.
void MPGrid_FreeAll();
