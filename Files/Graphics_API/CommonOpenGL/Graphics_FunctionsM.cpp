/*
 * Times a frame with a stack of markers and draws the debug overlay, with its text, through the
 * vertex batch. Restarting the timing opens marker 0 for the whole frame, and pushes and pops nest
 * further sections. Graphics_DrawDebugOverlay then ends the measurement, derives the frame rates,
 * lets one mouse release change DebugOverlayFlags and draws whatever the flags ask for between
 * Graphics_BeginOverlay and Graphics_EndOverlay. It leaves the timing stopped, so the next push
 * starts a new frame. The printf-style helpers all end in Graphics_DebugDrawText, which needs the
 * font texture made by Graphics_InitDebugOverlay.
 */
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Graphics_API/BuiltinImage.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/RenderStateManager.h"
#include "Object/Object_Main.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"

uint32_t DebugOverlayFlags = 0;
int32_t DebugFontLineHeight = 15;

namespace {

// ============================================================ state

constexpr uint32_t kTotalColour = 0xff000080;
constexpr uint32_t kWhite = 0xffffffff;
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kPanelColour = 0xc0000000;

// Render states the overlay turns off and puts back.
constexpr int32_t kStateDepthTest = 1;
constexpr int32_t kStateCull = 8;
constexpr int32_t kStateBlend = 12;
constexpr int32_t kStateFog = 13;
constexpr int32_t kStateLighting = 21;
// One list drives three steps: these states are saved, set to 0 while the overlay draws, and put
// back. SOverlaySave sizes its array from it, so a state added here takes part in all three.
constexpr int32_t kSavedStates[] = {kStateCull, kStateDepthTest, kStateLighting, kStateFog};
constexpr int32_t kSavedStateCount = int32_t(sizeof kSavedStates / sizeof kSavedStates[0]);

constexpr int32_t kTextBufferBytes = 2048;
// Text is reserved this many characters at a time, so a long text never
// asks the batch for more than it holds.
constexpr int32_t kTextPieceChars = 1024;
// Two separate triangles per character, so a full piece reserves 1024 x 6 = 6144 vertices.
constexpr int32_t kVerticesPerChar = 6;
constexpr int32_t kTabStop = 64;
constexpr float kTextZ = 0.7f;
constexpr float kBarZ = 0.5f;
constexpr float kTickZ = 0.4f;

// Invariants: 0 <= count <= kTimingMarkerCount; the open stack holds depth
// distinct indices below count, outermost first.
struct STiming {
    STimingMarker markers[kTimingMarkerCount];
    int32_t open[kTimingMarkerCount];
    int32_t count = 0;
    int32_t depth = 0;
    int64_t frameStart = 0;
    // True from a restart until the overlay is drawn; while false, the next push or overlay draw
    // restarts the timing first.
    bool running = false;
    float fullScale = kTimingBarFullScale;
    int32_t displayedFps = 0;
};

// What Graphics_BeginOverlay saved for Graphics_EndOverlay.
struct SOverlaySave {
    uint32_t states[kSavedStateCount];
    float view[16];
    float projection[16];
};

STiming s_timing;
// There is a single save slot, so Begin and End pairs must not nest: a second Begin would
// overwrite the states and matrices the first one saved.
SOverlaySave s_save;
SDebugOverlayCalls s_calls;
// The painters modules above added, in the order they came.
constexpr int32_t kOverlayPainterSlots = 8;
struct SOverlayPainter {
    uint32_t flags;
    void (*paint)();
};
SOverlayPainter s_painters[kOverlayPainterSlots];
int32_t s_painterCount = 0;
GLTexture* s_fontTexture = nullptr;
// Index of the sequence cell the next release has to hit; a miss or a completed sequence puts it
// back to 0.
int32_t s_tapProgress = 0;


// Can return null, and callers then draw nothing. The caller has to fill every vertex it reserves
// or give the rest back with Batch_ReturnVertices.
SBatchVertex* Reserve(int32_t kind, GLTexture* texture, int32_t n)
{
    return reinterpret_cast<SBatchVertex*>(Batch_AllocVertices(kind, texture, kBatchTexturedLayout, n));
}

// The font texture as long as it is still in the texture list: a test
// that empties the list takes the record with it.
bool FontTextureAlive()
{
    // The saved pointer is only compared with list entries, never followed, because its record may
    // be gone. The data check also rejects another texture whose record happens to sit at the same
    // address.
    if (s_fontTexture == nullptr) return false;
    for (GLTexture* t = GLTexture_GetList(); t != nullptr; t = t->next)
        if (t == s_fontTexture) return t->data == BuiltinImage_GetData(kBuiltinImageDebugFont);
    return false;
}

}  // namespace

// ============================================================ timing

void Graphics_InitDebugOverlay()
{
    s_timing.fullScale = kTimingBarFullScale;
    s_timing.depth = 0;
    // Repeated initialisation keeps a living font texture instead of creating a second one.
    if (!FontTextureAlive()) s_fontTexture = BuiltinImage_CreateTexture(kBuiltinImageDebugFont);
    s_timing.running = false;
    // The box of '@' is 13 high, so the line height becomes 15, the same as its starting value.
    DebugFontLineHeight = Graphics_DebugGlyph('@')->height + 2;
}

void Graphics_FreeDebugOverlay()
{
    // The texture is freed only while the list still holds it; clearing the pointer afterwards
    // makes a second call harmless.
    if (FontTextureAlive()) GLTexture_Free(s_fontTexture);
    s_fontTexture = nullptr;
}

void Graphics_RestartTiming()
{
    s_timing.depth = 0;
    // Has to be set before the push below: a push with running still false would call this
    // function again, without end.
    s_timing.running = true;
    s_timing.frameStart = Timing_Time();
    s_timing.count = 0;
    // The bind and draw counters restart with the frame, so the numbers printed beside the frame
    // rate cover the same span as the markers.
    GLTexture_ClearBindCount();
    Batch_ClearDrawCount();
    Graphics_PushTimingMarker(kTotalColour, "Total");
}

void Graphics_PushTimingMarker(uint32_t colour, const char* label)
{
    if (!s_timing.running) Graphics_RestartTiming();
    // This one check covers both arrays: each push raises count and depth together and a pop
    // lowers only depth, so depth never exceeds count. A marker beyond the limit is dropped.
    if (s_timing.count >= kTimingMarkerCount) return;
    const int64_t now = Timing_Time();
    s_timing.markers[s_timing.count] = STimingMarker{now, now, colour, label};
    s_timing.open[s_timing.depth++] = s_timing.count++;
}

void Graphics_PopTimingMarker()
{
    // An unmatched pop is ignored. Otherwise the innermost open marker gets its end time; its
    // entry in markers stays, since only the open stack shrinks.
    if (s_timing.depth <= 0) return;
    s_timing.markers[s_timing.open[--s_timing.depth]].end = Timing_Time();
}

int32_t Graphics_GetTimingMarkerCount() { return s_timing.count; }

// Null for an index outside the recorded markers. The pointer leads into the shared array, whose
// entries are overwritten once the timing restarts.
const STimingMarker* Graphics_GetTimingMarker(int32_t index)
{
    return index >= 0 && index < s_timing.count ? &s_timing.markers[index] : nullptr;
}

int64_t Graphics_GetFrameStartTime() { return s_timing.frameStart; }

int32_t Graphics_GetDisplayedFps() { return s_timing.displayedFps; }

// ============================================================ overlay state

void Graphics_BeginOverlay()
{
    CRenderStateManager::PushState();
    for (int32_t i = 0; i < kSavedStateCount; ++i) s_save.states[i] = CRenderStateManager::GetRenderState(kSavedStates[i]);
    Graphics_GetMatrix(MATRIX_VIEW, s_save.view);
    Graphics_GetMatrix(MATRIX_PROJECTION, s_save.projection);

    const int32_t w = Graphics_GetRenderWidth();
    const int32_t h = Graphics_GetRenderHeight();
    float projection[16];
    // The negative height makes y grow downwards, as the text and panel coordinates expect.
    Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
    // The view puts the window's top-left pixel corner at the origin; the
    // nudge of a fraction of a pixel keeps pixel edges off sample points.
    float view[16];
    Matrix_BuildIdentity(view);
    // Guards the divisions for an empty window. At 800 x 600 the view moves by -400.00125 and
    // -299.99833: half the window, plus the nudge of 1/800 or 1/600.
    if (w > 0 && h > 0) {
        view[12] = -float(w / 2) - 1.0f / float(w);
        view[13] = -float(h / 2) + 1.0f / float(h);
    }
    // Places the overlay about halfway between the near plane at 1 and the far plane at 32000, so
    // the small z values of text, bars and ticks all stay inside.
    view[14] = 16000.0f;
    float world[16];
    Matrix_BuildIdentity(world);
    Graphics_SetMatrices(world, view, projection);

    for (int32_t state : kSavedStates) CRenderStateManager::SetRenderState(state, 0);
    CRenderStateManager::SetRenderState(kStateBlend, 1);
    GLTexture_SetStage(0, s_fontTexture);
}

void Graphics_EndOverlay()
{
    GLTexture_SetStage(0, nullptr);
    for (int32_t i = 0; i < kSavedStateCount; ++i) CRenderStateManager::SetRenderState(kSavedStates[i], s_save.states[i]);
    CRenderStateManager::SetRenderState(kStateBlend, 1);
    // Graphics_BeginOverlay saves only the view and the projection, so there is no world matrix to
    // hand back here.
    Graphics_SetMatrices(nullptr, s_save.view, s_save.projection);
    CRenderStateManager::PopState();
}

// The table is copied, so the caller's struct need not outlive the call. Without leftReleased no
// input is read; a missing mousePosition or roomArea has a fallback.
void Graphics_InstallDebugOverlayCalls(const SDebugOverlayCalls& calls) { s_calls = calls; }

void Graphics_AddOverlayPainter(uint32_t flags, void (*paint)())
{
    if (paint == nullptr) return;
    // Adding the same function again only replaces its flags, so it never takes two slots or
    // paints twice in a frame. A painter runs when at least one of its flag bits is set in
    // DebugOverlayFlags.
    for (int32_t i = 0; i < s_painterCount; ++i) {
        if (s_painters[i].paint == paint) {
            s_painters[i].flags = flags;
            return;
        }
    }
    if (s_painterCount == kOverlayPainterSlots) {
        DebugConsole->Output("Graphics_AddOverlayPainter: all %d painter slots taken; painter ignored\n",
                             kOverlayPainterSlots);
        return;
    }
    s_painters[s_painterCount++] = SOverlayPainter{flags, paint};
}

// ============================================================ overlay input

namespace {

// A tap-sequence cell: byte 0 the column, byte 1 the row, byte 2 how many
// cells off either way still count, on a 10 x 10 grid over the window.
constexpr uint32_t Cell(uint32_t column, uint32_t row, uint32_t tolerance)
{
    // For example, Cell(9, 0, 1) gives 0x10009: column 9, row 0, one cell of tolerance, so columns
    // 8 and 9 in rows 0 and 1 match.
    return column | row << 8 | tolerance << 16;
}

constexpr int32_t kGridCells = 10;
// A: the four corners clockwise from the top left, back to it, then the
// centre twice. B: left, right, left, right along the middle, then top,
// bottom, top, bottom through the centre.
constexpr uint32_t kSequenceA[7] = {Cell(0, 0, 1), Cell(9, 0, 1), Cell(9, 9, 1), Cell(0, 9, 1),
                                    Cell(0, 0, 1), Cell(5, 5, 1), Cell(5, 5, 1)};
constexpr uint32_t kSequenceB[8] = {Cell(0, 5, 1), Cell(9, 5, 1), Cell(0, 5, 1), Cell(9, 5, 1),
                                    Cell(5, 0, 1), Cell(5, 9, 1), Cell(5, 0, 1), Cell(5, 9, 1)};

bool Within(int32_t value, uint32_t target, uint32_t tolerance)
{
    return std::abs(value - int32_t(target)) <= int32_t(tolerance);
}

// Feeds one release at overlay point (x, y) to the matcher; true when it
// completes the sequence. Both sequences share one progress counter.
bool FeedTap(const uint32_t* sequence, int32_t length, float x, float y, int32_t w, int32_t h)
{
    const float columnF = std::trunc(x / float(w) * float(kGridCells));
    const float rowF = std::trunc(y / float(h) * float(kGridCells));
    // A release outside the grid is ignored and keeps the progress, unlike a miss inside it. Being
    // written as a negation, the test also turns away NaN. In a window 800 wide, x = 730 gives
    // 9.125 and so column 9.
    if (!(columnF >= 0 && columnF < kGridCells && rowF >= 0 && rowF < kGridCells)) return false;
    const int32_t column = int32_t(columnF);
    const int32_t row = int32_t(rowF);
    // The clamp is needed because the counter is shared by sequences of different length: sequence
    // B can leave it at 7, while the last index of sequence A is 6.
    const uint32_t cell = sequence[std::min(s_tapProgress, length - 1)];
    const uint32_t tolerance = cell >> 16 & 0xFF;
    // The missed release is not tried as the first step of a new attempt; the sequence has to
    // begin again with a later release.
    if (!Within(column, cell & 0xFF, tolerance) || !Within(row, cell >> 8 & 0xFF, tolerance)) {
        s_tapProgress = 0;
        return false;
    }
    if (++s_tapProgress < length) return false;
    s_tapProgress = 0;
    return true;
}

bool InRange(float value, float low, float high) { return value >= low && value <= high; }

// One left release with the panel open: the close box, else the menu.
void PanelRelease(float x, float y, int32_t w, int32_t h)
{
    // This box lies over the "CLOSE" text that DrawInformationPanel puts at w - 80, 80; move one
    // and the other has to follow. Closing clears the menu flag too, so both tap sequences are
    // needed to get the menu back, while the timing bar and audio flags keep their setting.
    if (x > float(w - 80) && x < float(w - 16) && InRange(y, 81, 95)) {
        DebugOverlayFlags &= ~(kDebugOverlayPanel | kDebugOverlayMenu);
        return;
    }
    if ((DebugOverlayFlags & kDebugOverlayMenu) == 0) {
        if (FeedTap(kSequenceB, 8, x, y, w, h)) DebugOverlayFlags |= kDebugOverlayMenu;
        return;
    }
    // The two toggle boxes match the menu lines drawn at y 10 and 30: each starts one pixel
    // further in and is 14 high.
    if (!InRange(x, 11, 73)) return;
    if (InRange(y, 11, 25)) DebugOverlayFlags ^= kDebugOverlayTimingBar;
    else if (InRange(y, 31, 45)) DebugOverlayFlags ^= kDebugOverlayAudioSources;
}

void ReadOverlayInput()
{
    const int32_t w = Graphics_GetRenderWidth();
    const int32_t h = Graphics_GetRenderHeight();
    // The size test comes first because the mouse position is divided by w and h below.
    if (w <= 0 || h <= 0 || s_calls.leftReleased == nullptr || !s_calls.leftReleased()) return;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    if (s_calls.mousePosition != nullptr) s_calls.mousePosition(&mouseX, &mouseY);
    int32_t areaW = w;
    int32_t areaH = h;
    if (s_calls.roomArea == nullptr || !s_calls.roomArea(&areaW, &areaH)) {
        // A roomArea call that fails may already have written to its outputs, so both are set
        // again; the scale is then 1 and the mouse position stays as it is.
        areaW = w;
        areaH = h;
    }
    const float x = float(mouseX) * float(areaW) / float(w);
    const float y = float(mouseY) * float(areaH) / float(h);
    if ((DebugOverlayFlags & kDebugOverlayPanel) == 0) {
        if (FeedTap(kSequenceA, 7, x, y, w, h)) DebugOverlayFlags |= kDebugOverlayPanel;
        return;
    }
    PanelRelease(x, y, w, h);
}

// ============================================================ overlays

void DrawTimingBar(int32_t w)
{
    // Pixels per unit of time, so a marker that starts at a quarter of fullScale begins at w / 4,
    // where the second tick stands. Longer times run past the right edge without being cut.
    const float f = float(w) / s_timing.fullScale;
    SBatchVertex* v = Reserve(BATCH_KIND_TRIANGLELIST, nullptr, s_timing.count * 6);
    if (v != nullptr) {
        // Markers come in the order they were pushed, so a nested section is drawn after the one
        // enclosing it and shows on top of it.
        for (int32_t i = 0; i < s_timing.count; ++i, v += 6) {
            const STimingMarker& m = s_timing.markers[i];
            const float left = float(m.start - s_timing.frameStart) * f;
            const float right = float(m.end - s_timing.frameStart) * f;
            const float xs[6] = {left, right, right, right, left, left};
            const float ys[6] = {10, 10, 20, 20, 20, 10};
            for (int32_t k = 0; k < 6; ++k) v[k] = SBatchVertex{xs[k], ys[k], kBarZ, m.colour, 0, 0};
        }
    }
    const int32_t q = w / 4;
    SBatchVertex* ticks = Reserve(BATCH_KIND_LINELIST, nullptr, 10);
    if (ticks == nullptr) return;
    // Five ticks at each quarter: 0, 200, 400, 600 and 800 for a width of 800. The integer
    // division can leave the last one up to three pixels short of w.
    for (int32_t i = 0; i < 5; ++i) {
        ticks[2 * i] = SBatchVertex{float(i * q), 8, kTickZ, kWhite, 0, 0};
        ticks[2 * i + 1] = SBatchVertex{float(i * q), 20, kTickZ, kWhite, 0, 0};
    }
}

// The text positions here are tied to the hit boxes in PanelRelease. The toggle lines appear only
// with the menu flag, the same condition under which releases on them count.
void DrawInformationPanel(int32_t w)
{
    const float width = float(w);
    Graphics_DebugFillRect(kPanelColour, 0, 0, width, 100);
    Graphics_DebugPrintfCentred(kWhite, 40, width, "Ruvo Games Runner v%d.%d(%d)[%s]%c", 1, 0, 9999, "r45024",
                                Object_SpriteMarker ? '*' : ' ');
    if (GeneralInfo.projectName != nullptr)
        Graphics_DebugPrintfCentred(kWhite, 54, width, "Game : %s v%d.%d", GeneralInfo.projectName,
                                    Options.versionMajor, Options.versionMinor);
    Graphics_DebugPrintfAt(kWhite, width - 80, 80, "CLOSE");
    if ((DebugOverlayFlags & kDebugOverlayMenu) == 0) return;
    Graphics_DebugPrintfAt(kWhite, 10, 10, "FPS : %s", (DebugOverlayFlags & kDebugOverlayTimingBar) != 0 ? "ON" : "OFF");
    Graphics_DebugPrintfAt(kWhite, 10, 30, "AUDIO : %s",
                           (DebugOverlayFlags & kDebugOverlayAudioSources) != 0 ? "ON" : "OFF");
}

// A frame can take no measurable time (a coarse or stopped clock); the
// rates divide by at least one microsecond.
int64_t AtLeastOne(int64_t microseconds) { return std::max<int64_t>(microseconds, 1); }

}  // namespace

void Graphics_DrawDebugOverlay()
{
    if (!s_timing.running) Graphics_RestartTiming();
    // Normally only the "Total" marker is still open here, so this gives marker 0 the end time
    // from which the rates below are worked out.
    if (s_timing.depth > 0) s_timing.markers[s_timing.open[s_timing.depth - 1]].end = Timing_Time();
    s_timing.depth = 0;

    // Marker 0 always exists at this point, because a restart empties the list and then pushes
    // "Total". With t = 4000 microseconds and a last end-frame time of 12000, Graphics_FpsReal is
    // 250 and the displayed rate is 1000000 / 16000, cut to 62.
    const int64_t t = AtLeastOne(s_timing.markers[0].end - s_timing.markers[0].start);
    Graphics_FpsReal = 1000000.0f / float(t);
    s_timing.displayedFps = int32_t(1000000 / AtLeastOne(t + Graphics_GetLastEndFrameTime()));

    // Input is read before drawing, so a flag toggled by this release already shows in the same
    // frame.
    ReadOverlayInput();
    Graphics_BeginOverlay();
    const int32_t w = Graphics_GetRenderWidth();
    if ((DebugOverlayFlags & kDebugOverlayTimingBar) != 0) {
        DrawTimingBar(w);
        Graphics_DebugPrintf(kBlack, kWhite, 0, 0, "%dfps\t\t(%d)(%d)", s_timing.displayedFps,
                             GLTexture_GetBindCount(), Batch_GetDrawCount());
    }
    if ((DebugOverlayFlags & kDebugOverlayPanel) != 0) DrawInformationPanel(w);
    for (int32_t i = 0; i < s_painterCount; ++i)
        if ((DebugOverlayFlags & s_painters[i].flags) != 0) s_painters[i].paint();
    Graphics_EndOverlay();
    s_timing.running = false;
}

// ============================================================ debug text

GLTexture* Graphics_GetDebugFontTexture() { return FontTextureAlive() ? s_fontTexture : nullptr; }

namespace {

// Draws up to n characters of text from pen (x, y), reserving six vertices
// a character and giving back those of characters that drew no quad.
float DrawPiece(uint32_t colour, const uint8_t* text, int32_t n, float pen, float y, float xScale, float yScale)
{
    SBatchVertex* v = Reserve(BATCH_KIND_TRIANGLELIST, s_fontTexture, n * kVerticesPerChar);
    // Without vertices the piece is skipped and the pen stays where it was.
    if (v == nullptr) return pen;
    int32_t quads = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = text[i];
        if (code == '\t') {
            // Rounds up to the next multiple of 64, counted from x = 0 and not from the start of
            // the text: a pen at 70 moves to 128, while one already at 64 stays there.
            pen = std::trunc((pen + float(kTabStop - 1)) / float(kTabStop)) * float(kTabStop);
            continue;
        }
        const SDebugGlyph* g = Graphics_DebugGlyph(code);
        // Codes without a glyph, such as a newline, draw nothing and do not move the pen.
        if (g == nullptr) continue;
        const float right = pen + float(g->width) * xScale;
        if (code == ' ') {
            pen = right;
            continue;
        }
        const float bottom = y + float(g->height) * yScale;
        // The whole glyph box is mapped, blank margin included. For 'B', at x 25 and 11 wide, the
        // texture runs from 25/256 to 36/256 across.
        const float sl = float(g->x) / float(kDebugFontImageWidth);
        const float sr = float(g->x + g->width) / float(kDebugFontImageWidth);
        const float tt = float(g->y) / float(kDebugFontImageHeight);
        const float tb = float(g->y + g->height) / float(kDebugFontImageHeight);
        // Quads are packed without gaps, so the unused vertices all lie at the end of the
        // reservation, where they can be given back. "FPS :" reserves 30 vertices, draws 4 quads
        // and returns 6.
        SBatchVertex* q = v + kVerticesPerChar * quads++;
        q[0] = SBatchVertex{pen, y, kTextZ, colour, sl, tt};
        q[1] = SBatchVertex{right, y, kTextZ, colour, sr, tt};
        q[2] = SBatchVertex{right, bottom, kTextZ, colour, sr, tb};
        q[3] = q[2];
        q[4] = SBatchVertex{pen, bottom, kTextZ, colour, sl, tb};
        q[5] = q[0];
        pen = right;
    }
    Batch_ReturnVertices((n - quads) * kVerticesPerChar);
    return pen;
}

int32_t DrawFormatted(uint32_t colour, float x, float y, const char* text)
{
    return Graphics_DebugDrawText(colour, text, 0x7fffffff, x, y, 1.0f, 1.0f);
}

}  // namespace

int32_t Graphics_DebugDrawText(uint32_t colour, const char* text, int32_t maxChars, float x, float y, float xScale,
                               float yScale)
{
    if (text == nullptr || maxChars <= 0) return 0;
    // Looks at no more than maxChars bytes, so a text cut by that limit needs no terminator.
    const size_t length = strnlen(text, size_t(maxChars));
    // Starting on a whole pixel keeps the font image aligned with the screen at scale 1. The
    // returned width is still measured from the x passed in.
    float pen = std::trunc(x);
    const float top = std::trunc(y);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (size_t done = 0; done < length;) {
        // A text of 2500 characters is drawn as pieces of 1024, 1024 and 452, with the pen carried
        // from one to the next.
        const int32_t n = int32_t(std::min<size_t>(length - done, kTextPieceChars));
        pen = DrawPiece(colour, p + done, n, pen, top, xScale, yScale);
        done += size_t(n);
    }
    return int32_t(std::trunc(pen - x));
}

// Measures at scale 1 by the same advance rules as DrawPiece, starting from a pen at 0: "AB" gives
// 11 + 11 = 22, and a tab after it brings that to 64. With tabs, the drawn width can differ when
// the text does not start on a tab stop.
int32_t Graphics_DebugTextWidth(const char* text, int32_t maxChars)
{
    if (text == nullptr || maxChars <= 0) return 0;
    int32_t pen = 0;
    for (int32_t i = 0; i < maxChars && text[i] != '\0'; ++i) {
        // The cast matters for codes from 128 on, which a signed char would turn negative and so
        // leave without a glyph.
        const int32_t code = uint8_t(text[i]);
        if (code == '\t') {
            pen = (pen + kTabStop - 1) / kTabStop * kTabStop;
            continue;
        }
        if (const SDebugGlyph* g = Graphics_DebugGlyph(code)) pen += g->width;
    }
    return pen;
}

int32_t Graphics_DebugPrintf(uint32_t outlineColour, uint32_t textColour, float x, float y, const char* format, ...)
{
    if (format == nullptr) return 0;
    char text[kTextBufferBytes];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 2047 characters and still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    static constexpr float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // The outline is the text drawn four times, one pixel off along each diagonal; the text itself
    // must come last to lie on top. The 2 added to the result stands for the outline's pixel on
    // either side.
    for (const auto& offset : kOffsets) DrawFormatted(outlineColour, x + offset[0], y + offset[1], text);
    return DrawFormatted(textColour, x, y, text) + 2;
}

void Graphics_DebugPrintfCentred(uint32_t colour, float y, float width, const char* format, ...)
{
    if (format == nullptr) return;
    char text[kTextBufferBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // For a width of 800 and a text 22 wide this gives 389.5, which the drawing cuts to 389. A
    // text wider than the area starts at a negative x.
    const float x = (width + 1.0f - float(Graphics_DebugTextWidth(text, 0x7fffffff))) / 2.0f;
    DrawFormatted(colour, x, y, text);
}

void Graphics_DebugPrintfAt(uint32_t colour, float x, float y, const char* format, ...)
{
    if (format == nullptr) return;
    char text[kTextBufferBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    DrawFormatted(colour, x, y, text);
}

void Graphics_DebugFillRect(uint32_t colour, float x, float y, float w, float h)
{
    SBatchVertex* v = Reserve(BATCH_KIND_TRIANGLESTRIP, nullptr, 4);
    if (v == nullptr) return;
    // Strip order: bottom left, top left, bottom right, top right, so the two triangles share the
    // diagonal between the middle two vertices.
    v[0] = SBatchVertex{x, y + h, 0, colour, 0, 0};
    v[1] = SBatchVertex{x, y, 0, colour, 0, 0};
    v[2] = SBatchVertex{x + w, y + h, 0, colour, 0, 0};
    v[3] = SBatchVertex{x + w, y, 0, colour, 0, 0};
}

// ============================================================ tests

void Graphics_ResetDebugOverlay()
{
    s_timing.count = 0;
    s_timing.depth = 0;
    s_timing.frameStart = 0;
    s_timing.running = false;
    s_timing.fullScale = kTimingBarFullScale;
    s_timing.displayedFps = 0;
    s_calls = SDebugOverlayCalls{};
    s_painterCount = 0;
    // The pointer is only forgotten, not freed as in Graphics_FreeDebugOverlay, so the next
    // Graphics_InitDebugOverlay creates a new texture.
    s_fontTexture = nullptr;
    s_tapProgress = 0;
    DebugOverlayFlags = 0;
    DebugFontLineHeight = 15;
}
