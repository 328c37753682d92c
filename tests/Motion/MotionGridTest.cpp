// The motion-planning grid through its built-ins: registration, the grid
// table, cells and rectangles, marking instances, the copy into a ds_grid,
// and the search. Routes on random grids are checked against a Python
// model of the flood and the walk back (Motion/grid_path.py), against a
// plain breadth-first search for their length, and for never passing
// between two forbidden cells that touch at a corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Path/Path_Class.h"
#include "Platform/MemoryManager.h"
#include "Path/Path_Main.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/Oracle.h"
#include "Motion/PlanningTestSupport.h"

namespace {

// The helpers drive the grid through its built-ins but read results from the grid and path objects
// directly, so a test sees the raw cell values a search leaves behind, not just what
// mp_grid_get_cell answers. A typical test creates a grid, marks cells, searches into a path that
// holds a marker point, then compares the points and cells. The random tests further down send one
// set of cases through the engine, a Python model and a plain breadth-first search, and rely on
// all three using the same column-major cell order.
class MotionGridTest : public CPlanningWorld {
protected:
    static int32_t NewGrid(int32_t left, int32_t top, int32_t columns, int32_t rows, int32_t cw, int32_t ch)
    {
        // A refused creation answers -1 here. A call with too few arguments answers undefined
        // instead, so the test for that uses Call directly.
        return int32_t(Call("mp_grid_create", {R(left), R(top), R(columns), R(rows), R(cw), R(ch)}).real);
    }

    static int32_t Cell(int32_t id, int32_t h, int32_t v)
    {
        // Free cells read 0. The value -1 stands for a forbidden cell, but also for a cell outside
        // the grid or a bad id, so it alone does not tell these apart.
        return int32_t(Call("mp_grid_get_cell", {R(id), R(h), R(v)}).real);
    }

    // The grid's cells, column-major.
    static std::vector<int32_t> Cells(int32_t id)
    {
        // This is a copy, so a snapshot taken before a search can be compared with the cells after
        // it. A missing grid gives an empty vector, which cannot pass for a grid that has cells.
        const CGrid* grid = MPGrid_Get(id);
        if (grid == nullptr) return {};
        return std::vector<int32_t>(grid->cells, grid->cells + grid->cellCount);
    }

    // A path holding only a marker point, to see that a failed search
    // leaves it alone.
    static int32_t MarkedPath()
    {
        const int32_t index = Path_Add();
        // The speed of 50 differs from the 100 that a found route carries, and the single point
        // differs from a route, which has at least two.
        Path_Get(index)->AddPoint(-7.0f, -7.0f, 50.0f);
        return index;
    }

    static std::vector<float> Points(int32_t path)
    {
        // Two floats per point, x then y, so the point count is half the size. Speeds are dropped.
        // The path must exist, as it is used without a null check.
        std::vector<float> xy;
        const CPath* p = Path_Get(path);
        for (int32_t i = 0; i < p->GetPointCount(); ++i) {
            xy.push_back(p->GetPoint(i).x);
            xy.push_back(p->GetPoint(i).y);
        }
        return xy;
    }

    static double Search(int32_t id, int32_t path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diag)
    {
        // 1 means a route was written to the path and 0 that none was found. When the path itself
        // is missing the result is undefined, so that case is tested through Call.
        return Call("mp_grid_path", {R(id), R(path), R(xs), R(ys), R(xg), R(yg), R(diag ? 1 : 0)}).real;
    }
};

// ========================================================== registration

TEST_F(MotionGridTest, RegistersThePlannersThenTheGridsWithTheirCountsAndFlags)
{
    const struct {
        const char* name;
        int32_t count;
        int32_t flag;
    } expected[] = {
        {"mp_linear_step", 4, 0},           {"mp_linear_path", 5, 1},        {"mp_linear_step_object", 4, 0},
        {"mp_linear_path_object", 5, 1},    {"mp_potential_settings", 4, 0}, {"mp_potential_step", 4, 0},
        {"mp_potential_path", 6, 1},        {"mp_potential_step_object", 4, 0},
        {"mp_potential_path_object", 6, 1}, {"mp_grid_create", 6, 1},        {"mp_grid_destroy", 1, 1},
        {"mp_grid_clear_all", 1, 1},        {"mp_grid_clear_cell", 3, 1},    {"mp_grid_clear_rectangle", 5, 1},
        {"mp_grid_add_cell", 3, 1},         {"mp_grid_get_cell", 3, 1},      {"mp_grid_add_rectangle", 5, 1},
        {"mp_grid_add_instances", 3, 1},    {"mp_grid_path", 7, 1},          {"mp_grid_draw", 1, 1},
        {"mp_grid_to_ds_grid", 2, 1},
    };
    // This has to stop the test on a mismatch, because the loop below runs to the table's own
    // count and would read past the expected array if the table were longer.
    ASSERT_EQ(Code_Function_Table.count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        EXPECT_STREQ(entry.name, expected[i].name);
        EXPECT_EQ(entry.argumentCount, expected[i].count) << entry.name;
        EXPECT_EQ(entry.flag, expected[i].flag) << entry.name;
    }
}

TEST_F(MotionGridTest, TooFewArgumentsAreReportedAndChangeNothing)
{
    EXPECT_TRUE(IsUndefined(Call("mp_grid_create", {R(0), R(0), R(4)})));
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), "mp_grid_create() - wrong number of arguments"));
    EXPECT_EQ(MPGrid_Count(), 0);
    const int32_t id = NewGrid(0, 0, 2, 2, 8, 8);
    Call("mp_grid_add_cell", {R(id), R(1)});
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), "mp_grid_add_cell() - wrong number of arguments"));
    // The 2 x 2 grid still holds four free cells, so the short call did not mark anything on the
    // strength of the one coordinate it was given.
    EXPECT_EQ(Cells(id), std::vector<int32_t>(4, 0));
}

// ============================================================ the table

TEST_F(MotionGridTest, NewGridsTakeTheLowestEmptySlot)
{
    EXPECT_EQ(NewGrid(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(NewGrid(0, 0, 2, 2, 8, 8), 1);
    EXPECT_EQ(NewGrid(0, 0, 2, 2, 8, 8), 2);
    Call("mp_grid_destroy", {R(0)});
    EXPECT_EQ(NewGrid(0, 0, 2, 2, 8, 8), 0) << "the slot of a destroyed grid is reused";
    // Slot 1 is emptied before slot 0, so handing slots back in the order they were freed would
    // answer 1 first. The lowest empty slot is 0, then 1, and then 3, because slot 2 was never
    // given up.
    Call("mp_grid_destroy", {R(1)});
    Call("mp_grid_destroy", {R(0)});
    EXPECT_EQ(NewGrid(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(NewGrid(0, 0, 2, 2, 8, 8), 1);
    EXPECT_EQ(NewGrid(0, 0, 2, 2, 8, 8), 3);
    EXPECT_EQ(MPGrid_Count(), 4);
    EXPECT_EQ(Reported(), "");
}

// Cells below one pixel would divide by zero in every mapping, and a cell
// count past 32 bits cannot be indexed: both are refused.
TEST_F(MotionGridTest, CreateRefusesCellsBelowOnePixelAndCountsPast32Bits)
{
    // The counts are chosen around 32-bit wrapping: 65536 * 65536 wraps to 0, which would look
    // like an empty grid, INT32_MAX * 2 wraps to -2, and 46341 * 46341 = 2147488281 is only just
    // above INT32_MAX, while 46340 squared would still fit.
    const char* const kCellSize = "mp_grid_create: cell width and height must be at least 1 pixel";
    const char* const kTooMany = "mp_grid_create: more cells than a grid can hold";
    const struct {
        int32_t columns, rows, cw, ch;
        const char* message;
    } refused[] = {
        {4, 4, 0, 8, kCellSize},          {4, 4, 8, 0, kCellSize},          {4, 4, -3, 8, kCellSize},
        {4, 4, 8, INT32_MIN, kCellSize},  {65536, 65536, 1, 1, kTooMany},   {46341, 46341, 8, 8, kTooMany},
        {INT32_MAX, 2, 1, 1, kTooMany},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(NewGrid(0, 0, c.columns, c.rows, c.cw, c.ch), -1) << c.columns << " " << c.cw;
        EXPECT_TRUE(IsRuntimeReportOf(Reported(), c.message)) << c.columns << " " << c.cw;
    }
    EXPECT_EQ(MPGrid_Count(), 0) << "a refused grid takes no slot";
}

// Counts of 0 or less make a grid without cells (also two negative ones,
// whose product is positive); sizes and coordinates near the 32-bit ends
// map without overflow.
TEST_F(MotionGridTest, GridsWithoutCellsAndHugeCellsBehave)
{
    const int32_t path = MarkedPath();
    // With -5 rows the two products are 0 and 25, so a check on the product alone would give the
    // second grid 25 cells. The count has to come out as 0 for both.
    for (const int32_t columns : {0, -5}) {
        const int32_t id = NewGrid(0, 0, columns, -5, 10, 10);
        ASSERT_GE(id, 0);
        EXPECT_EQ(MPGrid_Get(id)->cellCount, 0);
        EXPECT_EQ(Cell(id, 0, 0), -1);
        Call("mp_grid_add_rectangle", {R(id), R(-100), R(-100), R(100), R(100)});
        Call("mp_grid_draw", {R(id)});
        EXPECT_EQ(Search(id, path, 0, 0, 0, 0, true), 0.0);
    }
    // The grid runs from -2000000000 up to and including 1999999999 on each axis. Its full width
    // of 4000000000 and the distance from its left edge to its last pixel both exceed 32 bits, so
    // the mapping needs wider arithmetic.
    const int32_t huge = NewGrid(-2000000000, -2000000000, 2, 2, 2000000000, 2000000000);
    Call("mp_grid_add_rectangle", {R(huge), R(INT32_MIN), R(INT32_MIN), R(INT32_MAX), R(INT32_MAX)});
    EXPECT_EQ(Cells(huge), std::vector<int32_t>(4, -1));
    // The corners are given far end first, so this also checks that clearing sorts them. It leaves
    // every cell free for the searches that follow.
    Call("mp_grid_clear_rectangle", {R(huge), R(INT32_MAX), R(INT32_MAX), R(INT32_MIN), R(INT32_MIN)});
    EXPECT_EQ(Search(huge, path, -2000000000, -2000000000, 1999999999, 2000000000, false), 0.0)
        << "the goal lies one past the grid's last row";
    ASSERT_EQ(Search(huge, path, -2000000000, -2000000000, 1999999999, 1999999999, false), 1.0);
    // The middle point is the centre of cell (0, 1): x is -2000000000 + 1000000000 and y is 0 +
    // 1000000000. The goal's 1999999999 rounds to 2000000000 as a float, on both sides of the
    // comparison alike.
    EXPECT_EQ(Points(path), (std::vector<float>{-2e9f, -2e9f, -1e9f, 1e9f, 1999999999.0f, 1999999999.0f}));
    EXPECT_EQ(Reported(), "");
}

// ================================================================= cells

TEST_F(MotionGridTest, CellsOutsideTheGridAreIgnoredAndReadForbidden)
{
    const int32_t id = NewGrid(0, 0, 3, 2, 16, 16);
    Call("mp_grid_add_cell", {R(id), R(2), R(1)});
    // With 2 rows, cell (2, 1) sits at 2 * 2 + 1 = 5, the last entry.
    EXPECT_EQ(Cells(id), (std::vector<int32_t>{0, 0, 0, 0, 0, -1})) << "column-major";
    // Each axis must be checked on its own. Cell (0, 2) would compute to index 2, which is a valid
    // entry belonging to cell (1, 0), so testing only the final index would let it through.
    const int32_t outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {INT32_MIN, INT32_MAX}};
    for (const auto& hv : outside) {
        EXPECT_EQ(Cell(id, hv[0], hv[1]), -1) << hv[0] << " " << hv[1];
        Call("mp_grid_add_cell", {R(id), R(hv[0]), R(hv[1])});
        Call("mp_grid_clear_cell", {R(id), R(hv[0]), R(hv[1])});
    }
    EXPECT_EQ(Cells(id), (std::vector<int32_t>{0, 0, 0, 0, 0, -1}));
    Call("mp_grid_clear_cell", {R(id), R(2), R(1)});
    EXPECT_EQ(Cell(id, 2, 1), 0);
    // Pixels 47 and 31 are the last of 3 and 2 cells of 16, so every cell is forbidden and the
    // clear that follows has all six to undo.
    Call("mp_grid_add_rectangle", {R(id), R(0), R(0), R(47), R(31)});
    Call("mp_grid_clear_all", {R(id)});
    EXPECT_EQ(Cells(id), std::vector<int32_t>(6, 0));
}

// A grid at (10, 20) of 4 x 3 cells of 10 x 10.
TEST_F(MotionGridTest, RectanglesMarkEveryCellTheyTouch)
{
    // The grid covers x 10 to 49 and y 20 to 49. In the first case x 19 and 20 fall in columns 0
    // and 1 and y 29 and 30 in rows 0 and 1, giving cells 0, 1, 3 and 4. For the rectangle ending
    // at x 9, (9 - 10) / 10 truncates to 0 in C++, so plain division would wrongly mark column 0.
    const struct {
        int32_t x1, y1, x2, y2;
        std::vector<int32_t> marked;  // column * 3 + row
    } cases[] = {
        {19, 29, 20, 30, {0, 1, 3, 4}},                     // the last pixel of a cell counts
        {20, 30, 19, 29, {0, 1, 3, 4}},                     // corners reversed
        {20, 29, 19, 30, {0, 1, 3, 4}},                     // one pair reversed
        {10, 20, 10, 20, {0}},                              // one pixel
        {-1000, 25, 1000, 25, {0, 3, 6, 9}},                // clamped on both sides
        {1, 21, 9, 25, {}},                                 // wholly left of the grid, within one cell
        {50, 20, 60, 49, {}},                               // wholly right of it
        {15, 10, 15, 19, {}},                               // wholly above it
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    const int32_t id = NewGrid(10, 20, 4, 3, 10, 10);
    for (const auto& c : cases) {
        Call("mp_grid_add_rectangle", {R(id), R(c.x1), R(c.y1), R(c.x2), R(c.y2)});
        std::vector<int32_t> want(12, 0);
        for (const int32_t cell : c.marked) want[size_t(cell)] = -1;
        EXPECT_EQ(Cells(id), want) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
        // Everything is forbidden first, so that clearing the same rectangle, now with its corners
        // swapped, must leave exactly the opposite pattern.
        Call("mp_grid_add_rectangle", {R(id), R(0), R(0), R(100), R(100)});
        Call("mp_grid_clear_rectangle", {R(id), R(c.x2), R(c.y2), R(c.x1), R(c.y1)});
        // Turns the expected marks into the expected holes: cells inside the rectangle become 0
        // and the others -1. A rectangle that touches nothing therefore expects a grid still
        // wholly forbidden.
        for (int32_t& cell : want) cell = cell == 0 ? -1 : 0;
        EXPECT_EQ(Cells(id), want) << "cleared " << c.x1 << " " << c.y1;
        Call("mp_grid_clear_all", {R(id)});
    }
}

// Bad ids are passed over silently (mp_grid_get_cell answers -1,
// mp_grid_path 0) except by mp_grid_to_ds_grid, which reports them.
TEST_F(MotionGridTest, BadGridIdsChangeNothingAndNeverCrash)
{
    const int32_t kept = NewGrid(0, 0, 2, 2, 8, 8);
    const int32_t destroyed = NewGrid(0, 0, 2, 2, 8, 8);
    Call("mp_grid_destroy", {R(destroyed)});
    const int32_t path = MarkedPath();
    const int32_t ds = DS_CreateGrid(2, 2);
    // The ids cover a negative one, one far past the table, a slot that was used and then emptied,
    // and the lowest 32-bit value.
    for (const double id : {-1.0, 1e6, double(destroyed), double(INT32_MIN)}) {
        Call("mp_grid_destroy", {R(id)});
        Call("mp_grid_clear_all", {R(id)});
        Call("mp_grid_clear_cell", {R(id), R(0), R(0)});
        Call("mp_grid_add_cell", {R(id), R(0), R(0)});
        Call("mp_grid_clear_rectangle", {R(id), R(0), R(0), R(9), R(9)});
        Call("mp_grid_add_rectangle", {R(id), R(0), R(0), R(9), R(9)});
        Call("mp_grid_add_instances", {R(id), R(-3), R(1)});
        Call("mp_grid_draw", {R(id)});
        EXPECT_EQ(Cell(int32_t(id), 0, 0), -1) << id;
        EXPECT_EQ(Search(int32_t(id), path, 1, 1, 9, 9, true), 0.0) << id;
        // This comes before the ds_grid call because that one does report. On the second and later
        // ids it also needs the previous report to be gone.
        EXPECT_EQ(Reported(), "") << id;
        Call("mp_grid_to_ds_grid", {R(id), R(ds)});
        EXPECT_TRUE(IsRuntimeReportOf(Reported(), "Invalid source or destination grid")) << id;
    }
    EXPECT_EQ(Points(path), (std::vector<float>{-7.0f, -7.0f}));
    // The grid that stayed alive must be unchanged, which shows that no bad id was mapped onto a
    // neighbouring slot.
    EXPECT_EQ(Cells(kept), std::vector<int32_t>(4, 0));
    DS_DestroyGrid(ds);
}

// ========================================================= to a ds_grid

TEST_F(MotionGridTest, ToDSGridCopiesCellsAndRefusesOtherSizes)
{
    const int32_t id = NewGrid(0, 0, 3, 2, 10, 10);
    // The two marked cells, (2, 0) and (0, 1), are not mirror images of each other, so a copy with
    // columns and rows swapped would not match.
    Call("mp_grid_add_cell", {R(id), R(2), R(0)});
    Call("mp_grid_add_cell", {R(id), R(0), R(1)});
    const ScriptValue seven = R(7);
    // A null message marks the case that should succeed. The 2 x 3 target has the same six cells
    // as the 3 x 2 grid, so comparing cell counts would accept it; width and height must each
    // match.
    const struct {
        int32_t width, height;
        const char* message;
    } cases[] = {{3, 2, nullptr}, {2, 3, "Error, grid sizes do not match (mp_grid_to_ds_grid) "},
                 {3, 3, "Error, grid sizes do not match (mp_grid_to_ds_grid) "}};
    for (const auto& c : cases) {
        const int32_t ds = DS_CreateGrid(c.width, c.height);
        CDS_Grid* grid = DS_FindGrid(ds);
        // 7 is neither 0 nor -1, so any cell written during a refused copy shows up.
        grid->Fill(&seven);
        Call("mp_grid_to_ds_grid", {R(id), R(ds)});
        EXPECT_TRUE(IsRuntimeReportOf(Reported(), c.message)) << c.width << " x " << c.height;
        for (int32_t x = 0; x < c.width; ++x) {
            for (int32_t y = 0; y < c.height; ++y) {
                const double want = c.message != nullptr ? 7.0 : double(Cell(id, x, y));
                EXPECT_EQ(grid->Cell(x, y)->real, want) << x << " " << y;
            }
        }
        DS_DestroyGrid(ds);
    }
    Call("mp_grid_to_ds_grid", {R(id), R(-1)});
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), "Invalid source or destination grid"));
}

// ============================================================= instances

// A 4 x 4 grid of 8-pixel cells under a 32 x 32 instance whose mask is the
// diagonal from its top-left to its bottom-right pixel.
TEST_F(MotionGridTest, AddInstancesMarksBoxesOrPreciseShapesOfLiveInstances)
{
    const int32_t sprite = AddSprite(tagZQRECT{0, 0, 31, 31}, 0, 0, 1, true);
    CSprite* shape = Sprite_Get(sprite);
    shape->masks.count = 1;
    shape->masks.masks = static_cast<CMask*>(MemoryManager_Alloc(sizeof(CMask), __FILE__, __LINE__, true));
    shape->masks.masks[0].byteCount = 32 * 32;
    // One byte per pixel, in rows of 32. Only the diagonal bytes are set below, so the precise
    // case depends on the others being zero when the block is handed out.
    shape->masks.masks[0].bytes = static_cast<uint8_t*>(MemoryManager_Alloc(32 * 32, __FILE__, __LINE__, true));
    for (int32_t k = 0; k < 32; ++k) shape->masks.masks[0].bytes[k * 32 + k] = 1;
    shape->masksPresent = true;
    const int32_t diagonal = AddObject(sprite);
    const int32_t box = BoxObject(8, 8, false);
    CInstance* self = Create(diagonal, 0, 0);
    // These two boxes lie over cells (3, 0) and (0, 3), away from the diagonal, so if either
    // instance were counted it would mark a cell no other part of the test excuses.
    Create(box, 24, 0)->marked = true;
    Create(box, 0, 24)->deactivated = true;

    const int32_t id = NewGrid(0, 0, 4, 4, 8, 8);
    Call("mp_grid_add_instances", {R(id), R(box), R(0)});
    EXPECT_EQ(Cells(id), std::vector<int32_t>(16, 0)) << "marked and deactivated instances are passed over";
    // Object -1 stands for the calling instance, which is why self is passed along.
    Call("mp_grid_add_instances", {R(id), R(-1), R(1)}, self);
    std::vector<int32_t> want(16, 0);
    // Pixels 8k to 8k + 7 of the diagonal all lie in cell (k, k), so four of the sixteen cells are
    // marked.
    for (int32_t k = 0; k < 4; ++k) want[size_t(k * 4 + k)] = -1;
    EXPECT_EQ(Cells(id), want) << "precise: only the cells the diagonal crosses";
    // Without the precise flag the 32 x 32 bounding box counts, and it covers the whole grid.
    Call("mp_grid_add_instances", {R(id), R(diagonal), R(0)});
    EXPECT_EQ(Cells(id), std::vector<int32_t>(16, -1)) << "the whole box";
}

// ============================================================= the search

TEST_F(MotionGridTest, PathEdgeCases)
{
    const int32_t path = MarkedPath();
    const std::vector<float> untouched = {-7.0f, -7.0f};

    // The 3 x 1 example: through the middle cell's centre.
    const int32_t row = NewGrid(0, 0, 3, 1, 32, 32);
    ASSERT_EQ(Search(row, path, 16, 16, 80, 16, false), 1.0);
    // The route keeps the exact start and goal and uses cell centres in between. Here that is one
    // centre, 32 + 16 = 48.
    EXPECT_EQ(Points(path), (std::vector<float>{16, 16, 48, 16, 80, 16}));
    const CPath* p = Path_Get(path);
    EXPECT_EQ(p->GetKind(), PATH_KIND_STRAIGHT);
    EXPECT_FALSE(p->GetClosed());
    // The marker point had speed 50, so the 100 shows that the old points were replaced.
    EXPECT_EQ(p->GetPoint(1).speed, 100.0f);

    // Start and goal in one cell: exactly those two points.
    ASSERT_EQ(Search(row, path, 40, 3, 60, 30, true), 1.0);
    EXPECT_EQ(Points(path), (std::vector<float>{40, 3, 60, 30}));

    // A forbidden start or goal, a point outside: 0, the path kept.
    Path_Get(path)->Clear();
    Path_Get(path)->AddPoint(-7.0f, -7.0f, 50.0f);
    Call("mp_grid_add_cell", {R(row), R(0), R(0)});
    EXPECT_EQ(Search(row, path, 16, 16, 80, 16, false), 0.0);
    EXPECT_EQ(Search(row, path, 80, 16, 16, 16, false), 0.0);
    EXPECT_EQ(Search(row, path, 48, 16, 96, 16, false), 0.0) << "x 96 is one past the grid";
    // -1 / 32 truncates to 0, so a point just above the grid would land in row 0 unless it is
    // refused before or during the mapping.
    EXPECT_EQ(Search(row, path, 48, -1, 80, 16, false), 0.0);
    EXPECT_EQ(Points(path), untouched);

    // A goal walled off: 0, and every free cell reads 0 again.
    const int32_t walled = NewGrid(0, 0, 5, 5, 10, 10);
    // Marks (2, 2) to (4, 2) and (2, 2) to (2, 4), an unbroken wall around the four cells in the
    // far corner, goal included. Cell (2, 2) is marked twice, which makes no difference.
    for (const int32_t h : {2, 3, 4}) {
        Call("mp_grid_add_cell", {R(walled), R(h), R(2)});
        Call("mp_grid_add_cell", {R(walled), R(2), R(h)});
    }
    // Taken before the search, because the flood writes its step counts into the same cells and
    // must remove them even when it never reaches the goal.
    const std::vector<int32_t> before = Cells(walled);
    EXPECT_EQ(Search(walled, path, 5, 5, 45, 45, true), 0.0);
    EXPECT_EQ(Cells(walled), before);
    EXPECT_EQ(Points(path), untouched);

    // Two forbidden cells touching at a corner block the diagonal between
    // them; with one of them gone the route goes round the other.
    const int32_t corner = NewGrid(0, 0, 2, 2, 10, 10);
    Call("mp_grid_add_cell", {R(corner), R(1), R(0)});
    Call("mp_grid_add_cell", {R(corner), R(0), R(1)});
    EXPECT_EQ(Search(corner, path, 5, 5, 15, 15, true), 0.0);
    Call("mp_grid_clear_cell", {R(corner), R(0), R(1)});
    ASSERT_EQ(Search(corner, path, 5, 5, 15, 15, true), 1.0);
    // Cell (1, 0) is still forbidden, and one forbidden cell beside a diagonal is enough to refuse
    // it, so the route steps through the centre of (0, 1).
    EXPECT_EQ(Points(path), (std::vector<float>{5, 5, 5, 15, 15, 15}));
    Call("mp_grid_clear_cell", {R(corner), R(1), R(0)});
    ASSERT_EQ(Search(corner, path, 5, 5, 15, 15, true), 1.0);
    EXPECT_EQ(Points(path), (std::vector<float>{5, 5, 15, 15}));
    EXPECT_EQ(Reported(), "");
}

// Grids of 10-pixel cells, forbidden cells as (column, row), searched with
// diagonals. The first: a diagonal whose orthogonal cells the flood had
// reached already is still taken, so the route is a shortest one (asking
// that both were unreached made it one step longer). The second: the walk
// back refuses the diagonal from the goal past the forbidden (0, 2), as
// the flood did, and takes the route the flood came by.
TEST_F(MotionGridTest, DiagonalsFollowOneCornerRuleInTheFloodAndTheWalkBack)
{
    // In cells, the first route is (1, 3), (2, 3), (2, 2), (2, 1), (1, 0); its last step is the
    // diagonal past the free cells (1, 1) and (2, 0). The second is (3, 1), (3, 0), (2, 0), (1,
    // 0), (0, 1); the equally long way through row 2 would need the diagonal from (1, 2), which
    // passes the forbidden (0, 2).
    const struct {
        int32_t columns, rows;
        std::vector<std::pair<int32_t, int32_t>> forbidden;
        int32_t xs, ys, xg, yg;
        std::vector<float> route;
    } cases[] = {
        {3, 4, {{0, 0}, {1, 2}}, 15, 35, 15, 5, {15, 35, 25, 35, 25, 25, 25, 15, 15, 5}},
        {4, 3, {{2, 1}, {0, 2}}, 35, 15, 5, 15, {35, 15, 35, 5, 25, 5, 15, 5, 5, 15}},
    };
    const int32_t path = MarkedPath();
    for (const auto& c : cases) {
        const int32_t id = NewGrid(0, 0, c.columns, c.rows, 10, 10);
        for (const auto& [h, v] : c.forbidden) Call("mp_grid_add_cell", {R(id), R(h), R(v)});
        ASSERT_EQ(Search(id, path, c.xs, c.ys, c.xg, c.yg, true), 1.0);
        EXPECT_EQ(Points(path), c.route) << c.columns << " x " << c.rows;
    }
}

TEST_F(MotionGridTest, AMissingPathIsReportedAndLeavesTheResultUnset)
{
    const int32_t id = NewGrid(0, 0, 3, 1, 32, 32);
    // No path is created in this test, so 0 and 5 are as missing as -1. The grid, start and goal
    // are valid, leaving the path as the only reason to fail.
    for (const double path : {-1.0, 0.0, 5.0}) {
        const ScriptValue result = Call("mp_grid_path", {R(id), R(path), R(16), R(16), R(80), R(16), R(0)});
        EXPECT_TRUE(IsUndefined(result)) << path;
        EXPECT_TRUE(IsRuntimeReportOf(Reported(), "Trying to assign to a non-existing path.")) << path;
    }
    // A bad grid id with a good path answers 0, so an undefined result here can only come from the
    // path check.
    EXPECT_TRUE(IsUndefined(Call("mp_grid_path", {R(-1), R(-1), R(16), R(16), R(80), R(16), R(0)})));
    EXPECT_TRUE(IsRuntimeReportOf(Reported(), "Trying to assign to a non-existing path."))
        << "the path is checked before the grid";
}

// -------------------------------------------------------- random grids ---

struct SGridCase {
    // Cases are built with positional braces, so changing the order of these fields changes what
    // the existing initialisers mean. Positions and cell sizes are in room pixels, cols and rows
    // in cells.
    int32_t left, top, cols, rows, cw, ch;
    // Column-major, at column * rows + row, with 0 for free and -1 for forbidden, so it can be
    // compared directly with what Cells returns.
    std::vector<int32_t> cells;
    int32_t xs, ys, xg, yg;
    bool diag;
};

// The cell (column, row) of a room point inside the grid.
void CellOf(const SGridCase& c, float x, float y, int32_t* column, int32_t* row)
{
    *column = (int32_t(x) - c.left) / c.cw;
    *row = (int32_t(y) - c.top) / c.ch;
}

bool Forbidden(const SGridCase& c, int32_t i, int32_t j)
{
    // Everything outside the grid counts as forbidden. The range tests must come first, since they
    // keep the lookup from running with a bad index.
    return i < 0 || j < 0 || i >= c.cols || j >= c.rows || c.cells[size_t(i * c.rows + j)] == -1;
}

// Steps from the start cell to the goal cell (the start counting 1) of the
// shortest route with four or eight neighbours, a diagonal allowed only
// past two cells that are not forbidden; 0 when there is none.
int32_t PlainBFS(const SGridCase& c)
{
    // Both points must lie inside the grid, because CellOf does not check. The callers ask only
    // after the engine has found a route.
    int32_t si, sj, gi, gj;
    CellOf(c, float(c.xs), float(c.ys), &si, &sj);
    CellOf(c, float(c.xg), float(c.yg), &gi, &gj);
    // 0 means not reached yet, which is why the start counts 1. The answer is then the number of
    // cells on the route, the same as its number of points once it spans two or more cells.
    std::vector<int32_t> dist(c.cells.size(), 0);
    std::deque<std::pair<int32_t, int32_t>> queue = {{si, sj}};
    dist[size_t(si * c.rows + sj)] = 1;
    while (!queue.empty()) {
        const auto [i, j] = queue.front();
        queue.pop_front();
        if (i == gi && j == gj) return dist[size_t(i * c.rows + j)];
        for (int32_t dx = -1; dx <= 1; ++dx) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                const bool diagonal = dx != 0 && dy != 0;
                if ((dx == 0 && dy == 0) || (diagonal && !c.diag) || Forbidden(c, i + dx, j + dy)) continue;
                // A step from (i, j) by (dx, dy) passes (i + dx, j) and (i, j + dy). Either one
                // being forbidden rules it out, the same rule the engine is held to.
                if (diagonal && (Forbidden(c, i + dx, j) || Forbidden(c, i, j + dy))) continue;
                int32_t& d = dist[size_t((i + dx) * c.rows + j + dy)];
                // Every step costs one and the queue is first in, first out, so the first count a
                // cell gets is already its smallest and is never replaced.
                if (d != 0) continue;
                d = dist[size_t(i * c.rows + j)] + 1;
                queue.emplace_back(i + dx, j + dy);
            }
        }
    }
    return 0;
}

// Consecutive route points lie in neighbouring free cells, and a diagonal
// step passes no forbidden cell.
testing::AssertionResult RouteIsSound(const SGridCase& c, const std::vector<float>& xy)
{
    // Starts at the second point and compares each with the one before. A single point passes
    // without any check, so this alone does not prove that a route was found.
    for (size_t k = 2; k + 1 < xy.size(); k += 2) {
        int32_t i0, j0, i1, j1;
        CellOf(c, xy[k - 2], xy[k - 1], &i0, &j0);
        CellOf(c, xy[k], xy[k + 1], &i1, &j1);
        const int32_t dx = i1 - i0, dy = j1 - j0;
        // A step that stays in the same cell is accepted, since a start and goal in one cell still
        // make two points.
        if (Forbidden(c, i1, j1) || dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx != 0 && dy != 0 && !c.diag))
            return testing::AssertionFailure() << "step " << k / 2 << " to (" << i1 << ", " << j1 << ")";
        if (dx != 0 && dy != 0 && (Forbidden(c, i0 + dx, j0) || Forbidden(c, i0, j0 + dy)))
            return testing::AssertionFailure() << "step " << k / 2 << " passes a forbidden corner";
    }
    return testing::AssertionSuccess();
}

// Cases are written in order and ModelRoutes keeps its lines in order, so line n of the answer
// belongs to case n. All values are numbers or booleans, so nothing needs escaping.
std::string CasesJson(const std::vector<SGridCase>& cases)
{
    std::ostringstream json;
    json << "[";
    for (size_t n = 0; n < cases.size(); ++n) {
        const SGridCase& c = cases[n];
        json << (n > 0 ? "," : "") << "{\"left\":" << c.left << ",\"top\":" << c.top << ",\"cols\":" << c.cols
             << ",\"rows\":" << c.rows << ",\"cw\":" << c.cw << ",\"ch\":" << c.ch << ",\"cells\":[";
        for (size_t k = 0; k < c.cells.size(); ++k) json << (k > 0 ? "," : "") << c.cells[k];
        json << "],\"start\":[" << c.xs << "," << c.ys << "],\"goal\":[" << c.xg << "," << c.yg
             << "],\"diag\":" << (c.diag ? "true" : "false") << "}";
    }
    json << "]";
    return json.str();
}

std::vector<SGridCase> RandomCases(int32_t count)
{
    // The fixed seed makes a failing case number repeatable with the same standard library; the
    // distribution's mapping may differ between libraries. Adding or moving a draw changes every
    // later case.
    std::mt19937 random(4164);
    auto uniform = [&random](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random); };
    std::vector<SGridCase> cases;
    for (int32_t n = 0; n < count; ++n) {
        // Braced initialisers are evaluated left to right, which keeps the order of the draws
        // fixed. Odd cases allow diagonals and even ones do not.
        SGridCase c{uniform(-60, 60), uniform(-60, 60), uniform(1, 16), uniform(1, 16), uniform(1, 40),
                    uniform(1, 40), {}, 0, 0, 0, 0, n % 2 == 1};
        const int32_t density = uniform(0, 45);
        // density is a percentage: at 45 the draws 0 to 44 out of 0 to 99 forbid a cell, and at 0
        // none do.
        for (int32_t k = 0; k < c.cols * c.rows; ++k) c.cells.push_back(uniform(0, 99) < density ? -1 : 0);
        // Now and then a point just outside the grid.
        auto coordinate = [&](int32_t origin, int32_t span) {
            // For a span of 200 the offset runs from -10 to 209, so about one in eleven falls
            // outside. Below 20 pixels span / 20 is 0 and the point is always inside.
            return origin + uniform(-span / 20, span + span / 20 - 1);
        };
        c.xs = coordinate(c.left, c.cols * c.cw);
        c.ys = coordinate(c.top, c.rows * c.ch);
        c.xg = coordinate(c.left, c.cols * c.cw);
        c.yg = coordinate(c.top, c.rows * c.ch);
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<std::vector<double>> ModelRoutes(const std::vector<SGridCase>& cases)
{
    const std::string script = ReadWholeFile(TEST_SOURCE_DIR "/Motion/grid_path.py");
    std::string out;
    // A fatal assertion cannot be used in a function that returns a value, so a failed run is only
    // recorded here and the caller's check on the number of lines stops the test.
    EXPECT_TRUE(Oracle_RunPython(script, CasesJson(cases), &out)) << out;
    std::vector<std::vector<double>> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        // Added before the words are read, so a blank line still takes its place and later lines
        // stay matched to their cases.
        lines.emplace_back();
        for (double word; words >> word;) lines.back().push_back(word);
    }
    return lines;
}

TEST_F(MotionGridTest, RoutesOnRandomGridsMatchTheModelAndAreShortest)
{
    const std::vector<SGridCase> cases = RandomCases(400);
    const std::vector<std::vector<double>> model = ModelRoutes(cases);
    // The loop indexes both lists by case number, so a short answer from the model must end the
    // test here.
    ASSERT_EQ(model.size(), cases.size());
    int32_t found = 0;
    for (size_t n = 0; n < cases.size(); ++n) {
        const SGridCase& c = cases[n];
        const int32_t id = NewGrid(c.left, c.top, c.cols, c.rows, c.cw, c.ch);
        // Undoes column * rows + row: with 4 rows, entry 6 is column 1, row 2.
        for (int32_t k = 0; k < c.cols * c.rows; ++k)
            if (c.cells[size_t(k)] == -1) Call("mp_grid_add_cell", {R(id), R(k / c.rows), R(k % c.rows)});
        const int32_t path = MarkedPath();
        const double result = Search(id, path, c.xs, c.ys, c.xg, c.yg, c.diag);
        const std::vector<float> xy = Points(path);
        ASSERT_FALSE(model[n].empty());
        EXPECT_EQ(result, model[n][0]) << "case " << n;
        // The model's first number is the result and the rest are x and y pairs. They are narrowed
        // to float to match the stored points. Without a route the marker must still be there.
        const std::vector<float> want = result == 1.0 ? std::vector<float>(model[n].begin() + 1, model[n].end())
                                                      : std::vector<float>{-7.0f, -7.0f};
        EXPECT_EQ(xy, want) << "case " << n;
        EXPECT_EQ(Cells(id), c.cells) << "case " << n << ": only free and forbidden cells after a search";
        if (result == 1.0) {
            ++found;
            // Start and goal in one cell still make two points.
            EXPECT_EQ(int32_t(xy.size() / 2), std::max(PlainBFS(c), 2)) << "case " << n;
            EXPECT_TRUE(RouteIsSound(c, xy)) << "case " << n;
        }
        Call("mp_grid_destroy", {R(id)});
        Path_Delete(path);
    }
    // Guards the test itself: if the generator changed so that few cases had a route, the checks
    // above would pass while testing little.
    EXPECT_GT(found, 100) << "the cases should mostly find a route";
}

// A search whose frontier outgrows the queue's first 4096 entries: the
// queue doubles with its entries kept in order, and the route is still a
// shortest one. Later searches reuse the grown queue.
TEST_F(MotionGridTest, TheSearchQueueGrowsAndIsReused)
{
    // Holds only if no earlier test in the same process left a queue behind.
    EXPECT_EQ(MPGrid_QueueCapacity(), 0);
    const int32_t path = MarkedPath();
    const int32_t small = NewGrid(0, 0, 3, 1, 32, 32);
    ASSERT_EQ(Search(small, path, 16, 16, 80, 16, false), 1.0);
    EXPECT_EQ(MPGrid_QueueCapacity(), kGridQueueStartCapacity);

    constexpr int32_t kSide = 2049;
    const int32_t big = NewGrid(0, 0, kSide, kSide, 1, 1);
    // The start is cell (1024, 1024) and the goal a corner, as far off as any cell, so nearly the
    // whole open grid is flooded. The ring at distance r has 8 * r cells, which passes 4096 from
    // ring 513 on.
    ASSERT_EQ(Search(big, path, kSide / 2, kSide / 2, 0, kSide - 1, true), 1.0);
    const int64_t grown = MPGrid_QueueCapacity();
    EXPECT_GT(grown, kGridQueueStartCapacity);
    EXPECT_EQ(grown & (grown - 1), 0) << "a power of two";
    const std::vector<float> xy = Points(path);
    // 1024 diagonal steps reach the corner, which makes 1025 points.
    EXPECT_EQ(int32_t(xy.size() / 2), kSide / 2 + 1) << "a shortest route";
    SGridCase c{0, 0, kSide, kSide, 1, 1, Cells(big), kSide / 2, kSide / 2, 0, kSide - 1, true};
    EXPECT_TRUE(RouteIsSound(c, xy));
    EXPECT_TRUE(MPGrid_Get(big)->Validate());

    ASSERT_EQ(Search(small, path, 16, 16, 80, 16, false), 1.0);
    // A small search neither shrinks the queue nor starts a new one; only freeing all grids takes
    // the capacity back to 0.
    EXPECT_EQ(MPGrid_QueueCapacity(), grown);
    MPGrid_FreeAll();
    EXPECT_EQ(MPGrid_QueueCapacity(), 0);
    EXPECT_EQ(MPGrid_Count(), 0);
}

}  // namespace
