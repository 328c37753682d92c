// The debug overlay, frame timing and the debug text renderer.
//
// Every frame is timed from Graphics_RestartTiming (frame start) to
// Graphics_DrawDebugOverlay (frame end); code that wants to appear on the
// timing bar opens and closes markers between. The overlays are drawn in
// window pixels, origin at the top left, with the built-in debug font
// (built-in image 15) and its glyph table, under their own render state
// and matrices, which are put back afterwards.
//
// Main thread only.
#pragma once

#include <cstdint>

struct GLTexture;

// ---- frame timing

constexpr int32_t kTimingMarkerCount = 1024;
constexpr float kTimingBarFullScale = 66666.664f;  // microseconds: 1/15 s

struct STimingMarker {
    int64_t start;       // microseconds (Timing_Time)
    int64_t end;
    uint32_t colour;     // colour word
    const char* label;
};

// Graphics start-up: timing stopped, the debug font texture made, the
// debug line height set.
void Graphics_InitDebugOverlay();
// Graphics shutdown, with the context still current: the font texture
// freed (a later start-up makes it again in the context of its time).
void Graphics_FreeDebugOverlay();
// Frame start: the markers emptied, the per-frame draw statistics zeroed
// and "Total" opened.
void Graphics_RestartTiming();
// Ignored once 1024 markers are in use this frame.
void Graphics_PushTimingMarker(uint32_t colour, const char* label);
void Graphics_PopTimingMarker();
int32_t Graphics_GetTimingMarkerCount();
const STimingMarker* Graphics_GetTimingMarker(int32_t index);
int64_t Graphics_GetFrameStartTime();

// Frame end: the frame time measured (fps_real, Graphics_FpsReal), the
// overlay input read and the enabled overlays drawn.
void Graphics_DrawDebugOverlay();
// The rate the bar's line shows for the last frame.
int32_t Graphics_GetDisplayedFps();

// The overlays drawn at the end of each frame (also set by
// show_debug_overlay, the command line and the options file), and the menu
// state of the information panel.
extern uint32_t DebugOverlayFlags;
constexpr uint32_t kDebugOverlayPanel = 1;
constexpr uint32_t kDebugOverlayTimingBar = 2;
constexpr uint32_t kDebugOverlayMenu = 8;
constexpr uint32_t kDebugOverlayAudioSources = 0x10;
constexpr uint32_t kDebugOverlayAudioGroups = 0x20;

// What the overlay's input needs from the modules above the back end, which
// install it at start-up. Without a call the overlay sees no input (no
// release, the mouse at 0, 0) and no room.
struct SDebugOverlayCalls {
    // The mouse position in window drawing-area pixels.
    void (*mousePosition)(int32_t* x, int32_t* y) = nullptr;
    // The left button was released this frame.
    bool (*leftReleased)() = nullptr;
    // The size overlay coordinates are scaled to: the first view's port
    // size when the current room has views on and that view is visible,
    // else the room's size; false without a current room.
    bool (*roomArea)(int32_t* width, int32_t* height) = nullptr;
};
void Graphics_InstallDebugOverlayCalls(const SDebugOverlayCalls& calls);

// An overlay a module above the back end draws (the audio module's sources
// and sync groups): at frame end, inside the overlay state and after the
// back end's own overlays, each painter runs while any of its flags is set
// in DebugOverlayFlags, in the order the painters were added. Modules add
// theirs at start-up; adding a painter again only replaces its flags. A
// null painter, or one past the eight slots, is ignored.
void Graphics_AddOverlayPainter(uint32_t flags, void (*paint)());

// The overlay drawing state: window pixels, origin top left, culling,
// depth test, lighting and fog off, blending on, the debug font bound.
void Graphics_BeginOverlay();
void Graphics_EndOverlay();

// ---- debug text

// The debug font image (built-in image 15) is kDebugFontImageWidth x
// kDebugFontImageHeight RGBA pixels; its texture is made once, at the
// overlay's start-up, and is null before and after it went (a texture
// table that freed its wrapper takes it along).
constexpr int32_t kDebugFontImageWidth = 256;
constexpr int32_t kDebugFontImageHeight = 128;
GLTexture* Graphics_GetDebugFontTexture();
// Writes the font's pixels, top row first: white, opaque where a glyph has
// ink and transparent elsewhere.
void Graphics_DebugFontWriteImage(uint8_t* rgba);

// The height of the glyph of "@" plus 2: 15.
extern int32_t DebugFontLineHeight;

// One glyph of the debug font: its top-left pixel in the 256 x 128 font
// image, its width (also the advance) and height.
struct SDebugGlyph {
    uint8_t x, y, width, height;
};
// Codes 32 to 136; null for any other code.
const SDebugGlyph* Graphics_DebugGlyph(int32_t code);

// At most maxChars characters at (x, y) in the colour word; tabs go to the
// next multiple of 64 pixels, codes outside 32 to 136 draw nothing and do
// not advance. Answers the pen's final position less x, truncated.
int32_t Graphics_DebugDrawText(uint32_t colour, const char* text, int32_t maxChars, float x, float y, float xScale,
                               float yScale);
// The text four times in the outline colour one pixel off each diagonal,
// then in the text colour; the width plus 2 (0 for a null format).
int32_t Graphics_DebugPrintf(uint32_t outlineColour, uint32_t textColour, float x, float y, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void Graphics_DebugPrintfCentred(uint32_t colour, float y, float width, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void Graphics_DebugPrintfAt(uint32_t colour, float x, float y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t Graphics_DebugTextWidth(const char* text, int32_t maxChars);
void Graphics_DebugFillRect(uint32_t colour, float x, float y, float w, float h);

// Timing, overlay input, the installed calls, the painters and the overlay
// bits back to their start (tests). The font texture is forgotten, not freed: texture
// records belong to the texture list, which the tests reset themselves.
void Graphics_ResetDebugOverlay();
