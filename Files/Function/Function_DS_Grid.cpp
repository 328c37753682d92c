// The ds_priority and ds_grid built-ins, the checked and unchecked forms of
// grid cell access that release mode switches between, and the direct cell
// access of compiled game code.
#include "Function/Function_DS_Grid.h"

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// ============================================================== lookups ===

// The structure named by argument i, or null after the missing-structure
// report.
CDS_Priority* PriorityArg(const ScriptValue* args, int32_t i)
{
    // Argument i is a slot in the table of priority queues; the lookup gives null for an index
    // that names none.
    CDS_Priority* queue = DS_FindPriority(ZQGetInt32(args, i));
    // The report returns here and does not end the built-in, so the null travels on and each
    // caller has to test for it before using the queue.
    if (queue == nullptr) DS_ReportMissing();
    return queue;
}

// The same lookup for grids. Built-ins that also need the index itself, such as those behind
// CheckedCell, do the lookup themselves.
CDS_Grid* GridArg(const ScriptValue* args, int32_t i)
{
    CDS_Grid* grid = DS_FindGrid(ZQGetInt32(args, i));
    if (grid == nullptr) DS_ReportMissing();
    return grid;
}

void SetNumber(ScriptValue* result, double number)
{
    // The slot lets go of what it held before the number is put over it; the plain assignment
    // below would otherwise drop a held string or array without releasing it.
    DS_ReleaseSlot(result);
    *result = ScriptValue::FromReal(number);
}

// The write built-ins' answer: the record text as a string.
void SetText(ScriptValue* result, char* text)
{
    // With no text the result stays as it came in, and there is nothing to free.
    if (text == nullptr) return;
    // The buffer from WriteToString is this function's to free, and only after the result has been
    // set from it; swapping these two lines would read freed memory.
    ScriptValue_SetString(result, text);
    MemoryManager_Free(text);
}

// A copy of a value the structure keeps, or undefined for none.
void CopyOutOrUndefined(ScriptValue* result, const ScriptValue* value)
{
    // Nothing is written for null, so the undefined answer relies on the result arriving
    // undefined.
    if (value != nullptr) DS_CopyOut(result, value);
}

// ===================================================== priority built-ins ===

void F_PriorityCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetNumber(result, DS_PriorityCreate());
}

void F_PriorityDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The table's destroy call does its own lookup and says by its return value whether there was
    // a queue, so PriorityArg is not needed and the report is made once.
    if (!DS_DestroyPriority(ZQGetInt32(args, 0))) DS_ReportMissing();
}

void F_PriorityClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args, 0)) queue->Clear();
}

void F_PriorityCopy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The destination is looked up first and a miss ends the call, so with two bad indices only
    // one report appears and neither queue changes.
    CDS_Priority* destination = PriorityArg(args, 0);
    if (destination == nullptr) return;
    if (const CDS_Priority* source = PriorityArg(args, 1)) destination->Assign(source);
}

void F_PrioritySize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // A bad index leaves the result untouched, unlike the grid width and height, which then answer
    // 0.
    if (const CDS_Priority* queue = PriorityArg(args, 0)) SetNumber(result, queue->Size());
}

void F_PriorityEmpty(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_Priority* queue = PriorityArg(args, 0)) SetNumber(result, queue->Empty() ? 1.0 : 0.0);
}

void F_PriorityAdd(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args, 0)) queue->Add(&args[1], &args[2]);
}

void F_PriorityChangePriority(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args, 0)) queue->ChangePriority(&args[1], &args[2]);
}

void F_PriorityFindPriority(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // FindPriority answers with a slot the queue keeps, or null when there is none; game code gets
    // a copy, so later changes to the queue do not reach it.
    if (CDS_Priority* queue = PriorityArg(args, 0)) CopyOutOrUndefined(result, queue->FindPriority(&args[1]));
}

void F_PriorityDeleteValue(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args, 0)) queue->DeleteValue(&args[1]);
}

void F_PriorityDeleteMin(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The queue fills the result itself here, where FindMin hands back a slot to copy from. What
    // an empty queue answers is therefore settled inside DeleteMin.
    if (CDS_Priority* queue = PriorityArg(args, 0)) queue->DeleteMin(result);
}

void F_PriorityFindMin(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Only looks: the entry stays in the queue, and a null from FindMin becomes undefined.
    if (CDS_Priority* queue = PriorityArg(args, 0)) CopyOutOrUndefined(result, queue->FindMin());
}

void F_PriorityDeleteMax(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args, 0)) queue->DeleteMax(result);
}

void F_PriorityFindMax(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args, 0)) CopyOutOrUndefined(result, queue->FindMax());
}

void F_PriorityWrite(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Priority* queue = PriorityArg(args, 0)) SetText(result, queue->WriteToString());
}

void F_PriorityRead(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    CDS_Priority* queue = PriorityArg(args, 0);
    if (queue == nullptr) return;
    // The count is tested first, so a call with two arguments never reads args[2] and takes the
    // text as not legacy.
    const bool legacy = argc > 2 && ZQGetBool(args, 2);
    queue->ReadFromString(ZQGetString(args, 1), legacy);
}

// ========================================================= grid built-ins ===

void F_GridCreate(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Arguments are width, then height; the answer is the new grid's index as a real, which the
    // other grid built-ins take as argument 0.
    SetNumber(result, DS_CreateGrid(ZQGetInt32(args, 0), ZQGetInt32(args, 1)));
}

void F_GridDestroy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // As with priority queues, the destroy call reports a missing grid through its return value.
    if (!DS_DestroyGrid(ZQGetInt32(args, 0))) DS_ReportMissing();
}

void F_GridResize(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->ResizeKeep(ZQGetInt32(args, 1), ZQGetInt32(args, 2));
}

void F_GridCopy(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // Destination before source, as in F_PriorityCopy: the first missing grid ends the call with a
    // single report and nothing copied.
    CDS_Grid* destination = GridArg(args, 0);
    if (destination == nullptr) return;
    if (const CDS_Grid* source = GridArg(args, 1)) destination->Assign(source);
}

// Width and height answer the number 0 for a bad index.
template <bool Width>
void F_GridSize(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const CDS_Grid* grid = GridArg(args, 0);
    // Reads as null, then 0, else width or height by the template flag. SetNumber runs on both
    // paths, so after the missing-structure report the result is still a number.
    SetNumber(result, grid == nullptr ? 0.0 : Width ? grid->width : grid->height);
}

void F_GridClear(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Fill(&args[1]);
}

// ---------------------------------------------------------- cell access ---

void PrintOutOfBounds(const char* access, int32_t index, const CDS_Grid* grid, int32_t x, int32_t y)
{
    // The grid must not be null, as its size is printed. Reading (10,0) in grid 2 of 10 by 5
    // prints "Grid 2, index out of bounds reading [10,0] - size is [10,5]".
    ErrorConsole->Output("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", index, access, x, y,
                         grid->width, grid->height);
}

// The cell of arguments 1 and 2 of the grid of argument 0, or null after
// the report (missing structure, or the out-of-bounds line).
ScriptValue* CheckedCell(const ScriptValue* args, const char* access)
{
    // The index is kept in a local, since the out-of-bounds line prints it and the grid pointer
    // alone would not give it.
    const int32_t index = ZQGetInt32(args, 0);
    const CDS_Grid* grid = DS_FindGrid(index);
    if (grid == nullptr) {
        DS_ReportMissing();
        return nullptr;
    }
    const int32_t x = ZQGetInt32(args, 1);
    const int32_t y = ZQGetInt32(args, 2);
    // Cell does the bounds test and answers null outside the grid. It gives a writable slot even
    // through a const grid, which lets the reading and writing built-ins share this helper. The
    // pointer leads into the grid's own storage, so it is to be used at once and not kept.
    ScriptValue* cell = grid->Cell(x, y);
    if (cell == nullptr) PrintOutOfBounds(access, index, grid, x, y);
    return cell;
}

// Release mode promises valid cells; one that is not there is still
// passed over, silently, rather than addressed outside the grid.
ScriptValue* UncheckedCell(const ScriptValue* args)
{
    // The coordinates are read only once the grid is found; a missing grid and a missing cell both
    // come out as null, with no report for either.
    const CDS_Grid* grid = DS_FindGrid(ZQGetInt32(args, 0));
    return grid != nullptr ? grid->Cell(ZQGetInt32(args, 1), ZQGetInt32(args, 2)) : nullptr;
}

void F_GridSet(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The new value is argument 3, after index, x and y. When CheckedCell answers null the report
    // has been made and the value is dropped.
    if (ScriptValue* cell = CheckedCell(args, "writing")) DS_CopyIntoSlot(cell, &args[3]);
}

void F_GridSetUnchecked(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (ScriptValue* cell = UncheckedCell(args)) DS_CopyIntoSlot(cell, &args[3]);
}

void F_GridGet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // A missing cell leaves the result as it came in, after the report.
    if (const ScriptValue* cell = CheckedCell(args, "reading")) DS_CopyOut(result, cell);
}

// Takes the place of F_GridGet when DS_SetGridChecks(false) runs; the arguments and the copy are
// the same, only the reports are gone.
void F_GridGetUnchecked(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const ScriptValue* cell = UncheckedCell(args)) DS_CopyOut(result, cell);
}

// Stores first, then answers from the cell: with 5 in the cell and 8 given, the cell holds 8 and
// the result is 8.
void F_GridSetPre(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ScriptValue* cell = CheckedCell(args, "writing");
    if (cell == nullptr) return;
    DS_CopyIntoSlot(cell, &args[3]);
    DS_CopyOut(result, cell);
}

void F_GridSetPost(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    ScriptValue* cell = CheckedCell(args, "writing");
    if (cell == nullptr) return;
    // The old value has to be copied out before the store, which releases it. With 5 in the cell
    // and 8 given, the result is 5 and the cell ends up holding 8.
    DS_CopyOut(result, cell);
    DS_CopyIntoSlot(cell, &args[3]);
}

// -------------------------------------------------------- cell operations ---

template <int32_t Op>
void F_GridApplyCell(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // ApplyCell takes the index beside the grid, which the region and disk forms do not, so it is
    // read here as well as inside GridArg.
    const int32_t index = ZQGetInt32(args, 0);
    if (CDS_Grid* grid = GridArg(args, 0)) grid->ApplyCell(index, Op, ZQGetInt32(args, 1), ZQGetInt32(args, 2), &args[3]);
}

// One body serves set, add and multiply; Op is fixed per table row at compile time. Arguments 1 to
// 4 are the region's corners and argument 5 is the operand, hence the six arguments in the table.
template <int32_t Op>
void F_GridApplyRegion(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyRegion(Op, ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4),
                          &args[5]);
}

// Centre and radius are read as reals, so a disk may sit between cells. The operand comes last in
// the script call, as argument 4, but goes second to ApplyDisk.
template <int32_t Op>
void F_GridApplyDisk(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0))
        grid->ApplyDisk(Op, &args[4], ZQGetReal(args, 1), ZQGetReal(args, 2), ZQGetReal(args, 3));
}

template <int32_t Op>
void F_GridApplyGridRegion(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    // The source is looked up only after the destination is known to exist. It may be the same
    // grid; nothing here keeps the two apart, so overlap is a matter for ApplyGridRegion.
    const CDS_Grid* source = GridArg(args, 1);
    if (source == nullptr) return;
    grid->ApplyGridRegion(Op, source, ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4),
                          ZQGetInt32(args, 5), ZQGetInt32(args, 6), ZQGetInt32(args, 7));
}

// --------------------------------------------------------------- queries ---

using TRegionQuery = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t) const;
using TRegionExtreme = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t, bool) const;
using TRegionFind = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue*) const;
using TDiskQuery = void (CDS_Grid::*)(ScriptValue*, double, double, double) const;
using TDiskExtreme = void (CDS_Grid::*)(ScriptValue*, double, double, double, bool) const;
using TDiskFind = void (CDS_Grid::*)(ScriptValue*, double, double, double, const ScriptValue*) const;

// The member function is a template argument, so each table row gets a plain function of its own
// with the built-in signature, and no choice is made at run time. A missing grid leaves the result
// untouched.
template <TRegionQuery Query>
void F_GridRegionQuery(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_Grid* grid = GridArg(args, 0))
        (grid->*Query)(result, ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4));
}

// Separate from F_GridRegionQuery because max and min take one more argument, the
// RunnerChecksEnabled switch, which sum and mean do without.
template <TRegionExtreme Query>
void F_GridRegionExtreme(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_Grid* grid = GridArg(args, 0))
        (grid->*Query)(result, ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4),
                       RunnerChecksEnabled);
}

// Serves exists, x and y alike: argument 5 is the value looked for, and the member function
// decides what is answered about the match.
template <TRegionFind Query>
void F_GridRegionFind(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_Grid* grid = GridArg(args, 0))
        (grid->*Query)(result, ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4),
                       &args[5]);
}

template <TDiskQuery Query>
void F_GridDiskQuery(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_Grid* grid = GridArg(args, 0))
        (grid->*Query)(result, ZQGetReal(args, 1), ZQGetReal(args, 2), ZQGetReal(args, 3));
}

// The disk form of the extremes, again passing the checks switch on; centre and radius are reals
// as in F_GridApplyDisk.
template <TDiskExtreme Query>
void F_GridDiskExtreme(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_Grid* grid = GridArg(args, 0))
        (grid->*Query)(result, ZQGetReal(args, 1), ZQGetReal(args, 2), ZQGetReal(args, 3), RunnerChecksEnabled);
}

// The value looked for is argument 4 here, one place earlier than in the region form, since a disk
// takes three numbers and a region four.
template <TDiskFind Query>
void F_GridDiskFind(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (const CDS_Grid* grid = GridArg(args, 0))
        (grid->*Query)(result, ZQGetReal(args, 1), ZQGetReal(args, 2), ZQGetReal(args, 3), &args[4]);
}

// ------------------------------------------------ order, shuffle, text form ---

void F_GridShuffle(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) grid->Shuffle();
}

void F_GridWrite(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    if (CDS_Grid* grid = GridArg(args, 0)) SetText(result, grid->WriteToString());
}

void F_GridRead(ScriptValue*, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    CDS_Grid* grid = GridArg(args, 0);
    if (grid == nullptr) return;
    // Without a third argument the text is taken as not legacy, and args[2] is not read. When
    // given, the flag counts as set only for a whole number above 0.
    const bool legacy = argc > 2 && ZQGetInt32(args, 2) > 0;
    grid->ReadFromString(ZQGetString(args, 1), legacy);
}

void F_GridSort(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    // The script's ascending flag becomes a direction: true gives 1, false gives -1.
    if (CDS_Grid* grid = GridArg(args, 0)) grid->SortByColumn(ZQGetInt32(args, 1), ZQGetBool(args, 2) ? 1 : -1);
}

// ========================================================== registration ===

struct SDSBuiltin {
    // The name game code calls. DS_SetGridChecks finds two rows by this text, so renaming
    // ds_grid_set or ds_grid_get here means changing it there too.
    const char* name;
    TBuiltinFunction function;
    // Counts the structure index as well. Nearly all bodies read their arguments without looking
    // at the count passed in, so this has to be one more than the highest position read:
    // F_GridApplyGridRegion goes up to argument 7, so its rows say 8.
    int32_t argumentCount;
};

// The order of the rows is the order of registration, which is fixed; a row moved here moves in
// the function table.
constexpr SDSBuiltin kPriorityBuiltins[] = {
    {"ds_priority_create", F_PriorityCreate, 0},
    {"ds_priority_destroy", F_PriorityDestroy, 1},
    {"ds_priority_clear", F_PriorityClear, 1},
    {"ds_priority_copy", F_PriorityCopy, 2},
    {"ds_priority_size", F_PrioritySize, 1},
    {"ds_priority_empty", F_PriorityEmpty, 1},
    {"ds_priority_add", F_PriorityAdd, 3},
    {"ds_priority_change_priority", F_PriorityChangePriority, 3},
    {"ds_priority_find_priority", F_PriorityFindPriority, 2},
    {"ds_priority_delete_value", F_PriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_PriorityDeleteMin, 1},
    {"ds_priority_find_min", F_PriorityFindMin, 1},
    {"ds_priority_delete_max", F_PriorityDeleteMax, 1},
    {"ds_priority_find_max", F_PriorityFindMax, 1},
    {"ds_priority_write", F_PriorityWrite, 1},
    {"ds_priority_read", F_PriorityRead, 2},
};
constexpr auto kPriorityRows = Code_Function_RowsOf(kPriorityBuiltins, true);

// ds_grid_set and ds_grid_get start out in their checked forms and stay so until DS_SetGridChecks
// says otherwise.
constexpr SDSBuiltin kGridBuiltins[] = {
    {"ds_grid_create", F_GridCreate, 2},
    {"ds_grid_destroy", F_GridDestroy, 1},
    {"ds_grid_copy", F_GridCopy, 2},
    {"ds_grid_resize", F_GridResize, 3},
    {"ds_grid_width", F_GridSize<true>, 1},
    {"ds_grid_height", F_GridSize<false>, 1},
    {"ds_grid_clear", F_GridClear, 2},
    {"ds_grid_set", F_GridSet, 4},
    {"ds_grid_set_pre", F_GridSetPre, 4},
    {"ds_grid_set_post", F_GridSetPost, 4},
    {"ds_grid_add", F_GridApplyCell<GRID_OP_ADD>, 4},
    {"ds_grid_multiply", F_GridApplyCell<GRID_OP_MULTIPLY>, 4},
    {"ds_grid_set_region", F_GridApplyRegion<GRID_OP_SET>, 6},
    {"ds_grid_add_region", F_GridApplyRegion<GRID_OP_ADD>, 6},
    {"ds_grid_multiply_region", F_GridApplyRegion<GRID_OP_MULTIPLY>, 6},
    {"ds_grid_set_disk", F_GridApplyDisk<GRID_OP_SET>, 5},
    {"ds_grid_add_disk", F_GridApplyDisk<GRID_OP_ADD>, 5},
    {"ds_grid_multiply_disk", F_GridApplyDisk<GRID_OP_MULTIPLY>, 5},
    {"ds_grid_set_grid_region", F_GridApplyGridRegion<GRID_OP_SET>, 8},
    {"ds_grid_add_grid_region", F_GridApplyGridRegion<GRID_OP_ADD>, 8},
    {"ds_grid_multiply_grid_region", F_GridApplyGridRegion<GRID_OP_MULTIPLY>, 8},
    {"ds_grid_get", F_GridGet, 3},
    {"ds_grid_get_sum", F_GridRegionQuery<&CDS_Grid::RegionSum>, 5},
    {"ds_grid_get_max", F_GridRegionExtreme<&CDS_Grid::RegionMax>, 5},
    {"ds_grid_get_min", F_GridRegionExtreme<&CDS_Grid::RegionMin>, 5},
    {"ds_grid_get_mean", F_GridRegionQuery<&CDS_Grid::RegionMean>, 5},
    {"ds_grid_get_disk_sum", F_GridDiskQuery<&CDS_Grid::DiskSum>, 4},
    {"ds_grid_get_disk_max", F_GridDiskExtreme<&CDS_Grid::DiskMax>, 4},
    {"ds_grid_get_disk_min", F_GridDiskExtreme<&CDS_Grid::DiskMin>, 4},
    {"ds_grid_get_disk_mean", F_GridDiskQuery<&CDS_Grid::DiskMean>, 4},
    {"ds_grid_value_exists", F_GridRegionFind<&CDS_Grid::RegionValueExists>, 6},
    {"ds_grid_value_x", F_GridRegionFind<&CDS_Grid::RegionValueX>, 6},
    {"ds_grid_value_y", F_GridRegionFind<&CDS_Grid::RegionValueY>, 6},
    {"ds_grid_value_disk_exists", F_GridDiskFind<&CDS_Grid::DiskValueExists>, 5},
    {"ds_grid_value_disk_x", F_GridDiskFind<&CDS_Grid::DiskValueX>, 5},
    {"ds_grid_value_disk_y", F_GridDiskFind<&CDS_Grid::DiskValueY>, 5},
    {"ds_grid_shuffle", F_GridShuffle, 1},
    {"ds_grid_write", F_GridWrite, 1},
    {"ds_grid_read", F_GridRead, 2},
    {"ds_grid_sort", F_GridSort, 3},
};
constexpr auto kGridRows = Code_Function_RowsOf(kGridBuiltins, true);

// What DS_GridGetDirect answers for a cell that does not exist: outside
// every grid, so a read through it never touches grid memory.
ScriptValue s_outsideCell;

ScriptValue* OutsideCell()
{
    // Callers get a writable address, so something may have been stored in the cell since the last
    // miss; releasing it makes the next answer undefined again. There is one such cell, so all
    // misses share an address and a new miss wipes what an earlier one left.
    DS_ReleaseSlot(&s_outsideCell);
    return &s_outsideCell;
}

}  // namespace

void DS_RegisterPriorityGridFunctions()
{
    // Priority rows go in before grid rows, as the table's fixed order asks.
    Code_Function_AddRows(kPriorityRows);
    Code_Function_AddRows(kGridRows);
}

void DS_SetGridChecks(bool checked)
{
    // Replaces the entries by name, so the rows must already have been added. Only these two
    // change: ds_grid_set_pre and ds_grid_set_post keep the checked access in either mode.
    Code_Function_Replace("ds_grid_set", checked ? F_GridSet : F_GridSetUnchecked);
    Code_Function_Replace("ds_grid_get", checked ? F_GridGet : F_GridGetUnchecked);
}

void DS_GridSetDirect(int32_t gridIndex, int32_t x, int32_t y, const ScriptValue* value)
{
    CDS_Grid* grid = DS_FindGrid(gridIndex);
    if (grid == nullptr) {
        // The switch governs only the report; the write is given up either way.
        if (RunnerChecksEnabled) DS_ReportMissing();
        return;
    }
    // Null for a position outside the grid. The grid itself is known to exist from here on, so its
    // size can be printed.
    ScriptValue* cell = grid->Cell(x, y);
    if (cell != nullptr)
        DS_CopyIntoSlot(cell, value);
    else if (RunnerChecksEnabled)
        PrintOutOfBounds("writing", gridIndex, grid, x, y);
}

ScriptValue* DS_GridGetDirect(int32_t gridIndex, int32_t x, int32_t y)
{
    CDS_Grid* grid = DS_FindGrid(gridIndex);
    if (grid == nullptr) {
        // With checks off the caller always gets an address it can read; with checks on a missing
        // grid gives null, which the caller has to be ready for.
        if (!RunnerChecksEnabled) return OutsideCell();
        DS_ReportMissing();
        return nullptr;
    }
    // The usual way out: the address of the live cell, not a copy, so it is good only while the
    // grid keeps its storage.
    if (ScriptValue* cell = grid->Cell(x, y)) return cell;
    if (!RunnerChecksEnabled) return OutsideCell();
    PrintOutOfBounds("reading", gridIndex, grid, x, y);
    // After the report a bad position falls back to the first cell: reading (7,2) in a 4 by 4 grid
    // answers cell (0,0). A grid with no cells has no first one either, so the outside cell stands
    // in and the answer is not null.
    ScriptValue* first = grid->Cell(0, 0);
    return first != nullptr ? first : OutsideCell();
}
