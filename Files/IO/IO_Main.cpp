#include "IO/IO_Main.h"

#include <cstring>

namespace {

constexpr int32_t kStringUnits = kIOKeyboardStringMax + 1;
// The latch copies codes 0 to 254; 255 never reaches the frame side.
constexpr int32_t kLatchedKeys = 255;

struct SKeyFlags {
    uint8_t held[kIOKeyCount];
    uint8_t pressed[kIOKeyCount];
    uint8_t released[kIOKeyCount];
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

SFrameSide FrameSide;
int32_t KeyMap[kIOKeyCount];
char KeyboardStringUTF8[kIOKeyboardStringMax * 3 + 1];

bool IsKey(int32_t key) { return uint32_t(key) < uint32_t(kIOKeyCount); }
bool IsDevice(int32_t device) { return uint32_t(device) < uint32_t(kIOMouseDevices); }
bool IsButton(int32_t button) { return uint32_t(button - 1) < uint32_t(kIOMouseButtons); }
int32_t ButtonSlot(int32_t button, int32_t device) { return device * kIOMouseButtons + button - 1; }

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
    constexpr uint32_t kBits[] = {kIOButtonBitLeft, kIOButtonBitRight, kIOButtonBitMiddle};
    for (int32_t i = 0; i < kIOMouseButtons; ++i) {
        const bool now = (IO_RawMouseState.buttons & kBits[i]) != 0;
        const bool changed = ((IO_RawMouseState.buttons ^ IO_RawMouseState.previousButtons) & kBits[i]) != 0;
        const int32_t slot = ButtonSlot(i + 1, 0);
        FrameSide.buttonHeld[slot] = now;
        if ((changed && now) || (IO_RawMouseState.buttonsWentDown & kBits[i]) != 0) FrameSide.buttonPressed[slot] = 1;
        if ((changed && !now) || (IO_RawMouseState.buttonsWentUp & kBits[i]) != 0) FrameSide.buttonReleased[slot] = 1;
    }
    IO_RawMouseState.previousButtons = IO_RawMouseState.buttons;
    IO_RawMouseState.buttonsWentDown = 0;
    IO_RawMouseState.buttonsWentUp = 0;
}

void IO_LatchEvents()
{
    FrameSide.mouseX[0] = IO_RawMouseState.x;
    FrameSide.mouseY[0] = IO_RawMouseState.y;
    IO_LatchButtons();
    FrameSide.wheelUp[0] = IO_RawMouseState.wheelUp;
    FrameSide.wheelDown[0] = IO_RawMouseState.wheelUp == 0 ? IO_RawMouseState.wheelDown : 0;
    IO_RawMouseState.wheelUp = 0;
    IO_RawMouseState.wheelDown = 0;
    std::memcpy(FrameSide.text, IO_RawKeyState.text, sizeof FrameSide.text);
    FrameSide.lastChar = uint16_t(IO_RawKeyState.lastChar);
    FrameSide.currentKey = IO_RawKeyState.currentKey;
    FrameSide.lastKey = IO_RawKeyState.lastKey;
    std::memcpy(FrameSide.keys.held, IO_RawKeyState.held, kLatchedKeys);
    std::memcpy(FrameSide.keys.pressed, IO_RawKeyState.pressed, kLatchedKeys);
    std::memcpy(FrameSide.keys.released, IO_RawKeyState.released, kLatchedKeys);
    std::memset(IO_RawKeyState.pressed, 0, kLatchedKeys);
    std::memset(IO_RawKeyState.released, 0, kLatchedKeys);
}

}  // namespace

SIORawKeyState IO_RawKeyState;
SIORawMouseState IO_RawMouseState;
IO_PointerSlot IO_PointerSlots[kIOPointerSlots];

void IO_Init()
{
    std::memset(&IO_RawKeyState, 0, sizeof IO_RawKeyState);
    std::memset(&IO_RawMouseState, 0, sizeof IO_RawMouseState);
    std::memset(&FrameSide, 0, sizeof FrameSide);
    IO_ResetKeyMap();
}

void IO_Shutdown() {}

void IO_Update()
{
    IO_EndFrameFlags();
    IO_LatchEvents();
}

void IO_Clear()
{
    IO_ClearKeyboardString();
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
}

// Placeholders while the virtual buttons and the recorder are written.
void IO_ReadOptions(const IniFile*) {}
void IO_UpdateVirtualButtons() {}
void IO_RecordFrame() {}
void IO_PlaybackFrame() {}
IO_VirtualButton* IO_FindFreeVirtualButton() { return nullptr; }
void IO_DeleteVirtualButton(int32_t) {}
IO_VirtualButton* IO_GetVirtualButton(int32_t) { return nullptr; }
int32_t IO_ParseKeyName(const char*) { return 0; }
int32_t IO_ParseMouseButtonName(const char*) { return 0; }

void IO_DrawVirtualButtons() {}

void IO_DeleteAllVirtualButtons() {}

int32_t IO_MapKey(int32_t key) { return IsKey(key) ? KeyMap[key] : key; }

int32_t IO_GetKeyMap(int32_t key) { return IO_MapKey(key); }

void IO_SetKeyMap(int32_t key, int32_t value)
{
    if (IsKey(key)) KeyMap[key] = value;
}

void IO_ResetKeyMap()
{
    for (int32_t key = 0; key < kIOKeyCount; ++key) KeyMap[key] = key;
}

int32_t IO_GetMouseWindowX(int32_t device) { return IsDevice(device) ? FrameSide.mouseX[device] : 0; }

int32_t IO_GetMouseWindowY(int32_t device) { return IsDevice(device) ? FrameSide.mouseY[device] : 0; }

bool IO_KeyDown(int32_t key) { return IsKey(key) && FrameSide.keys.held[key] != 0; }

bool IO_KeyPressed(int32_t key) { return IsKey(key) && FrameSide.keys.pressed[key] != 0; }

bool IO_KeyReleased(int32_t key) { return IsKey(key) && FrameSide.keys.released[key] != 0; }

void IO_ClearKey(int32_t key)
{
    if (!IsKey(key)) return;
    FrameSide.keys.held[key] = 0;
    FrameSide.keys.pressed[key] = 0;
    FrameSide.keys.released[key] = 0;
}

void IO_ClearKeyboard()
{
    FrameSide.currentKey = 0;
    FrameSide.lastKey = 0;
    FrameSide.lastChar = 0;
    std::memset(&FrameSide.keys, 0, sizeof FrameSide.keys);
    IO_RawKeyState.currentKey = 0;
    IO_RawKeyState.lastKey = 0;
}

void IO_ClearKeyboardString()
{
    FrameSide.text[0] = 0;
    IO_RawKeyState.text[0] = 0;
    IO_RawKeyState.textLength = 0;
}

void IO_ClearMouseButton(int32_t button, int32_t device)
{
    if (!IsButton(button) || !IsDevice(device)) return;
    const int32_t slot = ButtonSlot(button, device);
    FrameSide.buttonHeld[slot] = 0;
    FrameSide.buttonPressed[slot] = 0;
    FrameSide.buttonReleased[slot] = 0;
}

void IO_ClearMouseDevice(int32_t device)
{
    if (!IsDevice(device)) return;
    for (int32_t button = 1; button <= kIOMouseButtons; ++button) IO_ClearMouseButton(button, device);
    FrameSide.mouseButton[device] = 0;
    FrameSide.lastMouseButton[device] = 0;
    FrameSide.wheelUp[device] = 0;
    FrameSide.wheelDown[device] = 0;
}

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
    IO_RawKeyState.lastKey = key;
    IO_RawKeyState.currentKey = 0;
}

int32_t IO_GetLastChar() { return FrameSide.lastChar; }

void IO_SetLastChar(int32_t code)
{
    FrameSide.lastChar = uint16_t(code);
    IO_RawKeyState.lastChar = code;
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
    IO_RawKeyState.textLength = length;
    std::memcpy(IO_RawKeyState.text, FrameSide.text, sizeof IO_RawKeyState.text);
}
