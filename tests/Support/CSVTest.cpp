// CSV loading: files the loader and Python's csv module read alike are
// checked against csv; where the loader's rules depart from csv, the test
// names the rule and states the grid the loader makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Platform/Console.h"
#include "Support/CSV.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/oracles/OracleRecords.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

CDS_Grid* GridAt(int32_t index)
{
    int32_t length = 0;
    CDS_Grid** table = DS_GetGridTable(&length);
    return index >= 0 && index < length ? table[index] : nullptr;
}

void DestroyGrid(int32_t index)
{
    int32_t length = 0;
    CDS_Grid** table = DS_GetGridTable(&length);
    delete table[index];
    table[index] = nullptr;
}

std::string HexOf(const char* text)
{
    std::string hex;
    for (const char* c = text; *c != 0; ++c) {
        char pair[3];
        snprintf(pair, sizeof pair, "%02x", unsigned(uint8_t(*c)));
        hex += pair;
    }
    return hex;
}

// The grid in the oracle's form; a cell that is not a string (the number
// 0 a shorter line leaves) reads "-".
std::string Describe(const CDS_Grid& grid)
{
    std::string text = std::to_string(grid.width) + " " + std::to_string(grid.height) + " ";
    for (int32_t y = 0; y < grid.height; ++y) {
        for (int32_t x = 0; x < grid.width; ++x) {
            const ScriptValue& cell = grid.cells[x + y * grid.width];
            if (x + y > 0) text += ",";
            text += cell.Kind() == KIND_STRING ? HexOf(ScriptValue_GetText(&cell)) : "-";
        }
    }
    return text;
}

// Writes the file, loads it and answers the grid's description ("" when
// the load fails), destroying the grid again.
std::string LoadDescribed(const std::string& contents)
{
    CTempDir dir;
    CGameFolderScope folders(dir.Path());
    const std::string path = dir.File("table.csv");
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return "cannot write";
    fwrite(contents.data(), 1, contents.size(), file);
    fclose(file);
    const int32_t index = CSV_Load("table.csv");
    CDS_Grid* grid = GridAt(index);
    if (grid == nullptr) return "";
    const std::string described = Describe(*grid);
    DestroyGrid(index);
    return described;
}

// The description of a grid given as rows of cells; null stands for a cell
// that holds no string.
std::string Expected(const std::vector<std::vector<const char*>>& rows)
{
    std::string text = std::to_string(rows[0].size()) + " " + std::to_string(rows.size()) + " ";
    bool first = true;
    for (const auto& row : rows) {
        for (const char* cell : row) {
            if (!first) text += ",";
            first = false;
            text += cell != nullptr ? HexOf(cell) : "-";
        }
    }
    return text;
}

} // namespace

TEST(CSV, OrdinaryFilesReadAsPythonCsvReadsThem)
{
    const std::vector<std::string> files = {
        "a,b\r\nc,d\r\n",                        // CR LF line ends
        "a,b\r\nc,d",                            // no final line end
        "a,b\nc,d\n",                            // LF
        "a,b\rc,d\r",                            // CR alone
        "a,b\r\nc,d\ne,f\rg,h",                  // all three mixed
        "x,\"y,z\",w\n",                         // quoted comma
        "\"say \"\"hi\"\"\",2\n",                // doubled quotes inside quotes
        "a,\"\",b\n,,\n",                        // empty cells, quoted and not
        "a,b\nc,d,e\n",                          // a longer second line is cut to the width
        "a,b,c\nd\n",                            // a shorter one leaves cells unset
        "\"a\"\"\",\"\"\"\"\n\"\"\"x\",y\n",     // doubled quotes at a field's start in any column
        " a , b \n\xC3\xA9,\xE2\x9C\x93\n",       // spaces kept; UTF-8 text
        "only\n",                                // one cell
        "\"q\"\n",                               // a quoted cell alone
    };
    std::vector<std::string> lines;
    ASSERT_TRUE(OracleRecords_Run("csv_rows.py", files, &lines)) << lines[0];
    ASSERT_EQ(lines.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(LoadDescribed(files[i]), lines[i]) << files[i];
}

// Where the loader's rules and Python's csv part ways.
TEST(CSV, ItsOwnRulesWhereTheyDepartFromPythonCsv)
{
    struct Case {
        const char* rule;
        std::string file;
        std::vector<std::vector<const char*>> grid;
    };
    const Case cases[] = {
        // csv keeps the newline inside the quoted field: one row a | b\nc | d.
        {"a line end inside quotes still ends the line", "a,\"b\nc\",d\n", {{"a", "b"}, {"c", "d"}}},
        // csv gives an empty line no fields at all.
        {"an empty line holds one empty field", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
        {"LF before CR ends two lines", "a\n\rb", {{"a"}, {""}, {"b"}}},
        // csv keeps quotes inside an unquoted field as they are.
        {"two quotes inside an unquoted field give one", "a\"\"b,c\n", {{"a\"b", "c"}}},
        {"a single quote is dropped", "ab\"c,d\n", {{"abc", "d"}}},
        {"the quote owed is carried into the next field", "a\"b,c\"d\n", {{"ab", "c\"d"}}},
        // csv ends the quoting at the second quote and reads abc | d.
        {"a quote that is not before a comma keeps quoting", "\"ab\"c,d\n", {{"abc,d"}}},
        {"the width is the first line's", "a\nb,c\n", {{"a"}, {"b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadDescribed(c.file), Expected(c.grid)) << c.rule;
}

TEST(CSV, MissingEmptyOrUngriddableFilesGiveMinusOne)
{
    EXPECT_EQ(CSV_Load("/nonexistent-folder/missing.csv"), -1);
    EXPECT_EQ(CSV_Load(nullptr), -1);
    EXPECT_EQ(LoadDescribed(""), "");

    // 50000 fields by 50000 lines is past what the file can fill and past
    // the grid's cap: no grid is left behind.
    int32_t before = 0;
    DS_GetGridTable(&before);
    EXPECT_EQ(LoadDescribed(std::string(49999, ',') + std::string(50000, '\n')), "");
    int32_t after = 0;
    CDS_Grid** table = DS_GetGridTable(&after);
    for (int32_t i = 0; i < after; ++i) EXPECT_EQ(table[i], nullptr) << i;
}

// A file of n bytes in m lines can fill at most n + m cells; a first line
// that asks for more is refused before any cell is made. 32 KiB of commas
// over 32 KiB of line ends would ask for 16 GiB of cells.
TEST(CSV, AGridLargerThanTheFileCanFillIsRefused)
{
    struct Case {
        const char* name;
        std::string file;
        bool refused;
    };
    const Case cases[] = {
        {"a line of commas over a run of line ends", std::string(32767, ',') + std::string(32768, '\n'), true},
        // 4 x 3 cells from 10 bytes in 3 lines: 12 <= 13.
        {"at the bound", "a,b,c,d\n\n\n", false},
        // 4 x 4 cells from 11 bytes in 4 lines: 16 > 15.
        {"one line past it", "a,b,c,d\n\n\n\n", true},
    };
    for (const Case& c : cases) {
        CConsoleStateGuard consoles;
        TErrStreamConsole errors;
        ErrorConsole = &errors;
        const std::string described = LoadDescribed(c.file);
        EXPECT_EQ(described.empty(), c.refused) << c.name << ": " << described.substr(0, 40);
        EXPECT_EQ(std::string(errors.Text()).find("refused") != std::string::npos, c.refused)
            << c.name << ": " << errors.Text();
        int32_t after = 0;
        CDS_Grid** table = DS_GetGridTable(&after);
        for (int32_t i = 0; i < after; ++i) EXPECT_EQ(table[i], nullptr) << c.name << " " << i;
    }
}

TEST(CSV, FillGridRefusesAnIndexNamingNoGrid)
{
    char line[] = "a,b";
    char* lines[] = {line};
    int32_t length = 0;
    DS_GetGridTable(&length);
    for (int32_t index : {-1, length, length + 5}) EXPECT_FALSE(CSV_FillGrid(lines, 1, index)) << index;

    const int32_t grid = DS_CreateGrid(2, 1);
    ASSERT_GE(grid, 0);
    EXPECT_TRUE(CSV_FillGrid(lines, 1, grid));
    EXPECT_STREQ(ScriptValue_GetText(&GridAt(grid)->cells[1]), "b");
    DestroyGrid(grid);
    EXPECT_FALSE(CSV_FillGrid(lines, 1, grid));
}
