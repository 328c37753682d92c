// The view's input side: the window's keyboard, text and mouse events
// written into the input module's event side, which IO_Update latches once
// per frame. Events reach the handlers through the platform view's queue on
// the main thread, between ticks, so the event side needs no lock.
#include <SDL.h>

#include <array>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Graphics/Graphics_Window.h"
#include "IO/IO_Main.h"
#include "Mac_Runner/ZQGLView.h"

namespace {

// ============================================================ key table

struct SKeyPair {
    SDL_Scancode scancode;
    // One byte is enough because the listed codes stay below 256; a 0 here would read the same as
    // an unlisted key.
    uint8_t key;
};

// Physical keys and the engine's key codes. The letters and the digit row
// give their characters' codes, the keypad digits 96-105; the punctuation
// keys give the engine's codes of a US layout, and the minus key gives 109
// like the keypad minus. The Help key of older keyboards sits where Insert
// is. Every key not listed, and every modifier (flagsChanged), is 0.
constexpr SKeyPair kKeyPairs[] = {
    {SDL_SCANCODE_0, 48},          {SDL_SCANCODE_1, 49},          {SDL_SCANCODE_2, 50},
    {SDL_SCANCODE_3, 51},          {SDL_SCANCODE_4, 52},          {SDL_SCANCODE_5, 53},
    {SDL_SCANCODE_6, 54},          {SDL_SCANCODE_7, 55},          {SDL_SCANCODE_8, 56},
    {SDL_SCANCODE_9, 57},          {SDL_SCANCODE_A, 65},          {SDL_SCANCODE_S, 83},
    {SDL_SCANCODE_D, 68},          {SDL_SCANCODE_F, 70},          {SDL_SCANCODE_H, 72},
    {SDL_SCANCODE_G, 71},          {SDL_SCANCODE_Z, 90},          {SDL_SCANCODE_X, 88},
    {SDL_SCANCODE_C, 67},          {SDL_SCANCODE_V, 86},          {SDL_SCANCODE_B, 66},
    {SDL_SCANCODE_Q, 81},          {SDL_SCANCODE_W, 87},          {SDL_SCANCODE_E, 69},
    {SDL_SCANCODE_R, 82},          {SDL_SCANCODE_Y, 89},          {SDL_SCANCODE_T, 84},
    {SDL_SCANCODE_MINUS, 109},     {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_O, 79},
    {SDL_SCANCODE_U, 85},          {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_I, 73},
    {SDL_SCANCODE_P, 80},          {SDL_SCANCODE_L, 76},          {SDL_SCANCODE_J, 74},
    {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_K, 75},         {SDL_SCANCODE_SEMICOLON, 186},
    {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_COMMA, 188},     {SDL_SCANCODE_SLASH, 191},
    {SDL_SCANCODE_N, 78},          {SDL_SCANCODE_M, 77},          {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_DIVIDE, 111}, {SDL_SCANCODE_KP_MINUS, 109},  {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_1, 97},       {SDL_SCANCODE_KP_2, 98},       {SDL_SCANCODE_KP_3, 99},
    {SDL_SCANCODE_KP_4, 100},      {SDL_SCANCODE_KP_5, 101},      {SDL_SCANCODE_KP_6, 102},
    {SDL_SCANCODE_KP_7, 103},      {SDL_SCANCODE_KP_8, 104},      {SDL_SCANCODE_KP_9, 105},
    {SDL_SCANCODE_PAGEDOWN, 34},   {SDL_SCANCODE_PAGEUP, 33},     {SDL_SCANCODE_KP_ENTER, 13},
    {SDL_SCANCODE_HOME, 36},       {SDL_SCANCODE_END, 35},        {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_SPACE, 32},      {SDL_SCANCODE_UP, 38},         {SDL_SCANCODE_RIGHT, 39},
    {SDL_SCANCODE_LEFT, 37},       {SDL_SCANCODE_DOWN, 40},       {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},         {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_F1, 112},        {SDL_SCANCODE_F2, 113},        {SDL_SCANCODE_F3, 114},
    {SDL_SCANCODE_F4, 115},        {SDL_SCANCODE_F5, 116},        {SDL_SCANCODE_F6, 117},
    {SDL_SCANCODE_F7, 118},        {SDL_SCANCODE_F8, 119},        {SDL_SCANCODE_F9, 120},
    {SDL_SCANCODE_F10, 121},       {SDL_SCANCODE_F11, 128},       {SDL_SCANCODE_F12, 129},
    // Keys of PC keyboards only, with the engine's constants for them.
    {SDL_SCANCODE_DELETE, 46},     {SDL_SCANCODE_PAUSE, 19},      {SDL_SCANCODE_PRINTSCREEN, 44},
};

// Turns the pair list into a direct lookup by scancode while compiling, so a key event costs one
// array read. A scancode listed twice would keep its later entry, and one outside the array would
// stop the build.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildKeyTable()
{
    // The empty braces zero every entry, which is what makes unlisted keys come out as 0, "no
    // key".
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const SKeyPair& pair : kKeyPairs) table[size_t(pair.scancode)] = pair.key;
    return table;
}

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kKeyTable = BuildKeyTable();

// A modifier key raises its side's code and, for shift, control and alt,
// the combined code too; the combined code is released only once neither
// side is held. The command keys have no combined code.
struct SModifier {
    SDL_Scancode scancode;
    // 0 means the key has no combined code; flagsChanged tests for this before touching it.
    int32_t combined;
    int32_t side;
    // The opposite key's side code, looked up in the held flags to decide whether the combined
    // code may be released.
    int32_t otherSide;
};

constexpr SModifier kModifiers[] = {
    {SDL_SCANCODE_LSHIFT, 16, 160, 161}, {SDL_SCANCODE_RSHIFT, 16, 161, 160}, {SDL_SCANCODE_LCTRL, 17, 162, 163},
    {SDL_SCANCODE_RCTRL, 17, 163, 162},  {SDL_SCANCODE_LALT, 18, 164, 165},   {SDL_SCANCODE_RALT, 18, 165, 164},
    {SDL_SCANCODE_RGUI, 0, 91, 92},      {SDL_SCANCODE_LGUI, 0, 92, 91},
};

// The combined control code, so a click counts as a control-click with either control key held.
constexpr int32_t kVKControl = 17;
// The character the Backspace key types: it erases the string's last unit.
constexpr int32_t kEraseCharacter = 127;

// Also serves as the test for "is this a modifier": keyDown and keyUp hand the event to
// flagsChanged when the result is not null.
const SModifier* FindModifier(SDL_Scancode scancode)
{
    for (const SModifier& modifier : kModifiers)
        if (modifier.scancode == scancode) return &modifier;
    return nullptr;
}

// Codes outside 0-255 (a user key map may give any) and 0, which is "no
// key", set the current and last key but own no flags.
bool HasFlags(int32_t key) { return key > 0 && key < kIOKeyCount; }

// ====================================================== raw key changes

void Press(int32_t key)
{
    // Shared by real keys, modifiers and fakeKeyDown. The current and last key are set even for
    // codes that own no flags, so the range test has to come after them and before the arrays are
    // indexed.
    SIORawKeyState& state = IO_RawKeyState;
    state.currentKey = key;
    state.lastKey = key;
    if (!HasFlags(key)) return;
    // The pressed edge is raised only when the key was up, so auto-repeat does not raise it again.
    // This must read held before the next line sets it.
    if (state.held[key] == 0) state.pressed[key] = 1;
    state.held[key] = 1;
}

// The release used for modifiers. The released edge is raised only if the code was held, so a
// combined code that is already up gives no second edge.
void Release(int32_t key)
{
    SIORawKeyState& state = IO_RawKeyState;
    if (HasFlags(key)) {
        if (state.held[key] != 0) state.released[key] = 1;
        state.held[key] = 0;
    }
    // Only the key that is current clears it. With A (65) held and then B (66) pressed, letting A
    // go leaves 66 current; letting B go sets 0. lastKey keeps its value.
    if (state.currentKey == key) state.currentKey = 0;
}

// Decodes one UTF-8 sequence into a code point; a broken sequence gives
// its lead byte and moves on by one.
uint32_t DecodeUTF8(const uint8_t** cursor)
{
    const uint8_t* p = *cursor;
    // The lead byte's high bits give the length; whatever fits none of the first three patterns is
    // tried as four bytes.
    const int32_t length = p[0] < 0x80 ? 1 : (p[0] & 0xE0) == 0xC0 ? 2 : (p[0] & 0xF0) == 0xE0 ? 3 : 4;
    // The mask strips the length bits from the lead byte. For C3 A9 the length is 2 and the mask
    // 0x1F, so code starts as 3; the loop then gives (3 << 6) | 0x29 = 233.
    uint32_t code = length == 1 ? p[0] : p[0] & (0x7Fu >> length);
    for (int32_t i = 1; i < length; ++i) {
        // The terminating zero is no continuation byte either, so a sequence cut short at the end
        // of the text stops here and the cursor never passes the terminator.
        if ((p[i] & 0xC0) != 0x80) {
            *cursor = p + 1;
            return p[0];
        }
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    *cursor = p + length;
    return code;
}

// ============================================================ dispatch

// SDL also turns touches into mouse events of its own; fingers are
// devices 1 to 9 here, so those copies would press device 0 as well.
bool FromTouch(const SDL_Event& event)
{
    // Only motion and button events are tested for the touch id; all other types pass through.
    switch (event.type) {
    case SDL_MOUSEMOTION: return event.motion.which == SDL_TOUCH_MOUSEID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.which == SDL_TOUCH_MOUSEID;
    default: return false;
    }
}

} // namespace

void ZQGLView::handleEvent(const SDL_Event& event)
{
    // Must come before the dispatch, or a finger would move and press the mouse pointer too.
    if (FromTouch(event)) return;
    switch (event.type) {
    case SDL_KEYDOWN: keyDown(event.key); return;
    case SDL_KEYUP: keyUp(event.key); return;
    case SDL_TEXTINPUT: textInput(event.text); return;
    case SDL_MOUSEMOTION:
        // A left button taken as the right one still shows as left in SDL's motion state, so
        // m_leftIsRight sends its drags to the right-button handler. With both buttons held and no
        // control-click, the left drag wins. Motion with only the middle button held counts as a
        // plain move.
        if ((event.motion.state & SDL_BUTTON_LMASK) != 0 && !m_leftIsRight) mouseDragged(event.motion);
        else if ((event.motion.state & (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK)) != 0) rightMouseDragged(event.motion);
        else mouseMoved(event.motion);
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            // Decided once, at the press, and remembered. If control were read again at the
            // release, letting the key go first would release the left button and leave the right
            // one held.
            m_leftIsRight = IO_RawKeyState.held[kVKControl] != 0;
            if (m_leftIsRight) rightMouseDown(event.button);
            else mouseDown(event.button);
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            rightMouseDown(event.button);
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            otherMouseDown(event.button);
        }
        return;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            if (m_leftIsRight) rightMouseUp(event.button);
            else mouseUp(event.button);
            // Reset only after the release has been routed, since the choice above depends on it.
            m_leftIsRight = false;
        } else if (event.button.button == SDL_BUTTON_RIGHT) {
            rightMouseUp(event.button);
        } else if (event.button.button == SDL_BUTTON_MIDDLE) {
            otherMouseUp(event.button);
        }
        return;
    case SDL_MOUSEWHEEL: scrollWheel(event.wheel); return;
    case SDL_FINGERDOWN: fingerDown(event.tfinger); return;
    case SDL_FINGERMOTION: fingerMoved(event.tfinger); return;
    case SDL_FINGERUP: fingerUp(event.tfinger); return;
    default: return;
    }
}

void ZQGLView::updateEvents()
{
    // Delivery comes first, so that the pointer record written next holds the position and buttons
    // after this tick's last event.
    DeliverEvents();
    updateMouseEvents();
}

// ============================================================= keyboard

int32_t ZQGLView::getVirtualKeyEquivalent(int32_t scancode)
{
    // The unsigned comparison covers both ends of the range at once: -1 becomes 4294967295 and
    // fails it like any scancode that is too large.
    return uint32_t(scancode) < uint32_t(kKeyTable.size()) ? kKeyTable[size_t(scancode)] : 0;
}

void ZQGLView::keyDown(const SDL_KeyboardEvent& key)
{
    // Modifiers leave before m_textArmed is touched, so pressing shift neither arms nor disarms
    // typing.
    if (FindModifier(key.keysym.scancode) != nullptr) return flagsChanged(key);
    const int32_t k = IO_MapKey(getVirtualKeyEquivalent(key.keysym.scancode));
    // Has to be read before Press sets held. A key without flags has no held state to compare, so
    // it always counts as new here and only SDL's repeat mark below can stop it from typing; this
    // lets a key with no engine code still type its character.
    const bool newPress = !HasFlags(k) || IO_RawKeyState.held[k] == 0;
    Press(k);
    m_textArmed = newPress && key.repeat == 0;
    // A new press ends the last character; the text input that follows it
    // gives the new one. Backspace types no text: it erases.
    if (m_textArmed)
        appendToIOString(key.keysym.scancode == SDL_SCANCODE_BACKSPACE ? kEraseCharacter : 0);
}

void ZQGLView::keyUp(const SDL_KeyboardEvent& key)
{
    if (FindModifier(key.keysym.scancode) != nullptr) return flagsChanged(key);
    const int32_t k = IO_MapKey(getVirtualKeyEquivalent(key.keysym.scancode));
    SIORawKeyState& state = IO_RawKeyState;
    // Unlike Release, this raises the released edge whether or not held is set, for example when
    // clearKeys has wiped the flag while the key was still down.
    if (HasFlags(k)) {
        state.released[k] = 1;
        state.held[k] = 0;
    }
    if (state.currentKey == k) state.currentKey = 0;
}

void ZQGLView::flagsChanged(const SDL_KeyboardEvent& key)
{
    const SModifier* modifier = FindModifier(key.keysym.scancode);
    if (modifier == nullptr) return;
    // Serves both directions, as keyDown and keyUp both pass their modifier events here; the
    // event's own type tells them apart.
    if (key.type == SDL_KEYDOWN) {
        // Combined first, side second, so the side code ends up as the current and last key: left
        // shift presses 16, then 160, and leaves 160 in both.
        if (modifier->combined != 0) Press(modifier->combined);
        Press(modifier->side);
        return;
    }
    // With both shifts held, letting the left one go finds held[161] set, so only 160 is released
    // and 16 stays held until the right one follows.
    if (modifier->combined != 0 && IO_RawKeyState.held[modifier->otherSide] == 0) Release(modifier->combined);
    Release(modifier->side);
}

void ZQGLView::textInput(const SDL_TextInputEvent& text)
{
    if (!m_textArmed) return;
    // Disarmed by the first text event, so a second one without a new key press is dropped. The
    // whole text of this event is still taken, even if it has several characters.
    m_textArmed = false;
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(text.text);
    while (*cursor != 0) {
        const uint32_t code = DecodeUTF8(&cursor);
        if (code < 0x10000) {
            appendToIOString(int32_t(code));
        } else {
            // Code points above 0xFFFF are split into a UTF-16 surrogate pair: 0x1F600 gives
            // 0xD83D and 0xDE00. Both halves lie above 255, so appendToIOString stores neither and
            // only zeroes the last character.
            appendToIOString(int32_t(0xD800 + ((code - 0x10000) >> 10)));
            appendToIOString(int32_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
    }
}

// Goes straight to Press, leaving m_textArmed and the keyboard string alone.
void ZQGLView::fakeKeyDown(int32_t key) { Press(IO_MapKey(key)); }

void ZQGLView::fakeKeyUp(int32_t key)
{
    // Mapped the same way as in fakeKeyDown, so that a press and its release reach the same code.
    // Codes without flags have nothing to release.
    const int32_t k = IO_MapKey(key);
    if (!HasFlags(k)) return;
    IO_RawKeyState.released[k] = 1;
    IO_RawKeyState.held[k] = 0;
}

void ZQGLView::appendToIOString(int32_t character)
{
    SIORawKeyState& state = IO_RawKeyState;
    // keyDown passes 0 to land here on purpose: it ends the last character without changing the
    // string.
    if (character < 32 || character > 255) {
        state.lastChar = 0;
        return;
    }
    state.lastChar = character;
    // 127 lies inside the accepted range, so it gets this far and is also left in lastChar, but it
    // is never stored in the string.
    if (character == kEraseCharacter) {
        if (state.textLength > 0) --state.textLength;
    } else {
        if (state.textLength >= kIOKeyboardStringMax) {
            // Shifts all units but the oldest down by one. The ranges overlap, which is why this
            // is memmove and not memcpy.
            std::memmove(state.text, state.text + 1, sizeof state.text[0] * size_t(kIOKeyboardStringMax - 1));
            state.textLength = kIOKeyboardStringMax - 1;
        }
        state.text[state.textLength++] = uint16_t(character);
    }
    // Runs after an erase as well as an append. In a full string the terminator sits at index
    // kIOKeyboardStringMax, so the array needs one unit more than that.
    state.text[state.textLength] = 0;
}

void ZQGLView::clearKeys()
{
    std::memset(IO_RawKeyState.held, 0, sizeof IO_RawKeyState.held);
    std::memset(IO_RawKeyState.pressed, 0, sizeof IO_RawKeyState.pressed);
    std::memset(IO_RawKeyState.released, 0, sizeof IO_RawKeyState.released);
    // Text still queued from the press that closed the dialog would otherwise be typed into the
    // keyboard string.
    m_textArmed = false;
    IO_Clear();
}

void Mac_FakeKeyDown(int32_t key) { ZQGLView::fakeKeyDown(key); }

void Mac_FakeKeyUp(int32_t key) { ZQGLView::fakeKeyUp(key); }

// ================================================================ mouse

void ZQGLView::buttonDown(uint32_t bit)
{
    // buttons holds what is down now, while buttonsWentDown gathers edges, so a click that begins
    // and ends between two ticks still leaves its mark there.
    IO_RawMouseState.buttons |= bit;
    IO_RawMouseState.buttonsWentDown |= bit;
    m_newMouseDown = true;
}

void ZQGLView::buttonUp(uint32_t bit)
{
    IO_RawMouseState.buttons &= ~bit;
    IO_RawMouseState.buttonsWentUp |= bit;
    // A press already released by the time updateMouseEvents runs is not reported as new in the
    // pointer record; the edge words still carry both changes.
    m_newMouseDown = false;
}

void ZQGLView::mouseMoved(const SDL_MouseMotionEvent& motion) { setMousePos(motion.x, motion.y); }

void ZQGLView::mouseDragged(const SDL_MouseMotionEvent& motion)
{
    setMousePos(motion.x, motion.y);
    // Sets the held bit without a went-down edge, so a button whose press never arrived here
    // counts as held but not as newly pressed.
    IO_RawMouseState.buttons |= kIOButtonBitLeft;
}

void ZQGLView::rightMouseDragged(const SDL_MouseMotionEvent& motion)
{
    setMousePos(motion.x, motion.y);
    // Also reached by a control-click's drag, where the left button stands for the right.
    IO_RawMouseState.buttons |= kIOButtonBitRight;
}

void ZQGLView::mouseDown(const SDL_MouseButtonEvent& button)
{
    setMousePos(button.x, button.y);
    buttonDown(kIOButtonBitLeft);
}

void ZQGLView::mouseUp(const SDL_MouseButtonEvent& button)
{
    setMousePos(button.x, button.y);
    buttonUp(kIOButtonBitLeft);
}

void ZQGLView::rightMouseDown(const SDL_MouseButtonEvent& button)
{
    setMousePos(button.x, button.y);
    buttonDown(kIOButtonBitRight);
}

void ZQGLView::rightMouseUp(const SDL_MouseButtonEvent& button)
{
    setMousePos(button.x, button.y);
    buttonUp(kIOButtonBitRight);
}

void ZQGLView::otherMouseDown(const SDL_MouseButtonEvent& button)
{
    setMousePos(button.x, button.y);
    buttonDown(kIOButtonBitMiddle);
}

void ZQGLView::otherMouseUp(const SDL_MouseButtonEvent& button)
{
    setMousePos(button.x, button.y);
    buttonUp(kIOButtonBitMiddle);
}

void ZQGLView::scrollWheel(const SDL_MouseWheelEvent& wheel)
{
    // SDL reports opposite signs when the direction is flipped, so negating gives both settings
    // the same meaning.
    const int32_t dy = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -wheel.y : wheel.y;
    // These are flags, not counts: three notches in one tick still give 1. A purely horizontal
    // scroll has dy 0 and sets neither.
    if (dy > 0) IO_RawMouseState.wheelUp = 1;
    if (dy < 0) IO_RawMouseState.wheelDown = 1;
}

void ZQGLView::updateMousePos(int32_t x, int32_t y)
{
    int32_t boundsWidth = 0;
    int32_t boundsHeight = 0;
    if (m_window != nullptr) SDL_GetWindowSize(m_window, &boundsWidth, &boundsHeight);
    int32_t drawableWidth = 0;
    int32_t drawableHeight = 0;
    DrawableSize(&drawableWidth, &drawableHeight);
    // Guards the divisions below and covers the case without a window, where the bounds are still
    // 0.
    if (boundsWidth <= 0 || boundsHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) {
        IO_RawMouseState.x = x;
        IO_RawMouseState.y = y;
        return;
    }
    const SGameArea area = gameArea();
    // Scaled to drawable pixels first, then moved by the bar, because the area is measured in
    // drawable pixels. With a window of 800 x 600, a drawable of 1600 x 1200 and a 16:9 area of
    // 1600 x 900 at y 150, the point (400, 300) becomes (800, 450). A point on the top bar gives a
    // negative y: 50 becomes 100 - 150 = -50.
    IO_RawMouseState.x = int32_t(double(drawableWidth) * double(x) / double(boundsWidth)) - area.x;
    IO_RawMouseState.y = int32_t(float(drawableHeight) * float(y) / float(boundsHeight)) - area.y;
}

void ZQGLView::updateMouseEvents()
{
    SIORawMouseState& state = IO_RawMouseState;
    IO_PointerSlot& pointer = IO_PointerSlots[0];
    // Any held button marks the pointer as held; the new-press bit is added only on top of that.
    pointer.state = state.buttons != 0 ? kIOPointerHeld | (m_newMouseDown ? kIOPointerNewPress : 0) : 0;
    pointer.x = state.x;
    pointer.y = state.y;
    // Cleared once written, so a button that stays down is a new press in one record and merely
    // held in the next.
    m_newMouseDown = false;
}

int32_t ZQGLView::mouseX() const { return IO_RawMouseState.x; }

int32_t ZQGLView::mouseY() const { return IO_RawMouseState.y; }

// False during a control-click, which sets the right button's bit instead.
bool ZQGLView::leftButtonDown() const { return (IO_RawMouseState.buttons & kIOButtonBitLeft) != 0; }

// ============================================================== fingers

int32_t ZQGLView::fingerDevice(const SDL_TouchFingerEvent& finger) const
{
    // Starts at 1 because device 0 is the mouse. The loop indexes m_fingers, so kIOMouseDevices
    // must not exceed its ten entries.
    for (int32_t device = 1; device < kIOMouseDevices; ++device) {
        const SFingerOwner& owner = m_fingers[device];
        // Both ids must match, since a finger id alone need not be unique across several touch
        // devices.
        if (owner.used && owner.touch == finger.touchId && owner.finger == finger.fingerId) return device;
    }
    return -1;
}

void ZQGLView::moveFinger(int32_t device, const SDL_TouchFingerEvent& finger)
{
    int32_t width = 0;
    int32_t height = 0;
    DrawableSize(&width, &height);
    if (width <= 0 || height <= 0) {
        width = Window_GetWidth();
        height = Window_GetHeight();
    }
    // SDL gives finger positions as fractions of the surface: 0.5 on a drawable 1600 wide becomes
    // 800.
    IO_RawTouches[device].x = Real_TruncateToInt32(double(finger.x) * width);
    IO_RawTouches[device].y = Real_TruncateToInt32(double(finger.y) * height);
}

void ZQGLView::fingerDown(const SDL_TouchFingerEvent& finger)
{
    // A finger that already holds a device must not take a second one, as fingerUp would free only
    // the first.
    if (fingerDevice(finger) >= 0) return;
    for (int32_t device = 1; device < kIOMouseDevices; ++device) {
        SIORawTouch& touch = IO_RawTouches[device];
        // A device whose release has not been latched is passed over: if the finger on device 1
        // lifts and another lands in the same tick, the new one takes device 2 when that is free.
        // When no device is free the loop ends without an owner, and the finger's later moves and
        // lift are ignored too.
        if (m_fingers[device].used || touch.wentUp) continue;
        m_fingers[device] = {true, finger.touchId, finger.fingerId};
        moveFinger(device, finger);
        touch.down = true;
        touch.wentDown = true;
        return;
    }
}

void ZQGLView::fingerMoved(const SDL_TouchFingerEvent& finger)
{
    const int32_t device = fingerDevice(finger);
    if (device >= 0) moveFinger(device, finger);
}

void ZQGLView::fingerUp(const SDL_TouchFingerEvent& finger)
{
    const int32_t device = fingerDevice(finger);
    if (device < 0) return;
    // The lift carries a position of its own, written first so that the release is seen where the
    // finger left.
    moveFinger(device, finger);
    m_fingers[device].used = false;
    IO_RawTouches[device].down = false;
    // Keeps the device reserved although its owner entry is already free, because fingerDown tests
    // this flag as well.
    IO_RawTouches[device].wentUp = true;
}
