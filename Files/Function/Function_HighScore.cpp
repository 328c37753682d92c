/*
 * Lets scripts add to, read, clear, style and draw the high-score table. Wrappers fetch their
 * arguments by index and pass them to the table's own functions or write them into the one
 * settings record that HighScore_GetSettings returns. Those that change scores or settings from
 * arguments fetch them all first and then ask ZQArgumentsRejected, so a rejected call leaves the
 * table and its settings as they were. A constant table of names, wrappers and argument counts is
 * turned into rows, which InitHighScoreFunctions adds to the built-in table.
 */
#include "Function/Function_HighScore.h"

#include <cstdio>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Font/Graphics_Text.h"
#include "IO/HighScore.h"
#include "IO/IO_Main.h"
#include "Run/Run_Command.h"

namespace {

// Text_Draw's defaults: the font's line height, no wrapping.
constexpr int32_t kDefaultSeparation = -1;
constexpr int32_t kNoWrap = -1;
// Both the divisor of the height and the last place drawn, so the rows share the height evenly
// whatever the number is.
constexpr int32_t kRows = 10;

void SetReal(ScriptValue* result, double value) { *result = ScriptValue::FromReal(value); }

void F_HighscoreAdd(ScriptValue*, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    const int32_t score = ZQGetInt32(args, 1);
    if (!ZQArgumentsRejected()) HighScore_Add(name, score);
}

// Enters the running score under a fixed name, with no player asked for one, and then clears input
// just as ShowTable does.
void F_HighscoreAddCurrent(ScriptValue*, ScriptValue*)
{
    HighScore_Add("DEFAULT", Run_Score);
    IO_Clear();
}

void F_HighscoreValue(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, HighScore_GetScore(ZQGetInt32(args, 0)));
}

void F_HighscoreName(ScriptValue* result, ScriptValue* args)
{
    const char* name = HighScore_GetName(ZQGetInt32(args, 0));
    // A null name becomes the empty text, so the script gets a string in either case.
    ScriptValue_SetString(result, name != nullptr ? name : "");
}

void F_HighscoreClear(ScriptValue*, ScriptValue*) { HighScore_Clear(); }

void F_DrawHighscore(ScriptValue*, ScriptValue* args)
{
    const int32_t x1 = ZQGetInt32(args, 0), y1 = ZQGetInt32(args, 1);
    const int32_t x2 = ZQGetInt32(args, 2), y2 = ZQGetInt32(args, 3);
    if (!ZQArgumentsRejected()) HighScore_Draw(x1, y1, x2, y2);
}

// The dialog does not exist here; the key that would have closed it must
// not reach the game all the same.
void ShowTable()
{
    HighScore_Show();
    IO_Clear();
}

void F_HighscoreShow(ScriptValue*, ScriptValue* args)
{
    // The argument is fetched but its value is dropped, since ShowTable takes no place.
    ZQGetInt32(args, 0);
    ShowTable();
}

// (place, background, border, new-entry colour, other-entry colour, font
// name, font size); the place only chose the row the dialog would mark.
void F_HighscoreShowExt(ScriptValue*, ScriptValue* args)
{
    ZQGetInt32(args, 0);
    const int32_t background = ZQGetInt32(args, 1);
    const bool border = ZQGetBool(args, 2);
    const int32_t newColour = ZQGetInt32(args, 3), otherColour = ZQGetInt32(args, 4);
    const char* fontName = ZQGetString(args, 5);
    const int32_t fontSize = ZQGetInt32(args, 6);
    if (ZQArgumentsRejected()) return;
    // Nothing is stored before all seven arguments have been fetched and accepted, so the settings
    // never end up half changed.
    SHighScoreSettings* settings = HighScore_GetSettings();
    settings->background = background;
    settings->border = border;
    settings->newColour = newColour;
    settings->otherColour = otherColour;
    settings->fontSize = fontSize;
    HighScore_SetFontName(fontName);
    ShowTable();
}

void F_HighscoreSetBackground(ScriptValue*, ScriptValue* args)
{
    const int32_t background = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) HighScore_GetSettings()->background = background;
}

void F_HighscoreSetBorder(ScriptValue*, ScriptValue* args)
{
    const bool border = ZQGetBool(args, 0);
    if (!ZQArgumentsRejected()) HighScore_GetSettings()->border = border;
}

void F_HighscoreSetColors(ScriptValue*, ScriptValue* args)
{
    const int32_t back = ZQGetInt32(args, 0), newColour = ZQGetInt32(args, 1), other = ZQGetInt32(args, 2);
    if (ZQArgumentsRejected()) return;
    SHighScoreSettings* settings = HighScore_GetSettings();
    // This is a different field from the background that highscore_set_background and
    // highscore_show_ext write; setting one leaves the other alone.
    settings->backColour = back;
    settings->newColour = newColour;
    settings->otherColour = other;
}

// (name, size, style); the style is not read.
void F_HighscoreSetFont(ScriptValue*, ScriptValue* args)
{
    const char* name = ZQGetString(args, 0);
    const int32_t size = ZQGetInt32(args, 1);
    if (ZQArgumentsRejected()) return;
    HighScore_SetFontName(name);
    HighScore_GetSettings()->fontSize = size;
}

void F_HighscoreSetStrings(ScriptValue*, ScriptValue* args)
{
    const char* caption = ZQGetString(args, 0);
    const char* emptyName = ZQGetString(args, 1);
    const char* closingHint = ZQGetString(args, 2);
    if (!ZQArgumentsRejected()) HighScore_SetStrings(caption, emptyName, closingHint);
}

struct SHighScoreBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

// Each row states its argument count twice, as the template argument and as the last field, and
// the two must stay equal. highscore_set_font counts 3 although its function fetches only indexes
// 0 and 1.
constexpr SHighScoreBuiltin kHighScoreBuiltins[] = {
    {"highscore_add", ZQBuiltin<F_HighscoreAdd, 2>, 2},
    {"highscore_add_current", ZQBuiltin<F_HighscoreAddCurrent, 0>, 0},
    {"highscore_value", ZQBuiltin<F_HighscoreValue, 1>, 1},
    {"highscore_name", ZQBuiltin<F_HighscoreName, 1>, 1},
    {"highscore_clear", ZQBuiltin<F_HighscoreClear, 0>, 0},
    {"draw_highscore", ZQBuiltin<F_DrawHighscore, 4>, 4},
    {"highscore_show", ZQBuiltin<F_HighscoreShow, 1>, 1},
    {"highscore_show_ext", ZQBuiltin<F_HighscoreShowExt, 7>, 7},
    {"highscore_set_background", ZQBuiltin<F_HighscoreSetBackground, 1>, 1},
    {"highscore_set_border", ZQBuiltin<F_HighscoreSetBorder, 1>, 1},
    {"highscore_set_colors", ZQBuiltin<F_HighscoreSetColors, 3>, 3},
    {"highscore_set_font", ZQBuiltin<F_HighscoreSetFont, 3>, 3},
    {"highscore_set_strings", ZQBuiltin<F_HighscoreSetStrings, 3>, 3},
};
constexpr auto kHighScoreRows = Code_Function_RowsOf(kHighScoreBuiltins, true);

}  // namespace

void InitHighScoreFunctions()
{
    Code_Function_AddRows(kHighScoreRows);
}

void HighScore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // In 64 bits, so that no coordinates overflow the difference or a row.
    const int64_t step = (int64_t(y2) - y1) / kRows;
    // With y1 = 100 and y2 = 305 the step is 205 / 10 = 20, so place 1 is drawn at 100 and place
    // 10 at 100 + 9 x 20 = 280. If y2 lies above y1 the step is negative and the rows run upwards.
    for (int32_t place = 1; place <= kRows; ++place) {
        const float y = float(int64_t(y1) + (place - 1) * step);
        const char* name = HighScore_GetName(place);
        Text_Draw(name != nullptr ? name : "", kDefaultSeparation, kNoWrap, float(x1), y);
        char score[256];
        snprintf(score, sizeof score, "%d", HighScore_GetScore(place));
        // Measured with the same separation and wrapping as the drawing below, otherwise the right
        // edge would be off. With left alignment, a score 40 wide and x2 = 300 starts at 260.
        const int32_t width = Text_StringWidth(score, kDefaultSeparation, kNoWrap);
        Text_Draw(score, kDefaultSeparation, kNoWrap, float(int64_t(x2) - width), y);
    }
}
