#include "Support/Support_Data_Structures/DS_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Random.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Stream.h"

namespace {

constexpr int32_t kGridRecordHeader = 602;

// ------------------------------------------------------------- storage ---

// The sizes that really have cells: a grid without storage (sizes 0,
// negative, past the cap, or refused by the allocator) has none, whatever
// sizes it reports.
int32_t Columns(const CDS_Grid& grid) { return grid.cells != nullptr ? grid.width : 0; }
int32_t Rows(const CDS_Grid& grid) { return grid.cells != nullptr ? grid.height : 0; }

ScriptValue* At(const CDS_Grid& grid, int32_t x, int32_t y) { return &grid.cells[x + int64_t(y) * grid.width]; }

// Storage for width x height cells, every one the number 0; null for a size
// with no cells. *refused is set when cells were wanted and cannot be had
// (past kGridMaxCells, or no memory); the line saying so is printed here.
ScriptValue* NewCells(int32_t gridWidth, int32_t gridHeight, bool* refused)
{
    *refused = false;
    if (gridWidth <= 0 || gridHeight <= 0) return nullptr;
    const int64_t count = int64_t(gridWidth) * gridHeight;
    if (count > kGridMaxCells) {
        ErrorConsole->Output("ds_grid: %d x %d cells are more than the %lld a grid may hold; the grid has no cells\n",
                             gridWidth, gridHeight, static_cast<long long>(kGridMaxCells));
        *refused = true;
        return nullptr;
    }
    void* block = MemoryManager_Alloc(uint64_t(count) * sizeof(ScriptValue), __FILE__, __LINE__, false);
    if (block == nullptr) {
        ErrorConsole->Output("ds_grid: no memory for %d x %d cells\n", gridWidth, gridHeight);
        *refused = true;
        return nullptr;
    }
    auto* cells = static_cast<ScriptValue*>(block);
    for (int64_t i = 0; i < count; ++i) new (&cells[i]) ScriptValue(ScriptValue::FromReal(0.0));
    return cells;
}

void ReleaseCells(ScriptValue* cells, int64_t count)
{
    if (cells == nullptr) return;
    for (int64_t i = 0; i < count; ++i) DS_ReleaseSlot(&cells[i]);
    MemoryManager_Free(cells);
}

// ------------------------------------------------------------ selection ---

// The cells an operation visits: a rectangle already clipped to the grid,
// optionally narrowed to a disk. Visits run x outer, y inner, ascending.
struct SSelection {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool disk = false;
    double xm = 0.0, ym = 0.0, r2 = 0.0;

    bool Holds(int32_t x, int32_t y) const
    {
        if (!disk) return true;
        const double dx = x - xm;
        const double dy = y - ym;
        return dx * dx + dy * dy <= r2;
    }
};

// The rectangle between two corners given in either order, clipped.
SSelection RegionOf(const CDS_Grid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    SSelection s;
    s.x0 = std::max(std::min(x1, x2), 0);
    s.y0 = std::max(std::min(y1, y2), 0);
    s.x1 = std::min(std::max(x1, x2), Columns(grid) - 1);
    s.y1 = std::min(std::max(y1, y2), Rows(grid) - 1);
    return s;
}

// floor(centre - r) to ceil(centre + r), clipped to [0, size - 1] while
// still a double, so that no centre or radius (huge, infinite, NaN) is
// converted to an integer it does not fit; false when nothing is left.
bool DiskSpan(double centre, double r, int32_t size, int32_t* first, int32_t* last)
{
    const double lo = std::max(std::floor(centre - r), 0.0);
    const double hi = std::min(std::ceil(centre + r), double(size - 1));
    if (!(lo <= hi)) return false;
    *first = int32_t(lo);
    *last = int32_t(hi);
    return true;
}

SSelection DiskOf(const CDS_Grid& grid, double xm, double ym, double r)
{
    SSelection s;
    s.disk = true;
    s.xm = xm;
    s.ym = ym;
    s.r2 = r * r;
    if (!DiskSpan(xm, r, Columns(grid), &s.x0, &s.x1) || !DiskSpan(ym, r, Rows(grid), &s.y0, &s.y1)) {
        s.x0 = 0;
        s.x1 = -1;
    }
    return s;
}

// Calls visit(x, y, cell) for each selected cell until it answers false.
template <typename Visit>
void ForEachCell(const CDS_Grid& grid, const SSelection& s, Visit visit)
{
    for (int32_t x = s.x0; x <= s.x1; ++x)
        for (int32_t y = s.y0; y <= s.y1; ++y)
            if (s.Holds(x, y) && !visit(x, y, At(grid, x, y))) return;
}

// -------------------------------------------------------------- queries ---

bool IsString(const ScriptValue* value) { return value->kind == KIND_STRING; }

void SetNumber(ScriptValue* result, double number)
{
    DS_ReleaseSlot(result);
    *result = ScriptValue::FromReal(number);
}

// The sum and mean of the selected cells whose whole kind word is number.
void NumberSumMean(const CDS_Grid& grid, const SSelection& s, ScriptValue* result, bool mean)
{
    double sum = 0.0;
    int64_t count = 0;
    ForEachCell(grid, s, [&](int32_t, int32_t, const ScriptValue* cell) {
        if (cell->kind == KIND_NUMBER) {
            sum += cell->real;
            ++count;
        }
        return true;
    });
    SetNumber(result, !mean ? sum : count > 0 ? sum / double(count) : 0.0);
}

// The first selected cell is the best; a later one replaces it when it
// compares after it (sign +1, maximum) or before it (sign -1, minimum).
void Extreme(const CDS_Grid& grid, const SSelection& s, ScriptValue* result, int32_t sign, bool checks,
             const char* mixedWarning)
{
    const ScriptValue* best = nullptr;
    bool mixed = false;
    ForEachCell(grid, s, [&](int32_t, int32_t, const ScriptValue* cell) {
        if (best == nullptr) {
            best = cell;
            return true;
        }
        if (checks && IsString(best) != IsString(cell)) mixed = true;
        if (DS_CompareValues(best, cell, DSPrecision) * sign < 0) best = cell;
        return true;
    });
    DS_ReleaseSlot(result);
    if (best != nullptr) DS_CopyOut(result, best);
    if (mixed) ErrorConsole->Output("%s", mixedWarning);
}

// What the value searches answer.
enum EFind { FIND_EXISTS, FIND_X, FIND_Y };

void FindValue(const CDS_Grid& grid, const SSelection& s, ScriptValue* result, const ScriptValue* value, EFind what)
{
    bool found = false;
    int32_t foundX = -1;
    int32_t foundY = -1;
    ForEachCell(grid, s, [&](int32_t x, int32_t y, const ScriptValue* cell) {
        if (DS_CompareValues(cell, value, DSPrecision) != 0) return true;
        found = true;
        foundX = x;
        foundY = y;
        return false;
    });
    SetNumber(result, what == FIND_EXISTS ? (found ? 1.0 : 0.0) : what == FIND_X ? foundX : foundY);
}

void ApplyToSelection(const CDS_Grid& grid, const SSelection& s, int32_t op, const ScriptValue* value)
{
    ForEachCell(grid, s, [&](int32_t, int32_t, ScriptValue* cell) {
        Grid_ApplyOp(op, cell, value);
        return true;
    });
}

// A cell read as a real the way a built-in's real argument is read: numbers
// and bools their double, integers converted. Anything else is no number:
// false.
bool CellAsReal(const ScriptValue* cell, double* out)
{
    switch (cell->Kind()) {
    case KIND_NUMBER:
    case KIND_BOOL: *out = cell->real; return true;
    case KIND_INT32: *out = double(cell->i32); return true;
    case KIND_INT64: *out = double(cell->i64); return true;
    default: *out = 0.0; return false;
    }
}

// ------------------------------------------------------------ arithmetic ---

// A value as a double for add and multiply; converted from a private copy,
// because converting an array makes its element 0.
double AsReal(const ScriptValue* value)
{
    if (value->kind == KIND_NUMBER) return value->real;
    ScriptValue copy;
    ScriptValue_Hold(&copy, value);
    return ScriptValue_ToReal(&copy);
}

void JoinStrings(ScriptValue* cell, const ScriptValue* value)
{
    const char* head = ScriptValue_GetText(cell);
    const char* tail = ScriptValue_GetText(value);
    char* joined = String_Concat(head != nullptr ? head : "", tail != nullptr ? tail : "");
    if (joined == nullptr) {
        ErrorConsole->Output("ds_grid: no memory to join two strings; the cell is unchanged\n");
        return;
    }
    ScriptValue_SetString(cell, joined);
    MemoryManager_Free(joined);
}

// --------------------------------------------------------------- sorting ---

// Cells move whole, bytes and all: no slot owns what it refers to, so no
// reference count or owner changes.
void SwapCells(ScriptValue* a, ScriptValue* b)
{
    unsigned char aside[sizeof(ScriptValue)];
    std::memcpy(aside, static_cast<void*>(a), sizeof aside);
    std::memcpy(static_cast<void*>(a), static_cast<void*>(b), sizeof aside);
    std::memcpy(static_cast<void*>(b), aside, sizeof aside);
}

// Stable merge sort of row numbers by the column's cells; the comparison
// need not be a consistent order (tolerance, NaN, mixed kinds), the sort
// still reads only inside the arrays it was given.
void MergeRows(const CDS_Grid& grid, int32_t column, int32_t direction, int32_t* rows, int32_t* scratch, int32_t n)
{
    if (n < 2) return;
    const int32_t half = n / 2;
    MergeRows(grid, column, direction, rows, scratch, half);
    MergeRows(grid, column, direction, rows + half, scratch, n - half);
    int32_t a = 0;
    int32_t b = half;
    int32_t out = 0;
    while (a < half && b < n) {
        // Take from the right only when it strictly comes first: equal keys
        // keep their row order.
        const int32_t c = DS_CompareValues(At(grid, column, rows[b]), At(grid, column, rows[a]), DSPrecision);
        scratch[out++] = c * direction < 0 ? rows[b++] : rows[a++];
    }
    while (a < half) scratch[out++] = rows[a++];
    while (b < n) scratch[out++] = rows[b++];
    std::memcpy(rows, scratch, size_t(n) * sizeof(int32_t));
}

// The sizes a record states for a grid: an empty grid whose reported sizes
// hold no cells (negative, or past the cap) writes 0 x 0, so that every
// record written reads back.
void StoredSizes(const CDS_Grid& grid, int32_t* gridWidth, int32_t* gridHeight)
{
    const bool describable = grid.cells != nullptr ||
                             (grid.width >= 0 && grid.height >= 0 && int64_t(grid.width) * grid.height == 0);
    *gridWidth = describable ? grid.width : 0;
    *gridHeight = describable ? grid.height : 0;
}

}  // namespace

// ============================================================ life cycle ===

CDS_Grid::CDS_Grid(int32_t gridWidth, int32_t gridHeight)
{
    Resize(gridWidth, gridHeight);
}

void* CDS_Grid::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CDS_Grid::operator delete(void* block) noexcept { MemoryManager_Free(block); }

void CDS_Grid::FreeCells()
{
    ReleaseCells(cells, int64_t(Columns(*this)) * Rows(*this));
    cells = nullptr;
    width = 0;
}

void CDS_Grid::Resize(int32_t gridWidth, int32_t gridHeight)
{
    FreeCells();
    width = gridWidth;
    height = gridHeight;
    bool refused = false;
    cells = NewCells(gridWidth, gridHeight, &refused);
}

void CDS_Grid::ResizeKeep(int32_t gridWidth, int32_t gridHeight)
{
    bool refused = false;
    ScriptValue* fresh = NewCells(gridWidth, gridHeight, &refused);
    // Sizes that cannot have their cells leave the grid as it was.
    if (refused) return;
    CDS_Grid old(0, 0);
    old.cells = cells;
    old.width = width;
    old.height = height;
    cells = fresh;
    width = gridWidth;
    height = gridHeight;
    const int32_t keepX = std::min(Columns(old), Columns(*this));
    const int32_t keepY = std::min(Rows(old), Rows(*this));
    for (int32_t x = 0; x < keepX; ++x)
        for (int32_t y = 0; y < keepY; ++y) Grid_SetCell(this, x, y, At(old, x, y));
}

void CDS_Grid::Assign(const CDS_Grid* other)
{
    if (other == nullptr || other == this) return;
    Resize(other->width, other->height);
    if (cells == nullptr || other->cells == nullptr) return;
    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i) DS_CopyIntoSlot(&cells[i], &other->cells[i]);
}

void CDS_Grid::Fill(const ScriptValue* value)
{
    // A private copy: the value may be one of the cells being overwritten.
    ScriptValue held;
    ScriptValue_Hold(&held, value);
    for (int32_t x = 0; x < Columns(*this); ++x)
        for (int32_t y = 0; y < Rows(*this); ++y) DS_CopyIntoSlot(At(*this, x, y), &held);
}

ScriptValue* CDS_Grid::Cell(int32_t x, int32_t y) const
{
    if (x < 0 || x >= Columns(*this) || y < 0 || y >= Rows(*this)) return nullptr;
    return At(*this, x, y);
}

// ============================================================ operations ===

void Grid_ApplyOp(int32_t op, ScriptValue* cell, const ScriptValue* value)
{
    const bool cellText = IsString(cell);
    const bool valueText = IsString(value);
    switch (op) {
    case GRID_OP_ADD:
        if (cellText && valueText) {
            JoinStrings(cell, value);
            return;
        }
        if (!cellText && !valueText) {
            SetNumber(cell, AsReal(cell) + AsReal(value));
            return;
        }
        [[fallthrough]];
    case GRID_OP_SET:
        if (cell != value) DS_CopyIntoSlot(cell, value);
        return;
    case GRID_OP_MULTIPLY:
        if (!cellText && !valueText) SetNumber(cell, AsReal(cell) * AsReal(value));
        return;
    default: return;
    }
}

bool Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const ScriptValue* value)
{
    ScriptValue* cell = grid != nullptr ? grid->Cell(x, y) : nullptr;
    if (cell == nullptr) return false;
    if (cell != value) DS_CopyIntoSlot(cell, value);
    return true;
}

void CDS_Grid::ApplyCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const ScriptValue* value)
{
    ScriptValue* cell = Cell(x, y);
    if (cell == nullptr) {
        ErrorConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                             width, height);
        return;
    }
    Grid_ApplyOp(op, cell, value);
}

void CDS_Grid::ApplyRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const ScriptValue* value)
{
    ApplyToSelection(*this, RegionOf(*this, x1, y1, x2, y2), op, value);
}

void CDS_Grid::ApplyDisk(int32_t op, const ScriptValue* value, double xm, double ym, double r)
{
    ApplyToSelection(*this, DiskOf(*this, xm, ym, r), op, value);
}

// The source rectangle is clipped to the source, moved past a negative
// destination corner and clipped to the destination; every coordinate is
// still tested before a cell is touched. Columns and rows run away from
// the destination's side, so a copy onto an overlapping region of the same
// grid reads each source cell before it is overwritten. 64-bit arithmetic:
// a corner near the int32 limits must not wrap.
void CDS_Grid::ApplyGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t xpos, int32_t ypos)
{
    if (source == nullptr) return;
    const int64_t sw = Columns(*source), sh = Rows(*source);
    const int64_t dw = Columns(*this), dh = Rows(*this);
    int64_t xs = std::max<int64_t>(std::min(x1, x2), 0), xe = std::min<int64_t>(std::max(x1, x2), sw - 1);
    int64_t ys = std::max<int64_t>(std::min(y1, y2), 0), ye = std::min<int64_t>(std::max(y1, y2), sh - 1);
    const int64_t xd = std::max<int64_t>(xpos, 0), yd = std::max<int64_t>(ypos, 0);
    if (xpos < 0) xs -= xpos;
    if (ypos < 0) ys -= ypos;
    if (xd + (xe - xs) >= dw) xe = dw - 1 - xd + xs;
    if (yd + (ye - ys) >= dh) ye = dh - 1 - yd + ys;
    if (xs > xe || ys > ye) return;

    const int64_t xStep = xd <= xs ? 1 : -1, yStep = yd <= ys ? 1 : -1;
    const int64_t xFirst = xStep > 0 ? xs : xe, yFirst = yStep > 0 ? ys : ye;
    const int64_t columns = xe - xs + 1, rows = ye - ys + 1;
    for (int64_t i = 0, x = xFirst; i < columns; ++i, x += xStep) {
        const int64_t tx = x + xd - xs;
        if (x < 0 || x >= sw || tx < 0 || tx >= dw) continue;
        for (int64_t j = 0, y = yFirst; j < rows; ++j, y += yStep) {
            const int64_t ty = y + yd - ys;
            if (y < 0 || y >= sh || ty < 0 || ty >= dh) continue;
            Grid_ApplyOp(op, At(*this, int32_t(tx), int32_t(ty)), At(*source, int32_t(x), int32_t(y)));
        }
    }
}

// =============================================================== queries ===

// Cells that are no number count as 0; the first such cell is reported
// once per query (not fatal), so a grid of texts cannot flood the report.
void CDS_Grid::RegionSum(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0.0;
    const ScriptValue* odd = nullptr;
    int32_t oddX = 0, oddY = 0;
    ForEachCell(*this, RegionOf(*this, x1, y1, x2, y2), [&](int32_t x, int32_t y, const ScriptValue* cell) {
        double real;
        if (CellAsReal(cell, &real)) {
            sum += real;
        } else if (odd == nullptr) {
            odd = cell;
            oddX = x;
            oddY = y;
        }
        return true;
    });
    if (odd != nullptr) {
        char message[160];
        snprintf(message, sizeof message, "ds_grid_get_sum: cell [%d,%d] holds a %s, not a number; it counts as 0",
                 oddX, oddY, ScriptValue_KindName(odd));
        DS_ReportError(message);
    }
    SetNumber(result, sum);
}

void CDS_Grid::RegionMean(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    NumberSumMean(*this, RegionOf(*this, x1, y1, x2, y2), result, true);
}

void CDS_Grid::RegionMax(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool checks) const
{
    Extreme(*this, RegionOf(*this, x1, y1, x2, y2), result, 1, checks,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::RegionMin(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool checks) const
{
    Extreme(*this, RegionOf(*this, x1, y1, x2, y2), result, -1, checks,
            "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::RegionValueExists(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 const ScriptValue* value) const
{
    FindValue(*this, RegionOf(*this, x1, y1, x2, y2), result, value, FIND_EXISTS);
}

void CDS_Grid::RegionValueX(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const ScriptValue* value) const
{
    FindValue(*this, RegionOf(*this, x1, y1, x2, y2), result, value, FIND_X);
}

void CDS_Grid::RegionValueY(ScriptValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            const ScriptValue* value) const
{
    FindValue(*this, RegionOf(*this, x1, y1, x2, y2), result, value, FIND_Y);
}

void CDS_Grid::DiskSum(ScriptValue* result, double xm, double ym, double r) const
{
    NumberSumMean(*this, DiskOf(*this, xm, ym, r), result, false);
}

void CDS_Grid::DiskMean(ScriptValue* result, double xm, double ym, double r) const
{
    NumberSumMean(*this, DiskOf(*this, xm, ym, r), result, true);
}

void CDS_Grid::DiskMax(ScriptValue* result, double xm, double ym, double r, bool checks) const
{
    Extreme(*this, DiskOf(*this, xm, ym, r), result, 1, checks,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::DiskMin(ScriptValue* result, double xm, double ym, double r, bool checks) const
{
    Extreme(*this, DiskOf(*this, xm, ym, r), result, -1, checks,
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::DiskValueExists(ScriptValue* result, double xm, double ym, double r, const ScriptValue* value) const
{
    FindValue(*this, DiskOf(*this, xm, ym, r), result, value, FIND_EXISTS);
}

void CDS_Grid::DiskValueX(ScriptValue* result, double xm, double ym, double r, const ScriptValue* value) const
{
    FindValue(*this, DiskOf(*this, xm, ym, r), result, value, FIND_X);
}

void CDS_Grid::DiskValueY(ScriptValue* result, double xm, double ym, double r, const ScriptValue* value) const
{
    FindValue(*this, DiskOf(*this, xm, ym, r), result, value, FIND_Y);
}

// ======================================================= order and shuffle ===

void CDS_Grid::Shuffle()
{
    const int32_t w = Columns(*this), h = Rows(*this);
    const int64_t swaps = int64_t(w) * h * 8;
    for (int64_t i = 0; i < swaps; ++i) {
        const int32_t x1 = int32_t(Random_NextIntBelow(w));
        const int32_t x2 = int32_t(Random_NextIntBelow(w));
        const int32_t y1 = int32_t(Random_NextIntBelow(h));
        const int32_t y2 = int32_t(Random_NextIntBelow(h));
        if (x1 != x2 || y1 != y2) SwapCells(At(*this, x1, y1), At(*this, x2, y2));
    }
}

void CDS_Grid::SortByColumn(int32_t column, int32_t direction)
{
    const int32_t w = Columns(*this), h = Rows(*this);
    if (column < 0 || column >= w || h < 2) return;
    const int64_t count = int64_t(w) * h;
    auto* order = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(h) * 2 * sizeof(int32_t), __FILE__, __LINE__, false));
    auto* moved = static_cast<ScriptValue*>(MemoryManager_Alloc(uint64_t(count) * sizeof(ScriptValue), __FILE__, __LINE__, false));
    if (order == nullptr || moved == nullptr) {
        ErrorConsole->Output("ds_grid_sort: no memory to sort %d rows; the grid is unchanged\n", h);
    } else {
        for (int32_t row = 0; row < h; ++row) order[row] = row;
        MergeRows(*this, column, direction, order, order + h, h);
        // Row i takes old row order[i]; whole cells move, nothing is copied.
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(static_cast<void*>(&moved[int64_t(row) * w]), &cells[int64_t(order[row]) * w],
                        size_t(w) * sizeof(ScriptValue));
        std::memcpy(static_cast<void*>(cells), moved, size_t(count) * sizeof(ScriptValue));
    }
    MemoryManager_Free(order);
    MemoryManager_Free(moved);
}

// ============================================================ text form ===

char* CDS_Grid::WriteToString()
{
    int32_t w = 0, h = 0;
    StoredSizes(*this, &w, &h);
    CStream stream;
    stream.WriteInteger(kGridRecordHeader);
    stream.WriteInteger(w);
    stream.WriteInteger(h);
    for (int32_t x = 0; x < Columns(*this); ++x)
        for (int32_t y = 0; y < Rows(*this); ++y) DS_WriteValue(&stream, At(*this, x, y));
    return DS_StreamToText(&stream);
}

// Every stored count is checked before the grid changes: the sizes, the
// cell count against the cap and the bytes left, and every value's own
// counts. A refused text leaves the grid as it was.
bool CDS_Grid::ReadFromString(const char* text, bool legacy)
{
    CStream stream;
    DSValueFormat format = DS_FORMAT_CURRENT;
    if (!DS_OpenRecord(text, &stream, kGridRecordHeader, legacy, &format)) return false;
    const int32_t w = stream.ReadInteger();
    const int32_t h = stream.ReadInteger();
    const int64_t count = int64_t(w) * h;
    if (w < 0 || h < 0 || count > kGridMaxCells || !DS_CountFits(&stream, count) ||
        !DS_CheckValues(&stream, count, format))
        return false;
    bool refused = false;
    ScriptValue* fresh = NewCells(w, h, &refused);
    if (refused) return false;
    FreeCells();
    cells = fresh;
    width = w;
    height = h;
    for (int32_t x = 0; x < Columns(*this); ++x)
        for (int32_t y = 0; y < Rows(*this); ++y) DS_ReadValue(At(*this, x, y), &stream, format);
    return true;
}

// ============================================================= collector ===

void CDS_Grid::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    const int64_t count = int64_t(Columns(*this)) * Rows(*this);
    for (int64_t i = 0; i < count; ++i) mark(&cells[i], bitmap, bitCount);
}
