/*
 * Keeps a table of grids laid over the room, whose cells are free or forbidden, and finds shortest
 * routes through them. The MPGrid functions turn an id into a grid and pass the work on to it. A
 * search floods distances from the start into the cells themselves, walks back from the goal along
 * falling distances to build the path, and then wipes the distances. The grid table and one search
 * queue are shared state of the whole file, so searches must run one at a time. Outside a search a
 * cell holds only free, forbidden or a value a caller filled in.
 */
#include "Motion/MotionGrid.h"

#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Graphics_API/Graphics_Primitives.h"
#include "Path/Path_Class.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/InstanceGeometry.h"
#include "Room/InstanceIterator.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// Script colours, red in the low byte.
constexpr uint32_t kForbiddenColour = 0x0000FF;
constexpr uint32_t kFreeColour = 0x008000;

// ========================================================== search queue ===

// A ring of cell indices: entries [head, head + count) modulo capacity,
// tail = head + count. capacity is 0 or a power of two, and count stays
// below it, so a full ring never looks empty.
struct SSearchQueue {
    int32_t* entries = nullptr;
    int64_t capacity = 0;
    int64_t head = 0;
    int64_t tail = 0;
    int64_t count = 0;
};

// Serves every grid in turn and keeps its block between searches, until MPGrid_FreeAll.
SSearchQueue s_queue;

void QueueEmpty()
{
    // Only the positions are reset; the block and its capacity stay for the next search.
    s_queue.head = s_queue.tail = s_queue.count = 0;
}

// False only when the queue had to grow and could not.
inline bool QueuePush(int32_t cell)
{
    // One entry is always left unused: with capacity 8 the seventh cell is stored as is and the
    // eighth makes the ring grow first. A capacity of 0 takes the same way to its first block.
    if (s_queue.count + 1 >= s_queue.capacity && !MPGrid_GrowQueue()) return false;
    s_queue.entries[s_queue.tail] = cell;
    // The mask replaces a remainder and works only for a power of two: at capacity 8, 7 + 1
    // becomes 0.
    s_queue.tail = (s_queue.tail + 1) & (s_queue.capacity - 1);
    ++s_queue.count;
    return true;
}

// The caller makes sure that count is above 0; nothing is checked here.
inline int32_t QueuePop()
{
    const int32_t cell = s_queue.entries[s_queue.head];
    s_queue.head = (s_queue.head + 1) & (s_queue.capacity - 1);
    --s_queue.count;
    return cell;
}

// ============================================================ grid table ===

CGrid** s_grids = nullptr;
// Counts slots, empty ones included. A grid's id is its slot, so slots are never moved.
int32_t s_gridCount = 0;

// The lowest empty slot, the table grown by one when there is none; -1
// without memory.
int32_t FreeSlot()
{
    // The id of a destroyed grid is thus given out again.
    for (int32_t i = 0; i < s_gridCount; ++i)
        if (s_grids[i] == nullptr) return i;
    void* grown = MemoryManager_Realloc(s_grids, uint64_t(s_gridCount + 1) * sizeof(CGrid*), __FILE__, __LINE__);
    if (grown == nullptr) return -1;
    s_grids = static_cast<CGrid**>(grown);
    // Cleared at once, so that the slot still counts as empty when making its grid fails.
    s_grids[s_gridCount] = nullptr;
    return s_gridCount++;
}

// The cell count of a grid of these sizes: 0 unless both are positive;
// -1 past 32 bits.
int64_t CellCountOf(int32_t columns, int32_t rows)
{
    if (columns <= 0 || rows <= 0) return 0;
    const int64_t count = int64_t(columns) * int64_t(rows);
    // 65536 columns by 32768 rows make 2^31 cells, one too many. The limit lets every cell index
    // be an int32_t.
    return count > INT32_MAX ? -1 : count;
}

// ================================================================= cells ===

int64_t FloorDiv(int64_t a, int64_t b)
{
    // Rounds down for a positive b, where plain division rounds towards zero: -1 over 32 gives -1
    // and -33 gives -2. With a 0 for -1, a pixel left of the grid would touch column 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The cells [first, last] of one axis that the room coordinates lo..hi
// touch, held inside the grid; first > last when none.
struct SCellSpan {
    int64_t first;
    int64_t last;
};

SCellSpan SpanOf(int64_t lo, int64_t hi, int32_t origin, int32_t size, int32_t count)
{
    // With origin 0, size 32 and 10 cells, 40..70 gives cells 1 to 2. For -50..-10 the quotients
    // are -2 and -1, held to first 0 and last -1, so a loop over the span does nothing.
    const int64_t first = FloorDiv(lo - origin, size);
    const int64_t last = FloorDiv(hi - origin, size);
    return SCellSpan{first < 0 ? 0 : first, last > count - 1 ? count - 1 : last};
}

}  // namespace

// ================================================================= CGrid ===

CGrid::CGrid(int32_t gridLeft, int32_t gridTop, int32_t columnCount, int32_t rowCount, int32_t width, int32_t height)
    : left(gridLeft), top(gridTop), cellWidth(width), cellHeight(height), columns(columnCount), rows(rowCount)
{
    const int64_t count = CellCountOf(columns, rows);
    if (count <= 0) return;
    cells = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * sizeof(int32_t), __FILE__, __LINE__, true));
    // The count is set only once the cells exist, so the other methods test it alone.
    // MPGrid_Create notices a failed allocation by comparing it with the expected count.
    if (cells != nullptr) cellCount = int32_t(count);
}

CGrid::~CGrid()
{
    MemoryManager_Free(cells);
}

// Being noexcept, it may answer null: the new expression then skips the constructor and yields
// null, which MPGrid_Create tests for.
void* CGrid::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CGrid::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

int32_t CGrid::GetCell(int32_t h, int32_t v) const
{
    // Everything outside the grid reads as forbidden, as does a grid without cells.
    if (cellCount == 0 || h < 0 || h >= columns || v < 0 || v >= rows) return kGridCellForbidden;
    // Cells lie column by column: with 10 rows, column 2 and row 3 are at index 23.
    return cells[int64_t(h) * rows + v];
}

void CGrid::SetCell(int32_t h, int32_t v, int32_t value)
{
    if (cellCount == 0 || h < 0 || h >= columns || v < 0 || v >= rows) return;
    cells[int64_t(h) * rows + v] = value;
}

void CGrid::Fill(int32_t value)
{
    for (int32_t i = 0; i < cellCount; ++i) cells[i] = value;
}

void CGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    if (cellCount == 0) return;
    // The corners may come in either order, and both edges count: with left 0 and width 16, x from
    // 10 to 20 covers columns 0 and 1.
    const SCellSpan across = SpanOf(x1 < x2 ? x1 : x2, x1 < x2 ? x2 : x1, left, cellWidth, columns);
    const SCellSpan down = SpanOf(y1 < y2 ? y1 : y2, y1 < y2 ? y2 : y1, top, cellHeight, rows);
    for (int64_t i = across.first; i <= across.last; ++i)
        for (int64_t j = down.first; j <= down.last; ++j) cells[i * rows + j] = value;
}

void CGrid::AddInstance(CInstance* instance, bool precise)
{
    if (cellCount == 0) return;
    // The box picks the cells in both modes below, so it has to be current first.
    if (instance->bboxDirty) Compute_BoundingBox(instance, true);
    if (!precise) {
        SetRectangle(instance->bbox_left, instance->bbox_top, instance->bbox_right, instance->bbox_bottom,
                     kGridCellForbidden);
        return;
    }
    const SCellSpan across = SpanOf(instance->bbox_left, instance->bbox_right, left, cellWidth, columns);
    const SCellSpan down = SpanOf(instance->bbox_top, instance->bbox_bottom, top, cellHeight, rows);
    for (int64_t i = across.first; i <= across.last; ++i) {
        for (int64_t j = down.first; j <= down.last; ++j) {
            int32_t& cell = cells[i * rows + j];
            // Spares the collision test where it could change nothing, since this method only ever
            // adds forbidden cells.
            if (cell == kGridCellForbidden) continue;
            // The cell's first and last pixel.
            const float x1 = float(left + i * cellWidth), x2 = float(left - 1 + (i + 1) * cellWidth);
            const float y1 = float(top + j * cellHeight), y2 = float(top - 1 + (j + 1) * cellHeight);
            if (instance->CollisionRectangle(true, x1, y1, x2, y2)) cell = kGridCellForbidden;
        }
    }
}

int32_t CGrid::CellAt(int32_t x, int32_t y) const
{
    // Widened before subtracting, so far-apart coordinates cannot overflow. The sign is tested
    // before the division, which would turn -5 over 32 into column 0.
    const int64_t dx = int64_t(x) - left, dy = int64_t(y) - top;
    if (cellCount == 0 || dx < 0 || dy < 0) return -1;
    const int64_t column = dx / cellWidth, row = dy / cellHeight;
    if (column >= columns || row >= rows) return -1;
    return int32_t(column * rows + row);
}

// ================================================================ search ===

// Breadth first from the start cell until the goal cell is taken from the
// queue. Neighbours are pushed left, right, up, down, then with allowDiag
// down-left, up-left, down-right, up-right. A diagonal is taken only past
// two orthogonal cells that are not forbidden: it never squeezes between
// two forbidden cells touching at a corner, and, since it does not ask
// whether they were reached already, every distance is the shortest.
bool CGrid::Flood(int32_t start, int32_t goal, bool allowDiag)
{
    int32_t* const c = cells;
    const int32_t lastColumn = columns - 1, lastRow = rows - 1;
    // Starts at 1 rather than 0, because ComputePath recognises the cells to wipe by a value above
    // zero.
    c[start] = 1;
    bool pushed = QueuePush(start);
    // A failed push ends the search as if there were no route.
    while (pushed && s_queue.count > 0) {
        const int32_t cell = QueuePop();
        // Cells leave the queue in order of distance. When start and goal share a cell, this holds
        // on the first turn.
        if (cell == goal) return true;
        // The quotient is the column and the remainder the row, matching the column-by-column
        // layout.
        const int32_t x = cell / rows, y = cell - x * rows;
        const int32_t d = c[cell] + 1;
        const int32_t l = cell - rows, r = cell + rows;
        const bool hasL = x > 0, hasR = x < lastColumn, hasU = y > 0, hasD = y < lastRow;
        const auto visit = [&](int32_t n) {
            // Writing the distance also marks the cell as reached, so it is no longer free and
            // enters the queue only once.
            c[n] = d;
            // Gathered with &= so that a later push that succeeds cannot hide one that failed.
            pushed &= QueuePush(n);
        };
        if (hasL && c[l] == kGridCellFree) visit(l);
        if (hasR && c[r] == kGridCellFree) visit(r);
        // Without the edge test, the index above row 0 would be the last row of the column to the
        // left, and the route would jump across the grid.
        if (hasU && c[cell - 1] == kGridCellFree) visit(cell - 1);
        if (hasD && c[cell + 1] == kGridCellFree) visit(cell + 1);
        if (!allowDiag) continue;
        // The orthogonal cells may just have been given a distance; that still differs from
        // forbidden, so they let the diagonal pass.
        const bool passL = hasL && c[l] != kGridCellForbidden, passR = hasR && c[r] != kGridCellForbidden;
        const bool passU = hasU && c[cell - 1] != kGridCellForbidden;
        const bool passD = hasD && c[cell + 1] != kGridCellForbidden;
        if (passD && passL && c[l + 1] == kGridCellFree) visit(l + 1);
        if (passU && passL && c[l - 1] == kGridCellFree) visit(l - 1);
        if (passD && passR && c[r + 1] == kGridCellFree) visit(r + 1);
        if (passU && passR && c[r - 1] == kGridCellFree) visit(r - 1);
    }
    return false;
}

// Tried left, right, up, down, then down-left, down-right, up-left,
// up-right: a different order from the flood's, which decides which of
// several shortest routes is taken. The diagonals obey the flood's corner
// rule, which the cell the flood came from always does.
int32_t CGrid::StepBack(int32_t cell, bool allowDiag) const
{
    // A goal reached at distance 5 is traced through 4, 3 and 2 to the start at 1. Any neighbour
    // with the wanted value lies on a shortest route, so the first match will do.
    const int32_t want = cells[cell] - 1;
    const int32_t x = cell / rows, y = cell - x * rows;
    const int32_t l = cell - rows, r = cell + rows;
    const bool hasL = x > 0, hasR = x < columns - 1, hasU = y > 0, hasD = y < rows - 1;
    if (hasL && cells[l] == want) return l;
    if (hasR && cells[r] == want) return r;
    if (hasU && cells[cell - 1] == want) return cell - 1;
    if (hasD && cells[cell + 1] == want) return cell + 1;
    if (!allowDiag) return -1;
    const bool passL = hasL && cells[l] != kGridCellForbidden, passR = hasR && cells[r] != kGridCellForbidden;
    const bool passU = hasU && cells[cell - 1] != kGridCellForbidden;
    const bool passD = hasD && cells[cell + 1] != kGridCellForbidden;
    if (passD && passL && cells[l + 1] == want) return l + 1;
    if (passD && passR && cells[r + 1] == want) return r + 1;
    if (passU && passL && cells[l - 1] == want) return l - 1;
    if (passU && passR && cells[r - 1] == want) return r - 1;
    return -1;
}

// Walks back from the goal, adding the goal point, the centres of the
// cells between and the start point, then turns the path round.
void CGrid::BuildPath(CPath* path, int32_t start, int32_t goal, bool allowDiag, int32_t xstart, int32_t ystart,
                      int32_t xgoal, int32_t ygoal) const
{
    path->Clear();
    path->SetKind(PATH_KIND_STRAIGHT);
    path->SetClosed(false);
    path->AddPoint(float(xgoal), float(ygoal), kGridPathSpeed);
    // When start and goal are the same cell the loop does not run, and the path is just the two
    // given points.
    for (int32_t cell = goal; cell != start;) {
        cell = StepBack(cell, allowDiag);
        // The start cell's centre is left out, since the exact start point follows after the loop.
        if (cell < 0 || cell == start) break;
        const int64_t column = cell / rows, row = cell % rows;
        // The half width is a whole number: with left 0 and width 32, column 2 gives x = 64 + 16 =
        // 80, and a width of 5 adds 2.
        path->AddPoint(float(left + column * cellWidth + cellWidth / 2), float(top + row * cellHeight + cellHeight / 2),
                       kGridPathSpeed);
    }
    path->AddPoint(float(xstart), float(ystart), kGridPathSpeed);
    // The points were gathered from the goal backwards; the path has to run from the start.
    path->Reverse();
}

bool CGrid::ComputePath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiag)
{
    // A search that found its goal usually leaves cells waiting, and those may belong to another
    // grid.
    QueueEmpty();
    const int32_t start = CellAt(xstart, ystart);
    // Nothing has been written to the cells yet, so these early returns need no wiping.
    if (start < 0 || cells[start] == kGridCellForbidden) return false;
    const int32_t goal = CellAt(xgoal, ygoal);
    if (goal < 0 || cells[goal] == kGridCellForbidden) return false;
    const bool found = Flood(start, goal, allowDiag);
    // The path is touched only after a route is found; a failed search leaves its old points. It
    // must be built before the wipe below, because StepBack reads the distances.
    if (found) BuildPath(path, start, goal, allowDiag, xstart, ystart, xgoal, ygoal);
    // Distances are positive, forbidden cells -1.
    for (int32_t i = 0; i < cellCount; ++i) cells[i] = cells[i] > 0 ? kGridCellFree : cells[i];
    return found;
}

// =============================================================== drawing ===

void CGrid::Draw() const
{
    // A grid without cells may still have a positive column count, so the bound becomes 0 before
    // the cells are read.
    for (int64_t i = 0; i < (cellCount > 0 ? columns : 0); ++i) {
        const float x1 = float(left + i * cellWidth), x2 = float(left + (i + 1) * cellWidth);
        for (int64_t j = 0; j < rows; ++j) {
            // Red for forbidden cells, green for any other value.
            const uint32_t colour = cells[i * rows + j] == kGridCellForbidden ? kForbiddenColour : kFreeColour;
            Graphics_DrawRectangleColour(colour, colour, colour, colour, false, x1, float(top + j * cellHeight), x2,
                                         float(top + (j + 1) * cellHeight));
        }
    }
}

bool CGrid::Validate() const
{
    // Fails for a distance left over from a search, so it holds only between searches.
    const int64_t expected = CellCountOf(columns, rows);
    if (cellCount != expected || (cellCount > 0 && cells == nullptr)) return false;
    for (int32_t i = 0; i < cellCount; ++i)
        if (cells[i] != kGridCellFree && cells[i] != kGridCellForbidden) return false;
    return true;
}

// ================================================================= table ===

CGrid* MPGrid_Get(int32_t id)
{
    // Null both for an id outside the table and for a slot whose grid was destroyed; the callers
    // below rely on this one test.
    return id >= 0 && id < s_gridCount ? s_grids[id] : nullptr;
}

// The number of slots, not of living grids: after three grids are made and one destroyed it is
// still 3.
int32_t MPGrid_Count()
{
    return s_gridCount;
}

namespace {

// The reasons a grid is refused, or null when it can be made.
const char* RefusalOf(int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
{
    // SpanOf and CellAt divide by these sizes, so a 0 must never reach a grid.
    if (cellWidth < 1 || cellHeight < 1) return "mp_grid_create: cell width and height must be at least 1 pixel";
    // Only too many cells are refused. A count of 0 or below passes and gives a grid without
    // cells, on which the cell operations do nothing.
    if (CellCountOf(hcells, vcells) < 0) return "mp_grid_create: more cells than a grid can hold";
    return nullptr;
}

}  // namespace

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight)
{
    const char* refusal = RefusalOf(hcells, vcells, cellWidth, cellHeight);
    if (refusal != nullptr) {
        Error_ShowRuntime(refusal, false);
        return -1;
    }
    const int32_t slot = FreeSlot();
    CGrid* grid = slot < 0 ? nullptr : new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    // No slot, no object and no cells all end here. The slot was never filled, so the next grid
    // can take it.
    if (grid == nullptr || grid->cellCount != CellCountOf(hcells, vcells)) {
        delete grid;
        Error_ShowRuntime("mp_grid_create: not enough memory for the grid", false);
        return -1;
    }
    s_grids[slot] = grid;
    return slot;
}

void MPGrid_Destroy(int32_t id)
{
    CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr) return;
    // Emptied before the delete, so the table never holds the address of a freed grid.
    s_grids[id] = nullptr;
    delete grid;
}

void MPGrid_ClearAll(int32_t id)
{
    if (CGrid* grid = MPGrid_Get(id)) grid->Fill(kGridCellFree);
}

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v)
{
    if (CGrid* grid = MPGrid_Get(id)) grid->SetCell(h, v, kGridCellFree);
}

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v)
{
    if (CGrid* grid = MPGrid_Get(id)) grid->SetCell(h, v, kGridCellForbidden);
}

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v)
{
    const CGrid* grid = MPGrid_Get(id);
    // A missing grid answers like a cell outside one.
    return grid != nullptr ? grid->GetCell(h, v) : kGridCellForbidden;
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = MPGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, kGridCellFree);
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* grid = MPGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, kGridCellForbidden);
}

void MPGrid_AddInstances(int32_t id, int32_t target, bool precise, CInstance* self, CInstance* other)
{
    CGrid* grid = MPGrid_Get(id);
    if (grid == nullptr) return;
    // Marked and deactivated instances are passed over and forbid nothing.
    for (SInstanceIterator it(target, self, other); CInstance* instance = it.Current(); it.Next())
        if (!instance->marked && !instance->deactivated) grid->AddInstance(instance, precise);
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiag)
{
    CGrid* grid = MPGrid_Get(id);
    return grid != nullptr && path != nullptr && grid->ComputePath(path, xstart, ystart, xgoal, ygoal, allowDiag);
}

void MPGrid_Draw(int32_t id)
{
    if (const CGrid* grid = MPGrid_Get(id)) grid->Draw();
}

void MPGrid_ToDSGrid(int32_t source, int32_t destination)
{
    const CGrid* grid = MPGrid_Get(source);
    CDS_Grid* target = DS_FindGrid(destination);
    if (grid == nullptr || target == nullptr) {
        Error_ShowRuntime("Invalid source or destination grid", false);
        return;
    }
    // Checked before the first write, so a refused copy leaves the target as it was.
    if (target->width != grid->columns || target->height != grid->rows) {
        Error_ShowRuntime("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t row = 0; row < grid->rows; ++row) {
        for (int32_t column = 0; column < grid->columns; ++column) {
            // Read through GetCell, so the copy does not depend on how either grid orders its
            // cells.
            const ScriptValue value = ScriptValue::FromReal(grid->GetCell(column, row));
            Grid_SetCell(target, column, row, &value);
        }
    }
}

bool MPGrid_GrowQueue()
{
    // Doubling keeps the capacity a power of two, as the masks need, provided the starting
    // capacity is one.
    const int64_t capacity = s_queue.capacity > 0 ? s_queue.capacity * 2 : kGridQueueStartCapacity;
    auto* entries =
        static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(capacity) * sizeof(int32_t), __FILE__, __LINE__, false));
    // The old ring is still whole here, since it is replaced only after the copy.
    if (entries == nullptr) {
        DebugConsole->Output("mp_grid_path: no memory for a search queue of %" PRId64 " cells\n", capacity);
        return false;
    }
    // The entries up to the end of the ring, then those wrapped to its start.
    const int64_t toEnd = s_queue.capacity - s_queue.head;
    // With capacity 8, head 5 and count 7, the first copy takes the 3 entries at 5 to 7 and the
    // second the 4 at 0 to 3. For the first block both counts are 0 and the null entries are not
    // read.
    const int64_t run = s_queue.count < toEnd ? s_queue.count : toEnd;
    if (run > 0) memcpy(entries, s_queue.entries + s_queue.head, size_t(run) * sizeof(int32_t));
    if (s_queue.count > run) memcpy(entries + run, s_queue.entries, size_t(s_queue.count - run) * sizeof(int32_t));
    MemoryManager_Free(s_queue.entries);
    s_queue.entries = entries;
    s_queue.capacity = capacity;
    s_queue.head = 0;
    // The entries now stand in order from 0, and the count is below the new capacity, so the tail
    // needs no wrapping.
    s_queue.tail = s_queue.count;
    return true;
}

int64_t MPGrid_QueueCapacity()
{
    return s_queue.capacity;
}

void MPGrid_FreeAll()
{
    // Empty slots hold null, which delete ignores.
    for (int32_t i = 0; i < s_gridCount; ++i) delete s_grids[i];
    MemoryManager_Free(s_grids);
    s_grids = nullptr;
    s_gridCount = 0;
    MemoryManager_Free(s_queue.entries);
    // Back to capacity 0, so the next push allocates a new block instead of using the freed one.
    s_queue = SSearchQueue();
}
