// Placeholder: the grid class is being written; creation, cells and the
// table work for CSV loading meanwhile.
#include "Support/Support_Data_Structures/DS_Grid.h"

#include "Base/Console.h"
#include "Platform/MemoryManager.h"

#include <new>

CDS_Grid::CDS_Grid(int32_t gridWidth, int32_t gridHeight)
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

bool Grid_SetCell(CDS_Grid* grid, int32_t x, int32_t y, const ScriptValue* value)
{
    if (grid == nullptr || grid->cells == nullptr || x < 0 || x >= grid->width || y < 0 || y >= grid->height)
        return false;
    grid->cells[x + int64_t(y) * grid->width].Assign(*value);
    return true;
}

ScriptValue* CDS_Grid::Cell(int32_t x, int32_t y) const
{
    if (cells == nullptr || x < 0 || x >= width || y < 0 || y >= height) return nullptr;
    return &cells[x + int64_t(y) * width];
}
void CDS_Grid::ResizeKeep(int32_t, int32_t) {}
void CDS_Grid::Assign(const CDS_Grid*) {}
void CDS_Grid::Fill(const ScriptValue*) {}
void CDS_Grid::ApplyCell(int32_t, int32_t, int32_t, int32_t, const ScriptValue*) {}
void CDS_Grid::ApplyRegion(int32_t, int32_t, int32_t, int32_t, int32_t, const ScriptValue*) {}
void CDS_Grid::ApplyDisk(int32_t, const ScriptValue*, double, double, double) {}
void CDS_Grid::ApplyGridRegion(int32_t, const CDS_Grid*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void CDS_Grid::RegionSum(ScriptValue*, int32_t, int32_t, int32_t, int32_t) const {}
void CDS_Grid::RegionMean(ScriptValue*, int32_t, int32_t, int32_t, int32_t) const {}
void CDS_Grid::RegionMax(ScriptValue*, int32_t, int32_t, int32_t, int32_t, bool) const {}
void CDS_Grid::RegionMin(ScriptValue*, int32_t, int32_t, int32_t, int32_t, bool) const {}
void CDS_Grid::RegionValueExists(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue*) const {}
void CDS_Grid::RegionValueX(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue*) const {}
void CDS_Grid::RegionValueY(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue*) const {}
void CDS_Grid::DiskSum(ScriptValue*, double, double, double) const {}
void CDS_Grid::DiskMean(ScriptValue*, double, double, double) const {}
void CDS_Grid::DiskMax(ScriptValue*, double, double, double, bool) const {}
void CDS_Grid::DiskMin(ScriptValue*, double, double, double, bool) const {}
void CDS_Grid::DiskValueExists(ScriptValue*, double, double, double, const ScriptValue*) const {}
void CDS_Grid::DiskValueX(ScriptValue*, double, double, double, const ScriptValue*) const {}
void CDS_Grid::DiskValueY(ScriptValue*, double, double, double, const ScriptValue*) const {}
void CDS_Grid::Shuffle() {}
void CDS_Grid::SortByColumn(int32_t, int32_t) {}
char* CDS_Grid::WriteToString() { return nullptr; }
bool CDS_Grid::ReadFromString(const char*, bool) { return false; }
void CDS_Grid::GCMark(TDSMarkValue mark, uint32_t* bitmap, int32_t bitCount) const
{
    if (cells == nullptr) return;
    for (int64_t i = 0; i < int64_t(width) * height; ++i) mark(&cells[i], bitmap, bitCount);
}
void Grid_ApplyOp(int32_t, ScriptValue*, const ScriptValue*) {}
