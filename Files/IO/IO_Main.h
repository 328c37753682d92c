// The keyboard and mouse state of the input module.
//
// So far only what the frame step's input stages, the built-in variables
// and the application shell call; the key map, the recorder, the virtual
// buttons and the gamepads come with the input module.
//
// Events arrive between frames (IO_HandleSDLEvent) and are written into an
// event-side copy of the state; once per frame IO_Update latches it into
// the frame side, which stays fixed while the frame runs and is all the
// getters read. A key or button that goes down and up between two frames
// is pressed and released (not held) in the next one.
//
// Key codes are the engine's virtual key codes 0 to 255; mouse buttons are
// 1 left, 2 right, 3 middle; devices are 0 to 9 (device 0 the mouse).
// Main thread only.
#pragma once

#include <cstdint>

union SDL_Event;

constexpr int32_t kIOKeyCount = 256;
constexpr int32_t kIOMouseDevices = 10;
constexpr int32_t kIOMouseButtons = 3;
// Characters the keyboard string holds at most.
constexpr int32_t kIOKeyboardStringMax = 1024;

// Virtual key codes the platform keys translate to.
constexpr int32_t kVKBackspace = 8;
constexpr int32_t kVKTab = 9;
constexpr int32_t kVKEnter = 13;
constexpr int32_t kVKShift = 16;
constexpr int32_t kVKControl = 17;
constexpr int32_t kVKAlt = 18;
constexpr int32_t kVKEscape = 27;
constexpr int32_t kVKSpace = 32;
constexpr int32_t kVKLeft = 37;
constexpr int32_t kVKUp = 38;
constexpr int32_t kVKRight = 39;
constexpr int32_t kVKDown = 40;
constexpr int32_t kVKF1 = 112;

void IO_Init();
void IO_End();
// Once per frame: ends the last frame's pressed, released and wheel flags,
// then latches the event side into the frame side.
void IO_Update();
// Clears the frame-side keyboard and device-0 mouse state, the keyboard
// string and the current and last key and character. Keys still held on
// the event side are held again after the next latch.
void IO_Clear();
void IO_DrawVirtualButtons();
void IO_DeleteAllVirtualButtons();

// Translates an SDL keyboard, text-input, mouse-button, mouse-motion or
// wheel event into the event side; other events are ignored.
void IO_HandleSDLEvent(const SDL_Event* event);
// The pointer's window position (pixels, origin top left), event side.
void IO_SetMousePosition(int32_t x, int32_t y);
// The latched window position of a device; 0 outside 0-9.
int32_t IO_GetMouseWindowX(int32_t device);
int32_t IO_GetMouseWindowY(int32_t device);

// Frame-side key flags; false outside 0-255.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// Frame-side button flags; false for a button outside 1-3 or a device
// outside 0-9.
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
// At most one wheel direction a frame; false outside 0-9.
bool IO_MouseWheelUp(int32_t device);
bool IO_MouseWheelDown(int32_t device);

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
