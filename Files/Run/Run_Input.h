// The keyboard and mouse stages of the frame step: they turn the frame's
// input state (IO/IO_Main.h) into Keyboard, Key Press, Key Release and
// Mouse events, and run the gesture step (IO/Gesture.h, which also holds
// the instance query and the distance helpers its recognisers use).
//
// Every perform is its own event-list walk with its own stage serial, so
// an instance created by one key's event receives the next key's events.
//
// Main thread only.
#pragma once

#include <cstdint>

// Mouse event subtypes.
constexpr int32_t kMouseButtonHeld = 0;       // + 0 left, 1 right, 2 middle
constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMouseButtonPressed = 4;    // + button
constexpr int32_t kMouseButtonReleased = 7;   // + button
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseAnyPressed = 12;
constexpr int32_t kMouseAnyReleased = 13;
constexpr int32_t kMouseGlobalHeld = 50;      // + button
constexpr int32_t kMouseGlobalPressed = 53;   // + button
constexpr int32_t kMouseGlobalReleased = 56;  // + button
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;

// The room position of pointer device 0, taken at the start of the mouse
// stage; every position test of the stage uses it.
extern int32_t Input_PointerRoomX;
extern int32_t Input_PointerRoomY;

// The keyboard stage: Keyboard, Key Press and Key Release per key code 8 to
// 255, then the any-key (subtype 1) or no-key (subtype 0) form of each.
void HandleKeyboard();
// The mouse stage, only while the window is visible: gestures, the button
// blocks, Mouse Enter and Leave, the wheel.
void HandleMouse();
// Mouse Enter and Mouse Leave from each instance's pointer-over state word.
void HandleMouseEnterLeave();
// The gesture step of the mouse stage (newer format only).
void HandleGestures();

// The event-list walk performing (5, key), (9, key), (10, key) and
// (6, subtype) on every eligible instance.
void Event_PerformKeyboard(int32_t key);
void Event_PerformKeyPress(int32_t key);
void Event_PerformKeyRelease(int32_t key);
void Event_PerformMouseGlobal(int32_t subtype);
// The (6, subtype) walk, performing only on instances whose shape contains
// the pointer's room position (precise test).
void Event_PerformMouseAtPointer(int32_t subtype);
