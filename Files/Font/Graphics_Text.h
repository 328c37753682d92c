// Text: the text state (current font and alignments), the default font,
// splitting a text into lines, and laying the lines out for measuring and
// for the four kinds of drawing. The glyph work is the font's (CFontLC).
//
// Texts are UTF-8 at this interface and 16-bit character codes inside. A
// text is split once per operation: its characters are decoded into one
// buffer and each line is ended by writing a 0 into it, so no line is
// copied. A wrap width below 0 means no wrapping; a separation below 0
// means the line height of the font in use.
//
// Main thread only.
#pragma once

#include <cstdint>

class CFontLC;
struct ScriptValue;

// ---------------------------------------------------------------- state

// Font index; -1 (also for any index that names no font) is the default
// font. The default font is made when an index names no font.
void Text_SetFont(int32_t index);
int32_t Text_GetFont();
// 0 left, 1 centre, 2 right; any other value is left.
void Text_SetHAlign(int32_t value);
int32_t Text_GetHAlign();
// 0 top, 1 middle, 2 bottom; any other value is top.
void Text_SetVAlign(int32_t value);
int32_t Text_GetVAlign();

// The font every text operation uses: the current font while it exists
// (a font deleted later falls back), else the default font.
CFontLC* Text_SelectFont();
// The runner's debug font over its glyph table (characters 32 to 136) and
// the debug font image, made when first needed and again whenever the
// debug font texture changed (a new graphics device). Without that
// texture it measures as usual and draws nothing.
CFontLC* Text_GetDefaultFont();

// Current font -1, both alignments 0, the draw colour opaque black (game
// end).
void Text_ResetState();
// Destroys the default font, giving back its texture id without freeing
// the debug font image it wraps, then Text_ResetState (program end).
void Text_Shutdown();

// ---------------------------------------------------------------- lines

struct TStringNode {
    TStringNode* next;
    uint16_t* line;  // inside the list's buffer, ended by a 0
};

struct TStringList {
    TStringNode* first = nullptr;
    TStringNode* last = nullptr;
    int32_t count = 0;
    uint16_t* buffer = nullptr;  // the whole text, n + 1 units
};

// Splits a UTF-8 text into lines in `font`, emptying the list first; a
// null text leaves the list as it is. The text is rewritten in place (in
// games of the older format "#" becomes a line break), so callers pass a
// copy. Without wrapping CR and LF end lines, a CR LF or LF CR pair once,
// its second character staying at the start of the next line. Wrapping at
// wrapWidth >= 0 breaks at the last space that fits, at CR and at LF (a
// pair once); a word longer than the width stays whole, and a width that
// cannot hold the first character gives no lines.
void Text_SplitLines(CFontLC* font, char* text, int32_t wrapWidth, TStringList* list);
void Text_FreeLines(TStringList* list);

// The number of 16-bit units before the terminating 0; 0 for null.
int32_t Font_WideStrLen(const uint16_t* text);

// ---------------------------------------------------------------- measuring

// The widest line's width in pixels (unscaled); 0 for null or no lines.
// The separation is not used.
int32_t Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth);
// Line height + separation x (lines - 1); 0 for null or no lines.
int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth);

// ---------------------------------------------------------------- drawing

// How the lines of one text are drawn.
struct STextStyle {
    int32_t separation = -1;
    bool transformed = false;  // scaled and rotated about (x, y)
    bool fourColours = false;  // corners top-left, top-right, bottom-right, bottom-left
    uint32_t colours[4] = {0, 0, 0, 0};  // one colour: colours[0]
    float xscale = 1.0f;
    float yscale = 1.0f;
    float angle = 0.0f;  // degrees
    float alpha = 1.0f;
};

// Draws the lines of a split in `font` at (x, y) in the current alignments.
// Plain: lines `separation` apart, moved up by the whole height (bottom)
// or half of it in whole pixels (middle); each line moved left by its
// width (right) or half of it in whole pixels (centre); empty lines take
// their place but draw nothing. Transformed: the same in real arithmetic
// along the rotated axes, scaled.
void Text_DrawLines(CFontLC* font, const TStringList* lines, const STextStyle& style, float x, float y);

// In the draw colour and alpha.
void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y);
void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xscale,
                          float yscale, float angle);
void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t colour1, uint32_t colour2,
                     uint32_t colour3, uint32_t colour4, float x, float y, float alpha);
void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t colour1,
                                uint32_t colour2, uint32_t colour3, uint32_t colour4, float x, float y, float xscale,
                                float yscale, float angle, float alpha);

// ---------------------------------------------------------------- values

// The text form of any value (a number as "3.50") in a new memory-manager
// block that starts at `startSize` bytes and is shrunk to fit; the caller
// frees it. Null when no block could be had.
char* Graphics_ValueToText(const ScriptValue* value, int32_t startSize);
