// The grid's own refusal of sizes past its cap: whoever asks, a grid of
// more than kGridMaxCells cells gets no cells and says so, before any
// memory is taken.
#include <gtest/gtest.h>

#include <string>

#include "Base/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Function/Function_DS.h"
#include "support/ConsoleGuard.h"

TEST(DSGrid, SizesPastTheCapGetNoCells)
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
        CConsoleStateGuard consoles;
        TErrStreamConsole errors;
        ErrorConsole = &errors;
        CDS_Grid grid(c.width, c.height);
        EXPECT_EQ(grid.cells, nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(grid.width, c.width);
        EXPECT_EQ(grid.height, c.height);
        EXPECT_NE(std::string(errors.Text()).find("more than the " + std::to_string(kGridMaxCells)), std::string::npos)
            << errors.Text();
        ScriptValue value = ScriptValue::FromReal(1.0);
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
TEST(DSGrid, FreeAllReleasesEveryGridAndList)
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
            ScriptValue text;
            ScriptValue_CreateString(&text, "a cell's own text");
            EXPECT_TRUE(Grid_SetCell(DS_GetGridTable(&length)[grid], 3, 2, &text));
            EXPECT_TRUE(DS_GetList(list)->Add(&text));
        }
        EXPECT_EQ(DS_CreateGrid(1, 1), 1);
        DS_FreeAll();
        EXPECT_EQ(DS_GetGridTable(&length), nullptr);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(DS_FindList(list), nullptr);
        EXPECT_EQ(MemoryManager_BlockCount(), blocksBefore) << "round " << round;
    }
}
