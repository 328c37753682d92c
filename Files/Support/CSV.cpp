#include "Support/CSV.h"

#include "Base/ScriptValue.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Finds the lines of text[0, length). With `lines` given, each line end
// becomes a terminator and the lines' starts are stored there; without it
// the lines are only counted. Answers the count.
int64_t SplitLines(char* text, int64_t length, char** lines)
{
    int64_t count = 0;
    int64_t start = 0;
    bool afterReturn = false;
    for (int64_t i = 0; i < length; ++i) {
        const char c = text[i];
        const bool lineEnd = c == '\r' || (c == '\n' && !afterReturn);
        if (lines != nullptr && (lineEnd || c == '\n')) text[i] = 0;
        if (lineEnd) {
            if (lines != nullptr) lines[count] = text + start;
            ++count;
        }
        if (lineEnd || c == '\n') start = i + 1;
        afterReturn = c == '\r';
    }
    if (start < length) {
        if (lines != nullptr) lines[count] = text + start;
        ++count;
    }
    return count;
}

// The first line's fields: a quote opens quoting as the line's first
// character or right after a comma that stood outside quotes, and closes it
// before a comma or the line's end; commas outside quotes separate fields.
int64_t CountFields(const char* line)
{
    int64_t fields = 1;
    bool quoted = false;
    bool afterSeparator = false;
    for (const char* c = line; *c != 0; ++c) {
        const bool separator = *c == ',' && !quoted;
        if (*c == '"') {
            if (quoted && (c[1] == 0 || c[1] == ',')) quoted = false;
            else if (c == line || afterSeparator) quoted = true;
        }
        if (separator) ++fields;
        afterSeparator = separator;
    }
    return fields;
}

void StoreField(CDS_Grid* grid, int64_t x, int32_t y, const char* field)
{
    if (x >= grid->width) return;
    ScriptValue value;
    ScriptValue_CreateString(&value, field);
    Grid_SetCell(grid, int32_t(x), y, &value);
}

// Splits one line into `field` (room for the line and its terminator) and
// stores the fields of row y. A quote that opens quoting also ends the
// field's start, so a field reads the same in every column.
void FillLine(CDS_Grid* grid, const char* line, int32_t y, char* field)
{
    bool quoted = false;
    bool pendingQuote = false;
    bool atFieldStart = false;
    int64_t x = 0;
    int64_t n = 0;
    for (const char* c = line;; ++c) {
        if (*c == 0 || (*c == ',' && !quoted)) {
            field[n] = 0;
            StoreField(grid, x, y, field);
            if (*c == 0) return;
            ++x;
            n = 0;
            atFieldStart = true;
        } else if (*c != '"') {
            field[n++] = *c;
            atFieldStart = false;
        } else if (quoted && (c[1] == 0 || c[1] == ',')) {
            quoted = false;
        } else if (c == line || atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (!pendingQuote) {
            pendingQuote = true;
        } else {
            field[n++] = '"';
            pendingQuote = false;
        }
    }
}

// A line of k commas holds k + 1 fields, so a file of n bytes in m lines
// holds at most n + m fields. A grid with more cells than that is mostly
// cells the file never fills: the shape of a file made to exhaust memory
// (one line of commas over a run of line ends), refused before a cell is
// made.
bool GridFitsFile(const char* name, int64_t width, int64_t lines, int64_t length)
{
    if (width * lines <= length + lines) return true;
    ErrorConsole->Output("load_csv: %s would make a grid of %lld x %lld cells, more than its %lld bytes in %lld "
                         "lines can fill; refused\n",
                         name, static_cast<long long>(width), static_cast<long long>(lines),
                         static_cast<long long>(length), static_cast<long long>(lines));
    return false;
}

void DestroyGrid(int32_t index)
{
    int32_t length = 0;
    CDS_Grid** table = DS_GetGridTable(&length);
    delete table[index];
    table[index] = nullptr;
}

// Whole contents of the named file as a zero-terminated text; null when
// the file is missing, unreadable or empty.
char* ReadText(const char* name, int64_t* length)
{
    CStream file;
    if (!file.LoadFromFile(name, 0)) return nullptr;
    *length = file.GetSize();
    char* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(*length) + 1, __FILE__, __LINE__, false));
    if (text == nullptr) return nullptr;
    memcpy(text, file.GetMemory(), size_t(*length));
    text[*length] = 0;
    return text;
}

} // namespace

bool CSV_FillGrid(char** lines, int32_t count, int32_t gridIndex)
{
    int32_t length = 0;
    CDS_Grid** table = DS_GetGridTable(&length);
    if (gridIndex < 0 || gridIndex >= length || table[gridIndex] == nullptr || table[gridIndex]->cells == nullptr)
        return false;
    size_t longest = 0;
    for (int32_t y = 0; y < count; ++y) longest = std::max(longest, strlen(lines[y]));
    char* field = static_cast<char*>(MemoryManager_Alloc(longest + 1, __FILE__, __LINE__, false));
    if (field == nullptr) return false;
    for (int32_t y = 0; y < count; ++y) FillLine(table[gridIndex], lines[y], y, field);
    MemoryManager_Free(field);
    return true;
}

int32_t CSV_Load(const char* name)
{
    int64_t length = 0;
    char* text = ReadText(name, &length);
    if (text == nullptr) return -1;
    const int64_t count = SplitLines(text, length, nullptr);
    char** lines = static_cast<char**>(MemoryManager_Alloc(uint64_t(count) * sizeof(char*), __FILE__, __LINE__, false));
    int32_t grid = -1;
    if (lines != nullptr && count <= INT32_MAX) {
        SplitLines(text, length, lines);
        const int64_t width = CountFields(lines[0]);
        if (width <= INT32_MAX && GridFitsFile(name, width, count, length))
            grid = DS_CreateGrid(int32_t(width), int32_t(count));
        if (grid >= 0 && !CSV_FillGrid(lines, int32_t(count), grid)) {
            DestroyGrid(grid);
            grid = -1;
        }
    }
    MemoryManager_Free(lines);
    MemoryManager_Free(text);
    return grid;
}
