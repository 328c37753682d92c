/*
 * Turns strings into positioned lines and passes them to a font for drawing or measuring. A text
 * is copied, its break marks are converted, and it is decoded into one 16-bit buffer that is cut
 * into lines in place; a list of nodes points into that buffer until the operation ends. Layout
 * then applies the alignment kept in a shared state, either in whole pixels or along a rotated and
 * scaled baseline. The font comes from the same state on each use, with a default font built over
 * the debug font texture as fallback. That default font is rebuilt when the debug texture or its
 * wrapping id is no longer the one it was made for.
 */
#include "Font/Graphics_Text.h"

#include <cmath>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Platform/MemoryManager.h"
#include "Support/TextHelpers.h"
#include "Support/UTF8.h"

namespace {

constexpr uint16_t kCR = 13;
constexpr uint16_t kLF = 10;
constexpr uint16_t kSpace = 32;
// A wrap width this large means no wrapping at all.
constexpr int32_t kNoWrap = 10000000;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr uint32_t kTextMarkerColour = 0xFFFF00;

constexpr int32_t kDefaultFirst = 32;
constexpr int32_t kDefaultLast = 136;
// Both ends are included, so 136 - 32 + 1 gives 105 glyphs, and the table in MakeDefaultFont takes
// 105 * 4 = 420 bytes.
constexpr int32_t kDefaultGlyphs = kDefaultLast - kDefaultFirst + 1;

// Shared by both directions: start is left or top, end is right or bottom. The setters turn any
// other number into kAlignStart, so the layouts need no check of their own.
enum { kAlignStart = 0, kAlignCentre = 1, kAlignEnd = 2 };

struct STextState {
    int32_t font = -1;
    int32_t halign = kAlignStart;
    int32_t valign = kAlignStart;
};

// Holds a font index rather than a pointer, so a font deleted after it was selected is noticed by
// the lookup in Text_SelectFont. An index of -1 selects the default font.
STextState s_state;

// The default font, the texture id its page entry names and the debug
// font texture that id wraps; the id is ours, the texture object the debug
// overlay's.
CFontLC* s_defaultFont = nullptr;
int32_t s_defaultTextureId = -1;
GLTexture* s_defaultWraps = nullptr;

// ============================================================ default font

// Gives the id back while leaving the wrapped texture object alive: the
// overlay still draws with it.
void ReleaseWrapperId()
{
    TextureEntry* entry = Texture_GetEntry(s_defaultTextureId);
    // The id may have been freed, or given to another texture since. Only an entry that still
    // holds the wrapped object is ours to release.
    if (entry == nullptr || entry->texture != s_defaultWraps) return;
    // Detached before the free, so that Texture_Free finds no texture object on the entry to
    // destroy.
    entry->texture = nullptr;
    Texture_Free(s_defaultTextureId);
}

void DestroyDefaultFont()
{
    // The id has to be released while s_defaultTextureId and s_defaultWraps still say what it
    // wraps; both are reset below.
    if (s_defaultWraps != nullptr) ReleaseWrapperId();
    delete s_defaultFont;
    s_defaultFont = nullptr;
    s_defaultTextureId = -1;
    s_defaultWraps = nullptr;
}

// Current while it still wraps the debug font texture of this device
// through a live id.
bool DefaultFontCurrent(GLTexture* texture)
{
    // With no debug texture, a font made without one counts as current, since both pointers are
    // null. Once a texture appears they differ and the font is rebuilt.
    if (s_defaultFont == nullptr || s_defaultWraps != texture) return false;
    return texture == nullptr || Texture_GetGLTexture(s_defaultTextureId) == texture;
}

void MakeDefaultFont(GLTexture* texture)
{
    // Four bytes per code: x, y, width, height. Codes without a debug glyph keep the zeros set
    // here. The row of code 65, for example, starts at (65 - 32) * 4 = 132.
    uint8_t table[kDefaultGlyphs * 4] = {};
    for (int32_t code = kDefaultFirst; code <= kDefaultLast; ++code) {
        const SDebugGlyph* glyph = Graphics_DebugGlyph(code);
        if (glyph == nullptr) continue;
        uint8_t* row = table + (code - kDefaultFirst) * 4;
        row[0] = glyph->x;
        row[1] = glyph->y;
        row[2] = glyph->width;
        row[3] = glyph->height;
    }
    s_defaultFont = new CFontLC();
    if (s_defaultFont == nullptr) return;
    if (texture != nullptr) {
        s_defaultTextureId = Texture_CreateFromGLTexture(texture, kDebugFontImageWidth, kDebugFontImageHeight);
        // Set only when an id was obtained. If none was, s_defaultWraps stays null,
        // DefaultFontCurrent answers false for this texture, and the next Text_GetDefaultFont call
        // tries again.
        if (s_defaultTextureId >= 0) s_defaultWraps = texture;
    }
    s_defaultFont->CreateFromTable(table, kDefaultFirst, kDefaultLast, s_defaultTextureId);
}

// ============================================================ splitting

bool IsBreak(uint16_t c)
{
    return c == kCR || c == kLF;
}

// CR after LF or LF after CR: the second half of one line break.
bool IsPartner(uint16_t previous, uint16_t c)
{
    return (previous == kCR && c == kLF) || (previous == kLF && c == kCR);
}

// The node only points at the line; the characters belong to the list's buffer. Without memory for
// a node the line is dropped, and count still matches the nodes in the list.
void AppendLine(TStringList* list, uint16_t* line)
{
    auto* node = static_cast<TStringNode*>(MemoryManager_Alloc(sizeof(TStringNode), __FILE__, __LINE__, false));
    if (node == nullptr) return;
    *node = {nullptr, line};
    if (list->last != nullptr)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    ++list->count;
}

// One line without wrapping; answers where the next one starts. `previous`
// is the character that ended the last line (the first character before
// any), so that a CR LF or LF CR pair breaks once.
int32_t SplitUnwrapped(TStringList* list, uint16_t* chars, int32_t n, int32_t start, uint16_t* previous)
{
    int32_t p = start;
    while (p < n && !IsBreak(chars[p])) ++p;
    if (p == start && p < n && IsPartner(*previous, chars[p])) {
        ++p;
        while (p < n && !IsBreak(chars[p])) ++p;
    }
    *previous = chars[p];
    // When no break was found p equals n, and this writes the extra terminator element that
    // Text_SplitLines allocates after the text.
    chars[p] = 0;
    AppendLine(list, chars + start);
    return p + 1;
}

// One step of wrapping at `width` (> 0 to take any character); answers
// where the next step starts, or -1 when splitting ends. Lines break at
// CR and at LF alike, a CR LF or LF CR pair once, so that wrapped text
// breaks where unwrapped text does.
int32_t SplitWrapped(TStringList* list, CFontLC* font, uint16_t* chars, int32_t n, int32_t start, int32_t width)
{
    // Leading spaces are passed over without being measured, yet they stay in the line, because
    // lines are appended from start. With every character 10 wide and a width of 60, "hello world"
    // is measured up to the space (sum 60, p = 6), goes back to the space at 5, yields "hello" and
    // continues at 6 with "world".
    int32_t p = start;
    while (p < n && chars[p] == kSpace) ++p;
    if (p < n && width > 0) {
        int32_t sum = 0;
        while (!IsBreak(chars[p])) {
            sum += font->GetShift(chars[p]);
            ++p;
            // Testing p == n here keeps the loop from measuring the terminator, which is no break
            // and would not stop it. Reaching exactly the width also stops, and that character
            // still fits.
            if (p == n || sum >= width) break;
        }
        if (sum > width) --p;  // the last character measured does not fit
    }
    if (p < n && IsBreak(chars[p])) {
        const uint16_t ended = chars[p];
        chars[p] = 0;
        AppendLine(list, chars + start);
        // The second half of a pair is skipped here at once, so wrapping needs no memory of the
        // previous break as SplitUnwrapped does.
        return (p + 1 < n && IsPartner(ended, chars[p + 1])) ? p + 2 : p + 1;
    }
    // Nothing could be taken: the width is zero, or the first character alone is wider than it.
    // The answer -1 ends the loop in Text_SplitLines, and the lines found so far remain.
    if (p == start) return -1;
    // The measured part stopped inside a word, or just before one, so the cut moves back to the
    // last space. At the end of the text or on a space no word is split and p can stay.
    if (p != n && chars[p] != kSpace) {
        while (p > start && chars[p] != kSpace) --p;
    }
    // Drops the spaces before the cut, so that they do not count in the line's width when it is
    // centred or right-aligned.
    if (p > start) {
        while (p > start && chars[p - 1] == kSpace) --p;
    }
    // Going back found no word to end the line with. A word wider than the wrap width is not cut;
    // it is taken up to the next space and sticks out.
    if (p == start) {
        while (p < n && chars[p] != kSpace) ++p;
    }
    // Still at the start means that this step began on a space with nothing to show before the
    // cut. One space is passed without adding a line, which also guarantees progress.
    if (p == start) return p + 1;
    chars[p] = 0;
    AppendLine(list, chars + start);
    // Skips the character replaced by the terminator: the space at the cut, or the end of the
    // text, where n + 1 stops the caller's loop.
    return p + 1;
}

// ============================================================ text copies

// A writable copy of a caller's text, on the stack when it is short.
class CTextCopy {
public:
    // A copy is needed because Text_SplitLines takes its text writable. Up to 255 bytes plus the
    // terminator fit in m_inline; longer texts are allocated. Get answers null for a null text or
    // when memory runs out, and Text_SplitLines then leaves the list empty.
    explicit CTextCopy(const char* text)
    {
        if (text == nullptr) return;
        const size_t length = strlen(text);
        m_text = length < sizeof(m_inline)
                     ? m_inline
                     : static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
        if (m_text != nullptr) memcpy(m_text, text, length + 1);
    }
    ~CTextCopy()
    {
        if (m_text != m_inline) MemoryManager_Free(m_text);
    }
    // m_text may point into the object's own m_inline, so a memberwise copy would refer to another
    // object's storage or free one block twice.
    CTextCopy(const CTextCopy&) = delete;
    CTextCopy& operator=(const CTextCopy&) = delete;
    char* Get() { return m_text; }

private:
    char m_inline[256];
    char* m_text = nullptr;
};

// The text's lines in the font in use, for the length of one operation.
class CSplitText {
public:
    // The byte copy may end with the constructor, because the lines point into the list's own
    // decoded buffer. Without a font the list stays empty, so code that has found a line may use
    // Font() without a null check.
    CSplitText(const char* text, int32_t wrapWidth) : m_font(Text_SelectFont())
    {
        CTextCopy copy(text);
        if (m_font != nullptr) Text_SplitLines(m_font, copy.Get(), wrapWidth, &m_lines);
    }
    ~CSplitText() { Text_FreeLines(&m_lines); }
    CSplitText(const CSplitText&) = delete;
    CSplitText& operator=(const CSplitText&) = delete;
    CFontLC* Font() const { return m_font; }
    const TStringList& Lines() const { return m_lines; }

private:
    CFontLC* m_font;
    TStringList m_lines;
};

// A negative separation stands for the font's line height. Zero is taken literally and puts all
// lines at the same height.
int32_t SeparationIn(const CFontLC* font, int32_t separation)
{
    return separation < 0 ? font->GetLineHeight() : separation;
}

// ============================================================ layouts

void DrawLine(CFontLC* font, const uint16_t* line, const STextStyle& style, float x, float y)
{
    // Without fourColours only the first colour is read, which is why DrawColourStyle fills in
    // just that one.
    const uint32_t* c = style.colours;
    if (!style.transformed) {
        if (style.fourColours)
            font->DrawColour(line, c[0], c[1], c[2], c[3], x, y, style.alpha);
        else
            font->Draw(line, c[0], x, y, style.alpha);
    } else if (style.fourColours) {
        font->DrawTransformedColour(line, c[0], c[1], c[2], c[3], x, y, style.xscale, style.yscale, style.angle,
                                    style.alpha);
    } else {
        font->DrawTransformed(line, c[0], x, y, style.xscale, style.yscale, style.angle, style.alpha);
    }
}

void DrawPlain(CFontLC* font, const TStringList* lines, const STextStyle& style, float x, float y)
{
    const int32_t s = SeparationIn(font, style.separation);
    const int32_t height = s * lines->count;
    if (s_state.valign == kAlignEnd)
        y -= float(height);
    else if (s_state.valign == kAlignCentre)
        y -= float(height / 2);
    int32_t i = 0;
    for (const TStringNode* node = lines->first; node != nullptr; node = node->next, ++i) {
        // An empty line draws nothing, but the loop still advances i, so the lines after it keep
        // their place.
        if (node->line[0] == 0) continue;
        int32_t offset = 0;
        if (s_state.halign != kAlignStart) {
            const int32_t width = font->StringWidth(node->line);
            offset = s_state.halign == kAlignCentre ? -(width / 2) : -width;
        }
        DrawLine(font, node->line, style, x + float(offset), y + float(i * s));
    }
}

// Lines advance by (dx, dy), the downward direction turned by the angle, while alignment shifts
// each line along its own baseline (cosine, -sine). At 90 degrees with a separation of 20 and
// yscale 1, dx is 20 and dy about 0, so successive lines stand side by side to the right. Halves
// stay fractional here, unlike in DrawPlain.
void DrawTransformedLayout(CFontLC* font, const TStringList* lines, const STextStyle& style, float x, float y)
{
    const float a = style.angle * kDegreesToRadians;
    const float sine = std::sin(a);
    const float cosine = std::cos(a);
    const float s = float(SeparationIn(font, style.separation));
    const float dx = s * style.yscale * sine;
    const float dy = s * style.yscale * cosine;
    const float count = float(lines->count);
    if (s_state.valign == kAlignEnd) {
        x -= count * dx;
        y -= count * dy;
    } else if (s_state.valign == kAlignCentre) {
        x -= count * 0.5f * dx;
        y -= count * 0.5f * dy;
    }
    for (const TStringNode* node = lines->first; node != nullptr; node = node->next) {
        float b = 0.0f;
        if (s_state.halign != kAlignStart) {
            // Only xscale affects the shift along the baseline; yscale is already part of the step
            // between lines.
            const float width = float(font->StringWidth(node->line)) * style.xscale;
            b = s_state.halign == kAlignCentre ? -0.5f * width : -width;
        }
        DrawLine(font, node->line, style, x + b * cosine, y - b * sine);
        x += dx;
        y += dy;
    }
}

// One text in the font in use, inside the "Text" timing marker when asked.
void DrawText(const char* text, int32_t wrapWidth, const STextStyle& style, float x, float y, bool timed)
{
    // Must stay ahead of the push: returning later would leave the timing marker open.
    if (text == nullptr) return;
    if (timed) Graphics_PushTimingMarker(kTextMarkerColour, "Text");
    CSplitText split(text, wrapWidth);
    if (split.Font() != nullptr) Text_DrawLines(split.Font(), &split.Lines(), style, x, y);
    if (timed) Graphics_PopTimingMarker();
}

STextStyle DrawColourStyle(int32_t separation)
{
    STextStyle style;
    style.separation = separation;
    style.colours[0] = Graphics_GetDrawColour();
    style.alpha = Graphics_GetDrawAlpha();
    return style;
}

STextStyle FourColourStyle(int32_t separation, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                           uint32_t colour4, float alpha)
{
    STextStyle style;
    style.separation = separation;
    style.fourColours = true;
    style.colours[0] = colour1;
    style.colours[1] = colour2;
    style.colours[2] = colour3;
    style.colours[3] = colour4;
    style.alpha = alpha;
    return style;
}

// Added on top of a finished style, so the plain and the four-colour styles share one way into the
// transformed layout.
void Transform(STextStyle* style, float xscale, float yscale, float angle)
{
    style->transformed = true;
    style->xscale = xscale;
    style->yscale = yscale;
    style->angle = angle;
}

}  // namespace

// ============================================================ state

void Text_SetFont(int32_t index)
{
    if (Font_Exists(index)) {
        s_state.font = index;
        return;
    }
    // An index without a font selects the default font, which is made now if needed rather than at
    // the first drawing.
    Text_GetDefaultFont();
    s_state.font = -1;
}

int32_t Text_GetFont() { return s_state.font; }

void Text_SetHAlign(int32_t value)
{
    s_state.halign = (value == kAlignCentre || value == kAlignEnd) ? value : kAlignStart;
}

int32_t Text_GetHAlign() { return s_state.halign; }

void Text_SetVAlign(int32_t value)
{
    s_state.valign = (value == kAlignCentre || value == kAlignEnd) ? value : kAlignStart;
}

int32_t Text_GetVAlign() { return s_state.valign; }

// Checked again on each use, as the font may have been deleted since Text_SetFont. The stored
// index is left alone in that case, so Text_GetFont still answers it.
CFontLC* Text_SelectFont()
{
    if (Font_Exists(s_state.font)) return Font_Get(s_state.font);
    return Text_GetDefaultFont();
}

// The pointer holds only until a later call finds another debug texture or a lost id, since the
// old font is deleted then. Ask again for each operation instead of keeping it.
CFontLC* Text_GetDefaultFont()
{
    GLTexture* texture = Graphics_GetDebugFontTexture();
    if (!DefaultFontCurrent(texture)) {
        DestroyDefaultFont();
        MakeDefaultFont(texture);
    }
    return s_defaultFont;
}

void Text_ResetState()
{
    // Back to the default font and start alignment on both axes. The draw colour and alpha live in
    // the draw settings, so they are reset separately.
    s_state = STextState();
    Graphics_SetDrawAlpha(1.0f);
    Graphics_SetDrawColour(0);
}

void Text_Shutdown()
{
    DestroyDefaultFont();
    Text_ResetState();
}

// ============================================================ lines

void Text_FreeLines(TStringList* list)
{
    for (TStringNode* node = list->first; node != nullptr;) {
        TStringNode* next = node->next;
        MemoryManager_Free(node);
        node = next;
    }
    MemoryManager_Free(list->buffer);
    *list = TStringList();
}

void Text_SplitLines(CFontLC* font, char* text, int32_t wrapWidth, TStringList* list)
{
    if (text == nullptr) return;
    // Lines from an earlier split are released first, so a list can be reused. A null text returns
    // before this and leaves the list as it was.
    Text_FreeLines(list);
    const int32_t n = String_ConvertHashNewlines(text);
    if (n <= 0) return;
    auto* chars =
        static_cast<uint16_t*>(MemoryManager_Alloc((uint64_t(n) + 1) * sizeof(uint16_t), __FILE__, __LINE__, false));
    if (chars == nullptr) return;
    const char* cursor = text;
    // Each decoded character is cut to 16 bits, the unit that the fonts' glyph codes use.
    for (int32_t i = 0; i < n; ++i) chars[i] = uint16_t(UTF8_DecodeChar(&cursor));
    chars[n] = 0;
    list->buffer = chars;

    // Any negative width means no wrapping; zero does not, and goes to SplitWrapped.
    const int32_t width = wrapWidth >= 0 ? wrapWidth : kNoWrap;
    // Starting with the first character itself means that a leading break is never taken for the
    // second half of a pair: neither CR nor LF is its own partner.
    uint16_t previous = chars[0];
    for (int32_t start = 0; start >= 0 && start < n;) {
        start = width == kNoWrap ? SplitUnwrapped(list, chars, n, start, &previous)
                                 : SplitWrapped(list, font, chars, n, start, width);
    }
}

int32_t Font_WideStrLen(const uint16_t* text)
{
    if (text == nullptr) return 0;
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// ============================================================ measuring

int32_t Text_StringWidth(const char* text, int32_t, int32_t wrapWidth)
{
    if (text == nullptr) return 0;
    CSplitText split(text, wrapWidth);
    int32_t widest = 0;
    for (const TStringNode* node = split.Lines().first; node != nullptr; node = node->next) {
        // Font() cannot be null here, because without a font there are no lines to loop over.
        const int32_t width = split.Font()->StringWidth(node->line);
        if (width > widest) widest = width;
    }
    return widest;
}

int32_t Text_StringHeight(const char* text, int32_t separation, int32_t wrapWidth)
{
    if (text == nullptr) return 0;
    CSplitText split(text, wrapWidth);
    const int32_t count = split.Lines().count;
    // This also covers the case without a font, before Font() is used below.
    if (count == 0) return 0;
    // The last line counts with its line height and the others with the separation. Three lines of
    // height 20 at separation 30 give 20 + 30 * 2 = 80.
    return split.Font()->GetLineHeight() + SeparationIn(split.Font(), separation) * (count - 1);
}

// ============================================================ drawing

void Text_DrawLines(CFontLC* font, const TStringList* lines, const STextStyle& style, float x, float y)
{
    if (font == nullptr || lines == nullptr || lines->count == 0) return;
    if (style.transformed)
        DrawTransformedLayout(font, lines, style, x, y);
    else
        DrawPlain(font, lines, style, x, y);
}

void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y)
{
    DrawText(text, wrapWidth, DrawColourStyle(separation), x, y, true);
}

void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xscale,
                          float yscale, float angle)
{
    STextStyle style = DrawColourStyle(separation);
    Transform(&style, xscale, yscale, angle);
    DrawText(text, wrapWidth, style, x, y, true);
}

void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t colour1, uint32_t colour2,
                     uint32_t colour3, uint32_t colour4, float x, float y, float alpha)
{
    DrawText(text, wrapWidth, FourColourStyle(separation, colour1, colour2, colour3, colour4, alpha), x, y, false);
}

void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t colour1,
                                uint32_t colour2, uint32_t colour3, uint32_t colour4, float x, float y, float xscale,
                                float yscale, float angle, float alpha)
{
    STextStyle style = FourColourStyle(separation, colour1, colour2, colour3, colour4, alpha);
    Transform(&style, xscale, yscale, angle);
    DrawText(text, wrapWidth, style, x, y, false);
}

// ============================================================ values

char* Graphics_ValueToText(const ScriptValue* value, int32_t startSize)
{
    int32_t capacity = startSize > 0 ? startSize : 1;
    char* start = static_cast<char*>(MemoryManager_Alloc(uint64_t(capacity), __FILE__, __LINE__, false));
    if (start == nullptr) return nullptr;
    start[0] = '\0';
    char* cursor = start;
    // Takes the addresses of the cursor, the block and the capacity, so all three are read afresh
    // afterwards and no earlier copy of start may be used.
    Code_ValueToString(&cursor, &start, &capacity, value);
    if (start == nullptr) return nullptr;
    const size_t length = size_t(cursor - start);
    // A block that is already full is handed out as it is. Otherwise the text moves to one of
    // exact size: "12" in a block of 256 ends up in 3 bytes.
    if (int64_t(length) + 1 >= capacity) return start;
    char* fitted = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, false));
    // Shrinking is only a saving, so when it fails the larger block, which holds the same text, is
    // the answer.
    if (fitted == nullptr) return start;
    memcpy(fitted, start, length + 1);
    MemoryManager_Free(start);
    return fitted;
}
