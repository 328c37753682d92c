// The keyboard and mouse state of the input module.
//
// Events arrive between frames: the game's view translates the window's
// events and writes them into the event side (IO_RawKeyState,
// IO_RawMouseState); once per frame IO_Update latches it into the frame
// side, which stays fixed while the frame runs and is all the getters read.
// A key or button that goes down and up between two frames is pressed and
// released (not held) in the next one.
//
// Key codes are the engine's virtual key codes 0 to 255; mouse buttons are
// 1 left, 2 right, 3 middle; devices are 0 to 9 (device 0 the mouse).
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kIOKeyCount = 256;
constexpr int32_t kIOMouseDevices = 10;
constexpr int32_t kIOMouseButtons = 3;
// Characters the keyboard string holds at most.
constexpr int32_t kIOKeyboardStringMax = 1024;

// Bits of the event side's button word, button b at bit b - 1.
constexpr uint32_t kIOButtonBitLeft = 1;
constexpr uint32_t kIOButtonBitRight = 2;
constexpr uint32_t kIOButtonBitMiddle = 4;
// Device 0's pointer record while a button is held; bit 0 added for a press
// that came since the record was last written.
constexpr int32_t kIOPointerHeld = int32_t(0x80000002u);
constexpr int32_t kIOPointerNewPress = 1;

// The event-side keyboard state, written by the view between frames. Key
// arrays are indexed by the engine's key code; the string is zero-terminated
// 16-bit units and textLength counts them.
struct SIORawKeyState {
    uint8_t held[kIOKeyCount];
    uint8_t pressed[kIOKeyCount];
    uint8_t released[kIOKeyCount];
    int32_t currentKey;
    int32_t lastKey;
    int32_t lastChar;
    uint16_t text[kIOKeyboardStringMax + 1];
    int32_t textLength;
};

// One pointer (touch or mouse) as the view reports it each frame. state:
// bit 31 down, bit 1 set by the mouse, bit 0 newly pressed since the last
// frame. x and y are window pixels. The virtual-button test consumes a
// down pointer by setting its state to 0.
constexpr int32_t kIOPointerSlots = 128;
struct IO_PointerSlot {
    int32_t state;
    int32_t x;
    int32_t y;
};

// The event-side mouse state. The position is in render pixels.
// buttonsWentDown and buttonsWentUp remember every button edge since the
// last latch, so a click whose press and release both come between two
// frames is still pressed and released in the next one.
struct SIORawMouseState {
    uint32_t buttons;
    uint32_t previousButtons;
    uint32_t buttonsWentDown;
    uint32_t buttonsWentUp;
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t x;
    int32_t y;
};

// The event side of a touch-screen finger, devices 1 to 9 (button 1); the
// entry of device 0 is unused, the mouse being IO_RawMouseState. wentDown
// and wentUp remember the edges since the last latch; the position is in
// window pixels.
struct SIORawTouch {
    bool down;
    bool wentDown;
    bool wentUp;
    int32_t x;
    int32_t y;
};

extern SIORawKeyState IO_RawKeyState;
extern SIORawMouseState IO_RawMouseState;
extern SIORawTouch IO_RawTouches[kIOMouseDevices];
// The view fills slot 0 from the mouse each frame.
extern IO_PointerSlot IO_PointerSlots[kIOPointerSlots];

// ------------------------------------------------------ virtual buttons

constexpr int32_t kIOVirtualButtons = 128;
constexpr uint16_t kIOVirtualButtonInUse = 1;
constexpr uint16_t kIOVirtualButtonShown = 2;

// An on-screen rectangle in GUI coordinates that turns pointer presses
// into a key (1-255) or, with key 0, a mouse button (1-3) of device 0.
// flags 0 is a free slot; id is the slot's own index, set when the table
// is made; right and bottom are x + w and y + h; u and v are stored only.
struct IO_VirtualButton {
    uint16_t flags;
    int16_t id;
    int32_t x;
    int32_t y;
    int32_t right;
    int32_t bottom;
    int32_t w;
    int32_t h;
    int32_t u;
    int32_t v;
    int32_t key;
    int32_t button;
};

// The first free slot, null when all are taken or the table is not made.
IO_VirtualButton* IO_FindFreeVirtualButton();
// Frees slot n (0 <= n < table size); other values are ignored.
void IO_DeleteVirtualButton(int32_t n);
// Slot n, null outside the table.
IO_VirtualButton* IO_GetVirtualButton(int32_t n);

// --------------------------------------------------------- lifecycle

class IniFile;

// Start-up stage 2: pointer slots, the clears, the key map, the recorder
// (Runner_RecordInput / Runner_PlaybackInput with Runner_RecordPlaybackFile)
// and the virtual-button table, which takes the buttons options.ini gave.
// Installs IO_Clear as the error report's input clear (Error_SetInputClear),
// as IO_Reset does.
void IO_Init();
// Reads the input sections of options.ini (null reads nothing). The
// button sections are kept until the table is made.
void IO_ReadOptions(const IniFile* ini);
// Program end: the gamepads, the recorder's file, the button table.
void IO_Shutdown();
// Everything as before the first IO_Init: no table, no kept options, no
// recorder, every state zero and the key map its identity. For tests.
void IO_Reset();
// Once per frame: ends the last frame's pressed, released and wheel flags;
// then, while playing back, reads the next recorded frame in their place,
// else latches the event side into the frame side, polls the gamepads and
// lets pointer presses on virtual buttons raise their keys and buttons;
// while recording, writes the frame so made.
void IO_Update();
// Clears the frame-side keyboard and device-0 mouse state, the keyboard
// string and the current and last key and character. Keys still held on
// the event side are held again after the next latch.
void IO_Clear();
// Pointer presses on virtual buttons become key and button flags: pressed
// on the first update a pointer lies on a button, held on later ones,
// released on the first without. Every down pointer slot is consumed.
void IO_UpdateVirtualButtons();
// Shown buttons as white rectangles over the picture.
void IO_DrawVirtualButtons();
// Room end.
void IO_DeleteAllVirtualButtons();
// One frame of the record file (3034 bytes) written after the update, or
// read in place of the latch while playing back (nothing at the file's
// end or short of a whole frame). The file is flushed after every frame.
void IO_RecordFrame();
void IO_PlaybackFrame();
constexpr int32_t kIORecordFrameBytes = 3034;
// The frame side's invariants: every flag 0 or 1 and both copies of the
// keyboard string ended within their 1025 units. For tests and fuzzing.
bool IO_Validate();

// "VK_..." names a key constant, "MB_..." gives 0, else the first
// character's code (0 for white space or no text).
int32_t IO_ParseKeyName(const char* text);
// "MB_..." names a mouse-button constant; anything else gives 0.
int32_t IO_ParseMouseButtonName(const char* text);

// The user's key map, applied where key events enter: a code 0-255
// answers its entry (its own code until set), any other code itself.
int32_t IO_MapKey(int32_t key);
int32_t IO_GetKeyMap(int32_t key);
// Stores any value for a code 0-255; other codes are ignored.
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();
// The latched window position of a device; 0 outside 0-9. The positions
// are kept by the window module (Window_GetPointerX), where the drawing
// below this module reads them too.
int32_t IO_GetMouseWindowX(int32_t device);
int32_t IO_GetMouseWindowY(int32_t device);
// A window point through the window-to-GUI matrix the GUI pass last
// computed, not rounded.
void Device_ToGUICoords(float x, float y, float* guiX, float* guiY);

// Frame-side key flags; false outside 0-255.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// The frame side's held and released flags by key code 0-255, each 0 or
// 1, for callers whose codes are fixed keys: read in place, they answer
// as IO_KeyDown and IO_KeyReleased. The arrays last the program's life.
extern const uint8_t* const IO_FrameKeysHeld;
extern const uint8_t* const IO_FrameKeysReleased;
// Clears the three frame-side flags of one key (0-255 only).
void IO_ClearKey(int32_t key);
// Current and last key, last character, the frame-side key arrays and the
// event side's current and last key.
void IO_ClearKeyboard();
// Empties both copies of the keyboard string.
void IO_ClearKeyboardString();
// Frame-side button flags; false for a button outside 1-3 or a device
// outside 0-9.
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
// At most one wheel direction a frame; false outside 0-9.
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);
// Held, pressed and released of one button (1-3, device 0-9).
void IO_ClearMouseButton(int32_t button, int32_t device);
// Every mouse value of one device (0-9).
void IO_ClearMouseDevice(int32_t device);

// mouse_button and mouse_lastbutton: the getters answer 0 outside devices
// 0-9; the setters store only buttons 1-3 on devices 0-9.
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetLastMouseButton(int32_t device);
void IO_SetLastMouseButton(int32_t button, int32_t device);

// keyboard_key: the setter stores only 0-255, frame side only.
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
// keyboard_lastkey: the setter writes both sides and ends the event side's
// current key.
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
// keyboard_lastchar: one 16-bit code unit, written to both sides.
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t code);
// keyboard_string as UTF-8 in one static buffer, valid until the next
// call. The setter keeps at most kIOKeyboardStringMax characters of the
// text (null empties it) on both sides.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
