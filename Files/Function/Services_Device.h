// Operating-system, device and display facts, the GUI layer's size and
// placement, and mouse positions in GUI coordinates.
#pragma once

#include <cstdint>

// The OpenGL view's size in pixels, stored at every render start; 1024 by
// 768 before the first frame.
double Display_GetViewWidth();
double Display_GetViewHeight();
void Display_SetViewSize(int32_t width, int32_t height);

// A new memory-manager copy of the device identifier (40 lower-case hex
// digits) in `*out`; the caller frees it.
void OS_GetDeviceIdentifier(char** out);

// Raw window position of mouse/touch device 0 to 9; 0 for other devices.
int32_t Device_GetRawMouseX(int32_t device);
int32_t Device_GetRawMouseY(int32_t device);
// A window point through the window-to-GUI matrix, not rounded.
void Device_ToGUICoords(float x, float y, float* guiX, float* guiY);

// This platform's os_type number.
double Platform_GetOSType();
int32_t Platform_GetDeviceType();
int32_t Platform_GetCPUDetails();
int32_t Platform_GetOrientation();
void Platform_SetAllowedOrientations(bool orientation0, bool orientation1, bool orientation2, bool orientation3);

// Returns the view size to 1024 by 768 (tests). The kept language and
// region are the platform layer's (Platform_ResetLayer).
void Services_DeviceReset();
