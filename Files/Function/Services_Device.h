// Operating-system, device and display facts, the GUI layer's size and
// placement, and mouse positions in GUI coordinates.
#pragma once

#include <cstdint>

// Raw window position of mouse/touch device 0 to 9; 0 for other devices.
int32_t Device_GetRawMouseX(int32_t device);
int32_t Device_GetRawMouseY(int32_t device);

// Returns the view size to 1024 by 768 (tests). The kept language and
// region are the platform layer's (Platform_ResetLayer).
void Services_DeviceReset();
