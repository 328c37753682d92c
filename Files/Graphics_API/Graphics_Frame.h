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

// Records how long the present request took (microseconds).
void Graphics_NoteEndFrameTime(int64_t microseconds);
