/*
 * Answers modal panels through one shared pattern: each public call clears or presets its outputs,
 * asks AnswerSource where the answer comes from, and then takes a line of the answer file, shows
 * something on screen, or falls back to a default. The answer file is parsed whole into s_answers,
 * whose position moves on with each panel, so the order of the calls decides which line a panel
 * gets. On screen, errors and questions go to SDL message boxes, while text, login and file panels
 * share Panels_RunEntryWindow. That runs its own event loop over a CEntryWindow, which edits the
 * caller's fields in place and draws its text with FreeType.
 */
#include "Host/Panels.h"

#include <SDL.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/Console.h"

// ====================================================== the response file

namespace {

// The values index kPanelKinds, so a new kind needs an entry at the same position there.
enum EPanelKind : int32_t { kPanelError, kPanelQuestion, kPanelText, kPanelLogin, kPanelOpen, kPanelSave, kPanelBox };

struct SPanelKindInfo {
    const char* name;         // as the response file names it
    const char* defaultText;  // how the error console names the default
};

// In the order of EPanelKind. The first string is also compared with the kind in the answer file,
// exactly and with case, so changing one changes the file format.
const SPanelKindInfo kPanelKinds[] = {
    {"error", "ok"}, {"question", "no"}, {"text", "empty"}, {"login", "cancel"},
    {"open", "cancel"}, {"save", "cancel"}, {"box", "button 1"},
};

struct SAnswerLine {
    int32_t number;  // 1-based, in the file
    std::string kind;
    std::string answer;
};

// Three states matter: not yet tried, tried without a usable file (read only), and opened (present
// as well). An opened file with no lines still counts as present. The next member indexes the
// first unused line.
struct SAnswerFile {
    bool read = false;
    bool present = false;
    std::vector<SAnswerLine> lines;
    size_t next = 0;
};

SAnswerFile s_answers;

// Strips blanks and tabs at both ends; text made only of them gives an empty string, which is how
// blank lines are recognised.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Splits at the first colon, so a path or text may hold further colons. Only the kind is trimmed:
// the answer keeps its trailing blanks and tabs, so "question: yes " with a blank at the end is
// not a valid yes.
void ParseAnswerLine(int32_t number, std::string line, std::vector<SAnswerLine>* lines)
{
    // The file is opened in binary mode and split at line feeds, so a CRLF file leaves a carriage
    // return here that would otherwise become part of the answer.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trimmed(line).empty()) return;
    const size_t colon = line.find(':');
    // Without a colon, find gives npos and substr takes the whole line as the kind, with an empty
    // answer. A bare "text" line thus answers a text panel with empty text, while a bare "box" is
    // invalid.
    SAnswerLine parsed{number, Trimmed(line.substr(0, colon)), ""};
    if (colon != std::string::npos) {
        size_t start = colon + 1;
        // Just one blank goes: "text:  a" with two blanks gives an answer that starts with one.
        if (start < line.size() && line[start] == ' ') ++start;
        parsed.answer = line.substr(start);
    }
    lines->push_back(std::move(parsed));
}

// Read once; a named file that cannot be read counts as no file.
void ReadAnswerFile()
{
    if (s_answers.read) return;
    // Set before anything can fail, so a missing or unreadable file is tried and reported once,
    // not at every panel, until Panels_Reset.
    s_answers.read = true;
    const char* path = getenv(kPanelAnswersVariable);
    if (path == nullptr || path[0] == 0) return;
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        ErrorConsole->Output("Panels: the answer file %s cannot be read; panels answer without it\n", path);
        return;
    }
    s_answers.present = true;
    std::string line;
    int32_t number = 1;
    for (int c = fgetc(file); c != EOF; c = fgetc(file)) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        // The number goes up for blank lines too, although they are not stored, so messages give
        // the line's real place in the file.
        ParseAnswerLine(number++, line, &s_answers.lines);
        line.clear();
    }
    // Picks up a last line with no line feed after it. When the file does end in one, the line is
    // empty here and is skipped.
    ParseAnswerLine(number, line, &s_answers.lines);
    fclose(file);
}

// Only reports; the caller has to return the default itself.
void ReportDefault(EPanelKind kind, const char* why)
{
    ErrorConsole->Output("Panels: %s: the %s panel takes its default (%s)\n", why, kPanelKinds[kind].name,
                         kPanelKinds[kind].defaultText);
}

// The next line's answer when it is for this kind of panel; null (with the
// reason on the error console) otherwise. The line is used up either way.
const std::string* TakeAnswer(EPanelKind kind)
{
    // A used-up file does not hand over to the display: every later panel comes here and takes its
    // default.
    if (s_answers.next >= s_answers.lines.size()) {
        ReportDefault(kind, "the answer file has no line left");
        return nullptr;
    }
    const SAnswerLine& line = s_answers.lines[s_answers.next++];
    if (line.kind != kPanelKinds[kind].name) {
        char why[160];
        snprintf(why, sizeof why, "line %d of the answer file is for another kind of panel", line.number);
        ReportDefault(kind, why);
        return nullptr;
    }
    return &line.answer;
}

// Call only after TakeAnswer has returned an answer for the same panel: the line number is read
// from the entry just before the current position, which does not exist while nothing has been
// taken.
void ReportInvalid(EPanelKind kind)
{
    char why[160];
    snprintf(why, sizeof why, "line %d of the answer file holds no valid answer",
             s_answers.lines[s_answers.next - 1].number);
    ReportDefault(kind, why);
}

// Where this panel's answer comes from.
enum EAnswerSource { kFromFile, kFromDisplay, kFromDefault };

// Reports the default itself when it returns kFromDefault, so callers add no message of their own
// in that case.
EAnswerSource AnswerSource(EPanelKind kind)
{
    ReadAnswerFile();
    // Tested before the display, so a scripted run gets the same answers on a desktop as on a
    // machine without a screen.
    if (s_answers.present) return kFromFile;
    if (Panels_HaveDisplay()) return kFromDisplay;
    ReportDefault(kind, "no display and no answer file (RUNNER_PANEL_ANSWERS)");
    return kFromDefault;
}

bool IsHiddenDriver(const char* driver)
{
    return driver != nullptr && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}

bool Names(const char* text) { return text != nullptr && text[0] != 0; }

} // namespace

// Also frees the stored lines, so a pointer from TakeAnswer must not be held across this call.
void Panels_Reset() { s_answers = SAnswerFile{}; }

bool Panels_HaveDisplay()
{
    // Once video runs, the driver in use decides. Before that, the environment is the only hint,
    // and a hidden driver named there wins over a display that is set.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return !IsHiddenDriver(SDL_GetCurrentVideoDriver());
    if (IsHiddenDriver(getenv("SDL_VIDEODRIVER"))) return false;
    return Names(getenv("DISPLAY")) || Names(getenv("WAYLAND_DISPLAY"));
}

// ================================================== the media library's box

namespace {

struct SBoxButton {
    int32_t id;
    const char* text;
    uint32_t flags;
};

// Shows a message box; the pressed button's id, or -1 (with the reason on
// the error console) when none could be shown.
int32_t ShowMessageBox(EPanelKind kind, uint32_t flags, const char* title, const char* message,
                       const SBoxButton* buttons, int32_t count)
{
    // The SDL structure only points at this array, so it has to live until the box has closed.
    std::vector<SDL_MessageBoxButtonData> data;
    for (int32_t i = 0; i < count; ++i) data.push_back({buttons[i].flags, buttons[i].id, buttons[i].text});
    const SDL_MessageBoxData box{flags, nullptr, title != nullptr ? title : "", message != nullptr ? message : "",
                                 count, data.data(), nullptr};
    int pressed = -1;
    // A result below 0 is treated as a failure too, so button ids have to be 0 or higher.
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) {
        char why[256];
        snprintf(why, sizeof why, "the message box could not be shown (%s)", SDL_GetError());
        ReportDefault(kind, why);
        return -1;
    }
    return pressed;
}

} // namespace

// ====================================================== the entry window

namespace {

constexpr int32_t kWindowWidth = 460;
constexpr int32_t kMargin = 16;
constexpr int32_t kLineHeight = 20;
constexpr int32_t kFieldHeight = 26;
constexpr int32_t kFieldGap = 8;
constexpr int32_t kLabelWidth = 110;
constexpr int32_t kButtonWidth = 96;
constexpr int32_t kButtonHeight = 28;
constexpr int32_t kTextPixels = 14;
// Compared with the field's size before typed text is added, so a field can end a little over
// this; text preset by the caller is not cut.
constexpr size_t kMaxFieldBytes = 1024;
constexpr int32_t kWaitMilliseconds = 100;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct SColour {
    uint8_t r, g, b;
};

// The next code point of UTF-8 text at *p (advanced); a malformed byte
// reads as U+FFFD and is skipped alone.
uint32_t NextCodePoint(const char** p)
{
    const auto* s = reinterpret_cast<const unsigned char*>(*p);
    // The lead byte gives the length, and 0 marks a byte that cannot start a character. For E2 82
    // AC the length is 3 and the lead leaves 2; adding six bits from each later byte gives 0x82,
    // then 0x20AC.
    int32_t length = s[0] < 0x80 ? 1 : (s[0] >> 5) == 6 ? 2 : (s[0] >> 4) == 14 ? 3 : (s[0] >> 3) == 30 ? 4 : 0;
    uint32_t code = length == 1 ? s[0] : length == 2 ? s[0] & 0x1F : length == 3 ? s[0] & 0x0F : s[0] & 0x07;
    for (int32_t i = 1; i < length; ++i) {
        // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
        // text stops here and is never read past. Callers must still check for the zero before
        // calling, as it would be stepped over like any other character.
        if ((s[i] & 0xC0) != 0x80) {
            length = 0;
            break;
        }
        code = code << 6 | (s[i] & 0x3F);
    }
    *p += length > 0 ? length : 1;
    return length > 0 ? code : 0xFFFD;
}

// Drops continuation bytes (10xxxxxx) from the end up to and including the lead byte, so one
// Backspace removes a whole character and leaves no broken UTF-8. Empty text is left as it is.
void RemoveLastCharacter(std::string* text)
{
    while (!text->empty()) {
        const unsigned char last = static_cast<unsigned char>(text->back());
        text->pop_back();
        if ((last & 0xC0) != 0x80) return;
    }
}

// What a field shows: a masked one a star for every character.
std::string ShownText(const SPanelField& field)
{
    if (!field.masked) return field.text;
    std::string stars;
    for (const char* p = field.text.c_str(); *p != 0;) {
        NextCodePoint(&p);
        stars += '*';
    }
    return stars;
}

// Lines of the font, drawn through the window's renderer. Without the font
// the window still works, unlabelled.
class CPanelFont {
public:
    CPanelFont()
    {
        if (FT_Init_FreeType(&m_library) != 0) {
            m_library = nullptr;
            return;
        }
        if (FT_New_Face(m_library, kFontPath, 0, &m_face) != 0 || FT_Set_Pixel_Sizes(m_face, 0, kTextPixels) != 0) {
            ErrorConsole->Output("Panels: the font %s cannot be read; the panel shows no text\n", kFontPath);
            // Reached with a live face when only the size could not be set. Clearing the pointer
            // afterwards keeps the destructor from releasing it twice and turns Draw into a no-op.
            if (m_face != nullptr) FT_Done_Face(m_face);
            m_face = nullptr;
        }
    }
    ~CPanelFont()
    {
        if (m_face != nullptr) FT_Done_Face(m_face);
        if (m_library != nullptr) FT_Done_FreeType(m_library);
    }
    CPanelFont(const CPanelFont&) = delete;
    CPanelFont& operator=(const CPanelFont&) = delete;

    // Builds the line in a memory bitmap, then copies it over as a blended texture made and
    // destroyed within the call. Text wider than maxWidth is cut off at the right, not wrapped.
    void Draw(SDL_Renderer* renderer, const std::string& text, int32_t x, int32_t y, int32_t maxWidth, SColour colour)
    {
        if (m_face == nullptr || renderer == nullptr || text.empty()) return;
        const int32_t width = std::min(Width(text), maxWidth);
        if (width <= 0) return;
        std::vector<uint32_t> pixels(size_t(width) * kLineHeight, 0);
        // FreeType gives these metrics in 1/64 pixel, so the shift by 6 makes whole pixels: 832
        // becomes 13. The baseline is counted down from the top of the line.
        const int32_t baseline = int32_t(m_face->size->metrics.ascender >> 6);
        int32_t penX = 0;
        for (const char* p = text.c_str(); *p != 0 && penX < width;) {
            // NextCodePoint has already moved p on, so skipping a glyph that fails to load cannot
            // loop forever.
            if (FT_Load_Char(m_face, NextCodePoint(&p), FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot glyph = m_face->glyph;
            // bitmap_top counts upwards from the baseline: with a baseline of 13 and a bitmap_top
            // of 10, the glyph's first row lands on row 3.
            Blit(glyph->bitmap, penX + glyph->bitmap_left, baseline - glyph->bitmap_top, width, colour, &pixels);
            penX += int32_t(glyph->advance.x >> 6);
        }
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, kLineHeight);
        if (texture == nullptr) return;
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4);
        const SDL_Rect target{x, y, width, kLineHeight};
        SDL_RenderCopy(renderer, texture, nullptr, &target);
        SDL_DestroyTexture(texture);
    }

private:
    // Measures by summing the same whole-pixel advances that Draw moves the pen by, skipping
    // glyphs that do not load, so both passes agree on the width. Needs a loaded face; Draw checks
    // that first.
    int32_t Width(const std::string& text)
    {
        int32_t width = 0;
        for (const char* p = text.c_str(); *p != 0;)
            if (FT_Load_Char(m_face, NextCodePoint(&p), FT_LOAD_DEFAULT) == 0) width += int32_t(m_face->glyph->advance.x >> 6);
        return width;
    }

    // Clips every pixel against the line's bitmap, since a glyph may start left of the pen or
    // reach above or below the line; unclipped, it would write outside the vector.
    static void Blit(const FT_Bitmap& bitmap, int32_t left, int32_t top, int32_t width, SColour colour,
                     std::vector<uint32_t>* pixels)
    {
        for (int32_t row = 0; row < int32_t(bitmap.rows); ++row) {
            const int32_t y = top + row;
            if (y < 0 || y >= kLineHeight) continue;
            for (int32_t column = 0; column < int32_t(bitmap.width); ++column) {
                const int32_t x = left + column;
                if (x < 0 || x >= width) continue;
                const uint32_t alpha = bitmap.buffer[row * bitmap.pitch + column];
                // Leaves empty pixels alone so that a glyph whose box overlaps its neighbour does
                // not erase what is already drawn there. Elsewhere the glyph's 8-bit coverage
                // becomes the alpha.
                if (alpha == 0) continue;
                (*pixels)[size_t(y) * size_t(width) + size_t(x)] =
                    alpha << 24 | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
            }
        }
    }

    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

// Takes CR, LF and CRLF each as one line break. One empty line at the end is dropped: "a\n" gives
// one line, "a\n\n" gives two, and a null or empty prompt gives none.
std::vector<std::string> PromptLines(const char* prompt)
{
    std::vector<std::string> lines(1);
    for (const char* c = prompt != nullptr ? prompt : ""; *c != 0; ++c) {
        if (*c == '\r' || *c == '\n') {
            if (c[0] == '\r' && c[1] == '\n') ++c;
            lines.emplace_back();
        } else {
            lines.back() += *c;
        }
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

// The right and bottom edges are outside: a rectangle at x 244 and 96 wide covers 244 to 339.
bool Inside(const SDL_Rect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

// Layout, input and drawing of one entry window, for a single Run, as m_done is never cleared. The
// fields stay the caller's and must outlive the object; edits reach them at once, so after a
// cancel they still hold what was typed and callers must go by the result.
class CEntryWindow {
public:
    CEntryWindow(const char* prompt, SPanelField* fields, int32_t count)
        : m_lines(PromptLines(prompt)), m_fields(fields), m_count(count)
    {
        // Everything is stacked from the top. One prompt line and one field give fieldsTop 16 + 20
        // + 8 = 44, buttonsTop 44 + 34 + 8 = 86 and a height of 86 + 28 + 16 = 130.
        const int32_t fieldsTop = kMargin + int32_t(m_lines.size()) * kLineHeight + kFieldGap;
        for (int32_t i = 0; i < count; ++i)
            m_fieldRects.push_back({kMargin + kLabelWidth, fieldsTop + i * (kFieldHeight + kFieldGap),
                                    kWindowWidth - 2 * kMargin - kLabelWidth, kFieldHeight});
        const int32_t buttonsTop = fieldsTop + count * (kFieldHeight + kFieldGap) + kFieldGap;
        m_okRect = {kWindowWidth - kMargin - 2 * kButtonWidth - kFieldGap, buttonsTop, kButtonWidth, kButtonHeight};
        m_cancelRect = {kWindowWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight};
        m_height = buttonsTop + kButtonHeight + kMargin;
    }

    int32_t Height() const { return m_height; }

    // Runs until OK or cancel; true on OK. Events that are not the window's
    // to answer (a quit, another window's close) are kept for *deferred.
    bool Run(SDL_Window* window, SDL_Renderer* renderer, std::vector<SDL_Event>* deferred)
    {
        m_windowId = SDL_GetWindowID(window);
        // Typed characters arrive as text input events, which take account of the keyboard layout;
        // the key events are used only for the control keys in Key.
        SDL_StartTextInput();
        while (!m_done) {
            Draw(renderer);
            SDL_Event event;
            // The timeout makes the window repaint at least about every 100 ms even without input.
            // On a timeout the event is not filled in, so it must not be handled.
            if (SDL_WaitEventTimeout(&event, kWaitMilliseconds) != 0) Handle(event, deferred);
        }
        SDL_StopTextInput();
        return m_ok;
    }

private:
    void Finish(bool ok)
    {
        m_done = true;
        m_ok = ok;
    }

    // Window id 0 means that the event names no window; such input is taken as meant for the
    // panel.
    bool Ours(uint32_t windowId) const { return windowId == 0 || windowId == m_windowId; }

    // The panel is modal, so it takes events for the whole application off the queue. Only those
    // put in *deferred survive; the rest are used here or dropped.
    void Handle(const SDL_Event& event, std::vector<SDL_Event>* deferred)
    {
        switch (event.type) {
        case SDL_QUIT:
            deferred->push_back(event);
            Finish(false);
            return;
        case SDL_WINDOWEVENT:
            if (event.window.event != SDL_WINDOWEVENT_CLOSE) return;
            // A close of another window also ends the panel, but is kept so that its owner sees
            // it. Our own close is not kept, as it has been answered by the cancel.
            if (event.window.windowID != m_windowId) deferred->push_back(event);
            Finish(false);
            return;
        case SDL_TEXTINPUT:
            if (Ours(event.text.windowID) && m_count > 0 && m_fields[m_focus].text.size() < kMaxFieldBytes)
                m_fields[m_focus].text += event.text.text;
            return;
        case SDL_KEYDOWN:
            if (Ours(event.key.windowID)) Key(event.key.keysym.sym);
            return;
        case SDL_MOUSEBUTTONDOWN:
            if (Ours(event.button.windowID) && event.button.button == SDL_BUTTON_LEFT) Click(event.button.x, event.button.y);
            return;
        default:
            return;
        }
    }

    // The checks on m_count keep a window without fields from dividing by zero on Tab or editing a
    // field that is not there.
    void Key(SDL_Keycode key)
    {
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) Finish(true);
        else if (key == SDLK_ESCAPE) Finish(false);
        else if (key == SDLK_TAB && m_count > 0) m_focus = (m_focus + 1) % m_count;
        else if (key == SDLK_BACKSPACE && m_count > 0) RemoveLastCharacter(&m_fields[m_focus].text);
    }

    void Click(int32_t x, int32_t y)
    {
        if (Inside(m_okRect, x, y)) Finish(true);
        else if (Inside(m_cancelRect, x, y)) Finish(false);
        for (int32_t i = 0; i < m_count; ++i)
            if (Inside(m_fieldRects[size_t(i)], x, y)) m_focus = i;
    }

    void Fill(SDL_Renderer* renderer, const SDL_Rect& rect, SColour fill, SColour edge)
    {
        SDL_SetRenderDrawColor(renderer, fill.r, fill.g, fill.b, 255);
        SDL_RenderFillRect(renderer, &rect);
        SDL_SetRenderDrawColor(renderer, edge.r, edge.g, edge.b, 255);
        SDL_RenderDrawRect(renderer, &rect);
    }

    void Draw(SDL_Renderer* renderer)
    {
        // Without a renderer the loop still runs, so keys and clicks can finish the panel.
        if (renderer == nullptr) return;
        const SColour ink{20, 20, 20}, face{236, 236, 236}, white{255, 255, 255}, edge{150, 150, 150},
            focus{60, 110, 200};
        SDL_SetRenderDrawColor(renderer, face.r, face.g, face.b, 255);
        SDL_RenderClear(renderer);
        const int32_t textWidth = kWindowWidth - 2 * kMargin;
        for (size_t i = 0; i < m_lines.size(); ++i)
            m_font.Draw(renderer, m_lines[i], kMargin, kMargin + int32_t(i) * kLineHeight, textWidth, ink);
        for (int32_t i = 0; i < m_count; ++i) {
            const SDL_Rect& rect = m_fieldRects[size_t(i)];
            m_font.Draw(renderer, m_fields[i].label != nullptr ? m_fields[i].label : "", kMargin, rect.y + 3,
                        kLabelWidth - kFieldGap, ink);
            // The box is filled before its text is drawn, or it would cover it.
            Fill(renderer, rect, white, i == m_focus ? focus : edge);
            m_font.Draw(renderer, ShownText(m_fields[i]), rect.x + 4, rect.y + 3, rect.w - 8, ink);
        }
        Fill(renderer, m_okRect, white, focus);
        m_font.Draw(renderer, "OK", m_okRect.x + 36, m_okRect.y + 4, kButtonWidth, ink);
        Fill(renderer, m_cancelRect, white, edge);
        m_font.Draw(renderer, "Cancel", m_cancelRect.x + 24, m_cancelRect.y + 4, kButtonWidth, ink);
        SDL_RenderPresent(renderer);
    }

    std::vector<std::string> m_lines;
    SPanelField* m_fields;
    int32_t m_count;
    int32_t m_focus = 0;
    std::vector<SDL_Rect> m_fieldRects;
    SDL_Rect m_okRect{};
    SDL_Rect m_cancelRect{};
    int32_t m_height = 0;
    uint32_t m_windowId = 0;
    bool m_done = false;
    bool m_ok = false;
    CPanelFont m_font;
};

} // namespace

bool Panels_RunEntryWindow(const char* title, const char* prompt, SPanelField* fields, int32_t count)
{
    // Video is shut down at the end only if it was started here; an application already using it
    // keeps it running.
    const bool startedVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (startedVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ErrorConsole->Output("Panels: video cannot start for the panel: %s\n", SDL_GetError());
        return false;
    }
    // Built before the SDL window because the layout supplies the window's height.
    CEntryWindow entry(prompt, fields, count < 0 ? 0 : count);
    SDL_Window* window = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, kWindowWidth, entry.Height(), 0);
    if (window == nullptr) {
        ErrorConsole->Output("Panels: the panel window cannot be made: %s\n", SDL_GetError());
        if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // Drawn in memory and copied to the window: a panel needs no OpenGL.
    const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    // Copied because setting the hint below may free the string SDL returned. After that the old
    // pointer is only compared with null, to choose between restoring a value and clearing the
    // hint.
    const std::string keptAcceleration = acceleration != nullptr ? acceleration : "";
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (acceleration != nullptr) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, keptAcceleration.c_str());
    else SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (renderer == nullptr) ErrorConsole->Output("Panels: the panel cannot be drawn: %s\n", SDL_GetError());
    std::vector<SDL_Event> deferred;
    const bool ok = entry.Run(window, renderer, &deferred);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    // Posted only after Run has ended, so the panel's own loop cannot take them again.
    for (SDL_Event& event : deferred) SDL_PushEvent(&event);
    if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

// ============================================================ the panels

namespace {

// The path the open and save panels start with.
std::string StartPath(const char* folder, const char* fileName)
{
    // Adds a slash only between two non-empty parts that lack one: "/a" and "b.txt" give
    // "/a/b.txt", "/a" alone stays "/a", and a file name alone stays relative.
    std::string path = Names(folder) ? folder : "";
    if (!path.empty() && path.back() != '/' && Names(fileName)) path += '/';
    return path + (fileName != nullptr ? fileName : "");
}

// For example "png" and "jpg" give "Files: *.png, *.jpg". This is only a hint in the prompt:
// FilePanel does not check the chosen path against the extensions.
std::string ExtensionsLine(const std::vector<std::string>& extensions)
{
    if (extensions.empty()) return "Files: all";
    std::string line = "Files:";
    for (size_t i = 0; i < extensions.size(); ++i) line += (i == 0 ? " *." : ", *.") + extensions[i];
    return line;
}

bool FilePanel(EPanelKind kind, const char* title, const char* folder, const char* fileName,
               const std::vector<std::string>& extensions, std::string* path)
{
    path->clear();
    switch (AnswerSource(kind)) {
    case kFromFile: {
        const std::string* answer = TakeAnswer(kind);
        // A null answer was already reported by TakeAnswer, and "cancel" is a valid answer, so
        // neither is reported here. An empty path is, below.
        if (answer == nullptr || *answer == "cancel") return false;
        if (answer->empty()) {
            ReportInvalid(kind);
            return false;
        }
        *path = *answer;
        return true;
    }
    case kFromDisplay: {
        SPanelField field{"File", StartPath(folder, fileName), false};
        const std::string prompt = std::string(kind == kPanelOpen ? "Open a file" : "Save as") + "\n" +
                                   ExtensionsLine(extensions);
        // OK on an empty field counts as a cancel, so true always comes with a non-empty path.
        if (!Panels_RunEntryWindow(title, prompt.c_str(), &field, 1) || field.text.empty()) return false;
        *path = field.text;
        return true;
    }
    case kFromDefault: return false;
    }
    return false;
}

} // namespace

void Panels_ShowError(const char* title, const char* message)
{
    switch (AnswerSource(kPanelError)) {
    case kFromFile: {
        const std::string* answer = TakeAnswer(kPanelError);
        // The answer changes nothing for the caller; it is checked so that a line that has slipped
        // out of step shows up on the error console.
        if (answer != nullptr && *answer != "ok") ReportInvalid(kPanelError);
        return;
    }
    case kFromDisplay: {
        // The single button carries both flags, so Return and Escape each close the box.
        const SBoxButton ok{1, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT};
        ShowMessageBox(kPanelError, SDL_MESSAGEBOX_ERROR, title, message, &ok, 1);
        return;
    }
    case kFromDefault: return;
    }
}

bool Panels_AskQuestion(const char* title, const char* question)
{
    switch (AnswerSource(kPanelQuestion)) {
    case kFromFile: {
        const std::string* answer = TakeAnswer(kPanelQuestion);
        if (answer == nullptr) return false;
        if (*answer == "yes" || *answer == "no") return *answer == "yes";
        ReportInvalid(kPanelQuestion);
        return false;
    }
    case kFromDisplay: {
        const SBoxButton buttons[] = {{1, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT},
                                      {0, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT}};
        // A box that could not be shown gives -1, which reads as no, the same as the default.
        return ShowMessageBox(kPanelQuestion, SDL_MESSAGEBOX_INFORMATION, title, question, buttons, 2) == 1;
    }
    case kFromDefault: return false;
    }
    return false;
}

bool Panels_GetText(const char* title, const char* prompt, const char* defaultText, std::string* text)
{
    text->clear();
    switch (AnswerSource(kPanelText)) {
    case kFromFile: {
        const std::string* answer = TakeAnswer(kPanelText);
        // Any text on a matching line is accepted, even none, and gives true. There is no word for
        // cancel here: "text: cancel" returns the text "cancel".
        if (answer == nullptr) return false;
        *text = *answer;
        return true;
    }
    case kFromDisplay: {
        SPanelField field{"Text", defaultText != nullptr ? defaultText : "", false};
        if (!Panels_RunEntryWindow(title, prompt, &field, 1)) return false;
        *text = field.text;
        return true;
    }
    case kFromDefault: return false;
    }
    return false;
}

bool Panels_GetLogin(const char* title, const char* userName, const char* password, std::string* userOut,
                     std::string* passwordOut)
{
    userOut->clear();
    passwordOut->clear();
    switch (AnswerSource(kPanelLogin)) {
    case kFromFile: {
        const std::string* answer = TakeAnswer(kPanelLogin);
        if (answer == nullptr) return false;
        // The first tab separates the two, so a password may contain tabs but a user name may not.
        // Either part may be empty; only a line with no tab is invalid.
        const size_t tab = answer->find('\t');
        if (tab == std::string::npos) {
            ReportInvalid(kPanelLogin);
            return false;
        }
        *userOut = answer->substr(0, tab);
        *passwordOut = answer->substr(tab + 1);
        return true;
    }
    case kFromDisplay: {
        SPanelField fields[] = {{"User name", userName != nullptr ? userName : "", false},
                                {"Password", password != nullptr ? password : "", true}};
        // The typed values are copied out only on OK, so after a cancel both outputs stay empty
        // even though the local fields were edited.
        if (!Panels_RunEntryWindow(title, "Log in", fields, 2)) return false;
        *userOut = fields[0].text;
        *passwordOut = fields[1].text;
        return true;
    }
    case kFromDefault: return false;
    }
    return false;
}

bool Panels_OpenFile(const char* title, const char* folder, const char* fileName,
                     const std::vector<std::string>& extensions, std::string* path)
{
    return FilePanel(kPanelOpen, title, folder, fileName, extensions, path);
}

bool Panels_SaveFile(const char* title, const char* folder, const char* fileName,
                     const std::vector<std::string>& extensions, std::string* path)
{
    return FilePanel(kPanelSave, title, folder, fileName, extensions, path);
}

// The result says whether the box has been answered, not which button was chosen. Button 1 is set
// first, so each path that returns true without a valid answer gives the default.
bool Panels_AnswerBox(int32_t* button)
{
    *button = 1;
    switch (AnswerSource(kPanelBox)) {
    case kFromFile: {
        const std::string* answer = TakeAnswer(kPanelBox);
        if (answer == nullptr) return true;
        // The comparison allows exactly one digit, so subtracting '0' turns "2" into 2 and cannot
        // leave the range 1 to 3.
        if (*answer == "1" || *answer == "2" || *answer == "3") *button = (*answer)[0] - '0';
        else ReportInvalid(kPanelBox);
        return true;
    }
    case kFromDisplay: return false;
    case kFromDefault: return true;
    }
    return true;
}
