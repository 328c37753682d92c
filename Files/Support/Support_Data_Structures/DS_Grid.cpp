#include "Support/Support_Data_Structures/DS_Grid.h"

#include "Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Table.h"

#include <new>

namespace {

DSTable<CDS_Grid> GridTable;

} // namespace

CDS_Grid::CDS_Grid(int32_t gridWidth, int32_t gridHeight) : cells(nullptr), width(0), height(0)
{
    Resize(gridWidth, gridHeight);
}

void* CDS_Grid::operator new(size_t bytes) noexcept { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

void CDS_Grid::operator delete(void* block) noexcept { MemoryManager_Free(block); }

void CDS_Grid::FreeCells()
{
    if (cells != nullptr) {
        const int64_t count = int64_t(width) * height;
        for (int64_t i = 0; i < count; ++i) cells[i].~ScriptValue();
        MemoryManager_Free(cells);
    }
    cells = nullptr;
    width = 0;
}

void CDS_Grid::Resize(int32_t gridWidth, int32_t gridHeight)
{
    FreeCells();
    width = gridWidth;
    height = gridHeight;
    if (gridWidth <= 0 || gridHeight <= 0) return;
    const int64_t count = int64_t(gridWidth) * gridHeight;
    if (count > kGridMaxCells) {
        ErrorConsole->Output("ds_grid: %d x %d cells are more than the %lld a grid may hold; the grid has no cells\n",
                             gridWidth, gridHeight, static_cast<long long>(kGridMaxCells));
        return;
    }
    void* block = MemoryManager_Alloc(uint64_t(count) * sizeof(ScriptValue), __FILE__, __LINE__, false);
    if (block == nullptr) return;
    cells = static_cast<ScriptValue*>(block);
    for (int64_t i = 0; i < count; ++i) new (&cells[i]) ScriptValue(ScriptValue::FromReal(0.0));
}

bool Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const ScriptValue& value)
{
    if (grid == nullptr || grid->cells == nullptr || x < 0 || x >= grid->width || y < 0 || y >= grid->height)
        return false;
    grid->cells[x + int64_t(y) * grid->width].Assign(value);
    return true;
}

int32_t DS_CreateGrid(int32_t width, int32_t height)
{
    const int32_t index = GridTable.AllocSlot();
    if (index < 0) return -1;
    GridTable.entries[index] = new CDS_Grid(width, height);
    if (GridTable.entries[index] != nullptr) return index;
    // The slot just handed out stays empty for the next creation.
    return -1;
}

void DS_DestroyAllGrids() { GridTable.DestroyAll(); }

CDS_Grid** DS_GetGridTable(int32_t* length)
{
    *length = GridTable.length;
    return GridTable.entries;
}
