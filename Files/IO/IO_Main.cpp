#include "IO/IO_Main.h"

#include <SDL.h>

#include <cstring>

namespace {

constexpr int32_t kStringUnits = kIOKeyboardStringMax + 1;
// The latch copies codes 0 to 254; 255 never reaches the frame side.
constexpr int32_t kLatchedKeys = 255;
// Bits of the event side's button words, button b at bit b - 1.
constexpr uint32_t kButtonBitLeft = 1;
constexpr uint32_t kButtonBitRight = 2;
constexpr uint32_t kButtonBitMiddle = 4;

struct SKeyFlags {
    uint8_t held[kIOKeyCount];
    uint8_t pressed[kIOKeyCount];
    uint8_t released[kIOKeyCount];
};

// Written between frames by the window's events.
struct SEventSide {
    SKeyFlags keys;
    int32_t currentKey;
    int32_t lastKey;
    int32_t lastChar;
    uint16_t text[kStringUnits];
    int32_t textLength;
    uint32_t buttons;
    uint32_t previousButtons;
    // Buttons that went down or up since the last latch: a click whose
    // press and release both come between two frames is still pressed and
    // released in the next one, as keys are.
    uint32_t buttonsWentDown;
    uint32_t buttonsWentUp;
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t mouseX;
    int32_t mouseY;
};

// Fixed for the frame; index device * 3 + button - 1 for the buttons.
struct SFrameSide {
    SKeyFlags keys;
    int32_t currentKey;
    int32_t lastKey;
    uint16_t lastChar;
    uint16_t text[kStringUnits];
    int32_t mouseButton[kIOMouseDevices];
    int32_t lastMouseButton[kIOMouseDevices];
    uint8_t buttonHeld[kIOMouseDevices * kIOMouseButtons];
    uint8_t buttonPressed[kIOMouseDevices * kIOMouseButtons];
    uint8_t buttonReleased[kIOMouseDevices * kIOMouseButtons];
    uint8_t wheelUp[kIOMouseDevices];
    uint8_t wheelDown[kIOMouseDevices];
    int32_t mouseX[kIOMouseDevices];
    int32_t mouseY[kIOMouseDevices];
};

SEventSide EventSide;
SFrameSide FrameSide;
char KeyboardStringUTF8[kIOKeyboardStringMax * 3 + 1];

bool IsKey(int32_t key) { return uint32_t(key) < uint32_t(kIOKeyCount); }
bool IsDevice(int32_t device) { return uint32_t(device) < uint32_t(kIOMouseDevices); }
bool IsButton(int32_t button) { return uint32_t(button - 1) < uint32_t(kIOMouseButtons); }
int32_t ButtonSlot(int32_t button, int32_t device) { return device * kIOMouseButtons + button - 1; }

// ------------------------------------------------------------ key codes ---

struct SKeyMapping {
    SDL_Keycode sdl;
    int32_t vk;
};

// Keys whose SDL code is not the engine's code; letters, digits and the
// function keys are ranges (IO_VirtualKey).
constexpr SKeyMapping kKeyTable[] = {
    {SDLK_BACKSPACE, kVKBackspace}, {SDLK_TAB, kVKTab},         {SDLK_RETURN, kVKEnter},
    {SDLK_KP_ENTER, kVKEnter},      {SDLK_ESCAPE, kVKEscape},   {SDLK_SPACE, kVKSpace},
    {SDLK_LSHIFT, kVKShift},        {SDLK_RSHIFT, kVKShift},    {SDLK_LCTRL, kVKControl},
    {SDLK_RCTRL, kVKControl},       {SDLK_LALT, kVKAlt},        {SDLK_RALT, kVKAlt},
    {SDLK_LEFT, kVKLeft},           {SDLK_UP, kVKUp},           {SDLK_RIGHT, kVKRight},
    {SDLK_DOWN, kVKDown},           {SDLK_PAGEUP, 33},          {SDLK_PAGEDOWN, 34},
    {SDLK_END, 35},                 {SDLK_HOME, 36},            {SDLK_INSERT, 45},
    {SDLK_DELETE, 46},              {SDLK_PAUSE, 19},           {SDLK_CAPSLOCK, 20},
};

// The engine's virtual key code of an SDL key; 0 for keys it has none for.
int32_t IO_VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) return int32_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return int32_t('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return kVKF1 + int32_t(key - SDLK_F1);
    for (const SKeyMapping& mapping : kKeyTable)
        if (mapping.sdl == key) return mapping.vk;
    return 0;
}

// ------------------------------------------------------------- text ---

// Decodes one character of the engine's UTF-8 model (the lead byte alone
// decides the length; the zero byte is never stepped over).
uint16_t UTF8_Decode(const uint8_t** cursor)
{
    const uint8_t* p = *cursor;
    uint32_t code = p[0];
    int32_t length = 1;
    if (code >= 0x80) {
        length = (code & 0x20) == 0 ? 2 : 3;
        code &= length == 2 ? 0x1Fu : 0x0Fu;
        for (int32_t i = 1; i < length; ++i) {
            if (p[i] == 0) {
                length = i;
                break;
            }
            code = (code << 6) | (p[i] & 0x3Fu);
        }
    }
    *cursor = p + length;
    return uint16_t(code);
}

char* UTF8_Encode(char* out, uint16_t code)
{
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// Appends typed text to the event side's string while it has room.
void IO_TypeText(const char* text)
{
    const uint8_t* cursor = reinterpret_cast<const uint8_t*>(text);
    while (*cursor != 0) {
        const uint16_t code = UTF8_Decode(&cursor);
        EventSide.lastChar = code;
        if (EventSide.textLength < kIOKeyboardStringMax) EventSide.text[EventSide.textLength++] = code;
    }
    EventSide.text[EventSide.textLength] = 0;
}

// Backspace takes the last character off the typed text.
void IO_EraseCharacter()
{
    if (EventSide.textLength > 0) EventSide.text[--EventSide.textLength] = 0;
}

// ----------------------------------------------------------- events ---

void IO_KeyEvent(const SDL_KeyboardEvent& event, bool down)
{
    const int32_t key = IO_VirtualKey(event.keysym.sym);
    if (key == 0) return;
    if (down) {
        if (event.repeat == 0) EventSide.keys.pressed[key] = 1;
        EventSide.keys.held[key] = 1;
        EventSide.currentKey = key;
        EventSide.lastKey = key;
        if (key == kVKBackspace) IO_EraseCharacter();
    } else {
        EventSide.keys.held[key] = 0;
        EventSide.keys.released[key] = 1;
        if (EventSide.currentKey == key) EventSide.currentKey = 0;
    }
}

void IO_ButtonEvent(const SDL_MouseButtonEvent& event, bool down)
{
    const uint32_t bit = event.button == SDL_BUTTON_LEFT     ? kButtonBitLeft
                         : event.button == SDL_BUTTON_RIGHT  ? kButtonBitRight
                         : event.button == SDL_BUTTON_MIDDLE ? kButtonBitMiddle
                                                             : 0;
    EventSide.mouseX = event.x;
    EventSide.mouseY = event.y;
    if (down) {
        EventSide.buttons |= bit;
        EventSide.buttonsWentDown |= bit;
    } else {
        EventSide.buttons &= ~bit;
        EventSide.buttonsWentUp |= bit;
    }
}

void IO_WheelEvent(const SDL_MouseWheelEvent& event)
{
    const int32_t dy = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.y : event.y;
    if (dy > 0) EventSide.wheelUp = 1;
    if (dy < 0) EventSide.wheelDown = 1;
}

// --------------------------------------------------------------- latch ---

void IO_EndFrameFlags()
{
    std::memset(FrameSide.keys.pressed, 0, sizeof FrameSide.keys.pressed);
    std::memset(FrameSide.keys.released, 0, sizeof FrameSide.keys.released);
    std::memset(FrameSide.buttonPressed, 0, sizeof FrameSide.buttonPressed);
    std::memset(FrameSide.buttonReleased, 0, sizeof FrameSide.buttonReleased);
    std::memset(FrameSide.wheelUp, 0, sizeof FrameSide.wheelUp);
    std::memset(FrameSide.wheelDown, 0, sizeof FrameSide.wheelDown);
}

void IO_LatchButtons()
{
    constexpr uint32_t kBits[] = {kButtonBitLeft, kButtonBitRight, kButtonBitMiddle};
    for (int32_t i = 0; i < kIOMouseButtons; ++i) {
        const bool now = (EventSide.buttons & kBits[i]) != 0;
        const bool changed = ((EventSide.buttons ^ EventSide.previousButtons) & kBits[i]) != 0;
        const int32_t slot = ButtonSlot(i + 1, 0);
        FrameSide.buttonHeld[slot] = now;
        if ((changed && now) || (EventSide.buttonsWentDown & kBits[i]) != 0) FrameSide.buttonPressed[slot] = 1;
        if ((changed && !now) || (EventSide.buttonsWentUp & kBits[i]) != 0) FrameSide.buttonReleased[slot] = 1;
    }
    EventSide.previousButtons = EventSide.buttons;
    EventSide.buttonsWentDown = 0;
    EventSide.buttonsWentUp = 0;
}

void IO_LatchEvents()
{
    FrameSide.mouseX[0] = EventSide.mouseX;
    FrameSide.mouseY[0] = EventSide.mouseY;
    IO_LatchButtons();
    FrameSide.wheelUp[0] = EventSide.wheelUp;
    FrameSide.wheelDown[0] = EventSide.wheelUp == 0 ? EventSide.wheelDown : 0;
    EventSide.wheelUp = 0;
    EventSide.wheelDown = 0;
    std::memcpy(FrameSide.text, EventSide.text, sizeof FrameSide.text);
    FrameSide.lastChar = uint16_t(EventSide.lastChar);
    FrameSide.currentKey = EventSide.currentKey;
    FrameSide.lastKey = EventSide.lastKey;
    std::memcpy(FrameSide.keys.held, EventSide.keys.held, kLatchedKeys);
    std::memcpy(FrameSide.keys.pressed, EventSide.keys.pressed, kLatchedKeys);
    std::memcpy(FrameSide.keys.released, EventSide.keys.released, kLatchedKeys);
    std::memset(EventSide.keys.pressed, 0, kLatchedKeys);
    std::memset(EventSide.keys.released, 0, kLatchedKeys);
}

}  // namespace

void IO_Init()
{
    std::memset(&EventSide, 0, sizeof EventSide);
    std::memset(&FrameSide, 0, sizeof FrameSide);
}

void IO_End() {}

void IO_Update()
{
    IO_EndFrameFlags();
    IO_LatchEvents();
}

void IO_Clear()
{
    FrameSide.text[0] = 0;
    EventSide.text[0] = 0;
    EventSide.textLength = 0;
    FrameSide.currentKey = 0;
    FrameSide.lastKey = 0;
    FrameSide.lastChar = 0;
    std::memset(&FrameSide.keys, 0, sizeof FrameSide.keys);
    EventSide.currentKey = 0;
    EventSide.lastKey = 0;
    FrameSide.mouseButton[0] = 0;
    FrameSide.lastMouseButton[0] = 0;
    for (int32_t button = 1; button <= kIOMouseButtons; ++button) {
        const int32_t slot = ButtonSlot(button, 0);
        FrameSide.buttonHeld[slot] = 0;
        FrameSide.buttonPressed[slot] = 0;
        FrameSide.buttonReleased[slot] = 0;
    }
    FrameSide.wheelUp[0] = 0;
    FrameSide.wheelDown[0] = 0;
}

void IO_DrawVirtualButtons() {}

void IO_DeleteAllVirtualButtons() {}

void IO_HandleSDLEvent(const SDL_Event* event)
{
    if (event == nullptr) return;
    switch (event->type) {
    case SDL_KEYDOWN: IO_KeyEvent(event->key, true); break;
    case SDL_KEYUP: IO_KeyEvent(event->key, false); break;
    case SDL_TEXTINPUT: IO_TypeText(event->text.text); break;
    case SDL_MOUSEBUTTONDOWN: IO_ButtonEvent(event->button, true); break;
    case SDL_MOUSEBUTTONUP: IO_ButtonEvent(event->button, false); break;
    case SDL_MOUSEMOTION: IO_SetMousePosition(event->motion.x, event->motion.y); break;
    case SDL_MOUSEWHEEL: IO_WheelEvent(event->wheel); break;
    default: break;
    }
}

void IO_SetMousePosition(int32_t x, int32_t y)
{
    EventSide.mouseX = x;
    EventSide.mouseY = y;
}

int32_t IO_GetMouseWindowX(int32_t device) { return IsDevice(device) ? FrameSide.mouseX[device] : 0; }

int32_t IO_GetMouseWindowY(int32_t device) { return IsDevice(device) ? FrameSide.mouseY[device] : 0; }

bool IO_KeyDown(int32_t key) { return IsKey(key) && FrameSide.keys.held[key] != 0; }

bool IO_KeyPressed(int32_t key) { return IsKey(key) && FrameSide.keys.pressed[key] != 0; }

bool IO_KeyReleased(int32_t key) { return IsKey(key) && FrameSide.keys.released[key] != 0; }

bool IO_MouseButtonDown(int32_t button, int32_t device)
{
    return IsButton(button) && IsDevice(device) && FrameSide.buttonHeld[ButtonSlot(button, device)] != 0;
}

bool IO_MouseButtonPressed(int32_t button, int32_t device)
{
    return IsButton(button) && IsDevice(device) && FrameSide.buttonPressed[ButtonSlot(button, device)] != 0;
}

bool IO_MouseButtonReleased(int32_t button, int32_t device)
{
    return IsButton(button) && IsDevice(device) && FrameSide.buttonReleased[ButtonSlot(button, device)] != 0;
}

bool IO_MouseWheelUp(int32_t device) { return IsDevice(device) && FrameSide.wheelUp[device] != 0; }

bool IO_MouseWheelDown(int32_t device) { return IsDevice(device) && FrameSide.wheelDown[device] != 0; }

int32_t IO_GetMouseButton(int32_t device) { return IsDevice(device) ? FrameSide.mouseButton[device] : 0; }

void IO_SetMouseButton(int32_t button, int32_t device)
{
    if (IsButton(button) && IsDevice(device)) FrameSide.mouseButton[device] = button;
}

int32_t IO_GetLastMouseButton(int32_t device) { return IsDevice(device) ? FrameSide.lastMouseButton[device] : 0; }

void IO_SetLastMouseButton(int32_t button, int32_t device)
{
    if (IsButton(button) && IsDevice(device)) FrameSide.lastMouseButton[device] = button;
}

int32_t IO_GetCurrentKey() { return FrameSide.currentKey; }

void IO_SetCurrentKey(int32_t key)
{
    if (IsKey(key)) FrameSide.currentKey = key;
}

int32_t IO_GetLastKey() { return FrameSide.lastKey; }

void IO_SetLastKey(int32_t key)
{
    FrameSide.lastKey = key;
    EventSide.lastKey = key;
    EventSide.currentKey = 0;
}

int32_t IO_GetLastChar() { return FrameSide.lastChar; }

void IO_SetLastChar(int32_t code)
{
    FrameSide.lastChar = uint16_t(code);
    EventSide.lastChar = code;
}

const char* IO_GetKeyboardString()
{
    char* out = KeyboardStringUTF8;
    for (int32_t i = 0; i < kStringUnits && FrameSide.text[i] != 0; ++i) out = UTF8_Encode(out, FrameSide.text[i]);
    *out = 0;
    return KeyboardStringUTF8;
}

void IO_SetKeyboardString(const char* text)
{
    int32_t length = 0;
    if (text != nullptr) {
        const uint8_t* cursor = reinterpret_cast<const uint8_t*>(text);
        while (*cursor != 0 && length < kIOKeyboardStringMax) FrameSide.text[length++] = UTF8_Decode(&cursor);
    }
    FrameSide.text[length] = 0;
    EventSide.textLength = length;
    std::memcpy(EventSide.text, FrameSide.text, sizeof EventSide.text);
}
