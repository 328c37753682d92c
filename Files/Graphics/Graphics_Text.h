// Text drawing state: the current font and alignments; measuring and
// drawing text.
//
// So far only what the game end and the application's message box call;
// fonts, layout and glyph drawing come with the graphics module. Until
// then every text measures 0 and draws nothing.
#pragma once

#include <cstdint>

// Current font -1, both alignments 0, the draw colour opaque black; nothing
// yet.
void Text_ResetState();
// The widest line's width in pixels of the text wrapped at `wrapWidth`
// (below 0: no wrapping); the separation is not used. 0 for null.
int32_t Text_StringWidth(const char* text, int32_t separation, int32_t wrapWidth);
// Draws the text at (x, y) in the current font, draw colour and alignment,
// lines `separation` apart (below 0: the font's line height).
void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y);
