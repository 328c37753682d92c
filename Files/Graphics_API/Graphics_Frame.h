// The frame bracket the application's step calls around every frame.
#pragma once

#include <cstdint>

// The device's present request: cleared when a scene begins, set when a
// frame asks to be shown. The game's view reads it to swap buffers.
extern bool Graphics_PresentFlag;

// Opens the frame's scene; false while the device is not initialised.
bool Start_Frame();
// Closes the scene and, when present, requests the picture be shown;
// false while the device is not initialised.
bool End_Frame(bool present);

// The view shows the requested picture when the tick ends. A picture asked
// for in the middle of a tick (a sleep that shows the room first) needs the
// shell's view to show it at once, before the next frame's start withdraws
// the request: the shell installs that call (null: none).
void Graphics_InstallPresentNowCall(void (*call)());
// Shows the picture End_Frame(true) asked for at once through the shell's
// call and withdraws the request; false, with nothing shown, when none is
// pending or no call is installed.
bool Graphics_PresentNow();

// Records how long the present request took (microseconds).
void Graphics_NoteEndFrameTime(int64_t microseconds);
