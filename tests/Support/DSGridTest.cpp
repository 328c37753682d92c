// The grid class: cell operations, regions, disks, grid-to-grid copies,
// queries, sorting, resizing, the text record (checked byte for byte
// against Python's struct) and the refusal of records whose counts lie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Function/Function_DS.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Random.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"

namespace {

ScriptValue Num(double value) { return ScriptValue::FromReal(value); }

ScriptValue Str(const std::string& text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text.c_str());
    return value;
}

// A cell as a short text: numbers as %g, strings quoted, anything else its
// kind's name.
std::string Show(const ScriptValue* cell)
{
    if (cell == nullptr) return "<none>";
    if (cell->kind == KIND_NUMBER) {
        char text[32];
        snprintf(text, sizeof text, "%g", cell->real);
        return text;
    }
    if (cell->kind == KIND_STRING) return "'" + std::string(ScriptValue_GetText(cell)) + "'";
    return ScriptValue_KindName(cell);
}

// Row by row, cells separated by spaces, rows by '|'.
std::string Rows(const CDS_Grid& grid)
{
    std::string text;
    for (int32_t y = 0; y < grid.height; ++y) {
        if (y > 0) text += "|";
        for (int32_t x = 0; x < grid.width; ++x) text += (x > 0 ? " " : "") + Show(grid.Cell(x, y));
    }
    return text;
}

// A grid whose cell (x, y) holds the number 10 * x + y.
void Number(CDS_Grid* grid)
{
    for (int32_t x = 0; x < grid->width; ++x)
        for (int32_t y = 0; y < grid->height; ++y) {
            ScriptValue value = Num(10 * x + y);
            Grid_SetCell(grid, x, y, &value);
        }
}

// Collects the data-structure module's reports.
std::string& Reports()
{
    static std::string reports;
    return reports;
}

void Record(const char* message) { Reports() += std::string(message) + "\n"; }

class DSGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        ClearLog();
        Reports().clear();
        DS_SetErrorReporter(Record);
    }
    void TearDown() override { DS_Reset(); }

    // A fresh error console.
    void ClearLog()
    {
        m_errors = std::make_unique<TErrStreamConsole>();
        ErrorConsole = m_errors.get();
    }
    std::string Logged() const { return m_errors->Text(); }

    CConsoleStateGuard m_consoles;
    std::unique_ptr<TErrStreamConsole> m_errors;
};

}  // namespace

TEST_F(DSGridTest, SizesPastTheCapGetNoCells)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    // Half as much again as the cap, one cell past it, and a count past 32
    // bits.
    const Case cases[] = {
        {int32_t(kGridMaxCells / 2), 3},
        {1, int32_t(kGridMaxCells + 1)},
        {65536, 65536},
    };
    for (const Case& c : cases) {
        ClearLog();
        CDS_Grid grid(c.width, c.height);
        EXPECT_EQ(grid.cells, nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(grid.width, c.width);
        EXPECT_EQ(grid.height, c.height);
        EXPECT_NE(Logged().find("more than the " + std::to_string(kGridMaxCells)), std::string::npos) << Logged();
        ScriptValue value = Num(1.0);
        EXPECT_FALSE(Grid_SetCell(&grid, 0, 0, &value));
    }

    // Within the cap a grid is made as before, every cell the number 0.
    CDS_Grid small(3, 2);
    ASSERT_NE(small.cells, nullptr);
    EXPECT_EQ(small.cells[5].Kind(), KIND_NUMBER);
}

// The shutdown's release of every grid and list: before it did nothing, so
// each restart (and each fuzzed CSV file) kept the previous game's grids
// and their texts for the rest of the process.
TEST_F(DSGridTest, FreeAllReleasesEveryGridAndList)
{
    DS_FreeAll();
    const int64_t blocksBefore = MemoryManager_BlockCount();
    for (int32_t round = 0; round < 2; ++round) {
        const int32_t grid = DS_CreateGrid(4, 3);
        const int32_t list = DS_CreateList();
        ASSERT_EQ(grid, 0) << "round " << round;
        ASSERT_EQ(list, 0) << "round " << round;
        int32_t length = 0;
        {
            ScriptValue text = Str("a cell's own text");
            EXPECT_TRUE(Grid_SetCell(DS_GetGridTable(&length)[grid], 3, 2, &text));
            EXPECT_TRUE(DS_GetList(list)->Add(&text));
        }
        EXPECT_EQ(DS_CreateGrid(1, 1), 1);
        DS_Reset();
        EXPECT_EQ(DS_GetGridTable(&length), nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(DS_FindList(list), nullptr);
        EXPECT_EQ(MemoryManager_BlockCount(), blocksBefore) << "round " << round;
    }
}

TEST_F(DSGridTest, CellOperationsByKind)
{
    struct Case {
        int32_t op;
        ScriptValue cell;
        ScriptValue value;
        const char* expected;
    };
    const Case cases[] = {
        {GRID_OP_ADD, Str("ab"), Str("cd"), "'abcd'"},
        {GRID_OP_ADD, Str("ab"), Num(2), "2"},
        {GRID_OP_ADD, Num(2), Str("x"), "'x'"},
        {GRID_OP_ADD, Num(2), Num(3.5), "5.5"},
        {GRID_OP_ADD, ScriptValue::FromInt32(4), ScriptValue::FromBool(true), "5"},
        {GRID_OP_ADD, ScriptValue(), Num(3), "3"},
        {GRID_OP_MULTIPLY, Str("ab"), Num(2), "'ab'"},
        {GRID_OP_MULTIPLY, Num(2), Str("ab"), "2"},
        {GRID_OP_MULTIPLY, Num(2), Num(-4), "-8"},
        {GRID_OP_SET, Str("ab"), Num(7), "7"},
        {9, Num(1), Num(7), "1"},
    };
    for (const Case& c : cases) {
        ScriptValue cell = c.cell;
        Grid_ApplyOp(c.op, &cell, &c.value);
        EXPECT_EQ(Show(&cell), c.expected) << "op " << c.op << " on " << Show(&c.cell) << " with " << Show(&c.value);
    }
}

// Joined strings used to be cut to 1023 bytes, the cut falling wherever it
// fell, in the middle of a character too.
TEST_F(DSGridTest, AddingStringsJoinsThemWhole)
{
    const std::string head(1022, 'a');
    const std::string tail = "\xC3\xA9" + std::string(2000, 'b');
    ScriptValue cell = Str(head);
    const ScriptValue value = Str(tail);
    Grid_ApplyOp(GRID_OP_ADD, &cell, &value);
    EXPECT_EQ(ScriptValue_GetText(&cell), head + tail);

    // A cell joined with itself (a grid copied onto itself).
    Grid_ApplyOp(GRID_OP_ADD, &cell, &cell);
    EXPECT_EQ(ScriptValue_GetText(&cell), head + tail + head + tail);
}

TEST_F(DSGridTest, OutOfBoundsCellWriteIsLoggedAndChangesNothing)
{
    CDS_Grid grid(5, 5);
    Number(&grid);
    const std::string before = Rows(grid);
    const ScriptValue two = Num(2);
    for (const auto& xy : std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {-1, 2}, {0, 5}, {2, -1}}) {
        ClearLog();
        grid.ApplyCell(7, GRID_OP_ADD, xy.first, xy.second, &two);
        char line[128];
        snprintf(line, sizeof line, "Grid 7, index out of bounds writing [%d,%d] - size is [5,5]\n", xy.first,
                 xy.second);
        EXPECT_EQ(Logged(), line);
    }
    EXPECT_EQ(Rows(grid), before);
    grid.ApplyCell(7, GRID_OP_ADD, 4, 4, &two);
    EXPECT_EQ(Show(grid.Cell(4, 4)), "46");
}

TEST_F(DSGridTest, RegionsAreNormalisedAndClipped)
{
    CDS_Grid grid(4, 3);
    const ScriptValue one = Num(1);
    grid.ApplyRegion(GRID_OP_SET, 5, -2, 2, 1, &one);
    EXPECT_EQ(Rows(grid), "0 0 1 1|0 0 1 1|0 0 0 0");
    const ScriptValue three = Num(3);
    grid.ApplyRegion(GRID_OP_MULTIPLY, 3, 0, 1, 2, &three);
    grid.ApplyRegion(GRID_OP_ADD, 0, 0, 0, 0, &three);
    EXPECT_EQ(Rows(grid), "3 0 3 3|0 0 3 3|0 0 0 0");
    // Wholly outside, and corners at the int32 limits.
    grid.ApplyRegion(GRID_OP_SET, 4, 0, 9, 9, &one);
    grid.ApplyRegion(GRID_OP_SET, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, &one);
    EXPECT_EQ(Rows(grid), "3 0 3 3|0 0 3 3|0 0 0 0");
}

TEST_F(DSGridTest, DisksTakeTheCellsWithinTheRadius)
{
    struct Case {
        double xm, ym, r;
        const char* touched;
    };
    const Case cases[] = {
        {2, 2, 0, "0 0 0 0 0|0 0 0 0 0|0 0 1 0 0|0 0 0 0 0|0 0 0 0 0"},
        {2.5, 2.5, 0, "0 0 0 0 0|0 0 0 0 0|0 0 0 0 0|0 0 0 0 0|0 0 0 0 0"},
        {2, 2, 1, "0 0 0 0 0|0 0 1 0 0|0 1 1 1 0|0 0 1 0 0|0 0 0 0 0"},
        {0, 0, 1.5, "1 1 0 0 0|1 1 0 0 0|0 0 0 0 0|0 0 0 0 0|0 0 0 0 0"},
        {2, 2, -1, "0 0 0 0 0|0 0 0 0 0|0 0 0 0 0|0 0 0 0 0|0 0 0 0 0"},
        {NAN, 2, 1, "0 0 0 0 0|0 0 0 0 0|0 0 0 0 0|0 0 0 0 0|0 0 0 0 0"},
        {2, 2, INFINITY, "1 1 1 1 1|1 1 1 1 1|1 1 1 1 1|1 1 1 1 1|1 1 1 1 1"},
    };
    const ScriptValue one = Num(1);
    for (const Case& c : cases) {
        CDS_Grid grid(5, 5);
        grid.ApplyDisk(GRID_OP_SET, &one, c.xm, c.ym, c.r);
        EXPECT_EQ(Rows(grid), c.touched) << c.xm << "," << c.ym << " r " << c.r;
    }
}

TEST_F(DSGridTest, GridRegionCopies)
{
    struct Case {
        int32_t x1, y1, x2, y2, xpos, ypos;
        const char* rows;
    };
    // Onto a 5 x 2 copy of itself numbered 10x + y.
    const Case cases[] = {
        // The overlapping shift right reads each cell before it is written.
        {0, 0, 3, 0, 1, 0, "0 0 10 20 30|1 11 21 31 41"},
        {1, 0, 4, 0, 0, 0, "10 20 30 40 40|1 11 21 31 41"},
        {0, 0, 4, 1, 0, 1, "0 10 20 30 40|0 10 20 30 40"},
        // Past the destination's right and bottom edges, and far beyond.
        {0, 0, 4, 1, 3, 1, "0 10 20 30 40|1 11 21 0 10"},
        {0, 0, 4, 1, 1000, 0, "0 10 20 30 40|1 11 21 31 41"},
        {0, 0, 4, 1, INT32_MAX, INT32_MAX, "0 10 20 30 40|1 11 21 31 41"},
        // A negative corner skips the cells that would land before 0.
        {0, 0, 4, 0, -2, 1, "0 10 20 30 40|20 30 40 31 41"},
        {0, 0, 4, 1, INT32_MIN, 0, "0 10 20 30 40|1 11 21 31 41"},
    };
    for (const Case& c : cases) {
        CDS_Grid grid(5, 2);
        Number(&grid);
        grid.ApplyGridRegion(GRID_OP_SET, &grid, c.x1, c.y1, c.x2, c.y2, c.xpos, c.ypos);
        EXPECT_EQ(Rows(grid), c.rows) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " at " << c.xpos
                                      << "," << c.ypos;
    }

    // A short destination takes no more than it has room for.
    CDS_Grid source(5, 5);
    Number(&source);
    CDS_Grid narrow(3, 1);
    narrow.ApplyGridRegion(GRID_OP_ADD, &source, 0, 0, 4, 4, 1, 0);
    EXPECT_EQ(Rows(narrow), "0 0 10");
}

TEST_F(DSGridTest, QueriesOverRegionsAndDisks)
{
    // 2 x 4 | 10 11 12 | 20 21 22 by columns, with a string at (0, 1).
    CDS_Grid grid(3, 3);
    Number(&grid);
    const ScriptValue text = Str("x"), two = Num(2), four = Num(4);
    Grid_SetCell(&grid, 0, 0, &two);
    Grid_SetCell(&grid, 0, 1, &text);
    Grid_SetCell(&grid, 0, 2, &four);

    ScriptValue result;
    // The mean of 2, a string and 4 is 3.
    grid.RegionMean(&result, 0, 2, 0, 0);
    EXPECT_EQ(Show(&result), "3");
    grid.RegionMean(&result, 0, 0, 1, 2);
    EXPECT_EQ(Show(&result), "7.8");
    grid.DiskMean(&result, 0, 1, 1);
    EXPECT_EQ(Show(&result), "5.66667");
    grid.DiskSum(&result, 1, 1, 1);
    EXPECT_EQ(Show(&result), "54");
    grid.RegionMean(&result, 5, 5, 9, 9);
    EXPECT_EQ(Show(&result), "0");

    grid.RegionValueExists(&result, 0, 0, 2, 2, &text);
    EXPECT_EQ(Show(&result), "1");
    grid.RegionValueX(&result, 0, 0, 2, 2, &four);
    EXPECT_EQ(Show(&result), "0");
    grid.RegionValueY(&result, 0, 0, 2, 2, &four);
    EXPECT_EQ(Show(&result), "2");
    const ScriptValue missing = Num(99);
    grid.DiskValueX(&result, 1, 1, 5, &missing);
    EXPECT_EQ(Show(&result), "-1");
    grid.DiskValueY(&result, 1, 1, 5, &missing);
    EXPECT_EQ(Show(&result), "-1");
    grid.DiskValueExists(&result, 0, 1, 0, &text);
    EXPECT_EQ(Show(&result), "1");

    // Numbers sort before strings: the string is the largest.
    grid.RegionMax(&result, 0, 0, 2, 2, false);
    EXPECT_EQ(Show(&result), "'x'");
    grid.RegionMin(&result, 0, 0, 2, 2, false);
    EXPECT_EQ(Show(&result), "2");
    grid.RegionMax(&result, 5, 5, 6, 6, false);
    EXPECT_EQ(Show(&result), "undefined");
    EXPECT_EQ(Logged(), "");
}

TEST_F(DSGridTest, MixedStringsAndNumbersWarnOnlyWithChecks)
{
    CDS_Grid grid(2, 2);
    const ScriptValue text = Str("x");
    Grid_SetCell(&grid, 1, 1, &text);
    struct Case {
        void (*query)(const CDS_Grid&, ScriptValue*, bool);
        const char* warning;
    };
    const Case cases[] = {
        {[](const CDS_Grid& g, ScriptValue* r, bool c) { g.RegionMax(r, 0, 0, 1, 1, c); }, "ds_grid_get_max"},
        {[](const CDS_Grid& g, ScriptValue* r, bool c) { g.RegionMin(r, 0, 0, 1, 1, c); }, "ds_grid_get_min"},
        {[](const CDS_Grid& g, ScriptValue* r, bool c) { g.DiskMax(r, 0, 0, 2, c); }, "ds_grid_get_max"},
        {[](const CDS_Grid& g, ScriptValue* r, bool c) { g.DiskMin(r, 0, 0, 2, c); }, "ds_grid_get_disk_min"},
    };
    for (const Case& c : cases) {
        ClearLog();
        ScriptValue result;
        c.query(grid, &result, false);
        EXPECT_EQ(Logged(), "");
        c.query(grid, &result, true);
        EXPECT_EQ(Logged(), std::string("Warning:: ") + c.warning +
                                " called on grid with mix of strings and numerical values\n");
    }
}

// The sum read cells through the argument getter, whose type error ends the
// game, though a cell that is no number is meant to count as 0: now it is
// reported (not fatal) once per query and counts 0.
TEST_F(DSGridTest, SumCountsCellsThatAreNoNumberAsZero)
{
    CDS_Grid grid(2, 3);
    const ScriptValue values[] = {Num(1.5), ScriptValue::FromInt32(2), ScriptValue::FromInt64(3),
                                  ScriptValue::FromBool(true), Str("40"), ScriptValue()};
    for (int32_t i = 0; i < 6; ++i) Grid_SetCell(&grid, i % 2, i / 2, &values[i]);
    ScriptValue result;
    grid.RegionSum(&result, 0, 0, 1, 1);
    EXPECT_EQ(Show(&result), "7.5");
    EXPECT_EQ(Reports(), "");
    grid.RegionSum(&result, 1, 2, 0, 0);
    EXPECT_EQ(Show(&result), "7.5");
    EXPECT_EQ(Reports(), "ds_grid_get_sum: cell [0,2] holds a string, not a number; it counts as 0\n");
}

TEST_F(DSGridTest, SortIsStableInBothDirections)
{
    // Keys 0..2 over 30 rows, column 1 numbering the rows.
    CDS_Grid grid(2, 30);
    for (int32_t y = 0; y < 30; ++y) {
        const ScriptValue key = Num((y * 7) % 3), row = Num(y);
        Grid_SetCell(&grid, 0, y, &key);
        Grid_SetCell(&grid, 1, y, &row);
    }
    for (int32_t direction : {1, -1}) {
        CDS_Grid sorted(0, 0);
        sorted.Assign(&grid);
        sorted.SortByColumn(0, direction);
        for (int32_t y = 1; y < 30; ++y) {
            const double a = sorted.Cell(0, y - 1)->real, b = sorted.Cell(0, y)->real;
            EXPECT_TRUE(direction > 0 ? a <= b : a >= b) << "row " << y;
            if (a == b) {
                EXPECT_LT(sorted.Cell(1, y - 1)->real, sorted.Cell(1, y)->real) << "row " << y;
            }
        }
    }
    // A column that is no order at all (NaN, strings, undefined) still
    // gives every row once.
    CDS_Grid odd(2, 40);
    for (int32_t y = 0; y < 40; ++y) {
        const ScriptValue key = y % 4 == 0 ? Num(NAN) : y % 4 == 1 ? Str("s") : y % 4 == 2 ? ScriptValue() : Num(y);
        const ScriptValue row = Num(y);
        Grid_SetCell(&odd, 0, y, &key);
        Grid_SetCell(&odd, 1, y, &row);
    }
    odd.SortByColumn(0, 1);
    std::vector<int32_t> seen(40, 0);
    for (int32_t y = 0; y < 40; ++y) ++seen[size_t(odd.Cell(1, y)->real)];
    EXPECT_EQ(seen, std::vector<int32_t>(40, 1));
    // Columns outside the grid leave it alone.
    const std::string before = Rows(odd);
    odd.SortByColumn(2, 1);
    odd.SortByColumn(-1, 1);
    EXPECT_EQ(Rows(odd), before);
}

TEST_F(DSGridTest, ResizeKeepsTheSharedCells)
{
    CDS_Grid grid(3, 2);
    Number(&grid);
    grid.ResizeKeep(2, 3);
    EXPECT_EQ(Rows(grid), "0 10|1 11|0 0");
    // A size whose cells cannot be had leaves the grid as it was.
    grid.ResizeKeep(65536, 65536);
    EXPECT_EQ(grid.width, 2);
    EXPECT_EQ(Rows(grid), "0 10|1 11|0 0");
    grid.ResizeKeep(-1, 4);
    EXPECT_EQ(grid.cells, nullptr);
    EXPECT_EQ(grid.width, -1);
}

TEST_F(DSGridTest, ShuffleKeepsEveryCell)
{
    Random_SetSeed(1234);
    CDS_Grid grid(4, 4);
    Number(&grid);
    const std::string before = Rows(grid);
    grid.Shuffle();
    EXPECT_NE(Rows(grid), before);
    std::vector<int32_t> seen(40, 0);
    for (int32_t i = 0; i < 16; ++i) ++seen[size_t(grid.cells[i].real)];
    for (int32_t x = 0; x < 4; ++x)
        for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(seen[size_t(10 * x + y)], 1);
}

TEST_F(DSGridTest, MarkVisitsEveryCell)
{
    CDS_Grid grid(3, 2);
    static int32_t visits;
    visits = 0;
    grid.GCMark([](const ScriptValue*, uint32_t*, int32_t) { ++visits; }, nullptr, 0);
    EXPECT_EQ(visits, 6);
    CDS_Grid empty(-3, -2);
    empty.GCMark([](const ScriptValue*, uint32_t*, int32_t) { ++visits; }, nullptr, 0);
    EXPECT_EQ(visits, 6);
}

// ============================================================ text form ===

TEST_F(DSGridTest, RecordIsWrittenColumnByColumn)
{
    CDS_Grid grid(2, 3);
    const ScriptValue cells[] = {Num(1.5), Str("ab"), ScriptValue::FromInt32(-7), Num(-0.25), ScriptValue(), Str("")};
    for (int32_t i = 0; i < 6; ++i) Grid_SetCell(&grid, i / 3, i % 3, &cells[i]);
    char* text = grid.WriteToString();
    ASSERT_NE(text, nullptr);
    const std::string written = text;
    MemoryManager_Free(text);

    const std::string script = R"(
import struct
out = struct.pack('<iii', 602, 2, 3)
out += struct.pack('<id', 0, 1.5)
out += struct.pack('<ii', 1, 2) + b'ab'
out += struct.pack('<ii', 7, -7)
out += struct.pack('<id', 0, -0.25)
out += struct.pack('<i', 5)
out += struct.pack('<ii', 1, 0)
print(out.hex().upper(), end='')
)";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(script, "", &expected)) << expected;
    EXPECT_EQ(written, expected);

    CDS_Grid back(1, 1);
    EXPECT_TRUE(back.ReadFromString(written.c_str(), false));
    EXPECT_EQ(Rows(back), Rows(grid));

    // The previous format (601) reads strings and numbers; other kinds keep
    // their kind with no payload.
    std::string previous;
    const std::string previousScript = R"(
import struct
out = struct.pack('<iii', 601, 1, 3)
out += struct.pack('<id', 0, 2.5) + struct.pack('<ii', 1, 1) + b'z' + struct.pack('<i', 5)
print(out.hex(), end='')
)";
    ASSERT_TRUE(Oracle_RunPython(previousScript, "", &previous)) << previous;
    EXPECT_TRUE(back.ReadFromString(previous.c_str(), false));
    EXPECT_EQ(Rows(back), "2.5|'z'|undefined");
}

// Stored sizes were trusted: a negative size, or one the bytes left cannot
// hold, made a grid of whatever the record claimed. Now such a record is
// refused before anything changes.
TEST_F(DSGridTest, RecordsWhoseCountsLieAreRefused)
{
    struct Case {
        const char* what;
        const char* fields;  // Python expression of the bytes after the header
    };
    const Case cases[] = {
        {"negative width", "struct.pack('<ii', -1, 2)"},
        {"negative height", "struct.pack('<ii', 2, -1)"},
        {"both negative", "struct.pack('<iid', -1, -1, 0)"},
        {"more cells than bytes", "struct.pack('<ii', 3, 3) + struct.pack('<id', 0, 1) * 2"},
        {"past the cap", "struct.pack('<ii', 8193, 8192)"},
        {"count past 32 bits", "struct.pack('<ii', 65536, 65536)"},
        {"array row count lies", "struct.pack('<iiii', 1, 1, 2, 1000000)"},
    };
    std::string script = "import struct\n";
    for (const Case& c : cases)
        script += std::string("print((struct.pack('<i', 602) + ") + c.fields + ").hex())\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, "", &out)) << out;

    CDS_Grid grid(2, 2);
    Number(&grid);
    const std::string before = Rows(grid);
    size_t start = 0;
    for (const Case& c : cases) {
        const size_t end = out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string text = out.substr(start, end - start);
        start = end + 1;
        EXPECT_FALSE(grid.ReadFromString(text.c_str(), false)) << c.what;
        EXPECT_EQ(grid.width, 2) << c.what;
        EXPECT_EQ(Rows(grid), before) << c.what;
    }
    // No text, a non-hexadecimal one, another kind's header.
    for (const char* text : {static_cast<const char*>(nullptr), "", "5A02000G", "66000000", "2E020000"}) {
        EXPECT_FALSE(grid.ReadFromString(text, false)) << (text != nullptr ? text : "null");
        EXPECT_EQ(Rows(grid), before);
    }
}

// A grid that has no cells for the sizes it reports writes itself as
// 0 x 0, a record that reads back.
TEST_F(DSGridTest, GridWithoutCellsWritesAnEmptyRecord)
{
    for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{-2, 3}, {65536, 65536}, {4, 0}}) {
        CDS_Grid grid(size.first, size.second);
        char* text = grid.WriteToString();
        ASSERT_NE(text, nullptr);
        CDS_Grid back(1, 1);
        EXPECT_TRUE(back.ReadFromString(text, false)) << text;
        EXPECT_EQ(back.cells, nullptr);
        MemoryManager_Free(text);
    }
}
