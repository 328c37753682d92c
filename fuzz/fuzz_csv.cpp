// CSV_Load of the input as a file in a private save area, into a new grid.
// The grid must have the file's lines as rows and the first line's fields
// as columns, and every cell must hold a text or the number 0 of a cell
// that no field reached. Every data structure is destroyed after each
// input.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Platform/PlatformPaths.h"
#include "Support/CSV.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Function/Function_DS.h"
#include "FuzzSupport.h"

namespace {

std::string s_game;
std::string s_save;

// Lines as the loader counts them: CR LF, CR and LF each end one, and a
// text after the last end is one more.
int64_t CountLines(const uint8_t* data, size_t size)
{
    int64_t lines = 0;
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\r' || (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))) ++lines;
        if (data[i] == '\r' || data[i] == '\n') start = i + 1;
    }
    return lines + (start < size ? 1 : 0);
}

void CheckGrid(int32_t index, int64_t lines)
{
    int32_t length = 0;
    CDS_Grid** table = DS_GetGridTable(&length);
    if (index >= length || table[index] == nullptr) Fuzz_Fail("CSV_Load answered a grid that is not there");
    const CDS_Grid* grid = table[index];
    if (grid->height != lines) Fuzz_Fail("a grid of %d rows for %lld lines", grid->height, (long long)lines);
    if (grid->width < 1 || grid->cells == nullptr) Fuzz_Fail("a grid without cells was answered");
    for (int64_t i = 0; i < int64_t(grid->width) * grid->height; ++i) {
        const ScriptValue& cell = grid->cells[i];
        const bool zero = cell.kind == KIND_NUMBER && cell.real == 0.0;
        if (cell.kind != KIND_STRING && !zero) Fuzz_Fail("cell %lld holds kind %u", (long long)i, cell.kind);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    s_game = Fuzz_ProcessFolder() + "/game";
    s_save = Fuzz_ProcessFolder() + "/save";
    mkdir(s_game.c_str(), 0700);
    mkdir(s_save.c_str(), 0700);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file is written anew for every input; nothing else is left in
    // the save area.
    Platform_SetGameDirectory(s_game.c_str());
    Platform_SetSaveDirectory(s_save.c_str());
    Fuzz_WriteFile(s_save + "/input.csv", data, size);
    const int32_t grid = CSV_Load("input.csv");
    const int64_t lines = CountLines(data, size);
    if (grid >= 0) CheckGrid(grid, lines);
    DS_FreeAll();
    Platform_MarkFoldersStale();
    return 0;
}
